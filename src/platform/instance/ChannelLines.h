#pragma once

#include "platform/api/IInstance.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace velumo {

// The instance channel's protocol, both directions. Each message is one line
// ending with '\n'. A later start sends requests: "close", "raise" and
// "file <stamp> <percent-encoded bytes of the path>". The running player
// answers a file offer with "queued", then "added", "take" or "take-last".

// What one request line asks for. Anything but the three requests (a file
// line with a bad stamp, a missing or empty path, extra fields) is Other and
// ignored.
struct ChannelLine {
    enum class Kind { Close, Raise, File, Other };
    Kind kind = Kind::Other;
    qint64 stamp = 0; // File: the offering start's stamp
    QString path;     // File: never empty; its bytes read with pathFromBytes()
};

// The meaning of the request `line` (without its '\n').
ChannelLine parseChannelLine(QByteArrayView line);

// The request line (with its '\n') for `message`: "close" or "raise".
QByteArray messageLine(InstanceMessage message);

// The line "file <stamp> <path>" (with its '\n') that parseChannelLine() reads
// back as stamp and path; path's bytes are those of pathToBytes().
QByteArray fileOfferLine(const QString& path, qint64 stamp);

// The answer line (with its '\n') for `answer`.
QByteArray answerLine(HandOverAnswer answer);

// The answer the line `line` (without its '\n') gives; none for any other
// line, which the start ignores.
std::optional<HandOverAnswer> parseAnswerLine(QByteArrayView line);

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

private:
    QByteArray m_partial;
    int m_lines = 0;
    Violation m_violation = Violation::None;
};

} // namespace velumo
