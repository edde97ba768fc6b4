// MpvPlayer's side of mpv's events: draining them, keeping the cache of
// observed properties, and dispatching a load's events to its resolver and
// the seeks' to the seek tracker.

#include "platform/mpv/MpvPlayer.h"

#include "platform/mpv/MpvHandle.h"
#include "platform/mpv/MpvNodes.h"
#include "platform/mpv/MpvProperties.h"

#include <QMetaObject>

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace velumo {

namespace {

// Turns an end-file event into the reason text used in logs and failed-load reports. An error uses
// mpv's own string for its code; every reason not listed here (a stop or a quit, for example)
// reads as "loading was stopped".
QString endFileReason(const mpv_event_end_file& end) {
    switch (end.reason) {
    case MPV_END_FILE_REASON_ERROR:
        return QString::fromUtf8(mpv_error_string(end.error));
    case MPV_END_FILE_REASON_REDIRECT:
        return QStringLiteral("it is a playlist none of whose entries plays");
    case MPV_END_FILE_REASON_EOF:
        return QStringLiteral("it ended before it was loaded");
    default:
        return QStringLiteral("loading was stopped");
    }
}

// Reduces mpv's end reasons to the three kinds the load resolver tells apart, so an end at EOF and
// a stop both become Other.
MpvLoadResolver::EndKind endKind(const mpv_event_end_file& end) {
    switch (end.reason) {
    case MPV_END_FILE_REASON_REDIRECT:
        return MpvLoadResolver::EndKind::Redirect;
    case MPV_END_FILE_REASON_ERROR:
        return MpvLoadResolver::EndKind::Error;
    default:
        return MpvLoadResolver::EndKind::Other;
    }
}

// Events handled per turn of the event loop.
constexpr int kDrainBatch = 100;

// How close to the end an unrequested pause must be to count as the end.
constexpr MediaTime kEndTolerance = kUnitsPerSecond / 2;

} // namespace

// The exchange lets only one queued drain stand at a time. Wakeups that arrive before the drain
// runs add nothing, because that single drain empties the whole queue.
void MpvPlayer::onWakeup(void* context) {
    // Runs on an mpv thread: only post.
    auto* self = static_cast<MpvPlayer*>(context);
    if (!self->m_wakeupPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents() {
    // The flag is cleared before any event is read. A wakeup that arrives during the drain then
    // posts a fresh call instead of being lost.
    m_wakeupPosted = false;
    mpv_handle* h = handle();
    // There is no core yet (Main-less profiles before their first load), so there is nothing to
    // drain.
    if (!h)
        return;
    // While this is set, failLoad() leaves loadFailed() for the end of the drain, once mpv's log
    // has said why the load failed.
    m_draining = true;
    for (int handled = 0;; ++handled) {
        // A burst (a list of thousands of dead entries) is handled in
        // batches, so that the event loop answers in between; a failure
        // waits for the drain that reaches the end.
        if (handled == kDrainBatch) {
            m_draining = false;
            // The drain posts itself again, and the flag keeps a wakeup from adding a second call.
            // Returning here skips emitFailedLoad(), so a failed load waits for the drain that
            // empties the queue.
            if (!m_wakeupPosted.exchange(true))
                QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);
            return;
        }
        // A timeout of 0 makes mpv return MPV_EVENT_NONE at once when the queue is empty, so the
        // GUI thread never blocks.
        const mpv_event* event = mpv_wait_event(h, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
    m_draining = false;
    // This runs only after the queue has been emptied, so any certificate message logged after the
    // failure's event has already set m_loadError.
    emitFailedLoad();
}

// Only a load whose resolver is still waiting gets events. Once the resolver has decided, or when
// no load is pending, the event is dropped.
template <typename Feed> void MpvPlayer::feedPendingLoad(Feed&& feed) {
    if (!m_pending || !m_pending->waiting())
        return;
    feed(*m_pending);
}

// Log messages and unknown events return before finishLoad() and emitPending(). Every other event
// first updates state, then lets a finished load through, then emits the signals it asked for.
void MpvPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE:
        logMessage(event);
        return;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handleReply(event);
        break;
    case MPV_EVENT_START_FILE:
        // The id is kept because FILE_LOADED arrives without one.
        m_startedEntryId = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        feedPendingLoad([&](MpvLoadResolver& load) { load.started(m_startedEntryId); });
        break;
    case MPV_EVENT_FILE_LOADED:
        // FILE_LOADED carries no entry id: it belongs to the last START_FILE.
        feedPendingLoad([&](MpvLoadResolver& load) { load.fileLoaded(m_startedEntryId); });
        break;
    case MPV_EVENT_IDLE:
        feedPendingLoad([](MpvLoadResolver& load) { load.idle(); });
        // A stopped file's buffers are free now.
        if (!m_pending && m_opened.serial == 0)
            MpvHandle::releaseFreedMemory();
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(event);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        handlePlaybackRestart();
        break;
    case MPV_EVENT_QUEUE_OVERFLOW:
        qCWarning(lcMpv) << m_name << "mpv event queue overflowed; events were lost";
        break;
    default:
        return;
    }
    finishLoad();
    emitPending();
}

void MpvPlayer::emitPending() {
    // Emitting last: a slot may call back into the player, even loadAsync().
    const unsigned signalsToEmit = std::exchange(m_pendingSignals, 0u);
    const std::vector<std::uint64_t> syncs = std::exchange(m_syncsToEmit, {});
    // The serial is read before any slot can issue a new seek, so seekFinished reports the seek
    // that finished.
    const SeekSerial seekSerial = m_seeks.finishedSerial();
    if (signalsToEmit & kSignalFileLoaded)
        emit loaded(m_loadedSerial);
    if (signalsToEmit & kSignalBufferingChanged)
        emit bufferingChanged(m_buffering);
    if (signalsToEmit & kSignalSizeChanged)
        emit videoSizeChanged(m_videoSize);
    if (signalsToEmit & kSignalSeekFinished)
        emit seekFinished(seekSerial);
    if (signalsToEmit & kSignalEndOfFile)
        emit endOfFile();
    if (signalsToEmit & kSignalTracksChanged)
        emit tracksChanged();
    for (const QString& path : std::exchange(m_failedSubtitles, {}))
        emit subtitleFileFailed(path);
    // The state and the sync replies go out last, after every other signal of the event, so a
    // synced() listener sees what came before its request already reported.
    notifyState();
    for (std::uint64_t serial : syncs)
        emit synced(serial);
}

void MpvPlayer::logMessage(const mpv_event& event) {
    const auto* message = static_cast<const mpv_event_log_message*>(event.data);
    const QString text = QString::fromUtf8(message->text).trimmed();
    // The audio output list ends with null, so a failing earlier entry (no
    // sound server, no ALSA device) costs nothing.
    const bool audioOutput = std::strncmp(message->prefix, mpvnames::kLogPrefixAudioOutput,
                                          std::strlen(mpvnames::kLogPrefixAudioOutput)) == 0;
    // FFmpeg's TLS layer says why it closed the connection; the load's end
    // only says it failed.
    if ((m_pending || m_opened.serial != 0 || m_failedLoad) &&
        std::strncmp(message->prefix, mpvnames::kLogPrefixFfmpeg,
                     std::strlen(mpvnames::kLogPrefixFfmpeg)) == 0 &&
        text.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        m_loadError = LoadError::Certificate;
    // mpv errors become warnings, except the audio-output ones; everything else is logged at info
    // level.
    if (message->log_level <= MPV_LOG_LEVEL_ERROR && !audioOutput)
        qCWarning(lcMpvCore).noquote() << m_name << message->prefix << text;
    else
        qCInfo(lcMpvCore).noquote() << m_name << message->prefix << text;
}

// Restarts that arrive while one is held only count up; they are applied in arrival order once the
// position reply comes.
void MpvPlayer::handlePlaybackRestart() {
    if (m_restartHeld) {
        ++m_restartsBehind;
        return;
    }
    // The file's own first restart may come before that of a seek issued
    // straight after the load; mpv's position tells them apart (any key
    // frame will do for a key frame seek).
    if (m_seekPrecision == SeekPrecision::Exact && m_seeks.asksNearTarget(needsSeekFrame()) &&
        readAsync(mpvnames::kPropTimePos, MPV_FORMAT_DOUBLE, MpvReply::RestartPosition)) {
        m_restartHeld = true;
        return;
    }
    applyRestart(true);
}

void MpvPlayer::handlePositionAtRestart(const mpv_event& event) {
    // A reply that carries an earlier load's serial is ignored.
    if (!m_restartHeld || mpvReplySerial(event.reply_userdata) != m_loadSerial)
        return;
    m_restartHeld = false;
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    // Without a position there is nothing to tell them apart by.
    const bool near = event.error < 0 || !property || property->format != MPV_FORMAT_DOUBLE ||
                      nearSeekTarget(*static_cast<const double*>(property->data));
    applyRestart(near);
    // The restarts counted while the restart was held are replayed one by one, each as near the
    // target.
    for (; m_restartsBehind > 0 && !m_restartHeld; --m_restartsBehind)
        applyRestart(true);
}

void MpvPlayer::applyRestart(bool nearTarget) {
    // The lambda gives the tracker the nearness only if it asks. The frame count lets the tracker
    // wait for a frame newer than those already taken.
    const MpvSeekTracker::Restart restart = m_seeks.restarted(
        m_paused, needsSeekFrame(), framesTaken(), [nearTarget] { return nearTarget; });
    if (restart.seeksRestarted)
        m_timePos = m_seeks.target();
    if (restart.finished)
        m_pendingSignals |= kSignalSeekFinished;
    if (restart.startGrace)
        m_seekGrace.start();
}

void MpvPlayer::handlePropertyChange(const mpv_event& event) {
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    // Each value is decoded once by format. A value of another format reads as 0 or false, which
    // is why each case still checks its format.
    const bool isDouble = property->format == MPV_FORMAT_DOUBLE;
    const bool isFlag = property->format == MPV_FORMAT_FLAG;
    const bool isInt = property->format == MPV_FORMAT_INT64;
    const double asDouble = isDouble ? *static_cast<const double*>(property->data) : 0.0;
    const bool asFlag = isFlag && *static_cast<const int*>(property->data) != 0;
    const std::int64_t asInt = isInt ? *static_cast<const std::int64_t*>(property->data) : 0;

    switch (mpvReplyTag(event.reply_userdata)) {
    case MpvReply::TimePos:
        // Until a seek has finished, its target stands in for the position.
        if (isDouble && !m_seeks.holdsPosition())
            m_timePos = mediaTimeFromSeconds(asDouble);
        break;
    case MpvReply::Duration:
        // A duration of 0, below 0, NaN or infinite keeps the previous one. Streams without a
        // length report no usable duration.
        if (isDouble && std::isfinite(asDouble) && asDouble > 0.0)
            m_duration = mediaTimeFromSeconds(asDouble);
        break;
    case MpvReply::Pause:
        // Our own writes in flight make older values stale.
        if (isFlag && m_pauseWrites == 0)
            takePauseState(asFlag);
        break;
    case MpvReply::EofReached:
        // Only the change to eof while loaded reports the end. m_eof is set below, so repeated
        // true values report it once.
        if (asFlag && m_loaded && !m_eof)
            reachEnd();
        // The tracker decides whether reaching the end finishes a seek aimed past it.
        if (asFlag && m_seeks.endReached())
            m_pendingSignals |= kSignalSeekFinished;
        m_eof = asFlag;
        break;
    case MpvReply::Volume:
        if (isDouble && m_volumeWrites == 0)
            m_mpvVolume = asDouble;
        break;
    case MpvReply::PausedForCache:
        // Only a real change is reported, and only for loaded media.
        if (isFlag && m_loaded && asFlag != m_buffering) {
            m_buffering = asFlag;
            m_pendingSignals |= kSignalBufferingChanged;
        }
        break;
    case MpvReply::TrackList:
        takeTracks(event);
        break;
    case MpvReply::DisplayWidth:
    case MpvReply::DisplayHeight: {
        // The width and height arrive as separate events and are kept apart. For example, width
        // 1920 arrives while the height is still 0, so no signal; then height 1080 makes (1920,
        // 1080), which replaces the container size and emits sizeChanged.
        std::int64_t& target = mpvReplyTag(event.reply_userdata) == MpvReply::DisplayWidth
                                   ? m_displayWidth
                                   : m_displayHeight;
        target = asInt;
        const QSizeF display(static_cast<double>(m_displayWidth),
                             static_cast<double>(m_displayHeight));
        if (m_loaded && m_displayWidth > 0 && m_displayHeight > 0 && display != m_videoSize) {
            m_videoSize = display;
            m_pendingSignals |= kSignalSizeChanged;
        }
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::takePauseState(bool paused) {
    // With keep-open mpv pauses by itself only at the end of the file, and
    // eof-reached does not always follow (play after a paused seek to the
    // very end).
    if (paused && !m_paused && m_loaded && !m_eof && m_duration > 0 &&
        m_timePos >= m_duration - kEndTolerance) {
        m_paused = true;
        reachEnd();
        return;
    }
    m_paused = paused;
}

void MpvPlayer::handleReply(const mpv_event& event) {
    const MpvReply tag = mpvReplyTag(event.reply_userdata);
    // Most replies are dropped when their serial is older than the current load's serial, so
    // answers to requests for earlier media cannot change the cache.
    const bool current = mpvReplySerial(event.reply_userdata) == m_loadSerial;
    switch (tag) {
    case MpvReply::LoadFile: {
        // A loadfile reply is matched against the pending load's serial rather than m_loadSerial.
        // Replies to superseded loads fall through here.
        if (!m_pending || mpvReplySerial(event.reply_userdata) != m_pending->serial())
            return;
        if (event.error < 0) {
            m_pending->fail(QString::fromUtf8(mpv_error_string(event.error)));
            return;
        }
        const auto* reply = static_cast<const mpv_event_command*>(event.data);
        // The entry id is read from the command's result map, with -1 when mpv gave none.
        const std::int64_t entryId =
            intValue(mapValue(reply->result, mpvnames::kResultPlaylistEntryId), -1);
        feedPendingLoad([&](MpvLoadResolver& load) { load.replied(entryId); });
        return;
    }
    case MpvReply::Seek:
        if (!current)
            return;
        if (event.error < 0)
            qCWarning(lcMpv) << m_name << "seek failed:" << mpv_error_string(event.error);
        // The tracker decides whether this reply alone finishes the seeks; a failed seek may
        // finish them.
        if (m_seeks.replied(event.error < 0))
            m_pendingSignals |= kSignalSeekFinished;
        return;
    case MpvReply::SetPause:
        if (!current)
            return;
        // The count never drops below zero. When it reaches zero, observed pause values are taken
        // again.
        m_pauseWrites = std::max(0, m_pauseWrites - 1);
        if (event.error < 0)
            qCWarning(lcMpv) << m_name
                             << "cannot pause or resume:" << mpv_error_string(event.error);
        // A change mpv made by itself while the write was in flight (the
        // pause at the end of the file) was dropped as stale: read it back.
        if (m_pauseWrites == 0)
            readAsync(mpvnames::kPropPause, MPV_FORMAT_FLAG, MpvReply::PauseReadBack);
        return;
    case MpvReply::PauseReadBack: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        // A read-back is taken only if no newer write has gone out since and the reply holds a
        // flag.
        if (current && m_loaded && m_pauseWrites == 0 && event.error >= 0 && property &&
            property->format == MPV_FORMAT_FLAG)
            takePauseState(*static_cast<const int*>(property->data) != 0);
        return;
    }
    case MpvReply::SetVolume:
        if (!current)
            return;
        m_volumeWrites = std::max(0, m_volumeWrites - 1);
        if (event.error < 0)
            qCWarning(lcMpv) << m_name << "cannot set the volume:" << mpv_error_string(event.error);
        // Once the last volume write is answered, the real volume is read back, because observed
        // changes were dropped while writes were in flight.
        if (m_volumeWrites == 0)
            readAsync(mpvnames::kPropVolume, MPV_FORMAT_DOUBLE, MpvReply::VolumeReadBack);
        return;
    case MpvReply::VolumeReadBack: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (current && m_loaded && m_volumeWrites == 0 && event.error >= 0 && property &&
            property->format == MPV_FORMAT_DOUBLE)
            m_mpvVolume = *static_cast<const double*>(property->data);
        return;
    }
    case MpvReply::SelectTrack:
        if (!current)
            return;
        if (event.error < 0)
            qCWarning(lcMpv) << m_name << "cannot select a track:" << mpv_error_string(event.error);
        trackWriteAnswered();
        return;
    case MpvReply::SubAdd:
        // Replies are paired with files in the order they were asked for: the front of the deque
        // is the oldest sub-add still in flight.
        if (!current || m_subtitleAdds.empty())
            return;
        if (event.error < 0) {
            qCWarning(lcMpv).noquote()
                << m_name << "cannot load the subtitle file" << m_subtitleAdds.front() << ":"
                << mpv_error_string(event.error);
            m_failedSubtitles.append(m_subtitleAdds.front());
        }
        m_subtitleAdds.pop_front();
        trackWriteAnswered();
        return;
    case MpvReply::TrackListReadBack:
        // The read-back is ignored while more track writes are in flight; the last answer reads
        // the list again.
        if (current && m_trackWrites == 0)
            takeTracks(event);
        return;
    case MpvReply::SetSpeed:
        if (current && event.error < 0)
            qCWarning(lcMpv) << m_name << "cannot set the speed:" << mpv_error_string(event.error);
        return;
    case MpvReply::LoadDuration:
    case MpvReply::LoadTracks:
        takeOpenedDetail(event);
        return;
    case MpvReply::RestartPosition:
        handlePositionAtRestart(event);
        return;
    case MpvReply::Sync:
        // The serial here is requestSync()'s own number, not a load's. It is kept for
        // emitPending(), which emits it after all other signals.
        m_syncsToEmit.push_back(mpvReplySerial(event.reply_userdata));
        return;
    case MpvReply::Stop:
        if (event.error < 0)
            qCWarning(lcMpv) << m_name << "stop failed:" << mpv_error_string(event.error);
        return;
    default:
        return;
    }
}

void MpvPlayer::handleEndFile(const mpv_event& event) {
    const auto* end = static_cast<const mpv_event_end_file*>(event.data);
    // The resolver of a pending load always sees the end first; the two checks below then deal
    // with loads already opened.
    feedPendingLoad([&](MpvLoadResolver& load) {
        load.ended(end->playlist_entry_id, endKind(*end), endFileReason(*end));
    });
    if (m_opened.serial != 0 && end->playlist_entry_id == m_opened.entryId) {
        // The exchange resets m_opened to serial 0, so the load no longer counts as awaiting its
        // details.
        const QString path = std::exchange(m_opened, {}).path;
        failLoad(path, endFileReason(*end));
        return;
    }
    // Only the end of the entry that is on show drops the media. Ends of other entries, such as
    // dead playlist entries, are ignored.
    if (m_loaded && end->playlist_entry_id == m_entryId) {
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            qCWarning(lcMpv).noquote()
                << m_name << "playback of" << m_fileName << "failed:" << endFileReason(*end);
        else
            qCInfo(lcMpv) << m_name << m_fileName << "was closed by mpv";
        dropMedia();
    }
}

bool MpvPlayer::needsSeekFrame() const {
    // Without a renderer or a picture, a seek does not wait for a frame; the restart is enough to
    // finish it.
    return m_renderer && m_hasPicture;
}

std::uint64_t MpvPlayer::framesTaken() const {
    return m_renderer ? m_renderer->framesTaken() : 0;
}

bool MpvPlayer::nearSeekTarget(double seconds) const {
    // The window is two frames, at least 0.1 s, or 0.5 s when the frame rate is unknown. At 25 fps
    // it is max(0.08, 0.1) = 0.1 s; at 10 fps it is 0.2 s.
    const double tolerance = m_frameSeconds > 0.0 ? std::max(2.0 * m_frameSeconds, 0.1) : 0.5;
    const double target =
        static_cast<double>(m_seeks.target()) / static_cast<double>(kUnitsPerSecond);
    return std::abs(seconds - target) <= tolerance;
}

void MpvPlayer::onFrameTaken() {
    // Called as frames are taken. The tracker finishes the seek once a frame taken after the
    // restart arrives; the signal is emitted directly, outside any event.
    if (!m_loaded || !m_seeks.frameTaken(framesTaken()))
        return;
    m_seekGrace.stop();
    emit seekFinished(m_seeks.finishedSerial());
}

void MpvPlayer::onSeekGraceOver() {
    // When the grace timer runs out, the tracker decides whether the seek finishes without the
    // sought frame.
    if (m_loaded && m_seeks.graceOver(framesTaken()))
        emit seekFinished(m_seeks.finishedSerial());
}

} // namespace velumo
