/*
 * Decides where the settings, playlist and resume files live. They stay beside the executable when
 * its folder passes the writability test; otherwise they go to a private folder under the config
 * home, which is seeded with copies of the files found beside the executable. Also deletes
 * temporary files left by interrupted saves, checking each candidate with lstat before unlinking
 * it, and works out the default config home from the environment.
 */
#include "app/FileLocation.h"

#include "platform/files/FileReplace.h"
#include "platform/files/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace velumo {

namespace {

const QString kListName = QStringLiteral("listdata.txt");
const QString kResumeName = QStringLiteral("resumedata.txt");

QString iniPathBeside(const QFileInfo& exe) {
    const QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The name is cut at its last dot only when that dot is past the start: "velumo.bin" gives
    // "velumo.ini", "velumo" gives "velumo.ini", ".hidden" gives ".hidden.ini".
    const QString base = dot > 0 ? name.left(dot) : name;
    return exe.absolutePath() + u'/' + base + QStringLiteral(".ini");
}

} // namespace

QString resumePath(const FileLocations& files) {
    // Without a slash, lastIndexOf gives -1, left(0) is empty, and the result is the bare relative
    // name.
    return files.iniPath.left(files.iniPath.lastIndexOf(u'/') + 1) + kResumeName;
}

bool isDirWritable(const QString& dir) {
    // Search permission is needed along with write permission, because creating an entry requires
    // both.
    return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

bool isSystemProgramDir(const QString& dir) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the cleaned, unresolved path is
    // used then. Roots are matched whole: "/usr" and "/usr/lib" match, "/usrx" does not.
    const QString path = canonical.isEmpty() ? QDir::cleanPath(dir) : canonical;
    static const QStringList kSystemRoots{QStringLiteral("/usr"), QStringLiteral("/bin"),
                                          QStringLiteral("/sbin")};
    for (const QString& root : kSystemRoots) {
        if (path == root || path.startsWith(root + u'/'))
            return true;
    }
    return false;
}

bool mayKeepFilesIn(const QString& dir) {
    return !isSystemProgramDir(dir) && isDirWritable(dir);
}

FileLocations chooseFileLocations(const QString& exePath, const QString& configHome,
                                  const DirWritableTest& dirWritable) {
    const QFileInfo exe(exePath);
    const QString exeDir = exe.absolutePath();
    // This is built before the test because it is also the source of the seed copies.
    FileLocations beside{iniPathBeside(exe), exeDir + u'/' + kListName};
    if (dirWritable(exeDir))
        return beside;

    const QString dir = QDir::cleanPath(configHome + QStringLiteral("/velumo"));
    // The folder is created only when missing: parents with default modes, the folder itself
    // owner-only. Failures are not checked here.
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(QDir::cleanPath(configHome));
        QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    FileLocations own{dir + QStringLiteral("/velumo.ini"), dir + u'/' + kListName};
    const auto seed = [](const QString& from, const QString& to) {
        // A copy is made only when the source exists and the target does not, so files already in
        // the own folder are never overwritten. Each copy is made owner read/write only.
        if (QFileInfo::exists(from) && !QFileInfo::exists(to) && QFile::copy(from, to))
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    };
    seed(beside.iniPath, own.iniPath);
    seed(beside.listPath, own.listPath);
    seed(resumePath(beside), resumePath(own));
    return own;
}

int removeStaleTemporaryFiles(const FileLocations& files, const QDateTime& startedAt) {
    int removed = 0;
    const qint64 beforeMs = startedAt.toMSecsSinceEpoch();
    for (const QString& path : {files.iniPath, files.listPath, resumePath(files)}) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString dir = path.left(slash + 1);
        const QString targetName = path.mid(slash + 1);
        for (const QString& candidate :
             directoryEntries(dir.isEmpty() ? QStringLiteral(".") : dir)) {
            if (!isTemporaryFileName(candidate.mid(candidate.lastIndexOf(u'/') + 1), targetName))
                continue;
            const QByteArray bytes = pathToBytes(candidate);
            struct stat st {};
            // lstat does not follow links. The modification time is reduced to milliseconds, e.g.
            // 1000 s plus 500 000 000 ns gives 1 000 500 ms; a file changed at or after the start
            // is kept.
            if (::lstat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::getuid() || st.st_nlink != 1 ||
                qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000 >= beforeMs)
                continue;
            if (::unlink(bytes.constData()) == 0)
                ++removed;
        }
    }
    return removed;
}

QString defaultConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored and falls back to $HOME/.config.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace velumo
