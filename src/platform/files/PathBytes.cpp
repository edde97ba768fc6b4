/*
 * Converts file system paths between raw bytes and QString without losing a byte. Valid UTF-8 is
 * decoded, and each byte that does not start a valid sequence becomes U+DC00 plus that byte, which
 * pathToBytes turns back into the same byte. The POSIX wrappers below pass every path through this
 * pair, and the string helpers split paths and map them to and from file URLs.
 */
#include "platform/files/PathBytes.h"

#include <QDir>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velumo {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at data[0..size), or 0 when the
// bytes there do not start one (overlong forms, surrogates and values above
// U+10FFFF are not valid).
qsizetype validSequence(const unsigned char* data, qsizetype size, char32_t& code) {
    const unsigned char b = data[0];
    qsizetype length = 0;
    char32_t min = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2;
        code = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        code = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        code = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (size < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((data[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (data[i] & 0x3F);
    }
    // The smallest-value test rejects overlong forms such as C0 80 for U+0000.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

QString pathFromBytes(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const qsizetype length = validSequence(data + i, size - i, code);
        if (length == 0) {
            // Only bytes 0x80 and above get here, since every ASCII byte is valid alone, so
            // escapes fall in U+DC80..U+DCFF.
            out += QChar(char16_t(kEscapeBase + data[i]));
            ++i;
            continue;
        }
        if (code < 0x10000) {
            out += QChar(char16_t(code));
        } else {
            // Values above U+FFFF take a surrogate pair; a high surrogate is always followed by
            // its own low one, so pathToBytes never reads an escape as part of a pair.
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        }
        i += length;
    }
    return out;
}

QByteArray pathToBytes(QStringView path) {
    QByteArray out;
    out.reserve(path.size());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = path[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size &&
            QChar::isLowSurrogate(path[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, path[i + 1].unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out += char(u - kEscapeBase);
        } else if (QChar::isSurrogate(u)) {
            // Any other lone surrogate has no UTF-8 form and is written as U+FFFD.
            appendUtf8(out, QChar::ReplacementCharacter);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

FileKind fileKind(const QString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link reports its target's kind and a dangling one reads as
    // Missing.
    if (path.isEmpty() || ::stat(pathToBytes(path).constData(), &st) != 0)
        return FileKind::Missing;
    if (S_ISREG(st.st_mode))
        return FileKind::RegularFile;
    if (S_ISDIR(st.st_mode))
        return FileKind::Directory;
    return FileKind::Other;
}

QStringList directoryEntries(const QString& dir) {
    QStringList out;
    const std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(pathToBytes(dir).constData()),
                                                     ::closedir);
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (!handle)
        return out;
    const QString prefix = dir.endsWith(u'/') ? dir : dir + u'/';
    while (const dirent* entry = ::readdir(handle.get())) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Entries come in readdir's order, each prefixed with dir and exactly one slash.
        out.append(prefix + pathFromBytes(name));
    }
    return out;
}

QString canonicalPath(const QString& path) {
    if (path.isEmpty())
        return {};
    // realpath resolves every link and ".."; it fails for a path that does not exist, and the
    // result is then empty.
    const std::unique_ptr<char, void (*)(void*)> resolved(
        ::realpath(pathToBytes(path).constData(), nullptr), std::free);
    return resolved ? pathFromBytes(resolved.get()) : QString();
}

QString absolutePath(const QString& path) {
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    // A relative path is joined to the current folder, or to "/" when getcwd fails; cleanPath
    // removes "." and ".." without looking at links.
    const std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
    const QString base = cwd ? pathFromBytes(cwd.get()) : QStringLiteral("/");
    return QDir::cleanPath(base + u'/' + path);
}

namespace {

// The schemes of the network addresses the engine plays.
const QStringList kNetworkSchemes = {
    QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
    QStringLiteral("ftps"), QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
    QStringLiteral("rtmp"), QStringLiteral("rtmps"), QStringLiteral("rtp"),
    QStringLiteral("mms"),  QStringLiteral("mmsh"),  QStringLiteral("mmst"),
    QStringLiteral("udp"),  QStringLiteral("srt"),
};

} // namespace

QString folderPart(const QString& path) {
    // Keeps the trailing slash; a path without a slash gives "", since lastIndexOf's -1 plus one
    // is 0.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString namePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString stemPart(const QString& path) {
    const QString name = namePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot splits: "a.tar.gz" gives "a.tar", and ".hidden" gives "" because the dot is at
    // 0.
    return dot < 0 ? name : name.left(dot);
}

bool isNetworkAddress(const QString& entry) {
    const qsizetype end = entry.indexOf(QLatin1String("://"));
    return end > 0 && kNetworkSchemes.contains(entry.left(end), Qt::CaseInsensitive);
}

QString localPathFromUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return url.toLocalFile();
    // With no host or localhost, the path is percent-decoded to raw bytes and read like a file
    // system path, so bytes that are not UTF-8 come back as escapes.
    return pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString fileUrlOf(const QString& path) {
    // Every byte except unreserved ones and "/" is percent-encoded, the form that localPathFromUrl
    // turns back into the same path.
    return QStringLiteral("file://") +
           QString::fromLatin1(pathToBytes(path).toPercentEncoding(QByteArrayLiteral("/")));
}

} // namespace velumo
