/*
 * Tests MediaControls, which connects the desktop's media controls to the playback features: the
 * playlist commands, the transport, the volume dial and the main player. Each test builds a Rig, a
 * PlaybackRig with a FakeDesktopControls and a MediaControls over them. It emits the fake's
 * request signals as the desktop would, then checks the fake player, the playlist, the dialogs and
 * the transport timer. The publication tests read what MediaControls writes back onto the fake:
 * status, track, abilities, volume and seeks. Requests that load a file are awaited with settle(),
 * and effects that arrive through the event loop are polled. The held tests check that
 * setHeld(true) makes the requests that move the player wait, in order, until setHeld(false).
 */
#include "FakeDesktopControls.h"
#include "PlaybackRig.h"
#include "playback/MediaControls.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace velumo;

namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;
// No seek is asked of the player.
constexpr MediaTime kNoSeek = std::numeric_limits<MediaTime>::min();

// The playlist, the main player, the dial and the desktop controls over real
// files in a temporary folder: "present" entries exist on disk, and the fake
// player knows them as media of 100 s each.
struct Rig : PlaybackRig {
    // desktop is declared before controls, so it is already built when controls receives it.
    Rig() : controls({context, commands, transport, volume, desktop}) {}

    QString media(const QString& name, MediaTime duration = 100 * kSecond) {
        // Files default to 100 s here, so the seeks in the tests land inside a file's length.
        return PlaybackRig::media(name, duration);
    }
    // Starts entry `index` as a click would.
    void startAt(int index) {
        // Selecting before playing, as a click does, is what lets tests check that selectedIndex
        // follows playIndex.
        playlist.select(index);
        commands.playSelected(index);
        // Waits until the load has finished, so the player is already playing the file when
        // startAt returns.
        settle();
    }
    FakeDesktopControls desktop;
    MediaControls controls;
};

// How playRequests sets up the player: no media, playing at 20 s, or paused at 20 s.
enum class Start { None, Playing, Paused };

// Sends request `name` as the desktop would.
void request(FakeDesktopControls& d, const QString& name) {
    // The names match the desktop's request names; an unknown name fails the test.
    if (name == "PlayPause")
        emit d.playPauseRequested();
    else if (name == "Play")
        emit d.playRequested();
    else if (name == "Pause")
        emit d.pauseRequested();
    else if (name == "Stop")
        emit d.stopRequested();
    else if (name == "Next")
        emit d.nextRequested();
    else if (name == "Previous")
        emit d.previousRequested();
    else
        QFAIL(qPrintable("unknown request " + name));
}

} // namespace

// Needed so that Start can be used as a QTest data column.
Q_DECLARE_METATYPE(Start)

class MediaControlsTest : public QObject {
    Q_OBJECT
private slots:
    void playRequests_data();
    void playRequests();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void nextEndsAPendingAdvance();
    void seeks_data();
    void seeks();
    void openAddsAndPlays();
    void volumeTurnsTheDial_data();
    void volumeTurnsTheDial();
    void publishesThePlayersState();
    void publishesTheDialsLevel();
    void publishesSeeksAndReadsThePosition();
    void unknownLengthCannotSeek();
    void requestsWaitWhileHeld_data();
    void requestsWaitWhileHeld();
    void heldRequestsKeepTheirOrder();
};

void MediaControlsTest::playRequests_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("name");
    QTest::addColumn<MediaState>("after");
    // A paused file shows as MediaState::Stopped at its position in the fake player, and
    // Unavailable means no file is loaded. Pausing or stopping a playing file turns the timer off,
    // and so does PlayPause with no media; Play with no media leaves the timer running.
    QTest::addColumn<bool>("timerOn"); // the transport timer afterwards

    // The transport timer runs before each request, as after an advance
    // without media.
    QTest::newRow("PlayPause playing")
        << Start::Playing << "PlayPause" << MediaState::Stopped << false;
    QTest::newRow("PlayPause paused")
        << Start::Paused << "PlayPause" << MediaState::Playing << true;
    QTest::newRow("PlayPause no media")
        << Start::None << "PlayPause" << MediaState::Unavailable << false;
    QTest::newRow("Play playing") << Start::Playing << "Play" << MediaState::Playing << true;
    QTest::newRow("Play paused") << Start::Paused << "Play" << MediaState::Playing << true;
    QTest::newRow("Play no media") << Start::None << "Play" << MediaState::Unavailable << true;
    QTest::newRow("Pause playing") << Start::Playing << "Pause" << MediaState::Stopped << false;
    QTest::newRow("Pause paused") << Start::Paused << "Pause" << MediaState::Stopped << true;
    QTest::newRow("Pause no media") << Start::None << "Pause" << MediaState::Unavailable << true;
    QTest::newRow("Stop playing") << Start::Playing << "Stop" << MediaState::Stopped << false;
    QTest::newRow("Stop paused") << Start::Paused << "Stop" << MediaState::Stopped << true;
    QTest::newRow("Stop no media") << Start::None << "Stop" << MediaState::Unavailable << false;
}

void MediaControlsTest::playRequests() {
    QFETCH(Start, start);
    QFETCH(QString, name);
    QFETCH(MediaState, after);
    QFETCH(bool, timerOn);

    Rig r;
    if (start != Start::None) {
        r.playlist.setEntries({r.media("a.mp4")});
        r.startAt(0);
        r.player.advance(20 * kSecond);
        if (start == Start::Paused)
            r.player.stop();
    }
    // Started before the request, so the timerOn column tells whether the request stopped the
    // timer.
    r.transportTimer.start();
    request(r.desktop, name);
    r.settle();
    QCOMPARE(r.player.state(), after);
    QCOMPARE(r.transportTimer.isActive(), timerOn);
    // Even Stop leaves the position at 20 s.
    if (after != MediaState::Unavailable)
        QCOMPARE(r.player.currentTime(), 20 * kSecond); // nothing restarted
}

void MediaControlsTest::nextAndPrevious_data() {
    QTest::addColumn<QStringList>("entries"); // "ok", "missing" or "broken"
    QTest::addColumn<int>("playing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("started"); // -1: nothing started
    QTest::addColumn<int>("loads");   // loads made by the request

    const QStringList three{"ok", "ok", "ok"};
    QTest::newRow("next") << three << 0 << "Next" << 1 << 1;
    QTest::newRow("next wraps to the first") << three << 2 << "Next" << 0 << 1;
    QTest::newRow("previous") << three << 2 << "Previous" << 1 << 1;
    QTest::newRow("previous wraps to the last") << three << 0 << "Previous" << 2 << 1;
    QTest::newRow("next skips missing entries")
        << QStringList{"ok", "missing", "missing", "ok"} << 0 << "Next" << 3 << 1;
    QTest::newRow("previous skips missing entries")
        << QStringList{"ok", "missing", "ok", "missing"} << 0 << "Previous" << 2 << 1;
    // The broken entry is loaded and fails, and the next "ok" entry is loaded too: two loads.
    QTest::newRow("next skips an entry that does not start")
        << QStringList{"ok", "broken", "ok"} << 0 << "Next" << 2 << 2;
    QTest::newRow("one entry starts again") << QStringList{"ok"} << 0 << "Next" << 0 << 1;
    // No other entry exists, so the playing entry is loaded again and plays from the start.
    QTest::newRow("the others missing: the playing one again")
        << QStringList{"ok", "missing", "missing"} << 0 << "Next" << 0 << 1;
}

void MediaControlsTest::nextAndPrevious() {
    QFETCH(QStringList, entries);
    QFETCH(int, playing);
    QFETCH(QString, name);
    QFETCH(int, started);
    QFETCH(int, loads);

    Rig r;
    QStringList paths;
    for (int i = 0; i < entries.size(); ++i) {
        const QString file = QString("e%1.mp4").arg(i);
        if (entries[i] == "ok")
            paths.append(r.media(file));
        else if (entries[i] == "broken")
            paths.append(r.broken(file));
        else
            paths.append(r.missing(file));
    }
    r.playlist.setEntries(paths);
    r.startAt(playing);
    QCOMPARE(r.player.fileName(), paths[playing]);
    // Loads made while the playing entry started are left out of the count.
    const int loadsBefore = int(r.player.loads.size());

    request(r.desktop, name);

    r.settle();
    QCOMPARE(r.player.loads.size() - loadsBefore, loads);
    QCOMPARE(r.playlist.playIndex(), started);
    QCOMPARE(r.playlist.selectedIndex(), started);
    QCOMPARE(r.player.fileName(), paths[started]);
    QCOMPARE(r.player.state(), MediaState::Playing);
    // The transport timer runs again once the new entry plays.
    QVERIFY(r.transportTimer.isActive());
    // Skipped entries are passed over without a word, as at the end of a
    // file.
    QVERIFY(r.dialogs.messages.isEmpty());
}

void MediaControlsTest::nextEndsAPendingAdvance() {
    Rig r;
    const QString a = r.media("a.mp4");
    const QString b = r.media("b.mp4");
    const QString c = r.missing("c.mp4");
    r.playlist.setEntries({a, b, c});
    r.startAt(0);
    // All missing but the playing one: nothing else starts, the playing
    // file starts again and the advance is over.
    r.playlist.setEntries({a, r.missing("x.mp4"), c});
    r.transport.setAdvancePending(true);
    emit r.desktop.nextRequested();
    r.settle();
    QCOMPARE(r.player.fileName(), a);
    QVERIFY(!r.transport.advancePending());

    // With no entry that starts, nothing changes but the place tried.
    r.playlist.setEntries({r.missing("y.mp4"), r.missing("z.mp4")});
    // playIndex is set by hand, since no entry of the new list has started.
    r.playlist.setPlayIndex(0);
    r.transport.setAdvancePending(true);
    emit r.desktop.nextRequested();
    r.settle();
    QCOMPARE(r.player.fileName(), a);
    // The advance stays pending, and the play index stays at 0.
    QVERIFY(r.transport.advancePending());
    QCOMPARE(r.playlist.playIndex(), 0);

    // An empty list: nothing.
    r.playlist.clear();
    emit r.desktop.previousRequested();
    r.settle();
    QCOMPARE(r.player.fileName(), a);
    QVERIFY(r.dialogs.messages.isEmpty());
}

void MediaControlsTest::seeks_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<MediaTime>("value");   // media time
    QTest::addColumn<MediaTime>("request"); // the seek asked of the player
    QTest::addColumn<MediaTime>("position");

    // The file is 100 s long and plays at 30 s.
    QTest::newRow("forward") << true << true << 10 * kSecond << 40 * kSecond << 40 * kSecond;
    QTest::newRow("back") << true << true << -5 * kSecond << 25 * kSecond << 25 * kSecond;
    QTest::newRow("back past the start")
        << true << true << -40 * kSecond << -10 * kSecond << MediaTime(0);
    QTest::newRow("forward past the end")
        << true << true << 90 * kSecond << 120 * kSecond << 100 * kSecond;
    QTest::newRow("to a position") << true << false << 75 * kSecond << 75 * kSecond << 75 * kSecond;
    QTest::newRow("to the end") << true << false << 100 * kSecond << 100 * kSecond << 100 * kSecond;
    // Absolute positions outside 0 to 100 s ask nothing, and playback stays at 30 s.
    QTest::newRow("to before the start")
        << true << false << MediaTime(-1) << kNoSeek << 30 * kSecond;
    QTest::newRow("to past the end")
        << true << false << 100 * kSecond + 1 << kNoSeek << 30 * kSecond;
    // With no file loaded, neither kind of request reaches the player.
    QTest::newRow("forward, no media") << false << true << 10 * kSecond << kNoSeek << MediaTime(0);
    QTest::newRow("to a position, no media")
        << false << false << MediaTime(0) << kNoSeek << MediaTime(0);
}

void MediaControlsTest::seeks() {
    QFETCH(bool, loaded);
    QFETCH(bool, relative);
    QFETCH(MediaTime, value);
    QFETCH(MediaTime, request);
    QFETCH(MediaTime, position);

    Rig r;
    if (loaded) {
        r.playlist.setEntries({r.media("a.mp4")});
        r.startAt(0);
        r.player.advance(30 * kSecond);
    }
    const qsizetype before = r.player.seekRequests.size();
    if (relative)
        emit r.desktop.seekByRequested(value);
    else
        emit r.desktop.positionRequested(value);
    // No settle() is needed: the seek requests are counted right after the signal is emitted.
    if (request == kNoSeek) {
        QCOMPARE(r.player.seekRequests.size(), before);
    } else {
        QCOMPARE(r.player.seekRequests.size(), before + 1);
        QCOMPARE(r.player.seekRequests.last(), request);
    }
    QCOMPARE(r.player.currentTime(), position);
}

void MediaControlsTest::openAddsAndPlays() {
    Rig r;
    const QString a = r.media("a.mp4");
    const QString b = r.media("b.mp4");
    r.playlist.setEntries({a});
    r.startAt(0);
    emit r.desktop.openRequested(b);
    r.settle();
    QCOMPARE(r.playlist.entries(), QStringList({a, b}));
    QCOMPARE(r.playlist.playIndex(), 1);
    QCOMPARE(r.playlist.selectedIndex(), 1);
    QCOMPARE(r.player.fileName(), b);
    QCOMPARE(r.player.state(), MediaState::Playing);

    // A missing file is warned about as at a start with it.
    emit r.desktop.openRequested(r.missing("gone.mp4"));
    r.settle();
    QCOMPARE(r.playlist.count(), 3);
    QCOMPARE(r.dialogs.messages.size(), 1);
}

void MediaControlsTest::volumeTurnsTheDial_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("volume");

    // Full volume is 270 degrees on the dial, so 0.2 turns it to 54 degrees. Levels above 1 or
    // below 0 are clamped to the ends of the dial.
    QTest::newRow("0.2") << 0.2 << 54.0f << 0.2f;
    QTest::newRow("full") << 1.0 << 270.0f << 1.0f;
    QTest::newRow("silence") << 0.0 << 0.0f << 0.0f;
    QTest::newRow("above full") << 1.5 << 270.0f << 1.0f;
    QTest::newRow("below silence") << -0.5 << 0.0f << 0.0f;
}

void MediaControlsTest::volumeTurnsTheDial() {
    QFETCH(double, level);
    QFETCH(float, angle);
    QFETCH(float, volume);

    Rig r;
    r.playlist.setEntries({r.media("a.mp4")});
    r.startAt(0);
    QList<float> rotations;
    connect(&r.volume, &VolumeControl::rotationChanged, this,
            [&rotations](float degrees) { rotations.append(degrees); });
    emit r.desktop.volumeRequested(level);
    QCOMPARE(r.volume.dialAngle(), angle);
    QCOMPARE(rotations, QList<float>{angle});
    QCOMPARE(r.player.volume(), volume);
    QCOMPARE(r.volume.level(), volume);
    // The desktop is told the dial's angle as a fraction of 270 degrees.
    QCOMPARE(r.desktop.volume, double(angle / 270.0f));
    // The next wheel step starts from the level asked for.
    r.volume.wheel(-120, Qt::NoModifier);
    // One wheel notch of −120 turns the dial 10 degrees further, from 54 to 64 degrees, and stays
    // capped at 270.
    QCOMPARE(r.volume.dialAngle(), std::min(angle + 10.0f, 270.0f));
}

void MediaControlsTest::publishesThePlayersState() {
    Rig r;
    r.volume.setLevel(0.5f);
    QCOMPARE(r.desktop.status, DesktopStatus::Stopped);
    // Before any entry exists, nothing is offered.
    QCOMPARE(r.desktop.abilities, DesktopAbilities{});

    const QString a = r.media("a.mp4", 100 * kSecond);
    const QString b = r.media("b.mp4", 7 * kSecond);
    r.playlist.setEntries({a, b});
    // A list with entries offers next and previous even before anything plays.
    QCOMPARE(r.desktop.abilities, (DesktopAbilities{.canGoNext = true, .canGoPrevious = true}));

    r.startAt(0);
    // A start shows where it ends, not the steps on its way.
    QCOMPARE(r.desktop.statuses, QList<DesktopStatus>{DesktopStatus::Playing});
    QCOMPARE(r.desktop.tracks.size(), 1);
    QCOMPARE(r.desktop.track.path, a);
    QCOMPARE(r.desktop.track.length, 100 * kSecond);
    // All five abilities are offered once a file of known length plays.
    QCOMPARE(r.desktop.abilities, (DesktopAbilities{true, true, true, true, true}));

    // The same file started again is a new track.
    r.startAt(0);
    QCOMPARE(r.desktop.tracks.size(), 2);

    r.commands.togglePlay();
    // The new status reaches the desktop through the event loop, so it reads Playing until the
    // events are processed.
    QCOMPARE(r.desktop.status, DesktopStatus::Playing); // from the event loop
    QCoreApplication::processEvents();
    QCOMPARE(r.desktop.status, DesktopStatus::Paused);

    // The file plays to its end and the transport clears the player: no
    // track, stopped.
    r.commands.togglePlay();
    r.player.playToEnd();
    r.player.clear();
    QCoreApplication::processEvents();
    QCOMPARE(r.desktop.status, DesktopStatus::Stopped);
    QVERIFY(r.desktop.track.path.isEmpty());
    // The list still has entries, so next and previous stay offered.
    QCOMPARE(r.desktop.abilities, (DesktopAbilities{.canGoNext = true, .canGoPrevious = true}));

    emit r.desktop.nextRequested();

    r.settle();
    QCoreApplication::processEvents();
    QCOMPARE(r.desktop.track.path, b);
    // The new track's length, 7 s, comes from the second file.
    QCOMPARE(r.desktop.track.length, 7 * kSecond);
    QCOMPARE(r.desktop.status, DesktopStatus::Playing);

    // A start that fails leaves no track.
    r.playlist.setEntries({r.broken("c.mp4")});
    r.startAt(0);
    QCOMPARE(r.desktop.status, DesktopStatus::Stopped);
    QVERIFY(r.desktop.track.path.isEmpty());

    r.playlist.clear();
    // An empty list offers nothing.
    QCOMPARE(r.desktop.abilities, DesktopAbilities{});
}

void MediaControlsTest::publishesTheDialsLevel() {
    Rig r;
    // What the dial shows at the first publication: the state's level.
    QCOMPARE(r.desktop.volume, 0.5);
    r.volume.showLevel(0.75f);
    QCOMPARE(r.desktop.volume, 0.75);

    r.playlist.setEntries({r.media("a.mp4")});
    // With volumeStep 0.25 the fake player holds 0.25 for the 0.3 asked, and the dial is then
    // shown at that accepted value.
    r.player.volumeStep = 0.25f;
    r.volume.setLevel(0.3f);
    r.startAt(0);
    // The dial shows what the player accepted, and so do the desktop's
    // controls.
    r.volume.showLevel(r.player.volume());
    QCOMPARE(r.desktop.volume, 0.25);

    r.volume.wheel(-120, Qt::NoModifier);
    // One wheel notch leaves the dial at 10 degrees, published as 10/270.
    QCOMPARE(r.desktop.volume, double(10.0f / 270.0f));
}

void MediaControlsTest::publishesSeeksAndReadsThePosition() {
    Rig r;
    QCOMPARE(r.desktop.position(), 0);
    r.playlist.setEntries({r.media("a.mp4")});
    r.startAt(0);
    r.player.advance(12 * kSecond);
    // position() reads the player's current time.
    QCOMPARE(r.desktop.position(), 12 * kSecond);
    r.desktop.seeks.clear();

    emit r.desktop.seekByRequested(30 * kSecond);
    QVERIFY(r.desktop.seeks.isEmpty()); // once the player has done it
    // The announced position is 12 + 30 = 42 s, and it is announced only after the player has
    // carried out the seek.
    QTRY_COMPARE_WITH_TIMEOUT(r.desktop.seeks, QList<MediaTime>{42 * kSecond}, 5000);

    // Seeks made by anyone else are announced too.
    r.player.seek(5 * kSecond);
    QTRY_COMPARE_WITH_TIMEOUT(r.desktop.seeks.size(), 2, 5000);
    // A seek asked of the player directly is announced as well: the second announcement is at 5 s.
    QCOMPARE(r.desktop.seeks.last(), 5 * kSecond);
    QCOMPARE(r.desktop.position(), 5 * kSecond);
}

void MediaControlsTest::unknownLengthCannotSeek() {
    Rig r;
    r.playlist.setEntries({r.media("still.png", 0)});
    r.startAt(0);
    QCOMPARE(r.desktop.track.length, 0);
    // A file of length 0 offers pause but not seek.
    QVERIFY(!r.desktop.abilities.canSeek);
    QVERIFY(r.desktop.abilities.canPause);
    const qsizetype before = r.player.seekRequests.size();
    emit r.desktop.positionRequested(kSecond); // past its length 0
    emit r.desktop.seekByRequested(kSecond);   // kept at 0 by the player
    // Only the relative request reaches the player: a 1 s position is past the length 0 and asks
    // nothing.
    QCOMPARE(r.player.seekRequests.size(), before + 1);
}

void MediaControlsTest::requestsWaitWhileHeld_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");       // played afterwards
    QTest::addColumn<MediaState>("after");   // the player's state afterwards
    QTest::addColumn<MediaTime>("position"); // afterwards; -1: not checked

    // a.mp4 plays at 30 s; b.mp4 follows it in the list.
    QTest::newRow("PlayPause") << "PlayPause"
                               << "a.mp4" << MediaState::Stopped << 30 * kSecond;
    QTest::newRow("Pause") << "Pause"
                           << "a.mp4" << MediaState::Stopped << 30 * kSecond;
    QTest::newRow("Stop") << "Stop"
                          << "a.mp4" << MediaState::Stopped << 30 * kSecond;
    QTest::newRow("Next") << "Next"
                          << "b.mp4" << MediaState::Playing << MediaTime(0);
    QTest::newRow("Previous") << "Previous"
                              << "b.mp4" << MediaState::Playing << MediaTime(0);
    QTest::newRow("Seek") << "Seek"
                          << "a.mp4" << MediaState::Playing << 40 * kSecond;
    QTest::newRow("SetPosition") << "SetPosition"
                                 << "a.mp4" << MediaState::Playing << 75 * kSecond;
    QTest::newRow("OpenUri") << "OpenUri"
                             << "c.mp4" << MediaState::Playing << MediaTime(0);
}

// While the snapshot commands hold the program busy, a request that would
// move the main player or change its file waits, and is carried out once
// the hold ends; the volume is turned at once.
void MediaControlsTest::requestsWaitWhileHeld() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(MediaState, after);
    QFETCH(MediaTime, position);

    Rig r;
    const QString a = r.media("a.mp4");
    r.playlist.setEntries({a, r.media("b.mp4")});
    const QString c = r.media("c.mp4");
    r.startAt(0);
    r.player.advance(30 * kSecond);
    const qsizetype loads = r.player.loads.size();
    const qsizetype seeks = r.player.seekRequests.size();

    r.controls.setHeld(true);
    if (name == "Seek")
        emit r.desktop.seekByRequested(10 * kSecond);
    else if (name == "SetPosition")
        emit r.desktop.positionRequested(75 * kSecond);
    else if (name == "OpenUri")
        emit r.desktop.openRequested(c);
    else
        request(r.desktop, name);
    // The volume change is carried out at once, while the other request still waits.
    emit r.desktop.volumeRequested(0.2);
    // The short wait gives the event loop a chance, so a request that ran early would show in the
    // checks below.
    QTest::qWait(20);
    QCOMPARE(r.player.fileName(), a);
    QCOMPARE(r.player.state(), MediaState::Playing);
    QCOMPARE(r.player.currentTime(), 30 * kSecond);
    QCOMPARE(r.player.loads.size(), loads);
    QCOMPARE(r.player.seekRequests.size(), seeks);
    QCOMPARE(r.playlist.count(), 2);
    QCOMPARE(r.playlist.playIndex(), 0);
    QCOMPARE(r.player.volume(), 0.2f);

    r.controls.setHeld(false);
    // Polled, because the waiting request is carried out after the hold ends.
    QTRY_COMPARE_WITH_TIMEOUT(r.player.fileName(), r.dir.filePath(file), 5000);
    r.settle();
    QTRY_COMPARE_WITH_TIMEOUT(r.player.state(), after, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(r.player.currentTime(), position, 5000);
    QVERIFY(r.dialogs.messages.isEmpty());
}

// Requests held back are carried out in the order they came, and a new
// hold before they have run keeps them waiting.
void MediaControlsTest::heldRequestsKeepTheirOrder() {
    Rig r;
    r.playlist.setEntries({r.media("a.mp4")});
    r.startAt(0);
    r.controls.setHeld(true);
    emit r.desktop.pauseRequested();
    r.controls.setHeld(false);
    // Holding again before the event loop runs the waiting pause keeps it waiting.
    r.controls.setHeld(true); // again before the waiting ones have run
    QTest::qWait(20);
    QCOMPARE(r.player.state(), MediaState::Playing);
    // Queued after the pause, so the file ends up playing again.
    emit r.desktop.playPauseRequested(); // after the pause: plays again
    emit r.desktop.seekByRequested(5 * kSecond);
    r.controls.setHeld(false);
    // The list holds exactly one seek, 5 s, the seek queued behind the two requests before it.
    QTRY_COMPARE_WITH_TIMEOUT(r.player.seekRequests, QList<MediaTime>{5 * kSecond}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(r.player.currentTime(), 5 * kSecond, 5000);
    QCOMPARE(r.player.state(), MediaState::Playing);
    // The last request in the queue left the file playing, so the transport timer runs.
    QVERIFY(r.transportTimer.isActive());
}

QTEST_MAIN(MediaControlsTest)
#include "tst_mediacontrols.moc"
