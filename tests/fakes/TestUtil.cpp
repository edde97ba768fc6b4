/*
 * Test file helpers: writeFile creates missing parent folders, truncates the file and succeeds
 * only when every byte was written; readFile returns a marker text when opening fails.
 */
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velumo::test {

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return f.readAll();
}

} // namespace velumo::test
