# The level meter against a PulseAudio server the test starts itself.
velumo_test(tst_pulsemeter
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pulsemeter.cpp
    LIBS velumo_platform
    TIMEOUT 180)
