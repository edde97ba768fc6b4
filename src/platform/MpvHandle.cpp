#include "MpvHandle.h"

#include "MpvProperties.h"

#include <clocale>
#include <cstring>

Q_LOGGING_CATEGORY(lcMpv, "velumo.mpv")
Q_LOGGING_CATEGORY(lcMpvCore, "velumo.mpv.core")

namespace velumo {

namespace {

struct Option {
    const char* name;
    const char* value;
};

// vo=libmpv: pictures only through the render API of a view.
// ao ends with null: without an audio server mpv would otherwise refuse
// files that have audio. video-timing-offset=0: views render on the GUI
// thread, which must never block waiting for a frame's display time.
constexpr Option kOptions[] = {
    {mpvnames::kOptVo, "libmpv"},
    {mpvnames::kOptAo, "pulse,alsa,null"},
    {mpvnames::kOptKeepOpen, mpvnames::kValueYes},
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
};

} // namespace

MpvHandle::MpvHandle(const QString& name) : m_name(name) {
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (numeric && std::strcmp(numeric, "C") != 0)
        qCCritical(lcMpv) << m_name << "LC_NUMERIC is" << numeric << "but mpv needs \"C\"";

    mpv_handle* handle = mpv_create();
    if (!handle) {
        qCCritical(lcMpv) << m_name << "mpv_create failed";
        return;
    }
    for (const Option& option : kOptions) {
        const int err = mpv_set_option_string(handle, option.name, option.value);
        if (err < 0)
            qCWarning(lcMpv) << m_name << "option" << option.name << "=" << option.value << ":"
                             << mpv_error_string(err);
    }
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

} // namespace velumo
