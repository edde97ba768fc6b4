#pragma once

#include <QLoggingCategory>
#include <QString>

#include <utility>
#include <vector>

struct mpv_handle;

Q_DECLARE_LOGGING_CATEGORY(lcMpv)
// Messages mpv itself logs, forwarded from its log events.
Q_DECLARE_LOGGING_CATEGORY(lcMpvCore)

namespace velumo {

// Owns one initialized mpv core: mpv_create(), the options every player
// needs, mpv_initialize(); the destructor ends it with
// mpv_terminate_destroy(). Any render context of the core must have been
// freed before the destructor runs.
//
// mpv_create() refuses to work unless LC_NUMERIC is "C"; the program sets
// it after QApplication exists. If creation or initialization fails, get()
// is null and the reason is logged.
class MpvHandle {
public:
    // Option name and value, set before mpv_initialize().
    using Option = std::pair<const char*, const char*>;

    // `name` identifies the core in log output. `extraOptions` are set after
    // (and so override) the options every player has.
    explicit MpvHandle(const QString& name, const std::vector<Option>& extraOptions = {});
    ~MpvHandle();

    MpvHandle(const MpvHandle&) = delete;
    MpvHandle& operator=(const MpvHandle&) = delete;

    mpv_handle* get() const { return m_handle; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    mpv_handle* m_handle = nullptr;
};

} // namespace velumo
