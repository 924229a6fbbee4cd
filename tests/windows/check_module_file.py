#!/usr/bin/env python3
"""Reads the built Windows module back from its file and checks what Windows and a host see of it
before loading it: the PE header and exports (through MinGW's objdump), and the version and
manifest resources (through wrestool, decoded here).

Usage: check_module_file.py <path of Contents/x86_64-win/Tarvic.vst3>
Prints each failed check and a summary line; exits with 1 when any check failed.
"""

import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

OBJDUMP = "x86_64-w64-mingw32-objdump"

failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}")


def check_equal(actual, expected, what):
    check(actual == expected, f"{what}: got {actual!r}, expected {expected!r}")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


# ---------------------------------------------------------------------------------------------
def check_pe_header_and_exports(module):
    dump = run(OBJDUMP, "-p", module).decode("utf-8", "replace")

    check("file format pei-x86-64" in dump, "file format pei-x86-64 (64-bit Windows)")
    check(re.search(r"^Magic\s+020b\s+\(PE32\+\)", dump, re.M) is not None, "optional header magic 020b (PE32+)")
    characteristics = re.search(r"^Characteristics 0x([0-9a-f]+)", dump, re.M)
    check(characteristics is not None and int(characteristics.group(1), 16) & 0x2000 != 0,
          "IMAGE_FILE_DLL set in the characteristics")

    name = re.search(r"^Name\s+[0-9a-f]+\s+(\S+)\s*$", dump, re.M)
    check_equal(name.group(1) if name else None, "Tarvic.vst3", "export directory name")

    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    exports = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table[1].split("\n\n", 1)[0], re.M) if len(table) == 2 else []
    check_equal(sorted(exports), ["ExitDll", "GetPluginFactory", "InitDll"], "exported names")

    # Linked statically: no MinGW runtime, zlib or image library DLL to ship beside the module.
    imports = re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)
    check(len(imports) > 0, "the import table lists DLLs")
    foreign = [dll for dll in imports if re.match(r"^(lib.*|zlib1)\.dll$", dll, re.I)]
    check_equal(foreign, [], "imports of non-system DLLs")


# ---------------------------------------------------------------------------------------------
def resource_list(module):
    """(type, name, language) of every resource, from wrestool's listing."""
    listing = run("wrestool", "-l", module).decode()
    return sorted((int(t), int(n), int(l)) for t, n, l in
                  re.findall(r"--type=(\d+) --name=(\d+) --language=(\d+)", listing))


def check_resource_list(module):
    # The version information and the manifest (RT_VERSION 16, RT_MANIFEST 24), U.S. English.
    check_equal(resource_list(module), [(16, 1, 1033), (24, 2, 1033)], "resources")


def read_resource(module, resource_type, name):
    return run("wrestool", "-x", "--raw", f"--type={resource_type}", f"--name={name}", module)


def parse_version_block(data, offset=0):
    """One block of a VS_VERSIONINFO tree: (key, value, children, end offset).

    Each block is wLength, wValueLength, wType, a NUL-terminated UTF-16 key, padding to 32 bits,
    the value (wValueLength counts UTF-16 units for text, bytes for binary), padding, children.
    """
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3

    value_bytes = value_length * 2 if value_type == 1 else value_length
    raw = data[position:position + value_bytes]
    if value_type == 1 and value_length > 0:
        value = raw.decode("utf-16-le")
        check(value.endswith("\0"), f"version string {key!r} is NUL-terminated")
        value = value.rstrip("\0")
    else:
        value = raw
    position = (position + value_bytes + 3) & ~3

    children = []
    while position < end:
        child = parse_version_block(data, position)
        children.append(child)
        position = (child[3] + 3) & ~3
    return key, value, children, end


def check_version_resource(module):
    data = read_resource(module, 16, 1)
    key, fixed, children, end = parse_version_block(data)

    check_equal(key, "VS_VERSION_INFO", "version resource key")
    check_equal(end, len(data), "version resource length")
    check_equal(len(fixed), 52, "VS_FIXEDFILEINFO size")
    if len(fixed) != 52:
        return

    (signature, struct_version, file_ms, file_ls, product_ms, product_ls, flags_mask, flags,
     file_os, file_type, file_subtype, date_ms, date_ls) = struct.unpack("<13I", fixed)

    check_equal(hex(signature), hex(0xFEEF04BD), "fixed info signature")
    check_equal(hex(struct_version), hex(0x00010000), "fixed info structure version")
    version = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    check_equal(version(file_ms, file_ls), "1.0.0.0", "fixed file version")
    check_equal(version(product_ms, product_ls), "1.0.0.0", "fixed product version")
    for field, value in (("flags mask", flags_mask), ("flags", flags), ("operating system", file_os),
                         ("file type", file_type), ("file subtype", file_subtype),
                         ("file date (high)", date_ms), ("file date (low)", date_ls)):
        check_equal(value, 0, f"fixed {field}")

    blocks = {child[0]: child for child in children}
    check_equal(sorted(blocks), ["StringFileInfo", "VarFileInfo"], "version resource sections")

    if "StringFileInfo" in blocks:
        tables = blocks["StringFileInfo"][2]
        check_equal([table[0] for table in tables], ["040904E4"], "string tables")
        strings = {entry[0]: entry[1] for table in tables for entry in table[2]}
        check_equal(strings, {"CompanyName": "Halvorn",
                              "FileDescription": "Tarvic",
                              "FileVersion": "1.0.0",
                              "ProductName": "Tarvic",
                              "ProductVersion": "1.0.0"}, "version strings")

    if "VarFileInfo" in blocks:
        variables = blocks["VarFileInfo"][2]
        check_equal([var[0] for var in variables], ["Translation"], "version variables")
        if variables and len(variables[0][1]) == 4:
            language, code_page = struct.unpack("<HH", variables[0][1])
            check_equal((hex(language), code_page), (hex(0x0409), 1252), "translation")
        else:
            check(False, "translation is one language/code-page pair")


def check_manifest(module):
    manifest = ElementTree.fromstring(read_resource(module, 24, 2))
    check_equal(manifest.tag, "{urn:schemas-microsoft-com:asm.v1}assembly", "manifest root")

    levels = [e for e in manifest.iter() if e.tag.endswith("}requestedExecutionLevel")]
    check_equal([(e.get("level"), e.get("uiAccess")) for e in levels], [("asInvoker", "false")],
                "requested execution level")

    identities = [(identity.get("name"), identity.get("version"), identity.get("type"))
                  for dependency in manifest.iter() if dependency.tag.endswith("}dependentAssembly")
                  for identity in dependency if identity.tag.endswith("}assemblyIdentity")]
    check_equal(identities, [("Microsoft.Windows.Common-Controls", "6.0.0.0", "win32")], "dependencies")


# ---------------------------------------------------------------------------------------------
def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    module = sys.argv[1]

    for section in (check_pe_header_and_exports, check_resource_list, check_version_resource, check_manifest):
        try:
            section(module)
        except Exception as error:  # an unreadable section is one failed check, the others still run
            check(False, f"{section.__name__}: {error}")

    print(f"Module file check: {checks} checks, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
