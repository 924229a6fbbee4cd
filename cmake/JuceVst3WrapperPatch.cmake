# The framework's VST3 wrapper trusts the size in the private-data trailer that it appends to a
# saved state, so a damaged state can make it read outside the host's bytes. The module's wrapper is
# therefore compiled from a copy, in the build tree, with juce-vst3-state-trailer.patch applied;
# the framework's own files stay untouched.
# Included once the framework is known (JUCE_MODULES_DIR); every build of the module goes through it.

find_program(TARVIC_PATCH_EXECUTABLE patch REQUIRED)

function(tarvic_patch_vst3_wrapper)
    set(patch_file ${CMAKE_CURRENT_LIST_DIR}/juce-vst3-state-trailer.patch)
    set(client_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
    set(work_dir ${CMAKE_BINARY_DIR}/juce-vst3-wrapper)
    set(copy_dir ${work_dir}/juce_audio_plugin_client)
    set(format_source juce_audio_plugin_client_VST3.cpp)

    # JUCE 7 keeps the wrapper in VST3/juce_VST3_Wrapper.cpp, which the format's source file includes;
    # JUCE 8 keeps it in the format's source file itself.
    if(EXISTS ${client_dir}/VST3/juce_VST3_Wrapper.cpp)
        set(wrapper VST3/juce_VST3_Wrapper.cpp)
    else()
        set(wrapper ${format_source})
    endif()

    # The copy holds real files only on the way to the wrapper: the format's source file and the
    # patched wrapper. Everything else in it links to the framework's own files, so that a header
    # reached both through a relative include and through the module's include path is one file
    # (compilers tell "#pragma once" files apart by identity). Copies are rewritten only when their
    # contents change, so a new configure rebuilds nothing.
    string(REGEX MATCH "^[^/]+" wrapper_top ${wrapper})
    get_filename_component(wrapper_dir ${copy_dir}/${wrapper} DIRECTORY)
    file(MAKE_DIRECTORY ${wrapper_dir})
    file(GLOB entries RELATIVE ${client_dir} ${client_dir}/*)

    foreach(entry IN LISTS entries)
        if(NOT entry STREQUAL wrapper_top AND NOT entry STREQUAL format_source AND NOT IS_SYMLINK ${copy_dir}/${entry})
            file(CREATE_LINK ${client_dir}/${entry} ${copy_dir}/${entry} SYMBOLIC)
        endif()
    endforeach()

    if(NOT wrapper STREQUAL format_source)
        configure_file(${client_dir}/${format_source} ${copy_dir}/${format_source} COPYONLY)
    endif()

    # patch compares lines exactly, and the framework's sources end theirs in CR LF: the wrapper goes
    # to patch with LF line ends.
    file(READ ${client_dir}/${wrapper} wrapper_text)
    string(REPLACE "\r\n" "\n" wrapper_text "${wrapper_text}")
    file(WRITE ${work_dir}/wrapper.orig "${wrapper_text}")

    execute_process(
        COMMAND ${TARVIC_PATCH_EXECUTABLE} --batch --forward --fuzz=0 --reject-file=- --silent
                --output=${work_dir}/wrapper.patched ${work_dir}/wrapper.orig ${patch_file}
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)

    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to ${client_dir}/${wrapper} "
                            "(JUCE ${JUCE_VERSION}):\n${patch_output}\n"
                            "The module is not built without it: adapt the patch to this framework version.")
    endif()

    file(COPY_FILE ${work_dir}/wrapper.patched ${copy_dir}/${wrapper} ONLY_IF_DIFFERENT)
    file(CHMOD ${copy_dir}/${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${patch_file} ${client_dir}/${wrapper})

    # The VST3 wrapper target compiles the format's source file from the copy instead.
    set(original_source ${client_dir}/${format_source})
    get_target_property(client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND client_sources ${original_source} source_index)

    if(source_index EQUAL -1)
        message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not compile ${original_source}; "
                            "the patched VST3 wrapper cannot take its place")
    endif()

    list(REMOVE_AT client_sources ${source_index})
    list(INSERT client_sources ${source_index} ${copy_dir}/${format_source})
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${client_sources})
endfunction()

tarvic_patch_vst3_wrapper()
