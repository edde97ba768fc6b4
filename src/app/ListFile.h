#pragma once

#include "platform/files/FileReplace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velumo {

// How a playlist file is encoded. System is the system's 8-bit code page
// (UTF-8 on Linux) without a byte-order mark; the others carry their mark.
enum class ListEncoding { System, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct ListFileContent {
    QStringList entries;
    ListEncoding encoding = ListEncoding::System;
};

// The playlist file: one entry a line.
class ListFile {
public:
    enum class Status {
        Loaded,  // content holds the file's entries
        Missing, // no file at the path; content is empty
        Failed,  // the file exists but cannot be read; errorString tells why
    };
    struct ReadResult {
        Status status = Status::Missing;
        ListFileContent content;
        QString errorString;
    };

    static ReadResult load(const QString& path);

    // Writes entries to path, replacing the file through a temporary file in
    // the same folder so the old file stays whole when writing fails
    // (replaceFile(); write is its write call). An entry holding CR or LF is
    // left out. Returns false and sets *error (when given) when the file
    // cannot be written.
    static bool save(const QString& path, const QStringList& entries, ListEncoding encoding,
                     QString* error = nullptr, const WriteCall& write = {});

    // The entries of a file's bytes. A leading byte-order mark selects the
    // encoding (EF BB BF UTF-8, FF FE UTF-16 LE, FE FF UTF-16 BE), otherwise
    // the system code page. UTF-8 text decodes with pathFromBytes() (bytes
    // that are not valid UTF-8 keep their value, see PathBytes.h); in UTF-16
    // a unit that does not decode becomes U+FFFD. Lines end
    // at CR LF, lone CR or lone LF; a last line without an ending counts, a
    // line ending at the very end adds no entry.
    static ListFileContent decode(const QByteArray& bytes);

    // The bytes of a file: the encoding's byte-order mark (none for System),
    // then every entry followed by CR LF, entries holding CR or LF left out.
    // UTF-8 text is encoded with pathToBytes(). System text whose first entry
    // starts with U+FEFF is written with the UTF-8 mark (without it, the
    // first character would read back as the mark and be lost).
    static QByteArray encode(const QStringList& entries, ListEncoding encoding);
};

} // namespace velumo
