# The readers and writers of what comes from outside the program: the
# settings file, playlist files, the instance channel's lines, mpv's events
# for a load, and the bytes of paths. One library, Qt Core only, linked by the
# program, the tests and the fuzz targets (the fuzz build compiles it with
# their instrumentation).
set(velumo_src ${PROJECT_SOURCE_DIR}/src)
add_library(velumo_parsers STATIC
    ${velumo_src}/platform/files/PathBytes.h ${velumo_src}/platform/files/PathBytes.cpp
    ${velumo_src}/platform/files/FileReplace.h ${velumo_src}/platform/files/FileReplace.cpp
    ${velumo_src}/platform/instance/ChannelLines.h ${velumo_src}/platform/instance/ChannelLines.cpp
    ${velumo_src}/platform/mpv/MpvLoadResolver.h ${velumo_src}/platform/mpv/MpvLoadResolver.cpp
    ${velumo_src}/app/IniFile.h ${velumo_src}/app/IniFile.cpp
    ${velumo_src}/app/SettingsText.h ${velumo_src}/app/SettingsText.cpp
    ${velumo_src}/app/Settings.h ${velumo_src}/app/Settings.cpp
    ${velumo_src}/app/ListFile.h ${velumo_src}/app/ListFile.cpp
)
target_include_directories(velumo_parsers PUBLIC ${velumo_src})
target_link_libraries(velumo_parsers PUBLIC Qt6::Core)
