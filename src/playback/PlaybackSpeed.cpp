/*
 * Holds the session's speed for the main player, passing it on when set with media present and
 * again after each load, and emitting changed with a label.
 */
#include "playback/PlaybackSpeed.h"

#include "platform/api/IDesktopControls.h"

#include <algorithm>
#include <cmath>

namespace velumo {

PlaybackSpeed::PlaybackSpeed(const PlaybackContext& context, QObject* parent)
    : QObject(parent), m_player(context.mainPlayer) {
    // Each load starts at 1.
    connect(&m_player, &IMediaPlayer::loaded, this, [this] {
        if (m_speed != 1.0)
            m_player.setSpeed(m_speed);
    });
}

const QList<double>& PlaybackSpeed::menuValues() {
    static const QList<double> values = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    return values;
}

QString PlaybackSpeed::label() const {
    if (m_speed == 1.0)
        return QString();
    return QStringLiteral("×") + QString::number(m_speed, 'g', 4);
}

void PlaybackSpeed::set(double speed) {
    if (!std::isfinite(speed))
        return;
    speed = std::clamp(speed, kMin, kMax);
    // Clamped first, so a repeat or a value past a reached limit emits nothing.
    if (speed == m_speed)
        return;
    m_speed = speed;
    if (m_player.state() != MediaState::Unavailable)
        m_player.setSpeed(m_speed);
    emit changed(m_speed, label());
}

// 1.1 gives floor(4.4)+1 = 5, so 1.25; the 1e-9 keeps an exact 1.25 at step 5, giving 1.5.
void PlaybackSpeed::faster() {
    set((std::floor(m_speed / kStep + 1e-9) + 1.0) * kStep);
}

void PlaybackSpeed::slower() {
    set((std::ceil(m_speed / kStep - 1e-9) - 1.0) * kStep);
}

void PlaybackSpeed::reset() {
    set(1.0);
}

void bindDesktopRate(PlaybackSpeed& speed, IDesktopControls& desktop) {
    // The current rate is published first so the desktop starts in step.
    desktop.publishRate(speed.value());
    QObject::connect(&desktop, &IDesktopControls::rateRequested, &speed, &PlaybackSpeed::set);
    QObject::connect(&speed, &PlaybackSpeed::changed, &desktop,
                     [&desktop](double value) { desktop.publishRate(value); });
}

} // namespace velumo
