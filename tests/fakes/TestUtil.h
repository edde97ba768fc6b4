#pragma once

#include <QByteArray>
#include <QString>

namespace velumo::test {

// Creates (or replaces) `path` with `content`, making missing folders.
// Returns false when it could not be written.
bool writeFile(const QString& path, const QByteArray& content = "x");
// The file's bytes; "<unreadable>" when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace velumo::test
