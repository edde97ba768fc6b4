#include "FileLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
    if (dirWritable(exeDir))
        return beside;

    const QString dir = QDir::cleanPath(configHome + QStringLiteral("/velumo"));
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(QDir::cleanPath(configHome));
        QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const FileLocations own{dir + QStringLiteral("/velumo.ini"), dir + u'/' + kListName};
    const auto seed = [](const QString& from, const QString& to) {
        if (QFileInfo::exists(from) && !QFileInfo::exists(to) && QFile::copy(from, to))
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    };
    seed(beside.iniPath, own.iniPath);
    seed(beside.listPath, own.listPath);
    return own;
}

int removeStaleTemporaryFiles(const FileLocations& files) {
    int removed = 0;
    for (const QString& path : {files.iniPath, files.listPath}) {
        const QFileInfo target(path);
        const QRegularExpression pattern(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$")
                                             .arg(QRegularExpression::escape(target.fileName())));
        const QDir dir = target.absoluteDir();
        const QStringList names =
            dir.entryList({target.fileName() + QStringLiteral(".??????")},
                          QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& name : names) {
            const QFileInfo candidate(dir.filePath(name));
            if (!pattern.match(name).hasMatch() || candidate.isSymLink() ||
                candidate.ownerId() != ::getuid())
                continue;
            if (QFile::remove(candidate.filePath()))
                ++removed;
        }
    }
    return removed;
}

QString defaultConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace velumo
