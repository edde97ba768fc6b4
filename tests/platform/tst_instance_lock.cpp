/*
 * Tests InstanceLock, a lock file with a fixed name inside a given directory. tryAcquire reports
 * Acquired, AlreadyExists or Failed, and release() or destruction frees the lock. The static
 * helpers defaultDirectory, privateDirectoryIn and isPrivateDirectory choose and check where the
 * lock lives. Run with "--hold-lock", the same executable takes the lock in a separate process and
 * prints the result. This shows the lock acting across processes and being freed when its holder
 * dies. Tests that change XDG_RUNTIME_DIR, TMPDIR, XDG_CACHE_HOME or the umask restore them
 * through scope guards.
 */
#include "platform/instance/InstanceLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velumo {

// QTest finds this overload in the enum's namespace and uses it to print Result values when a
// QCOMPARE fails; it expects a string allocated with new[], which qstrdup gives.
char* toString(IInstanceLock::Result result) {
    switch (result) {
    case IInstanceLock::Result::Acquired:
        return qstrdup("Acquired");
    case IInstanceLock::Result::AlreadyExists:
        return qstrdup("AlreadyExists");
    case IInstanceLock::Result::Failed:
        return qstrdup("Failed");
    }
    // Reached only by a value outside the three enumerators.
    return qstrdup("?");
}

} // namespace velumo

using velumo::InstanceLock;
using Result = velumo::IInstanceLock::Result;

namespace {

constexpr char kHoldLockArgument[] = "--hold-lock";

// Child-process mode: takes the lock in argv[2], reports the result on
// stdout and, when acquired, keeps it until killed (at most 30 s).
int holdLock(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Builds the lock on argv[2], a directory, and tries to take it.
    InstanceLock lock(QString::fromLocal8Bit(argv[2]));
    const Result result = lock.tryAcquire();
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    // The result is printed before any waiting, so the parent can read it at once.
    out.write(result == Result::Acquired        ? "acquired\n"
              : result == Result::AlreadyExists ? "busy\n"
                                                : "failed\n");
    out.flush();
    // Exit code 1 for both "busy" and "failed"; lockFollowsTheHoldingProcess checks it for "busy".
    if (result != Result::Acquired)
        return 1;
    // The lock stays held until the child is killed, or until it quits after 30 s.
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
}

// Starts a lock-holding child and returns the first line it printed.
QByteArray startHolder(QProcess& process, const QString& directory) {
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kHoldLockArgument), directory});
    // An empty result means the child never started.
    if (!process.waitForStarted(5000))
        return {};
    const QDeadlineTimer deadline(10000);
    // Polls until a whole line arrives, the child exits, or 10 s pass.
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
        process.waitForReadyRead(100);
    // Trimming drops the newline; the result is empty if no line arrived.
    return process.readLine().trimmed();
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

bool isLockedElsewhere(const QString& path) {
    // A file that cannot be opened, such as a missing one, counts as not locked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A non-blocking exclusive flock fails while another open file description holds a flock on
    // the file, even one in this same process; closing the descriptor right after frees any lock
    // it took.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

} // namespace

class TstInstanceLock : public QObject {
    Q_OBJECT

private slots:
    void secondLockOnSameDirectoryIsRefused();
    void lockIsFreedByReleaseOrDestruction_data();
    void lockIsFreedByReleaseOrDestruction();
    void unusableLocationFails_data();
    void unusableLocationFails();
    void symlinkInPlaceOfLockFileIsNotFollowed_data();
    void symlinkInPlaceOfLockFileIsNotFollowed();
    void lockFileIsPrivate();
    void lockIsNotInheritedByChildProcesses();
    void lockFollowsTheHoldingProcess();
    void defaultDirectory_data();
    void defaultDirectory();
    void privateDirectory_data();
    void privateDirectory();
    void takenRuntimeFolderFallsBackToThePrivateOne();
};

void TstInstanceLock::secondLockOnSameDirectoryIsRefused() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    InstanceLock first(dir.path());
    InstanceLock second(dir.path());

    // Acquiring a lock it already holds reports Acquired again, while a second object in the same
    // process is still refused.
    QCOMPARE(first.tryAcquire(), Result::Acquired);
    QVERIFY(first.isHeld());
    QCOMPARE(second.tryAcquire(), Result::AlreadyExists);
    QVERIFY(!second.isHeld());
    QCOMPARE(first.tryAcquire(), Result::Acquired);
    QCOMPARE(second.tryAcquire(), Result::AlreadyExists);
    // The lock file's name is fixed; only its directory varies.
    QVERIFY(QFileInfo(first.filePath()).fileName() == QLatin1String("MyUniqueAppMutex_Velumo"));

    // A lock in a different directory does not conflict with the first one.
    QTemporaryDir otherDir;
    QVERIFY(otherDir.isValid());
    InstanceLock elsewhere(otherDir.path());
    QCOMPARE(elsewhere.tryAcquire(), Result::Acquired);
}

void TstInstanceLock::lockIsFreedByReleaseOrDestruction_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("release") << false;
    QTest::newRow("destruction") << true;
}

void TstInstanceLock::lockIsFreedByReleaseOrDestruction() {
    QFETCH(bool, destroy);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto holder = std::make_unique<InstanceLock>(dir.path());
    InstanceLock waiting(dir.path());
    QCOMPARE(holder->tryAcquire(), Result::Acquired);
    QCOMPARE(waiting.tryAcquire(), Result::AlreadyExists);

    if (destroy) {
        holder.reset();
    } else {
        holder->release();
        QVERIFY(!holder->isHeld());
        // A second release() on a lock that is no longer held is allowed.
        holder->release();
    }

    QCOMPARE(waiting.tryAcquire(), Result::Acquired);
    QVERIFY(QFile::exists(waiting.filePath()));
    // After release(), the old holder is refused while waiting now holds the lock.
    if (holder)
        QCOMPARE(holder->tryAcquire(), Result::AlreadyExists);
}

void TstInstanceLock::unusableLocationFails_data() {
    QTest::addColumn<QString>("relativeDirectory");
    QTest::addColumn<bool>("emptyDirectory");
    QTest::newRow("missing directory") << QStringLiteral("missing") << false;
    QTest::newRow("regular file as directory") << QStringLiteral("file") << false;
    QTest::newRow("no directory") << QString() << true;
}

void TstInstanceLock::unusableLocationFails() {
    QFETCH(QString, relativeDirectory);
    QFETCH(bool, emptyDirectory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A regular file is made so the "file" row can pass it where a directory is expected.
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    InstanceLock lock(emptyDirectory ? QString() : dir.filePath(relativeDirectory));
    QCOMPARE(lock.tryAcquire(), Result::Failed);
    QVERIFY(!lock.isHeld());
    // tryAcquire does not create a missing directory.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

void TstInstanceLock::symlinkInPlaceOfLockFileIsNotFollowed_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("existing target") << true;
    QTest::newRow("dangling link") << false;
}

void TstInstanceLock::symlinkInPlaceOfLockFileIsNotFollowed() {
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    InstanceLock lock(dir.path());
    // A symbolic link takes the place of the lock file before the first tryAcquire.
    QVERIFY(QFile::link(target, lock.filePath()));

    // The lock reports Failed instead of following the link: a dangling link's target is not
    // created, and an existing target is not locked.
    QCOMPARE(lock.tryAcquire(), Result::Failed);
    QCOMPARE(QFile::exists(target), targetExists);
    if (targetExists)
        QVERIFY(!isLockedElsewhere(target));
}

void TstInstanceLock::lockFileIsPrivate() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A zero umask ensures the 0600 checked below comes from the lock code itself, not from a
    // restrictive test umask.
    const mode_t previousMask = ::umask(0);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    InstanceLock lock(dir.path());
    QCOMPARE(lock.tryAcquire(), Result::Acquired);

    struct stat st {};
    // lstat() so that a symbolic link in the lock file's place would show up as one.
    QCOMPARE(::lstat(QFile::encodeName(lock.filePath()).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TstInstanceLock::lockIsNotInheritedByChildProcesses() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    InstanceLock holder(dir.path());
    QCOMPARE(holder.tryAcquire(), Result::Acquired);

    QProcess child;
    // The child starts while the lock is held. If it inherited the lock, next would still find it
    // held while sleep runs.
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(child.waitForStarted(5000));
    const auto stopChild = qScopeGuard([&child] { stopProcess(child); });

    holder.release();
    InstanceLock next(dir.path());
    QCOMPARE(next.tryAcquire(), Result::Acquired);
}

void TstInstanceLock::lockFollowsTheHoldingProcess() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess holder;
    const auto stopHolder = qScopeGuard([&holder] { stopProcess(holder); });
    QCOMPARE(startHolder(holder, dir.path()), QByteArray("acquired"));

    InstanceLock lock(dir.path());
    QCOMPARE(lock.tryAcquire(), Result::AlreadyExists);

    // Killing the holder frees the lock without any release() call.
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
    QCOMPARE(lock.tryAcquire(), Result::Acquired);

    QProcess later;
    const auto stopLater = qScopeGuard([&later] { stopProcess(later); });
    // This process now holds the lock, so a new holder child reports "busy" and exits with code 1.
    QCOMPARE(startHolder(later, dir.path()), QByteArray("busy"));
    QVERIFY(later.waitForFinished(5000));
    QCOMPARE(later.exitCode(), 1);
}

namespace {

// The kinds of XDG_RUNTIME_DIR value that defaultDirectory must handle.
enum class RuntimeDir { Owned, Unset, Relative, Missing, RegularFile, OtherOwner };

} // namespace

void TstInstanceLock::defaultDirectory_data() {
    QTest::addColumn<RuntimeDir>("kind");
    QTest::newRow("owned directory") << RuntimeDir::Owned;
    QTest::newRow("unset") << RuntimeDir::Unset;
    QTest::newRow("relative path") << RuntimeDir::Relative;
    QTest::newRow("missing directory") << RuntimeDir::Missing;
    QTest::newRow("regular file") << RuntimeDir::RegularFile;
    QTest::newRow("other user's directory") << RuntimeDir::OtherOwner;
}

void TstInstanceLock::defaultDirectory() {
    QFETCH(RuntimeDir, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QString value;
    switch (kind) {
    case RuntimeDir::Owned:
        value = dir.path();
        break;
    case RuntimeDir::Unset:
        break;
    case RuntimeDir::Relative:
        // A relative path to an owned directory must still be refused.
        value = QDir::current().relativeFilePath(dir.path());
        QVERIFY(QDir::isRelativePath(value));
        break;
    case RuntimeDir::Missing:
        value = dir.filePath(QStringLiteral("missing/runtime"));
        break;
    case RuntimeDir::RegularFile: {
        value = dir.filePath(QStringLiteral("file"));
        QFile file(value);
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case RuntimeDir::OtherOwner:
        // Only root can chown a directory to another user.
        if (::geteuid() != 0)
            QSKIP("needs root to give a directory to another user");
        value = dir.filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkdir(value));
        QCOMPARE(::chown(QFile::encodeName(value).constData(), ::getuid() + 1, ::getgid() + 1), 0);
        break;
    }

    // The variable is saved here and restored by the guard, so later tests see their original
    // environment.
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    const bool hadPrevious = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        if (hadPrevious)
            qputenv("XDG_RUNTIME_DIR", previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    if (kind == RuntimeDir::Unset)
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));

    const QString result = InstanceLock::defaultDirectory();

    // Only a directory owned by the user, given as an absolute path, is used as it is.
    if (kind == RuntimeDir::Owned) {
        QCOMPARE(result, dir.path());
        return;
    }
    // Every other kind must give something other than the given value. Unset must give a non-empty
    // fallback. Any non-empty result must be an existing absolute directory owned by this user.
    QVERIFY2(result != value, qPrintable(result));
    if (kind == RuntimeDir::Unset)
        QVERIFY(!result.isEmpty());
    if (!result.isEmpty()) {
        QVERIFY2(QDir::isAbsolutePath(result), qPrintable(result));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(result).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
    }
}

namespace {

// How the candidate folder is prepared before privateDirectoryIn runs.
enum class Prepared { Nothing, OwnPrivate, Symlink, OtherOwner, OpenMode, OpenParent, Relative };

// Sets an environment variable (or unsets it, for a null value) until the
// returned guard ends.
auto setEnvironment(const char* name, const QByteArray& value) {
    const QByteArray previous = qgetenv(name);
    const bool hadPrevious = qEnvironmentVariableIsSet(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
    return qScopeGuard([=] {
        if (hadPrevious)
            qputenv(name, previous);
        else
            qunsetenv(name);
    });
}

} // namespace

void TstInstanceLock::privateDirectory_data() {
    QTest::addColumn<Prepared>("prepared");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("made here") << Prepared::Nothing << true;
    QTest::newRow("already there, private") << Prepared::OwnPrivate << true;
    QTest::newRow("symbolic link to a private folder") << Prepared::Symlink << false;
    QTest::newRow("another user's folder") << Prepared::OtherOwner << false;
    QTest::newRow("mode 0755") << Prepared::OpenMode << false;
    QTest::newRow("parent writable by others") << Prepared::OpenParent << false;
    QTest::newRow("relative cache home") << Prepared::Relative << false;
}

// The folder that stands in for a missing runtime folder: made private, or
// refused unless it provably belongs to this user alone.
void TstInstanceLock::privateDirectory() {
    QFETCH(Prepared, prepared);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cache = dir.filePath(QStringLiteral("cache"));
    // The parent folder under the cache in which the private folder is expected.
    const QString parent = cache + QStringLiteral("/velumo");
    // Where the folder lands: learnt from a first call in another cache.
    const QString name =
        QFileInfo(InstanceLock::privateDirectoryIn(dir.filePath(QStringLiteral("probe"))))
            .fileName();
    QVERIFY(name.startsWith(QStringLiteral("runtime")));
    const QString folder = parent + u'/' + name;
    // mkpath makes any missing parents with default modes; chmod then sets the exact mode on the
    // last folder only.
    const auto mkdirMode = [](const QString& path, mode_t mode) {
        return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    switch (prepared) {
    case Prepared::Nothing:
    case Prepared::Relative:
        break;
    case Prepared::OwnPrivate:
        QVERIFY(mkdirMode(folder, 0700));
        break;
    case Prepared::Symlink: {
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        // Both the target and the parent are private, yet the folder itself is a link and must be
        // refused.
        QVERIFY(mkdirMode(target, 0700) && mkdirMode(parent, 0700));
        QVERIFY(QFile::link(target, folder));
        break;
    }
    case Prepared::OtherOwner:
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QVERIFY(mkdirMode(folder, 0700));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), ::getuid() + 1, ::getgid() + 1), 0);
        break;
    case Prepared::OpenMode:
        QVERIFY(mkdirMode(folder, 0755));
        break;
    case Prepared::OpenParent:
        // An owner-only folder is still refused when its parent can be written by anyone.
        QVERIFY(mkdirMode(folder, 0700) && mkdirMode(parent, 0777));
        break;
    }

    const QString result = InstanceLock::privateDirectoryIn(
        prepared == Prepared::Relative ? QStringLiteral("relative/cache") : cache);
    if (!accepted) {
        QCOMPARE(result, QString());
        // A refused relative cache must not have created anything relative to the working
        // directory.
        QVERIFY(!QFileInfo::exists(QStringLiteral("relative/cache")));
        return;
    }
    QCOMPARE(result, folder);
    // An accepted folder passes isPrivateDirectory and can hold a working lock.
    QVERIFY(InstanceLock::isPrivateDirectory(result));
    InstanceLock lock(result);
    QCOMPARE(lock.tryAcquire(), Result::Acquired);
}

// With no runtime folder of the user's own (unset, and the usual fallback
// made first by another user), the lock still lives in a private folder,
// the same one for every start.
void TstInstanceLock::takenRuntimeFolderFallsBackToThePrivateOne() {
    if (::geteuid() != 0)
        QSKIP("needs root to give the runtime folder to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const passwd* user = ::getpwuid(::geteuid());
    QVERIFY(user);
    // Where Qt looks without XDG_RUNTIME_DIR.
    const QString taken = tmp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
    QVERIFY(QDir().mkpath(taken));
    // Giving the fallback folder to uid + 1 makes it unusable for this user.
    QCOMPARE(::chown(QFile::encodeName(taken).constData(), ::getuid() + 1, ::getgid() + 1), 0);
    // A null QByteArray unsets XDG_RUNTIME_DIR; the guards restore all three variables when the
    // test ends.
    const auto runtime = setEnvironment("XDG_RUNTIME_DIR", QByteArray());
    const auto temp = setEnvironment("TMPDIR", QFile::encodeName(tmp));
    const auto cache = setEnvironment("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));

    const QString chosen = InstanceLock::defaultDirectory();
    QVERIFY2(chosen.startsWith(dir.filePath(QStringLiteral("cache/velumo/runtime"))),
             qPrintable(chosen));
    QVERIFY(InstanceLock::isPrivateDirectory(chosen));
    // Repeated calls give the same folder, so every start looks for the lock in the same place.
    QCOMPARE(InstanceLock::defaultDirectory(), chosen);
    InstanceLock first(chosen);
    // Two locks whose paths come from separate calls still exclude each other.
    InstanceLock second(InstanceLock::defaultDirectory());
    QCOMPARE(first.tryAcquire(), Result::Acquired);
    QCOMPARE(second.tryAcquire(), Result::AlreadyExists);
    // Nothing was written into the folder that belongs to the other user.
    QVERIFY(QDir(taken).isEmpty());
}

int main(int argc, char** argv) {
    // The lock-holding child mode is chosen before the test application is built.
    if (argc == 3 && qstrcmp(argv[1], kHoldLockArgument) == 0)
        return holdLock(argc, argv);
    QCoreApplication app(argc, argv);
    TstInstanceLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instance_lock.moc"
