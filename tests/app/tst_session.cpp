/*
 * Drives Session through start and close against PlaybackRig, a fake dialogs object and temporary
 * settings and playlist files. Rig builds a SessionStore over velumo.ini and listdata.txt in the
 * rig's folder, a SeekControl with a stub slider, and a Session whose window callbacks record the
 * placement, the shown step and hidden views. The tests check that start applies stored settings,
 * loads the playlist or a command-line file, and begins playback only from the event loop. They
 * also check that an unreadable playlist stops the start, and that a close saves or, when a write
 * fails, asks whether to close anyway.
 */
#include "../playback/PlaybackRig.h"
#include "app/Session.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace velumo;

namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;

// A session over the playback rig, with the settings and playlist files in
// the rig's folder and a main window that records what it is asked to do.
struct Rig : PlaybackRig {
    // Members are built in declaration order, so store, timers, seek and size exist before session
    // takes them. The window callbacks use placed, bounds, shownSteps and viewsHidden, which are
    // initialized after session, so they are only reached once the Rig is fully built, as in
    // start() and mayClose(). The slider stub reports 0.0 and ignores moves.
    explicit Rig(const QString& commandLineFile = {})
        : store(FileLocations{dir.filePath("velumo.ini"), dir.filePath("listdata.txt")},
                QLocale::c(), dialogs),
          seek({player, timers.step,
                SeekControl::Slider{[] { return 0.0; }, [] { return 0.0; }, [](double) {}},
                sliderGate}),
          session(Session::Parts{store, playlist, commands, volume, seek, size, dialogs, timers,
                                 commandLineFile},
                  SessionWindow{[this](const StoredSettings& s) {
                                    placed = QRect(s.left, s.top, s.width, s.height);
                                },
                                [this] { return bounds; },
                                [this](int seconds) { shownSteps.append(seconds); },
                                [this] { ++viewsHidden; }}) {}

    QString iniPath() const { return dir.filePath("velumo.ini"); }
    QString listPath() const { return dir.filePath("listdata.txt"); }

    SessionStore store;
    ProgramTimers timers;
    SeekControl seek;
    SnapshotSize size;
    Session session;
    QRect placed;
    // The window rectangle the session reads back when saving; closeSavesWhatTheFeaturesHold
    // expects exactly these numbers in the form section.
    QRect bounds{120, 80, 1000, 600};
    QList<int> shownSteps;
    int viewsHidden = 0;
};

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void startRestoresTheFilesAndStartsTheLastEntry();
    void commandLineFileStartsInsteadOfTheList();
    void unreadablePlaylistFileStopsTheStart();
    void closeSavesWhatTheFeaturesHold();
    void failedSaveAsksBeforeClosing_data();
    void failedSaveAsksBeforeClosing();
};

void SessionTest::startRestoresTheFilesAndStartsTheLastEntry() {
    Rig r;
    const QString a = r.media("a.mp4");
    const QString b = r.media("b.mp4");
    QVERIFY(test::writeFile(r.iniPath(), "[form]\ntop=80\nleft=120\nheight=600\nwidth=1000\n"
                                         "[syuku]\nhaba=640\ntaka=360\n[onryo]\nsingl=0.25\n"
                                         "[sokudo]\nstep=45\n"));
    QVERIFY(test::writeFile(r.listPath(), (a + "\r\n" + b + "\r\n").toUtf8()));
    // Every program timer is started first so the test can see that start stops the transport,
    // seekPreview and step timers.
    for (QTimer* timer : r.timers.all())
        timer->start();
    QSignalSpy started(&r.session, &Session::started);
    r.session.start();
    QCOMPARE(r.placed, QRect(120, 80, 1000, 600));
    QCOMPARE(r.size.size(), QSize(640, 360));
    QCOMPARE(r.volume.level(), 0.25f);
    QCOMPARE(r.seek.stepSeconds(), 45);
    // The window is told the step once, with the stored 45 seconds.
    QCOMPARE(r.shownSteps, QList<int>{45});
    QCOMPARE(r.playlist.entries(), (QStringList{a, b}));
    QVERIFY(!r.timers.transport.isActive());
    QVERIFY(!r.timers.seekPreview.isActive());
    QVERIFY(!r.timers.step.isActive());
    // What plays first starts from the event loop.
    QCOMPARE(started.count(), 0);
    // started is emitted later from the event loop; settle then lets the rig finish the load.
    QVERIFY(started.wait(5000));
    r.settle();
    // Playback begins at index 1, the last entry, and both the play and the selected index point
    // at it.
    QCOMPARE(r.playlist.playIndex(), 1);
    QCOMPARE(r.playlist.selectedIndex(), 1);
    QCOMPARE(r.player.fileName(), b);
    QCOMPARE(r.player.volume(), 0.25f);
    QVERIFY(r.dialogs.errors.isEmpty());
}

void SessionTest::commandLineFileStartsInsteadOfTheList() {
    QTemporaryDir other;
    const QString given = other.filePath("given.mp4");
    Rig r(given);
    QVERIFY(test::writeFile(given));
    r.player.addMedia(given, 10 * kSecond);
    const QString a = r.media("a.mp4");
    QVERIFY(test::writeFile(r.listPath(), (a + "\r\n").toUtf8()));
    QSignalSpy started(&r.session, &Session::started);
    r.session.start();
    QVERIFY(started.wait(5000));
    r.settle();
    // The command-line file is appended after the list's entry and is what plays.
    QCOMPARE(r.playlist.entries(), (QStringList{a, given}));
    QCOMPARE(r.player.fileName(), given);
    // Without settings the defaults hold.
    QCOMPARE(r.size.size(), QSize(500, 320));
    QCOMPARE(r.volume.level(), 0.5f);
    QCOMPARE(r.seek.stepSeconds(), 0);
}

void SessionTest::unreadablePlaylistFileStopsTheStart() {
    Rig r;
    // A folder at the playlist path makes the file unreadable.
    QVERIFY(QDir().mkpath(r.listPath()));
    r.timers.step.start();
    QSignalSpy started(&r.session, &Session::started);
    r.session.start();
    QCoreApplication::processEvents();
    QCOMPARE(started.count(), 0);
    QCOMPARE(r.dialogs.errors.size(), 1);
    QVERIFY(r.dialogs.errors[0].startsWith(r.listPath() + " を読み込めません\n"));
    // Unlike in a successful start, the step timer started beforehand stays active, and nothing is
    // loaded.
    QVERIFY(r.timers.step.isActive());
    QVERIFY(r.player.fileName().isEmpty());
}

void SessionTest::closeSavesWhatTheFeaturesHold() {
    Rig r;
    r.playlist.setEntries({"/a.mp4"});
    r.size.set(320, 200);
    r.volume.setLevel(0.75f);
    r.seek.setStepSeconds(30);
    QSignalSpy closed(&r.session, &Session::closed);
    // mayClose saves at once and returns true; the views are hidden once, and closed carries true
    // for a save that succeeded.
    QVERIFY(r.session.mayClose());
    QCOMPARE(r.viewsHidden, 1);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed[0][0].toBool(), true);
    // The form section holds the window's bounds. The settings file is new and written with LF
    // line ends, while the playlist file gets CRLF.
    QCOMPARE(test::readFile(r.iniPath()),
             QByteArray("[form]\ntop=80\nleft=120\nheight=600\nwidth=1000\n[syuku]\nhaba=320\n"
                        "taka=200\n[onryo]\nsingl=0.75\n[sokudo]\nstep=30\n"));
    QCOMPARE(test::readFile(r.listPath()), QByteArray("/a.mp4\r\n"));
    QVERIFY(r.dialogs.messages.isEmpty());
}

// Yes answers the question by closing without saving, so mayClose returns true; No keeps the
// program open.
void SessionTest::failedSaveAsksBeforeClosing_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("close without saving") << int(MessageButton::Yes) << true;
    QTest::newRow("stay open") << int(MessageButton::No) << false;
}

// A file that cannot be written is named in the question; a close asked for
// while the question is open waits for its answer.
void SessionTest::failedSaveAsksBeforeClosing() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    Rig r;
    // The folder at the playlist path makes the save fail.
    QVERIFY(QDir().mkpath(r.listPath()));
    r.dialogs.answers = {MessageButton(answer)};
    bool askingWhileOpen = false;
    bool secondClose = true;
    // Runs while the question is shown. The session reports that it is asking, and a second
    // mayClose made then returns false at once instead of asking again, since only one message is
    // recorded.
    r.dialogs.whileOpen = [&] {
        askingWhileOpen = r.session.isAskingToClose();
        secondClose = r.session.mayClose();
    };
    QSignalSpy closed(&r.session, &Session::closed);
    // The failed write logs a warning containing the failure text; ignoreMessage expects it and
    // keeps it out of the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("に書き込めません"));
    QCOMPARE(r.session.mayClose(), closes);
    QVERIFY(askingWhileOpen);
    QVERIFY(!secondClose);
    QVERIFY(!r.session.isAskingToClose());
    QCOMPARE(r.dialogs.messages.size(), 1);
    QVERIFY(r.dialogs.messages[0].text.startsWith(r.listPath() + " に書き込めません\n"));
    QVERIFY(r.dialogs.messages[0].text.endsWith("\n\n保存せずに終了しますか？"));
    // On a close without saving, closed carries false.
    QCOMPARE(closed.count(), closes ? 1 : 0);
    if (closes)
        QCOMPARE(closed[0][0].toBool(), false);
}

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
