#pragma once

#include <QLoggingCategory>
#include <QString>

#include <mpv/client.h>

#include <cstdint>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)
// Messages mpv itself logs, forwarded from its log events.
Q_DECLARE_LOGGING_CATEGORY(lcMpvCore)

namespace velumo {

// Owns one initialized mpv core: mpv_create(), the options every player
// needs, mpv_initialize(); the destructor ends it with
// mpv_terminate_destroy(). Any render context of the core must have been
// freed before the destructor runs. A program that links this class limits
// its malloc arenas as it starts (see MpvHandle.cpp).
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

    // Synchronous requests to the core. Each waits until the core is free,
    // which takes as long as the core is busy (opening a file: hundreds of
    // ms), so the GUI thread makes them only on an idle core it has just
    // made, or for diagnostics. Asynchronous requests go to get() directly.
    // The results are mpv_get_property(), mpv_get_property_string(),
    // mpv_set_property() and mpv_set_property_string()'s; a null core gives MPV_ERROR_UNINITIALIZED
    // (or null).
    int getProperty(const char* name, mpv_format format, void* data) const;
    // The caller frees the result with mpv_free().
    char* getPropertyString(const char* name) const;
    int setProperty(const char* name, mpv_format format, void* data) const;
    int setPropertyString(const char* name, const char* value) const;

    // Hands the memory that the cores' threads have freed (a closed file's
    // buffers and packets) back to the system: glibc's allocator keeps freed
    // pages of its arenas otherwise. Runs on a worker thread and never
    // waits; a request while one runs makes it run once more. Thread-safe.
    static void releaseFreedMemory();

    // How many synchronous requests were made on the application's main
    // thread, by any core, since the program started. Thread-safe.
    static std::uint64_t guiThreadWaits();

private:
    QString m_name;
    mpv_handle* m_handle = nullptr;
};

} // namespace velumo
