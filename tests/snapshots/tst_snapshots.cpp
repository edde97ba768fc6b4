/*
 * Checks Snapshots on a SnapshotRig of fakes: playlist, main and snapshot players, a
 * FakeFrameSource, a busy counter and dialogs. fullSize asks for the main player's current picture
 * at a given size. reduced loads the selected entry into the snapshot player, seeks it to the main
 * player's position, and asks for the rig's size. Spies catch finished, the request to hide the
 * size dialog, and the time text written. Each case checks the frame requests made, the files
 * under the rig's folder and the dialogs shown. It also checks that the busy depth returns to zero
 * and that the snapshot player ends unloaded.
 */
#include "SnapshotRig.h"
#include "TestUtil.h"
#include "snapshots/Snapshots.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velumo;
using namespace velumo::test;

namespace {

struct Rig : SnapshotRig {
    Rig()
        : snapshots(Snapshots::Deps{context, playing, size, snapshotPlayer, frames, busy, gate}),
          done(&snapshots, &Snapshots::finished),
          hideDialog(&snapshots, &Snapshots::sizeDialogHideRequested),
          timeBox(&snapshots, &Snapshots::currentTimeWritten) {}

    // The count is checked first because finished may already have been emitted before waiting
    // begins, and wait() would then miss it.
    bool waitDone() { return done.count() > 0 || done.wait(5000); }

    Snapshots snapshots;
    QSignalSpy done;
    QSignalSpy hideDialog;
    QSignalSpy timeBox;
};

// The information message must equal one of these headings followed by the saved path.
const QString kFullHeading =
    QStringLiteral("保存した原寸大スナップショット画像のファイル名は以下のとおりです\n");
const QString kReducedHeading =
    QStringLiteral("保存した縮小版スナップショット画像のファイル名は以下のとおりです\n");

} // namespace

class TestSnapshots : public QObject {
    Q_OBJECT
private slots:
    void nothingWithoutFile();
    void fullSize();
    void reducedOfAnotherEntry();
    void reducedWithoutPicture_data();
    void reducedWithoutPicture();
    void folderFailure_data();
    void folderFailure();
    void mediaChangedWhileWaiting();
};

void TestSnapshots::nothingWithoutFile() {
    Rig rig;
    rig.addEntry(QStringLiteral("clip.mp4"));
    rig.playlist.select(0);
    rig.snapshots.fullSize({640, 360});
    rig.snapshots.reduced();
    // Lets any queued work run, so that a deferred request or dialog would show up in the checks
    // below.
    QCoreApplication::processEvents();
    QVERIFY(rig.frames.requests.isEmpty());
    QVERIFY(rig.dialogs.messages.isEmpty());
    QVERIFY(rig.dialogs.errors.isEmpty());
    // entries stays 0: the busy state was never entered, not merely left again.
    QCOMPARE(rig.busy.entries, 0);
    QCOMPARE(rig.hideDialog.count(), 0);
    QVERIFY(rig.snapshotPlayer.loads.isEmpty());
    QVERIFY(rig.pictures().isEmpty());
}

// The main view's current picture, at the view's size, named by the
// position when it was taken; the busy state is held while it is waited for.
void TestSnapshots::fullSize() {
    Rig rig;
    const QString clip = rig.addEntry(QStringLiteral("clip.mp4"));
    // 839 tenths of a second is 83.9 s, so the stem's time is 00-01-23.
    rig.play(clip, 839 * kSecond / 10);
    int depthWhileWaiting = -1;
    // Records the busy depth at the moment the frame is requested.
    rig.frames.onStart = [&](const IFrameSource::Request&) { depthWhileWaiting = rig.busy.depth; };

    rig.snapshots.fullSize({640, 360});
    // The hide request is emitted synchronously, before the picture arrives.
    QCOMPARE(rig.hideDialog.count(), 1);
    QVERIFY(rig.waitDone());

    QCOMPARE(rig.frames.requests.size(), 1);
    const IFrameSource::Request& request = rig.frames.requests.first();
    QCOMPARE(request.player, &rig.mainPlayer);
    QVERIFY(!request.seekTo.has_value());
    QCOMPARE(request.size, QSize(640, 360));
    QCOMPARE(depthWhileWaiting, 1);
    QCOMPARE(rig.busy.depth, 0);
    QCOMPARE(rig.mainPlayer.state(), MediaState::Playing);

    const QString path = rig.dir.filePath(QStringLiteral("_GENSUN/clip_00-01-23.jpg"));
    QCOMPARE(rig.pictures(), QStringList{QStringLiteral("_GENSUN/clip_00-01-23.jpg")});
    QSize size;
    QVERIFY(closeColours(centreColour(path, &size),
                         FakeFrameSource::pictureColour(839 * kSecond / 10)));
    QCOMPARE(size, QSize(640, 360));
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QCOMPARE(rig.dialogs.messages.first().kind, MessageKind::Information);
    QCOMPARE(rig.dialogs.messages.first().text, kFullHeading + path);
    QCOMPARE(rig.dialogs.messages.first().buttons, QList<MessageButton>{MessageButton::Ok});
    QCOMPARE(rig.timeBox.count(), 1);
    // The first argument of currentTimeWritten is the position, cut to whole seconds.
    QCOMPARE(rig.timeBox.first().at(0).toString(), QStringLiteral("00:01:23"));
    QCOMPARE(rig.timeBox.first().at(1).toString(), QStringLiteral("残り=00:08:36"));
    QVERIFY(rig.snapshotPlayer.loads.isEmpty());
}

// The selected entry is shown at the main player's position, at the
// reduced size, but named and placed by the playing file; the snapshot
// player is muted while used and unloaded after.
void TestSnapshots::reducedOfAnotherEntry() {
    Rig rig;
    const QString playing = rig.addEntry(QStringLiteral("playing.mp4"));
    QVERIFY(QDir(rig.dir.path()).mkpath(QStringLiteral("other")));
    const QString other = rig.dir.filePath(QStringLiteral("other/selected.mp4"));
    // The selected file exists only in the snapshot player's media.
    rig.snapshotPlayer.addMedia(other, 900 * kSecond);
    rig.playlist.append({other});
    rig.playlist.select(1);
    rig.play(playing, 125 * kSecond);
    // Sets the reduced size, which becomes the 320x200 of the request.
    rig.size.set(320, 200);
    float volumeWhileUsed = -1;
    // Reads the snapshot player's volume while it is in use, to show it is muted then.
    rig.frames.onStart = [&](const IFrameSource::Request&) {
        volumeWhileUsed = rig.snapshotPlayer.volume();
    };

    rig.snapshots.reduced();
    QVERIFY(rig.waitDone());

    QCOMPARE(rig.snapshotPlayer.loads, QStringList{other});
    QCOMPARE(rig.frames.requests.size(), 1);
    const IFrameSource::Request& request = rig.frames.requests.first();
    QCOMPARE(request.player, &rig.snapshotPlayer);
    QCOMPARE(request.seekTo, std::optional<MediaTime>(125 * kSecond));
    QCOMPARE(request.size, QSize(320, 200));
    QCOMPARE(volumeWhileUsed, 0.0f);
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
    QCOMPARE(rig.busy.depth, 0);
    // The busy state was entered once and has been left again.
    QCOMPARE(rig.busy.entries, 1);
    QCOMPARE(rig.hideDialog.count(), 0);

    // Named after the playing file at 125 s (00-02-05) and placed in its folder, not under other/.
    const QString path = rig.dir.filePath(QStringLiteral("_SNAP/playing_00-02-05.jpg"));
    QCOMPARE(rig.pictures(), QStringList{QStringLiteral("_SNAP/playing_00-02-05.jpg")});
    QSize size;
    QVERIFY(closeColours(centreColour(path, &size), FakeFrameSource::pictureColour(125 * kSecond)));
    QCOMPARE(size, QSize(320, 200));
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QCOMPARE(rig.dialogs.messages.first().text, kReducedHeading + path);
    // The main player keeps its position, since the seek went to the snapshot player.
    QCOMPARE(rig.mainPlayer.currentTime(), 125 * kSecond);
}

void TestSnapshots::reducedWithoutPicture_data() {
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::newRow("nothing selected") << QString();
    QTest::newRow("missing entry") << QStringLiteral("gone.mp4");
    QTest::newRow("folder entry") << QStringLiteral("sub");
}

// Instead of a black picture named _00-00-00: a warning naming the entry
// and no file.
void TestSnapshots::reducedWithoutPicture() {
    QFETCH(QString, selected);
    Rig rig;
    const QString playing = rig.addEntry(QStringLiteral("playing.mp4"));
    rig.play(playing, 30 * kSecond);
    QVERIFY(QDir(rig.dir.path()).mkpath(QStringLiteral("sub")));
    // With an empty name this is the rig folder itself; it is used only when something is
    // selected.
    const QString entry = rig.dir.filePath(selected);
    if (!selected.isEmpty()) {
        rig.playlist.append({entry});
        rig.playlist.select(1);
    } else {
        // A selection of -1 leaves no entry selected.
        rig.playlist.select(-1);
    }

    rig.snapshots.reduced();
    QVERIFY(rig.waitDone());

    QVERIFY(rig.frames.requests.isEmpty());
    QVERIFY(rig.pictures().isEmpty());
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QCOMPARE(rig.dialogs.messages.first().kind, MessageKind::Warning);
    if (!selected.isEmpty())
        QVERIFY2(rig.dialogs.messages.first().text.contains(entry),
                 qPrintable(rig.dialogs.messages.first().text));
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
    QCOMPARE(rig.busy.depth, 0);
    // No time text is written when no picture is taken.
    QCOMPARE(rig.timeBox.count(), 0);
}

void TestSnapshots::folderFailure_data() {
    QTest::addColumn<bool>("reduced");
    QTest::newRow("full size") << false;
    QTest::newRow("reduced") << true;
}

// A file where the folder should be: the error report, no confirmation, no
// picture, and the busy state and snapshot player let go.
void TestSnapshots::folderFailure() {
    QFETCH(bool, reduced);
    Rig rig;
    const QString clip = rig.addEntry(QStringLiteral("clip.mp4"));
    rig.playlist.select(0);
    rig.play(clip, 5 * kSecond);
    const QString folder = rig.dir.filePath(reduced ? "_SNAP" : "_GENSUN");
    // A plain file takes the path of the kind's folder, so the folder cannot be created.
    QVERIFY(test::writeFile(folder, "file"));

    if (reduced)
        rig.snapshots.reduced();
    else
        rig.snapshots.fullSize({400, 300});
    QVERIFY(rig.waitDone());

    QCOMPARE(rig.dialogs.errors.size(), 1);
    QVERIFY2(rig.dialogs.errors.first().contains(folder), qPrintable(rig.dialogs.errors.first()));
    QVERIFY(rig.dialogs.messages.isEmpty());
    QVERIFY(rig.pictures().isEmpty());
    QCOMPARE(rig.busy.depth, 0);
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
}

void TestSnapshots::mediaChangedWhileWaiting() {
    Rig rig;
    const QString clip = rig.addEntry(QStringLiteral("clip.mp4"));
    rig.playlist.select(0);
    rig.play(clip, 5 * kSecond);
    // Frame requests stay unanswered until this case ends them itself.
    rig.frames.autoAnswer = false;
    rig.snapshots.reduced();
    QVERIFY(rig.snapshots.running());
    // The entry loads without the busy state: input and a close still work.
    QCOMPARE(rig.busy.depth, 0);
    // Refused while the entry is still loading.
    rig.snapshots.fullSize({100, 100}); // no second command while one runs
    QTRY_COMPARE_WITH_TIMEOUT(rig.frames.requests.size(), 1, 5000);
    // Once the frame is requested, the busy state is held.
    QCOMPARE(rig.busy.depth, 1);
    // A second command is still refused while the frame is awaited, so no new request appears.
    rig.snapshots.fullSize({100, 100});
    QCOMPARE(rig.frames.requests.size(), 1);

    // Ending the wait because the media changed must produce one error, no picture and no
    // confirmation.
    rig.frames.cancelAsMediaChanged();
    QVERIFY(rig.waitDone());
    QVERIFY(!rig.snapshots.running());
    QCOMPARE(rig.busy.depth, 0);
    QCOMPARE(rig.dialogs.errors.size(), 1);
    QVERIFY(rig.dialogs.messages.isEmpty());
    QVERIFY(rig.pictures().isEmpty());
    QVERIFY(rig.snapshotPlayer.fileName().isEmpty());
}

QTEST_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
