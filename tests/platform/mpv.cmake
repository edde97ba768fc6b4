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
    MEDIA TIMEOUT 180)
