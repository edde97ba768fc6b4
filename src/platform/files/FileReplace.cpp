/*
 * Writes a file by way of a hidden sibling: a freshly created temporary in the target's folder
 * gets the bytes, is synced and is then renamed over the target. The name helpers build and
 * recognise those temporaries, and finalTarget makes a symbolic link's destination the file that
 * is replaced.
 */
#include "platform/files/FileReplace.h"

#include "platform/files/PathBytes.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velumo {

namespace {

const QString kMark = QStringLiteral(".velumo-save-");
constexpr int kSuffixLength = 6;
constexpr int kNameAttempts = 100;

QString randomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < kSuffixLength; ++i)
        s += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof(kChars) - 1))]);
    return s;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

bool fail(QString* reason, const QString& why) {
    if (reason)
        *reason = why;
    return false;
}

// The file that a write to path changes: the end of a chain of symbolic
// links, or path itself.
QString finalTarget(const QString& path) {
    struct stat st {};
    // lstat sees the link itself, and for a link canonicalPath follows the whole chain; if the
    // chain cannot be resolved, the result is empty and path itself is used.
    if (::lstat(pathToBytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const QString resolved = canonicalPath(path);
        if (!resolved.isEmpty())
            return resolved;
    }
    return path;
}

} // namespace

QString temporaryFileName(const QString& targetName, const QString& suffix) {
    return u'.' + targetName + kMark + suffix;
}

bool isTemporaryFileName(const QString& name, const QString& targetName) {
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QString prefix = u'.' + targetName + kMark;
    // For "song.mkv", ".song.mkv.velumo-save-Ab12Cd" matches, but a suffix of five or seven
    // characters does not.
    return name.startsWith(prefix) && suffix.match(name.mid(prefix.size())).hasMatch();
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error,
                 const WriteCall& write) {
    QString reason;
    if (replaceFileWithReason(path, bytes, &reason, write))
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(path, reason);
    return false;
}

bool replaceFileWithReason(const QString& path, const QByteArray& bytes, QString* reason,
                           const WriteCall& write) {
    if (path.isEmpty())
        return fail(reason, QStringLiteral("no file name given"));
    const QString target = finalTarget(path);
    const qsizetype slash = target.lastIndexOf(u'/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/home/u/a.txt" gives "/home/u".
    const QString dir = slash < 0    ? QStringLiteral(".")
                        : slash == 0 ? QStringLiteral("/")
                                     : target.left(slash);
    const QString name = target.mid(slash + 1);

    struct stat old {};
    const bool hadFile = ::stat(pathToBytes(target).constData(), &old) == 0;

    QByteArray tempBytes;
    int fd = -1;
    // O_EXCL makes open fail rather than reuse an existing name; only such a clash (EEXIST) leads
    // to another random name, up to 100 tries, and any other error stops at once.
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        tempBytes = pathToBytes(QString(dir + u'/' + temporaryFileName(name, randomSuffix())));
        fd = ::open(tempBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(reason, systemError(errno));

    // Every failure after creation passes through here, so the temporary is removed; fd is set to
    // -1 after the close so it is not closed twice.
    const auto abandon = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempBytes.constData());
        return fail(reason, systemError(code));
    };

    if (hadFile && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(errno);
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    // Short writes continue from where they stopped, and an interrupted write is retried.
    while (left > 0) {
        const ssize_t n = write ? write(fd, data, left) : ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        // A write that makes no progress would loop forever, so it is reported as a full disk.
        if (n == 0)
            return abandon(ENOSPC);
        data += n;
        left -= size_t(n);
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    // The close result is checked too, since a failed close can mean the data were not stored.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(errno);
    if (::rename(tempBytes.constData(), pathToBytes(target).constData()) != 0)
        return abandon(errno);
    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open(pathToBytes(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace velumo
