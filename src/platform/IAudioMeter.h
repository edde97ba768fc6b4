#pragma once

namespace velumo {

// Peak levels of the first two channels, 0..1 each.
struct PeakLevels {
    float left = 0.0f;
    float right = 0.0f;
};

// The output level of the default audio device: what the device plays,
// whatever program plays it.
class IAudioMeter {
public:
    virtual ~IAudioMeter() = default;

    // The peaks of the latest 100 ms measured. Never blocks, whatever state
    // the audio server is in; callable from the GUI thread at any rate.
    // Both 0 without a server or device, or while no sound data arrives. A
    // device with one channel reports it in both.
    virtual PeakLevels peaks() const = 0;
};

} // namespace velumo
