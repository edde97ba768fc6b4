#pragma once

#include "platform/api/IAudioMeter.h"

#include <QObject>
#include <QTimer>

namespace velumo {

// Values 0..100 of the two level bars for `peaks`: each peak x 100, rounded
// to the nearest integer (halves to even).
struct LevelBarValues {
    int left = 0;
    int right = 0;
};
LevelBarValues levelBarValues(PeakLevels peaks);

// Feeds the level bars from the audio meter, and lets the meter timer rest
// while the device is silent. While sound is measured, every tick of
// `timer` (the 100 ms meter timer) reads the meter and reports the bar
// values. After kQuietTicks ticks in a row with both peaks below
// kAudiblePeak the bars are set to 0 and the timer stops; the meter's
// notice of sound then reads it at once and starts the timer again. With no
// meter the bars stay at 0 and the timer never runs. Another owner may stop
// and restart the timer meanwhile (a command that holds the timers). GUI
// thread only; the meter must outlive this object.
class LevelMeter : public QObject {
    Q_OBJECT
public:
    // The smallest peak that shows on a bar (as 1 of 100 after rounding).
    static constexpr float kAudiblePeak = 0.005f;
    static constexpr int kQuietTicks = 5;

    LevelMeter(IAudioMeter* meter, QTimer& timer, QObject* parent = nullptr);
    ~LevelMeter() override;
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    // Reads the meter now and keeps reading on the timer until it is quiet.
    void start();

signals:
    // Values 0..100 of the left and right bars.
    void barsChanged(int left, int right);

private:
    void tick();
    void rest();

    IAudioMeter* m_meter;
    QTimer& m_timer;
    int m_quietTicks = 0;
};

} // namespace velumo
