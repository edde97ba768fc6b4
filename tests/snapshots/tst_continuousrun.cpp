/*
 * Tests RunPlan, which yields the times a continuous or chapter run shoots at, and ContinuousRun,
 * which drives the snapshot player and frame source through such a plan. Plan tests call next()
 * until it gives no value and compare the times, the shot count, the cap and the seek targets. Run
 * tests build a Rig, play a clip, choose which key read reports Escape, start a run and wait for
 * finished. They then check pictures under _RENZOK, frame requests, chapterPicture emissions, the
 * busy state, the clipboard and the dialogs, and that the snapshot player ends up unloaded.
 */
#include "SnapshotRig.h"
#include "TestUtil.h"
#include "snapshots/ContinuousRun.h"
#include "snapshots/RunPlan.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velumo;
using namespace velumo::test;

// Lets QList<double> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<double>)

namespace {

struct Rig : SnapshotRig {
    // All spies and connections are made here, before any run can start, so no signal from a run
    // is missed.
    Rig()
        : run(ContinuousRun::Deps{context, playing, size, snapshotPlayer, frames, keys, clipboard,
                                  busy, gate}),
          done(&run, &ContinuousRun::finished), cleared(&run, &ContinuousRun::timeListCleared),
          panelShown(&run, &ContinuousRun::chapterPanelRequested) {
        // Keeps each chapterPicture emission in order, with index, seconds and image in three
        // parallel lists.
        QObject::connect(&run, &ContinuousRun::chapterPicture,
                         [this](int index, const QImage& image, float seconds) {
                             indices.append(index);
                             chapterSeconds.append(seconds);
                             chapterImages.append(image);
                         });
        // Called as each frame request starts; busyWhileShooting stays true only if the busy state
        // is held exactly once at every shot.
        frames.onStart = [this](const IFrameSource::Request&) {
            busyWhileShooting = busyWhileShooting && busy.depth == 1;
        };
    }

    // Plays a clip of `durationSec` at `startSec`, selected in the list.
    void playClip(double durationSec, double startSec) {
        const QString clip = addEntry(QStringLiteral("clip.mp4"),
                                      static_cast<MediaTime>(durationSec * kUnitsPerSecond));
        // Selects the entry, because the tests with a missing or cleared selection expect a
        // warning and no shot.
        playlist.select(0);
        play(clip, static_cast<MediaTime>(startSec * kUnitsPerSecond));
    }

    // Returns at once if finished was already emitted synchronously; otherwise waits up to ten
    // seconds for it.
    bool waitDone() { return done.count() > 0 || done.wait(10000); }

    // Seek target of each frame request in order, with -1 for a request that carries none.
    QList<MediaTime> seekTargets() const {
        QList<MediaTime> targets;
        for (const IFrameSource::Request& r : frames.requests)
            targets.append(r.seekTo.value_or(-1));
        return targets;
    }

    ContinuousRun run;
    QSignalSpy done;
    QSignalSpy cleared;
    QSignalSpy panelShown;
    QList<int> indices;
    QList<float> chapterSeconds;
    QList<QImage> chapterImages;
    bool busyWhileShooting = true;
};

// Expected picture paths: each stem as a .jpg under _RENZOK.
QStringList renzok(const QStringList& stems) {
    QStringList files;
    for (const QString& stem : stems)
        files.append(QStringLiteral("_RENZOK/") + stem + QStringLiteral(".jpg"));
    return files;
}

} // namespace

class TestContinuousRun : public QObject {
    Q_OBJECT
private slots:
    void continuousPlan_data();
    void continuousPlan();
    void chapterPlan_data();
    void chapterPlan();
    void shotCap();
    void seekTargetsAreCut_data();
    void seekTargetsAreCut();

    void continuousRun_data();
    void continuousRun();
    void chapterRun_data();
    void chapterRun();
    void withoutFile_data();
    void withoutFile();
    void unloadableEntry_data();
    void unloadableEntry();
    void folderFailureEndsRun_data();
    void folderFailureEndsRun();
    void clipboardFailureReported();
    void endAfterPicture_data();
    void endAfterPicture();
    void endWhileLoading();
};

void TestContinuousRun::continuousPlan_data() {
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("interval");
    QTest::addColumn<float>("duration");
    QTest::addColumn<QList<double>>("times");
    // Shots begin one interval after the start and stop before the duration: 10, 20 and 30 for
    // 0/10/35.
    QTest::newRow("0/10/35") << 0.0f << 10.0f << 35.0f << QList<double>{10, 20, 30};
    // 30 + 60 = 90 is past 80, so no shot is made.
    QTest::newRow("30/60/80: none") << 30.0f << 60.0f << 80.0f << QList<double>{};
    QTest::newRow("last shot before the end") << 5.0f << 10.0f << 25.0f << QList<double>{15};
    QTest::newRow("a shot exactly at the end is not made")
        << 0.0f << 10.0f << 30.0f << QList<double>{10, 20};
    // Added up in 32-bit floating point: past 2^25 s steps of 10 land on
    // multiples of 4.
    QTest::newRow("float32 sums") << 33554432.0f << 10.0f << 33554460.0f
                                  << QList<double>{33554440, 33554448, 33554456};
}

void TestContinuousRun::continuousPlan() {
    QFETCH(float, start);
    QFETCH(float, interval);
    QFETCH(float, duration);
    QFETCH(QList<double>, times);
    RunPlan plan = RunPlan::continuous(start, interval, duration);
    QList<double> got;
    while (const std::optional<float> t = plan.next())
        got.append(*t);
    QCOMPARE(got, times);
    // Once used up, the plan keeps giving no value.
    QCOMPARE(plan.shotsMade(), times.size());
    QVERIFY(!plan.next());
}

void TestContinuousRun::chapterPlan_data() {
    QTest::addColumn<float>("duration");
    QTest::newRow("600 s") << 600.0f;
    QTest::newRow("duration 0: all at 0") << 0.0f;
    QTest::newRow("2 hours") << 7200.0f;
}

void TestContinuousRun::chapterPlan() {
    QFETCH(float, duration);
    RunPlan plan = RunPlan::chapter(duration);
    QList<float> got;
    while (const std::optional<float> t = plan.next())
        got.append(*t);
    // Shot k must be within 1e-3 s of duration·k/21, with the tolerance scaled up per 600 s of
    // duration, to allow for drift in the float32 sum.
    QCOMPARE(got.size(), 20);
    for (int k = 1; k <= 20; ++k)
        QVERIFY2(qAbs(got.at(k - 1) - duration * k / 21.0) < 1e-3 * qMax(1.0f, duration / 600),
                 qPrintable(QString::number(got.at(k - 1))));
    // At 600 s the first shot is 600/21 as a float, and the twentieth, reached by adding, is
    // 571.4286499023438 rather than the exact quotient.
    if (duration == 600.0f) {
        QCOMPARE(got.first(), 28.571428298950195f);
        QCOMPARE(got.last(), 571.4286499023438f); // summed in float32
    }
}

void TestContinuousRun::shotCap() {
    // An interval of 0 never passes the duration, so only the kMaxShots cap ends this plan.
    RunPlan plan = RunPlan::continuous(0.0f, 0.0f, 10.0f);
    std::int32_t shots = 0;
    while (plan.next())
        ++shots;
    QCOMPARE(shots, RunPlan::kMaxShots);
    QCOMPARE(RunPlan::kMaxShots, 1'000'000);
}

void TestContinuousRun::seekTargetsAreCut_data() {
    QTest::addColumn<float>("seconds");
    QTest::addColumn<qint64>("target");
    // Seconds times 1e7 are cut toward zero, not rounded: 28.571428298950195 s gives
    // 285714282.9895…, which becomes 285714282.
    QTest::newRow("600/21") << 28.571428298950195f << qint64(285714282);
    QTest::newRow("0.1") << 0.1f << qint64(1000000);
    QTest::newRow("10") << 10.0f << qint64(100000000);
    QTest::newRow("0") << 0.0f << qint64(0);
}

void TestContinuousRun::seekTargetsAreCut() {
    QFETCH(float, seconds);
    QFETCH(qint64, target);
    QCOMPARE(RunPlan::seekTarget(seconds), target);
}

void TestContinuousRun::continuousRun_data() {
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("interval");
    // The key read at which Escape is reported, counting from 1; 0 means it is never reported.
    QTest::addColumn<int>("escapeFromRead");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("0/10/35") << 35.0 << 0.0 << 10 << 0
                             << renzok({"clip_00-00-10", "clip_00-00-20", "clip_00-00-30"});
    QTest::newRow("30/60/80: none") << 80.0 << 30.0 << 60 << 0 << QStringList{};
    QTest::newRow("escape before the 3rd shot")
        << 35.0 << 0.0 << 10 << 3 << renzok({"clip_00-00-10", "clip_00-00-20"});
    QTest::newRow("escape before the 1st shot") << 35.0 << 0.0 << 10 << 1 << QStringList{};
    // 3718.5 + 30 = 3748.5 s, named 01-02-28 without the half second. Shots follow at 3778.5,
    // 3808.5 and 3838.5, and the fifth, 3868.5, is past 3860.
    QTest::newRow("from 1:01:58.5 every 30 s")
        << 3860.0 << 3718.5 << 30 << 0
        << renzok({"clip_01-02-28", "clip_01-02-58", "clip_01-03-28", "clip_01-03-58"});
}

// Pictures named by the sought position, one per shot; Escape read once
// before each shot; the busy state held throughout; the snapshot player
// unloaded and the main player left alone.
void TestContinuousRun::continuousRun() {
    QFETCH(double, duration);
    QFETCH(double, start);
    QFETCH(int, interval);
    QFETCH(int, escapeFromRead);
    QFETCH(QStringList, files);
    Rig rig;
    rig.playClip(duration, start);
    rig.keys.escapeFromRead = escapeFromRead;

    rig.run.startContinuous(interval);
    QVERIFY(rig.waitDone());

    QCOMPARE(rig.pictures(), files);
    QCOMPARE(rig.frames.requests.size(), files.size());
    // One read before each shot plus one more when no shot is left, unless Escape comes first, in
    // which case the run stops at that read.
    QCOMPARE(rig.keys.reads,
             escapeFromRead > 0 ? escapeFromRead : static_cast<int>(files.size()) + 1);
    for (qsizetype k = 0; k < files.size(); ++k) {
        // Rebuilt as start plus (k+1) intervals in float; for these rows this equals the plan's
        // summed times.
        const float t = static_cast<float>(start) + static_cast<float>(interval * (k + 1));
        QCOMPARE(rig.seekTargets().at(k), RunPlan::seekTarget(t));
        QCOMPARE(rig.frames.requests.at(k).size, QSize(500, 320));
        // The fake frame source paints each frame in a colour tied to its seek target, so a file's
        // centre colour shows which position it holds.
        QVERIFY(closeColours(centreColour(rig.dir.filePath(files.at(k))),
                             FakeFrameSource::pictureColour(RunPlan::seekTarget(t))));
    }
    QVERIFY(rig.busyWhileShooting);
    // Entered once for the whole run and left by the end.
    QCOMPARE(rig.busy.entries, 1);
    QCOMPARE(rig.busy.depth, 0);
    QCOMPARE(rig.cleared.count(), 1);
    QCOMPARE(rig.panelShown.count(), 0);
    QVERIFY(rig.dialogs.messages.isEmpty());
    QVERIFY(rig.dialogs.errors.isEmpty());
    // An empty file name means the snapshot player was unloaded.
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
    // The main player stays at the start position and keeps playing.
    QCOMPARE(rig.mainPlayer.currentTime(), static_cast<MediaTime>(start * kUnitsPerSecond));
    QCOMPARE(rig.mainPlayer.state(), MediaState::Playing);
    QCOMPARE(rig.clipboard.writes, 0);
}

void TestContinuousRun::chapterRun_data() {
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("escapeFromRead");
    QTest::addColumn<int>("shots");
    QTest::newRow("600 s") << 600.0 << 0 << 20;
    QTest::newRow("duration 0") << 0.0 << 0 << 20;
    QTest::newRow("escape before the 5th shot") << 600.0 << 5 << 4;
}

// Twenty pictures to the panel (no files), "_RENZOK" made and left empty,
// the last picture left on the clipboard, the panel asked for at the end.
void TestContinuousRun::chapterRun() {
    QFETCH(double, duration);
    QFETCH(int, escapeFromRead);
    QFETCH(int, shots);
    Rig rig;
    // Starts 100 s in when the clip is longer than that, else at 0.
    rig.playClip(duration, 100.0 < duration ? 100.0 : 0.0);
    rig.keys.escapeFromRead = escapeFromRead;

    rig.run.startChapter();
    QVERIFY(rig.waitDone());

    QCOMPARE(rig.frames.requests.size(), shots);
    QList<int> expectedIndices;
    for (int k = 0; k < shots; ++k)
        expectedIndices.append(k);
    QCOMPARE(rig.indices, expectedIndices);
    // A fresh plan of the same duration supplies the expected time of each shot.
    RunPlan plan = RunPlan::chapter(static_cast<float>(duration));
    for (int k = 0; k < shots; ++k) {
        const float t = *plan.next();
        QCOMPARE(rig.chapterSeconds.at(k), t);
        QCOMPARE(rig.seekTargets().at(k), RunPlan::seekTarget(t));
    }
    QVERIFY(QFileInfo(rig.dir.filePath(QStringLiteral("_RENZOK"))).isDir());
    QVERIFY(rig.pictures().isEmpty());
    // One clipboard write only, and it holds the last chapter picture.
    QCOMPARE(rig.clipboard.writes, 1);
    QCOMPARE(rig.clipboard.image(), rig.chapterImages.last());
    QCOMPARE(rig.cleared.count(), 1);
    QCOMPARE(rig.panelShown.count(), 1);
    QVERIFY(rig.busyWhileShooting);
    QCOMPARE(rig.busy.depth, 0);
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
    QVERIFY(rig.dialogs.errors.isEmpty());
}

void TestContinuousRun::withoutFile_data() {
    QTest::addColumn<bool>("chapter");
    QTest::newRow("continuous") << false;
    QTest::newRow("chapter") << true;
}

// Nothing is made; a chapter run still clears the time list and shows the
// panel with what it held.
void TestContinuousRun::withoutFile() {
    QFETCH(bool, chapter);
    Rig rig;
    // The entry is added and selected but never played, so play() never fills the playing file.
    rig.addEntry(QStringLiteral("clip.mp4"));
    rig.playlist.select(0);
    if (chapter)
        rig.run.startChapter();
    else
        rig.run.startContinuous(10);
    QVERIFY(rig.waitDone());
    QVERIFY(rig.frames.requests.isEmpty());
    QVERIFY(rig.snapshotPlayer.loads.isEmpty());
    QCOMPARE(rig.cleared.count(), chapter ? 1 : 0);
    QCOMPARE(rig.panelShown.count(), chapter ? 1 : 0);
    QVERIFY(rig.dialogs.messages.isEmpty());
    // The busy state is never entered.
    QCOMPARE(rig.busy.entries, 0);
}

void TestContinuousRun::unloadableEntry_data() {
    QTest::addColumn<bool>("chapter");
    QTest::addColumn<bool>("selectMissing"); // else nothing selected
    QTest::newRow("continuous, missing entry") << false << true;
    QTest::newRow("continuous, nothing selected") << false << false;
    QTest::newRow("chapter, missing entry") << true << true;
    QTest::newRow("chapter, nothing selected") << true << false;
}

// Instead of black pictures all named _00-00-00: a warning, no shot; the
// time list is cleared and a chapter run shows the panel as it was.
void TestContinuousRun::unloadableEntry() {
    QFETCH(bool, chapter);
    QFETCH(bool, selectMissing);
    Rig rig;
    rig.playClip(600, 10);
    // A playlist entry that was never registered with either player.
    const QString missing = rig.dir.filePath(QStringLiteral("gone.mp4"));
    rig.playlist.append({missing});
    // Selects that entry, or clears the selection with -1.
    rig.playlist.select(selectMissing ? 1 : -1);
    if (chapter)
        rig.run.startChapter();
    else
        rig.run.startContinuous(10);
    QVERIFY(rig.waitDone());

    QVERIFY(rig.frames.requests.isEmpty());
    QVERIFY(rig.pictures().isEmpty());
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QCOMPARE(rig.dialogs.messages.first().kind, MessageKind::Warning);
    // When the missing entry was selected, the warning names its path.
    if (selectMissing)
        QVERIFY(rig.dialogs.messages.first().text.contains(missing));
    QCOMPARE(rig.cleared.count(), 1);
    QCOMPARE(rig.panelShown.count(), chapter ? 1 : 0);
    QCOMPARE(rig.busy.depth, 0);
    QCOMPARE(rig.clipboard.writes, 0);
}

void TestContinuousRun::folderFailureEndsRun_data() {
    QTest::addColumn<bool>("chapter");
    QTest::newRow("continuous") << false;
    QTest::newRow("chapter") << true;
}

void TestContinuousRun::folderFailureEndsRun() {
    QFETCH(bool, chapter);
    Rig rig;
    rig.playClip(600, 0);
    // A plain file named _RENZOK blocks the folder, for both run kinds. One frame request is
    // expected before the error ends the run.
    QVERIFY(test::writeFile(rig.dir.filePath(QStringLiteral("_RENZOK")), "file"));
    if (chapter)
        rig.run.startChapter();
    else
        rig.run.startContinuous(60);
    QVERIFY(rig.waitDone());
    QCOMPARE(rig.frames.requests.size(), 1);
    QCOMPARE(rig.dialogs.errors.size(), 1);
    QVERIFY(rig.dialogs.errors.first().contains(QStringLiteral("_RENZOK")));
    // No chapter picture is emitted.
    QVERIFY(rig.indices.isEmpty());
    QCOMPARE(rig.busy.depth, 0);
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
}

void TestContinuousRun::clipboardFailureReported() {
    Rig rig;
    rig.playClip(600, 0);
    // The fake clipboard fails its write; all twenty pictures still reach the panel and one error
    // is shown.
    rig.clipboard.failing = true;
    rig.run.startChapter();
    QVERIFY(rig.waitDone());
    QCOMPARE(rig.indices.size(), 20);
    QCOMPARE(rig.dialogs.errors.size(), 1);
    QCOMPARE(rig.panelShown.count(), 1);
}

void TestContinuousRun::endAfterPicture_data() {
    QTest::addColumn<bool>("chapter");
    QTest::newRow("continuous") << false;
    QTest::newRow("chapter") << true;
}

// Asked to end while its third picture is being taken, a run keeps that
// picture and takes no other; a chapter run still leaves its last picture
// on the clipboard and shows the panel.
void TestContinuousRun::endAfterPicture() {
    QFETCH(bool, chapter);
    Rig rig;
    rig.playClip(600, 0);
    // Asks the run to end while the third frame request is starting.
    rig.frames.onStart = [&](const IFrameSource::Request&) {
        if (rig.frames.requests.size() == 3)
            rig.run.endAfterPicture();
    };
    if (chapter)
        rig.run.startChapter();
    else
        rig.run.startContinuous(60);
    QVERIFY(rig.waitDone());
    QCOMPARE(rig.done.count(), 1);
    QCOMPARE(rig.frames.requests.size(), 3);
    QCOMPARE(rig.busy.depth, 0);
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
    QVERIFY(rig.dialogs.errors.isEmpty());
    if (chapter) {
        QCOMPARE(rig.indices, (QList<int>{0, 1, 2}));
        QCOMPARE(rig.clipboard.image(), rig.chapterImages.last());
        QCOMPARE(rig.panelShown.count(), 1);
    } else {
        QCOMPARE(rig.pictures(), renzok({"clip_00-01-00", "clip_00-02-00", "clip_00-03-00"}));
    }
    // The next run is whole again.
    rig.frames.onStart = nullptr;
    rig.frames.requests.clear();
    rig.done.clear();
    rig.run.startChapter();
    QVERIFY(rig.waitDone());
    QCOMPARE(rig.frames.requests.size(), 20);
}

// Ended (or cancelled) while its entry loads, a run takes no picture.
void TestContinuousRun::endWhileLoading() {
    Rig rig;
    rig.playClip(600, 0);
    rig.run.startContinuous(60);
    // The fake snapshot player keeps the load pending, so the run is caught between starting and
    // its first shot.
    QVERIFY(rig.run.running());
    QVERIFY(rig.snapshotPlayer.loadPending());
    // Ending here emits finished at once, before control returns.
    rig.run.endAfterPicture();
    QCOMPARE(rig.done.count(), 1);
    QVERIFY(!rig.run.running());
    // Waiting gives any late load completion time to arrive; finished must not come again and no
    // frame may be requested.
    QTest::qWait(100);
    QCOMPARE(rig.done.count(), 1);
    QVERIFY(rig.frames.requests.isEmpty());
    QCOMPARE(rig.busy.entries, 0);
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
    QVERIFY(rig.pictures().isEmpty());
    // Cancelling a run that is not loading changes nothing.
    rig.run.cancel();
    QCOMPARE(rig.done.count(), 1);
}

QTEST_MAIN(TestContinuousRun)
#include "tst_continuousrun.moc"
