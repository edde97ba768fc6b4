/*
 * Holds an INI file as a list of raw lines, each keeping its original bytes and line ending plus a
 * parsed kind, name and value. Saving therefore writes every untouched line back byte for byte.
 * setContent() picks the encoding from the byte-order mark and splits lines on code units. Reads
 * find a section and then a key, both case-insensitively. writeString() rewrites one line or
 * inserts new ones encoded like the rest. load() and save() move the whole content to and from
 * disk, with saving done through replaceFile().
 */
#include "app/IniFile.h"

#include "platform/files/FileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace velumo {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom("\xFF\xFE");
const QByteArray kUtf16BeBom("\xFE\xFF");

bool hasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

// Values are limited to MaxValueLength UTF-16 units. One unit fewer is kept when the cut would
// split a surrogate pair.
QString cutValue(const QString& value) {
    if (value.size() <= IniFile::MaxValueLength)
        return value;
    qsizetype n = IniFile::MaxValueLength;
    if (value[n - 1].isHighSurrogate() && value[n].isLowSurrogate())
        --n;
    return value.left(n);
}

bool isQuoted(const QString& s) {
    // Both ends must carry the same quote character and there must be at least two characters, so
    // a lone quote character is not quoted.
    return s.size() >= 2 && s.front() == s.back() && (s.front() == u'"' || s.front() == u'\'');
}

} // namespace

bool IniFile::isWide() const {
    return m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be;
}

QString IniFile::decodeText(const QByteArray& bytes) const {
    // Only the last line can end in half a code unit; it is no text.
    const QByteArrayView units =
        isWide() && bytes.size() % 2 != 0 ? QByteArrayView(bytes).chopped(1) : bytes;
    switch (m_encoding) {
    case Encoding::Utf16Le:
        return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)
            .decode(units);
    case Encoding::Utf16Be:
        return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless)
            .decode(units);
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        break;
    }
    return QString::fromUtf8(bytes);
}

QByteArray IniFile::encodeText(const QString& text) const {
    switch (m_encoding) {
    case Encoding::Utf16Le:
        return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)
            .encode(text);
    case Encoding::Utf16Be:
        return QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless)
            .encode(text);
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        break;
    }
    return text.toUtf8();
}

// The mark is written once ahead of all lines by content(), and setContent() skips it so the first
// line does not hold it.
QByteArray IniFile::bom() const {
    switch (m_encoding) {
    case Encoding::Utf8Bom:
        return kUtf8Bom;
    case Encoding::Utf16Le:
        return kUtf16LeBom;
    case Encoding::Utf16Be:
        return kUtf16BeBom;
    case Encoding::Utf8:
        break;
    }
    return {};
}

IniFile::Line IniFile::parseLine(QByteArray text, QByteArray ending) const {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    // Parsing works on the decoded, trimmed text; the raw bytes stay untouched in the line.
    const QString s = decodeText(line.text).trimmed();
    if (s.startsWith(u'[')) {
        const qsizetype close = s.indexOf(u']');
        // A line starting with "[" but lacking a later "]" stays unparsed and is never read as a
        // key. "[]" becomes a section with an empty name, which findSection() never looks up by
        // name.
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = s.mid(1, close - 1).trimmed();
        }
        return line;
    }
    if (s.startsWith(u';') || s.startsWith(u'#'))
        return line;
    // The split is at the first "=", so "a = b=c" gives key "a" and value "b=c".
    const qsizetype eq = s.indexOf(u'=');
    if (eq < 0)
        return line;
    const QString key = s.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Kind::Key;
    line.name = key;
    line.value = s.mid(eq + 1).trimmed();
    if (isQuoted(line.value))
        line.value = line.value.mid(1, line.value.size() - 2);
    return line;
}

void IniFile::setContent(const QByteArray& bytes) {
    m_lines.clear();
    // FF FE is checked before FE FF. Without a mark, the content is read as UTF-8.
    if (bytes.startsWith(kUtf8Bom))
        m_encoding = Encoding::Utf8Bom;
    else if (bytes.startsWith(kUtf16LeBom))
        m_encoding = Encoding::Utf16Le;
    else if (bytes.startsWith(kUtf16BeBom))
        m_encoding = Encoding::Utf16Be;
    else
        m_encoding = Encoding::Utf8;
    // Lines are split on code units: bytes in UTF-8, byte pairs in UTF-16 (an
    // odd last byte stays with the last line).
    const bool wide = isWide();
    const qsizetype unit = wide ? 2 : 1;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto codeAt = [&](qsizetype i) -> char16_t {
        if (!wide)
            return data[i];
        // Little-endian puts the low byte first: bytes 0A 00 give 0x000A, a line feed.
        return m_encoding == Encoding::Utf16Le ? char16_t(data[i] | (data[i + 1] << 8))
                                               : char16_t((data[i] << 8) | data[i + 1]);
    };
    const qsizetype size = bytes.size();
    qsizetype start = bom().size();
    qsizetype i = start;
    while (i + unit <= size) {
        const char16_t c = codeAt(i);
        if (c != u'\r' && c != u'\n') {
            i += unit;
            continue;
        }
        // CR followed by LF is kept as one two-unit ending; a lone CR or LF is an ending by
        // itself.
        const bool pair = c == u'\r' && i + 2 * unit <= size && codeAt(i + unit) == u'\n';
        const qsizetype endLen = pair ? 2 * unit : unit;
        m_lines.append(parseLine(bytes.mid(start, i - start), bytes.mid(i, endLen)));
        i += endLen;
        start = i;
    }
    // Trailing text without a line break becomes a last line with an empty ending.
    if (start < size)
        m_lines.append(parseLine(bytes.mid(start), QByteArray()));
}

QByteArray IniFile::content() const {
    QByteArray out = bom();
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

bool IniFile::load(const QString& path) {
    m_path = path;
    m_error.clear();
    // The content is cleared first, so a failed load leaves an empty UTF-8 file. A missing file
    // counts as loaded and empty.
    setContent(QByteArray());
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    setContent(bytes);
    return true;
}

bool IniFile::save(const WriteCall& write) {
    m_error.clear();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("No file name given");
        return false;
    }
    // replaceFile() reports its failure text into m_error.
    return replaceFile(m_path, content(), &m_error, write);
}

std::optional<IniFile::Range> IniFile::findSection(const QString& section) const {
    const qsizetype count = m_lines.size();
    // An empty section name skips the header search; header stays -1 and the range covers the
    // lines before the first header. Only the first matching header counts.
    qsizetype header = -1;
    if (!section.isEmpty()) {
        for (qsizetype i = 0; i < count && header < 0; ++i) {
            if (m_lines[i].kind == Kind::Section &&
                m_lines[i].name.compare(section, Qt::CaseInsensitive) == 0)
                header = i;
        }
        if (header < 0)
            return std::nullopt;
    }
    qsizetype end = header + 1;
    while (end < count && m_lines[end].kind != Kind::Section)
        ++end;
    return Range{header, end};
}

qsizetype IniFile::findKey(const Range& range, const QString& key) const {
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (m_lines[i].kind == Kind::Key && m_lines[i].name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const auto range = findSection(section);
    if (!range)
        return def;
    const qsizetype index = findKey(*range, key);
    return index < 0 ? def : cutValue(m_lines[index].value);
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    const auto range = findSection(section);
    return range && findKey(*range, key) >= 0;
}

// The first ending found is reused so new lines match the file. An empty file gets CRLF in UTF-16
// and LF in UTF-8.
QByteArray IniFile::newLineEnding() const {
    for (const Line& line : m_lines) {
        if (!line.ending.isEmpty())
            return line.ending;
    }
    return encodeText(isWide() ? QStringLiteral("\r\n") : QStringLiteral("\n"));
}

void IniFile::insertLines(qsizetype at, const QStringList& texts) {
    const QByteArray eol = newLineEnding();
    // A line without an ending before the insertion point gets one, so the new line does not join
    // onto it.
    if (at > 0 && m_lines[at - 1].ending.isEmpty()) {
        Line& last = m_lines[at - 1];
        // Half a UTF-16 code unit at the end would shift every added line by
        // a byte.
        if (isWide() && last.text.size() % 2 != 0)
            last.text.chop(1);
        last.ending = eol;
    }
    for (const QString& text : texts)
        m_lines.insert(at++, parseLine(encodeText(text), eol));
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // Keys that would parse back differently are refused: empty, padded, containing "=", starting
    // with a comment or section mark, or with a line break.
    if (key.isEmpty() || key.trimmed() != key || key.contains(u'=') || key.startsWith(u';') ||
        key.startsWith(u'#') || key.startsWith(u'[') || hasLineBreak(key))
        return false;
    if (section.trimmed() != section || section.contains(u']') || hasLineBreak(section) ||
        hasLineBreak(value))
        return false;

    // Quotes are added when parsing would otherwise trim or strip the value. For example, " x" is
    // written as "\" x\"", and 'x' is written as "\"'x'\"", each of which reads back unchanged.
    const bool needsQuotes = value.trimmed() != value || isQuoted(value);
    const QString valueText = needsQuotes ? u'"' + value + u'"' : value;

    const auto range = findSection(section);
    if (!range) {
        // A missing section is appended at the end together with its key. An empty section name
        // always finds a range, so it never reaches this path.
        insertLines(m_lines.size(), {u'[' + section + u']', key + u'=' + valueText});
        return true;
    }
    const qsizetype index = findKey(*range, key);
    if (index >= 0) {
        Line& line = m_lines[index];
        // The stored name keeps the key's case as it is in the file, and the line keeps its own
        // ending.
        line = parseLine(encodeText(line.name + u'=' + valueText), line.ending);
        return true;
    }
    qsizetype at = range->end;
    // The new key goes above the section's trailing blank lines, keeping the gap before the next
    // header. The scan stops right after the header.
    while (at > range->header + 1 && decodeText(m_lines[at - 1].text).trimmed().isEmpty())
        --at;
    insertLines(at, {key + u'=' + valueText});
    return true;
}

} // namespace velumo
