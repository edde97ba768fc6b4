/*
 * Starts the real player binary in a PlayerSandbox and checks how starts share one player. A first
 * start plays its file, and a later start without a file only brings the running window forward. A
 * later start with a file ends the running process and leaves the new one playing, and an m3u8
 * playlist plays its first entry that loads. Each test polls PlayerSandbox for the player's
 * windows and samples the colour at the centre of the video to tell which clip is showing.
 * initTestCase makes the red, blue and green clips every test shares.
 */
#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QTest>
#include <QWidget>

using namespace velumo::test;

namespace {
// Bound in milliseconds for each wait on the player's window, picture or exit.
constexpr int kStartMs = 30000;
}

// The real binary, started as a person would start it, on an X display with
// a window manager: single instance, hand-over and first playback.
class StartupE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstStartWithFilePlaysIt();
    void secondStartWithoutFileRaisesTheRunningPlayer();
    void secondStartWithFileTakesOver();
    void severalStartsInARowLeaveOnePlayer();
    void playlistFilePlaysItsFirstEntry_data();
    void playlistFilePlaysItsFirstEntry();

private:
    QString clip(const char* name) const { return m_media.filePath(name); }
    QTemporaryDir m_media;
};

// The tests tell these clips apart only by the colour sampled at the video centre.
void StartupE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("red.mp4"), "red", 4));
    QVERIFY(makeColourClip(clip("blue.mp4"), "blue", 4));
    QVERIFY(makeColourClip(clip("green.mp4"), "green", 4));
}

// Up to 10 s for any earlier player window to close, so that the window counts below include only
// this test's player.
void StartupE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void StartupE2E::firstStartWithFilePlaysIt() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* player = box.start({clip("red.mp4")});
    // Exactly one window must appear; the first() call below relies on it.
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    const QString window = PlayerSandbox::playerWindows().first();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QCOMPARE(player->state(), QProcess::Running);
}

// One row gives the playlist as the start argument; the other starts with no argument and the
// playlist as the only saved entry.
void StartupE2E::playlistFilePlaysItsFirstEntry_data() {
    QTest::addColumn<bool>("fromTheSavedList");
    QTest::newRow("given on the command line") << false;
    QTest::newRow("picked from the saved playlist") << true;
}

// An m3u8 playlist plays the first of its entries that loads; the playlist
// entry stays the m3u8 file.
void StartupE2E::playlistFilePlaysItsFirstEntry() {
    QFETCH(bool, fromTheSavedList);
    PlayerSandbox box;
    QVERIFY(box.isValid());
    const QString list = box.folder() + "/radio.m3u8";
    // The first entry names a file that is never created, so the player must pass over it to
    // green; red follows and must not be chosen.
    QVERIFY(writeFile(list, "#EXTM3U\n" + m_media.filePath("missing.mp4").toUtf8() + "\n" +
                                clip("green.mp4").toUtf8() + "\n" + clip("red.mp4").toUtf8() +
                                "\n"));
    if (fromTheSavedList)
        QVERIFY(writeFile(box.folder() + "/listdata.txt", list.toUtf8() + "\r\n"));
    box.start(fromTheSavedList ? QStringList{} : QStringList{list});
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    const QString window = PlayerSandbox::playerWindows().first();
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::videoCentre(window)), kStartMs);
    PlayerSandbox::closeWindow(window);
    // Waits for the window to vanish rather than for the process, since this start's QProcess
    // pointer is not kept.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
    // The saved list still holds the playlist file itself, not the clip it led to.
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), list.toUtf8() + "\r\n");
}

void StartupE2E::secondStartWithoutFileRaisesTheRunningPlayer() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* first = box.start();
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    const QString window = PlayerSandbox::playerWindows().first();

    // A plain Qt window from the test process takes the focus, so that the player's activation
    // afterwards shows up as a change of the active window.
    QWidget other;
    other.setWindowTitle("another program");
    other.resize(400, 300);
    other.show();
    other.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(
        PlayerSandbox::activeWindow() != window && !PlayerSandbox::activeWindow().isEmpty(), 10000);

    // The second start must exit 0 by itself within kStartMs; the running player then has to
    // become the active window and stay the only one.
    QCOMPARE(box.runToEnd({}, kStartMs), 0);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::activeWindow(), window, 10000);
    QCOMPARE(PlayerSandbox::playerWindows(), QStringList{window});
    QCOMPARE(first->state(), QProcess::Running);
}

void StartupE2E::secondStartWithFileTakesOver() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* first = box.start({clip("red.mp4")});
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(PlayerSandbox::playerWindows()[0])),
                             kStartMs);

    // Only the first argument counts.
    QProcess* second = box.start({clip("blue.mp4"), clip("green.mp4")});
    // The first process must end normally with code 0 before the windows are counted, so the
    // single window found below is the new player's.
    QVERIFY(first->waitForFinished(kStartMs));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(PlayerSandbox::playerWindows()[0])),
                             kStartMs);
    QCOMPARE(second->state(), QProcess::Running);
}

void StartupE2E::severalStartsInARowLeaveOnePlayer() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // Each start pairs a file with the colour test that proves it is shown; red comes twice, so
    // the last hand-over returns to a file already played.
    const QList<std::pair<QString, bool (*)(const QColor&)>> starts{{clip("red.mp4"), isRed},
                                                                    {clip("blue.mp4"), isBlue},
                                                                    {clip("green.mp4"), isGreen},
                                                                    {clip("red.mp4"), isRed}};
    QList<QProcess*> players;
    for (const auto& [file, shows] : starts) {
        players.append(box.start({file}));
        // From the second start on, the previous process must end before the next colour is
        // awaited.
        if (players.size() > 1)
            QVERIFY(players[players.size() - 2]->waitForFinished(kStartMs));
        // The window count and the colour are checked in one poll, so a moment with two windows or
        // the old colour keeps it waiting.
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerSandbox::playerWindows().size() == 1 &&
                shows(PlayerSandbox::videoCentre(PlayerSandbox::playerWindows().first())),
            kStartMs);
    }
    // Every earlier process has ended and only the last one still runs.
    for (int i = 0; i < players.size() - 1; ++i)
        QCOMPARE(players[i]->state(), QProcess::NotRunning);
    QCOMPARE(players.last()->state(), QProcess::Running);
    QCOMPARE(PlayerSandbox::playerWindows().size(), 1);
}

QTEST_MAIN(StartupE2E)
#include "tst_e2e_startup.moc"
