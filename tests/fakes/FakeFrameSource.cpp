/*
 * Drives a fake frame capture. start() checks and records a request, seeks the player if asked,
 * notes its position and watches the player for a load or a drop. answer() then delivers the
 * picture, either from a zero-delay timer or when the test calls it. finish() is the one place
 * that clears the running flag and drops both watchers. answer() and cancelAsMediaChanged() call
 * it before emitting, so a handler can start the next request at once.
 */
#include "FakeFrameSource.h"

#include <QColor>
#include <QTimer>

namespace velumo {

QColor FakeFrameSource::pictureColour(MediaTime position) {
    // Integer division truncates to the whole second, so 2.5 s gives second 2 and hue 94, while 3
    // s gives hue 141.
    const long long second = position / kUnitsPerSecond;
    return QColor::fromHsv(static_cast<int>((second * 47) % 360), 255, 255);
}

bool FakeFrameSource::start(const Request& request) {
    // Refuses a second request while one runs, and any request without a player, loaded media or a
    // non-empty size; a refused request is not added to `requests`.
    if (refuse || m_running || !request.player || request.player->fileName().isEmpty() ||
        request.size.isEmpty())
        return false;
    requests.append(request);
    m_running = true;
    if (request.seekTo)
        request.player->setCurrentTime(*request.seekTo);
    // Read after the seek, so the picture's position is the player's clamped target rather than
    // the requested value.
    m_position = request.player->currentTime();
    m_dropped = connect(request.player, &IMediaPlayer::stateChanged, this, [this](MediaState s) {
        if (s == MediaState::Unavailable)
            cancelAsMediaChanged();
    });
    m_loaded =
        connect(request.player, &IMediaPlayer::loaded, this, [this] { cancelAsMediaChanged(); });
    if (onStart)
        onStart(request);
    if (autoAnswer)
        QTimer::singleShot(0, this, [this] { answer(); });
    return true;
}

void FakeFrameSource::cancel() {
    finish();
}

void FakeFrameSource::finish() {
    m_running = false;
    disconnect(m_dropped);
    disconnect(m_loaded);
}

void FakeFrameSource::answer() {
    if (!m_running)
        return;
    // start() appends only the request it accepts and sets running, so while running the last
    // entry is the current request.
    const Request& request = requests.last();
    // A drop the player has not announced yet.
    if (request.player->state() == MediaState::Unavailable) {
        cancelAsMediaChanged();
        return;
    }
    finish();
    Result result;
    if (picture) {
        result.image = picture(request, m_position);
    } else {
        result.image = QImage(request.size, QImage::Format_RGB32);
        result.image.fill(request.player->videoSize().isEmpty() ? QColor(Qt::black)
                                                                : pictureColour(m_position));
    }
    result.position = m_position;
    emit taken(result);
}

void FakeFrameSource::cancelAsMediaChanged() {
    if (!m_running)
        return;
    finish();
    emit cancelled();
}

} // namespace velumo
