#include "platform/MessageText.h"

#include <algorithm>

namespace velumo {

QString elideForMessage(const QString& name, int maxChars) {
    maxChars = std::max(maxChars, 3);
    if (name.size() <= maxChars)
        return name;
    const qsizetype kept = maxChars - 1;
    qsizetype head = kept / 2;
    qsizetype tailStart = name.size() - (kept - head);
    // Keep whole surrogate pairs on both sides of the ellipsis.
    if (head > 0 && name.at(head - 1).isHighSurrogate())
        --head;
    if (tailStart < name.size() && name.at(tailStart).isLowSurrogate())
        ++tailStart;
    return name.left(head) + QChar(0x2026) + name.mid(tailStart);
}

} // namespace velumo
