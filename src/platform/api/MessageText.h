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

// The longest name, in UTF-8 bytes, that wholeNameForMessage() shows whole:
// the longest path the system can open (PATH_MAX).
constexpr int kMaxWholeNameBytes = 4096;
// What wholeNameForMessage() keeps of a longer one, in characters.
constexpr int kMaxCutWholeName = 1024;

// `name` for a message that is there to show it: whole up to
// kMaxWholeNameBytes (every local path), else cut as elideForMessage() does
// to kMaxCutWholeName characters, so that the box still fits a screen.
QString wholeNameForMessage(const QString& name);

// The longest stretch of a message, in characters, that a box may have to
// show on one line.
constexpr int kMaxUnbrokenRun = 16;

// `text` with a zero-width space (U+200B) after every `maxRun` characters
// (graphemes, at least 1) of each stretch that offers no line break, so
// that a box that wraps at word boundaries can wrap a long name without
// spaces too. Text with no such stretch longer than `maxRun` is returned
// unchanged.
QString withLineBreakChances(const QString& text, int maxRun = kMaxUnbrokenRun);

} // namespace velumo
