/*
 * Builds and reads the text lines of the instance channel: the requests a later start sends, the
 * answers the running player returns, and the cutting of a byte stream into bounded lines. Request
 * and answer lines are plain keywords, except the file offer, whose path travels as
 * percent-encoded bytes so that raw spaces never appear inside it. answerLine() and
 * parseAnswerLine() share one table, so each answer has a single spelling in both directions.
 */
#include "platform/instance/ChannelLines.h"

#include "platform/files/PathBytes.h"

namespace velumo {

namespace {

constexpr QByteArrayView kCloseLine("close");
constexpr QByteArrayView kRaiseLine("raise");
constexpr QByteArrayView kFilePrefix("file ");

struct AnswerText {
    HandOverAnswer answer;
    QByteArrayView line;
};
// answerLine() returns an empty line for a value missing from this table, and parseAnswerLine()
// returns none for text missing from it.
constexpr AnswerText kAnswers[] = {
    {HandOverAnswer::Queued, "queued"},
    {HandOverAnswer::Added, "added"},
    {HandOverAnswer::TakeOver, "take"},
    {HandOverAnswer::TakeOverLast, "take-last"},
};

} // namespace

ChannelLine parseChannelLine(QByteArrayView line) {
    ChannelLine result;
    if (line == kCloseLine) {
        result.kind = ChannelLine::Kind::Close;
    } else if (line == kRaiseLine) {
        result.kind = ChannelLine::Kind::Raise;
    } else if (line.startsWith(kFilePrefix)) {
        // The path is percent-encoded, so a valid offer splits into exactly two fields: "file 42
        // %2Fa%20b" gives "42" and "%2Fa%20b". A raw space in the path gives three fields and the
        // line becomes Other.
        const QList<QByteArray> parts = line.sliced(kFilePrefix.size()).toByteArray().split(' ');
        bool stampOk = false;
        const qint64 stamp = parts.size() == 2 ? parts[0].toLongLong(&stampOk) : 0;
        const QString path =
            stampOk ? pathFromBytes(QByteArray::fromPercentEncoding(parts[1])) : QString();
        if (!path.isEmpty()) {
            result.kind = ChannelLine::Kind::File;
            result.stamp = stamp;
            result.path = path;
        }
    }
    return result;
}

QByteArray fileOfferLine(const QString& path, qint64 stamp) {
    return kFilePrefix.toByteArray() + QByteArray::number(stamp) + ' ' +
           pathToBytes(path).toPercentEncoding() + '\n';
}

QByteArray messageLine(InstanceMessage message) {
    return (message == InstanceMessage::Close ? kCloseLine : kRaiseLine).toByteArray() + '\n';
}

QByteArray answerLine(HandOverAnswer answer) {
    for (const AnswerText& text : kAnswers) {
        if (text.answer == answer)
            return text.line.toByteArray() + '\n';
    }
    return {};
}

std::optional<HandOverAnswer> parseAnswerLine(QByteArrayView line) {
    for (const AnswerText& text : kAnswers) {
        if (text.line == line)
            return text.answer;
    }
    return std::nullopt;
}

ChannelLineReader::Violation ChannelLineReader::feed(QByteArrayView bytes,
                                                     QList<QByteArray>& lines) {
    for (qsizetype i = 0; i < bytes.size() && m_violation == Violation::None; ++i) {
        const char c = bytes[i];
        if (c != '\n') {
            // A line may hold exactly kMaxLineLength bytes before its '\n'; only one more byte is
            // a violation.
            if (m_partial.size() >= kMaxLineLength)
                m_violation = Violation::LineTooLong;
            else
                m_partial.append(c);
            continue;
        }
        // The count covers every line the connection has sent, across all calls: with kMaxLines =
        // 4, the fifth '\n' is a violation and that line is not delivered.
        if (++m_lines > kMaxLines) {
            m_violation = Violation::TooManyLines;
            continue;
        }
        lines.append(m_partial);
        m_partial.clear();
    }
    return m_violation;
}

} // namespace velumo
