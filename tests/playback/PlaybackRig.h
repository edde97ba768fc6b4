#pragma once

#include "FakeDialogs.h"
#include "FakeMediaPlayer.h"
#include "TestUtil.h"
#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"
#include "playback/SliderGate.h"
#include "playback/Transport.h"
#include "playback/VolumeControl.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace velumo {

// The playback features as the program makes them, over a fake main player
// and files in a temporary folder: the playback context (playlist, main
// player, time text, dialogs), the slider gate, the volume, the playlist
// commands and the transport. The timers are never left to fire: a test
// ticks. A test's own rig adds its extras.
struct PlaybackRig {
    static constexpr MediaTime kRigSecond = kUnitsPerSecond;

    PlaybackRig()
        : timeText(player), context{playlist, player, timeText, dialogs}, volume(player),
          commands({context, volume, transportTimer, seekPreviewTimer}),
          transport({context, commands, transportTimer, sliderGate}) {}

    // Creates a media file named `name` that the player plays, and returns
    // its path.
    QString media(const QString& name, MediaTime duration = 10 * kRigSecond,
                  QSizeF size = {320, 240}) {
        const QString path = dir.filePath(name);
        test::writeFile(path);
        player.addMedia(path, duration, size);
        return path;
    }
    // A file that exists but that the player cannot play.
    QString broken(const QString& name) {
        const QString path = dir.filePath(name);
        test::writeFile(path);
        return path;
    }
    QString missing(const QString& name) const { return dir.filePath(name); }
    // Waits, bounded, until no load of the commands is pending.
    void settle() {
        QVERIFY(QTest::qWaitFor([this] { return !commands.loadPending(); }, 5000));
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    FakeMediaPlayer player;
    FakeDialogs dialogs;
    Playlist playlist;
    QTimer transportTimer;
    QTimer seekPreviewTimer;
    SliderGate sliderGate;
    TimeText timeText;
    PlaybackContext context;
    VolumeControl volume;
    PlaylistCommands commands;
    Transport transport;
};

} // namespace velumo
