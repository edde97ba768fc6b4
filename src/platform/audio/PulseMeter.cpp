/*
 * Runs a thread of its own that connects to a PulseAudio server, records the default sink's
 * monitor source through the server's peak detection, and publishes each channel's highest
 * magnitude over the latest window into atomics that peaks() reads from any thread. run() repeats
 * attempts: each one arms a SocketWatch, makes a fresh pa_mainloop and Session, and iterates until
 * the session fails or a stop is asked for. It then publishes silence and waits, with a doubling
 * delay or until inotify reports the socket file. Session does all its work in libpulse callbacks:
 * context ready, then server info, then sink info, then openStream, with subscription events
 * driving the re-queries and the cork changes. The destructor sets m_stop, wakes the loop under
 * m_mutex and signals an eventfd, then joins the thread.
 */
#include "platform/audio/PulseMeter.h"

#include <pulse/pulseaudio.h>

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcMeter, "velumo.meter", QtWarningMsg)

namespace velumo {

namespace {

// Monotonic nanoseconds, used both for the publication stamp and for the staleness check in
// peaks(), so changes to the wall clock cannot make peaks look fresh or stale.
std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Peaks measured by the server that together cover 100 ms.
constexpr unsigned kPeaksPerWindow = PulseMeter::kPeakRate / 10;
// Guarantees at least one slot in m_recent and a whole number of peaks per window; with kPeakRate
// 10 the window holds exactly one peak.
static_assert(kPeaksPerWindow >= 1 && PulseMeter::kPeakRate % 10 == 0);
// A sink that cannot be monitored is asked for again after this delay.
constexpr pa_usec_t kRetryUsec = 1'000'000;

} // namespace

// One connection to the server, living on the meter thread inside one run
// of its main loop. Ends (failed()) when the connection is lost.
class PulseMeter::Session {
public:
    // pa_context_new may return null; start() and the destructor both check m_context. m_api is
    // borrowed from `loop`, which run() frees only after this Session has been destroyed.
    Session(PulseMeter& meter, pa_mainloop* loop) : m_meter(meter) {
        m_api = pa_mainloop_get_api(loop);
        m_context = pa_context_new(m_api, "Velumo level meter");
    }

    // The retry timer is freed first so onRetry cannot fire on a destroyed Session. The context
    // callbacks are cleared before disconnecting so that the resulting state change does not reach
    // onContextState.
    ~Session() {
        if (m_retry)
            m_api->time_free(m_retry);
        closeStream();
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }

    // Only starts the connection; readiness arrives later in onContextState. A false return makes
    // run() skip iterating and go straight to waiting. NOAUTOSPAWN means no server is ever
    // launched, and a null server lets libpulse pick its default.
    bool start(const char* server) {
        if (!m_context)
            return false;
        pa_context_set_state_callback(m_context, &Session::onContextState, this);
        pa_context_set_subscribe_callback(m_context, &Session::onSubscribe, this);
        if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            qCDebug(lcMeter, "no audio server: %s", pa_strerror(pa_context_errno(m_context)));
            return false;
        }
        return true;
    }

    bool failed() const { return m_failed; }
    // Whether the connection was ever ready.
    bool reached() const { return m_reached; }

private:
    // READY subscribes to server and sink events and asks for the default sink. FAILED or
    // TERMINATED sets m_failed, which ends run()'s iterate loop. Intermediate states (connecting,
    // authorizing) are ignored.
    static void onContextState(pa_context* c, void* self) {
        auto* s = static_cast<Session*>(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            s->m_reached = true;
            pa_operation_unref(
                pa_context_subscribe(c,
                                     static_cast<pa_subscription_mask_t>(
                                         PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
                                     nullptr, nullptr));
            s->askDefaultSink();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            qCDebug(lcMeter, "audio server connection ended: %s", pa_strerror(pa_context_errno(c)));
            s->m_failed = true;
            break;
        default:
            break;
        }
    }

    // Server events may mean a new default sink, so it is queried again. Sink events count only
    // for the monitored index, so none match while m_sinkIndex is PA_INVALID_INDEX. Removal closes
    // the stream and re-queries; a change fetches the sink's info to read its new state.
    static void onSubscribe(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                            void* self) {
        auto* s = static_cast<Session*>(self);
        // The event word carries the facility and the kind in separate bit fields, split out by
        // the two masks.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            s->askDefaultSink();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && index == s->m_sinkIndex) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                s->closeStream();
                s->askDefaultSink();
            } else if (kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
                // Perhaps its state: it started or stopped playing.
                pa_operation* op = pa_context_get_sink_info_by_index(s->m_context, index,
                                                                     &Session::onSinkState, s);
                if (op)
                    pa_operation_unref(op);
            }
        }
    }

    // A nonzero eol marks the end of the list or an error. The index check drops replies that
    // arrive after the stream has moved to another sink.
    static void onSinkState(pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* s = static_cast<Session*>(self);
        if (eol != 0 || !info || info->index != s->m_sinkIndex)
            return;
        s->m_sinkPlaying = info->state == PA_SINK_RUNNING;
        s->applyCork();
    }

    // A null operation (context not usable) is dropped silently; the answer arrives in
    // onServerInfo. Several requests may be in flight at once, and the m_stream checks downstream
    // absorb the duplicates.
    void askDefaultSink() {
        pa_operation* op = pa_context_get_server_info(m_context, &Session::onServerInfo, this);
        if (op)
            pa_operation_unref(op);
    }

    // Example: the default changes from sink A to B; the stream on A is closed, silence is
    // published, and B is looked up by name. When the reported name equals the current sink, the
    // server event concerned something else and nothing is done.
    static void onServerInfo(pa_context* c, const pa_server_info* info, void* self) {
        auto* s = static_cast<Session*>(self);
        const std::string sink = info && info->default_sink_name ? info->default_sink_name : "";
        if (sink.empty()) {
            s->closeStream();
            return;
        }
        if (s->m_stream && sink == s->m_sinkName)
            return;
        s->closeStream();
        pa_operation* op =
            pa_context_get_sink_info_by_name(c, sink.c_str(), &Session::onSinkInfo, self);
        if (op)
            pa_operation_unref(op);
    }

    // A negative eol means the lookup failed, for instance because the sink vanished between the
    // two queries, so it is tried again after kRetryUsec. The m_stream check ignores a second
    // reply when two lookups raced and one has already opened a stream.
    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* s = static_cast<Session*>(self);
        if (eol < 0) {
            s->retryLater();
            return;
        }
        if (eol > 0 || !info || s->m_stream)
            return;
        s->openStream(*info);
    }

    // A sink without a monitor or without channels is skipped with no retry. The stream's state is
    // recorded before connecting so that callbacks fired during the connection see it. The stream
    // starts corked when the sink is not running.
    void openStream(const pa_sink_info& sink) {
        if (!sink.monitor_source_name || sink.sample_spec.channels == 0)
            return;
        // The server's peak detection gives, per channel, the highest
        // magnitude over each 1/kPeakRate s as one float sample.
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = kPeakRate;
        spec.channels = sink.sample_spec.channels;
        // The sink's own channel map: no remixing, channel 0 and 1 are the
        // device's first two.
        m_stream = pa_stream_new(m_context, "peak", &spec, &sink.channel_map);
        if (!m_stream) {
            retryLater();
            return;
        }
        m_sinkName = sink.name;
        m_sinkIndex = sink.index;
        m_channels = spec.channels;
        m_sinkPlaying = sink.state == PA_SINK_RUNNING;
        m_corked = !m_sinkPlaying;
        // Clears peaks left from a previous sink so that they cannot enter the first window.
        resetWindow();
        pa_stream_set_state_callback(m_stream, &Session::onStreamState, this);
        pa_stream_set_read_callback(m_stream, &Session::onRead, this);
        // One peak per message, and a source latency of one peak's time.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        // One frame, for example 2 channels × 4 bytes = 8 bytes, so each read delivers a single
        // peak; the fields set to -1 take the server's defaults.
        attr.fragsize = static_cast<uint32_t>(pa_frame_size(&spec));
        // PEAK_DETECT makes the server send peaks instead of samples; ADJUST_LATENCY makes
        // fragsize set the latency. DONT_MOVE keeps the stream on this sink's monitor, so losing
        // it ends the stream and onStreamState retries. DONT_INHIBIT_AUTO_SUSPEND lets the sink
        // suspend while it is monitored.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT |
                                                    PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                    PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if (m_corked)
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
        // On failure the half-made stream is released and the default sink is asked for again
        // after the delay.
        if (pa_stream_connect_record(m_stream, sink.monitor_source_name, &attr, flags) < 0) {
            closeStream();
            retryLater();
        }
    }

    // Corks the stream while the sink plays nothing, uncorks it when it
    // plays.
    void applyCork() {
        // Acts only on a READY stream; onStreamState calls it again once the stream is ready.
        // Example: the sink goes from running to idle, so cork is true and differs from m_corked;
        // the stream is corked, the window cleared, and silence published so peaks() drops at once
        // instead of after kStaleAfter.
        if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return;
        const bool cork = !m_sinkPlaying;
        if (cork == m_corked)
            return;
        pa_operation* op = pa_stream_cork(m_stream, cork ? 1 : 0, nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
        // Set without waiting for the cork operation to complete.
        m_corked = cork;
        resetWindow();
        if (cork)
            m_meter.publishSilence();
    }

    // Does nothing when no stream is open. Callbacks are cleared before disconnecting so the
    // terminated state does not reach onStreamState, which would close again and schedule a retry.
    // Resetting the index makes onSubscribe ignore sink events until the next stream opens.
    void closeStream() {
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_sinkName.clear();
        m_sinkIndex = PA_INVALID_INDEX;
        m_meter.publishSilence();
    }

    // A failed or terminated stream is closed and the whole lookup is retried after kRetryUsec,
    // starting again from the default sink.
    static void onStreamState(pa_stream* stream, void* self) {
        auto* s = static_cast<Session*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            // The sink may have changed state while the stream was made.
            s->applyCork();
        } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            s->closeStream();
            s->retryLater();
        }
    }

    // Asks for the default sink again after a delay.
    void retryLater() {
        // At most one timer is pending; further calls while it waits change nothing. The timer
        // fires at the current time plus kRetryUsec (1 s).
        if (m_retry)
            return;
        timeval tv;
        pa_timeval_add(pa_gettimeofday(&tv), kRetryUsec);
        m_retry = m_api->time_new(m_api, &tv, &Session::onRetry, this);
    }

    // The one-shot event is freed and m_retry cleared before asking again, so a failure in the new
    // attempt can schedule another retry.
    static void onRetry(pa_mainloop_api* api, pa_time_event* e, const timeval*, void* self) {
        auto* s = static_cast<Session*>(self);
        api->time_free(e);
        s->m_retry = nullptr;
        s->askDefaultSink();
    }

    // Drains everything readable. Each peek that yields bytes must be followed by pa_stream_drop,
    // holes included. A failed peek or zero bytes ends the loop without dropping.
    static void onRead(pa_stream* stream, size_t, void* self) {
        auto* s = static_cast<Session*>(self);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            if (data) // null: a hole in the stream
                s->measure(data, bytes);
            pa_stream_drop(stream);
        }
    }

    // Each frame holds the peaks of one 1/kPeakRate s; the published peaks
    // are the highest of the latest kPeaksPerWindow frames.
    void measure(const void* data, size_t bytes) {
        // Whole frames only; a trailing partial frame is ignored. m_channels is nonzero because
        // openStream refuses sinks without channels. memcpy reads the floats from possibly
        // unaligned bytes. Example: a 6-channel sink has 24-byte frames, of which the first 8 give
        // left and right.
        const size_t frameBytes = sizeof(float) * m_channels;
        const size_t frames = bytes / frameBytes;
        const auto* p = static_cast<const unsigned char*>(data);
        float frame[2] = {0.0f, 0.0f};
        for (size_t i = 0; i < frames; ++i, p += frameBytes) {
            std::memcpy(frame, p, sizeof(float) * std::min(m_channels, 2u));
            const float left = std::fabs(frame[0]);
            // A device with one channel shows it in both bars.
            const float right = m_channels > 1 ? std::fabs(frame[1]) : left;
            // The ring slot m_next is overwritten, then the window maximum over every slot is
            // published once per frame; with one slot the window is just the latest frame.
            m_recent[m_next] = {left, right};
            m_next = (m_next + 1) % kPeaksPerWindow;
            PeakLevels window;
            for (const PeakLevels& r : m_recent) {
                window.left = std::max(window.left, r.left);
                window.right = std::max(window.right, r.right);
            }
            m_meter.publish(window.left, window.right);
        }
    }

    // An all-zero ring counts as silence in the maximum.
    void resetWindow() {
        m_recent.fill({});
        m_next = 0;
    }

    PulseMeter& m_meter;
    pa_mainloop_api* m_api = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // The pending retry timer, or null when none is pending.
    pa_time_event* m_retry = nullptr;
    // Set once the connection is lost; it ends the iteration in run().
    bool m_failed = false;
    bool m_reached = false;

    std::string m_sinkName; // the sink whose monitor m_stream reads
    // PA_INVALID_INDEX while no stream is open.
    uint32_t m_sinkIndex = PA_INVALID_INDEX;
    bool m_sinkPlaying = false; // the sink's state was last seen running
    bool m_corked = false;      // the stream is (asked to be) corked
    unsigned m_channels = 0;
    std::array<PeakLevels, kPeaksPerWindow> m_recent{};
    // The ring slot written next; always below kPeaksPerWindow.
    unsigned m_next = 0;
};

// Watches for the server's socket file to be made (or moved into place), or
// while its folder is missing, for the folder to be made. Lives on the meter
// thread.
class PulseMeter::SocketWatch {
public:
    // Example: "/run/user/1000/pulse/native" gives folder "/run/user/1000/pulse", name "native",
    // parent "/run/user/1000" and folderName "pulse"; a folder "/pulse" gets parent "/". An empty
    // path, a path without a slash, or a file directly under "/" leaves m_fd at -1, so nothing is
    // watched.
    explicit SocketWatch(const std::string& socketPath) {
        const std::size_t slash = socketPath.rfind('/');
        if (socketPath.empty() || slash == std::string::npos || slash == 0)
            return;
        m_folder = socketPath.substr(0, slash);
        m_name = socketPath.substr(slash + 1);
        const std::size_t up = m_folder.rfind('/');
        m_parent = up == 0 ? std::string("/") : m_folder.substr(0, up);
        m_folderName = m_folder.substr(up + 1);
        // Non-blocking, so takeEvents' read loop ends when the queue is empty instead of blocking.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            qCDebug(lcMeter, "no watch for the audio server: %s", std::strerror(errno));
    }
    // Closing the inotify descriptor drops all of its watches.
    ~SocketWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // -1 when nothing is watched.
    int fd() const { return m_fd; }

    // Watches the socket's folder, or its parent while the folder is
    // missing, and forgets the events seen so far. Called before each
    // attempt to reach the server, so that a socket made meanwhile is seen.
    void arm() {
        // The folder is tried on every call; once it exists the parent watch is removed. When the
        // parent is missing too, both watches stay -1 and only the timed retries remain. Draining
        // afterwards keeps events from before this attempt from counting as new.
        if (m_fd < 0)
            return;
        constexpr uint32_t kMade = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
        m_folderWatch = inotify_add_watch(m_fd, m_folder.c_str(), kMade);
        if (m_folderWatch >= 0) {
            if (m_parentWatch >= 0)
                inotify_rm_watch(m_fd, m_parentWatch);
            m_parentWatch = -1;
        } else if (m_parentWatch < 0) {
            m_parentWatch = inotify_add_watch(m_fd, m_parent.c_str(), kMade);
        }
        takeEvents();
    }

    // Reads the pending events; true when one made the socket or its folder.
    bool takeEvents() {
        // Reads until the non-blocking descriptor is empty. Each record is a header followed by
        // e->len bytes of name, and matches by watch descriptor and name.
        bool made = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return made;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = e->len > 0 ? std::string(e->name) : std::string();
                if ((e->wd == m_folderWatch && name == m_name) ||
                    (e->wd == m_parentWatch && name == m_folderName))
                    made = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    std::string m_folder, m_name, m_parent, m_folderName;
    int m_fd = -1;
    int m_folderWatch = -1;
    int m_parentWatch = -1;
};

// Example: "{x}unix:/tmp/p/native tcp:host" yields "/tmp/p/native"; "tcp:host" alone yields an
// empty string. An empty server falls back to the environment, with PULSE_SERVER parsed by the
// same rules through recursion.
std::string PulseMeter::serverSocketPath(const std::string& server) {
    if (server.empty()) {
        if (const char* fromEnvironment = std::getenv("PULSE_SERVER");
            fromEnvironment && *fromEnvironment)
            return serverSocketPath(fromEnvironment);
        const char* runtime = std::getenv("PULSE_RUNTIME_PATH");
        if (runtime && *runtime == '/')
            return std::string(runtime) + "/native";
        const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        if (xdg && *xdg == '/')
            return std::string(xdg) + "/pulse/native";
        return {};
    }
    // A list of addresses separated by blanks, each perhaps after a
    // "{machine id}"; the first on a socket file is the one to watch.
    std::size_t at = 0;
    while (at < server.size()) {
        const std::size_t start = server.find_first_not_of(" \t\n", at);
        if (start == std::string::npos)
            break;
        // find_first_of returns npos for the last entry, and min clamps it to the string's end.
        const std::size_t end = std::min(server.find_first_of(" \t\n", start), server.size());
        std::string entry = server.substr(start, end - start);
        at = end;
        if (!entry.empty() && entry.front() == '{') {
            const std::size_t close = entry.find('}');
            // An unclosed brace empties the entry, so it is skipped.
            entry = close == std::string::npos ? std::string() : entry.substr(close + 1);
        }
        if (entry.rfind("unix:", 0) == 0)
            entry.erase(0, 5);
        if (!entry.empty() && entry.front() == '/')
            return entry;
    }
    return {};
}

// eventfd may fail and leave -1; waitForServer then polls in slices instead. The thread is started
// in the body, after every member has been initialised.
PulseMeter::PulseMeter(const char* server) : m_server(server ? server : "") {
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

// m_stop is set and the loop woken under m_mutex, so run() cannot free the loop between publishing
// it and this wakeup. The eventfd write wakes a poll in waitForServer. The write's result is
// ignored because join follows regardless.
PulseMeter::~PulseMeter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_mainloop)
            pa_mainloop_wakeup(m_mainloop);
    }
    if (m_stopEvent >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopEvent, &one, sizeof one);
    }
    m_thread.join();
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
}

// Example: after publishSilence the stamp is 0, which is older than kStaleAfter (300 ms), so the
// default levels are returned. Otherwise the low 32 bits give left and the high 32 bits give
// right.
PeakLevels PulseMeter::peaks() const {
    const std::int64_t at = m_publishedAt.load(std::memory_order_acquire);
    if (steadyNanoseconds() - at > std::chrono::nanoseconds(kStaleAfter).count())
        return {};
    const std::uint64_t bits = m_peaks.load(std::memory_order_acquire);
    return {std::bit_cast<float>(static_cast<std::uint32_t>(bits)),
            std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32))};
}

// Both channels sit in one 64-bit atomic, so a reader never sees left and right from different
// publications. Each value is clamped to 0..1 first: a right of 1.2 is stored as 1.0. The sound
// handler is compared against the unclamped values and is moved out before it is called, so it
// fires only once. It runs on the meter thread under m_watchMutex, so a handler that calls
// watchForSound or cancelSoundWatch would block on that same mutex.
void PulseMeter::publish(float left, float right) {
    const auto bitsOf = [](float v) {
        return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f)));
    };
    m_peaks.store(bitsOf(left) | (bitsOf(right) << 32), std::memory_order_release);
    m_publishedAt.store(steadyNanoseconds(), std::memory_order_release);
    std::lock_guard lock(m_watchMutex);
    if (m_soundHandler && (left >= m_soundThreshold || right >= m_soundThreshold))
        std::exchange(m_soundHandler, nullptr)();
}

// A stamp of 0 makes peaks() treat the levels as stale immediately.
void PulseMeter::publishSilence() {
    m_peaks.store(0, std::memory_order_release);
    m_publishedAt.store(0, std::memory_order_release);
}

// When the current peaks already reach the threshold, the handler runs at once on the caller's
// thread and any earlier handler is dropped. Otherwise it replaces any earlier handler. Holding
// m_watchMutex keeps publish from firing between the check and the store.
void PulseMeter::watchForSound(float threshold, std::function<void()> handler) {
    std::lock_guard lock(m_watchMutex);
    const PeakLevels now = peaks();
    if (now.left >= threshold || now.right >= threshold) {
        m_soundHandler = nullptr;
        handler();
        return;
    }
    m_soundThreshold = threshold;
    m_soundHandler = std::move(handler);
}

void PulseMeter::cancelSoundWatch() {
    std::lock_guard lock(m_watchMutex);
    m_soundHandler = nullptr;
}

// poll ignores a descriptor of -1, so either a missing eventfd or a missing watch is tolerated.
// Without an eventfd the timeout is capped at kSlice: a 1000 ms delay becomes up to five polls of
// 200 ms. EINTR and unrelated inotify events simply continue the wait; other poll errors return
// false.
bool PulseMeter::waitForServer(SocketWatch& watch, std::chrono::milliseconds delay) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + delay;
    // Without an eventfd the stop is seen within this slice.
    constexpr std::chrono::milliseconds kSlice{200};
    while (!m_stop) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fds[2] = {{m_stopEvent, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
        const int timeout =
            static_cast<int>(m_stopEvent >= 0 ? left.count() : std::min(left, kSlice).count());
        // The eventfd is never read, so once it is signalled every later poll returns at once and
        // the loop exits on m_stop.
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (fds[1].revents & POLLIN) && watch.takeEvents())
            return true;
    }
    return false;
}

// Each attempt gets a fresh main loop and Session, the Session scoped so it is destroyed before
// the loop is freed. m_mainloop is published under m_mutex so the destructor can wake
// pa_mainloop_iterate. Example of the delays between unanswered attempts: 1, 2, 4, 8, 16, 32, then
// 60 s from there on.
void PulseMeter::run() {
    std::chrono::milliseconds delay = kFirstRetry;
    SocketWatch watch(serverSocketPath(m_server));
    while (!m_stop) {
        watch.arm();
        bool reached = false;
        pa_mainloop* loop = pa_mainloop_new();
        if (loop) {
            {
                std::lock_guard lock(m_mutex);
                m_mainloop = loop;
            }
            {
                Session session(*this, loop);
                if (session.start(m_server.empty() ? nullptr : m_server.c_str())) {
                    while (!m_stop && !session.failed()) {
                        // Blocks until an event arrives; a negative result (quit or error) ends
                        // the attempt just as a failed session does.
                        if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                            break;
                    }
                }
                reached = session.reached();
            }
            {
                std::lock_guard lock(m_mutex);
                m_mainloop = nullptr;
            }
            pa_mainloop_free(loop);
        }
        publishSilence();
        // A server that answered is tried again soon; one that cannot be
        // reached ever more rarely, and at once when its socket is made (a
        // new server: from then on it is tried soon again).
        if (reached)
            delay = kFirstRetry;
        // The socket file appearing means a new server, so the next wait starts short again.
        if (waitForServer(watch, delay)) {
            qCDebug(lcMeter, "the audio server's socket was made");
            delay = kFirstRetry;
        } else {
            // Capped at kLongestRetry.
            delay = std::min(delay * 2, kLongestRetry);
        }
    }
}

} // namespace velumo
