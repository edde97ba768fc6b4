#include "FakeMediaPlayer.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velumo {

void FakeMediaPlayer::addMedia(const QString& path, MediaTime duration, QSizeF videoSize) {
    m_known.insert(path, Media{duration, videoSize});
}

void FakeMediaPlayer::setState(MediaState state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void FakeMediaPlayer::advance(MediaTime delta) {
    if (!m_loaded)
        return;
    if (m_media.duration == 0) {
        // Unknown length: the position moves, and there is no end.
        m_position += delta;
        return;
    }
    const bool atEnd = m_position >= m_media.duration;
    m_position = std::min(m_position + delta, m_media.duration);
    if (!atEnd && m_position >= m_media.duration) {
        setState(MediaState::Stopped);
        emit endOfFile();
    }
}

void FakeMediaPlayer::playToEnd() {
    if (m_loaded)
        advance(m_media.duration - m_position);
}

QColor FakeMediaPlayer::frameColour(MediaTime t) {
    const int tenth = static_cast<int>((t / (kUnitsPerSecond / 10)) % 256);
    return QColor(tenth, 255 - tenth, 128);
}

bool FakeMediaPlayer::loadNow(const QString& path) {
    loads.append(path);
    ++m_loadSerial;
    m_loaded = false;
    m_media = {};
    m_fileName.clear();
    m_position = 0;
    m_volume = 1.0f;
    const auto it = m_known.constFind(path);
    if (it == m_known.constEnd()) {
        setState(MediaState::Unavailable);
        return false;
    }
    m_loaded = true;
    m_media = *it;
    m_fileName = path;
    setState(MediaState::Stopped);
    return true;
}

bool FakeMediaPlayer::load(const QString& path) {
    const bool ok = loadNow(path);
    if (ok)
        emit loaded();
    return ok;
}

void FakeMediaPlayer::loadAsync(const QString& path) {
    // The media is known at once; it is reported from the event loop.
    const bool ok = loadNow(path);
    const std::uint64_t serial = m_loadSerial;
    QMetaObject::invokeMethod(
        this,
        [this, ok, serial, path] {
            if (serial != m_loadSerial)
                return;
            if (ok)
                emit loaded();
            else
                emit loadFailed(path);
        },
        Qt::QueuedConnection);
}

void FakeMediaPlayer::play() {
    if (m_loaded && m_position < m_media.duration)
        setState(MediaState::Playing);
}

void FakeMediaPlayer::stop() {
    if (m_loaded)
        setState(MediaState::Stopped);
}

void FakeMediaPlayer::clear() {
    ++m_loadSerial;
    m_loaded = false;
    m_media = {};
    m_fileName.clear();
    m_position = 0;
    m_volume = 1.0f;
    setState(MediaState::Unavailable);
}

MediaTime FakeMediaPlayer::currentTime() const {
    if (failPositionReads)
        throw std::runtime_error("position unavailable");
    return m_loaded ? m_position : 0;
}

SeekSerial FakeMediaPlayer::seek(MediaTime t) {
    if (!m_loaded)
        return 0;
    seekRequests.append(t);
    m_position = m_media.duration > 0 ? std::clamp<MediaTime>(t, 0, m_media.duration)
                                      : std::max<MediaTime>(t, 0);
    ++seekCount;
    const SeekSerial serial = ++m_seekSerial;
    const std::uint64_t load = m_loadSerial;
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
    if (volumeStep > 0.0f)
        m_volume = std::nearbyint(m_volume / volumeStep) * volumeStep;
}

QImage FakeMediaPlayer::renderFrame(QSize size) {
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    const bool picture = m_loaded && !m_media.videoSize.isEmpty();
    image.fill(picture ? frameColour(m_position) : QColor(Qt::black));
    return image;
}

std::uint64_t FakeMediaPlayer::requestSync() {
    const std::uint64_t serial = ++m_syncSerial;
    QMetaObject::invokeMethod(
        this, [this, serial] { emit synced(serial); }, Qt::QueuedConnection);
    return serial;
}

FakeMediaView::FakeMediaView(IMediaPlayer& player, QWidget* parent)
    : m_widget(new QWidget(parent)), m_player(&player) {
    setParent(m_widget);
    connect(&player, &IMediaPlayer::loaded, this, [this] { m_drawnSeek = 0; });
    connect(&player, &IMediaPlayer::seekFinished, this, [this](SeekSerial serial) {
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
    return new FakeMediaView(player, parent);
}

} // namespace velumo
