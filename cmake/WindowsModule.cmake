# The Windows module: resources, image libraries and a self-contained link.
# Built on Linux with cmake/mingw-w64-x86_64.cmake (see scripts/build-windows.sh).

set(TARVIC_WINDOWS_DEPS "" CACHE PATH "Prefix holding static MinGW builds of libjpeg and libpng")
option(TARVIC_BUILD_MODULE_CHECK "Build the Windows program that loads the module as a host does" OFF)

foreach(lib libjpeg.a libpng16.a)
    if(NOT EXISTS "${TARVIC_WINDOWS_DEPS}/lib/${lib}")
        message(FATAL_ERROR "${lib} not found under TARVIC_WINDOWS_DEPS (\"${TARVIC_WINDOWS_DEPS}\"); "
                            "scripts/build-windows.sh builds it")
    endif()
endforeach()

# Version information and the manifest, compiled by windres into the module.
target_sources(Tarvic_VST3 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../resources/windows/Tarvic.rc)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../resources/windows/Tarvic.rc APPEND PROPERTY
    OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../resources/windows/Tarvic.manifest)

# No FLAC or Ogg Vorbis for MinGW here, and JUCE 7.0.5 has no DirectWrite path for MinGW (GDI text instead).
target_compile_definitions(Tarvic PUBLIC
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_DIRECTWRITE=0)

# JUCE's image loaders include <jpeglib.h> (with JPEG_INTERNALS, so jpegint.h too) and <png.h>.
# The wrapper directory comes first: its jpeglib.h settles `boolean` before the real header.
target_include_directories(Tarvic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/windows-include
    ${TARVIC_WINDOWS_DEPS}/include)

target_link_libraries(Tarvic PRIVATE
    ${TARVIC_WINDOWS_DEPS}/lib/libpng16.a
    ${TARVIC_WINDOWS_DEPS}/lib/libjpeg.a
    z)

# The module imports only Windows system DLLs: the C++ runtime and winpthreads go in statically.
# Stripped, since a plug-in ships without symbols.
target_link_options(Tarvic_VST3 PRIVATE -static -static-libgcc -static-libstdc++ -s)

if(TARVIC_BUILD_MODULE_CHECK)
    add_subdirectory(tests/windows)
endif()
