/*
 * Tests SessionStore, which reads velumo.ini and listdata.txt into settings, session values and a
 * Playlist and writes them back. loadAll follows the order of a start: settings are read and
 * applied first, then the playlist is loaded, and its result decides whether the start goes on.
 * The cases cover missing files, a round trip, the settings file's own list entry, the playlist's
 * byte order mark, unreadable files reported through FakeDialogs, and saves that fail for one or
 * both files.
 */
#include "FakeDialogs.h"
#include "TestUtil.h"
#include "app/SessionStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velumo;

namespace {

// Both paths lie in the temporary folder, which holds neither file until a test writes one.
FileLocations filesIn(const QTemporaryDir& dir) {
    return {dir.filePath("velumo.ini"), dir.filePath("listdata.txt")};
}

// Reads both files as a start does; false when the start stops.
bool loadAll(SessionStore& store, SessionValues& state, Playlist& playlist,
             StoredSettings* stored = nullptr) {
    // Settings are applied before the playlist is read, so a playlist failure still leaves the
    // settings' values in state, as unreadablePlaylistFileStopsTheStart checks.
    const StoredSettings read = store.loadSettings();
    SessionStore::applySettings(read, state, playlist);
    if (stored)
        *stored = read;
    return store.loadPlaylist(playlist);
}

} // namespace

class SessionStoreTest : public QObject {
    Q_OBJECT
private slots:
    void withoutFilesEverythingIsTheDefault();
    void saveAndLoadRoundTrip();
    void listItemsOfTheSettingsFileWithoutPlaylistFile();
    void playlistIsWrittenBackInItsEncoding();
    void unreadableSettingsFileIsReportedAndDefaultsHold();
    void unreadablePlaylistFileStopsTheStart();
    void failedSaveNamesTheFile_data();
    void failedSaveNamesTheFile();
};

void SessionStoreTest::withoutFilesEverythingIsTheDefault() {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    SessionStore store(filesIn(dir), QLocale::c(), dialogs);
    SessionValues state;
    // Values set beforehand show that loading replaces them with defaults and empties an old
    // playlist rather than keeping it.
    state.volumeLevel = 0.9f;
    state.stepSeconds = 7;
    Playlist playlist;
    playlist.setEntries({"/old.mp4"});
    StoredSettings stored;
    QVERIFY(loadAll(store, state, playlist, &stored));
    const StoredSettings defaults;
    // With no settings file, the window defaults to 900 by 500 at 10,10.
    QCOMPARE(QRect(stored.left, stored.top, stored.width, stored.height), QRect(10, 10, 900, 500));
    QCOMPARE(state.snapWidth, defaults.snapWidth);
    QCOMPARE(state.snapHeight, defaults.snapHeight);
    QCOMPARE(state.volumeLevel, 0.5f);
    QCOMPARE(state.stepSeconds, 0);
    QVERIFY(playlist.isEmpty());
    QVERIFY(dialogs.errors.isEmpty());
    QVERIFY(dialogs.messages.isEmpty());
    // Loading creates neither file.
    QVERIFY(!QFile::exists(dir.filePath("velumo.ini")));
    QVERIFY(!QFile::exists(dir.filePath("listdata.txt")));
}

void SessionStoreTest::saveAndLoadRoundTrip() {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    const QRect bounds(120, 80, 1000, 600);
    // The entries include a space, a non-ASCII character and a path outside the folder, and all
    // must read back unchanged.
    const QStringList entries{dir.filePath("a.mp4"), "/elsewhere/b c.mp4", "/x/ü.mp4"};
    {
        SessionStore store(filesIn(dir), QLocale::c(), dialogs);
        SessionValues state;
        state.snapWidth = 640;
        state.snapHeight = 360;
        state.volumeLevel = 0.25f;
        state.stepSeconds = 45;
        Playlist playlist;
        playlist.setEntries(entries);
        // An empty list from save means both files were written.
        QCOMPARE(store.save(bounds, state, playlist), QStringList());
    }
    // A new settings file is written with LF line ends, in form, syuku, onryo, sokudo order.
    QCOMPARE(test::readFile(dir.filePath("velumo.ini")),
             QByteArray("[form]\ntop=80\nleft=120\nheight=600\nwidth=1000\n[syuku]\nhaba=640\n"
                        "taka=360\n[onryo]\nsingl=0.25\n[sokudo]\nstep=45\n"));
    SessionStore store(filesIn(dir), QLocale::c(), dialogs);
    SessionValues state;
    Playlist playlist;
    StoredSettings stored;
    QVERIFY(loadAll(store, state, playlist, &stored));
    QCOMPARE(QRect(stored.left, stored.top, stored.width, stored.height), bounds);
    QCOMPARE(state.snapWidth, 640);
    QCOMPARE(state.snapHeight, 360);
    QCOMPARE(state.volumeLevel, 0.25f);
    QCOMPARE(state.stepSeconds, 45);
    QCOMPARE(playlist.entries(), entries);
    QVERIFY(dialogs.errors.isEmpty());
}

// The settings file's one list entry stands until a playlist file replaces
// it, and is never written back.
void SessionStoreTest::listItemsOfTheSettingsFileWithoutPlaylistFile() {
    QTemporaryDir dir;
    // The hand-written comment line and LIST entry are kept at the start of the file after the
    // save. Items is read as the playlist when listdata.txt is absent.
    QVERIFY(test::writeFile(dir.filePath("velumo.ini"), "; kept\n[LIST]\nItems=/a.mp4\n"));
    FakeDialogs dialogs;
    SessionStore store(filesIn(dir), QLocale::c(), dialogs);
    SessionValues state;
    Playlist playlist;
    QVERIFY(loadAll(store, state, playlist));
    QCOMPARE(playlist.entries(), QStringList{"/a.mp4"});
    playlist.append({"/b.mp4"});
    // Saving writes the two entries to listdata.txt but leaves Items untouched.
    QCOMPARE(store.save(QRect(10, 10, 900, 500), state, playlist), QStringList());
    QVERIFY(
        test::readFile(dir.filePath("velumo.ini")).startsWith("; kept\n[LIST]\nItems=/a.mp4\n"));

    // Once a playlist file exists, it wins over Items on the next load.
    QVERIFY(test::writeFile(dir.filePath("listdata.txt"), "/c.mp4\r\n"));
    Playlist next;
    QVERIFY(loadAll(store, state, next));
    QCOMPARE(next.entries(), QStringList{"/c.mp4"});
}

void SessionStoreTest::playlistIsWrittenBackInItsEncoding() {
    QTemporaryDir dir;
    // The UTF-8 byte order mark, placed before an LF-terminated line.
    const QByteArray bom("\xEF\xBB\xBF");
    QVERIFY(test::writeFile(dir.filePath("listdata.txt"), bom + "/nowhere/é.mp4\n"));
    FakeDialogs dialogs;
    SessionStore store(filesIn(dir), QLocale::c(), dialogs);
    SessionValues state;
    Playlist playlist;
    QVERIFY(loadAll(store, state, playlist));
    QCOMPARE(playlist.entries(), QStringList{QString::fromUtf8("/nowhere/é.mp4")});
    playlist.append({QString::fromUtf8("/ß.mp4")});
    QCOMPARE(store.save(QRect(10, 10, 900, 500), state, playlist), QStringList());
    // The mark is written back, and the LF line ends become CRLF.
    QCOMPARE(test::readFile(dir.filePath("listdata.txt")),
             bom + QString::fromUtf8("/nowhere/é.mp4\r\n/ß.mp4\r\n").toUtf8());
}

void SessionStoreTest::unreadableSettingsFileIsReportedAndDefaultsHold() {
    QTemporaryDir dir;
    // A folder at the settings path makes that file unreadable.
    QVERIFY(QDir().mkpath(dir.filePath("velumo.ini")));
    QVERIFY(test::writeFile(dir.filePath("listdata.txt"), "/a.mp4\r\n"));
    FakeDialogs dialogs;
    SessionStore store(filesIn(dir), QLocale::c(), dialogs);
    SessionValues state;
    Playlist playlist;
    StoredSettings stored;
    // The load still succeeds: the failure is shown once as an error, defaults hold, and the
    // playlist is read as usual.
    QVERIFY(loadAll(store, state, playlist, &stored));
    QCOMPARE(dialogs.errors.size(), 1);
    QVERIFY2(dialogs.errors[0].startsWith(dir.filePath("velumo.ini") + " を読み込めません\n"),
             qPrintable(dialogs.errors[0]));
    QCOMPARE(stored.width, StoredSettings().width);
    QCOMPARE(state.volumeLevel, 0.5f);
    QCOMPARE(playlist.entries(), QStringList{"/a.mp4"});
}

void SessionStoreTest::unreadablePlaylistFileStopsTheStart() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("listdata.txt")));
    QVERIFY(test::writeFile(dir.filePath("velumo.ini"), "[onryo]\nsingl=0.75\n"));
    FakeDialogs dialogs;
    SessionStore store(filesIn(dir), QLocale::c(), dialogs);
    SessionValues state;
    Playlist playlist;
    // An unreadable playlist makes the load return false after one error, while the volume from
    // velumo.ini has already been applied.
    QVERIFY(!loadAll(store, state, playlist));
    QCOMPARE(dialogs.errors.size(), 1);
    QVERIFY2(dialogs.errors[0].startsWith(dir.filePath("listdata.txt") + " を読み込めません\n"),
             qPrintable(dialogs.errors[0]));
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(state.volumeLevel, 0.75f);
    QVERIFY(playlist.isEmpty());
}

void SessionStoreTest::failedSaveNamesTheFile_data() {
    QTest::addColumn<QString>("settingsFault");
    QTest::addColumn<QString>("listFault");
    // "missing folder" points the settings path into a folder that does not exist, and "folder in
    // its place" creates a folder at the file's path. An empty text means that file is writable.
    QTest::newRow("settings folder missing") << "missing folder"
                                             << "";
    QTest::newRow("settings file unreadable") << "folder in its place"
                                              << "";
    QTest::newRow("playlist file unreadable") << ""
                                              << "folder in its place";
    QTest::newRow("both") << "missing folder"
                          << "folder in its place";
}

// Each file that could not be written is named; the other is written; a
// file that could not be read is left as it was.
void SessionStoreTest::failedSaveNamesTheFile() {
    QFETCH(QString, settingsFault);
    QFETCH(QString, listFault);
    QTemporaryDir dir;
    FileLocations files = filesIn(dir);
    if (settingsFault == "missing folder")
        files.iniPath = dir.filePath("missing-folder/velumo.ini");
    else if (!settingsFault.isEmpty())
        QVERIFY(QDir().mkpath(files.iniPath));
    if (!listFault.isEmpty())
        QVERIFY(QDir().mkpath(files.listPath));
    FakeDialogs dialogs;
    SessionStore store(files, QLocale::c(), dialogs);
    SessionValues state;
    Playlist playlist;
    playlist.setEntries({"/a.mp4"});
    // One failure, and one logged warning, is expected for each faulty file, from 0 to 2.
    const int expected = int(!settingsFault.isEmpty()) + int(!listFault.isEmpty());
    for (int i = 0; i < expected; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("に書き込めません"));

    // save returns one message per unwritten file, each holding its path followed by the failure
    // text. The joined text is checked for each path separately.
    const QStringList failures = store.save(QRect(10, 10, 900, 500), state, playlist);
    QCOMPARE(failures.size(), expected);
    QCOMPARE(failures.join('\n').contains(files.iniPath + " に書き込めません\n"),
             !settingsFault.isEmpty());
    QCOMPARE(failures.join('\n').contains(files.listPath + " に書き込めません\n"),
             !listFault.isEmpty());
    // Saving asks nothing: the caller decides what to say.
    QVERIFY(dialogs.errors.isEmpty());
    QVERIFY(dialogs.messages.isEmpty());
    // The writable file is written even when the other fails, and no file is created at a faulty
    // path.
    if (settingsFault.isEmpty())
        QVERIFY(test::readFile(files.iniPath).startsWith("[form]\n"));
    else
        QVERIFY(!QFileInfo(files.iniPath).isFile());
    if (listFault.isEmpty())
        QCOMPARE(test::readFile(files.listPath), QByteArray("/a.mp4\r\n"));
    else
        QVERIFY(QFileInfo(files.listPath).isDir());
}

QTEST_MAIN(SessionStoreTest)
#include "tst_sessionstore.moc"
