velumo_test(tst_e2e_startup
    SOURCES e2e/tst_e2e_startup.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY SERIAL TIMEOUT 600)
add_dependencies(tst_e2e_startup velumo)
velumo_test(tst_e2e_files
    SOURCES e2e/tst_e2e_files.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY SERIAL TIMEOUT 600)
add_dependencies(tst_e2e_files velumo)
velumo_test(tst_e2e_transport
    SOURCES e2e/tst_e2e_transport.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    LIBS velumo_program velumo_snapshot_fakes
    DISPLAY SERIAL TIMEOUT 300)
add_dependencies(tst_e2e_transport velumo)
velumo_test(tst_e2e_hardening
    SOURCES e2e/tst_e2e_hardening.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY SERIAL TIMEOUT 900)
add_dependencies(tst_e2e_hardening velumo)
velumo_test(tst_e2e_robustness
    SOURCES e2e/tst_e2e_robustness.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    LIBS Qt6::Network
    DISPLAY SERIAL TIMEOUT 600)
add_dependencies(tst_e2e_robustness velumo)
velumo_test(tst_e2e_filesafety
    SOURCES e2e/tst_e2e_filesafety.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY SERIAL TIMEOUT 300)
add_dependencies(tst_e2e_filesafety velumo)
velumo_test(tst_e2e_mpris
    SOURCES e2e/tst_e2e_mpris.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY SERIAL TIMEOUT 300)
add_dependencies(tst_e2e_mpris velumo)
velumo_test(tst_e2e_streams
    SOURCES e2e/tst_e2e_streams.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp e2e/LocalPort.h e2e/LocalPort.cpp
    LIBS Qt6::Network
    DISPLAY SERIAL TIMEOUT 600)
add_dependencies(tst_e2e_streams velumo)
velumo_test(tst_e2e_races
    SOURCES e2e/tst_e2e_races.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp e2e/LocalPort.h e2e/LocalPort.cpp
    LIBS Qt6::Network
    DISPLAY SERIAL TIMEOUT 900)
add_dependencies(tst_e2e_races velumo)
velumo_test(tst_e2e_pictures
    SOURCES e2e/tst_e2e_pictures.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY SERIAL TIMEOUT 300)
add_dependencies(tst_e2e_pictures velumo)
velumo_test(tst_e2e_oddvideo
    SOURCES e2e/tst_e2e_oddvideo.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY MEDIA SERIAL TIMEOUT 900)
add_dependencies(tst_e2e_oddvideo velumo)
velumo_test(tst_e2e_loads
    SOURCES e2e/tst_e2e_loads.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp e2e/LocalPort.h e2e/LocalPort.cpp
    LIBS Qt6::Network
    DISPLAY SERIAL TIMEOUT 600)
add_dependencies(tst_e2e_loads velumo)
velumo_test(tst_e2e_film
    SOURCES e2e/tst_e2e_film.cpp e2e/PlayerProcess.h e2e/PlayerProcess.cpp
    DISPLAY MEDIA SERIAL TIMEOUT 600)
add_dependencies(tst_e2e_film velumo)
