/*
 * Tests the playback transport as a state machine over real files in a temporary folder, driving
 * it with hand-made ticks instead of a running timer. Rig, built on PlaybackRig, fills the
 * playlist with entries that are present, missing from disk, or present but refused by the fake
 * player. It records what the transport emits (slider, bar, time box and hint, title requests) and
 * reads the transport's phase from the timer, the pending advance and the player state. A table of
 * rows checks each phase transition. The other tests walk longer scenarios such as skips,
 * wrapping, still pictures and stops during loads, and each tick is settled before the next so the
 * load it started has finished.
 */
#include "PlaybackRig.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velumo;

namespace {

// One second in MediaTime units, so counts such as 10 * kSecond give the fake media its length and
// 3725 * kSecond + kSecond / 2 a fractional position.
constexpr MediaTime kSecond = kUnitsPerSecond;

// The transport with its playlist, commands and timer over real files in a
// temporary folder. The timer is never left to fire: the test ticks.
struct Rig : PlaybackRig {
    Rig() {
        // The still-picture test's tick counts are measured against this 100 ms interval.
        timer.setInterval(100);
        // Records the slider value and whether sliderGate was guarded at the moment of the emit,
        // as 1 or 0. The -1 starting value shows that no emit came, and
        // followingUpdatesSliderBarAndTimeBox uses this to see that the guard lasts only through
        // the update.
        QObject::connect(&transport, &Transport::sliderFollowed, [this](double s) {
            slider = s;
            guardWhileSliding = sliderGate.guarded() ? 1 : 0;
        });
        QObject::connect(&transport, &Transport::barFollowed, [this](double s) { bar = s; });
        // Both strings come from one signal, so timeBox and timeHint always belong to the same
        // tick.
        QObject::connect(&transport, &Transport::currentTimeWritten,
                         [this](const QString& text, const QString& hint) {
                             timeBox = text;
                             timeHint = hint;
                         });
        // Counts title requests; the tests below expect one per tick while following, and also one
        // per tick while pending.
        QObject::connect(&transport, &Transport::titleDue, [this] { ++titles; });
    }

    // Entries e0..e{n-1}; those in `missing` are not on disk, those in
    // `broken` are on disk but do not load.
    void fill(int n, QList<int> missing = {}, QList<int> broken = {}) {
        // Every entry is named e<i>.mp4 and is listed in the playlist whether or not it exists, so
        // indices stay fixed. A missing entry gets no file. A broken entry gets a file but is not
        // registered with the fake, so loading it fails. Each loadable entry is 10 seconds long,
        // which is what playToEnd and the 10 * kSecond positions rely on.
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            const QString path = dir.filePath(QString("e%1.mp4").arg(i));
            if (!missing.contains(i))
                test::writeFile(path);
            if (!missing.contains(i) && !broken.contains(i))
                fake.addMedia(path, 10 * kSecond);
            paths.append(path);
        }
        playlist.setEntries(paths);
    }
    // The playlist's path at i, used to compare against the fake player's file name and its list
    // of loads.
    QString entry(int i) const { return playlist.at(i); }

    // The transport's state as the timer, the pending advance and the
    // player show it.
    QString phase() const {
        // The order of checks decides the phase. A pending advance is read first, so it wins over
        // any player state, and only the timer tells Pending from Held. A running timer without a
        // pending advance is Following. With the timer off, a stopped player is Paused and an
        // unavailable one Idle.
        const bool on = timer.isActive();
        const MediaState p = fake.state();
        if (transport.advancePending())
            return on ? "AdvancePending" : "AdvanceHeld";
        if (on)
            return "Following";
        if (p == MediaState::Stopped)
            return "Paused";
        if (p == MediaState::Unavailable)
            return "Idle";
        return "Playing without timer";
    }
    // Starts entry i as a click on it would, and lets its load finish.
    void click(int i) {
        // Goes through the playlist command as a click does, unlike rows that call startEntry
        // directly. settle lets the load finish before the caller looks at the player.
        commands.playEntry(i, false);
        settle();
    }
    // Ticks, each once the load the one before started has finished.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The test calls tick itself, since the timer never fires here.
            transport.tick();
            settle();
        }
    }
    // Shorter names for the base rig's player and transport timer; they are references, so they
    // read and change that same state.
    FakeMediaPlayer& fake = player;
    QTimer& timer = transportTimer;

    // Each recorder starts at -1 so a test can tell a value that was never emitted from a 0 that
    // was emitted.
    double slider = -1;
    double bar = -1;
    int guardWhileSliding = -1;
    QString timeBox;
    QString timeHint;
    int titles = 0;
};

} // namespace

// Each _data slot fills the rows for the test slot of the same name; QTest runs the test once per
// row.
class TransportTest : public QObject {
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void followingUpdatesSliderBarAndTimeBox();
    void heldSliderIsLeftAloneWhileTheRestFollows();
    void positionNextToTheEndIsNotTheEnd();
    void missingEntriesAreSkippedOnePerTick();
    void oneEntryRepeats();
    void lastEntryWrapsToFirst();
    void failedClickAdvancesOnSecondTick();
    void stopWhilePendingThenUserStart();
    void allMissingWalkTheSelection();
    void brokenEntryIsSkippedLikeAMissingOne();
    void emptiedListComesToRest();
    void fileLostByThePlayerCountsAsEnded();
    void stillPictureIsShownThenTheListMovesOn_data();
    void stillPictureIsShownThenTheListMovesOn();
    void loneStillPictureIsNotReloaded();
    void stopDuringALoadShowsThePositionOnce();
    void stopDuringAStepHoldsForTheEntryFound();
};

// One row per transition of the transport: the state reached by `from`,
// the event, the state after it.
using Step = std::function<void(Rig&)>;
// Registers the std::function type so Step values can be stored in QTest data columns and read
// back with QFETCH.
Q_DECLARE_METATYPE(Step)

void TransportTest::transitions_data() {
    // from builds the starting state and event is the action under test; playIndex and playing are
    // checked only after the event.
    QTest::addColumn<Step>("from");
    QTest::addColumn<QString>("fromPhase");
    QTest::addColumn<Step>("event");
    QTest::addColumn<QString>("toPhase");
    QTest::addColumn<int>("playIndex");
    QTest::addColumn<QString>("playing"); // file name in the player, "-" for none

    // The shared starting states. idle fills three entries without starting any. following clicks
    // entry 0. paused toggles after that click, so the timer is off and the player stopped.
    // pending plays entry 0 to its end and ticks once, so the end is seen and an advance is
    // pending. held toggles during that pending advance, so the advance stays but the timer stops.
    const Step idle = [](Rig& r) { r.fill(3); };
    const Step following = [](Rig& r) {
        r.fill(3);
        r.click(0);
    };
    const Step paused = [](Rig& r) {
        r.fill(3);
        r.click(0);
        r.commands.togglePlay();
    };
    const Step pending = [](Rig& r) {
        r.fill(3);
        r.click(0);
        r.fake.playToEnd();
        r.tick();
    };
    const Step held = [](Rig& r) {
        r.fill(3);
        r.click(0);
        r.fake.playToEnd();
        r.tick();
        r.commands.togglePlay();
    };
    const Step tick = [](Rig& r) { r.tick(); };

    QTest::newRow("Idle: start succeeds")
        << idle << "Idle" << Step([](Rig& r) { r.click(1); }) << "Following" << 1 << "e1.mp4";
    QTest::newRow("Paused: start succeeds")
        << paused << "Paused" << Step([](Rig& r) { r.click(2); }) << "Following" << 2 << "e2.mp4";
    // Entry 0 is broken and is started directly rather than by a click, so the transport stays
    // Idle and nothing is in the player.
    QTest::newRow("Idle: start fails")
        << Step([](Rig& r) { r.fill(1, {}, {0}); }) << "Idle"
        << Step([](Rig& r) { r.commands.startEntry(0); }) << "Idle" << 0 << "-";
    // With nothing loaded, the toggle has nothing to play or stop, and the phase stays Idle.
    QTest::newRow("Idle: stop/play")
        << idle << "Idle" << Step([](Rig& r) { r.commands.togglePlay(); }) << "Idle" << 0 << "-";
    QTest::newRow("Following: tick before the end") << following << "Following" << Step([](Rig& r) {
        r.fake.advance(4 * kSecond);
        r.tick();
    }) << "Following" << 0 << "e0.mp4";
    // A still image, or a stream whose length is not known yet: duration 0.
    const Step followingNoLength = [](Rig& r) {
        r.fill(3);
        r.fake.addMedia(r.entry(0), 0);
        r.click(0);
    };
    // Twenty ticks at position 0 on a zero-length file stay Following. The check in transitions
    // for Following-to-Following rows on entry 0 also proves the file was loaded only once.
    QTest::newRow("Following: ticks on a file without a length, at 0")
        << followingNoLength << "Following" << Step([](Rig& r) { r.tick(20); }) << "Following" << 0
        << "e0.mp4";
    QTest::newRow("Following: ticks on a file without a length, playing on")
        << followingNoLength << "Following" << Step([](Rig& r) {
               r.fake.advance(3 * kSecond);
               r.tick(5);
           })
        << "Following" << 0 << "e0.mp4";
    QTest::newRow("Following: another start succeeds")
        << following << "Following" << Step([](Rig& r) { r.click(2); }) << "Following" << 2
        << "e2.mp4";
    // A click on a broken entry keeps the timer running and the phase Following, even though the
    // player is empty and the play index has moved to 1.
    QTest::newRow("Following: a click start fails") << Step([](Rig& r) {
        r.fill(3, {}, {1});
        r.click(0);
    }) << "Following" << Step([](Rig& r) { r.click(1); })
                                                    << "Following" << 1 << "-";
    // The end is seen on the tick itself: the player is emptied and the advance is pending, but
    // the play index stays at 0 until a later tick.
    QTest::newRow("Following: tick at the end") << following << "Following" << Step([](Rig& r) {
        r.fake.playToEnd();
        r.tick();
    }) << "AdvancePending" << 0 << "-";
    QTest::newRow("Following: stop while playing")
        << following << "Following" << Step([](Rig& r) { r.commands.togglePlay(); }) << "Paused"
        << 0 << "e0.mp4";
    // After the failed click leaves the player empty, the toggle lands in Idle instead of Paused,
    // because the player then reports Unavailable.
    QTest::newRow("Following: stop with an empty player") << Step([](Rig& r) {
        r.fill(3, {}, {1});
        r.click(0);
        r.click(1);
    }) << "Following" << Step([](Rig& r) { r.commands.togglePlay(); })
                                                          << "Idle" << 1 << "-";
    QTest::newRow("Following: entry start succeeds")
        << following << "Following" << Step([](Rig& r) { r.commands.startEntry(1); }) << "Following"
        << 1 << "e1.mp4";
    // Unlike a click on a broken entry, which stays Following, a failed startEntry comes to rest
    // in Idle. transitions skips its no-message check for this row.
    QTest::newRow("Following: entry start fails") << Step([](Rig& r) {
        r.fill(3, {}, {1});
        r.click(0);
    }) << "Following" << Step([](Rig& r) { r.commands.startEntry(1); })
                                                  << "Idle" << 1 << "-";
    // Clearing the list stops following whether the player was playing or paused. The cleared rows
    // are exempt from the no-message check, and the Yes answer set in transitions answers any
    // question they ask.
    QTest::newRow("Following: list cleared")
        << following << "Following" << Step([](Rig& r) { r.commands.clearList(); }) << "Idle" << 0
        << "-";
    QTest::newRow("Paused: list cleared")
        << paused << "Paused" << Step([](Rig& r) { r.commands.clearList(); }) << "Idle" << 0 << "-";
    QTest::newRow("Paused: stop/play")
        << paused << "Paused" << Step([](Rig& r) { r.commands.togglePlay(); }) << "Following" << 0
        << "e0.mp4";
    // A missing next entry costs one tick: the play index moves to 1, nothing loads, and the
    // advance stays pending for the next tick.
    QTest::newRow("AdvancePending: next entry missing") << Step([](Rig& r) {
        r.fill(3, {1});
        r.click(0);
        r.fake.playToEnd();
        r.tick();
    }) << "AdvancePending" << tick << "AdvancePending" << 1
                                                        << "-";
    QTest::newRow("AdvancePending: next entry fails") << Step([](Rig& r) {
        r.fill(3, {}, {1});
        r.click(0);
        r.fake.playToEnd();
        r.tick();
    }) << "AdvancePending" << tick << "AdvancePending" << 1
                                                      << "-";
    QTest::newRow("AdvancePending: next entry starts")
        << pending << "AdvancePending" << tick << "Following" << 1 << "e1.mp4";
    // A user start during a pending advance plays the clicked entry, but it does not cancel the
    // advance.
    QTest::newRow("AdvancePending: user start succeeds")
        << pending << "AdvancePending" << Step([](Rig& r) { r.click(2); }) << "AdvancePending" << 2
        << "e2.mp4";
    QTest::newRow("AdvancePending: stop/play")
        << pending << "AdvancePending" << Step([](Rig& r) { r.commands.togglePlay(); })
        << "AdvanceHeld" << 0 << "-";
    // Clearing during a pending advance stops the timer but keeps the advance, so the phase is
    // AdvanceHeld, not Idle.
    QTest::newRow("AdvancePending: list cleared")
        << pending << "AdvancePending" << Step([](Rig& r) { r.commands.clearList(); })
        << "AdvanceHeld" << 0 << "-";
    // Starting an entry while held restarts the timer, and the advance that was kept makes the
    // phase AdvancePending again.
    QTest::newRow("AdvanceHeld: start succeeds")
        << held << "AdvanceHeld" << Step([](Rig& r) { r.click(1); }) << "AdvancePending" << 1
        << "e1.mp4";
}

void TransportTest::transitions() {
    QFETCH(Step, from);
    QFETCH(QString, fromPhase);
    QFETCH(Step, event);
    QFETCH(QString, toPhase);
    QFETCH(int, playIndex);
    QFETCH(QString, playing);
    Rig r;
    // The rig answers Yes to any question before the row runs, so dialogs never block a step.
    r.dialogs.answers = {MessageButton::Yes};
    from(r);
    r.settle();
    QCOMPARE(r.phase(), fromPhase);
    // Clearing the message list here means the final check counts only messages caused by the
    // event, not by the setup.
    r.dialogs.messages.clear();
    event(r);
    r.settle();
    QCOMPARE(r.phase(), toPhase);
    QCOMPARE(r.playlist.playIndex(), playIndex);
    // namePart reduces the player's path to its file name for comparison with the table; an empty
    // player compares as "-".
    QCOMPARE(r.fake.fileName().isEmpty() ? QString("-") : namePart(r.fake.fileName()), playing);
    // No entry is loaded again behind the test's back.
    if (toPhase == "Following" && fromPhase == "Following" && playIndex == 0)
        QCOMPARE(r.fake.loads.count(playing == "-" ? QString() : r.entry(0)), 1);
    // Rows are exempted by substrings of their data tags, so renaming a row can change which rows
    // are exempted.
    if (!QByteArray(QTest::currentDataTag()).contains("cleared") &&
        !QByteArray(QTest::currentDataTag()).contains("entry start fails"))
        QVERIFY(r.dialogs.messages.isEmpty());
}

void TransportTest::followingUpdatesSliderBarAndTimeBox() {
    Rig r;
    r.fill(1);
    // Replaces the 10 s length from fill with two hours, so the position of 3725.5 s fits inside
    // it.
    r.fake.addMedia(r.entry(0), 7200 * kSecond);
    r.click(0);
    const QString fileStem = "clip";
    // 3725.5 s is 1 h 2 min 5.5 s, and the time box shows 01:02:05 with the half second dropped.
    // The hint shows the time left, 7200 - 3725.5 = 3474.5 s, as 00:57:54.
    r.fake.advance(3725 * kSecond + kSecond / 2);
    const int seeks = r.fake.seekCount;
    r.tick();
    QCOMPARE(r.slider, 3725.5);
    QCOMPARE(r.guardWhileSliding, 1);
    QCOMPARE(r.sliderGate.guarded(), false);
    QCOMPARE(r.bar, 3725.5);
    QCOMPARE(r.timeBox, QString("01:02:05"));
    QCOMPARE(r.timeHint, QString("残り=00:57:54"));
    // The snapshot stem uses the same whole seconds as the time box, joined with hyphens.
    QCOMPARE(snapshotStem(fileStem, r.fake.currentTime()), QString("clip_01-02-05"));
    QCOMPARE(r.titles, 1);
    QCOMPARE(r.fake.seekCount, seeks); // following never seeks
    QCOMPARE(r.phase(), QString("Following"));
}

void TransportTest::heldSliderIsLeftAloneWhileTheRestFollows() {
    Rig r;
    r.fill(1);
    r.fake.addMedia(r.entry(0), 120 * kSecond);
    r.click(0);
    r.fake.advance(5 * kSecond);
    r.tick();
    QCOMPARE(r.slider, 5.0);
    // While the gate is held, only the slider stays put. The bar and the time box follow to 7 s,
    // and titles reaches 4: one from the first tick and three from these.
    r.sliderGate.setHeld(true);
    r.fake.advance(2 * kSecond);
    r.tick(3);
    QCOMPARE(r.slider, 5.0);
    QCOMPARE(r.bar, 7.0);
    QCOMPARE(r.timeBox, QString("00:00:07"));
    QCOMPARE(r.titles, 4);
    r.sliderGate.setHeld(false);
    r.tick();
    QCOMPARE(r.slider, 7.0);
}

void TransportTest::positionNextToTheEndIsNotTheEnd() {
    // Only the position equal to the length ends a file; players report no
    // position past it. One unit before it plays on.
    Rig r;
    r.fill(2);
    r.click(0);
    // One unit short of the 10 s length, so three ticks at that position must not end the file.
    r.fake.setCurrentTime(10 * kSecond - 1);
    r.tick(3);
    QCOMPARE(r.phase(), QString("Following"));
    QCOMPARE(r.fake.fileName(), r.entry(0));
    r.fake.setCurrentTime(10 * kSecond);
    r.tick();
    QCOMPARE(r.phase(), QString("AdvancePending"));
}

void TransportTest::missingEntriesAreSkippedOnePerTick() {
    Rig r;
    // Entries 3 and 4 are missing, so after the end of entry 2 each tick moves the selection by
    // exactly one.
    r.fill(6, {3, 4});
    r.click(2);
    r.fake.playToEnd();
    r.tick(); // the end is seen
    QCOMPARE(r.transport.advancePending(), true);
    QCOMPARE(r.fake.state(), MediaState::Unavailable);
    r.tick();
    QCOMPARE(r.playlist.selectedIndex(), 3);
    r.tick();
    QCOMPARE(r.playlist.selectedIndex(), 4);
    // At entry 4 the player is still empty, because a missing entry is never handed to the player.
    QCOMPARE(r.fake.fileName(), QString());
    r.tick();
    QCOMPARE(r.playlist.selectedIndex(), 5);
    QCOMPARE(r.fake.fileName(), r.entry(5));
    QCOMPARE(r.phase(), QString("Following"));
    // Only entries 2 and 5 were loaded, so missing entries cost no load attempt. titles is 4, one
    // for each of the four ticks.
    QCOMPARE(r.fake.loads, QStringList({r.entry(2), r.entry(5)}));
    QVERIFY(r.dialogs.messages.isEmpty());
    QCOMPARE(r.titles, 4);
}

void TransportTest::oneEntryRepeats() {
    Rig r;
    r.fill(1);
    r.click(0);
    // Each round needs two ticks: the first sees the end, and the second loads the same entry
    // again at position 0. The click and three rounds make four loads of entry 0.
    for (int round = 0; round < 3; ++round) {
        r.fake.playToEnd();
        r.tick(2);
        QCOMPARE(r.phase(), QString("Following"));
        QCOMPARE(r.fake.currentTime(), MediaTime(0));
    }
    QCOMPARE(r.fake.loads, QStringList(4, r.entry(0)));
}

void TransportTest::lastEntryWrapsToFirst() {
    Rig r;
    r.fill(3);
    r.click(2);
    r.fake.playToEnd();
    // The first tick sees the end of the last entry, and the second wraps both the play index and
    // the selection to entry 0.
    r.tick(2);
    QCOMPARE(r.playlist.playIndex(), 0);
    QCOMPARE(r.playlist.selectedIndex(), 0);
    QCOMPARE(r.fake.fileName(), r.entry(0));
}

void TransportTest::failedClickAdvancesOnSecondTick() {
    Rig r;
    r.fill(4, {}, {1});
    r.click(0);
    r.click(1); // on disk, but it does not load
    QCOMPARE(r.phase(), QString("Following"));
    // The first tick finds the empty player left by the failed click and makes an advance pending.
    // The second tick loads entry 2.
    r.tick();
    QCOMPARE(r.phase(), QString("AdvancePending"));
    QCOMPARE(r.fake.fileName(), QString());
    r.tick();
    QCOMPARE(r.fake.fileName(), r.entry(2));
    QCOMPARE(r.phase(), QString("Following"));
}

void TransportTest::stopWhilePendingThenUserStart() {
    Rig r;
    r.fill(4, {1, 2});
    r.click(0);
    r.fake.playToEnd();
    // Two ticks: one sees the end of entry 0, the next finds entry 1 missing and leaves the play
    // index there with the advance still pending.
    r.tick(2); // end, then entry 1 is missing
    QCOMPARE(r.playlist.playIndex(), 1);
    r.commands.togglePlay();
    QCOMPARE(r.phase(), QString("AdvanceHeld"));
    QVERIFY(!r.timer.isActive()); // no tick comes while held
    // The click loads entry 3 but leaves the pending advance in place.
    r.click(3);
    QCOMPARE(r.phase(), QString("AdvancePending"));
    QCOMPARE(r.fake.fileName(), r.entry(3));
    // Because the advance is still pending, the first tick moves on from entry 3 and wraps to
    // entry 0, replacing the file just started.
    r.tick(); // the first tick starts the entry after the one just started
    QCOMPARE(r.playlist.playIndex(), 0);
    QCOMPARE(r.fake.fileName(), r.entry(0));
    QCOMPARE(r.phase(), QString("Following"));
}

void TransportTest::allMissingWalkTheSelection() {
    Rig r;
    r.fill(3);
    r.click(1);
    r.fake.playToEnd();
    r.tick();
    // The files are removed only after the end has been seen, so every later tick looks for a next
    // entry that is missing.
    for (int i = 0; i < 3; ++i)
        QVERIFY(QFile::remove(r.entry(i)));
    QList<int> walked;
    for (int i = 0; i < 7; ++i) {
        r.tick();
        walked.append(r.playlist.selectedIndex());
        QCOMPARE(r.playlist.playIndex(), walked.last());
    }
    // Starting from entry 1, seven ticks cycle the selection through the three missing entries
    // without stopping and without any message.
    QCOMPARE(walked, QList<int>({2, 0, 1, 2, 0, 1, 2}));
    QCOMPARE(r.phase(), QString("AdvancePending"));
    QVERIFY(r.dialogs.messages.isEmpty());
    r.commands.togglePlay();
    QCOMPARE(r.phase(), QString("AdvanceHeld"));
}

void TransportTest::brokenEntryIsSkippedLikeAMissingOne() {
    Rig r;
    r.fill(3, {}, {1, 2});
    r.click(0);
    r.fake.playToEnd();
    // Broken entries are skipped like missing ones, but each costs a load attempt, so entries 1
    // and 2 appear in the loads between the two loads of entry 0.
    r.tick(4); // end, 1 fails, 2 fails, 0 starts
    QCOMPARE(r.fake.loads, QStringList({r.entry(0), r.entry(1), r.entry(2), r.entry(0)}));
    QCOMPARE(r.phase(), QString("Following"));
    QVERIFY(r.dialogs.messages.isEmpty());
}

void TransportTest::emptiedListComesToRest() {
    Rig r;
    r.fill(1);
    r.click(0);
    r.dialogs.answers = {MessageButton::Yes};
    r.commands.removeEntry(0); // the only entry goes; its file plays on
    // The player keeps playing the removed entry's file, so following continues over an empty
    // list.
    QVERIFY(r.playlist.isEmpty());
    QCOMPARE(r.fake.state(), MediaState::Playing);
    r.fake.playToEnd();
    r.tick();
    QCOMPARE(r.phase(), QString("AdvancePending"));
    // With nothing left in the list, the pending advance comes to rest in Idle: the selection is
    // cleared and nothing new is loaded.
    r.tick();
    QCOMPARE(r.phase(), QString("Idle"));
    QCOMPARE(r.playlist.selectedIndex(), -1);
    QCOMPARE(r.fake.loads.size(), 1);
    QCOMPARE(r.titles, 2);
    // A later drop starts as from rest: it is not skipped by an old advance.
    r.fill(2);
    // After the drop the rig is Following, and after one tick it has entry 1 in the player.
    r.commands.dropFiles({});
    r.settle();
    QCOMPARE(r.phase(), QString("Following"));
    r.tick();
    QCOMPARE(r.fake.fileName(), r.entry(1));
}

// The back end closes the playing file by itself (a read or decode error):
// the player then reads 0 for position and length, which the follow step
// takes for the end of the file.
void TransportTest::fileLostByThePlayerCountsAsEnded() {
    Rig r;
    r.fill(2);
    r.click(0);
    r.fake.advance(2 * kSecond);
    r.tick();
    QCOMPARE(r.slider, 2.0);
    // The first tick after the loss reports 0 for both slider and bar with the gate released, and
    // makes an advance pending. The next tick loads entry 1, and titles keeps counting one per
    // tick.
    r.fake.loseMedia();
    r.tick();
    QCOMPARE(r.titles, 2);
    QCOMPARE(r.slider, 0.0);
    QCOMPARE(r.bar, 0.0);
    QCOMPARE(r.sliderGate.guarded(), false);
    QCOMPARE(r.phase(), QString("AdvancePending"));
    r.tick();
    QCOMPARE(r.fake.fileName(), r.entry(1));
    QCOMPARE(r.fake.state(), MediaState::Playing);
    QCOMPARE(r.phase(), QString("Following"));
    QCOMPARE(r.titles, 3);
    QVERIFY(r.dialogs.messages.isEmpty());
}

// The same entry is set up either as a still picture or as a stream whose length is 0.
void TransportTest::stillPictureIsShownThenTheListMovesOn_data() {
    QTest::addColumn<bool>("still");
    QTest::addRow("still picture") << true;
    QTest::addRow("stream") << false;
}

// A still picture has no end, yet the list moves on after it has been shown
// for five seconds of ticks (50 of the timer's 100 ms) while playing; a
// stream, without a length either, plays on.
void TransportTest::stillPictureIsShownThenTheListMovesOn() {
    QFETCH(bool, still);
    Rig r;
    r.fill(2);
    // The name follows the snapshot pattern; the entry is appended as index 2, after the two
    // videos from fill.
    const QString entry = r.dir.filePath("clip_00-00-05.jpg");
    QVERIFY(test::writeFile(entry));
    if (still)
        r.fake.addStill(entry);
    else
        r.fake.addMedia(entry, 0);
    r.playlist.append({entry});
    r.click(2);
    // Ten ticks while playing count toward the five seconds.
    r.tick(10);
    // Paused, no tick counts.
    r.commands.togglePlay();
    // These sixty ticks come while paused and do not count, even though there are more of them
    // than the fifty needed.
    r.tick(60);
    r.commands.togglePlay();
    // 10 + 39 = 49 counted ticks, one short of fifty, so the picture is still shown. The two ticks
    // that follow carry the count past fifty.
    r.tick(39);
    QCOMPARE(r.fake.fileName(), entry);
    QCOMPARE(r.phase(), QString("Following"));
    r.tick(2);
    if (!still) {
        // A stream of length 0 never moves on: two hundred more ticks leave it in the player with
        // a single load.
        r.tick(200);
        QCOMPARE(r.fake.fileName(), entry);
        QCOMPARE(r.fake.loads, QStringList{entry});
        return;
    }
    // The picture was the last entry, so the list wraps to entry 0.
    QCOMPARE(r.playlist.playIndex(), 0);
    QCOMPARE(r.fake.fileName(), r.entry(0));
    QCOMPARE(r.phase(), QString("Following"));
    QCOMPARE(r.fake.loads, QStringList({entry, r.entry(0)}));
}

// A list of one still picture shows it on, without loading it again.
void TransportTest::loneStillPictureIsNotReloaded() {
    Rig r;
    const QString entry = r.dir.filePath("picture.png");
    QVERIFY(test::writeFile(entry));
    r.fake.addStill(entry);
    r.playlist.setEntries({entry});
    r.click(0);
    // Two hundred ticks, far past the fifty, leave the only entry showing and Playing without a
    // second load, since it is the only entry the list could move on to.
    r.tick(200);
    QCOMPARE(r.fake.loads, QStringList{entry});
    QCOMPARE(r.fake.fileName(), entry);
    QCOMPARE(r.fake.state(), MediaState::Playing);
}

// A stop asked for while a file loads holds after the load: the file is
// paused at its start, the time box shows that position once, and the
// transport rests.
void TransportTest::stopDuringALoadShowsThePositionOnce() {
    Rig r;
    r.fill(2);
    r.click(0);
    r.fake.setCurrentTime(4 * kSecond);
    r.tick();
    QCOMPARE(r.timeBox, QString("00:00:04"));
    // The toggle is issued before settle, so the stop is requested while entry 1 is still loading.
    r.commands.playEntry(1, false);
    r.commands.togglePlay();
    r.settle();
    QCOMPARE(r.fake.fileName(), r.entry(1));
    QCOMPARE(r.phase(), QString("Paused"));
    // The time box and bar move from the 4 s of entry 0 to the start of the paused entry 1.
    QCOMPARE(r.timeBox, QString("00:00:00"));
    QCOMPARE(r.bar, 0.0);
}

// A stop asked for while Next tries an entry that does not load holds for
// the entry it tries after it.
void TransportTest::stopDuringAStepHoldsForTheEntryFound() {
    Rig r;
    r.fill(3, {}, {1});
    r.click(0);
    // Stepping from entry 0 tries the broken entry 1 first, as the last load shows.
    r.transport.step(+1);
    QCOMPARE(r.fake.loads.last(), r.entry(1));
    r.commands.togglePlay();
    // Stepping on past the failed entry happens without ticks, so the test waits up to five
    // seconds for entry 2 to reach the player.
    QVERIFY(QTest::qWaitFor([&r] { return r.fake.fileName() == r.entry(2); }, 5000));
    r.settle();
    QCOMPARE(r.phase(), QString("Paused"));
    QCOMPARE(r.playlist.playIndex(), 2);
}

// Generates main with a core application and no GUI, which is all these tests need.
QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
