#include "playback/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace velumo {

LevelBarValues levelBarValues(PeakLevels peaks) {
    const auto bar = [](float peak) {
        return static_cast<int>(std::nearbyint(std::clamp(peak, 0.0f, 1.0f) * 100.0f));
    };
    return {bar(peaks.left), bar(peaks.right)};
}

LevelMeter::LevelMeter(IAudioMeter* meter, QTimer& timer, QObject* parent)
    : QObject(parent), m_meter(meter), m_timer(timer) {
    connect(&m_timer, &QTimer::timeout, this, &LevelMeter::tick);
}

LevelMeter::~LevelMeter() {
    if (m_meter)
        m_meter->cancelSoundWatch();
}

void LevelMeter::start() {
    if (!m_meter) {
        emit barsChanged(0, 0);
        return;
    }
    m_meter->cancelSoundWatch();
    m_quietTicks = 0;
    tick(); // a first quiet read never rests
    if (!m_timer.isActive())
        m_timer.start();
}

void LevelMeter::tick() {
    const PeakLevels peaks = m_meter->peaks();
    const LevelBarValues bars = levelBarValues(peaks);
    emit barsChanged(bars.left, bars.right);
    if (peaks.left >= kAudiblePeak || peaks.right >= kAudiblePeak)
        m_quietTicks = 0;
    else if (++m_quietTicks >= kQuietTicks)
        rest();
}

void LevelMeter::rest() {
    m_timer.stop();
    emit barsChanged(0, 0);
    // The notice comes on the meter's thread: start again on this one. It is
    // never given once the destructor has cancelled it, so `this` is alive
    // when the call is posted; a posted call dies with the object.
    m_meter->watchForSound(kAudiblePeak, [this] {
        QMetaObject::invokeMethod(this, &LevelMeter::start, Qt::QueuedConnection);
    });
}

} // namespace velumo
