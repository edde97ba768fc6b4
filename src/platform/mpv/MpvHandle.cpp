#include "platform/mpv/MpvHandle.h"

#include "platform/mpv/MpvProperties.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <clocale>
#include <cstring>

#include <malloc.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMpv, "velumo.mpv")
Q_LOGGING_CATEGORY(lcMpvCore, "velumo.mpv.core")

namespace velumo {

namespace {

// vo=libmpv: pictures only through the render API (the player's renderer).
// ao ends with null: without an audio server mpv would otherwise refuse
// files that have audio. video-timing-offset=0: views render on the GUI
// thread, which must never block waiting for a frame's display time.
constexpr MpvHandle::Option kOptions[] = {
    {mpvnames::kOptVo, "libmpv"},
    {mpvnames::kOptAo, mpvnames::kAudioOutputs},
    // "always": a playlist file's first entry is held at its end too.
    {mpvnames::kOptKeepOpen, mpvnames::kValueAlways},
    // A still image has no length (duration 0) and stays shown until the
    // next load, instead of ending after a second.
    {mpvnames::kOptImageDisplayDuration, mpvnames::kValueInfinite},
    {mpvnames::kOptIdle, mpvnames::kValueYes},
    {mpvnames::kOptHwdec, mpvnames::kValueNo},
    {mpvnames::kOptGpuHwdecInterop, mpvnames::kValueNo},
    {mpvnames::kOptVideoTimingOffset, "0"},
    {mpvnames::kOptOsc, mpvnames::kValueNo},
    {mpvnames::kOptInputDefaultBindings, mpvnames::kValueNo},
    {mpvnames::kOptInputVoKeyboard, mpvnames::kValueNo},
    {mpvnames::kOptTerminal, mpvnames::kValueNo},
    // No scripts at all, the built-in ones included.
    {mpvnames::kOptLoadScripts, mpvnames::kValueNo},
    {mpvnames::kOptLoadStatsOverlay, mpvnames::kValueNo},
    {mpvnames::kOptLoadOsdConsole, mpvnames::kValueNo},
    {mpvnames::kOptLoadAutoProfiles, mpvnames::kValueNo},
    {mpvnames::kOptYtdl, mpvnames::kValueNo},
    {mpvnames::kOptAudioDisplay, mpvnames::kValueNo},
    {mpvnames::kOptOsdLevel, "0"},
    {mpvnames::kOptOsdBar, mpvnames::kValueNo},
    // A picture that cannot be shown must not cost the sound.
    {mpvnames::kOptStopOnInitFailure, mpvnames::kValueNo},
    {mpvnames::kOptAudioClientName, "velumo"},
    // Without a CA file FFmpeg's TLS layer falls back to its own trust store.
    {mpvnames::kOptTlsVerify, mpvnames::kValueYes},
};

std::atomic<std::uint64_t> g_guiThreadWaits{0};

std::atomic<bool> g_trimRequested{false};
std::atomic<bool> g_trimRunning{false};

void trimWhileRequested() {
    for (;;) {
        while (g_trimRequested.exchange(false))
            ::malloc_trim(0);
        g_trimRunning.store(false);
        // A request that came after the last trim and found it running.
        if (!g_trimRequested.load() || g_trimRunning.exchange(true))
            return;
    }
}

// glibc gives each thread that allocates while others do an arena of its
// own, up to eight per core, and an arena keeps the pages freed in it: the
// many short-lived threads of the engine's cores (demuxers, decoders) left
// a hover preview's buffers behind for good. Two arenas hold them all. Set
// while the program starts, before any thread has made an arena of its own.
constexpr int kMallocArenas = 2;
const bool g_mallocArenasLimited = ::mallopt(M_ARENA_MAX, kMallocArenas) != 0;

void countWait() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        g_guiThreadWaits.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

MpvHandle::MpvHandle(const QString& name, const std::vector<Option>& extraOptions) : m_name(name) {
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (numeric && std::strcmp(numeric, "C") != 0)
        qCCritical(lcMpv) << m_name << "LC_NUMERIC is" << numeric << "but mpv needs \"C\"";

    if (!g_mallocArenasLimited)
        qCWarning(lcMpv) << m_name << "cannot limit the allocator's arenas";
    mpv_handle* handle = mpv_create();
    if (!handle) {
        qCCritical(lcMpv) << m_name << "mpv_create failed";
        return;
    }
    const auto setOption = [&](const Option& option) {
        const int err = mpv_set_option_string(handle, option.first, option.second);
        if (err < 0)
            qCWarning(lcMpv) << m_name << "option" << option.first << "=" << option.second << ":"
                             << mpv_error_string(err);
    };
    for (const Option& option : kOptions)
        setOption(option);
    if (::access(mpvnames::kSystemCaFile, R_OK) == 0)
        setOption({mpvnames::kOptTlsCaFile, mpvnames::kSystemCaFile});
    for (const Option& option : extraOptions)
        setOption(option);
    const int err = mpv_initialize(handle);
    if (err < 0) {
        qCCritical(lcMpv) << m_name << "mpv_initialize failed:" << mpv_error_string(err);
        mpv_terminate_destroy(handle);
        return;
    }
    mpv_request_log_messages(handle, mpvnames::kLogLevel);
    m_handle = handle;
}

MpvHandle::~MpvHandle() {
    if (m_handle)
        mpv_terminate_destroy(m_handle);
}

int MpvHandle::getProperty(const char* name, mpv_format format, void* data) const {
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    countWait();
    return mpv_get_property(m_handle, name, format, data);
}

char* MpvHandle::getPropertyString(const char* name) const {
    if (!m_handle)
        return nullptr;
    countWait();
    return mpv_get_property_string(m_handle, name);
}

int MpvHandle::setProperty(const char* name, mpv_format format, void* data) const {
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    countWait();
    return mpv_set_property(m_handle, name, format, data);
}

int MpvHandle::setPropertyString(const char* name, const char* value) const {
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    countWait();
    return mpv_set_property_string(m_handle, name, value);
}

void MpvHandle::releaseFreedMemory() {
    g_trimRequested.store(true);
    if (!g_trimRunning.exchange(true))
        QThreadPool::globalInstance()->start(&trimWhileRequested);
}

std::uint64_t MpvHandle::guiThreadWaits() {
    return g_guiThreadWaits.load(std::memory_order_relaxed);
}

} // namespace velumo
