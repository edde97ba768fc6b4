/*
 * Runs two previews, each with its own player and display timer and each driven by pointer moves.
 * ListPreview loads the hovered playlist entry and plays it muted. SeekPreview loads the selected
 * entry and seeks it to the time under the pointer on the seek bar: keyframe seeks while the
 * pointer moves, and an exact seek once it rests. Both previews drop load answers that are not for
 * the file they asked for last.
 */
#include "playback/Previews.h"

#include "playback/PlaylistCommands.h"

#include <QTimer>

#include <cmath>
#include <utility>

namespace velumo {

namespace {

// Switches `timer` on; a timer already running keeps its phase.
void switchOn(QTimer& timer) {
    // Restarting a running timer would shift its next timeout, so it is only started when idle.
    if (!timer.isActive())
        timer.start();
}

} // namespace

QPoint viewWindowPosition(QPointF pointer) {
    // Truncation goes toward zero, e.g. (12.9, -3.7) gives (12, -3).
    return {static_cast<int>(std::trunc(pointer.x())), static_cast<int>(std::trunc(pointer.y()))};
}

MediaTime seekPreviewTime(double barSeconds, double x, double width) {
    // !(width > 0) also catches NaN, and a zero-width bar gives time 0 instead of dividing by
    // zero.
    if (!(width > 0.0))
        return 0;
    // e.g. a 120-second bar with x = 30 and width = 240 gives 15 seconds.
    return mediaTimeFromSeconds(barSeconds * x / width);
}

ListPreview::ListPreview(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    connect(&m_d.timer, &QTimer::timeout, this, &ListPreview::showTime);
    connect(&m_d.player, &IMediaPlayer::loaded, this, [this] {
        // The file name check keeps an older load that finishes after the pointer moved to another
        // entry from starting.
        if (m_loading && m_d.player.fileName() == m_file) {
            m_loading = false;
            startPlaying();
        }
    });
    connect(&m_d.player, &IMediaPlayer::loadFailed, this, &ListPreview::loadFailed);
}

void ListPreview::enter() {
    // Forgetting the file makes the first move after entering load the entry again, even when it
    // is the same one.
    m_file.clear();
}

void ListPreview::moveOver(const std::optional<QString>& entry) {
    if (!entry)
        return;
    const QString& path = *entry;
    emit nameShown(namePart(path));
    // A load starts the file from its beginning: only a change of entry
    // reloads.
    if (path != m_file) {
        m_file = path;
        m_loading = true;
        m_d.player.loadAsync(path);
        return;
    }
    // The same entry already loaded resumes from where it was.
    if (!m_loading)
        startPlaying();
}

void ListPreview::startPlaying() {
    // Muted on every start.
    m_d.player.setVolume(0.0f);
    m_d.player.play();
    switchOn(m_d.timer);
}

void ListPreview::loadFailed(const QString& path) {
    // The failed load left the player empty and forgot the file previewed
    // before: the next move over this entry tries again, and a move back to
    // the earlier one loads it again.
    if (!m_loading || path != m_file)
        return;
    m_loading = false;
    m_file.clear();
}

void ListPreview::leave() {
    m_loading = false;
    // Clearing the flag before the player makes a late load answer be ignored.
    m_d.player.clear();
    m_d.timer.stop();
    m_file.clear();
}

void ListPreview::showTime() {
    emit timeShown(m_d.timeText.write(m_d.player.currentTime()));
}

SeekPreview::SeekPreview(const Deps& deps, QObject* parent)
    : QObject(parent), m_d(deps), m_rest(new QTimer(this)) {
    // Restarted on each move, the single-shot timer fires only after the pointer has stayed still
    // for restDelayMs().
    m_rest->setSingleShot(true);
    m_rest->setInterval(restDelayMs());
    connect(m_rest, &QTimer::timeout, this, &SeekPreview::rested);
    connect(&m_d.timer, &QTimer::timeout, this, &SeekPreview::showTime);
    connect(&m_d.player, &IMediaPlayer::loaded, this, &SeekPreview::loaded);
    connect(&m_d.player, &IMediaPlayer::seekFinished, this, &SeekPreview::seekFinished);
    connect(&m_d.player, &IMediaPlayer::loadFailed, this, [this](const QString& path) {
        if (m_loading && path == m_path) {
            m_loading = false;
            // A failed load drops the seek waiting for it.
            m_pendingSeek.reset();
        }
    });
}

void SeekPreview::enter(const std::optional<QString>& selectedEntry) {
    if (!m_d.windowVisible() || !selectedEntry)
        return;
    // Seeks in flight or queued for the previous file are forgotten before the new load starts.
    reset();
    m_path = *selectedEntry;
    m_loading = true;
    m_d.player.loadAsync(m_path);
}

void SeekPreview::loaded() {
    if (!m_loading || m_d.player.fileName() != m_path)
        return;
    m_loading = false;
    switchOn(m_d.timer);
    emit nameShown(namePart(m_path));
    emit captionShown(m_path);
    if (const std::optional<MediaTime> t = std::exchange(m_pendingSeek, std::nullopt)) {
        m_pointerTime = t;
        // The pointer may have rested while the file loaded.
        ask({*t, m_rest->isActive() ? SeekPrecision::Keyframe : SeekPrecision::Exact});
    }
}

void SeekPreview::moveOver(double barSeconds, double x, double width) {
    if (!m_d.windowVisible())
        return;
    const MediaTime t = seekPreviewTime(barSeconds, x, width);
    m_rest->start();
    if (m_loading) {
        // Only the latest time is kept while loading.
        m_pendingSeek = t;
        return;
    }
    m_pointerTime = t;
    ask({t, SeekPrecision::Keyframe});
}

void SeekPreview::ask(Request request) {
    if (m_d.player.volume() != 0.0f)
        m_d.player.setVolume(0.0f);
    // A request is sent at once when nothing is in flight or the one in flight is exact. Behind a
    // keyframe seek, the newest request replaces any queued one, so only the last move is sought
    // next.
    if (m_inFlight == 0 || m_inFlightRequest.precision == SeekPrecision::Exact) {
        // An exact seek may take long; the back end drops it for a newer one.
        m_queued.reset();
        issue(request);
        return;
    }
    m_queued = request;
    m_d.player.play();
}

void SeekPreview::issue(Request request) {
    const SeekSerial serial = m_d.player.seek(request.time, request.precision);
    // Played from there (at the end of the file play() does nothing).
    m_d.player.play();
    // A zero serial leaves nothing tracked as in flight, so the next ask() is sent at once.
    if (serial == 0)
        return;
    m_inFlight = serial;
    m_inFlightRequest = request;
    m_issued = serial;
}

void SeekPreview::seekFinished(SeekSerial serial) {
    // A finish whose serial is below the one in flight belongs to an earlier seek and is ignored.
    if (m_inFlight == 0 || serial < m_inFlight)
        return;
    m_inFlight = 0;
    // The queued request, if any, is sent once the seek it waited on finishes.
    if (const std::optional<Request> next = std::exchange(m_queued, std::nullopt))
        issue(*next);
}

void SeekPreview::rested() {
    if (m_loading) {
        // Sought exactly once loaded.
        return;
    }
    // Without a pointer time since the last reset, a rest has nothing to seek.
    if (!m_pointerTime)
        return;
    ask({*m_pointerTime, SeekPrecision::Exact});
}

void SeekPreview::reset() {
    m_rest->stop();
    m_loading = false;
    m_pendingSeek.reset();
    m_inFlight = 0;
    m_queued.reset();
    m_pointerTime.reset();
}

void SeekPreview::leave() {
    // The preview keeps its file and player while the window is hidden.
    if (!m_d.windowVisible())
        return;
    reset();
    m_path.clear();
    m_d.player.clear();
    m_d.timer.stop();
}

void SeekPreview::showTime() {
    // Nothing is emitted while the window is hidden.
    if (m_d.windowVisible())
        emit timeShown(m_d.timeText.write(m_d.player.currentTime()));
}

} // namespace velumo
