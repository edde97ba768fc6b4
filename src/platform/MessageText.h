#pragma once

#include <QString>

namespace velumo {

// The most characters of one name (a path, an entry) that a message shows.
constexpr int kMaxNameInMessage = 240;

// `name` as a message shows it: unchanged up to `maxChars` characters (at
// least 3), else its start and end with "…" between them, `maxChars`
// characters in all, the end (the file's own name) given the larger half.
// Surrogate pairs are never split.
QString elideForMessage(const QString& name, int maxChars = kMaxNameInMessage);

} // namespace velumo
