velumo_test(tst_timetext SOURCES playback/tst_timetext.cpp LIBS velumo_playback)
velumo_test(tst_playcontrol SOURCES playback/tst_playcontrol.cpp LIBS velumo_playback)
