#include "playback/Transport.h"

#include <QTimer>

namespace velumo {

namespace {

// How long a still picture is shown before the list moves on.
constexpr int kStillPictureMs = 5000;

double toSeconds(MediaTime t) {
    return static_cast<double>(t) / static_cast<double>(kUnitsPerSecond);
}

} // namespace

Transport::Transport(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    connect(&m_d.commands, &PlaylistCommands::fileStarted, this, [this] {
        m_stillShownMs = 0;
        // Loaded paused (a stop was asked for during the load): the
        // position is shown once, and the transport rests.
        if (m_c.mainPlayer.state() == MediaState::Stopped)
            follow();
    });
}

void Transport::tick() {
    // A load on its way has neither an end nor a position to follow.
    if (m_d.commands.loadPending()) {
        emit titleDue();
        return;
    }
    if (m_advancePending)
        advance();
    else
        follow();
    emit titleDue();
}

void Transport::advance() {
    Playlist& list = m_c.playlist;
    if (list.isEmpty()) {
        // Every entry was removed while the last file played: there is
        // nothing to advance to, so the transport comes to rest.
        m_advancePending = false;
        m_d.timer.stop();
        return;
    }
    list.setPlayIndex(list.playIndex() + 1 > list.count() - 1 ? 0 : list.playIndex() + 1);
    // The advance does not scroll the list.
    list.selectInPlace(list.playIndex());
    const QString entry = list.at(list.playIndex());
    if (!isPresent(entry))
        return;
    // Tried once: a failure leaves the advance pending for the next tick.
    m_advancePending = false;
    m_d.commands.loadAndPlay(entry, [this](bool loaded) {
        if (!loaded)
            m_advancePending = true;
    });
}

void Transport::step(int direction) {
    m_stepDirection = direction < 0 ? -1 : 1;
    m_stepsLeft = m_c.playlist.count();
    tryStep();
}

void Transport::tryStep() {
    Playlist& list = m_c.playlist;
    while (m_stepsLeft > 0 && !list.isEmpty()) {
        --m_stepsLeft;
        const int count = list.count();
        if (m_stepDirection > 0)
            list.setPlayIndex(list.playIndex() + 1 > count - 1 ? 0 : list.playIndex() + 1);
        else
            list.setPlayIndex(list.playIndex() - 1 < 0 ? count - 1 : list.playIndex() - 1);
        list.selectInPlace(list.playIndex());
        const QString entry = list.at(list.playIndex());
        if (!isPresent(entry))
            continue;
        m_d.commands.loadAndPlay(entry, [this](bool loaded) {
            if (loaded)
                // The step has found its entry, as an advance at the end of
                // a file does.
                m_advancePending = false;
            else
                tryStep();
        });
        return;
    }
}

void Transport::follow() {
    IMediaPlayer& player = m_c.mainPlayer;
    // A thumb held by the user stays where the pointer has it; the release
    // then reports the one change that seeks.
    if (!m_d.slider.held()) {
        const SliderGate::Guard guard = m_d.slider.guard();
        emit sliderFollowed(toSeconds(player.currentTime()));
    }
    emit barFollowed(toSeconds(player.currentTime()));
    const MediaTime now = player.currentTime();
    const QString text = m_c.timeText.write(now);
    emit currentTimeWritten(text, m_c.timeText.remainingHint(now));
    // An empty player counts as ended (0 = 0), and so does one that lost its
    // media: the list moves on. A loaded file without a known length (a
    // still image, a stream) has no end.
    const MediaTime duration = player.duration();
    if (duration == player.currentTime() &&
        (duration > 0 || player.state() == MediaState::Unavailable)) {
        player.clear();
        m_advancePending = true;
        return;
    }
    // A still picture is shown for a while as it plays, then the list moves
    // on; a list of nothing else keeps it shown.
    if (player.isStillPicture() && player.state() == MediaState::Playing &&
        m_stillShownMs < kStillPictureMs) {
        m_stillShownMs += m_d.timer.interval();
        if (m_stillShownMs >= kStillPictureMs && m_c.playlist.count() > 1) {
            player.clear();
            m_advancePending = true;
        }
    }
}

} // namespace velumo
