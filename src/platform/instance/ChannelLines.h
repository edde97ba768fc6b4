#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace velumo {

// What one line of the instance channel asks for. The lines are "close",
// "raise" and "file <stamp> <percent-encoded bytes of the path>"; anything
// else (a file line with a bad stamp, a missing or empty path, extra fields)
// is Other and ignored.
struct ChannelLine {
    enum class Kind { Close, Raise, File, Other };
    Kind kind = Kind::Other;
    qint64 stamp = 0; // File: the offering start's stamp
    QString path;     // File: never empty; its bytes read with pathFromBytes()
};

// The meaning of `line` (without its '\n').
ChannelLine parseChannelLine(QByteArrayView line);

// The line "file <stamp> <path>" (with its '\n') that parseChannelLine() reads
// back as stamp and path; path's bytes are those of pathToBytes().
QByteArray fileOfferLine(const QString& path, qint64 stamp);

// Cuts one connection's bytes, as they arrive in pieces of any size, into
// lines ending with '\n'. A line longer than kMaxLineLength bytes, or more
// than kMaxLines lines, is a violation: reading stops there for good.
class ChannelLineReader {
public:
    static constexpr int kMaxLineLength = 16384;
    static constexpr int kMaxLines = 4;

    enum class Violation { None, LineTooLong, TooManyLines };

    // Appends to `lines` each line that `bytes` completes, without its '\n',
    // in order, up to the first violation, and returns that violation. Once
    // a violation is returned, every later call returns it and adds nothing.
    Violation feed(QByteArrayView bytes, QList<QByteArray>& lines);

    Violation violation() const { return m_violation; }
    // Whole lines read so far.
    int lineCount() const { return m_lines; }

private:
    QByteArray m_partial;
    int m_lines = 0;
    Violation m_violation = Violation::None;
};

} // namespace velumo
