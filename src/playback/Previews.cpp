#include "playback/Previews.h"

#include "playback/PlaylistCommands.h"

#include <QTimer>

#include <cmath>
#include <utility>

namespace velumo {

namespace {

// Switches `timer` on; a timer already running keeps its phase.
void switchOn(QTimer& timer) {
    if (!timer.isActive())
        timer.start();
}

} // namespace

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
    connect(&m_d.player, &IMediaPlayer::loaded, this, [this] {
        if (m_loading && m_d.player.fileName() == m_d.state.previewFile) {
            m_loading = false;
            startPlaying();
        }
    });
    connect(&m_d.player, &IMediaPlayer::loadFailed, this, &ListPreview::loadFailed);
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
    // reloads.
    if (path != m_d.state.previewFile) {
        m_d.state.previewFile = path;
        m_loading = true;
        m_d.player.loadAsync(path);
        return;
    }
    if (!m_loading)
        startPlaying();
}

void ListPreview::startPlaying() {
    m_d.player.setVolume(0.0f);
    m_d.player.play();
    switchOn(m_d.timer);
}

void ListPreview::loadFailed(const QString& path) {
    // The failed load left the player empty and forgot the file previewed
    // before: the next move over this entry tries again, and a move back to
    // the earlier one loads it again.
    if (!m_loading || path != m_d.state.previewFile)
        return;
    m_loading = false;
    m_d.state.previewFile.clear();
}

void ListPreview::leave() {
    m_loading = false;
    m_d.player.clear();
    m_d.timer.stop();
    m_d.state.previewFile.clear();
}

void ListPreview::showTime() {
    emit timeShown(m_d.timeText.write(m_d.player.currentTime()));
}

SeekPreview::SeekPreview(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    connect(&m_d.timer, &QTimer::timeout, this, &SeekPreview::showTime);
    connect(&m_d.player, &IMediaPlayer::loaded, this, &SeekPreview::loaded);
    connect(&m_d.player, &IMediaPlayer::loadFailed, this, [this](const QString& path) {
        if (m_loading && path == m_path) {
            m_loading = false;
            m_pendingSeek.reset();
        }
    });
}

void SeekPreview::enter(const std::optional<QString>& selectedEntry) {
    if (!m_d.windowVisible() || !selectedEntry)
        return;
    m_path = *selectedEntry;
    m_loading = true;
    m_pendingSeek.reset();
    m_d.player.loadAsync(m_path);
}

void SeekPreview::loaded() {
    if (!m_loading || m_d.player.fileName() != m_path)
        return;
    m_loading = false;
    switchOn(m_d.timer);
    emit nameShown(namePart(m_path));
    emit captionShown(m_path);
    if (const std::optional<MediaTime> t = std::exchange(m_pendingSeek, std::nullopt))
        seekTo(*t);
}

void SeekPreview::moveOver(double barSeconds, double x, double width) {
    if (!m_d.windowVisible())
        return;
    const MediaTime t = seekPreviewTime(barSeconds, x, width);
    if (m_loading)
        m_pendingSeek = t;
    else
        seekTo(t);
}

void SeekPreview::seekTo(MediaTime t) {
    m_d.player.setVolume(0.0f);
    m_d.player.setCurrentTime(t);
    m_d.player.play();
}

void SeekPreview::leave() {
    if (!m_d.windowVisible())
        return;
    m_loading = false;
    m_pendingSeek.reset();
    m_path.clear();
    m_d.player.clear();
    m_d.timer.stop();
}

void SeekPreview::showTime() {
    if (m_d.windowVisible())
        emit timeShown(m_d.timeText.write(m_d.player.currentTime()));
}

} // namespace velumo
