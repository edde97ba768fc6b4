#include "FakeMediaPlayer.h"

#include <algorithm>
#include <cmath>

namespace velumo {

void FakeMediaPlayer::addMedia(const QString& path, MediaTime duration, QSizeF videoSize) {
    m_known.insert(path, Media{duration, videoSize});
}

void FakeMediaPlayer::advance(MediaTime delta) {
    if (m_loaded)
        m_position = std::min(m_position + delta, m_media.duration);
}

void FakeMediaPlayer::playToEnd() {
    if (m_loaded) {
        m_position = m_media.duration;
        m_state = MediaState::Stopped;
    }
}

bool FakeMediaPlayer::load(const QString& path) {
    loads.append(path);
    clear();
    const auto it = m_known.constFind(path);
    if (it == m_known.constEnd())
        return false;
    m_loaded = true;
    m_media = *it;
    m_fileName = path;
    m_state = MediaState::Stopped;
    m_position = 0;
    return true;
}

void FakeMediaPlayer::play() {
    if (m_loaded)
        m_state = MediaState::Playing;
}

void FakeMediaPlayer::stop() {
    if (m_loaded)
        m_state = MediaState::Stopped;
}

void FakeMediaPlayer::clear() {
    m_loaded = false;
    m_media = {};
    m_fileName.clear();
    m_state = MediaState::Unavailable;
    m_position = 0;
}

void FakeMediaPlayer::setCurrentTime(MediaTime t) {
    if (m_loaded) {
        m_position = t;
        ++seekCount;
    }
}

void FakeMediaPlayer::setVolume(float v) {
    if (!m_loaded)
        return;
    m_volume = std::clamp(v, 0.0f, 1.0f);
    if (volumeStep > 0.0f)
        m_volume = std::nearbyint(m_volume / volumeStep) * volumeStep;
}

std::unique_ptr<IMediaPlayer> FakeMediaBackend::createPlayer(const QString& name) {
    auto player = std::make_unique<FakeMediaPlayer>();
    players.insert(name, player.get());
    return player;
}

QWidget* FakeMediaBackend::createView(IMediaPlayer&, QWidget* parent) {
    return new QWidget(parent);
}

} // namespace velumo
