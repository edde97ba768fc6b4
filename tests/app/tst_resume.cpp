// Resuming files where they were left: the rule, the positions file and the
// feature against the fake player.

#include "ContextFor.h"
#include "FakeMediaPlayer.h"
#include "app/FileLocation.h"
#include "app/IniFile.h"
#include "app/Resume.h"
#include "app/ResumePositions.h"
#include "platform/files/PathBytes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velumo;

namespace {

// Media positions are counted in units of kUnitsPerSecond. The expected file texts show a minute
// as 600000000 units, so 3 minutes is written 1800000000 and 5 minutes 3000000000.
constexpr MediaTime kMinute = 60 * kUnitsPerSecond;

// Returns a marker text instead of empty bytes when the file cannot be opened. A QCOMPARE or
// QTRY_COMPARE against expected contents then fails with a visible value rather than matching an
// empty expectation.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// True only if the open succeeds, every byte is written and the flush succeeds; a short write
// counts as failure.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

class TestResume : public QObject {
    Q_OBJECT
private slots:
    void init();
    void rule_data();
    void rule();
    void storeKeepsNewestThousand();
    void storeReadsWhatItWrote();
    void storeWritesOnItsWorker();
    void failedWriteKeepsOldFile();
    void resumesAfterAStartOfAnotherEntry();
    void resumesAfterAClose();
    void shortClipsStreamsAndEndsNever();
    void writesEachMinuteWhilePlaying();
    void startOverAndSwitchedOff();
    void settingIsANewSectionOnlyWhenOff();
    void fileBesideTheSettings();

private:
    QString m_file;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls init before each test function, so every test gets its own empty temporary folder
// and a position file path that does not exist yet.
void TestResume::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("resumedata.txt"));
}

// The rows pin the thresholds of worthResuming. A file under 10 minutes long, a position in the
// first minute, a position at or past 95 % of the length, and a length of 0 all give false. For a
// 60-minute file, 57/60 = 0.95 is refused while 56.9 minutes still counts.
void TestResume::rule_data() {
    QTest::addColumn<double>("minutes");
    QTest::addColumn<double>("length");
    QTest::addColumn<bool>("worth");
    QTest::newRow("12-minute file at 5") << 5.0 << 12.0 << true;
    QTest::newRow("10 minutes exactly") << 5.0 << 10.0 << true;
    QTest::newRow("just under 10 minutes") << 5.0 << 9.99 << false;
    QTest::newRow("first minute") << 0.99 << 60.0 << false;
    QTest::newRow("after the first minute") << 1.0 << 60.0 << true;
    QTest::newRow("before the last 5 %") << 56.9 << 60.0 << true;
    QTest::newRow("in the last 5 %") << 57.0 << 60.0 << false;
    QTest::newRow("at the end") << 60.0 << 60.0 << false;
    QTest::newRow("stream") << 5.0 << 0.0 << false;
}

// Both columns are in minutes and are turned into media units before the call, e.g. 0.99 minutes
// becomes 594000000 units.
void TestResume::rule() {
    QFETCH(double, minutes);
    QFETCH(double, length);
    QFETCH(bool, worth);
    QCOMPARE(worthResuming(static_cast<MediaTime>(minutes * kMinute),
                           static_cast<MediaTime>(length * kMinute)),
             worth);
}

// Paths are remembered with positions 0 to kLimit+4. The five oldest, /m/0.mkv to /m/4.mkv, are
// pushed out, and paths() lists the oldest first.
void TestResume::storeKeepsNewestThousand() {
    ResumePositions store(m_file);
    for (int i = 0; i < ResumePositions::kLimit + 5; ++i)
        store.remember(QStringLiteral("/m/%1.mkv").arg(i), i);
    QCOMPARE(store.paths().size(), ResumePositions::kLimit);
    QCOMPARE(store.paths().first(), QStringLiteral("/m/5.mkv"));
    QVERIFY(!store.position(QStringLiteral("/m/4.mkv")));
    // Remembering again makes it the newest: the oldest goes next.
    store.remember(QStringLiteral("/m/5.mkv"), 77);
    store.remember(QStringLiteral("/m/new.mkv"), 1);
    QCOMPARE(store.position(QStringLiteral("/m/5.mkv")), MediaTime(77));
    QVERIFY(!store.position(QStringLiteral("/m/6.mkv")));
    QCOMPARE(store.paths().last(), QStringLiteral("/m/new.mkv"));
    // forget removes the path entirely, so position() then gives an empty result.
    store.forget(QStringLiteral("/m/new.mkv"));
    QVERIFY(!store.position(QStringLiteral("/m/new.mkv")));
}

void TestResume::storeReadsWhatItWrote() {
    // The path is built from bytes that are not valid UTF-8 and holds a tab, so the test checks
    // that such a path survives a write and a read unchanged.
    const QString odd = pathFromBytes(QByteArray("/m/caf\xe9\tx.mkv"));
    {
        ResumePositions store(m_file);
        // Loading when the file does not exist yet succeeds and leaves the store empty.
        QVERIFY(store.load());
        QVERIFY(store.paths().isEmpty());
        store.remember(QStringLiteral("/m/a.mkv"), 3 * kMinute);
        store.remember(odd, 5 * kMinute);
        // A path with a line break is accepted by remember but is left out of the written file, as
        // the expected bytes show. Each written line is position, tab, path, newline.
        store.remember(QStringLiteral("/m/line\nbreak.mkv"), kMinute);
        QVERIFY(store.saveNow());
        // The tab inside the second path is written as it is, and the path still reads back whole,
        // so only the first tab on a line separates the position.
        QCOMPARE(readAll(m_file), QByteArray("1800000000\t/m/a.mkv\n"
                                             "3000000000\t/m/caf\xe9\tx.mkv\n"));
    }
    // Lines that do not read are passed over; a later line of a path wins.
    QVERIFY(writeAll(m_file, readAll(m_file) + "garbage\n-5\t/m/b.mkv\n\t/m/c.mkv\n"
                                               "x1\t/m/d.mkv\n42\t/m/a.mkv"));
    // The appended lines are a line without a tab, a negative position, an empty position and a
    // non-numeric one, and all are skipped. The last line has no final newline yet is read; its 42
    // replaces the earlier 3-minute value for /m/a.mkv and moves that path after odd in paths().
    ResumePositions again(m_file);
    QVERIFY(again.load());
    QCOMPARE(again.paths(), QStringList({odd, QStringLiteral("/m/a.mkv")}));
    QCOMPARE(again.position(odd), 5 * kMinute);
    QCOMPARE(again.position(QStringLiteral("/m/a.mkv")), MediaTime(42));
    // A freshly loaded store has nothing pending to write.
    QVERIFY(!again.unsaved());
}

void TestResume::storeWritesOnItsWorker() {
    ResumePositions store(m_file);
    store.remember(QStringLiteral("/m/a.mkv"), 1);
    // saveSoon hands the write to the store's worker thread and returns at once, so the second
    // remember lands while that write may still be under way. QTRY waits until the file holds both
    // entries and nothing is left unsaved.
    store.saveSoon();
    // A change while the write is under way is written after it.
    store.remember(QStringLiteral("/m/b.mkv"), 2);
    store.saveSoon();
    QTRY_COMPARE(readAll(m_file), QByteArray("1\t/m/a.mkv\n2\t/m/b.mkv\n"));
    QTRY_VERIFY(!store.unsaved());
}

void TestResume::failedWriteKeepsOldFile() {
    // A folder that is a file cannot hold the new file.
    const QString blocked = m_dir->filePath(QStringLiteral("plain"));
    // The plain file stands where the store expects a folder, so creating resumedata.txt inside it
    // fails.
    QVERIFY(writeAll(blocked, "x"));
    ResumePositions store(blocked + QStringLiteral("/resumedata.txt"));
    QSignalSpy failed(&store, &ResumePositions::saveFailed);
    store.remember(QStringLiteral("/m/a.mkv"), 1);
    store.saveSoon();
    // A failed background write emits saveFailed once, with a message as its first argument. The
    // change stays marked unsaved so a later save can try again.
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("に書き込めません")));
    QVERIFY(store.unsaved());
    QString error;
    // saveNow reports the same failure synchronously: it returns false and fills the error text,
    // which names the target file.
    QVERIFY(!store.saveNow(&error));
    QVERIFY(error.contains(QStringLiteral("resumedata.txt")));
    // The blocking file keeps its one byte.
    QCOMPARE(readAll(blocked), QByteArray("x"));
}

void TestResume::resumesAfterAStartOfAnotherEntry() {
    FakeMediaPlayer player;
    player.addMedia(QStringLiteral("/m/film.mkv"), 12 * kMinute);
    player.addMedia(QStringLiteral("/m/other.mkv"), 12 * kMinute);
    ResumePositions store(m_file);
    const test::ContextFor c(player);
    Resume resume(c.context, store);
    QSignalSpy resumed(&resume, &Resume::resumed);
    // Loading a file with no stored position emits no resumed signal.
    QVERIFY(player.load(QStringLiteral("/m/film.mkv")));
    QCOMPARE(resumed.count(), 0);
    player.play();
    player.seek(5 * kMinute);
    QTest::qWait(20); // the seek is answered
    // Even after this half-second advance, the position recorded when another entry starts is
    // exactly 5:00, as the check on the store expects.
    player.advance(kUnitsPerSecond / 2);
    // Starting another entry makes Resume record the left file's position and schedule a write.
    // The new entry has no stored position, so it starts at 0.
    player.loadAsync(QStringLiteral("/m/other.mkv"));
    QTRY_COMPARE(player.fileName(), QStringLiteral("/m/other.mkv"));
    QCOMPARE(store.position(QStringLiteral("/m/film.mkv")), 5 * kMinute);
    QCOMPARE(player.currentTime(), MediaTime(0));
    QTRY_COMPARE(readAll(m_file), QByteArray("3000000000\t/m/film.mkv\n"));
    // Loading the film again seeks to the stored 5:00 with exact precision and emits resumed once;
    // the signal's second argument is the text shown for the resume.
    player.loadAsync(QStringLiteral("/m/film.mkv"));
    QTRY_COMPARE(player.fileName(), QStringLiteral("/m/film.mkv"));
    QCOMPARE(player.currentTime(), 5 * kMinute);
    QCOMPARE(player.seekPrecisions.last(), SeekPrecision::Exact);
    QCOMPARE(resumed.count(), 1);
    QCOMPARE(resumed.at(0).at(1).toString(), QStringLiteral("00:05:00 から再生"));
}

void TestResume::resumesAfterAClose() {
    {
        // In this scope the film is played to 5:00 and closed. Leaving the scope destroys the
        // player, store and Resume before the second half reads the file back.
        FakeMediaPlayer player;
        player.addMedia(QStringLiteral("/m/film.mkv"), 12 * kMinute);
        ResumePositions store(m_file);
        QVERIFY(store.load());
        const test::ContextFor c(player);
        Resume resume(c.context, store);
        QVERIFY(player.load(QStringLiteral("/m/film.mkv")));
        player.play();
        player.advance(5 * kMinute);
        // The close: left, then written on this thread.
        resume.leave();
        QVERIFY(store.saveNow());
    }
    FakeMediaPlayer player;
    player.addMedia(QStringLiteral("/m/film.mkv"), 12 * kMinute);
    ResumePositions store(m_file);
    QVERIFY(store.load());
    const test::ContextFor c(player);
    Resume resume(c.context, store);
    QVERIFY(player.load(QStringLiteral("/m/film.mkv")));
    // A new store loaded from the same file, together with a new Resume, puts the film back at
    // 5:00 on load.
    QCOMPARE(player.currentTime(), 5 * kMinute);
}

void TestResume::shortClipsStreamsAndEndsNever() {
    FakeMediaPlayer player;
    player.addMedia(QStringLiteral("/m/clip.mp4"), kMinute);
    player.addMedia(QStringLiteral("http://radio/live"), 0);
    player.addMedia(QStringLiteral("/m/film.mkv"), 60 * kMinute);
    ResumePositions store(m_file);
    const test::ContextFor c(player);
    Resume resume(c.context, store);
    // Both are played 5.5 minutes in, past the first minute, yet neither is stored. The clip is 1
    // minute long, under the 10-minute floor, and the stream has length 0.
    for (const char* path : {"/m/clip.mp4", "http://radio/live"}) {
        QVERIFY(player.load(QString::fromLatin1(path)));
        player.play();
        player.advance(kMinute / 2 + 5 * kMinute);
        resume.leave();
        player.clear();
    }
    QVERIFY(store.paths().isEmpty());
    // A film played to its end is forgotten.
    store.remember(QStringLiteral("/m/film.mkv"), 20 * kMinute);
    QVERIFY(player.load(QStringLiteral("/m/film.mkv")));
    // The stored 20 minutes is applied on load. playToEnd then makes Resume forget the entry
    // instead of storing the end position.
    QCOMPARE(player.currentTime(), 20 * kMinute);
    player.play();
    player.playToEnd();
    player.clear();
    QVERIFY(!store.position(QStringLiteral("/m/film.mkv")));
    // A position that no longer counts (the file is shorter now) is not used.
    store.remember(QStringLiteral("/m/clip.mp4"), 30 * kMinute);
    // Thirty minutes is past the clip's 1-minute length, so the load starts at 0 and the stale
    // entry is dropped.
    QVERIFY(player.load(QStringLiteral("/m/clip.mp4")));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QVERIFY(!store.position(QStringLiteral("/m/clip.mp4")));
}

void TestResume::writesEachMinuteWhilePlaying() {
    FakeMediaPlayer player;
    player.addMedia(QStringLiteral("/m/film.mkv"), 60 * kMinute);
    ResumePositions store(m_file);
    const test::ContextFor c(player);
    Resume resume(c.context, store);
    // Defaults: noted each second, written each minute.
    QCOMPARE(Resume::kNoteIntervalMs, 1000);
    QCOMPARE(Resume::kSaveIntervalMs, 60'000);
    // Shortening the intervals to 10 ms for noting and 100 ms for writing lets QTRY_COMPARE see
    // the periodic writes within its timeout.
    resume.setIntervals(10, 100);
    QVERIFY(player.load(QStringLiteral("/m/film.mkv")));
    player.play();
    player.advance(2 * kMinute);
    // After 2 minutes of play the file holds 1200000000 units, and one more minute brings
    // 1800000000, so the file is rewritten while playback goes on.
    QTRY_COMPARE(readAll(m_file), QByteArray("1200000000\t/m/film.mkv\n"));
    player.advance(kMinute);
    QTRY_COMPARE(readAll(m_file), QByteArray("1800000000\t/m/film.mkv\n"));
}

void TestResume::startOverAndSwitchedOff() {
    FakeMediaPlayer player;
    player.addMedia(QStringLiteral("/m/film.mkv"), 60 * kMinute);
    ResumePositions store(m_file);
    const test::ContextFor c(player);
    Resume resume(c.context, store);
    store.remember(QStringLiteral("/m/film.mkv"), 20 * kMinute);
    QVERIFY(player.load(QStringLiteral("/m/film.mkv")));
    QCOMPARE(player.currentTime(), 20 * kMinute);
    // startOver returns to 0 and forgets the stored position.
    resume.startOver();
    QCOMPARE(player.currentTime(), MediaTime(0));
    QVERIFY(!store.position(QStringLiteral("/m/film.mkv")));
    player.play();
    player.advance(10 * kMinute);
    // With the feature off, leave records nothing, so the store stays empty even after 10 minutes
    // of play.
    resume.setEnabled(false);
    resume.leave();
    player.clear();
    QVERIFY(store.paths().isEmpty());
    store.remember(QStringLiteral("/m/film.mkv"), 20 * kMinute);
    // While the feature is off, a stored position is neither applied on load nor removed.
    QVERIFY(player.load(QStringLiteral("/m/film.mkv")));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(store.position(QStringLiteral("/m/film.mkv")), 20 * kMinute);
}

void TestResume::settingIsANewSectionOnlyWhenOff() {
    // The content uses CRLF line ends and has no section for the resume setting.
    const QByteArray specified = "[form]\r\ntop=10\r\n[sokudo]\r\nstep=0\r\n";
    IniFile ini;
    ini.setContent(specified);
    QVERIFY(readResumeEnabled(ini));
    // Writing true while the setting is absent leaves the bytes unchanged; reading an absent
    // setting already gives true.
    writeResumeEnabled(ini, true);
    QCOMPARE(ini.content(), specified);
    // Writing false appends a tuzuki section with saisei=0, using the file's CRLF line ends.
    // Switching back to true then keeps the section and rewrites the value as 1.
    writeResumeEnabled(ini, false);
    QCOMPARE(ini.content(), specified + "[tuzuki]\r\nsaisei=0\r\n");
    QVERIFY(!readResumeEnabled(ini));
    writeResumeEnabled(ini, true);
    QCOMPARE(ini.content(), specified + "[tuzuki]\r\nsaisei=1\r\n");
    QVERIFY(readResumeEnabled(ini));
}

void TestResume::fileBesideTheSettings() {
    const FileLocations files{QStringLiteral("/opt/velumo/velumo.ini"),
                              QStringLiteral("/opt/velumo/listdata.txt")};
    // resumePath takes the folder of the settings file and puts resumedata.txt in it.
    QCOMPARE(resumePath(files), QStringLiteral("/opt/velumo/resumedata.txt"));
}

QTEST_GUILESS_MAIN(TestResume)
#include "tst_resume.moc"
