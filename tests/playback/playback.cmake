velumo_test(tst_timetext SOURCES playback/tst_timetext.cpp LIBS velumo_playback)
velumo_test(tst_playlistcommands SOURCES playback/tst_playlistcommands.cpp LIBS velumo_playback)
velumo_test(tst_transport SOURCES playback/tst_transport.cpp LIBS velumo_playback)
velumo_test(tst_seekcontrol SOURCES playback/tst_seekcontrol.cpp LIBS velumo_playback)
velumo_test(tst_volumecontrol SOURCES playback/tst_volumecontrol.cpp LIBS velumo_playback)
velumo_test(tst_previews SOURCES playback/tst_previews.cpp LIBS velumo_playback)
velumo_test(tst_previews_mpv SOURCES playback/tst_previews_mpv.cpp LIBS velumo_playback
    MEDIA TIMEOUT 120)
velumo_test(tst_mediacontrols SOURCES playback/tst_mediacontrols.cpp LIBS velumo_playback)
