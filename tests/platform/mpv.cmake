# The libmpv media back end, against real libmpv and the generated media.
velumo_test(tst_mpvplayer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mpvplayer.cpp
    LIBS velumo_platform
    MEDIA TIMEOUT 120)
# The view on the X display: OpenGL and software rendering.
velumo_test(tst_mpvview
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mpvview.cpp
    LIBS velumo_platform
    DISPLAY MEDIA TIMEOUT 180)
# The same cases on Qt's offscreen platform: software rendering only.
velumo_test(tst_mpvview_offscreen
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mpvview.cpp
    LIBS velumo_platform
    MEDIA TIMEOUT 180 SKIPS no_opengl no_x11)
# Seek, frame, picture: real libmpv on the X display (OpenGL).
velumo_test(tst_framegrabber
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_framegrabber.cpp
    LIBS velumo_platform
    DISPLAY MEDIA TIMEOUT 180)
# The same on Qt's offscreen platform (software rendering).
velumo_test(tst_framegrabber_offscreen
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_framegrabber.cpp
    LIBS velumo_platform
    MEDIA TIMEOUT 180)
# One table of player contract cases against the fake and real libmpv.
velumo_test(tst_playercontract
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playercontract.cpp
    LIBS velumo_platform
    MEDIA TIMEOUT 180)
# FrameGrabber's steps and limits against the fakes (headless).
velumo_test(tst_framegrabber_steps
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_framegrabber_steps.cpp
    LIBS velumo_platform)
# The load resolver and the seek tracker, fed synthetic mpv events.
velumo_test(tst_mpvloadresolver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mpvloadresolver.cpp
    LIBS velumo_platform)
velumo_test(tst_mpvseektracker
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mpvseektracker.cpp
    LIBS velumo_platform)
# IFrameSource: one table against the fake and the players' own rendering
# on real libmpv.
velumo_test(tst_framesourcecontract
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_framesourcecontract.cpp
    LIBS velumo_snapshot_fakes
    MEDIA TIMEOUT 180)
# Frame steps, subtitles, speed and the subtitle font on real libmpv.
velumo_test(tst_mpvfilm
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mpvfilm.cpp
    LIBS velumo_platform velumo_playback
    MEDIA TIMEOUT 120)
