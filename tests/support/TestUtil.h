#pragma once

#include "platform/files/FileReplace.h"

#include <QByteArray>
#include <QString>

namespace velumo::test {

// Creates (or replaces) `path` with `content`, making missing folders.
// Returns false when it could not be written.
bool writeFile(const QString& path, const QByteArray& content = "x");
// The file's bytes; "<unreadable>" when it cannot be read.
QByteArray readFile(const QString& path);

// A write call that lets `room` bytes through in chunks of at most `chunk`
// bytes, then fails with `error` (0: reports a count of 0 instead).
WriteCall writeWithRoom(qsizetype room, qsizetype chunk, int error);

// Runs this test program's case `function` in a child as the user nobody
// (setpriv, which needs root), at most `msec`. True when the child ran and
// ended with 0; `output` receives what it printed.
bool runCaseAsNobody(const QString& function, QString* output, int msec = 60000);

} // namespace velumo::test
