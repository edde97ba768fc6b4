#include "platform/instance/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstanceLock, "velumo.instance.lock")

namespace velumo {

namespace {

// The folder name for this host: "runtime-" and the host name, with
// anything but letters, digits, '.', '-' and '_' replaced.
QString hostFolderName() {
    QString host = QSysInfo::machineHostName().left(64);
    for (QChar& c : host) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
        if (!plain)
            c = u'_';
    }
    return host.isEmpty() ? QStringLiteral("runtime") : QStringLiteral("runtime-") + host;
}

// lstat() of `path`; false when it cannot be read.
bool statOf(const QString& path, struct stat& st) {
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Makes the folder `path` with mode 0700 unless something is there already.
void makePrivateFolder(const QString& path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcInstanceLock) << "cannot make" << path << std::strerror(errno);
}

} // namespace

InstanceLock::InstanceLock(QString directory) : m_directory(std::move(directory)) {}

InstanceLock::~InstanceLock() {
    release();
}

QString InstanceLock::filePath() const {
    if (m_directory.isEmpty())
        return {};
    return QDir(m_directory).filePath(QString::fromLatin1(kFileName));
}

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
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Result::AlreadyExists;
    qCWarning(lcInstanceLock) << "cannot lock" << path << std::strerror(error);
    return Result::Failed;
}

void InstanceLock::release() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

bool InstanceLock::isUsableRuntimeDirectory(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool InstanceLock::isPrivateDirectory(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && statOf(path, st) && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 07777) == 0700;
}

QString InstanceLock::privateDirectoryIn(const QString& cacheHome) {
    if (cacheHome.isEmpty() || !QDir::isAbsolutePath(cacheHome))
        return {};
    const QString parent = QDir::cleanPath(cacheHome) + QStringLiteral("/velumo");
    const QString folder = parent + u'/' + hostFolderName();
    QDir().mkpath(QDir::cleanPath(cacheHome));
    makePrivateFolder(parent);
    makePrivateFolder(folder);
    // The parent may be older and more open (0755), but no other user may
    // be able to rename or replace the folder inside it.
    struct stat up {};
    if (!statOf(parent, up) || !S_ISDIR(up.st_mode) || up.st_uid != ::getuid() ||
        (up.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !isPrivateDirectory(folder)) {
        qCWarning(lcInstanceLock) << "not this user's private folder:" << folder;
        return {};
    }
    return folder;
}

QString InstanceLock::defaultCacheHome() {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.cache");
}

QString InstanceLock::defaultDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isUsableRuntimeDirectory(fromEnvironment))
        return fromEnvironment;
    const QString fromQt = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isUsableRuntimeDirectory(fromQt))
        return fromQt;
    // No runtime folder of this user's own (another user may have made the
    // usual one first): a folder under the cache home keeps the lock and the
    // channel private all the same.
    const QString own = privateDirectoryIn(defaultCacheHome());
    if (!own.isEmpty()) {
        qCInfo(lcInstanceLock) << "no usable runtime directory; using" << own;
        return own;
    }
    qCWarning(lcInstanceLock) << "no usable runtime directory";
    return {};
}

} // namespace velumo
