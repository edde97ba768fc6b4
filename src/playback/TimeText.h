#pragma once

#include "IClock.h"
#include "IMediaPlayer.h"
#include "MediaTime.h"
#include "PlayerState.h"

class QLineEdit;

namespace velumo {

// h, m and s of `tim` as "%.2d<sep>%.2d<sep>%.2d": whole seconds cut toward
// zero, each part with its own sign, hours not wrapped.
QString formatHms(MediaTime tim, QChar separator);

// Writes media times into the main window's time boxes and rebuilds the
// name stems `snapName` and `chapName` on every call.
class TimeWriter {
public:
    TimeWriter(PlayerState& state, const IMediaPlayer& mainPlayer, const IClock& clock)
        : m_state(state), m_main(mainPlayer), m_clock(clock) {}

    // Writes `tim` as hh:mm:ss into `box`. The box named "edNow" also gets
    // the time left of the main player's file as its tooltip.
    void timeKaku(QLineEdit& box, MediaTime tim);

private:
    PlayerState& m_state;
    const IMediaPlayer& m_main;
    const IClock& m_clock;
};

} // namespace velumo
