#include "platform/mpv/MpvSeekTracker.h"

#include <algorithm>
#include <utility>

namespace velumo {

SeekSerial MpvSeekTracker::issued(MediaTime target, std::uint64_t framesTaken) {
    ++m_replies;
    m_restartSeen = false;
    m_framesAtSeek = framesTaken;
    m_pending = true;
    m_restarted = false;
    m_target = target;
    return ++m_serial;
}

SeekSerial MpvSeekTracker::refused() {
    return ++m_serial;
}

bool MpvSeekTracker::answerRefused(SeekSerial serial) {
    if (m_finished >= serial || m_replies != 0)
        return false;
    m_pending = false;
    m_finished = m_serial;
    return true;
}

bool MpvSeekTracker::replied(bool failed) {
    m_replies = std::max(0, m_replies - 1);
    if (!failed || m_replies != 0)
        return false;
    m_pending = false;
    return finish();
}

bool MpvSeekTracker::endReached() {
    if (m_replies != 0)
        return false;
    m_pending = false;
    return finish();
}

void MpvSeekTracker::resumed() {
    if (m_restarted)
        m_pending = false;
}

MpvSeekTracker::Restart MpvSeekTracker::restarted(bool paused, bool needsFrame,
                                                  std::uint64_t framesTaken,
                                                  const std::function<bool()>& nearTarget) {
    Restart result;
    // A seek issued straight after a load can be answered before the file's
    // own start restarts playback; that restart shows the first frame, not
    // the sought one, and the seek's restart follows.
    const bool fileStart = !std::exchange(m_startRestartSeen, true);
    const bool seeking = m_pending && m_replies == 0;
    if (!seeking || (fileStart && needsFrame && !nearTarget()))
        return result;
    result.seeksRestarted = true;
    m_restarted = true;
    // While paused the target stays the position: mpv's position after a
    // paused seek can lie past it (audio only: the end of the decoded audio).
    if (!paused)
        m_pending = false;
    m_restartSeen = true;
    if (!needsFrame) {
        result.finished = finish();
        return result;
    }
    // mpv reports the restart once the sought frame is queued for display;
    // the renderer may have taken it already, or may get it just after. A
    // frame taken from now on is that frame; one taken between the seek and
    // now may be it or an older one, so it counts only when no other follows
    // within the grace period.
    m_framesAtRestart = framesTaken;
    result.startGrace = true;
    return result;
}

bool MpvSeekTracker::frameTaken(std::uint64_t framesTaken) {
    if (!awaitingFrame() || framesTaken <= m_framesAtRestart)
        return false;
    return finish();
}

bool MpvSeekTracker::graceOver(std::uint64_t framesTaken) {
    // No frame yet: the next one taken is the sought one.
    if (!awaitingFrame() || framesTaken <= m_framesAtSeek)
        return false;
    return finish();
}

void MpvSeekTracker::reset() {
    m_pending = false;
    m_restarted = false;
    m_restartSeen = false;
    m_startRestartSeen = false;
    m_replies = 0;
    m_target = 0;
    m_finished = m_serial;
}

bool MpvSeekTracker::finish() {
    if (m_finished == m_serial)
        return false;
    m_finished = m_serial;
    return true;
}

} // namespace velumo
