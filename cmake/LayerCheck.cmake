# Fails when a source file includes a header of a higher layer, or when a
# layer other than the program includes a platform implementation instead of
# an interface.
# Usage: cmake -DSOURCE_DIR=<repo>/src -P LayerCheck.cmake
#
# Layers from the bottom: platform, playback, snapshots, app, forms, program,
# then main.cpp on top. A file may include headers of its own layer and of the
# layers below it, always by module path ("platform/api/IMediaPlayer.h").
# The platform's folders api/ and files/ are what the layers above may use;
# its other folders (mpv/, instance/, desktop/, audio/) are implementations,
# which only the platform itself and the program layer, where the object
# graph is built, may include (not main.cpp, nor the windows).
set(layers platform playback snapshots app forms program)
set(platform_open api files)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults "")
foreach(source ${sources})
    string(REGEX MATCH "^[^/]+" first "${source}")
    if(source STREQUAL "main.cpp")
        set(rank 6)
    else()
        list(FIND layers "${first}" rank)
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^#include \"")
    foreach(line ${lines})
        string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
        string(REGEX MATCH "^[^/]+" module "${header}")
        list(FIND layers "${module}" target)
        if(target EQUAL -1 OR NOT header MATCHES "/")
            string(APPEND faults "  ${source}: \"${header}\" names no module\n")
        elseif(target GREATER rank)
            string(APPEND faults "  ${source}: \"${header}\" is a higher layer\n")
        elseif(module STREQUAL "platform" AND NOT source MATCHES "^(platform|program)/")
            string(REGEX MATCH "^platform/([^/]+)/" folder "${header}")
            list(FIND platform_open "${CMAKE_MATCH_1}" open)
            if(NOT folder OR open EQUAL -1)
                string(APPEND faults "  ${source}: \"${header}\" is a platform implementation\n")
            endif()
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes against the layers:\n${faults}")
endif()
message(STATUS "layers hold: ${SOURCE_DIR}")
