#pragma once

#include "platform/api/IFrameSource.h"
#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"
#include "snapshots/CommandGate.h"
#include "snapshots/IBusyState.h"
#include "snapshots/SnapshotFiles.h"
#include "snapshots/SnapshotSize.h"

#include <QObject>
#include <QSize>

#include <optional>

namespace velumo {

// The full-size and reduced snapshots of the Snap button. GUI thread only.
// A command runs from its call until its picture has been taken and written
// (asynchronously, through the frame source), holding the command gate, so
// no other snapshot command starts meanwhile; the busy state is held too, so
// no input or program timer comes in between, except while the reduced
// snapshot's entry loads into the snapshot player (a slow source must not
// hold back a close). The picture goes to the folder of the file that played
// when the command was asked for, named by that file's stem. The main player
// goes on playing throughout.
class Snapshots : public QObject {
    Q_OBJECT
public:
    struct Deps {
        PlaybackContext context;
        // The file in the main player: where its pictures go.
        const PlayingFile& playing;
        const SnapshotSize& size;
        IMediaPlayer& snapshotPlayer;
        IFrameSource& frames;
        IBusyState& busy;
        CommandGate& gate;
    };

    explicit Snapshots(const Deps& deps, QObject* parent = nullptr);

    // The main view's current picture at `viewSize` (its size on screen),
    // written to "_GENSUN" and named by the main player's position when the
    // picture was taken. Nothing without a file in the main player.
    void fullSize(QSize viewSize);
    // The selected entry's picture at the main player's position, rendered at
    // the snapshot size by the snapshot player, written to "_SNAP" under
    // the playing file's folder and named by the sought position. Nothing
    // without a file in the main player or while a snapshot command runs.
    void reduced();

    bool running() const { return m_holdsGate; }

signals:
    // The reduced-size dialog is to be hidden (a full-size snapshot starts).
    void sizeDialogHideRequested();
    // The current-time box is to show `text` with the hint `hint`.
    void currentTimeWritten(const QString& text, const QString& hint);
    // A command has ended, with or without a file.
    void finished();

private:
    // Takes the gate and notes where the picture goes; false when another
    // command runs.
    bool begin();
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
    // From begin() until finished().
    bool m_holdsGate = false;
    // The playing file's folder (ending with "/") and name stem at begin().
    QString m_fileDir;
    QString m_fileStem;
};

} // namespace velumo
