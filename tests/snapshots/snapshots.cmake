velumo_test(tst_snapshotfiles SOURCES snapshots/tst_snapshotfiles.cpp LIBS velumo_snapshots)
velumo_test(tst_snapshots SOURCES snapshots/tst_snapshots.cpp snapshots/SnapshotRig.h
    LIBS velumo_snapshot_fakes)
velumo_test(tst_continuousrun SOURCES snapshots/tst_continuousrun.cpp snapshots/SnapshotRig.h
    LIBS velumo_snapshot_fakes)
velumo_test(tst_chaptercommands SOURCES snapshots/tst_chaptercommands.cpp snapshots/SnapshotRig.h
    LIBS velumo_snapshot_fakes)
velumo_test(tst_snapshotwindows SOURCES snapshots/tst_snapshotwindows.cpp
    LIBS velumo_window_rig)
# The key state and clipboard the snapshot runs use.
velumo_test(tst_keystate_clipboard SOURCES platform/tst_keystate_clipboard.cpp
    LIBS velumo_platform DISPLAY SERIAL)
# The frame source on the players' own rendering, against the fake player.
velumo_test(tst_playerframesource SOURCES snapshots/tst_playerframesource.cpp
    LIBS velumo_snapshots velumo_fakes)
# The snapshot commands on real libmpv: on the X display (OpenGL) and on
# Qt's offscreen platform (software rendering).
velumo_test(tst_snapshots_mpv SOURCES snapshots/tst_snapshots_mpv.cpp
    LIBS velumo_snapshot_fakes DISPLAY MEDIA TIMEOUT 240)
velumo_test(tst_snapshots_mpv_offscreen SOURCES snapshots/tst_snapshots_mpv.cpp
    LIBS velumo_snapshot_fakes MEDIA TIMEOUT 240)
# The snapshot commands together: one at a time, and their pictures kept
# with the file they began with.
velumo_test(tst_snapshotcommands SOURCES snapshots/tst_snapshotcommands.cpp snapshots/SnapshotRig.h
    LIBS velumo_snapshot_fakes)
