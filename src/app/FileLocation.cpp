#include "FileLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace velumo {

namespace {

const QString kListName = QStringLiteral("listdata.txt");

QString iniPathBeside(const QFileInfo& exe) {
    const QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return exe.absolutePath() + u'/' + base + QStringLiteral(".ini");
}

} // namespace

bool isDirWritable(const QString& dir) {
    return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

FileLocations chooseFileLocations(const QString& exePath, const QString& configHome,
                                  const DirWritableTest& dirWritable) {
    const QFileInfo exe(exePath);
    const QString exeDir = exe.absolutePath();
    const FileLocations beside{iniPathBeside(exe), exeDir + u'/' + kListName};
    if (dirWritable(exeDir) || QFileInfo::exists(beside.iniPath) ||
        QFileInfo::exists(beside.listPath))
        return beside;

    const QString dir = QDir::cleanPath(configHome + QStringLiteral("/velumo"));
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(QDir::cleanPath(configHome));
        QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return {dir + QStringLiteral("/velumo.ini"), dir + u'/' + kListName};
}

QString defaultConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace velumo
