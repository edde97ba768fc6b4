#pragma once

#include "platform/api/IAudioMeter.h"

#include <functional>
#include <utility>

namespace velumo {

// An audio meter whose peaks a test sets. Like the real one it never
// blocks; a one-channel device is modelled by setting both peaks alike. The
// notice of sound is given on the test's thread, from setLevels() or from
// watchForSound() itself.
class FakeAudioMeter final : public IAudioMeter {
public:
    PeakLevels peaks() const override {
        ++reads;
        return levels;
    }

    void watchForSound(float threshold, std::function<void()> handler) override {
        m_threshold = threshold;
        m_handler = std::move(handler);
        notifyIfSounding();
    }
    void cancelSoundWatch() override { m_handler = nullptr; }

    // New peaks, as the device's sound changes: gives an armed notice when
    // they reach its threshold.
    void setLevels(PeakLevels peaks) {
        levels = peaks;
        notifyIfSounding();
    }

    bool watching() const { return static_cast<bool>(m_handler); }

    PeakLevels levels;
    mutable int reads = 0;

private:
    void notifyIfSounding() {
        if (m_handler && (levels.left >= m_threshold || levels.right >= m_threshold))
            std::exchange(m_handler, nullptr)();
    }

    float m_threshold = 0.0f;
    std::function<void()> m_handler;
};

} // namespace velumo
