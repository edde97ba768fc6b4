/*
 * Keeps resume positions as an in-memory list, oldest first. load() fills it from the file and
 * text() serialises it. saveSoon() copies text() to a single-thread pool, and startWrite() and
 * writeDone() hand over the result through a queued call on the owner's thread. Three flags work
 * together: m_unsaved marks changes not yet written, m_writing marks a worker write in flight, and
 * m_writeAgain asks for one more write when that finishes. saveNow() waits for the pool and then
 * writes on the calling thread.
 */
#include "app/ResumePositions.h"

#include "platform/api/MessageText.h"
#include "platform/files/FileReplace.h"
#include "platform/files/PathBytes.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velumo {

namespace {

QString cannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("%1 に書き込めません\n%2").arg(elideForMessage(path), reason);
}

// The whole file at path; false with *error when it exists but cannot be
// read. Names keep their bytes (see pathToBytes()).
bool readWhole(const QString& path, QByteArray* bytes, QString* error) {
    const QByteArray name = pathToBytes(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file succeeds with *bytes left as given, so the caller gets an empty store.
        if (errno == ENOENT)
            return true;
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried rather than treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            // Bytes already read are dropped, so a failed read never yields part of a file.
            bytes->clear();
            return false;
        }
        if (n == 0)
            break;
        bytes->append(buffer, n);
    }
    ::close(fd);
    return true;
}

} // namespace

ResumePositions::ResumePositions(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath) {
    // One thread, so queued writes run one after another and never replace the file at the same
    // time.
    m_worker.setMaxThreadCount(1);
}

ResumePositions::~ResumePositions() {
    // Waiting here keeps `this` valid for the running task, which captures it.
    m_worker.waitForDone();
}

bool ResumePositions::load(QString* error) {
    m_entries.clear();
    m_unsaved = false;
    QByteArray bytes;
    QString reason;
    if (!readWhole(m_filePath, &bytes, &reason)) {
        if (error)
            *error =
                QStringLiteral("%1 を読み込めません\n%2").arg(elideForMessage(m_filePath), reason);
        return false;
    }
    // A trailing "\n" leaves an empty last piece, which fails the tab check below.
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Rejects lines with no tab (-1), an empty number (tab at 0), or an empty path.
        // "600000000\t/a.mp4" passes, with tab at 9.
        if (tab <= 0 || tab + 1 >= line.size())
            continue;
        bool ok = false;
        // Non-digits make ok false. Negative numbers parse but are rejected below.
        const MediaTime position = line.left(tab).toLongLong(&ok);
        if (!ok || position < 0)
            continue;
        const QString path = pathFromBytes(line.mid(tab + 1));
        // A later line of the same path is newer.
        forget(path);
        m_entries.append({path, position});
    }
    while (m_entries.size() > kLimit)
        m_entries.removeFirst();
    // Reset because the forget() calls for duplicate lines set the flag, even though the store now
    // matches the file.
    m_unsaved = false;
    return true;
}

std::optional<MediaTime> ResumePositions::position(const QString& path) const {
    for (const Entry& entry : m_entries) {
        if (entry.path == path)
            return entry.position;
    }
    return std::nullopt;
}

void ResumePositions::remember(const QString& path, MediaTime position) {
    if (path.isEmpty() || path.contains(QLatin1Char('\n')) || position < 0)
        return;
    // An unchanged newest entry is not marked unsaved, so a repeated tick at the same position
    // causes no rewrite.
    if (!m_entries.isEmpty() && m_entries.last().path == path &&
        m_entries.last().position == position)
        return;
    // Removing the old entry first moves the path to the newest end and keeps at most one entry
    // per path.
    forget(path);
    m_entries.append({path, position});
    while (m_entries.size() > kLimit)
        m_entries.removeFirst();
    m_unsaved = true;
}

void ResumePositions::forget(const QString& path) {
    // Only the first match is removed. remember() and load() never leave two entries for the same
    // path.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& entry) { return entry.path == path; });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    m_unsaved = true;
}

QStringList ResumePositions::paths() const {
    QStringList result;
    for (const Entry& entry : m_entries)
        result.append(entry.path);
    return result;
}

QByteArray ResumePositions::text() const {
    QByteArray bytes;
    for (const Entry& entry : m_entries) {
        bytes += QByteArray::number(entry.position);
        bytes += '\t';
        bytes += pathToBytes(entry.path);
        bytes += '\n';
    }
    return bytes;
}

void ResumePositions::saveSoon() {
    if (!m_unsaved)
        return;
    // Only one worker write at a time. writeDone() starts the follow-up write.
    if (m_writing) {
        m_writeAgain = true;
        return;
    }
    startWrite();
}

void ResumePositions::startWrite() {
    m_writing = true;
    m_writeAgain = false;
    // Cleared before the copy is taken, so any change made during the write sets it again and is
    // written later.
    m_unsaved = false;
    // The task captures copies of the bytes and the path, so the worker reads no member.
    const QByteArray bytes = text();
    const QString path = m_filePath;
    m_worker.start([this, bytes, path] {
        QString reason;
        const bool ok = replaceFileWithReason(path, bytes, &reason);
        // The destructor waits for this task, so the object still lives.
        QMetaObject::invokeMethod(
            this, [this, ok, reason] { writeDone(ok, reason); }, Qt::QueuedConnection);
    });
}

void ResumePositions::writeDone(bool ok, const QString& error) {
    m_writing = false;
    if (!ok) {
        // Written again with the next save.
        m_unsaved = true;
        emit saveFailed(cannotWrite(m_filePath, error));
        return;
    }
    if (m_writeAgain)
        saveSoon();
}

bool ResumePositions::saveNow(QString* error) {
    // The queued writeDone() has not run yet, so m_writing can still be true here.
    m_worker.waitForDone();
    // The synchronous write below covers any follow-up that was requested.
    m_writeAgain = false;
    // A write of the worker whose outcome has not come back may have failed.
    if (!m_unsaved && !m_writing)
        return true;
    QString reason;
    if (!replaceFileWithReason(m_filePath, text(), &reason)) {
        if (error)
            *error = cannotWrite(m_filePath, reason);
        return false;
    }
    m_unsaved = false;
    return true;
}

} // namespace velumo
