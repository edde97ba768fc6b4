/*
 * Drives one mpv core through its asynchronous client API and answers reads from cached state
 * instead of asking mpv. mpv's wakeup callback posts drainEvents() to the GUI thread, which passes
 * each event to handleEvent(). Property changes, command replies and file events there update the
 * cache and the single PendingLoad, and the signals they ask for are collected as bits and emitted
 * only once the event is fully handled. Reply userdata carries a tag and a serial, so replies
 * meant for a replaced file or load are recognised and ignored. A seek finishes at mpv's playback
 * restart and, when pictures are shown, at the first frame the renderer takes after it.
 */
#include "MpvPlayer.h"

#include "MpvHandle.h"
#include "MpvProperties.h"
#include "PathBytes.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace velumo {

namespace {

// Signals a handled event asks for; emitted once the event is fully handled.
enum PendingSignal : unsigned {
    // Bits of m_pendingSignals. One event may set several, and handleEvent() emits them in a fixed
    // order: loaded, size, seek, end of file.
    kSignalFileLoaded = 1u << 0,
    kSignalEndOfFile = 1u << 1,
    kSignalSizeChanged = 1u << 2,
    kSignalSeekFinished = 1u << 3,
};

// Options of each profile, on top of those every core has.
std::vector<MpvHandle::Option> profileOptions(PlayerProfile profile) {
    // Passed to MpvHandle as extra options, set after the common ones. Preview and ViewWindow
    // start muted. Snapshot disables audio tracks and uses the null audio output.
    switch (profile) {
    case PlayerProfile::Main:
        return {};
    case PlayerProfile::Preview:
    case PlayerProfile::ViewWindow:
        return {{mpvnames::kOptMute, mpvnames::kValueYes}};
    case PlayerProfile::Snapshot:
        return {{mpvnames::kOptAudioTrack, mpvnames::kValueNo},
                {mpvnames::kOptAo, mpvnames::kAudioOutputNull}};
    }
    return {};
}

// The node borrows `text` instead of copying it, so the text must stay alive while the node is in
// use.
mpv_node stringNode(const char* text) {
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(text);
    return node;
}

// Searches the map's keys one by one. It returns nullptr for a node that is not a map or a missing
// key, so the value readers below fall back.
const mpv_node* mapValue(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

// Accepts doubles as well, rounded: 2.6 gives 3.
std::int64_t intValue(const mpv_node* node, std::int64_t fallback = 0) {
    if (node && node->format == MPV_FORMAT_INT64)
        return node->u.int64;
    if (node && node->format == MPV_FORMAT_DOUBLE)
        return static_cast<std::int64_t>(std::llround(node->u.double_));
    return fallback;
}

double doubleValue(const mpv_node* node, double fallback = 0.0) {
    if (node && node->format == MPV_FORMAT_DOUBLE)
        return node->u.double_;
    if (node && node->format == MPV_FORMAT_INT64)
        return static_cast<double>(node->u.int64);
    return fallback;
}

bool flagValue(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag != 0;
}

bool stringIs(const mpv_node* node, const char* text) {
    return node && node->format == MPV_FORMAT_STRING && std::strcmp(node->u.string, text) == 0;
}

// Gives the text that ends a pending load as failed, or that is logged when mpv closes the current
// file.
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

// How long after a seek's restart a frame taken before it is trusted to be
// the sought one (see MpvPlayer::seekRestarted()).
constexpr std::chrono::milliseconds kSeekFrameGrace{50};

// How close to the end an unrequested pause must be to count as the end.
constexpr MediaTime kEndTolerance = kUnitsPerSecond / 2;

} // namespace

// The one load in flight, found through m_pending. A later load or clear() replaces or drops it,
// and its serial is m_loadSerial at the time the load started.
struct MpvPlayer::PendingLoad {
    enum class Outcome { Waiting, Loaded, Failed };

    std::uint64_t serial = 0;
    QString path;
    // True for loadAsync(), whose result finishAsyncLoad() handles; load() collects its own.
    bool async = false;
    // Playlist entry awaited: from the loadfile reply, then (a playlist
    // file) each entry mpv starts in its place; -1 until known.
    std::int64_t entryId = -1;
    // The file was a playlist: the entry after `redirectedFrom` that mpv
    // starts is awaited next.
    bool following = false;
    // -1 while no playlist is involved. Once set, an entry that ends in error hands over to the
    // next entry instead of failing the load.
    std::int64_t redirectedFrom = -1;
    // Entries started and loaded while waiting, and END_FILE events: they
    // may precede the reply.
    std::vector<std::int64_t> started;
    std::vector<std::int64_t> loaded;
    struct End {
        std::int64_t entryId;
        bool redirect;
        bool error;
        QString reason;
    };
    std::vector<End> ends;
    // Stays Waiting until the loadfile reply, resolvePendingLoad() or an IDLE event decides it.
    Outcome outcome = Outcome::Waiting;
    QString failure;
};

// Only the Main profile makes its core here; other profiles make theirs on the first load, through
// ensureCore().
MpvPlayer::MpvPlayer(const QString& name, Config config, QObject* parent)
    : IMediaPlayer(parent), m_name(name), m_config(config) {
    setObjectName(name);
    m_seekGrace.setSingleShot(true);
    m_seekGrace.setInterval(kSeekFrameGrace);
    connect(&m_seekGrace, &QTimer::timeout, this, &MpvPlayer::onSeekGraceOver);
    if (m_config.profile == PlayerProfile::Main)
        ensureCore();
}

// Clearing the wakeup callback stops mpv from calling onWakeup() for an object that is going away.
MpvPlayer::~MpvPlayer() {
    // The render context must go before the core.
    m_renderer.reset();
    if (mpv_handle* h = handle())
        mpv_set_wakeup_callback(h, nullptr, nullptr);
    m_mpv.reset();
}

// After one failure the core is never tried again. The wakeup callback is set last, once m_mpv
// owns the core, so drainEvents() always finds handle().
bool MpvPlayer::ensureCore() {
    if (m_mpv)
        return true;
    if (m_coreFailed)
        return false;
    auto core = std::make_unique<MpvHandle>(m_name, profileOptions(m_config.profile));
    mpv_handle* h = core->get();
    if (!h) {
        m_coreFailed = true;
        return false;
    }
    // Before any file opens: mpv cannot open a picture without it.
    m_renderer = MpvRenderer::create(h, m_config.renderApi, m_name);
    if (!m_renderer)
        qCWarning(lcMpv) << m_name << "plays without pictures";
    else
        m_renderer->setSink(m_sink);
    // Queued, so onFrameTaken() runs after the render call has returned rather than inside it.
    if (m_renderer)
        // Queued: frames are taken inside render calls.
        connect(m_renderer.get(), &MpvRenderer::frameTaken, this, &MpvPlayer::onFrameTaken,
                Qt::QueuedConnection);
    // Each observed property's changes arrive tagged with its reply id, which
    // handlePropertyChange() switches on.
    for (const MpvObservedProperty& property : kMpvObservedProperties) {
        const int err =
            mpv_observe_property(h, mpvReplyId(property.reply), property.name, property.format);
        if (err < 0)
            qCWarning(lcMpv) << m_name << "cannot observe" << property.name << ":"
                             << mpv_error_string(err);
    }
    m_mpv = std::move(core);
    mpv_set_wakeup_callback(h, &MpvPlayer::onWakeup, this);
    return true;
}

mpv_handle* MpvPlayer::handle() const {
    return m_mpv ? m_mpv->get() : nullptr;
}

// Before a core exists, reports the API a renderer would get: OpenGL only if it was asked for and
// is usable.
MpvRenderer::Api MpvPlayer::renderApi() const {
    if (m_renderer)
        return m_renderer->api();
    return m_config.renderApi == MpvRenderer::Api::OpenGL && MpvRenderer::openGlUsable()
               ? MpvRenderer::Api::OpenGL
               : MpvRenderer::Api::Software;
}

void MpvPlayer::setFrameSink(MpvFrameSink* sink) {
    m_sink = sink;
    if (m_renderer)
        m_renderer->setSink(sink);
}

// The atomic flag keeps at most one drainEvents() queued at a time. drainEvents() clears it first,
// so a wakeup that arrives while it drains posts another call and is not lost.
void MpvPlayer::onWakeup(void* context) {
    // Runs on an mpv thread: only post.
    auto* self = static_cast<MpvPlayer*>(context);
    if (!self->m_wakeupPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

// A timeout of 0 returns at once; MPV_EVENT_NONE means the queue is empty.
void MpvPlayer::drainEvents() {
    m_wakeupPosted = false;
    mpv_handle* h = handle();
    if (!h)
        return;
    for (;;) {
        const mpv_event* event = mpv_wait_event(h, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

// Drops the current media and any pending load, then takes a new serial, so replies that belong to
// the old load no longer match. A stop is sent on refusal only if something was loaded or loading.
// It returns true once the loadfile command is queued, before any answer.
bool MpvPlayer::startLoad(const QString& path, bool async) {
    const bool hadMedia = m_loaded || m_pending;
    m_pending.reset();
    dropMedia();
    const std::uint64_t serial = ++m_loadSerial;

    const auto refuse = [&](const QString& reason) {
        qCWarning(lcMpv).noquote() << m_name << "cannot load" << path << ":" << reason;
        if (hadMedia)
            issueStop();
        notifyState();
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("the path is empty"));
    // mpv would play a folder as a playlist of its files.
    if (fileKind(path) == FileKind::Directory)
        return refuse(QStringLiteral("it is a folder"));
    if (!ensureCore())
        return refuse(QStringLiteral("no mpv core"));
    mpv_handle* h = handle();

    // The path travels as one argument; per-file options start the file
    // paused at full volume.
    const QByteArray url = pathToBytes(path);
    // The video track is "auto" only with a renderer; without one the file plays its sound only.
    mpv_node optionValues[] = {stringNode(mpvnames::kValueYes),
                               stringNode(m_renderer ? mpvnames::kValueAuto : mpvnames::kValueNo),
                               stringNode(mpvnames::kValueFullVolume)};
    char* optionKeys[] = {const_cast<char*>(mpvnames::kPropPause),
                          const_cast<char*>(mpvnames::kPropVideoTrack),
                          const_cast<char*>(mpvnames::kPropVolume)};
    mpv_node_list optionList{3, optionValues, optionKeys};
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

    const int err = mpv_command_node_async(h, mpvReplyId(MpvReply::LoadFile, serial), &command);
    if (err < 0)
        return refuse(QString::fromUtf8(mpv_error_string(err)));
    m_pending = std::make_unique<PendingLoad>();
    m_pending->serial = serial;
    m_pending->path = path;
    m_pending->async = async;
    return true;
}

// Pumps mpv_wait_event() with the time left. Qt events are not processed meanwhile, but slots
// reached through handleEvent() can still call load() or clear(). With a 3000 ms timeout and 2500
// ms gone, it waits at most 0.5 s for the next event.
bool MpvPlayer::load(const QString& path) {
    if (!startLoad(path, false))
        return false;
    const std::uint64_t serial = m_loadSerial;
    mpv_handle* h = handle();

    // Bounded wait, dispatching mpv's events (not Qt's) meanwhile.
    QElapsedTimer timer;
    timer.start();
    while (m_pending && m_pending->serial == serial &&
           m_pending->outcome == PendingLoad::Outcome::Waiting) {
        const qint64 left = m_config.loadTimeout.count() - timer.elapsed();
        if (left <= 0)
            break;
        const mpv_event* event = mpv_wait_event(h, static_cast<double>(left) / 1000.0);
        if (event->event_id != MPV_EVENT_NONE)
            handleEvent(*event);
    }
    if (!m_pending || m_pending->serial != serial)
        return false; // superseded by clear() or load() from a slot
    // m_pending is emptied before finishFailedLoad(). On success commitLoad() has already made the
    // file current.
    const std::unique_ptr<PendingLoad> done = std::move(m_pending);
    if (done->outcome == PendingLoad::Outcome::Loaded)
        return true;
    finishFailedLoad(
        path, done->outcome == PendingLoad::Outcome::Failed
                  ? done->failure
                  : QStringLiteral("no answer within %1 ms").arg(m_config.loadTimeout.count()));
    return false;
}

void MpvPlayer::loadAsync(const QString& path) {
    if (!startLoad(path, true)) {
        // Never from within this call.
        QMetaObject::invokeMethod(
            this, [this, path] { emit loadFailed(path); }, Qt::QueuedConnection);
        return;
    }
    const std::uint64_t serial = m_loadSerial;
    // The check on the serial makes this do nothing once a later load, a clear() or an answer has
    // come first.
    QTimer::singleShot(m_config.loadTimeout, this, [this, serial] {
        if (!m_pending || m_pending->serial != serial ||
            m_pending->outcome != PendingLoad::Outcome::Waiting)
            return;
        const QString path = m_pending->path;
        m_pending.reset();
        finishFailedLoad(
            path, QStringLiteral("no answer within %1 ms").arg(m_config.loadTimeout.count()));
        emit loadFailed(path);
    });
}

// The stop command ends whatever mpv had started. dropMedia() resets the cache, and notifyState()
// reports Unavailable if the state changed.
void MpvPlayer::finishFailedLoad(const QString& path, const QString& reason) {
    qCWarning(lcMpv).noquote() << m_name << "cannot load" << path << ":" << reason;
    issueStop();
    dropMedia();
    notifyState();
}

// Runs after every handled event; it acts only on an async load that has been decided.
void MpvPlayer::finishAsyncLoad() {
    if (!m_pending || !m_pending->async || m_pending->outcome == PendingLoad::Outcome::Waiting)
        return;
    const std::unique_ptr<PendingLoad> done = std::move(m_pending);
    if (done->outcome == PendingLoad::Outcome::Loaded)
        return; // commitLoad() asked for loaded()
    finishFailedLoad(done->path, done->failure);
    emit loadFailed(done->path);
}

// Events may come before the loadfile reply, so they are all recorded and checked again here.
// Example: the reply names entry 5, and END_FILE 5 is a redirect, so following starts from 5.
// START_FILE 6 and 7 arrive, and the smallest id above 5 is 6. If FILE_LOADED comes for 6, the
// load succeeds with entry 6; if 6 ends in error, 7 is awaited next. An error outside a playlist
// fails the load with that end's reason.
void MpvPlayer::resolvePendingLoad() {
    PendingLoad* p = m_pending.get();
    while (p && p->outcome == PendingLoad::Outcome::Waiting) {
        if (p->following) {
            // mpv starts the playlist's entries in order, after the entry
            // that redirected (or failed); their ids are larger.
            std::int64_t next = -1;
            for (std::int64_t id : p->started) {
                if (id > p->redirectedFrom && (next < 0 || id < next))
                    next = id;
            }
            if (next < 0)
                return;
            p->following = false;
            p->entryId = next;
        }
        if (p->entryId < 0)
            return;
        const auto end =
            std::find_if(p->ends.begin(), p->ends.end(),
                         [&](const PendingLoad::End& e) { return e.entryId == p->entryId; });
        if (end == p->ends.end()) {
            // Loaded and not ended means success; neither means waiting for more events.
            if (std::find(p->loaded.begin(), p->loaded.end(), p->entryId) != p->loaded.end()) {
                p->outcome = PendingLoad::Outcome::Loaded;
                commitLoad(p->entryId);
            }
            return;
        }
        // A playlist file hands over to its entries; an entry of one that
        // fails hands over to the next.
        const bool inPlaylist = p->redirectedFrom >= 0;
        if (end->redirect || (inPlaylist && end->error)) {
            p->following = true;
            p->redirectedFrom = p->entryId;
            p->entryId = -1;
            continue;
        }
        p->outcome = PendingLoad::Outcome::Failed;
        p->failure = end->reason;
    }
}

// m_pending must still be set here, since its path is read. Duration and volume are read
// synchronously. A duration that is unknown, infinite or not positive leaves m_duration at 0.
void MpvPlayer::commitLoad(std::int64_t entryId) {
    mpv_handle* h = handle();
    dropMedia();
    m_loaded = true;
    m_fileName = m_pending->path;
    m_entryId = entryId;

    // Read once, synchronously: callers size their windows on return.
    double seconds = 0.0;
    int err = mpv_get_property(h, mpvnames::kPropDuration, MPV_FORMAT_DOUBLE, &seconds);
    if (err >= 0 && std::isfinite(seconds) && seconds > 0.0)
        m_duration = mediaTimeFromSeconds(seconds);
    else
        qCInfo(lcMpv) << m_name << m_fileName << "has no known duration";
    double volume = 0.0;
    err = mpv_get_property(h, mpvnames::kPropVolume, MPV_FORMAT_DOUBLE, &volume);
    if (err >= 0)
        m_mpvVolume = volume;
    readTracks();
    m_pendingSignals |= kSignalFileLoaded;
    qCDebug(lcMpv) << m_name << "loaded" << m_fileName << "duration" << m_duration << "size"
                   << m_videoSize;
}

// Picks the first video track that is not album art, but a selected one wins. Width is scaled by
// the pixel aspect ratio: 720×576 at 1.4222 gives 1024×576. 25 fps gives 0.04 s per frame.
// m_hasPicture is set even when the size is unknown.
void MpvPlayer::readTracks() {
    mpv_node tracks{};
    const int err = mpv_get_property(handle(), mpvnames::kPropTrackList, MPV_FORMAT_NODE, &tracks);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot read the tracks:" << mpv_error_string(err);
        return;
    }
    const mpv_node* chosen = nullptr;
    if (tracks.format == MPV_FORMAT_NODE_ARRAY && tracks.u.list) {
        for (int i = 0; i < tracks.u.list->num; ++i) {
            const mpv_node& track = tracks.u.list->values[i];
            if (!stringIs(mapValue(track, mpvnames::kTrackType), mpvnames::kTrackTypeVideo) ||
                flagValue(mapValue(track, mpvnames::kTrackAlbumArt)))
                continue;
            const bool selected = flagValue(mapValue(track, mpvnames::kTrackSelected));
            if (!chosen || selected)
                chosen = &track;
            if (selected)
                break;
        }
    }
    if (chosen) {
        double width = static_cast<double>(intValue(mapValue(*chosen, mpvnames::kTrackDemuxWidth)));
        const double height =
            static_cast<double>(intValue(mapValue(*chosen, mpvnames::kTrackDemuxHeight)));
        const double par = doubleValue(mapValue(*chosen, mpvnames::kTrackDemuxPar), 1.0);
        if (par > 0.0 && std::isfinite(par))
            width = std::round(width * par);
        if (width > 0 && height > 0)
            m_videoSize = QSizeF(width, height);
        const double fps = doubleValue(mapValue(*chosen, mpvnames::kTrackDemuxFps), 0.0);
        m_frameSeconds = fps > 0.0 && std::isfinite(fps) ? 1.0 / fps : 0.0;
        m_hasPicture = true;
    }
    mpv_free_node_contents(&tracks);
}

// Setting m_seekFinished to the latest serial marks every issued seek as finished without a
// signal. onFrameTaken(), onSeekGraceOver() and the queued lambda in seek() then ignore them.
// m_pending, m_loadSerial and m_reportedState are left alone.
void MpvPlayer::dropMedia() {
    m_loaded = false;
    m_fileName.clear();
    m_entryId = -1;
    m_duration = 0;
    m_timePos = 0;
    m_paused = true;
    m_pauseWrites = 0;
    m_eof = false;
    m_mpvVolume = 100.0;
    m_videoSize = QSizeF(0, 0);
    m_displayWidth = 0;
    m_displayHeight = 0;
    m_hasPicture = false;
    m_frameSeconds = 0.0;
    m_startRestartSeen = false;
    m_seekPending = false;
    m_seekRestarted = false;
    m_seekRestartSeen = false;
    m_seekGrace.stop();
    m_seekReplies = 0;
    m_seekTarget = 0;
    // Seeks of the dropped media are never reported.
    m_seekFinished = m_seekSerial;
}

bool MpvPlayer::needsSeekFrame() const {
    return m_renderer && m_hasPicture;
}

// Without a picture to wait for, a seek finishes at its restart.
void MpvPlayer::seekRestarted() {
    m_seekRestartSeen = true;
    if (!needsSeekFrame()) {
        finishSeeks();
        return;
    }
    // mpv reports the restart once the sought frame is queued for display;
    // the renderer may have taken it already, or may get it just after.
    // A frame taken from now on is that frame; one taken between the seek
    // and now may be it or an older one, so it counts only when no other
    // follows within the grace period.
    m_framesAtRestart = m_renderer->framesTaken();
    m_seekGrace.start();
}

// The tolerance is two frames but at least 0.1 s, or 0.5 s at unknown frame rate. At 25 fps, 2 ×
// 0.04 = 0.08, so 0.1 s is used.
bool MpvPlayer::positionNearSeekTarget() const {
    double seconds = 0.0;
    if (mpv_get_property(handle(), mpvnames::kPropTimePos, MPV_FORMAT_DOUBLE, &seconds) < 0)
        return true; // nothing to tell them apart by
    const double tolerance = m_frameSeconds > 0.0 ? std::max(2.0 * m_frameSeconds, 0.1) : 0.5;
    const double target = static_cast<double>(m_seekTarget) / static_cast<double>(kUnitsPerSecond);
    return std::abs(seconds - target) <= tolerance;
}

// Runs from the event loop, not inside handleEvent(), so it emits the signal itself. Only a frame
// taken after the count saved at the restart counts.
void MpvPlayer::onFrameTaken() {
    if (!m_loaded || m_seekFinished == m_seekSerial || !m_seekRestartSeen)
        return;
    if (m_renderer->framesTaken() <= m_framesAtRestart)
        return;
    m_seekGrace.stop();
    finishSeeks();
    emitSeekFinished();
}

// The grace time has passed with no newer frame. A frame taken since the seek began is then
// accepted; with none, the next frame taken finishes the seek through onFrameTaken().
void MpvPlayer::onSeekGraceOver() {
    if (!m_loaded || m_seekFinished == m_seekSerial || !m_seekRestartSeen)
        return;
    if (m_renderer && m_renderer->framesTaken() <= m_framesAtSeek)
        return; // no frame yet: the next one taken is the sought one
    finishSeeks();
    emitSeekFinished();
}

// Emits only when finishSeeks() set the bit.
void MpvPlayer::emitSeekFinished() {
    if (m_pendingSignals & kSignalSeekFinished) {
        m_pendingSignals &= ~kSignalSeekFinished;
        emit seekFinished(m_seekFinished);
    }
}

// Finishes all outstanding seeks at once, so one signal reports the newest serial.
void MpvPlayer::finishSeeks() {
    if (m_seekFinished == m_seekSerial)
        return;
    m_seekFinished = m_seekSerial;
    m_pendingSignals |= kSignalSeekFinished;
}

// Asynchronous; its reply is only logged on error.
void MpvPlayer::issueStop() {
    mpv_handle* h = handle();
    if (!h)
        return;
    const char* args[] = {mpvnames::kCmdStop, nullptr};
    const int err = mpv_command_async(h, mpvReplyId(MpvReply::Stop), args);
    if (err < 0)
        qCWarning(lcMpv) << m_name << "cannot stop:" << mpv_error_string(err);
}

void MpvPlayer::notifyState() {
    const MediaState now = state();
    if (now == m_reportedState)
        return;
    m_reportedState = now;
    emit stateChanged(now);
}

// Log messages and unhandled events return early, so they emit nothing. All other events fall
// through to the shared emission at the end.
void MpvPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        const QString text = QString::fromUtf8(message->text).trimmed();
        // The audio output list ends with null, so a failing earlier entry
        // (no sound server, no ALSA device) costs nothing.
        const bool audioOutput = std::strncmp(message->prefix, mpvnames::kLogPrefixAudioOutput,
                                              std::strlen(mpvnames::kLogPrefixAudioOutput)) == 0;
        // mpv numbers its log levels with the most severe lowest, so this catches fatal and error
        // messages.
        if (message->log_level <= MPV_LOG_LEVEL_ERROR && !audioOutput)
            qCWarning(lcMpvCore).noquote() << m_name << message->prefix << text;
        else
            qCInfo(lcMpvCore).noquote() << m_name << message->prefix << text;
        return;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        handleReply(event);
        break;
    case MPV_EVENT_START_FILE:
        // Kept because FILE_LOADED, which follows it, carries no entry id.
        m_startedEntryId = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        if (m_pending && m_pending->outcome == PendingLoad::Outcome::Waiting) {
            m_pending->started.push_back(m_startedEntryId);
            resolvePendingLoad();
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        // FILE_LOADED carries no entry id: it belongs to the last START_FILE.
        if (m_pending && m_pending->outcome == PendingLoad::Outcome::Waiting) {
            m_pending->loaded.push_back(m_startedEntryId);
            resolvePendingLoad();
        }
        break;
    case MPV_EVENT_IDLE:
        // Nothing left to start: a playlist none of whose entries played.
        if (m_pending && m_pending->outcome == PendingLoad::Outcome::Waiting &&
            m_pending->following) {
            m_pending->outcome = PendingLoad::Outcome::Failed;
            m_pending->failure = QStringLiteral("it is a playlist none of whose entries plays");
        }
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(event);
        break;
    case MPV_EVENT_PLAYBACK_RESTART: {
        // A seek issued straight after a load can be answered before the
        // file's own start restarts playback; that restart shows the first
        // frame, not the sought one, and the seek's restart follows.
        const bool fileStart = !std::exchange(m_startRestartSeen, true);
        // Example: a seek to 60 s issued right after a load, whose restart arrives with time-pos
        // at 0. No seek reply has come yet, so this restart is taken as the file's start and
        // ignored.
        if (fileStart && m_seekPending && m_seekReplies == 0 && needsSeekFrame() &&
            !positionNearSeekTarget())
            break;
        // While paused the target stays the position: mpv's time-pos after a
        // paused seek can lie past it (audio only: the end of the decoded
        // audio).
        if (m_seekPending && m_seekReplies == 0) {
            m_seekRestarted = true;
            m_timePos = m_seekTarget;
            if (!m_paused)
                m_seekPending = false;
            seekRestarted();
        }
        break;
    }
    case MPV_EVENT_QUEUE_OVERFLOW:
        qCWarning(lcMpv) << m_name << "mpv event queue overflowed; events were lost";
        break;
    default:
        return;
    }

    // Runs after the event has been handled, so a failed async load is cleaned up before the
    // signals go out.
    finishAsyncLoad();

    // Emitting last: a slot may call back into the player, even load().
    const unsigned signalsToEmit = std::exchange(m_pendingSignals, 0u);
    const std::vector<std::uint64_t> syncs = std::exchange(m_syncsToEmit, {});
    const SeekSerial seekSerial = m_seekFinished;
    if (signalsToEmit & kSignalFileLoaded)
        emit loaded();
    if (signalsToEmit & kSignalSizeChanged)
        emit videoSizeChanged(m_videoSize);
    if (signalsToEmit & kSignalSeekFinished)
        emit seekFinished(seekSerial);
    if (signalsToEmit & kSignalEndOfFile)
        emit endOfFile();
    notifyState();
    for (std::uint64_t serial : syncs)
        emit synced(serial);
}

// Values are read according to the format mpv sent; any other format, such as none for an
// unavailable property, leaves the defaults.
void MpvPlayer::handlePropertyChange(const mpv_event& event) {
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const bool isDouble = property->format == MPV_FORMAT_DOUBLE;
    const bool isFlag = property->format == MPV_FORMAT_FLAG;
    const bool isInt = property->format == MPV_FORMAT_INT64;
    const double asDouble = isDouble ? *static_cast<const double*>(property->data) : 0.0;
    const bool asFlag = isFlag && *static_cast<const int*>(property->data) != 0;
    const std::int64_t asInt = isInt ? *static_cast<const std::int64_t*>(property->data) : 0;

    switch (mpvReplyTag(event.reply_userdata)) {
    case MpvReply::TimePos:
        // Until a seek has finished, its target stands in for the position.
        if (isDouble && !m_seekPending)
            m_timePos = mediaTimeFromSeconds(asDouble);
        break;
    case MpvReply::Duration:
        if (isDouble && std::isfinite(asDouble) && asDouble > 0.0)
            m_duration = mediaTimeFromSeconds(asDouble);
        break;
    case MpvReply::Pause:
        // Our own writes in flight make older values stale.
        if (isFlag && m_pauseWrites == 0)
            takePauseState(asFlag);
        break;
    // reachEnd() runs only on the change to true. An end also finishes pending seeks once none of
    // their replies is outstanding.
    case MpvReply::EofReached:
        if (asFlag && m_loaded && !m_eof)
            reachEnd();
        if (asFlag && m_seekReplies == 0) {
            m_seekPending = false;
            finishSeeks();
        }
        m_eof = asFlag;
        break;
    case MpvReply::Volume:
        if (isDouble)
            m_mpvVolume = asDouble;
        break;
    case MpvReply::DisplayWidth:
    case MpvReply::DisplayHeight: {
        // Display size replaces the track's size only once both sides are positive. If width 1920
        // arrives while height is still 0, nothing changes until height 1080 arrives; then
        // 1920×1080 is set and the size bit raised.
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

// Example: duration 120 s and position 119.6 s, within the half-second tolerance. A pause that mpv
// makes by itself there is taken as the end.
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
    // Seek and SetPause replies count only when their serial is the current load's; replies for
    // dropped media are ignored.
    const bool current = mpvReplySerial(event.reply_userdata) == m_loadSerial;
    switch (tag) {
    case MpvReply::LoadFile: {
        if (!m_pending || mpvReplySerial(event.reply_userdata) != m_pending->serial)
            return;
        if (event.error < 0) {
            m_pending->outcome = PendingLoad::Outcome::Failed;
            m_pending->failure = QString::fromUtf8(mpv_error_string(event.error));
            return;
        }
        const auto* reply = static_cast<const mpv_event_command*>(event.data);
        m_pending->entryId =
            intValue(mapValue(reply->result, mpvnames::kResultPlaylistEntryId), -1);
        if (m_pending->entryId < 0) {
            m_pending->outcome = PendingLoad::Outcome::Failed;
            m_pending->failure = QStringLiteral("mpv named no playlist entry");
            return;
        }
        resolvePendingLoad();
        return;
    }
    case MpvReply::Seek:
        if (!current)
            return;
        // Kept from going below zero.
        m_seekReplies = std::max(0, m_seekReplies - 1);
        if (event.error < 0) {
            qCWarning(lcMpv) << m_name << "seek failed:" << mpv_error_string(event.error);
            if (m_seekReplies == 0) {
                m_seekPending = false;
                finishSeeks();
            }
        }
        return;
    case MpvReply::SetPause:
        if (!current)
            return;
        m_pauseWrites = std::max(0, m_pauseWrites - 1);
        if (event.error < 0)
            qCWarning(lcMpv) << m_name
                             << "cannot pause or resume:" << mpv_error_string(event.error);
        // A change mpv made by itself while the write was in flight (the
        // pause at the end of the file) was dropped as stale: read it now.
        if (m_pauseWrites == 0) {
            int flag = 0;
            if (mpv_get_property(handle(), mpvnames::kPropPause, MPV_FORMAT_FLAG, &flag) >= 0)
                takePauseState(flag != 0);
        }
        return;
    // Sync replies are emitted whatever their serial.
    case MpvReply::Sync:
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

// startLoad() and clear() have already dropped the media, so the END_FILE that mpv sends for a
// replaced entry does not drop the new file here.
void MpvPlayer::handleEndFile(const mpv_event& event) {
    const auto* end = static_cast<const mpv_event_end_file*>(event.data);
    if (m_pending && m_pending->outcome == PendingLoad::Outcome::Waiting) {
        m_pending->ends.push_back({end->playlist_entry_id,
                                   end->reason == MPV_END_FILE_REASON_REDIRECT,
                                   end->reason == MPV_END_FILE_REASON_ERROR, endFileReason(*end)});
        resolvePendingLoad();
    }
    if (m_loaded && end->playlist_entry_id == m_entryId) {
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            qCWarning(lcMpv).noquote()
                << m_name << "playback of" << m_fileName << "failed:" << endFileReason(*end);
        else
            qCInfo(lcMpv) << m_name << m_fileName << "was closed by mpv";
        dropMedia();
    }
}

QString MpvPlayer::fileName() const {
    return m_loaded ? m_fileName : QString();
}

// After a seek that has restarted, playing ends the hold on the target, so the position follows
// mpv again.
void MpvPlayer::play() {
    // At the end there is nothing to run on to; a seek back comes first.
    if (m_loaded && m_duration > 0 && currentTime() >= m_duration)
        return;
    if (setPaused(false) && m_seekRestarted)
        m_seekPending = false;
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

// m_paused is set before mpv answers. m_pauseWrites counts writes in flight, and Pause property
// changes are ignored while it is above zero.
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
    ++m_pauseWrites;
    m_paused = paused;
    return true;
}

// Also called from handlePropertyChange() and takePauseState(), whose signal bit handleEvent()
// emits.
void MpvPlayer::reachEnd() {
    m_eof = true;
    m_pendingSignals |= kSignalEndOfFile;
    // Held there paused, so that a seek back does not run on by itself.
    if (!m_paused)
        writePause(true);
}

// The new serial makes replies and timers of the earlier load no longer match.
void MpvPlayer::clear() {
    const bool hadMedia = m_loaded || m_pending;
    m_pending.reset();
    ++m_loadSerial;
    if (hadMedia)
        issueStop();
    dropMedia();
    notifyState();
}

// At the end of the file the state is Stopped even before mpv has paused.
MediaState MpvPlayer::state() const {
    if (!m_loaded)
        return MediaState::Unavailable;
    return m_paused || m_eof ? MediaState::Stopped : MediaState::Playing;
}

MediaTime MpvPlayer::duration() const {
    return m_loaded ? m_duration : 0;
}

// The seek target comes first, then the duration at the end, then the position clamped to
// 0..duration. With a duration of 100 s, a position of 100.03 s reads 100 s.
MediaTime MpvPlayer::currentTime() const {
    if (!m_loaded)
        return 0;
    if (m_seekPending)
        return m_seekTarget;
    // At the end mpv's position lies a little before or past the duration.
    if (m_eof)
        return m_duration;
    const MediaTime position = std::max<MediaTime>(m_timePos, 0);
    return m_duration > 0 ? std::min(position, m_duration) : position;
}

// Without media, returns 0 and issues no seek. t is clamped to 0..duration. If queuing the command
// fails, the serial is still used up and answered later from the event loop, unless a later seek
// or dropMedia() has already covered it.
SeekSerial MpvPlayer::seek(MediaTime t) {
    mpv_handle* h = handle();
    if (!h || !m_loaded)
        return 0;
    t = std::max<MediaTime>(t, 0);
    if (m_duration > 0)
        t = std::min(t, m_duration);

    mpv_node args[3] = {stringNode(mpvnames::kCmdSeek), mpv_node{},
                        stringNode(mpvnames::kSeekAbsoluteExact)};
    args[1].format = MPV_FORMAT_DOUBLE;
    args[1].u.double_ = static_cast<double>(t) / static_cast<double>(kUnitsPerSecond);
    mpv_node_list list{3, args, nullptr};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &list;
    const int err = mpv_command_node_async(h, mpvReplyId(MpvReply::Seek, m_loadSerial), &command);
    const SeekSerial serial = ++m_seekSerial;
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot seek:" << mpv_error_string(err);
        // Still answered, from the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (m_seekFinished < serial && m_seekReplies == 0) {
                    m_seekPending = false;
                    m_seekFinished = m_seekSerial;
                    emit seekFinished(m_seekFinished);
                }
            },
            Qt::QueuedConnection);
        return serial;
    }
    ++m_seekReplies;
    m_seekRestartSeen = false;
    m_seekGrace.stop();
    m_framesAtSeek = m_renderer ? m_renderer->framesTaken() : 0;
    m_seekPending = true;
    m_seekRestarted = false;
    m_seekTarget = t;
    m_timePos = t;
    m_eof = false;
    notifyState();
    return serial;
}

QSizeF MpvPlayer::videoSize() const {
    return m_loaded ? m_videoSize : QSizeF(0, 0);
}

// mpv's 0..100 scale maps to 0..1: 50 reads 0.5, and anything above 100 reads 1.
float MpvPlayer::volume() const {
    if (!m_loaded)
        return 1.0f;
    return static_cast<float>(std::clamp(m_mpvVolume / 100.0, 0.0, 1.0));
}

// Non-finite values are ignored. The value is clamped to 0..1 and scaled to 0..100, then read
// back, so volume() shows what mpv accepted.
void MpvPlayer::setVolume(float v) {
    mpv_handle* h = handle();
    if (!h || !m_loaded || !std::isfinite(v))
        return;
    double level = std::clamp(static_cast<double>(v), 0.0, 1.0) * 100.0;
    int err = mpv_set_property(h, mpvnames::kPropVolume, MPV_FORMAT_DOUBLE, &level);
    if (err < 0)
        qCWarning(lcMpv) << m_name << "cannot set the volume:" << mpv_error_string(err);
    double accepted = 0.0;
    err = mpv_get_property(h, mpvnames::kPropVolume, MPV_FORMAT_DOUBLE, &accepted);
    if (err >= 0)
        m_mpvVolume = accepted;
    else
        qCWarning(lcMpv) << m_name << "cannot read the volume:" << mpv_error_string(err);
}

} // namespace velumo

namespace velumo {

// An empty size gives a null image. Otherwise the renderer's picture is used, or a black image of
// the asked size.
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

// Issues an "ignore" command, and synced(serial) follows when mpv answers it. Without a core, it
// is emitted from the event loop instead.
std::uint64_t MpvPlayer::requestSync() {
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
    mpv_handle* h = handle();
    char* name = h ? mpv_get_property_string(h, mpvnames::kPropCurrentAudioOutput) : nullptr;
    const QString result = name ? QString::fromUtf8(name) : QString();
    mpv_free(name);
    return result;
}

bool MpvPlayer::muted() const {
    int flag = 0;
    mpv_handle* h = handle();
    return h && mpv_get_property(h, mpvnames::kOptMute, MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

// False without a core or when the audio track is set to "no", as the Snapshot profile sets it.
bool MpvPlayer::audioTrackAllowed() const {
    mpv_handle* h = handle();
    char* value = h ? mpv_get_property_string(h, mpvnames::kPropAudioTrack) : nullptr;
    const bool allowed = value && std::strcmp(value, mpvnames::kValueNo) != 0;
    mpv_free(value);
    return allowed;
}

} // namespace velumo
