/*
 * End-to-end tests that the real binary's saving and start-up leave data intact in three cases: a
 * full disk, the user's similarly named files beside its own, and a media path whose bytes are not
 * UTF-8. Each test builds a PlayerSandbox, places files in its folder, drives the window through
 * xdotool and then checks file contents. It uses readFile, or readRaw for byte paths that a
 * QString cannot carry. The full-disk test mounts a small tmpfs and is skipped without the rights
 * to do so.
 */
#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velumo::test;

namespace {

// Upper bound for a start, a clip showing, a message box appearing or a process ending.
constexpr int kStartMs = 30000;

// Opens the raw byte path with POSIX open and hands the descriptor to QFile, which closes it, so
// the path never passes through QString. Any failure returns the text "<unreadable>" instead of
// the contents.
QByteArray readRaw(const QByteArray& path) {
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "<unreadable>";
    return f.readAll();
}

// printf's octal escapes for every byte that is not printable ASCII, so that
// a path with any bytes passes through a QString argument.
QString octalEscaped(const QByteArray& bytes) {
    QString out;
    for (const char c : bytes) {
        // Cast so that bytes above 0x7F give 128..255 rather than negative chars.
        const auto b = static_cast<unsigned char>(c);
        // Backslash and percent are escaped as well, since printf would otherwise read them as an
        // escape or a conversion. Examples: 0xE9 becomes \351 and '%' becomes \045.
        if (b >= 0x20 && b < 0x7F && c != '\\' && c != '%')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\%1").arg(b, 3, 8, QLatin1Char('0'));
    }
    return out;
}

} // namespace

// The real binary's files under a full disk, beside the user's own files and
// with file names that are not UTF-8.
class FileSafetyE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fullDiskAsksAndKeepsBothFiles();
    void startKeepsTheUsersFiles();
    void nonUtf8NamePlaysAndIsSavedAsItsBytes();

private:
    QString clip(const char* name) const { return m_media.filePath(name); }
    QTemporaryDir m_media;
};

void FileSafetyE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("red.mp4"), "red", 4));
}

void FileSafetyE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void FileSafetyE2E::fullDiskAsksAndKeepsBothFiles() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    const QString program = box.folder() + "/disk";
    QVERIFY(QDir().mkdir(program));
    // Room for the program and its files, then filled up.
    const qint64 size = QFileInfo(box.exePath()).size() + (1 << 20);
    const QByteArray options = "size=" + QByteArray::number(size);
    if (::mount("tmpfs", QFile::encodeName(program).constData(), "tmpfs", 0, options.constData()) !=
        0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs (needs root or CAP_SYS_ADMIN): %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // MNT_DETACH unmounts even while files there are still busy. The guard also runs when a
    // failing QVERIFY returns early.
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(program).constData(), MNT_DETACH); });
    // Across file systems the move copies.
    QVERIFY(box.moveProgramTo(program));
    // Owner read, write and execute are set on the moved copy so that it can be run from the
    // tmpfs.
    QVERIFY(QFile::setPermissions(box.exePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // CRLF settings with a user comment, and a list of 201 entries; saving them needs real room on
    // the disk.
    const QByteArray ini("; mine\r\n[sokudo]\r\nstep=30\r\n");
    QByteArray list;
    for (int i = 0; i < 200; ++i)
        list += (QStringLiteral("/media/videos/a rather long folder name/clip %1.mp4").arg(i))
                    .toUtf8() +
                "\r\n";
    list += clip("red.mp4").toUtf8() + "\r\n";
    QVERIFY(writeFile(program + "/velumo.ini", ini));
    QVERIFY(writeFile(program + "/listdata.txt", list));

    QProcess* player = box.startThrough({}, {}, {});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);

    // The disk fills up.
    {
        // Writes 4 KiB blocks until a write or a flush falls short, that is, until the tmpfs is
        // out of space. The file closes at the end of this block.
        QFile filler(program + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // The close finds no room: a question appears, and the process keeps running with both files
    // holding their old bytes.
    PlayerSandbox::closeWindow(window);
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxes().size(), 1, kStartMs);
    QCOMPARE(player->state(), QProcess::Running);
    QCOMPARE(readFile(program + "/velumo.ini"), ini);
    QCOMPARE(readFile(program + "/listdata.txt"), list);
    // With QDir::Hidden, a leftover hidden save file would show up, so exactly these four names
    // means none was left.
    QCOMPARE(QDir(program).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"filler", "listdata.txt", "velumo", "velumo.ini"}));

    // No: the window stays; with room again the next close saves.
    const QString question = messageBoxes().value(0);
    // Escape answers the question with No.
    QProcess::execute("xdotool", {"windowactivate", "--sync", question, "key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes().isEmpty(), kStartMs);
    QCOMPARE(player->state(), QProcess::Running);
    // With the space freed, the next close saves and the process exits with 0. The list is
    // unchanged, and the settings still begin with the user's lines.
    QVERIFY(QFile::remove(program + "/filler"));
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    QCOMPARE(readFile(program + "/listdata.txt"), list);
    QVERIFY(readFile(program + "/velumo.ini").startsWith("; mine\r\n[sokudo]\r\nstep=30\r\n"));
}

void FileSafetyE2E::startKeepsTheUsersFiles() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // Names close to the player's own files. Each holds its own name as content, so any overwrite
    // or removal shows up.
    const QStringList users{"listdata.txt.backup", "velumo.ini.backup", "listdata.txt.before",
                            "velumo.ini.latest", "velumo.ini.Ab12Cd"};
    for (const QString& name : users)
        QVERIFY(writeFile(box.folder() + "/" + name, name.toUtf8()));
    // What a save cut short by kill -9 leaves: a hidden file of the save's own
    // name, from before this start.
    const QString leftover = box.folder() + "/.listdata.txt.velumo-save-Ab12Cd";
    {
        QFile f(leftover);
        // flush() before setFileTime so the data is written now; a write left in QFile's buffer
        // until close would renew the modification time.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("half") == 4 && f.flush());
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                              QFileDevice::FileModificationTime));
    }

    QProcess* player = box.start();
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    // Start-up removes the leftover, while every user file keeps its bytes both after the start
    // and after the close that saves.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(leftover), kStartMs);
    for (const QString& name : users)
        QCOMPARE(readFile(box.folder() + "/" + name), name.toUtf8());
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    for (const QString& name : users)
        QCOMPARE(readFile(box.folder() + "/" + name), name.toUtf8());
}

void FileSafetyE2E::nonUtf8NamePlaysAndIsSavedAsItsBytes() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // A name from an old disc: Latin-1 "café", not valid UTF-8.
    const QByteArray name = QFile::encodeName(box.folder()) + "/caf\xE9.mp4";
    QVERIFY(makeColourClip(box.folder() + "/plain.mp4", "red", 4));
    QCOMPARE(::rename(QFile::encodeName(box.folder() + "/plain.mp4").constData(), name.constData()),
             0);

    // The argument goes through sh as its bytes.
    QProcess* player =
        box.startThrough({"sh", "-c", "exe=$1; shift; exec \"$exe\" \"$(printf \"$1\")\"", "sh"},
                         {octalEscaped(name)}, {});
    QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    // No message box appears, meaning the file opened without an error dialog.
    QVERIFY(messageBoxes().isEmpty());
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    // The list holds the original bytes and a CRLF, read with readRaw so that nothing is decoded.
    QCOMPARE(readRaw(QFile::encodeName(box.folder()) + "/listdata.txt"), name + "\r\n");

    // The list file's entry plays on the next start and is saved again.
    player = box.start();
    window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QVERIFY(messageBoxes().isEmpty());
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(readRaw(QFile::encodeName(box.folder()) + "/listdata.txt"), name + "\r\n");
}

QTEST_MAIN(FileSafetyE2E)
#include "tst_e2e_filesafety.moc"
