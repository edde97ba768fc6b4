#pragma once

#include "platform/api/IAudioMeter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct pa_mainloop;

namespace velumo {

// The audio meter on a PulseAudio server (also what PipeWire serves): reads
// the peaks of the default sink's monitor source as the server measures
// them (its peak detection, at kPeakRate peaks a second) and reports the
// highest of each of the first two channels over the latest 100 ms.
//
// All talk with the server runs on a thread of the meter's own, since a
// hung server blocks libpulse calls for up to 30 s. That thread hands the
// latest peaks over through an atomic; peaks() only reads it. The thread
// follows a change of the default sink and its state: while the sink plays
// nothing (idle or suspended) the monitor stream is corked, so neither the
// server nor the meter wakes for silence, and the sink may still suspend.
// When the server goes away or cannot be reached it watches (inotify) for
// the server's socket file to be made and tries again at once when it is;
// besides, it tries again after 1 s, then after twice as long each time, up
// to a minute (the only retries for a server reached otherwise than by a
// socket file). The thread sleeps in between. The destructor stops the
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
    void watchForSound(float threshold, std::function<void()> handler) override;
    void cancelSoundWatch() override;

    // Peaks older than this are no longer reported (the sink has gone quiet
    // or suspended, or the server has stopped answering).
    static constexpr std::chrono::milliseconds kStaleAfter{300};
    // Peaks a second asked of the server, one message each. Each covers
    // 100 ms, as the reader's windows do; a higher rate would lower the
    // latency of the sink that the monitor asks for below what players ask
    // (mpv about 60 ms), and the whole server would wake more often.
    static constexpr unsigned kPeakRate = 10;
    // Waits between attempts to reach a server.
    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLongestRetry{60000};

    // The socket file through which the server at `server` (as the
    // constructor takes it) is reached: the path of its first "unix:" or
    // absolute entry; for no server, the same of $PULSE_SERVER when set,
    // else $PULSE_RUNTIME_PATH/native, else $XDG_RUNTIME_DIR/pulse/native.
    // Empty when the server is reached otherwise (over the network) or no
    // such place is known.
    static std::string serverSocketPath(const std::string& server);

private:
    class Session;
    friend class Session;
    class SocketWatch;

    void run();
    // Publishes the peaks of the latest 100 ms and gives an armed notice of
    // sound; called on the meter thread.
    void publish(float left, float right);
    void publishSilence();

    std::string m_server;
    // Two floats' bits (left in the low half) and the steady-clock time of
    // publication in nanoseconds.
    std::atomic<std::uint64_t> m_peaks{0};
    std::atomic<std::int64_t> m_publishedAt{0};

    std::mutex m_watchMutex; // guards the notice of sound; held while it runs
    float m_soundThreshold = 0.0f;
    std::function<void()> m_soundHandler;

    // Waits until the meter stops (false), the server's socket file is made
    // (true), or `delay` has passed (false).
    bool waitForServer(SocketWatch& watch, std::chrono::milliseconds delay);

    std::atomic<bool> m_stop{false};
    int m_stopEvent = -1; // an eventfd that the destructor signals
    std::mutex m_mutex;   // guards m_mainloop
    pa_mainloop* m_mainloop = nullptr;
    std::thread m_thread;
};

} // namespace velumo
