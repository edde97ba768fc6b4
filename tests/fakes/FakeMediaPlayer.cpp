/*
 * Simulates a media back end in memory. Tests register paths with addMedia() or addStill(); the
 * player then loads, plays, seeks and steps by moving a stored position, and advance() stands in
 * for elapsed time. Every load, clear or loss increments m_loadSerial, and each queued callback
 * captures the serial it was made under and does nothing once that has changed, so answers meant
 * for dropped media never arrive. dropMedia() resets the per-media state without signalling, and
 * notifyState() emits stateChanged only when the derived state differs from the last one reported.
 */
#include "FakeMediaPlayer.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace velumo {

void FakeMediaPlayer::addMedia(const QString& path, MediaTime duration, QSizeF videoSize) {
    // A duration of 0 means an unknown length: advance() then moves the position with no end, and
    // play() never refuses.
    m_known.insert(path, Media{duration, videoSize, false, {}});
}

void FakeMediaPlayer::addStill(const QString& path, QSizeF videoSize) {
    m_known.insert(path, Media{0, videoSize, true, {}});
}

void FakeMediaPlayer::setTracks(const QString& path, const QList<MediaTrack>& tracks) {
    // operator[] creates a default entry for a path not added yet, and load() then treats that
    // path as known.
    m_known[path].tracks = tracks;
}

void FakeMediaPlayer::addSubtitle(const QString& path, const QString& language) {
    m_subtitles.insert(path, language);
}

void FakeMediaPlayer::announceTracks() {
    // The serial is captured so that a notice queued before a reload, clear or loss is discarded.
    const std::uint64_t load = m_loadSerial;
    QMetaObject::invokeMethod(
        this,
        [this, load] {
            if (load == m_loadSerial && m_loaded)
                emit tracksChanged();
        },
        Qt::QueuedConnection);
}

void FakeMediaPlayer::selectTrack(TrackKind kind, std::int64_t id) {
    if (!m_loaded)
        return;
    // Id 0 is accepted as "none" and deselects every track of the kind; any other id must name an
    // existing track of that kind.
    const bool known = id == 0 || std::any_of(m_media.tracks.cbegin(), m_media.tracks.cend(),
                                              [&](const MediaTrack& track) {
                                                  return track.kind == kind && track.id == id;
                                              });
    if (!known)
        return;
    bool changed = false;
    for (MediaTrack& track : m_media.tracks) {
        if (track.kind != kind)
            continue;
        // With subtitle ids 1 and 2 and id 2 selected, selecting 0 turns both off and sets
        // changed; selecting 2 again changes nothing, so no notice is queued.
        changed = changed || track.selected != (track.id == id);
        track.selected = track.id == id;
    }
    if (changed)
        announceTracks();
}

void FakeMediaPlayer::selectAudioTrack(std::int64_t id) {
    // Only positive ids are passed on, so audio cannot be switched off this way.
    if (id > 0)
        selectTrack(TrackKind::Audio, id);
}

void FakeMediaPlayer::selectSubtitleTrack(std::int64_t id) {
    // A negative id becomes 0, which turns subtitles off.
    selectTrack(TrackKind::Subtitle, std::max<std::int64_t>(id, 0));
}

void FakeMediaPlayer::addSubtitleFile(const QString& path) {
    if (!m_loaded || path.isEmpty())
        return;
    const std::uint64_t load = m_loadSerial;
    QMetaObject::invokeMethod(
        this,
        [this, load, path] {
            if (load != m_loadSerial || !m_loaded)
                return;
            // Only paths registered with addSubtitle() load; any other path reports a failure a
            // turn later.
            if (!m_subtitles.contains(path)) {
                emit subtitleFileFailed(path);
                return;
            }
            // The new track gets the highest subtitle id plus one: with ids 1 and 3 it gets 4, and
            // every other subtitle track is deselected.
            std::int64_t id = 0;
            for (MediaTrack& track : m_media.tracks) {
                if (track.kind != TrackKind::Subtitle)
                    continue;
                id = std::max(id, track.id);
                track.selected = false;
            }
            MediaTrack track;
            track.kind = TrackKind::Subtitle;
            track.id = id + 1;
            track.language = m_subtitles.value(path);
            track.external = true;
            track.file = path;
            track.selected = true;
            m_media.tracks.append(track);
            emit tracksChanged();
        },
        Qt::QueuedConnection);
}

void FakeMediaPlayer::setSpeed(double speed) {
    if (!m_loaded || !std::isfinite(speed))
        return;
    // Non-finite speeds are ignored; finite ones are held within kMinSpeed..kMaxSpeed.
    m_speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
}

SeekSerial FakeMediaPlayer::stepFrame(bool forward) {
    // Returns serial 0 without seeking when nothing is loaded or the media has no picture.
    if (!m_loaded || m_media.videoSize.isEmpty())
        return 0;
    stop();
    const MediaTime frame = mediaTimeFromSeconds(1.0 / kFrameRate);
    MediaTime target = forward ? m_position + frame : m_position - frame;
    // Forward steps stop one frame before the end, so stepping never reaches the end position
    // where play() would refuse; backward steps are held at 0 by seek().
    if (forward && m_media.duration > 0)
        target = std::min(target, std::max<MediaTime>(m_media.duration - frame, 0));
    return seek(target);
}

MediaState FakeMediaPlayer::state() const {
    if (!m_loaded)
        return MediaState::Unavailable;
    return m_playing ? MediaState::Playing : MediaState::Stopped;
}

void FakeMediaPlayer::notifyState() {
    const MediaState now = state();
    // Repeated calls with the same derived state emit nothing, so callers may call this after any
    // change.
    if (now == m_reportedState)
        return;
    m_reportedState = now;
    emit stateChanged(now);
}

void FakeMediaPlayer::advance(MediaTime delta) {
    if (!m_loaded)
        return;
    if (m_media.duration == 0) {
        // Unknown length: the position moves, and there is no end.
        m_position += delta;
        return;
    }
    // Noting whether the position was already at the end makes endOfFile fire once: further
    // advances at the end leave the position there and emit nothing.
    const bool atEnd = m_position >= m_media.duration;
    m_position = std::min(m_position + delta, m_media.duration);
    if (!atEnd && m_position >= m_media.duration) {
        m_playing = false;
        notifyState();
        emit endOfFile();
    }
}

void FakeMediaPlayer::playToEnd() {
    // Advances by the remaining time; with an unknown length the delta is negative and moves the
    // position back by its own value.
    if (m_loaded)
        advance(m_media.duration - m_position);
}

void FakeMediaPlayer::loseMedia() {
    if (!m_loaded)
        return;
    // The serial bump discards pending track, seek and load callbacks for the dropped media.
    ++m_loadSerial;
    dropMedia();
    notifyState();
}

QColor FakeMediaPlayer::frameColour(MediaTime t) {
    // Counts tenths of a second modulo 256: 1.5 s gives 15 and the colour (15, 240, 128).
    const int tenth = static_cast<int>((t / (kUnitsPerSecond / 10)) % 256);
    return QColor(tenth, 255 - tenth, 128);
}

void FakeMediaPlayer::setBuffering(bool buffering) {
    if (!m_loaded || buffering == m_buffering)
        return;
    m_buffering = buffering;
    emit bufferingChanged(buffering);
}

void FakeMediaPlayer::failPicture() {
    // Emits at most once per loaded picture; dropMedia() re-arms it for the next load.
    if (!m_loaded || m_media.videoSize.isEmpty() || m_pictureFailed)
        return;
    m_pictureFailed = true;
    emit pictureFailed();
}

// Emits nothing and leaves the serials alone; callers increment m_loadSerial and call
// notifyState() themselves.
void FakeMediaPlayer::dropMedia() {
    m_buffering = false;
    m_pictureFailed = false;
    m_loaded = false;
    m_playing = false;
    m_media = {};
    m_fileName.clear();
    m_position = 0;
    m_volume = 1.0f;
    m_speed = 1.0;
}

void FakeMediaPlayer::commitLoad(const QString& path) {
    m_loaded = true;
    m_media = m_known.value(path);
    m_fileName = path;
    // `loaded` is emitted before stateChanged, so its handlers already see the new media through
    // state() and currentTime().
    emit loaded(m_loadSerial);
    notifyState();
}

bool FakeMediaPlayer::load(const QString& path) {
    loads.append(path);
    ++m_loadSerial;
    dropMedia();
    // The drop is reported while the load runs, before its outcome.
    notifyState();
    // An unknown path leaves the player empty, and its drop has already been reported.
    if (!m_known.contains(path))
        return false;
    commitLoad(path);
    return true;
}

LoadSerial FakeMediaPlayer::loadAsync(const QString& path) {
    loads.append(path);
    const std::uint64_t serial = ++m_loadSerial;
    m_asyncLoad = serial;
    // The old media is dropped at once, but its stateChanged waits for the first queued turn.
    dropMedia();
    // As a back end's events: first the drop of the old media, then, in a
    // later turn of the event loop, the outcome.
    QMetaObject::invokeMethod(
        this,
        [this, serial, path] {
            if (serial != m_loadSerial)
                return;
            notifyState();
            QMetaObject::invokeMethod(
                this,
                [this, serial, path] {
                    if (serial != m_loadSerial)
                        return;
                    // With `answersLoads` off the outcome is parked until answerLoad(); a newer
                    // load still supersedes it through the serial check.
                    if (!answersLoads) {
                        m_heldLoad = serial;
                        m_heldPath = path;
                        return;
                    }
                    m_asyncLoad = 0;
                    if (m_known.contains(path))
                        commitLoad(path);
                    else
                        emit loadFailed(path, failures.value(path, LoadError::Failed), serial);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return serial;
}

void FakeMediaPlayer::answerLoad() {
    // Does nothing unless a load is parked and no later load, clear or loss has replaced it.
    if (m_heldLoad == 0 || m_heldLoad != m_loadSerial)
        return;
    m_heldLoad = 0;
    m_asyncLoad = 0;
    if (m_known.contains(m_heldPath))
        commitLoad(m_heldPath);
    else
        emit loadFailed(m_heldPath, failures.value(m_heldPath, LoadError::Failed), m_loadSerial);
}

void FakeMediaPlayer::play() {
    // Media without a length has no end to stop at.
    if (!m_loaded || (m_media.duration > 0 && m_position >= m_media.duration))
        return;
    m_playing = true;
    notifyState();
}

void FakeMediaPlayer::stop() {
    if (!m_loaded)
        return;
    m_playing = false;
    notifyState();
}

void FakeMediaPlayer::clear() {
    // Also bumps the serial, so an asynchronous load in flight is abandoned.
    ++m_loadSerial;
    dropMedia();
    notifyState();
}

MediaTime FakeMediaPlayer::currentTime() const {
    return m_loaded ? m_position : 0;
}

SeekSerial FakeMediaPlayer::seek(MediaTime t, SeekPrecision precision) {
    if (!m_loaded)
        return 0;
    seekRequests.append(t);
    seekPrecisions.append(precision);
    // With a 10 s duration a seek to 12 s lands on 10 s; with an unknown length only negative
    // targets are raised to 0.
    m_position = m_media.duration > 0 ? std::clamp<MediaTime>(t, 0, m_media.duration)
                                      : std::max<MediaTime>(t, 0);
    ++seekCount;
    const SeekSerial serial = ++m_seekSerial;
    const std::uint64_t load = m_loadSerial;
    // With `answersSeeks` off the position still moves at once but seekFinished is never sent for
    // this serial.
    if (answersSeeks) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, load] {
                // Superseded seeks and seeks of dropped media go unanswered.
                if (load == m_loadSerial && serial == m_seekSerial)
                    emit seekFinished(serial);
            },
            Qt::QueuedConnection);
    }
    return serial;
}

void FakeMediaPlayer::setVolume(float v) {
    if (!m_loaded || !std::isfinite(v))
        return;
    m_volume = std::clamp(v, 0.0f, 1.0f);
    // With a step of 0.05, a volume of 0.52 gives 10.4 steps, rounded to 10, so 0.5.
    if (volumeStep > 0.0f)
        m_volume = std::nearbyint(m_volume / volumeStep) * volumeStep;
}

QImage FakeMediaPlayer::renderFrame(QSize size) {
    // An empty size yields a null image.
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    const bool picture = m_loaded && !m_media.videoSize.isEmpty();
    image.fill(picture ? frameColour(m_position) : QColor(Qt::black));
    return image;
}

std::uint64_t FakeMediaPlayer::requestSync() {
    // Each call gets a new serial, and `synced` carries it back on a later turn of the event loop.
    const std::uint64_t serial = ++m_syncSerial;
    QMetaObject::invokeMethod(
        this, [this, serial] { emit synced(serial); }, Qt::QueuedConnection);
    return serial;
}

// The view is a QObject child of its own widget, so deleting the widget deletes the view; the
// player keeps a pointer back to it.
FakeMediaView::FakeMediaView(FakeMediaPlayer& player, QWidget* parent)
    : m_widget(new QWidget(parent)), m_player(&player) {
    setParent(m_widget);
    player.m_view = this;
    // A new load resets the drawn seek to 0, so a serial from the old media is not taken as drawn.
    connect(&player, &IMediaPlayer::loaded, this, [this] { m_drawnSeek = 0; });
    connect(&player, &IMediaPlayer::seekFinished, this, [this](SeekSerial serial) {
        // A frame is drawn only while `drawsFrames` is on and the widget is visible, and only one
        // turn after seekFinished.
        if (!drawsFrames || !m_widget->isVisible())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                m_drawnSeek = serial;
                emit frameDrawn();
                emit seekFrameDrawn(serial);
            },
            Qt::QueuedConnection);
    });
}

QImage FakeMediaView::grab() {
    // A widget with a zero dimension is grabbed as at least 1x1, so the image is never null.
    const QSize size = m_widget->size().expandedTo(QSize(1, 1));
    if (m_player)
        return m_player->renderFrame(size);
    QImage black(size, QImage::Format_RGB32);
    black.fill(Qt::black);
    return black;
}

std::unique_ptr<IMediaPlayer> FakeMediaBackend::createPlayer(const QString& name,
                                                             PlayerProfile profile) {
    auto player = std::make_unique<FakeMediaPlayer>(profile);
    player->setObjectName(name);
    players.insert(name, player.get());
    return player;
}

IMediaView* FakeMediaBackend::createView(IMediaPlayer& player, QWidget* parent) {
    // Only players from this back end can get a view, and each player at most one; otherwise it
    // warns and returns null.
    auto* fake = qobject_cast<FakeMediaPlayer*>(&player);
    if (!fake) {
        qWarning("createView: the player was not made by the fake back end");
        return nullptr;
    }
    if (fake->view()) {
        qWarning("createView: %s has a view already", qPrintable(fake->objectName()));
        return nullptr;
    }
    return new FakeMediaView(*fake, parent);
}

} // namespace velumo
