// The instance channel's protocol on any bytes: the running player's line
// reader, with the bytes arriving in pieces of any size, and the meaning of
// every request line it gives; the same bytes read as a start reads the
// player's answers.

#include "FuzzCheck.h"
#include "platform/files/PathBytes.h"
#include "platform/instance/ChannelLines.h"

#include <QList>

#include <cstring>
#include <optional>

using namespace velumo;

namespace {

struct Reading {
    QList<QByteArray> lines;
    ChannelLineReader::Violation violation = ChannelLineReader::Violation::None;
};

// Reads bytes in pieces whose sizes come from `seed`; 0 gives one piece.
Reading read(const QByteArray& bytes, quint32 seed) {
    ChannelLineReader reader;
    Reading reading;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype piece = bytes.size() - at;
        if (seed != 0) {
            seed = seed * 1664525u + 1013904223u;
            piece = std::min<qsizetype>(piece, 1 + (seed >> 16) % 64);
        }
        const auto violation = reader.feed(QByteArrayView(bytes).sliced(at, piece), reading.lines);
        FUZZ_CHECK(violation == reader.violation());
        if (reading.violation != ChannelLineReader::Violation::None)
            FUZZ_CHECK(violation == reading.violation);
        reading.violation = violation;
        at += piece;
    }
    // After a violation nothing more is read.
    if (reading.violation != ChannelLineReader::Violation::None) {
        QList<QByteArray> more;
        FUZZ_CHECK(reader.feed("raise\n", more) == reading.violation && more.isEmpty());
    }
    return reading;
}

constexpr HandOverAnswer kAnswers[] = {HandOverAnswer::Queued, HandOverAnswer::Added,
                                       HandOverAnswer::TakeOver, HandOverAnswer::TakeOverLast};

// A line that reads as an answer is that answer's own line, and no request.
void checkAnswer(QByteArrayView text) {
    const std::optional<HandOverAnswer> answer = parseAnswerLine(text);
    if (!answer)
        return;
    FUZZ_CHECK(answerLine(*answer) == text.toByteArray() + '\n');
    FUZZ_CHECK(parseChannelLine(text).kind == ChannelLine::Kind::Other);
}

// The bytes as the start reads the player's answers: every line up to a
// '\n', however long.
void checkAnswers(const QByteArray& bytes) {
    qsizetype start = 0;
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', start)) {
        checkAnswer(QByteArrayView(bytes).sliced(start, end - start));
        start = end + 1;
    }
}

void checkLine(const QByteArray& text) {
    checkAnswer(text);
    const ChannelLine line = parseChannelLine(text);
    switch (line.kind) {
    case ChannelLine::Kind::Close:
        FUZZ_CHECK(text + '\n' == messageLine(InstanceMessage::Close));
        break;
    case ChannelLine::Kind::Raise:
        FUZZ_CHECK(text + '\n' == messageLine(InstanceMessage::Raise));
        break;
    case ChannelLine::Kind::File: {
        FUZZ_CHECK(!line.path.isEmpty());
        // The offer a client makes of what was read means the same.
        const QByteArray again = fileOfferLine(line.path, line.stamp);
        FUZZ_CHECK(again.endsWith('\n'));
        const ChannelLine back = parseChannelLine(QByteArrayView(again).chopped(1));
        FUZZ_CHECK(back.kind == ChannelLine::Kind::File);
        FUZZ_CHECK(back.stamp == line.stamp && back.path == line.path);
        break;
    }
    case ChannelLine::Kind::Other:
        FUZZ_CHECK(line.path.isEmpty());
        break;
    }
}

void checkReading(const QByteArray& bytes, quint32 seed) {
    const Reading whole = read(bytes, 0);
    FUZZ_CHECK(whole.lines.size() <= ChannelLineReader::kMaxLines);
    for (const QByteArray& line : whole.lines) {
        FUZZ_CHECK(line.size() <= ChannelLineReader::kMaxLineLength && !line.contains('\n'));
        checkLine(line);
    }
    // However the bytes are cut into pieces, the lines are the same.
    const Reading pieces = read(bytes, seed | 1);
    FUZZ_CHECK(pieces.lines == whole.lines && pieces.violation == whole.violation);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const quint32 seed =
        size >= 4 ? quint32(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3] : 1;
    checkReading(bytes, seed);
    checkAnswers(bytes);
    // The same after a first line that ends near the longest a line may be.
    if (size > 0) {
        const qsizetype length = ChannelLineReader::kMaxLineLength - 32 + data[0] % 64;
        checkReading(QByteArray(length, 'a') + bytes.mid(1), seed);
    }

    // Any path (its bytes as they come) and stamp offered by a client reads
    // back as offered.
    const QString path = pathFromBytes(bytes);
    qint64 stamp = 0;
    if (size > 0)
        std::memcpy(&stamp, data, std::min(size, sizeof(stamp)));
    const QByteArray offer = fileOfferLine(path, stamp);
    const ChannelLine offered = parseChannelLine(QByteArrayView(offer).chopped(1));
    if (path.isEmpty()) {
        FUZZ_CHECK(offered.kind == ChannelLine::Kind::Other);
    } else {
        FUZZ_CHECK(offered.kind == ChannelLine::Kind::File);
        FUZZ_CHECK(offered.stamp == stamp && pathToBytes(offered.path) == bytes);
    }

    // Each answer reads back as itself, the one a byte picks among them.
    const HandOverAnswer sent = kAnswers[size > 0 ? data[0] % 4 : 0];
    const QByteArray line = answerLine(sent);
    FUZZ_CHECK(line.endsWith('\n') && line.count('\n') == 1);
    FUZZ_CHECK(parseAnswerLine(QByteArrayView(line).chopped(1)) == sent);
    return 0;
}
