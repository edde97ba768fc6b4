#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velumo {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool hasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

bool isBlank(const QByteArray& text) {
    return text.trimmed().isEmpty();
}

QString cutValue(const QString& value) {
    if (value.size() <= IniFile::MaxValueLength)
        return value;
    qsizetype n = IniFile::MaxValueLength;
    if (value[n - 1].isHighSurrogate() && value[n].isLowSurrogate())
        --n;
    return value.left(n);
}

bool isQuoted(const QString& s) {
    return s.size() >= 2 && s.front() == s.back() && (s.front() == u'"' || s.front() == u'\'');
}

} // namespace

IniFile::Line IniFile::parseLine(QByteArray text, QByteArray ending) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    const QString s = QString::fromUtf8(line.text).trimmed();
    if (s.startsWith(u'[')) {
        const qsizetype close = s.indexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = s.mid(1, close - 1).trimmed();
        }
        return line;
    }
    if (s.startsWith(u';') || s.startsWith(u'#'))
        return line;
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
    m_bom = bytes.startsWith(kUtf8Bom);
    const qsizetype size = bytes.size();
    qsizetype start = m_bom ? kUtf8Bom.size() : 0;
    qsizetype i = start;
    while (i < size) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        const qsizetype endLen = (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ? 2 : 1;
        m_lines.append(parseLine(bytes.mid(start, i - start), bytes.mid(i, endLen)));
        i += endLen;
        start = i;
    }
    if (start < size)
        m_lines.append(parseLine(bytes.mid(start), QByteArray()));
}

QByteArray IniFile::content() const {
    QByteArray out;
    if (m_bom)
        out += kUtf8Bom;
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

bool IniFile::load(const QString& path) {
    m_path = path;
    m_error.clear();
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

bool IniFile::save() {
    m_error.clear();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("No file name given");
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
        return false;
    }
    file.write(content());
    if (!file.commit()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}

std::optional<IniFile::Range> IniFile::findSection(const QString& section) const {
    const qsizetype count = m_lines.size();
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

QByteArray IniFile::newLineEnding() const {
    for (const Line& line : m_lines) {
        if (!line.ending.isEmpty())
            return line.ending;
    }
    return QByteArrayLiteral("\n");
}

void IniFile::insertLines(qsizetype at, const QList<QByteArray>& texts) {
    const QByteArray eol = newLineEnding();
    if (at > 0 && m_lines[at - 1].ending.isEmpty())
        m_lines[at - 1].ending = eol;
    for (const QByteArray& text : texts)
        m_lines.insert(at++, parseLine(text, eol));
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    if (key.isEmpty() || key.trimmed() != key || key.contains(u'=') || key.startsWith(u';') ||
        key.startsWith(u'#') || key.startsWith(u'[') || hasLineBreak(key))
        return false;
    if (section.trimmed() != section || section.contains(u']') || hasLineBreak(section) ||
        hasLineBreak(value))
        return false;

    const bool needsQuotes = value.trimmed() != value || isQuoted(value);
    const QByteArray valueText = needsQuotes ? '"' + value.toUtf8() + '"' : value.toUtf8();

    const auto range = findSection(section);
    if (!range) {
        insertLines(m_lines.size(), {'[' + section.toUtf8() + ']', key.toUtf8() + '=' + valueText});
        return true;
    }
    const qsizetype index = findKey(*range, key);
    if (index >= 0) {
        Line& line = m_lines[index];
        line = parseLine(line.name.toUtf8() + '=' + valueText, line.ending);
        return true;
    }
    qsizetype at = range->end;
    while (at > range->header + 1 && isBlank(m_lines[at - 1].text))
        --at;
    insertLines(at, {key.toUtf8() + '=' + valueText});
    return true;
}

} // namespace velumo
