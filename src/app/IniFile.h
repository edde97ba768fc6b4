#pragma once

#include "platform/files/FileReplace.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velumo {

// An INI text file read and written with the rules of the Windows
// private-profile functions.
//
// Lines "[name]" open a section, lines "key=value" hold values; section and
// key names match without regard to letter case, and whitespace around names
// and values is ignored. A value enclosed in a matching pair of double or
// single quotes reads without them, and reads at most MaxValueLength UTF-16
// code units (a longer value is cut; a surrogate pair is never split). Keys
// before the first section line belong to the section named "". When a
// section or key name occurs more than once, the first occurrence counts.
// Every other line (comments starting with ';' or '#', blank lines, junk) is
// kept as it is.
//
// A leading byte-order mark FF FE or FE FF makes the text UTF-16 little- or
// big-endian, as the Windows profile functions read it; otherwise it is
// UTF-8 (with or without the mark EF BB BF). Lines end at CR LF, lone CR or
// lone LF. Writing changes only the line of the key written or adds lines,
// in the file's own encoding; all other bytes, the mark and the existing line
// endings are kept. Added lines end with the file's first line ending; when
// the file has none, LF in UTF-8 and CR LF in UTF-16. Half a code unit at the
// end of a UTF-16 file (an odd last byte) is no text: it reads as nothing and
// is dropped when lines are added after it.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    // Reads path into memory, replacing the current content, and remembers
    // path for save(). A missing file gives an empty content and succeeds. An
    // existing file that cannot be read gives an empty content and false, with
    // errorString() telling why.
    bool load(const QString& path);

    // Writes the content to the path given to load() through a temporary file
    // in the same folder that then replaces the file, so the old file stays
    // whole when writing fails (replaceFile(); write is its write call).
    // Returns false with errorString() set when the file cannot be written
    // (also when load() was never called).
    bool save(const WriteCall& write = {});

    // Replaces the content by bytes, as if read from a file; the path stays.
    void setContent(const QByteArray& bytes);
    // The bytes save() writes.
    QByteArray content() const;

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // The value of key in section, or def when the key is missing.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    bool hasKey(const QString& section, const QString& key) const;

    // Sets key in section to value. An existing key line becomes
    // "key=value" with the line's own spelling of the key and its line ending.
    // A missing key goes after the last non-blank line of its section, a
    // missing section at the end of the file followed by the key. A value that
    // would not read back as given (surrounding whitespace, or enclosed in a
    // pair of quotes) is written within double quotes. Returns false and
    // changes nothing when the pair cannot be stored: key empty, with
    // surrounding whitespace, starting with ';', '#' or '[', or holding '=';
    // section with surrounding whitespace or holding ']'; any line break.
    bool writeString(const QString& section, const QString& key, const QString& value);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray text;   // without line ending
        QByteArray ending; // "\r\n", "\r", "\n", or empty for a last line without one
        Kind kind = Kind::Other;
        QString name;  // trimmed section or key name
        QString value; // key value, trimmed, quotes removed
    };
    struct Range {
        qsizetype header; // index of the section line, -1 for the section ""
        qsizetype end;    // index after the last line of the section
    };

    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

    Line parseLine(QByteArray text, QByteArray ending) const;
    bool isWide() const;
    QString decodeText(const QByteArray& bytes) const;
    QByteArray encodeText(const QString& text) const;
    QByteArray bom() const;
    std::optional<Range> findSection(const QString& section) const;
    qsizetype findKey(const Range& range, const QString& key) const;
    QByteArray newLineEnding() const;
    void insertLines(qsizetype at, const QStringList& texts);

    QString m_path;
    QString m_error;
    Encoding m_encoding = Encoding::Utf8;
    QList<Line> m_lines;
};

} // namespace velumo
