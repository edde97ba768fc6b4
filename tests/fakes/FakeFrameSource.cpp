#include "FakeFrameSource.h"

#include <QColor>
#include <QTimer>

namespace velumo {

QColor FakeFrameSource::pictureColour(MediaTime position) {
    const long long second = position / kUnitsPerSecond;
    return QColor::fromHsv(static_cast<int>((second * 47) % 360), 255, 255);
}

bool FakeFrameSource::start(const Request& request) {
    if (refuse || m_running || !request.player || request.player->fileName().isEmpty() ||
        request.size.isEmpty())
        return false;
    requests.append(request);
    m_running = true;
    if (request.seekTo)
        request.player->setCurrentTime(*request.seekTo);
    m_position = request.player->currentTime();
    if (onStart)
        onStart(request);
    if (autoAnswer)
        QTimer::singleShot(0, this, [this] { answer(); });
    return true;
}

void FakeFrameSource::answer() {
    if (!m_running)
        return;
    m_running = false;
    const Request& request = requests.last();
    Result result;
    if (picture) {
        result.image = picture(request, m_position);
    } else {
        result.image = QImage(request.size, QImage::Format_RGB32);
        result.image.fill(pictureColour(m_position));
    }
    result.position = m_position;
    emit taken(result);
}

void FakeFrameSource::cancelAsMediaChanged() {
    if (!m_running)
        return;
    m_running = false;
    emit cancelled();
}

} // namespace velumo
