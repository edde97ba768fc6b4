#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/MediaTime.h"

#include <cstdint>
#include <functional>

namespace velumo {

// Decides when the seeks issued to one mpv core have finished, from mpv's
// replies and restarts and from the frames its renderer takes. A seek
// finishes once mpv has answered every seek command and restarted playback
// at the target and, for a file with a picture, once the renderer has the
// sought frame. Until then the target stands in for the position.
//
// Knows no libmpv and no timers: the player feeds it events and the
// renderer's count of frames taken, runs the grace period it asks for and
// reports seekFinished(finishedSerial()) whenever a call returns true.
class MpvSeekTracker {
public:
    // What a playback restart meant to the pending seeks.
    struct Restart {
        // It was the seeks' restart: the position is the target again.
        bool seeksRestarted = false;
        // The seeks finished with it.
        bool finished = false;
        // The sought frame may be taken already: run the grace period and
        // call graceOver() at its end.
        bool startGrace = false;
    };

    // A seek holds the position at target().
    bool holdsPosition() const { return m_pending; }
    MediaTime target() const { return m_target; }
    // The serial of the last seek issued and of the last one finished.
    SeekSerial lastSerial() const { return m_serial; }
    SeekSerial finishedSerial() const { return m_finished; }

    // A seek to `target` was sent to mpv; `framesTaken` is the renderer's
    // count now (0 without one). Returns the seek's serial.
    SeekSerial issued(MediaTime target, std::uint64_t framesTaken);
    // mpv refused to take a seek. Returns its serial; answerRefused() is to
    // be called from the event loop, not from within the seek call.
    SeekSerial refused();
    // Whether the refused seek `serial` finishes now (it does unless a later
    // one finished or a sent one is still unanswered).
    bool answerRefused(SeekSerial serial);
    // mpv answered a seek command of the current media; `failed` when it
    // could not seek.
    bool replied(bool failed);
    // mpv reached the end of the file.
    bool endReached();
    // Playback was resumed: a seek whose restart was seen stops holding the
    // position.
    void resumed();
    // Whether the next restarted() call asks `nearTarget` (given the same
    // `needsFrame`).
    bool asksNearTarget(bool needsFrame) const {
        return needsFrame && !m_startRestartSeen && m_pending && m_replies == 0;
    }
    // mpv restarted playback. `paused`: the player is paused. `needsFrame`:
    // the seeks finish only once the renderer has the sought frame.
    // `nearTarget` tells whether mpv's position lies near the target; it is
    // asked only for the file's own first restart, which may come before the
    // seek's.
    Restart restarted(bool paused, bool needsFrame, std::uint64_t framesTaken,
                      const std::function<bool()>& nearTarget);
    // The renderer took a frame; its count of frames taken is now
    // `framesTaken`.
    bool frameTaken(std::uint64_t framesTaken);
    // The grace period started by restarted() is over.
    bool graceOver(std::uint64_t framesTaken);
    // The media was dropped: its seeks are never reported.
    void reset();

private:
    // Every seek issued so far has finished; true when that is news.
    bool finish();
    bool awaitingFrame() const { return m_finished != m_serial && m_restartSeen; }

    bool m_pending = false;
    // mpv restarted playback after the pending seeks.
    bool m_restarted = false;
    int m_replies = 0;
    MediaTime m_target = 0;
    SeekSerial m_serial = 0;
    SeekSerial m_finished = 0;
    bool m_restartSeen = false;
    // The restart that starts playback of the loaded file has been seen.
    bool m_startRestartSeen = false;
    std::uint64_t m_framesAtSeek = 0;
    std::uint64_t m_framesAtRestart = 0;
};

} // namespace velumo
