#pragma once

#include <functional>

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

    // Arms one notice of sound: `handler` is called once, as soon as a peak
    // of at least `threshold` is measured in either channel, or within this
    // call when the latest peaks already reach it. It runs on a thread of
    // the meter's own or on the caller's; it must return quickly and must
    // not call the meter. A later call replaces a notice still armed. Lets a
    // reader rest while the device is silent instead of polling peaks().
    virtual void watchForSound(float threshold, std::function<void()> handler) = 0;
    // Disarms the notice; once this returns its handler is not called.
    virtual void cancelSoundWatch() = 0;
};

} // namespace velumo
