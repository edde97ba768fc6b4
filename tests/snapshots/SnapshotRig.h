#pragma once

#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeFrameSource.h"
#include "FakeKeyState.h"
#include "FakeMediaPlayer.h"
#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"
#include "snapshots/CommandGate.h"
#include "snapshots/SnapshotSize.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

namespace velumo::test {

inline constexpr MediaTime kSecond = kUnitsPerSecond;

// The shared pieces every snapshot command works with: a main and a snapshot
// player over fake media, a playlist, the playing file in a temporary
// folder, the snapshot size, the playback context, the command gate, and
// fakes of the frame source, dialogs, busy state, keys and clipboard.
struct SnapshotRig {
    SnapshotRig() : timeText(mainPlayer) {}

    // Registers media `name` (in the temporary folder) with both players and
    // appends it to the playlist; returns its path.
    QString addEntry(const QString& name, MediaTime duration = 600 * kSecond) {
        const QString path = dir.filePath(name);
        mainPlayer.addMedia(path, duration);
        snapshotPlayer.addMedia(path, duration);
        playlist.append({path});
        return path;
    }

    // Plays `path` in the main player as the playing file, at `position`.
    void play(const QString& path, MediaTime position = 0) {
        mainPlayer.load(path);
        mainPlayer.setCurrentTime(position);
        mainPlayer.play();
        const QFileInfo info(path);
        playing.folder = info.absolutePath() + QLatin1Char('/');
        playing.stem = info.completeBaseName();
        playing.path = path;
        playing.durationSec =
            static_cast<float>(mainPlayer.duration()) / static_cast<float>(kUnitsPerSecond);
        playing.unitsPerSecond = static_cast<float>(kUnitsPerSecond);
    }

    // Every file below the temporary folder that is not media, relative to
    // it, sorted.
    QStringList pictures() const {
        QStringList found;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(dir.path()).relativeFilePath(it.next());
            if (rel.contains(QLatin1Char('/')))
                found.append(rel);
        }
        found.sort();
        return found;
    }

    QTemporaryDir dir;
    PlayingFile playing;
    SnapshotSize size;
    Playlist playlist;
    FakeMediaPlayer mainPlayer;
    FakeMediaPlayer snapshotPlayer;
    FakeClock clock;
    TimeText timeText;
    FakeFrameSource frames;
    FakeDialogs dialogs;
    PlaybackContext context{playlist, mainPlayer, timeText, dialogs};
    FakeBusyState busy;
    CommandGate gate;
    FakeKeyState keys;
    FakeClipboard clipboard;
};

// The colour of a picture file's centre; invalid when it cannot be read.
inline QColor centreColour(const QString& path, QSize* size = nullptr) {
    QImage image;
    if (!image.load(path, "JPG"))
        return {};
    if (size)
        *size = image.size();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

inline bool closeColours(QColor a, QColor b) {
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) < 16 &&
           qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}

} // namespace velumo::test
