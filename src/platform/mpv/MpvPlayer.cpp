/*
 * Drives one libmpv core per player through asynchronous commands and property writes, and turns
 * the replies into IMediaPlayer state and signals. A load moves in stages: startLoad queues
 * loadfile and creates an MpvLoadResolver, finishLoad passes a resolved load to readOpenedDetails,
 * which reads the duration and track list, and commitLoad publishes both once takeOpenedDetail has
 * collected the two replies. Requests carry the current load serial in their reply id, so replies
 * for a superseded load can be told apart, and loadAsync's timer fails a load that stalls. Fields
 * such as m_paused, m_mpvVolume and m_tracks are set as soon as a write is queued, and dropMedia
 * resets them between files.
 */
#include "platform/mpv/MpvPlayer.h"

#include "platform/files/PathBytes.h"
#include "platform/mpv/MpvHandle.h"
#include "platform/mpv/MpvNodes.h"
#include "platform/mpv/MpvProperties.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace velumo {

namespace {

// A font with Japanese letters that subtitles are drawn in when they name
// none of their own (libass would otherwise draw Japanese in whichever font
// the system's font matching offers for the first letter).
const char* subtitleFont() {
    // Computed once on first use. The returned pointer stays valid because family is static.
    static const QByteArray family = [] {
        const QStringList preferred = {QStringLiteral("Noto Sans CJK JP"),
                                       QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")};
        // QFontDatabase is consulted only under a GUI application. Without one, or when no
        // Japanese family is installed, the generic sans-serif is used.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
            // Preferred names win in their listed order, matched case-insensitively; otherwise the
            // first Japanese family listed is used.
            for (const QString& name : preferred) {
                if (japanese.contains(name, Qt::CaseInsensitive))
                    return name.toUtf8();
            }
            if (!japanese.isEmpty())
                return japanese.first().toUtf8();
        }
        return QByteArray("sans-serif");
    }();
    return family.constData();
}

// Options of each profile, on top of those every core has. The players
// that show a file for a moment (a preview, a seek preview, a snapshot)
// keep little of it: no cache, a few MB read ahead, nothing behind.
std::vector<MpvHandle::Option> profileOptions(PlayerProfile profile) {
    // Main returns before these are appended, so only the other profiles get cache off and the 8
    // MiB forward and zero backward demuxer limits.
    const std::vector<MpvHandle::Option> brief = {{mpvnames::kOptCache, mpvnames::kValueNo},
                                                  {mpvnames::kOptDemuxerMaxBytes, "8MiB"},
                                                  {mpvnames::kOptDemuxerMaxBackBytes, "0"}};
    std::vector<MpvHandle::Option> options;
    switch (profile) {
    case PlayerProfile::Main:
        return {{mpvnames::kOptAudioPitchCorrection, mpvnames::kValueYes}};
    case PlayerProfile::Preview:
        options = {{mpvnames::kOptMute, mpvnames::kValueYes}};
        break;
    case PlayerProfile::ViewWindow:
        // Shows a frame as soon as it is decoded after a seek: no audio to
        // wait for, and no frame decoded ahead before the first is shown.
        options = {{mpvnames::kOptMute, mpvnames::kValueYes},
                   {mpvnames::kOptAudioTrack, mpvnames::kValueNo},
                   {mpvnames::kOptAo, mpvnames::kAudioOutputNull},
                   {mpvnames::kOptVideoLatencyHacks, mpvnames::kValueYes}};
        break;
    // Audio is switched off entirely here but the player is not muted, and there is no latency
    // option.
    case PlayerProfile::Snapshot:
        options = {{mpvnames::kOptAudioTrack, mpvnames::kValueNo},
                   {mpvnames::kOptAo, mpvnames::kAudioOutputNull}};
        break;
    }
    options.insert(options.end(), brief.begin(), brief.end());
    return options;
}

// How long after a seek's restart a frame taken before it is trusted to be
// the sought one (see MpvSeekTracker::restarted()).
constexpr std::chrono::milliseconds kSeekFrameGrace{50};

// The length of a frame where the file does not state its frame rate.
constexpr double kFallbackFrameSeconds = 1.0 / 25.0;

} // namespace

// Only the Main profile creates its core at once; the other profiles create it on their first load
// through ensureCore.
MpvPlayer::MpvPlayer(const QString& name, Config config, QObject* parent)
    : IMediaPlayer(parent), m_name(name), m_config(config) {
    setObjectName(name);
    // A single-shot 50 ms window, stopped again by seek and dropMedia.
    m_seekGrace.setSingleShot(true);
    m_seekGrace.setInterval(kSeekFrameGrace);
    connect(&m_seekGrace, &QTimer::timeout, this, &MpvPlayer::onSeekGraceOver);
    if (m_config.profile == PlayerProfile::Main)
        ensureCore();
}

MpvPlayer::~MpvPlayer() {
    // The render context must go before the core.
    m_renderer.reset();
    // Detaching the wakeup callback before the core goes keeps mpv from calling onWakeup on this
    // object during teardown.
    if (mpv_handle* h = handle())
        mpv_set_wakeup_callback(h, nullptr, nullptr);
    m_mpv.reset();
}

// Idempotent: an existing core is reused, and after one failure m_coreFailed makes every later
// call return false without retrying.
bool MpvPlayer::ensureCore() {
    if (m_mpv)
        return true;
    if (m_coreFailed)
        return false;
    // Every player draws subtitles alike, so a snapshot shows them as the
    // main view does.
    std::vector<MpvHandle::Option> options = profileOptions(m_config.profile);
    options.emplace_back(mpvnames::kOptSubFont, subtitleFont());
    // A failed creation shows up as a null handle from get().
    auto core = std::make_unique<MpvHandle>(m_name, options);
    mpv_handle* h = core->get();
    if (!h) {
        m_coreFailed = true;
        return false;
    }
    // Before any file opens: mpv cannot open a picture without it.
    m_renderer = MpvRenderer::create(h, m_config.renderApi, m_name);
    // A missing renderer is only warned about: the player still plays, and commitLoad later
    // reports the picture as failed.
    if (!m_renderer)
        qCWarning(lcMpv) << m_name << "plays without pictures";
    else
        m_renderer->setSink(m_sink);
    if (m_renderer) {
        // Queued: frames are taken inside render calls.
        connect(m_renderer.get(), &MpvRenderer::frameTaken, this, &MpvPlayer::onFrameTaken,
                Qt::QueuedConnection);
        connect(m_renderer.get(), &MpvRenderer::renderFailed, this, &MpvPlayer::onPictureFailed,
                Qt::QueuedConnection);
    }
    // A property that cannot be observed is logged and does not fail the core.
    for (const MpvObservedProperty& property : kMpvObservedProperties) {
        const int err =
            mpv_observe_property(h, mpvReplyId(property.reply), property.name, property.format);
        if (err < 0)
            qCWarning(lcMpv) << m_name << "cannot observe" << property.name << ":"
                             << mpv_error_string(err);
    }
    // m_mpv is set only after setup, so handle() stays null until the core is complete. The wakeup
    // callback is installed last, once this object is ready for events.
    m_mpv = std::move(core);
    mpv_set_wakeup_callback(h, &MpvPlayer::onWakeup, this);
    return true;
}

mpv_handle* MpvPlayer::handle() const {
    return m_mpv ? m_mpv->get() : nullptr;
}

// Without a renderer yet, this reports the API one would use: OpenGL only when it is configured
// and usable, otherwise Software.
MpvRenderer::Api MpvPlayer::renderApi() const {
    if (m_renderer)
        return m_renderer->api();
    return m_config.renderApi == MpvRenderer::Api::OpenGL && MpvRenderer::openGlUsable()
               ? MpvRenderer::Api::OpenGL
               : MpvRenderer::Api::Software;
}

// Stored even without a renderer, so ensureCore can pass it on later.
void MpvPlayer::setFrameSink(MpvFrameSink* sink) {
    m_sink = sink;
    if (m_renderer)
        m_renderer->setSink(sink);
}

bool MpvPlayer::startLoad(const QString& path) {
    // Decides whether mpv needs a stop: a loaded file, a pending load and details still being read
    // all count.
    const bool hadMedia = m_loaded || m_pending || m_opened.serial != 0;
    m_pending.reset();
    m_opened = {};
    // A failure not reported yet is superseded too.
    m_failedLoad.reset();
    dropMedia();
    // Each load takes a new serial, and the timers, queued callbacks and detail replies below
    // compare against it.
    const std::uint64_t serial = ++m_loadSerial;
    // emitFailedLoad reads this value and resets it to Failed.
    m_loadError = LoadError::Failed;

    // mpv is stopped only if something was there before. State is still reported, and after
    // dropMedia it reads Unavailable.
    const auto refuse = [&](const QString& reason) {
        qCWarning(lcMpv).noquote() << m_name << "cannot load" << path << ":" << reason;
        if (hadMedia)
            issueStop();
        notifyState();
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("the path is empty"));
    // mpv would play a folder as a playlist of its files, wait on a FIFO,
    // and follow a list naming itself until the time limit.
    if (const QString deadEnd = MpvLoadResolver::localDeadEnd(path); !deadEnd.isEmpty())
        return refuse(deadEnd);
    if (!ensureCore())
        return refuse(QStringLiteral("no mpv core"));
    mpv_handle* h = handle();

    // The path travels as one argument; per-file options start the file
    // paused at full volume.
    const QByteArray url = pathToBytes(path);
    // Paired by position with optionKeys: pause yes, video track auto when a renderer exists (no
    // otherwise), full volume, and speed 1.
    mpv_node optionValues[] = {stringNode(mpvnames::kValueYes),
                               stringNode(m_renderer ? mpvnames::kValueAuto : mpvnames::kValueNo),
                               stringNode(mpvnames::kValueFullVolume), stringNode("1")};
    char* optionKeys[] = {
        const_cast<char*>(mpvnames::kPropPause), const_cast<char*>(mpvnames::kPropVideoTrack),
        const_cast<char*>(mpvnames::kPropVolume), const_cast<char*>(mpvnames::kPropSpeed)};
    // Each count must match its arrays, four entries each.
    mpv_node_list optionList{4, optionValues, optionKeys};
    mpv_node options{};
    options.format = MPV_FORMAT_NODE_MAP;
    options.u.list = &optionList;

    mpv_node argValues[] = {stringNode(mpvnames::kCmdLoadfile), stringNode(url.constData()),
                            stringNode(mpvnames::kFlagReplace), options};
    char* argKeys[] = {const_cast<char*>(mpvnames::kCmdName), const_cast<char*>(mpvnames::kArgUrl),
                       const_cast<char*>(mpvnames::kArgFlags),
                       const_cast<char*>(mpvnames::kArgOptions)};
    mpv_node_list argList{4, argValues, argKeys};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &argList;

    // The reply id carries the LoadFile tag together with this load's serial.
    const int err = mpv_command_node_async(h, mpvReplyId(MpvReply::LoadFile, serial), &command);
    if (err < 0)
        return refuse(QString::fromUtf8(mpv_error_string(err)));
    // m_pending is set only after the command is queued, so a refused load leaves no resolver.
    m_pending = std::make_unique<MpvLoadResolver>(serial, path);
    return true;
}

// The serial is returned even on refusal, so callers can match it to the later loadFailed.
LoadSerial MpvPlayer::loadAsync(const QString& path) {
    const bool started = startLoad(path);
    const std::uint64_t serial = m_loadSerial;
    if (!started) {
        // Never from within this call, and only while no later load or
        // clear() has superseded this one.
        QMetaObject::invokeMethod(
            this,
            [this, path, serial] {
                if (serial == m_loadSerial)
                    emit loadFailed(path, LoadError::Failed, serial);
            },
            Qt::QueuedConnection);
        return serial;
    }
    // Runs once per load. If, when it fires, the resolver is still waiting or the details under
    // this serial are still outstanding, the load fails. A committed, failed or superseded load
    // makes it return.
    QTimer::singleShot(m_config.loadTimeout, this, [this, serial] {
        QString stalled;
        if (m_pending && m_pending->serial() == serial && m_pending->waiting())
            stalled = m_pending->path();
        else if (m_opened.serial == serial)
            stalled = m_opened.path;
        else
            return;
        m_pending.reset();
        m_opened = {};
        failLoad(stalled,
                 QStringLiteral("no answer within %1 ms").arg(m_config.loadTimeout.count()));
    });
    return serial;
}

// Logs, stops mpv, drops media and reports state, then calls MpvHandle::releaseFreedMemory. It
// does not emit loadFailed.
void MpvPlayer::finishFailedLoad(const QString& path, const QString& reason) {
    qCWarning(lcMpv).noquote() << m_name << "cannot load" << path << ":" << reason;
    issueStop();
    dropMedia();
    notifyState();
    MpvHandle::releaseFreedMemory();
}

// The failure is recorded with the current serial. loadFailed is emitted at once only when no
// draining is under way and no wakeup is posted; otherwise it stays in m_failedLoad for a later
// emitFailedLoad.
void MpvPlayer::failLoad(const QString& path, const QString& reason) {
    finishFailedLoad(path, reason);
    m_failedLoad = path;
    m_failedSerial = m_loadSerial;
    if (!m_draining && !m_wakeupPosted)
        emitFailedLoad();
}

// std::exchange empties m_failedLoad, so each failure is emitted at most once, and resets
// m_loadError to Failed for the next load.
void MpvPlayer::emitFailedLoad() {
    if (const std::optional<QString> path = std::exchange(m_failedLoad, std::nullopt))
        emit loadFailed(*path, std::exchange(m_loadError, LoadError::Failed), m_failedSerial);
}

// Acts only once the resolver has stopped waiting. Moving it out of m_pending first means that
// readOpenedDetails and failLoad see no pending load.
void MpvPlayer::finishLoad() {
    if (!m_pending || m_pending->waiting())
        return;
    const std::unique_ptr<MpvLoadResolver> done = std::move(m_pending);
    if (done->outcome() == MpvLoadResolver::Outcome::Loaded)
        readOpenedDetails(*done);
    else
        failLoad(done->path(), done->failure());
}

// Tags the read with the current load serial. Returns false if mpv refused to queue it.
bool MpvPlayer::readAsync(const char* name, int format, MpvReply tag) {
    const int err = mpv_get_property_async(handle(), mpvReplyId(tag, m_loadSerial), name,
                                           static_cast<mpv_format>(format));
    if (err < 0)
        qCWarning(lcMpv) << m_name << "cannot read" << name << ":" << mpv_error_string(err);
    return err >= 0;
}

void MpvPlayer::readOpenedDetails(const MpvLoadResolver& load) {
    // Read without waiting: the core may be busy with the file for a while
    // yet. Callers size their windows when loaded() comes, so it waits for
    // the replies.
    m_opened = {};
    // If the duration read fails, the track list is never requested. A read that was queued finds
    // m_opened.serial at 0 and is dropped by takeOpenedDetail.
    if (!readAsync(mpvnames::kPropDuration, MPV_FORMAT_DOUBLE, MpvReply::LoadDuration) ||
        !readAsync(mpvnames::kPropTrackList, MPV_FORMAT_NODE, MpvReply::LoadTracks)) {
        failLoad(load.path(), QStringLiteral("its details cannot be read"));
        return;
    }
    m_opened.serial = load.serial();
    m_opened.path = load.path();
    m_opened.entryId = load.entryId();
    // Two replies are expected, duration and track list, and they may arrive in either order.
    m_opened.repliesLeft = 2;
}

void MpvPlayer::takeOpenedDetail(const mpv_event& event) {
    // Replies for another load, or arriving when no details are awaited, are dropped.
    if (m_opened.serial == 0 || mpvReplySerial(event.reply_userdata) != m_opened.serial)
        return;
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const bool ok = event.error >= 0 && property;
    // A failed or non-double reply counts as 0. Zero, negative, NaN or infinite durations leave
    // m_opened.duration at its reset value.
    if (mpvReplyTag(event.reply_userdata) == MpvReply::LoadDuration) {
        const double seconds = ok && property->format == MPV_FORMAT_DOUBLE
                                   ? *static_cast<double*>(property->data)
                                   : 0.0;
        if (std::isfinite(seconds) && seconds > 0.0)
            m_opened.duration = mediaTimeFromSeconds(seconds);
    } else if (ok && property->format == MPV_FORMAT_NODE) {
        m_opened.tracks = mediaTracks(*static_cast<const mpv_node*>(property->data));
        // hasPicture is set only when a video track that is not album art exists.
        if (const std::optional<MpvVideoTrack> video =
                chosenVideoTrack(*static_cast<const mpv_node*>(property->data))) {
            m_opened.videoSize = video->size;
            m_opened.frameSeconds = video->frameSeconds;
            m_opened.hasPicture = true;
            m_opened.image = video->image;
        }
    } else {
        qCWarning(lcMpv) << m_name << "cannot read the tracks:" << mpv_error_string(event.error);
    }
    // Failed replies count too, so a bad track list still lets the load commit, only without
    // tracks or picture.
    if (--m_opened.repliesLeft == 0)
        commitLoad();
}

void MpvPlayer::commitLoad() {
    // Taking m_opened and clearing it means later replies with this serial no longer match.
    const Opened opened = std::exchange(m_opened, {});
    // The picture's display size may have come while the details were read.
    const std::int64_t displayWidth = m_displayWidth;
    const std::int64_t displayHeight = m_displayHeight;
    // The volume is saved as well, since dropMedia would reset it to 100.
    const double mpvVolume = m_mpvVolume;
    dropMedia();
    m_loaded = true;
    m_fileName = opened.path;
    m_entryId = opened.entryId;
    m_mpvVolume = mpvVolume;
    m_duration = opened.duration;
    if (m_duration <= 0)
        qCInfo(lcMpv) << m_name << m_fileName << "has no known duration";
    m_hasPicture = opened.hasPicture;
    m_frameSeconds = opened.frameSeconds;
    m_imageTrack = opened.image;
    m_tracks = opened.tracks;
    // Nothing can draw it.
    if (m_hasPicture && !m_renderer)
        QMetaObject::invokeMethod(this, &MpvPlayer::onPictureFailed, Qt::QueuedConnection);
    if (!opened.videoSize.isEmpty())
        m_videoSize = opened.videoSize;
    m_displayWidth = displayWidth;
    m_displayHeight = displayHeight;
    // A display size from mpv overrides the container's size: a 1440x1080 track displayed at
    // 1920x1080 ends at 1920x1080.
    if (m_hasPicture && displayWidth > 0 && displayHeight > 0)
        m_videoSize = QSizeF(static_cast<double>(displayWidth), static_cast<double>(displayHeight));
    m_loadedSerial = opened.serial;
    // The file-loaded signal is only flagged in m_pendingSignals here, not emitted.
    m_pendingSignals |= kSignalFileLoaded;
    // mpv has closed the file played before.
    MpvHandle::releaseFreedMemory();
    // The view declined the frames that came while the details were read
    // (the player held no media then): it draws the current one now.
    if (m_renderer && m_sink)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Rechecked when it runs, since a clear or a new load may come in between.
                if (m_loaded && m_renderer && m_sink)
                    m_renderer->processUpdate();
            },
            Qt::QueuedConnection);
    qCDebug(lcMpv) << m_name << "loaded" << m_fileName << "duration" << m_duration << "size"
                   << m_videoSize;
}

// Resets every per-file field to its no-media default. The serials, m_pending and m_opened are
// left to the callers.
void MpvPlayer::dropMedia() {
    m_loaded = false;
    m_fileName.clear();
    m_entryId = -1;
    m_duration = 0;
    m_timePos = 0;
    m_paused = true;
    m_pauseWrites = 0;
    m_volumeWrites = 0;
    m_eof = false;
    m_buffering = false;
    m_mpvVolume = 100.0;
    m_videoSize = QSizeF(0, 0);
    m_displayWidth = 0;
    m_displayHeight = 0;
    m_hasPicture = false;
    m_pictureFailed = false;
    m_imageTrack = false;
    m_frameSeconds = 0.0;
    m_seekGrace.stop();
    m_seeks.reset();
    m_restartHeld = false;
    m_restartsBehind = 0;
    m_tracks.clear();
    m_trackWrites = 0;
    m_subtitleAdds.clear();
    m_speed = 1.0;
}

void MpvPlayer::issueStop() {
    mpv_handle* h = handle();
    if (!h)
        return;
    const char* args[] = {mpvnames::kCmdStop, nullptr};
    const int err = mpv_command_async(h, mpvReplyId(MpvReply::Stop), args);
    if (err < 0)
        qCWarning(lcMpv) << m_name << "cannot stop:" << mpv_error_string(err);
}

// Emits only when the state differs from the last one reported, so repeated calls are harmless.
void MpvPlayer::notifyState() {
    const MediaState now = state();
    if (now == m_reportedState)
        return;
    m_reportedState = now;
    emit stateChanged(now);
}

QString MpvPlayer::fileName() const {
    return m_loaded ? m_fileName : QString();
}

void MpvPlayer::play() {
    // At the end there is nothing to run on to; a seek back comes first.
    if (m_loaded && m_duration > 0 && currentTime() >= m_duration)
        return;
    // m_seeks.resumed() runs only when the pause write was queued.
    if (setPaused(false))
        m_seeks.resumed();
}

void MpvPlayer::stop() {
    setPaused(true);
}

bool MpvPlayer::setPaused(bool paused) {
    if (!writePause(paused))
        return false;
    notifyState();
    return true;
}

bool MpvPlayer::writePause(bool paused) {
    mpv_handle* h = handle();
    if (!h || !m_loaded)
        return false;
    int flag = paused ? 1 : 0;
    const int err = mpv_set_property_async(h, mpvReplyId(MpvReply::SetPause, m_loadSerial),
                                           mpvnames::kPropPause, MPV_FORMAT_FLAG, &flag);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << (paused ? "cannot stop:" : "cannot play:")
                         << mpv_error_string(err);
        return false;
    }
    // m_pauseWrites counts writes not yet answered, while m_paused takes the new value at once.
    ++m_pauseWrites;
    m_paused = paused;
    return true;
}

void MpvPlayer::reachEnd() {
    m_eof = true;
    m_pendingSignals |= kSignalEndOfFile;
    // Held there paused, so that a seek back does not run on by itself.
    if (!m_paused)
        writePause(true);
}

// Like the start of startLoad but with no new file. Bumping the serial makes the old load's
// timers, queued callbacks and detail replies stale.
void MpvPlayer::clear() {
    const bool hadMedia = m_loaded || m_pending || m_opened.serial != 0;
    m_pending.reset();
    m_opened = {};
    m_failedLoad.reset();
    ++m_loadSerial;
    if (hadMedia)
        issueStop();
    dropMedia();
    notifyState();
}

MediaState MpvPlayer::state() const {
    if (!m_loaded)
        return MediaState::Unavailable;
    // At end of file the player reads as Stopped even when mpv's pause is off.
    return m_paused || m_eof ? MediaState::Stopped : MediaState::Playing;
}

MediaTime MpvPlayer::duration() const {
    return m_loaded ? m_duration : 0;
}

MediaTime MpvPlayer::currentTime() const {
    if (!m_loaded)
        return 0;
    // While a seek holds the position, its target is reported in place of mpv's older time.
    if (m_seeks.holdsPosition())
        return m_seeks.target();
    // At the end mpv's position lies a little before or past the duration.
    if (m_eof)
        return m_duration;
    // Negative times clamp to 0 and, with a known duration, to at most that duration: 10.2 s
    // reported on a 10 s file gives 10 s.
    const MediaTime position = std::max<MediaTime>(m_timePos, 0);
    return m_duration > 0 ? std::min(position, m_duration) : position;
}

SeekSerial MpvPlayer::seek(MediaTime t, SeekPrecision precision) {
    mpv_handle* h = handle();
    if (!h || !m_loaded)
        return 0;
    // Clamped to [0, duration]. A file without a known duration is clamped only from below.
    t = std::max<MediaTime>(t, 0);
    if (m_duration > 0)
        t = std::min(t, m_duration);

    // Array form: seek, the time in seconds, then absolute keyframe or exact mode.
    mpv_node args[3] = {stringNode(mpvnames::kCmdSeek), mpv_node{},
                        stringNode(precision == SeekPrecision::Keyframe
                                       ? mpvnames::kSeekAbsoluteKeyframes
                                       : mpvnames::kSeekAbsoluteExact)};
    args[1].format = MPV_FORMAT_DOUBLE;
    // MediaTime units become seconds, kUnitsPerSecond units making 1.0.
    args[1].u.double_ = static_cast<double>(t) / static_cast<double>(kUnitsPerSecond);
    mpv_node_list list{3, args, nullptr};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &list;
    const int err = mpv_command_node_async(h, mpvReplyId(MpvReply::Seek, m_loadSerial), &command);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot seek:" << mpv_error_string(err);
        const SeekSerial serial = m_seeks.refused();
        // Still answered, from the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (m_seeks.answerRefused(serial))
                    emit seekFinished(m_seeks.finishedSerial());
            },
            Qt::QueuedConnection);
        return serial;
    }
    // Once the seek is queued, the target becomes the position at once and end of file is cleared,
    // so the state may go from Stopped to Playing.
    const SeekSerial serial = m_seeks.issued(t, framesTaken());
    m_seekPrecision = precision;
    m_seekGrace.stop();
    m_timePos = t;
    m_eof = false;
    notifyState();
    return serial;
}

QSizeF MpvPlayer::videoSize() const {
    return m_loaded ? m_videoSize : QSizeF(0, 0);
}

bool MpvPlayer::isStillPicture() const {
    // Only an image track without a duration counts as a still picture.
    return m_loaded && m_imageTrack && m_duration == 0;
}

float MpvPlayer::volume() const {
    if (!m_loaded)
        return 1.0f;
    // Scaled from 0–100 to 0–1 and clamped. With no file loaded, the volume reads as full at 1.0.
    return static_cast<float>(std::clamp(m_mpvVolume / 100.0, 0.0, 1.0));
}

void MpvPlayer::setVolume(float v) {
    mpv_handle* h = handle();
    if (!h || !m_loaded || !std::isfinite(v))
        return;
    // mpv takes every level from 0 to 100: the level asked for is the one
    // accepted, until mpv's own value is read back after the write.
    double level = std::clamp(static_cast<double>(v), 0.0, 1.0) * 100.0;
    const int err = mpv_set_property_async(h, mpvReplyId(MpvReply::SetVolume, m_loadSerial),
                                           mpvnames::kPropVolume, MPV_FORMAT_DOUBLE, &level);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot set the volume:" << mpv_error_string(err);
        return;
    }
    ++m_volumeWrites;
    m_mpvVolume = level;
}

void MpvPlayer::onPictureFailed() {
    // Reported once per file, since only dropMedia resets m_pictureFailed.
    if (!m_loaded || !m_hasPicture || m_pictureFailed)
        return;
    m_pictureFailed = true;
    qCWarning(lcMpv) << m_name << "cannot draw the picture of" << m_fileName;
    emit pictureFailed();
}

// An empty size gives a null image. When nothing can be rendered, a black RGB32 image of the
// requested size is returned.
QImage MpvPlayer::renderFrame(QSize size) {
    if (size.isEmpty())
        return QImage();
    if (m_renderer && m_loaded && m_hasPicture) {
        QImage image = m_renderer->renderImage(size);
        if (!image.isNull())
            return image;
    }
    QImage black(size, QImage::Format_RGB32);
    black.fill(Qt::black);
    return black;
}

std::uint64_t MpvPlayer::requestSync() {
    // Each call takes a new serial. When there is no core or the command cannot be queued, synced
    // is emitted from the event loop instead.
    const std::uint64_t serial = ++m_syncSerial;
    mpv_handle* h = handle();
    const char* args[] = {mpvnames::kCmdIgnore, nullptr};
    if (h && mpv_command_async(h, mpvReplyId(MpvReply::Sync, serial), args) >= 0)
        return serial;
    // No core (not made yet): nothing can be outstanding.
    QMetaObject::invokeMethod(
        this, [this, serial] { emit synced(serial); }, Qt::QueuedConnection);
    return serial;
}

QString MpvPlayer::audioOutput() const {
    // Synchronous reads. Each string from mpv is converted, then released with mpv_free.
    char* name = m_mpv ? m_mpv->getPropertyString(mpvnames::kPropCurrentAudioOutput) : nullptr;
    const QString result = name ? QString::fromUtf8(name) : QString();
    mpv_free(name);
    return result;
}

bool MpvPlayer::muted() const {
    int flag = 0;
    return m_mpv && m_mpv->getProperty(mpvnames::kOptMute, MPV_FORMAT_FLAG, &flag) >= 0 &&
           flag != 0;
}

bool MpvPlayer::audioTrackAllowed() const {
    char* value = m_mpv ? m_mpv->getPropertyString(mpvnames::kPropAudioTrack) : nullptr;
    const bool allowed = value && std::strcmp(value, mpvnames::kValueNo) != 0;
    mpv_free(value);
    return allowed;
}

QString MpvPlayer::property(const char* name) const {
    char* value = m_mpv ? m_mpv->getPropertyString(name) : nullptr;
    const QString result = value ? QString::fromUtf8(value) : QString();
    mpv_free(value);
    return result;
}

QList<MediaTrack> MpvPlayer::tracks() const {
    return m_loaded ? m_tracks : QList<MediaTrack>();
}

void MpvPlayer::selectAudioTrack(std::int64_t id) {
    // Audio ids must be positive, unlike subtitles, where 0 selects none.
    if (id > 0)
        selectTrack(TrackKind::Audio, id, mpvnames::kPropAudioTrack);
}

void MpvPlayer::selectSubtitleTrack(std::int64_t id) {
    // Negative ids clamp to 0, which turns subtitles off.
    selectTrack(TrackKind::Subtitle, std::max<std::int64_t>(id, 0), mpvnames::kPropSubtitleTrack);
}

void MpvPlayer::selectTrack(TrackKind kind, std::int64_t id, const char* property) {
    mpv_handle* h = handle();
    if (!h || !m_loaded)
        return;
    // Only ids listed for that kind, or 0, are written; unknown ids are dropped without a warning.
    const bool known =
        id == 0 || std::any_of(m_tracks.cbegin(), m_tracks.cend(), [&](const MediaTrack& track) {
            return track.kind == kind && track.id == id;
        });
    if (!known)
        return;
    // 0 is written as the no value, other ids as decimal text.
    const QByteArray value = id > 0 ? QByteArray::number(id) : QByteArray(mpvnames::kValueNo);
    const char* data = value.constData();
    const int err = mpv_set_property_async(h, mpvReplyId(MpvReply::SelectTrack, m_loadSerial),
                                           property, MPV_FORMAT_STRING, &data);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot select track" << id << "as" << property << ":"
                         << mpv_error_string(err);
        return;
    }
    // The local list is updated at once, and m_trackWrites holds takeTracks back until mpv
    // answers.
    ++m_trackWrites;
    bool changed = false;
    for (MediaTrack& track : m_tracks) {
        if (track.kind != kind)
            continue;
        const bool selected = track.id == id;
        changed = changed || track.selected != selected;
        track.selected = selected;
    }
    // tracksChanged is queued only when a selection actually moved, and is skipped if another load
    // or clear() comes first.
    if (!changed)
        return;
    const LoadSerial serial = m_loadSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (serial == m_loadSerial && m_loaded)
                emit tracksChanged();
        },
        Qt::QueuedConnection);
}

void MpvPlayer::trackWriteAnswered() {
    // Kept at 0 or above, so an extra answer cannot make the count negative.
    m_trackWrites = std::max(0, m_trackWrites - 1);
    // Changes mpv reported while the writes were in flight were dropped as
    // stale: read the list back.
    if (m_trackWrites == 0)
        readAsync(mpvnames::kPropTrackList, MPV_FORMAT_NODE, MpvReply::TrackListReadBack);
}

void MpvPlayer::takeTracks(const mpv_event& event) {
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    // Changes are dropped while writes are outstanding; trackWriteAnswered reads the list again
    // afterwards.
    if (!m_loaded || m_trackWrites > 0 || event.error < 0 || !property ||
        property->format != MPV_FORMAT_NODE)
        return;
    QList<MediaTrack> tracks = mediaTracks(*static_cast<const mpv_node*>(property->data));
    // An equal list raises nothing.
    if (tracks == m_tracks)
        return;
    m_tracks = std::move(tracks);
    m_pendingSignals |= kSignalTracksChanged;
}

void MpvPlayer::addSubtitleFile(const QString& path) {
    mpv_handle* h = handle();
    if (!h || !m_loaded || path.isEmpty())
        return;
    const QByteArray file = pathToBytes(path);
    // sub-add with the select flag, the path passed as bytes from pathToBytes.
    const char* args[] = {mpvnames::kCmdSubAdd, file.constData(), mpvnames::kFlagSelect, nullptr};
    const int err = mpv_command_async(h, mpvReplyId(MpvReply::SubAdd, m_loadSerial), args);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot add a subtitle file:" << mpv_error_string(err);
        QMetaObject::invokeMethod(
            this, [this, path] { emit subtitleFileFailed(path); }, Qt::QueuedConnection);
        return;
    }
    // Counted as a track write, so the track list is read back after its answer. The path is kept
    // in m_subtitleAdds in call order.
    ++m_trackWrites;
    m_subtitleAdds.push_back(path);
}

double MpvPlayer::speed() const {
    return m_loaded ? m_speed : 1.0;
}

void MpvPlayer::setSpeed(double speed) {
    mpv_handle* h = handle();
    if (!h || !m_loaded || !std::isfinite(speed))
        return;
    // Clamped to [kMinSpeed, kMaxSpeed]. m_speed changes only once the write is queued.
    double value = std::clamp(speed, kMinSpeed, kMaxSpeed);
    const int err = mpv_set_property_async(h, mpvReplyId(MpvReply::SetSpeed, m_loadSerial),
                                           mpvnames::kPropSpeed, MPV_FORMAT_DOUBLE, &value);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot set the speed:" << mpv_error_string(err);
        return;
    }
    m_speed = value;
}

SeekSerial MpvPlayer::stepFrame(bool forward) {
    if (!m_loaded || !m_hasPicture)
        return 0;
    // Pauses first, so playback does not run on past the stepped frame.
    stop();
    // The frame before or after the one shown; the last frame, not the end
    // of the file, is as far as a step forward goes.
    const MediaTime frame =
        mediaTimeFromSeconds(m_frameSeconds > 0.0 ? m_frameSeconds : kFallbackFrameSeconds);
    const MediaTime now = currentTime();
    MediaTime target = forward ? now + frame : now - frame;
    if (forward && m_duration > 0)
        target = std::min(target, std::max<MediaTime>(m_duration - frame, 0));
    // A step back near 0 can go negative, and seek clamps it to 0.
    return seek(target, SeekPrecision::Exact);
}

} // namespace velumo
