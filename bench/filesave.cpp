// Disk full during a save, run on demand (bench/filesave.sh BUILD_DIR).
//
// Saves of a 200-entry playlist and of the settings file meet a full disk at
// every byte boundary of the new content: a write call that lets N bytes
// through and then fails with ENOSPC (N = 0 .. size), and, where a tmpfs can
// be mounted, a real file system of exactly k pages for every k that can
// hold the old file. After each round the file must hold the old content
// whole (save reported failure) or the new content whole (save reported
// success), and no temporary file may stay. Prints the rounds and how many
// left a damaged file (must be 0).
#include "app/IniFile.h"
#include "app/ListFile.h"
#include "app/Settings.h"
#include "platform/files/FileReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace velumo;

namespace {

constexpr qint64 kPage = 4096;

struct Tally {
    int rounds = 0;
    int damaged = 0;
    int leftovers = 0;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

WriteCall roomFor(qint64 room) {
    auto left = std::make_shared<qint64>(room);
    return [left](int fd, const char* data, size_t size) -> ssize_t {
        if (*left == 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = ::write(fd, data, std::min<size_t>(size, size_t(*left)));
        if (n > 0)
            *left -= n;
        return n;
    };
}

QStringList entries(const char* tag) {
    QStringList out;
    for (int i = 0; i < 200; ++i)
        out.append(QStringLiteral("/media/videos/%1 folder/clip number %2.mp4").arg(tag).arg(i));
    return out;
}

// One kind of save: the old bytes on disk, the new bytes wanted, and the save.
struct Case {
    const char* name;
    QString fileName;
    QByteArray oldBytes;
    QByteArray newBytes;
    std::function<bool(const QString& path, const WriteCall& write)> save;
};

QList<Case> cases() {
    const QLocale locale = QLocale::c();
    QList<Case> out;
    out.append({"playlist (200 entries)", "listdata.txt",
                ListFile::encode(entries("old"), ListEncoding::System),
                ListFile::encode(entries("new"), ListEncoding::System),
                [](const QString& path, const WriteCall& write) {
                    return ListFile::save(path, entries("new"), ListEncoding::System, nullptr,
                                          write);
                }});
    StoredSettings before;
    before.listItems = QStringLiteral("/media/a.mp4");
    IniFile oldIni;
    writeSettings(oldIni, before, locale);
    oldIni.writeString("list", "items", before.listItems);
    StoredSettings after;
    after.top = 123;
    after.left = -45;
    after.volumeLevel = 0.3f;
    after.stepSeconds = 600;
    IniFile newIni;
    newIni.setContent(oldIni.content());
    writeSettings(newIni, after, locale);
    const QByteArray newBytes = newIni.content();
    const QByteArray oldBytes = oldIni.content();
    out.append({"settings file", "velumo.ini", oldBytes, newBytes,
                [locale, after](const QString& path, const WriteCall& write) {
                    IniFile ini;
                    if (!ini.load(path))
                        return false;
                    writeSettings(ini, after, locale);
                    return ini.save(write);
                }});
    return out;
}

// Checks one round's result; the folder must hold the file alone (and
// `others`).
void judge(const Case& c, const QString& dir, bool saved, const QStringList& others, Tally& t) {
    ++t.rounds;
    const QByteArray now = readAll(dir + u'/' + c.fileName);
    if (now != (saved ? c.newBytes : c.oldBytes))
        ++t.damaged;
    QStringList expected = others + QStringList{c.fileName};
    expected.sort();
    QStringList present = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (present != expected)
        ++t.leftovers;
}

void injectedRounds(const Case& c, Tally& t) {
    QTemporaryDir dir;
    for (qint64 room = 0; room <= c.newBytes.size(); ++room) {
        const QString path = dir.filePath(c.fileName);
        writeAll(path, c.oldBytes);
        const bool saved = c.save(path, roomFor(room));
        judge(c, dir.path(), saved, {}, t);
    }
}

// Returns false when no tmpfs can be mounted here.
bool tmpfsRounds(const Case& c, Tally& t) {
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    const qint64 oldPages = (c.oldBytes.size() + kPage - 1) / kPage;
    const qint64 newPages = (c.newBytes.size() + kPage - 1) / kPage;
    for (qint64 pages = oldPages; pages <= oldPages + newPages + 1; ++pages) {
        const QByteArray options = "size=" + QByteArray::number(pages * kPage);
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options.constData()) != 0)
            return false;
        const QString path = dir.filePath(c.fileName);
        if (writeAll(path, c.oldBytes)) {
            const bool saved = c.save(path, {});
            judge(c, dir.path(), saved, {}, t);
        }
        ::umount2(mountPoint.constData(), MNT_DETACH);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Tally all;
    for (const Case& c : cases()) {
        Tally injected;
        injectedRounds(c, injected);
        std::printf("%s, %lld bytes: write fails after every byte count: rounds=%d damaged=%d "
                    "temporary-files-left=%d\n",
                    c.name, qint64(c.newBytes.size()), injected.rounds, injected.damaged,
                    injected.leftovers);
        Tally real;
        if (tmpfsRounds(c, real))
            std::printf("%s: tmpfs of every page count: rounds=%d damaged=%d "
                        "temporary-files-left=%d\n",
                        c.name, real.rounds, real.damaged, real.leftovers);
        else
            std::printf("%s: tmpfs rounds skipped (cannot mount a tmpfs here)\n", c.name);
        for (const Tally& t : {injected, real}) {
            all.rounds += t.rounds;
            all.damaged += t.damaged;
            all.leftovers += t.leftovers;
        }
    }
    std::printf("disk-full rounds=%d damaged=%d temporary-files-left=%d\n", all.rounds, all.damaged,
                all.leftovers);
    return all.damaged == 0 && all.leftovers == 0 ? 0 : 1;
}
