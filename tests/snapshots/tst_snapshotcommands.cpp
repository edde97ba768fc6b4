#include "SnapshotRig.h"
#include "TestUtil.h"
#include "snapshots/ContinuousRun.h"
#include "snapshots/SnapshotPlayer.h"
#include "snapshots/Snapshots.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velumo;
using namespace velumo::test;

namespace {

// The Snap button's snapshots and the Chapt button's runs side by side, as
// the program has them: one snapshot player, one frame source, one busy
// state.
struct Rig : SnapshotRig {
    Rig()
        : snapshots(Snapshots::Deps{context, playing, size, snapshotPlayer, frames, busy, gate}),
          run(ContinuousRun::Deps{context, playing, size, snapshotPlayer, frames, keys, clipboard,
                                  busy, gate}),
          snapDone(&snapshots, &Snapshots::finished), runDone(&run, &ContinuousRun::finished),
          panelShown(&run, &ContinuousRun::chapterPanelRequested) {}

    // Plays a 600 s clip at 125 s, selected in the list.
    QString playClip() {
        const QString clip = addEntry(QStringLiteral("clip.mp4"));
        playlist.select(0);
        play(clip, 125 * kSecond);
        return clip;
    }

    // Starts `command` as its button would: "full", "reduced", "chapter" or
    // "continuous" (10 s apart).
    void press(const QString& command) {
        if (command == QLatin1String("full"))
            snapshots.fullSize({320, 240});
        else if (command == QLatin1String("reduced"))
            snapshots.reduced();
        else if (command == QLatin1String("chapter"))
            run.startChapter();
        else if (command == QLatin1String("continuous"))
            run.startContinuous(10);
        else
            QFAIL(qPrintable(command));
    }

    // Waits, bounded, until `spy` has counted `n` ends.
    static bool waitFor(QSignalSpy& spy, int n) {
        return QTest::qWaitFor([&spy, n] { return spy.count() >= n; }, 10000);
    }

    // Deletes every picture made so far.
    void removePictures() {
        for (const QString& rel : pictures())
            QFile::remove(dir.filePath(rel));
    }

    Snapshots snapshots;
    ContinuousRun run;
    QSignalSpy snapDone;
    QSignalSpy runDone;
    QSignalSpy panelShown;
};

bool isSnapshot(const QString& command) {
    return command == QLatin1String("full") || command == QLatin1String("reduced");
}

} // namespace

class TestSnapshotCommands : public QObject {
    Q_OBJECT
private slots:
    void secondCommandWhileOneLoads_data();
    void secondCommandWhileOneLoads();
    void supersededLoadEndsQuietly();
    void picturesKeepTheirFileFolder_data();
    void picturesKeepTheirFileFolder();
};

void TestSnapshotCommands::secondCommandWhileOneLoads_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("Snap right, then Chapt right") << "reduced"
                                                  << "chapter";
    QTest::newRow("Chapt right, then Snap right") << "chapter"
                                                  << "reduced";
    QTest::newRow("continuous run, then Snap right") << "continuous"
                                                     << "reduced";
    QTest::newRow("Snap right, then a continuous run") << "reduced"
                                                       << "continuous";
    QTest::newRow("Chapt right, then Snap left") << "chapter"
                                                 << "full";
    QTest::newRow("Snap right, then Snap left") << "reduced"
                                                << "full";
}

// A command asked for while another loads the snapshot player is refused;
// the first ends as it would alone, and afterwards both buttons work.
void TestSnapshotCommands::secondCommandWhileOneLoads() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    Rig rig;
    rig.playClip();

    rig.press(first);
    QCOMPARE(rig.busy.depth, 0); // still loading
    rig.press(second);

    QSignalSpy& firstDone = isSnapshot(first) ? rig.snapDone : rig.runDone;
    QVERIFY(Rig::waitFor(firstDone, 1));
    QTest::qWait(50);
    QCOMPARE(firstDone.count(), 1);
    QSignalSpy& secondDone = isSnapshot(second) ? rig.snapDone : rig.runDone;
    if (&secondDone != &firstDone)
        QCOMPARE(secondDone.count(), 0);
    QCOMPARE(rig.snapshotPlayer.loads.size(), 1);
    QCOMPARE(rig.busy.depth, 0);
    QVERIFY(rig.dialogs.errors.isEmpty());
    if (first == QLatin1String("reduced"))
        QCOMPARE(rig.pictures(), QStringList{QStringLiteral("_SNAP/clip_00-02-05.jpg")});
    else if (first == QLatin1String("chapter"))
        QCOMPARE(rig.panelShown.count(), 1);
    else
        QCOMPARE(rig.pictures().size(), 47); // 135 s to 595 s, 10 s apart

    // Both buttons work again.
    rig.removePictures();
    const int snaps = int(rig.snapDone.count());
    rig.press(QStringLiteral("reduced"));
    QVERIFY(Rig::waitFor(rig.snapDone, snaps + 1));
    QCOMPARE(rig.pictures(), QStringList{QStringLiteral("_SNAP/clip_00-02-05.jpg")});
    const int runs = int(rig.runDone.count());
    const int panels = int(rig.panelShown.count());
    rig.press(QStringLiteral("chapter"));
    QVERIFY(Rig::waitFor(rig.runDone, runs + 1));
    QCOMPARE(rig.panelShown.count(), panels + 1);
    QCOMPARE(rig.busy.depth, 0);
    QVERIFY(rig.dialogs.errors.isEmpty());
}

// A load of the snapshot player that a newer one replaces ends as a
// failure, without a warning; the newer one goes on.
void TestSnapshotCommands::supersededLoadEndsQuietly() {
    Rig rig;
    rig.playClip();
    QObject context;
    QList<bool> first;
    QList<bool> second;
    loadSelectedEntry(rig.playlist, rig.snapshotPlayer, rig.dialogs, &context,
                      [&first](bool loaded) { first.append(loaded); });
    loadSelectedEntry(rig.playlist, rig.snapshotPlayer, rig.dialogs, &context,
                      [&second](bool loaded) { second.append(loaded); });
    QTRY_COMPARE_WITH_TIMEOUT(second, QList<bool>{true}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(first, QList<bool>{false}, 5000);
    QTest::qWait(20);
    QCOMPARE(first, QList<bool>{false});
    QCOMPARE(second, QList<bool>{true});
    QVERIFY(rig.dialogs.messages.isEmpty());
    QCOMPARE(rig.snapshotPlayer.fileName(), rig.playlist.at(0));
}

void TestSnapshotCommands::picturesKeepTheirFileFolder_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Snap left") << "full" << QStringList{"_GENSUN/clip_00-02-05.jpg"};
    QTest::newRow("Snap right") << "reduced" << QStringList{"_SNAP/clip_00-02-05.jpg"};
    QTest::newRow("continuous run")
        << "continuous"
        << QStringList{"_RENZOK/clip_00-02-15.jpg", "_RENZOK/clip_00-02-25.jpg",
                       "_RENZOK/clip_00-02-35.jpg"};
}

// The main player moves on to another file while a command waits for its
// pictures (as a desktop request or a load already under way would make
// it): every picture still goes to the folder and name of the file that
// played when the command began taking them.
void TestSnapshotCommands::picturesKeepTheirFileFolder() {
    QFETCH(QString, command);
    QFETCH(QStringList, expected);
    Rig rig;
    rig.playClip();
    rig.playing.durationSec = 160.0f; // three shots for a run
    QVERIFY(QDir(rig.dir.path()).mkpath(QStringLiteral("other")));
    const QString other = rig.dir.filePath(QStringLiteral("other/next.mp4"));
    rig.mainPlayer.addMedia(other, 300 * kSecond);
    bool moved = false;
    rig.frames.onStart = [&](const IFrameSource::Request&) {
        if (std::exchange(moved, true))
            return;
        rig.playing.folder = QFileInfo(other).absolutePath() + QLatin1Char('/');
        rig.playing.stem = QStringLiteral("next");
        rig.playing.path = other;
    };

    rig.press(command);
    QVERIFY(Rig::waitFor(isSnapshot(command) ? rig.snapDone : rig.runDone, 1));
    QVERIFY(moved);
    QCOMPARE(rig.pictures(), expected);
    QVERIFY(rig.dialogs.errors.isEmpty());
}

QTEST_MAIN(TestSnapshotCommands)
#include "tst_snapshotcommands.moc"
