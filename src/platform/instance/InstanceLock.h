#pragma once

#include "platform/api/IInstance.h"

#include <QString>

namespace velumo {

// The per-session lock: an flock() on a private file in the user's runtime
// directory. The kernel drops the lock when the holding process ends, so a
// crashed player never leaves a stale lock behind. The lock file itself is
// never removed (removing it would let two processes lock different files).
// Not thread-safe; use from one thread.
class InstanceLock final : public IInstanceLock {
public:
    static constexpr const char* kFileName = "MyUniqueAppMutex_Velumo";

    // `directory` holds the lock file; it is not created here.
    explicit InstanceLock(QString directory);
    // Releases the lock if held.
    ~InstanceLock() override;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Acquired: the descriptor stays open (close-on-exec) until release() or
    // destruction. AlreadyExists: another open file description holds the
    // lock. Failed: the file could not be opened or locked (missing or
    // unusable directory, a symlink in place of the file, ...). Calling it
    // again while held returns Acquired.
    Result tryAcquire() override;
    void release() override;

    bool isHeld() const { return m_fd >= 0; }
    QString filePath() const;

    // $XDG_RUNTIME_DIR when it is an absolute path to an existing directory
    // owned by this user; otherwise Qt's runtime location if that passes the
    // same test; otherwise this user's private folder under the cache home
    // (privateDirectoryIn(defaultCacheHome())); otherwise an empty string
    // (with which tryAcquire() fails).
    static QString defaultDirectory();
    // The test applied to the first two candidates above.
    static bool isUsableRuntimeDirectory(const QString& path);

    // A folder for the lock and the channel that this user can show to be
    // its own: `cacheHome`/velumo/runtime-<host name>, made (mode 0700,
    // parents as needed) when missing. Returned only when it then passes
    // isPrivateDirectory() and its parent is this user's and open to no
    // other user's writes; otherwise an empty string. The host name keeps
    // hosts that share a home folder apart. `cacheHome` must be absolute.
    static QString privateDirectoryIn(const QString& cacheHome);
    // A directory itself (not a symbolic link), owned by this user, mode
    // exactly 0700.
    static bool isPrivateDirectory(const QString& path);
    // $XDG_CACHE_HOME when set to an absolute path, else $HOME/.cache.
    static QString defaultCacheHome();

private:
    QString m_directory;
    int m_fd = -1;
};

} // namespace velumo
