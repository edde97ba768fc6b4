#pragma once

#include "platform/IAudioMeter.h"

namespace velumo {

// An audio meter whose peaks a test sets. Like the real one it never
// blocks; a one-channel device is modelled by setting both peaks alike.
class FakeAudioMeter final : public IAudioMeter {
public:
    PeakLevels peaks() const override {
        ++reads;
        return levels;
    }

    PeakLevels levels;
    mutable int reads = 0;
};

} // namespace velumo
