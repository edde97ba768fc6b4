/*
 * Prepares names and text for message boxes. elideForMessage() cuts a name around an ellipsis, and
 * wholeNameForMessage() calls it only for names past the byte limit. withLineBreakChances() puts
 * zero-width spaces into long stretches that have no line-break opportunity.
 */
#include "platform/api/MessageText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace velumo {

QString elideForMessage(const QString& name, int maxChars) {
    // The minimum of 3 leaves kept at 2 or more, so head and tail each keep at least one unit.
    maxChars = std::max(maxChars, 3);
    if (name.size() <= maxChars)
        return name;
    const qsizetype kept = maxChars - 1;
    // Example: maxChars 6 gives kept 5, head 2 and a tail of 3, so "abcdefgh" becomes "ab…fgh";
    // each surrogate step below makes the result one unit shorter.
    qsizetype head = kept / 2;
    qsizetype tailStart = name.size() - (kept - head);
    // Keep whole surrogate pairs on both sides of the ellipsis.
    if (head > 0 && name.at(head - 1).isHighSurrogate())
        --head;
    if (tailStart < name.size() && name.at(tailStart).isLowSurrogate())
        ++tailStart;
    return name.left(head) + QChar(0x2026) + name.mid(tailStart);
}

QString wholeNameForMessage(const QString& name) {
    // A UTF-16 unit takes at most three bytes: shorter names need no count.
    if (name.size() <= kMaxWholeNameBytes / 3 || name.toUtf8().size() <= kMaxWholeNameBytes)
        return name;
    return elideForMessage(name, kMaxCutWholeName);
}

QString withLineBreakChances(const QString& text, int maxRun) {
    maxRun = std::max(maxRun, 1);
    QString out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = lines.toNextBoundary();
        // toNextBoundary() returns -1 when no boundary is left, so the rest of the text becomes
        // one stretch.
        if (end <= start)
            end = text.size();
        const QString stretch = text.mid(start, end - start);
        // The spaces or line break that end a stretch need no chance.
        qsizetype body = stretch.size();
        while (body > 0 && stretch.at(body - 1).isSpace())
            --body;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stretch);
        qsizetype from = 0;
        int count = 0;
        for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < body;
             at = graphemes.toNextBoundary()) {
            // With maxRun 3 and the stretch "abcdefg", graphemes 3 and 6 end runs, giving "abc", a
            // break, "def", a break, "g". The boundary at the body's end is excluded, so no break
            // is left trailing.
            if (++count % maxRun != 0)
                continue;
            out += QStringView(stretch).mid(from, at - from);
            out += QChar(0x200B);
            from = at;
        }
        out += QStringView(stretch).mid(from);
        start = end;
    }
    return out;
}

} // namespace velumo
