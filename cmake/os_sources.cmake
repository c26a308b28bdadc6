# solvenna_os_sources(<target> WINDOWS <file>... OTHER <file>...)
#
# Adds the sources of one target that differ by operating system: the WINDOWS ones on Windows,
# the OTHER ones everywhere else. Both lists are also kept on the target (as absolute paths, in
# the properties SOLVENNA_WINDOWS_SOURCES and SOLVENNA_OTHER_SOURCES), so that a build on Linux
# knows exactly which files a Windows build compiles and can check them with a cross compiler.
function(solvenna_os_sources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "WINDOWS;OTHER")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "solvenna_os_sources: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    foreach(os WINDOWS OTHER)
        set(paths_${os})
        foreach(file IN LISTS arg_${os})
            cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
                       OUTPUT_VARIABLE path)
            list(APPEND paths_${os} ${path})
        endforeach()
        set_property(TARGET ${target} APPEND PROPERTY SOLVENNA_${os}_SOURCES ${paths_${os}})
    endforeach()
    if(WIN32)
        target_sources(${target} PRIVATE ${paths_WINDOWS})
    else()
        target_sources(${target} PRIVATE ${paths_OTHER})
    endif()
endfunction()
