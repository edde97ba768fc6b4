/*
 * Gives tests file helpers, a write call with a byte budget for exercising partial and failing
 * writes, and a way to rerun one test function of this program in a child process as an
 * unprivileged user.
 */
#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace velumo::test {

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure.
    return f.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return f.readAll();
}

WriteCall writeWithRoom(qsizetype room, qsizetype chunk, int error) {
    // The counter is shared, so every copy of the returned call draws on one budget: with room 10
    // and chunk 4, writes pass 4, 4 and 2 bytes, and each later call fails.
    auto left = std::make_shared<qsizetype>(room);
    return [left, chunk, error](int fd, const char* data, size_t size) -> ssize_t {
        if (*left == 0) {
            if (error == 0)
                return 0;
            errno = error;
            return -1;
        }
        const size_t n = std::min({size, size_t(*left), size_t(chunk)});
        const ssize_t written = ::write(fd, data, n);
        // Errors and zero counts leave the budget unchanged.
        if (written > 0)
            *left -= written;
        return written;
    };
}

bool runCaseAsNobody(const QString& function, QString* output, int msec) {
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        *output = QStringLiteral("setpriv is not installed (scripts/deps.sh installs it)");
        return false;
    }
    QProcess child;
    // The caller's temporary folder may be root's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Switches to user and group 65534 with no supplementary groups and reruns this executable
    // with the function name as its argument, which the test framework takes as the one case to
    // run.
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                 function});
    const bool finished = child.waitForFinished(msec);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    *output = QString::fromLocal8Bit(child.readAll());
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace velumo::test
