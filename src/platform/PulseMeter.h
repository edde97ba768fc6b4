#pragma once

#include "platform/IAudioMeter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct pa_mainloop;

namespace velumo {

// The audio meter on a PulseAudio server (also what PipeWire serves): reads
// the monitor source of the default sink as float samples and measures the
// peak of each of the first two channels over every 100 ms of sound.
//
// All talk with the server runs on a thread of the meter's own, since a
// hung server blocks libpulse calls for up to 30 s. That thread hands the
// latest peaks over through an atomic; peaks() only reads it. The thread
// follows a change of the default sink and, when the server goes away or
// cannot be reached, tries again every second. The destructor stops the
// thread and waits for it (it never waits for the server).
class PulseMeter final : public IAudioMeter {
public:
    // `server`: a server address as libpulse takes it; empty for the
    // default one (PULSE_SERVER and the usual places).
    explicit PulseMeter(const char* server = nullptr);
    ~PulseMeter() override;
    PulseMeter(const PulseMeter&) = delete;
    PulseMeter& operator=(const PulseMeter&) = delete;

    PeakLevels peaks() const override;

    // Peaks older than this are no longer reported (the sink has gone quiet
    // or suspended, or the server has stopped answering).
    static constexpr std::chrono::milliseconds kStaleAfter{300};

private:
    class Session;
    friend class Session;

    void run();
    // Publishes one 100 ms window's peaks; called on the meter thread.
    void publish(float left, float right);
    void publishSilence();

    std::string m_server;
    // Two floats' bits (left in the low half) and the steady-clock time of
    // publication in nanoseconds.
    std::atomic<std::uint64_t> m_peaks{0};
    std::atomic<std::int64_t> m_publishedAt{0};

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards m_mainloop and the wait between attempts
    std::condition_variable m_wake;
    pa_mainloop* m_mainloop = nullptr;
    std::thread m_thread;
};

} // namespace velumo
