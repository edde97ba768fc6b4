#include "Previews.h"

#include "PlaylistCommands.h"

#include <QTimer>

#include <cmath>

namespace velumo {

QPoint viewWindowPosition(QPointF pointer) {
    return {static_cast<int>(std::trunc(pointer.x())), static_cast<int>(std::trunc(pointer.y()))};
}

MediaTime seekPreviewTime(double barSeconds, double x, double width) {
    if (!(width > 0.0))
        return 0;
    return mediaTimeFromSeconds(barSeconds * x / width);
}

ListPreview::ListPreview(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    connect(&m_d.timer, &QTimer::timeout, this, &ListPreview::showTime);
}

void ListPreview::enter() {
    m_d.state.previewFile.clear();
}

void ListPreview::moveOver(const std::optional<QString>& entry) {
    if (!entry)
        return;
    const QString& path = *entry;
    emit nameShown(namePart(path));
    // A load starts the file from its beginning: only a change of entry
    // reloads. A failed load leaves the player empty and forgets the file
    // previewed before, so that the next move over this entry tries again
    // and a move back to the earlier one loads it again.
    if (path != m_d.state.previewFile && !m_d.player.load(path)) {
        m_d.state.previewFile.clear();
        return;
    }
    m_d.player.setVolume(0.0f);
    m_d.player.play();
    m_d.timer.start();
    m_d.state.previewFile = path;
}

void ListPreview::leave() {
    m_d.player.clear();
    m_d.timer.stop();
    m_d.state.previewFile.clear();
}

void ListPreview::showTime() {
    emit timeShown(m_d.timeText.write(m_d.player.currentTime()));
}

SeekPreview::SeekPreview(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    connect(&m_d.timer, &QTimer::timeout, this, &SeekPreview::showTime);
}

void SeekPreview::enter(const std::optional<QString>& selectedEntry) {
    if (!m_d.windowVisible() || !selectedEntry)
        return;
    const QString& path = *selectedEntry;
    if (!m_d.player.load(path))
        return;
    m_d.timer.start();
    emit nameShown(namePart(path));
    emit captionShown(path);
}

void SeekPreview::moveOver(double barSeconds, double x, double width) {
    if (!m_d.windowVisible())
        return;
    m_d.player.setVolume(0.0f);
    m_d.player.setCurrentTime(seekPreviewTime(barSeconds, x, width));
    m_d.player.play();
}

void SeekPreview::leave() {
    if (!m_d.windowVisible())
        return;
    m_d.player.clear();
    m_d.timer.stop();
}

void SeekPreview::showTime() {
    if (m_d.windowVisible())
        emit timeShown(m_d.timeText.write(m_d.player.currentTime()));
}

} // namespace velumo
