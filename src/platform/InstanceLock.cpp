/*
 * Lets only one process run per runtime directory by holding an exclusive flock on a file in that
 * directory. tryAcquire() opens or creates the file and tries a non-blocking lock. On success it
 * keeps the descriptor, which holds the lock until release() or the destructor closes it.
 * defaultDirectory() picks XDG_RUNTIME_DIR, else Qt's runtime location, each only if it is an
 * absolute, existing directory owned by the current user.
 */
#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstanceLock, "velumo.instance.lock")

namespace velumo {

InstanceLock::InstanceLock(QString directory) : m_directory(std::move(directory)) {}

InstanceLock::~InstanceLock() {
    release();
}

QString InstanceLock::filePath() const {
    if (m_directory.isEmpty())
        return {};
    return QDir(m_directory).filePath(QString::fromLatin1(kFileName));
}

// A second call while the lock is held returns Acquired again. O_NOFOLLOW refuses a symlink as the
// file's last component, and O_CLOEXEC keeps child processes from inheriting the descriptor. EINTR
// retries the call.
IInstanceLock::Result InstanceLock::tryAcquire() {
    if (m_fd >= 0)
        return Result::Acquired;
    const QString path = filePath();
    if (path.isEmpty()) {
        qCWarning(lcInstanceLock) << "no runtime directory for the instance lock";
        return Result::Failed;
    }
    const QByteArray encoded = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        qCWarning(lcInstanceLock) << "cannot open" << path << std::strerror(errno);
        return Result::Failed;
    }
    int rc = -1;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        return Result::Acquired;
    }
    // errno is saved before close(), which may change it. EWOULDBLOCK means another open file
    // description holds the lock.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Result::AlreadyExists;
    qCWarning(lcInstanceLock) << "cannot lock" << path << std::strerror(error);
    return Result::Failed;
}

// Closing the descriptor drops the flock; the file itself stays in the directory.
void InstanceLock::release() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

// A path is refused when it is empty or relative, cannot be stat()ed, is not a directory, or is
// owned by another uid.
bool InstanceLock::isUsableRuntimeDirectory(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

QString InstanceLock::defaultDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isUsableRuntimeDirectory(fromEnvironment))
        return fromEnvironment;
    const QString fromQt = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isUsableRuntimeDirectory(fromQt))
        return fromQt;
    qCWarning(lcInstanceLock) << "no usable runtime directory";
    return {};
}

} // namespace velumo
