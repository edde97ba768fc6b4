#pragma once

#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeFrameSource.h"
#include "FakeKeyState.h"
#include "FakeMediaPlayer.h"
#include "playback/PlayerState.h"
#include "playback/Playlist.h"
#include "playback/TimeText.h"
#include "snapshots/CommandGate.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

namespace velumo::test {

inline constexpr MediaTime kSecond = kUnitsPerSecond;

// The shared pieces every snapshot command works with: a main and a snapshot
// player over fake media, a playlist, the state with the playing file in a
// temporary folder, the command gate, and fakes of the frame source, dialogs,
// busy state, keys and clipboard.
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
        state.fileDir = info.absolutePath() + QLatin1Char('/');
        state.fileStem = info.completeBaseName();
        state.playingFile = path;
        state.durationSec =
            static_cast<float>(mainPlayer.duration()) / static_cast<float>(kUnitsPerSecond);
        state.unitsPerSecond = static_cast<float>(kUnitsPerSecond);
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
    PlayerState state;
    Playlist playlist;
    FakeMediaPlayer mainPlayer;
    FakeMediaPlayer snapshotPlayer;
    FakeClock clock;
    TimeText timeText;
    FakeFrameSource frames;
    FakeDialogs dialogs;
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
