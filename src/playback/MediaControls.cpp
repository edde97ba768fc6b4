/*
 * Turns the desktop's media-control requests into playlist, transport, player and volume commands,
 * and publishes the player's status, track, seek position, volume and abilities back to the
 * desktop. Requests that change the file, position or play state go through whenFree, which runs
 * them at once or queues them while held. runWaiting drains that queue from the event loop. State
 * changes are merged by schedulePublish into one queued publishState, which waits while a load is
 * pending.
 */
#include "playback/MediaControls.h"

#include <QAbstractItemModel>

#include <cmath>

namespace velumo {

namespace {

// Playing stays Playing, a Stopped player shows as Paused, and Unavailable (or any value the
// switch does not list) falls through to Stopped.
DesktopStatus statusOf(MediaState state) {
    switch (state) {
    case MediaState::Playing:
        return DesktopStatus::Playing;
    case MediaState::Stopped:
        return DesktopStatus::Paused;
    case MediaState::Unavailable:
        break;
    }
    return DesktopStatus::Stopped;
}

} // namespace

MediaControls::MediaControls(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    IDesktopControls& desktop = m_d.desktop;
    // Arguments such as offset, position and path are captured by value, so a request queued while
    // held keeps the value it came with.
    connect(&desktop, &IDesktopControls::playPauseRequested, this,
            [this] { whenFree([this] { playPause(); }); });
    connect(&desktop, &IDesktopControls::playRequested, this,
            [this] { whenFree([this] { play(); }); });
    connect(&desktop, &IDesktopControls::pauseRequested, this,
            [this] { whenFree([this] { pause(); }); });
    connect(&desktop, &IDesktopControls::stopRequested, this,
            [this] { whenFree([this] { stop(); }); });
    connect(&desktop, &IDesktopControls::nextRequested, this,
            [this] { whenFree([this] { next(); }); });
    connect(&desktop, &IDesktopControls::previousRequested, this,
            [this] { whenFree([this] { previous(); }); });
    connect(&desktop, &IDesktopControls::seekByRequested, this,
            [this](MediaTime offset) { whenFree([this, offset] { seekBy(offset); }); });
    connect(&desktop, &IDesktopControls::positionRequested, this,
            [this](MediaTime position) { whenFree([this, position] { setPosition(position); }); });
    connect(&desktop, &IDesktopControls::openRequested, this,
            [this](const QString& path) { whenFree([this, path] { open(path); }); });
    // Volume bypasses whenFree and acts at once, even while held.
    connect(&desktop, &IDesktopControls::volumeRequested, this, &MediaControls::setVolume);

    IMediaPlayer& player = m_c.mainPlayer;
    // The desktop pulls the position from this callback, which holds the player by reference.
    desktop.setPositionSource([&player] { return player.currentTime(); });
    connect(&player, &IMediaPlayer::stateChanged, this, &MediaControls::schedulePublish);
    // A finished seek is announced with the player's current time, not the requested target.
    connect(&player, &IMediaPlayer::seekFinished, this,
            [this] { m_d.desktop.publishSeek(m_c.mainPlayer.currentTime()); });
    connect(&m_d.commands, &PlaylistCommands::fileStarted, this, [this] {
        // The track goes out at once, and the status only later from the queued publish, so the
        // desktop knows the file before its status.
        m_d.desktop.publishTrack({m_d.commands.playing().path, m_c.mainPlayer.duration()});
        schedulePublish();
    });
    connect(&m_d.commands, &PlaylistCommands::loadFailed, this, &MediaControls::schedulePublish);
    // A file on its way can be paused (it then loads paused) or played.
    connect(&m_d.commands, &PlaylistCommands::loading, this, &MediaControls::publishAbilities);
    connect(&m_d.commands, &PlaylistCommands::loadDropped, this, &MediaControls::schedulePublish);
    connect(&m_d.volume, &VolumeControl::rotationChanged, this, [this](float degrees) {
        m_d.desktop.publishVolume(degrees / VolumeControl::kFullTurn);
    });
    QAbstractItemModel* list = m_c.playlist.model();
    // Next and previous depend only on the list being non-empty, so every insert, removal or reset
    // republishes the abilities.
    connect(list, &QAbstractItemModel::rowsInserted, this, &MediaControls::publishAbilities);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &MediaControls::publishAbilities);
    connect(list, &QAbstractItemModel::modelReset, this, &MediaControls::publishAbilities);

    // The present status, volume and abilities are published at once, without waiting for a
    // change.
    desktop.publishStatus(statusOf(player.state()));
    desktop.publishVolume(m_d.volume.level());
    publishAbilities();
}

void MediaControls::setHeld(bool held) {
    if (held == m_held)
        return;
    m_held = held;
    // The queue is not run inline: runWaiting is posted, so queued requests run after the caller
    // returns.
    if (!held && !m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &MediaControls::runWaiting, Qt::QueuedConnection);
}

// Example: held with play queued, then released; a pause arriving before runWaiting runs is
// appended behind play.
void MediaControls::whenFree(std::function<void()> request) {
    // Behind requests still waiting, also once the hold has ended.
    if (m_held || !m_waiting.isEmpty())
        m_waiting.append(std::move(request));
    else
        request();
}

void MediaControls::runWaiting() {
    // Each request is removed before it runs, so one that re-enters whenFree appends behind the
    // rest; a hold set meanwhile stops the loop with the remainder kept.
    while (!m_held && !m_waiting.isEmpty()) {
        const std::function<void()> request = m_waiting.takeFirst();
        request();
    }
}

void MediaControls::schedulePublish() {
    // Three state changes in one pass of the event loop post a single publishState.
    if (m_publishQueued)
        return;
    m_publishQueued = true;
    QMetaObject::invokeMethod(this, &MediaControls::publishState, Qt::QueuedConnection);
}

void MediaControls::publishState() {
    // Cleared first so any later change posts a fresh publish.
    m_publishQueued = false;
    // A start is shown where it ends: the load's outcome publishes again.
    if (m_d.commands.loadPending())
        return;
    const MediaState state = m_c.mainPlayer.state();
    if (state == MediaState::Unavailable)
        m_d.desktop.publishTrack({});
    m_d.desktop.publishStatus(statusOf(state));
    publishAbilities();
}

void MediaControls::publishAbilities() {
    // A pending load counts as loaded, so play and pause stay offered while a file is on its way;
    // seeking also needs a positive duration.
    const bool loaded =
        m_c.mainPlayer.state() != MediaState::Unavailable || m_d.commands.loadPending();
    const bool listed = !m_c.playlist.isEmpty();
    m_d.desktop.publishAbilities(DesktopAbilities{
        .canGoNext = listed,
        .canGoPrevious = listed,
        .canPlay = loaded,
        .canPause = loaded,
        .canSeek = loaded && m_c.mainPlayer.duration() > 0,
    });
}

void MediaControls::playPause() {
    m_d.commands.togglePlay();
}

// Play, Pause and Stop also reach a file still loading: it plays or stays
// paused once loaded.
void MediaControls::play() {
    m_d.commands.play();
}

void MediaControls::pause() {
    // Pause goes through the stop command, and only when playing or loading.
    if (m_c.mainPlayer.state() == MediaState::Playing || m_d.commands.loadPending())
        m_d.commands.stop();
}

void MediaControls::stop() {
    m_d.commands.stop();
}

void MediaControls::next() {
    step(+1);
}

void MediaControls::previous() {
    step(-1);
}

void MediaControls::step(int direction) {
    m_d.transport.step(direction);
}

void MediaControls::seekBy(MediaTime offset) {
    IMediaPlayer& player = m_c.mainPlayer;
    if (player.state() != MediaState::Unavailable)
        player.setCurrentTime(player.currentTime() + offset);
}

void MediaControls::setPosition(MediaTime position) {
    IMediaPlayer& player = m_c.mainPlayer;
    // Both ends are inclusive: 0 and exactly the duration are accepted.
    if (player.state() != MediaState::Unavailable && position >= 0 && position <= player.duration())
        player.setCurrentTime(position);
}

void MediaControls::open(const QString& path) {
    if (!path.isEmpty())
        m_d.commands.addAndPlay(path);
}

void MediaControls::setVolume(double level) {
    // NaN and infinite levels are dropped.
    if (std::isfinite(level))
        m_d.volume.turnTo(level);
}

} // namespace velumo
