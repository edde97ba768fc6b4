#include "platform/mpv/MpvLoadResolver.h"

#include "platform/files/PathBytes.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace velumo {

namespace {

bool isUrl(const QString& path) {
    const qsizetype colon = path.indexOf(QLatin1String("://"));
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = path.at(i);
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
              c == QLatin1Char('.')))
            return false;
    }
    return true;
}

bool isListName(const QString& path) {
    return path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

bool isFileUrl(const QString& path) {
    return path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

// The local file `entry` names: a file:// URL percent-decoded as mpv reads
// it (bytes that are not UTF-8 kept), anything else as it stands. Empty
// when it names no absolute local path (a file URL with a host), which only
// mpv can judge.
QString localPath(const QString& entry) {
    if (!isFileUrl(entry))
        return entry;
    const QByteArray encoded = pathToBytes(QStringView(entry).mid(7));
    const QString local = pathFromBytes(QByteArray::fromPercentEncoding(encoded));
    return local.startsWith(QLatin1Char('/')) ? local : QString();
}

// The entries of a list file, made absolute against its folder; empty when
// it cannot be read.
QStringList listEntries(const QString& list) {
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(MpvLoadResolver::kListBytes);
    const QString folder = list.left(list.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList out;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("\xEF\xBB\xBF"))
            line = line.mid(3);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString entry = pathFromBytes(line);
        out.append(isUrl(entry) || entry.startsWith(QLatin1Char('/')) ? entry : folder + entry);
    }
    return out;
}

enum class Reach { Plays, Nowhere };

// Depth first through the lists on `chain`; `seen` holds every list read so
// far, so that each is read once.
Reach follow(const QString& list, QSet<QString>& chain, QSet<QString>& seen) {
    const QString key = canonicalPath(list);
    if (chain.contains(key) || seen.contains(key))
        return Reach::Nowhere;
    chain.insert(key);
    seen.insert(key);
    Reach reach = Reach::Nowhere;
    for (const QString& entry : listEntries(list)) {
        const QString local = isUrl(entry) && !isFileUrl(entry) ? QString() : localPath(entry);
        // An address, or a file only mpv can judge, may play.
        if (local.isEmpty()) {
            reach = Reach::Plays;
            break;
        }
        if (fileKind(local) != FileKind::RegularFile)
            continue;
        if (!isListName(local) || follow(local, chain, seen) == Reach::Plays) {
            reach = Reach::Plays;
            break;
        }
    }
    chain.remove(key);
    return reach;
}

} // namespace

QString MpvLoadResolver::localDeadEnd(const QString& path) {
    if (isUrl(path) && !isFileUrl(path))
        return {};
    const QString local = localPath(path);
    if (local.isEmpty())
        return {};
    switch (fileKind(local)) {
    case FileKind::Missing:
        return QStringLiteral("it does not exist");
    case FileKind::Directory:
        return QStringLiteral("it is a folder");
    case FileKind::Other:
        return QStringLiteral("it is no regular file");
    case FileKind::RegularFile:
        break;
    }
    if (!isListName(local))
        return {};
    QSet<QString> chain;
    QSet<QString> seen;
    if (follow(local, chain, seen) == Reach::Nowhere)
        return QStringLiteral("it is a playlist none of whose entries can play");
    return {};
}

void MpvLoadResolver::replied(std::int64_t entryId) {
    if (!waiting())
        return;
    if (entryId < 0) {
        fail(QStringLiteral("mpv named no playlist entry"));
        return;
    }
    m_entryId = entryId;
    resolve();
}

void MpvLoadResolver::fail(const QString& reason) {
    if (!waiting())
        return;
    m_outcome = Outcome::Failed;
    m_failure = reason;
}

void MpvLoadResolver::started(std::int64_t entryId) {
    if (!waiting())
        return;
    m_started.push_back(entryId);
    resolve();
}

void MpvLoadResolver::fileLoaded(std::int64_t entryId) {
    if (!waiting())
        return;
    m_loaded.push_back(entryId);
    resolve();
}

void MpvLoadResolver::ended(std::int64_t entryId, EndKind kind, const QString& reason) {
    if (!waiting())
        return;
    m_ends.push_back({entryId, kind, reason});
    resolve();
}

void MpvLoadResolver::idle() {
    // Nothing left to start: a playlist none of whose entries played.
    if (waiting() && m_following)
        fail(QStringLiteral("it is a playlist none of whose entries plays"));
}

void MpvLoadResolver::resolve() {
    while (waiting()) {
        if (m_following) {
            // mpv starts the playlist's entries in order, after the entry
            // that redirected (or failed); their ids are larger.
            std::int64_t next = -1;
            for (std::int64_t id : m_started) {
                if (id > m_redirectedFrom && (next < 0 || id < next))
                    next = id;
            }
            if (next < 0)
                return;
            m_following = false;
            m_entryId = next;
        }
        if (m_entryId < 0)
            return;
        const auto end = std::find_if(m_ends.begin(), m_ends.end(),
                                      [&](const End& e) { return e.entryId == m_entryId; });
        if (end == m_ends.end()) {
            if (std::find(m_loaded.begin(), m_loaded.end(), m_entryId) != m_loaded.end())
                m_outcome = Outcome::Loaded;
            return;
        }
        // A playlist file hands over to its entries; an entry of one that
        // fails hands over to the next.
        const bool inPlaylist = m_redirectedFrom >= 0;
        if (end->kind == EndKind::Redirect || (inPlaylist && end->kind == EndKind::Error)) {
            m_following = true;
            m_redirectedFrom = m_entryId;
            m_entryId = -1;
            continue;
        }
        m_outcome = Outcome::Failed;
        m_failure = end->reason;
    }
}

} // namespace velumo
