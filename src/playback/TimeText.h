#pragma once

#include "IClock.h"
#include "IMediaPlayer.h"
#include "MediaTime.h"
#include "PlayerState.h"

namespace velumo {

// h, m and s of `tim` as "%.2d<sep>%.2d<sep>%.2d": whole seconds cut toward
// zero, each part with its own sign, hours not wrapped.
QString formatHms(MediaTime tim, QChar separator);

// Turns media times into the text of the time boxes and rebuilds the name
// stems `snapName` and `chapName` on every write.
class TimeText {
public:
    TimeText(PlayerState& state, const IMediaPlayer& mainPlayer, const IClock& clock)
        : m_state(state), m_main(mainPlayer), m_clock(clock) {}

    // `tim` as hh:mm:ss; rebuilds the name stems from the playing file's
    // stem, `tim` and the clock.
    QString write(MediaTime tim);
    // "残り=hh:mm:ss": the time left after `tim` in the main player's file.
    QString remainingHint(MediaTime tim) const;

private:
    PlayerState& m_state;
    const IMediaPlayer& m_main;
    const IClock& m_clock;
};

} // namespace velumo
