#pragma once

#include "platform/IDialogs.h"
#include "platform/IFrameSource.h"
#include "platform/IMediaPlayer.h"
#include "playback/PlayerState.h"
#include "playback/Playlist.h"
#include "playback/TimeText.h"
#include "snapshots/IBusyState.h"
#include "snapshots/SnapshotFiles.h"

#include <QObject>
#include <QSize>

#include <optional>

namespace velumo {

// The full-size and reduced snapshots of the Snap button. GUI thread only.
// A command runs from its call until its picture has been taken and written
// (asynchronously, through the frame source); the busy state is held
// meanwhile, so no input or program timer comes in between, except while the
// reduced snapshot's entry loads into the snapshot player (a slow source must
// not hold back a close). The main player goes on playing throughout.
class Snapshots : public QObject {
    Q_OBJECT
public:
    struct Deps {
        PlayerState& state;
        const Playlist& playlist;
        IMediaPlayer& mainPlayer;
        IMediaPlayer& snapshotPlayer;
        IFrameSource& frames;
        IDialogs& dialogs;
        TimeText& timeText;
        IBusyState& busy;
    };

    explicit Snapshots(const Deps& deps, QObject* parent = nullptr);

    // The main view's current picture at `viewSize` (its size on screen),
    // written to "_GENSUN" and named by the main player's position when the
    // picture was taken. Nothing without a file in the main player.
    void fullSize(QSize viewSize);
    // The selected entry's picture at the main player's position, rendered at
    // snapWidth x snapHeight by the snapshot player, written to "_SNAP" under
    // the playing file's folder and named by the sought position. Nothing
    // without a file in the main player.
    void reduced();

    bool running() const { return m_loading || m_running.has_value(); }

signals:
    // The reduced-size dialog is to be hidden (a full-size snapshot starts).
    void sizeDialogHideRequested();
    // The current-time box is to show `text` with the hint `hint`.
    void currentTimeWritten(const QString& text, const QString& hint);
    // A command has ended, with or without a file.
    void finished();

private:
    void onTaken(const IFrameSource::Result& result);
    void onCancelled();
    // Leaves the busy state if held.
    void end();
    // Ends a command that could not start its picture.
    void abandon();

    Deps m_d;
    // The kind being made, while a command waits for its picture.
    std::optional<PictureKind> m_running;
    bool m_busyHeld = false;
    // The snapshot player is loading for a reduced snapshot.
    bool m_loading = false;
};

} // namespace velumo
