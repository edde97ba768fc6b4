#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

namespace velumo {

// File names on Linux are bytes, and not every name is valid UTF-8. A path is
// held in a QString decoded from UTF-8 where the bytes are valid; each byte
// that is not part of a valid UTF-8 sequence (always 0x80..0xFF) becomes the
// lone surrogate U+DC00 + byte. pathToBytes() turns those surrogates back
// into their bytes, so bytes → pathFromBytes → pathToBytes gives the same
// bytes for every input. Qt's own file classes (QFile, QFileInfo, QDir) encode
// names with QFile::encodeName(), which cannot give such bytes back: paths
// that may hold them reach the file system through the functions below.

QString pathFromBytes(QByteArrayView bytes);

// The bytes of path. A lone surrogate outside U+DC80..U+DCFF (never made by
// pathFromBytes) becomes the UTF-8 of U+FFFD.
QByteArray pathToBytes(QStringView path);

enum class FileKind { Missing, RegularFile, Directory, Other };

// What path names, following symbolic links (stat()).
FileKind fileKind(const QString& path);

// The full paths (dir + "/" + name) of the entries of dir except "." and "..",
// in the order the file system lists them; empty when dir cannot be read.
QStringList directoryEntries(const QString& dir);

// The path with every symbolic link and "." or ".." resolved (realpath()),
// or an empty string when it does not exist.
QString canonicalPath(const QString& path);

// path made absolute against the current folder, with "." and ".."
// removed; an absolute path is only cleaned.
QString absolutePath(const QString& path);

// The local file path of a "file:" URL with its bytes kept (the URL's
// percent-encoded bytes, not their UTF-8 reading); empty for other URLs.
QString localPathFromUrl(const QUrl& url);

// The "file://" URL of the local `path`, its bytes percent-encoded ("/"
// kept): what localPathFromUrl() reads back as `path`.
QString fileUrlOf(const QString& path);

// Folder part of `path` up to and including its last "/".
QString folderPart(const QString& path);
// Name after the last "/".
QString namePart(const QString& path);
// Name without its extension: cut before the last dot; no dot keeps the name
// whole; a name whose only dot is its first character gives "".
QString stemPart(const QString& path);
// A network address: a scheme the engine plays (http, https and the stream
// schemes) followed by "://". Such an entry is never looked for on disk.
bool isNetworkAddress(const QString& entry);

} // namespace velumo
