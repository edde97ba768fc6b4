/*
 * Serves a request in one of two ways: with no seek, a zero-interval single-shot timer renders the
 * player's current frame on the next turn of the event loop; with a seek, the player's own
 * FrameGrabber seeks and renders off screen. Only one request runs at a time, since busy() holds
 * while a grabber is active or a current-frame request waits on the timer. Each player gets at
 * most one grabber, made on first use and deleted with its player or with this source. Signals
 * from a grabber count only while it is the active one.
 */
#include "platform/mpv/PlayerFrameSource.h"

namespace velumo {

PlayerFrameSource::PlayerFrameSource(QObject* parent) : IFrameSource(parent) {
    m_currentTimer.setSingleShot(true);
    m_currentTimer.setInterval(0);
    connect(&m_currentTimer, &QTimer::timeout, this, &PlayerFrameSource::takeCurrent);
}

PlayerFrameSource::~PlayerFrameSource() {
    qDeleteAll(m_grabbers);
}

bool PlayerFrameSource::busy() const {
    return m_active || m_currentOf;
}

FrameGrabber& PlayerFrameSource::grabberFor(IMediaPlayer& player) {
    // Indexing the hash by reference inserts a null entry for a new player, which the branch below
    // fills in.
    FrameGrabber*& grabber = m_grabbers[&player];
    if (!grabber) {
        grabber = new FrameGrabber(player, nullptr);
        FrameGrabber* made = grabber;
        connect(made, &FrameGrabber::grabbed, this,
                [this, made](const FrameGrabber::Result& r) { onGrabbed(made, r); });
        connect(made, &FrameGrabber::cancelled, this, [this, made] { onGrabberCancelled(made); });
        // The player's pointer is captured by value, because the object is being destroyed when
        // this runs; take() removes the entry so a later request makes a new grabber.
        connect(&player, &QObject::destroyed, this, [this, p = &player] {
            FrameGrabber* gone = m_grabbers.take(p);
            if (gone == m_active)
                m_active = nullptr;
            delete gone;
        });
    }
    return *grabber;
}

bool PlayerFrameSource::start(const Request& request) {
    if (busy() || !request.player || request.player->state() == MediaState::Unavailable ||
        request.size.isEmpty())
        return false;
    if (!request.seekTo) {
        m_currentOf = request.player;
        m_size = request.size;
        m_currentTimer.start();
        return true;
    }
    FrameGrabber& grabber = grabberFor(*request.player);
    FrameGrabber::Shot shot;
    shot.time = *request.seekTo;
    shot.size = request.size;
    shot.stepTimeout = request.timeout;
    if (!grabber.start(shot))
        return false;
    m_active = &grabber;
    // The player reports the sought position, clamped to its media, at once.
    m_position = request.player->currentTime();
    return true;
}

void PlayerFrameSource::cancel() {
    m_currentTimer.stop();
    m_currentOf = nullptr;
    if (m_active)
        m_active->cancel();
    m_active = nullptr;
}

void PlayerFrameSource::onGrabbed(FrameGrabber* grabber, const FrameGrabber::Result& result) {
    // A grabber left behind by cancel() or a player's destruction may still report; its result is
    // dropped.
    if (grabber != m_active)
        return;
    m_active = nullptr;
    // The position is the one read when the request started, not one read now.
    emit taken(Result{result.image, m_position, result.timedOut});
}

void PlayerFrameSource::onGrabberCancelled(FrameGrabber* grabber) {
    if (grabber != m_active)
        return;
    m_active = nullptr;
    emit cancelled();
}

void PlayerFrameSource::takeCurrent() {
    IMediaPlayer* player = m_currentOf;
    m_currentOf = nullptr;
    // m_currentOf is a QPointer, so a player destroyed while the timer waited reads as null here
    // and the request is cancelled.
    if (!player || player->state() == MediaState::Unavailable) {
        emit cancelled();
        return;
    }
    Result result;
    result.position = player->currentTime();
    result.image = player->renderFrame(m_size);
    // A failed render still yields an image of the requested size, filled with black.
    if (result.image.isNull()) {
        result.image = QImage(m_size, QImage::Format_RGB32);
        result.image.fill(Qt::black);
    }
    emit taken(result);
}

} // namespace velumo
