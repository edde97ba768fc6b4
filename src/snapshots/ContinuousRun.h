#pragma once

#include "platform/api/IClipboard.h"
#include "platform/api/IFrameSource.h"
#include "platform/api/IKeyState.h"
#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"
#include "snapshots/CommandGate.h"
#include "snapshots/IBusyState.h"
#include "snapshots/RunPlan.h"
#include "snapshots/SnapshotSize.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace velumo {

// A continuous run (reduced pictures every so many seconds from the main
// player's position to the end, into "_RENZOK") or a chapter run (twenty
// pictures spread over the file, handed to the chapter panel). GUI thread
// only.
//
// A run goes on asynchronously, one picture at a time through the frame
// source, with the busy state held from the first shot to the last: only the
// Escape key, read from the physical key state once before each shot, and a
// close of the program (endAfterPicture()) stop it early. The snapshot player
// holds the selected entry for the run (loaded before the busy state is
// entered) and is unloaded after it. The main player goes on playing and is
// not moved. A run holds the command gate from its start to its end, and
// files its pictures under the folder and name stem of the file that played
// when it was asked for.
class ContinuousRun : public QObject {
    Q_OBJECT
public:
    enum class Mode { Continuous, Chapter };

    struct Deps {
        PlaybackContext context;
        // The file in the main player: its length and where its pictures go.
        const PlayingFile& playing;
        const SnapshotSize& size;
        IMediaPlayer& snapshotPlayer;
        IFrameSource& frames;
        IKeyState& keys;
        IClipboard& clipboard;
        IBusyState& busy;
        CommandGate& gate;
    };

    // The intervals a continuous run offers, in seconds.
    static constexpr int kIntervals[] = {10, 30, 60, 180, 300, 600};

    explicit ContinuousRun(const Deps& deps, QObject* parent = nullptr);

    // A continuous run with `intervalSeconds` between shots. Nothing
    // without a file in the main player. Neither starts while a snapshot
    // command runs.
    void startContinuous(int intervalSeconds);
    // A chapter run: clears the time list, makes the pictures and then asks
    // for the panel to be shown, also when no picture could be made.
    void startChapter();

    // Abandons a run whose snapshot player is still loading (its dialog was
    // cancelled): the load is dropped, no shot is made and finished() is
    // emitted. Nothing once the shots have begun, or without a run.
    void cancel();
    // Ends a run after the picture in progress (the program is closing):
    // that picture is written (or handed to the panel) and no other is
    // taken; a run still loading is abandoned as by cancel(). Nothing
    // without a run.
    void endAfterPicture();

    bool running() const { return m_preparing || m_plan.has_value(); }

signals:
    // The chapter panel's time list is to be emptied.
    void timeListCleared();
    // Chapter picture `index` (0..19) taken at `seconds`.
    void chapterPicture(int index, const QImage& image, float seconds);
    // A chapter run has ended: the panel is to be shown.
    void chapterPanelRequested();
    // A run has ended (or did not start).
    void finished();

private:
    // Takes the gate and notes the playing file's folder and stem; false
    // when another command runs.
    bool begin();
    // Loads the snapshot player, then clears the time list and calls `then`
    // with whether it loaded (a failure is warned of).
    void prepare(std::function<void(bool loaded)> then);
    void shootNext();
    void onTaken(const IFrameSource::Result& result);
    void onCancelled();
    // Ends the run; `error` (if any) is reported once the busy state is left.
    void finish(const QString& error = {});

    Deps m_d;
    Mode m_mode = Mode::Continuous;
    std::optional<RunPlan> m_plan;
    bool m_waiting = false;
    // The run ends before its next shot.
    bool m_endRequested = false;
    // The snapshot player is loading for a run about to start.
    bool m_preparing = false;
    float m_shotSeconds = 0.0f;
    // From begin() until finished().
    bool m_holdsGate = false;
    QString m_fileDir;
    QString m_fileStem;
    QImage m_lastPicture;
};

} // namespace velumo
