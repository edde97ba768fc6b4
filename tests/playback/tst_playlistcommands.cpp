/*
 * Drives PlaylistCommands through a PlaybackRig: a fake player, fake dialogs that record each
 * message and hand out queued answers, the playlist, the timers and real files in a temporary
 * folder. A Recorder counts what the commands signal to the windows, and the checks look at the
 * playlist indexes, the player's load list, its state and the recorded messages. Most tests call
 * settle() after a command so that asynchronous loads and their answers are through before
 * anything is compared. The topics are starting and replacing loads, missing or unplayable
 * entries, drops, reordering, removal and clearing, folder search, network addresses and where
 * their pictures go.
 */
#include "PlaybackRig.h"
#include "platform/api/MessageText.h"
#include "platform/files/PathBytes.h"
#include "playback/PlaylistCommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velumo;

namespace {

// Starts `path` and waits, bounded, for the outcome of its load.
bool startAndWait(PlaylistCommands& commands, const QString& path) {
    // Stays empty until the commands call back, so an empty value means no answer yet.
    std::optional<bool> outcome;
    commands.loadAndPlay(path, [&](bool loaded) { outcome = loaded; });
    // qWaitFor keeps the event loop running for up to 5000 ms; a timeout and a failed load both
    // give false.
    return QTest::qWaitFor([&] { return outcome.has_value(); }, 5000) && *outcome;
}

// Shorthand for one second of media time.
constexpr MediaTime kSecond = kUnitsPerSecond;

// Records what the commands tell the windows.
struct Recorder {
    void attach(PlaylistCommands& c) {
        QObject::connect(&c, &PlaylistCommands::loading, [this] { ++loads; });
        QObject::connect(&c, &PlaylistCommands::fileStarted, [this](const StartedFile& f) {
            ++starts;
            label = f.name;
            // The slider's maximum comes from the started file's length in seconds.
            seekMax = f.durationSec;
            volume = f.volume;
            durationText = f.durationText;
        });
        QObject::connect(&c, &PlaylistCommands::scrollHomeRequested, [this] { ++scrolledHome; });
    }

    int loads = 0;
    int starts = 0;
    // The start values differ from any a test expects, so a matching value shows that fileStarted
    // did arrive.
    QString label = "Filename";
    double seekMax = -1;
    float volume = -1;
    QString durationText;
    int scrolledHome = 0;
};

// A playlist with its main player, dialogs and timers, over real files in a
// temporary folder: "present" entries exist on disk and the fake player knows
// them as media of 10 s each.
struct Rig : PlaybackRig {
    // Attached in the constructor, so signals from a test's first command are counted too.
    Rig() { view.attach(control); }

    // Fills the list with present entries e0..e{n-1}.
    QStringList fill(int n) {
        // media() creates each file and makes it known to the fake player; setEntries only
        // replaces the list and starts nothing.
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths.append(media(QString("e%1.mp4").arg(i)));
        playlist.setEntries(paths);
        return paths;
    }

    // The same object as the rig's commands; the tests use both names.
    PlaylistCommands& control = commands;
    Recorder view;
};

} // namespace

class PlaylistCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void laterStartSupersedesAPendingOne();
    void entryThatIsNoFileCannotBePlayed();
    void pathParts_data();
    void pathParts();
    void startSetsPerFileState();
    void durationInSeconds_data();
    void durationInSeconds();
    void failedStartKeepsPreviousFileState();
    void dropAppendsInOrderAndStartsLast();
    void droppedFolderIsReportedAndNextStarts();
    void lastEntryMissingWrapsToFirst();
    void bothEntriesMissingTriesOnceAndStops();
    void clickOnMissingEntryWithShift();
    void shiftClickShowsALongNameWhole();
    void clickStartsEntryWithoutTouchingTimer();
    void upDown_data();
    void upDown();
    void removal_data();
    void removal();
    void removingOnlyEntryKeepsPlaying();
    void removalDeclinedRestoresSelection();
    void clearAsksAndClears();
    void pressesOnEmptyListOrBesideEntries();
    void folderSearchCollectsDepthFirst();
    void folderSearchWithNothingFound();
    void folderSearchKeepsNameBytes();
    void folderSearchCancelled();
    void stopPlayToggles();
    void fileInformationMessage();
    void openButton();
    void nowSelectsCurrentEntry();
    void insertPlacesTheEntry_data();
    void insertPlacesTheEntry();
    void stopDuringALoadHoldsAfterIt();
    void staleAnswersAreDropped();
    void networkAddressesMayPlay_data();
    void networkAddressesMayPlay();
    void picturesOfAddressesStayInThePicturesFolder_data();
    void picturesOfAddressesStayInThePicturesFolder();
};

void PlaylistCommandsTest::pathParts_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    // The folder keeps its trailing slash, and the stem loses only the part from the last dot of
    // the name.
    QTest::newRow("plain") << "/v/a b/clip.mp4"
                           << "/v/a b/"
                           << "clip.mp4"
                           << "clip";
    QTest::newRow("two dots") << "/v/x.tar.gz"
                              << "/v/"
                              << "x.tar.gz"
                              << "x.tar";
    QTest::newRow("no dot") << "/v/noext"
                            << "/v/"
                            << "noext"
                            << "noext";
    // A name that is only a dot and an extension has an empty stem.
    QTest::newRow("leading dot only") << "/v/.hidden"
                                      << "/v/"
                                      << ".hidden"
                                      << "";
    // A dot in the folder does not count as an extension.
    QTest::newRow("dot in folder only") << "/v.d/clip"
                                        << "/v.d/"
                                        << "clip"
                                        << "clip";
    // With no slash at all the folder is empty and the whole path is the name.
    QTest::newRow("no folder") << "clip.mp4"
                               << ""
                               << "clip.mp4"
                               << "clip";
    QTest::newRow("colon stays in name") << "/v/a:b.mp4"
                                         << "/v/"
                                         << "a:b.mp4"
                                         << "a:b";
}

void PlaylistCommandsTest::pathParts() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QCOMPARE(folderPart(path), folder);
    QCOMPARE(namePart(path), name);
    QCOMPARE(stemPart(path), stem);
}

void PlaylistCommandsTest::startSetsPerFileState() {
    Rig r;
    r.volume.setLevel(0.25f);
    // 3725.5 s is 1 h 2 min 5.5 s; the odd video size checks how the width and height are rounded.
    const QString path = r.media("movie.one.mp4", 3725 * kSecond + kSecond / 2, {320.5, 241.5});
    QVERIFY(startAndWait(r.control, path));

    QCOMPARE(r.view.loads, 1);
    QCOMPARE(r.commands.playing().folder, QDir(r.dir.path()).path() + "/");
    QCOMPARE(r.view.label, QString("movie.one.mp4"));
    QCOMPARE(r.commands.playing().stem, QString("movie.one"));
    QCOMPARE(r.commands.playing().path, path);
    QCOMPARE(r.player.state(), MediaState::Playing);
    QVERIFY(r.transportTimer.isActive());
    // Media time runs at 10,000,000 units per second.
    QCOMPARE(r.commands.playing().unitsPerSecond, 10'000'000.0f);
    QCOMPARE(r.commands.playing().durationSec, 3725.5f);
    QCOMPARE(r.commands.playing().videoWidth, 320); // halves to even
    QCOMPARE(r.commands.playing().videoHeight, 242);
    QCOMPARE(r.view.seekMax, 3725.5);
    QCOMPARE(r.view.starts, 1);
    QCOMPARE(r.player.volume(), 0.25f);
    QCOMPARE(r.view.volume, 0.25f);
    // The duration text drops the half second: 3725.5 s reads 01:02:05.
    QCOMPARE(r.view.durationText, QString("01:02:05"));
    // Snapshot names join the stem and the length with an underscore, using dashes in the time.
    QCOMPARE(snapshotStem(r.commands.playing().stem, r.player.duration()),
             QString("movie.one_01-02-05"));
    QVERIFY(r.dialogs.messages.isEmpty());
}

void PlaylistCommandsTest::durationInSeconds_data() {
    QTest::addColumn<qint64>("duration"); // media time
    QTest::addColumn<float>("seconds");
    // The nearest float to the exact quotient.
    QTest::newRow("3725.5 s") << qint64(37'255'000'000) << 3725.5f;
    // 123.4567891 has no exact float; the nearest is 123.456787.
    QTest::newRow("123.4567891 s") << qint64(1'234'567'891) << 123.456787f;
    // A single unit past an hour is below float precision at 3600, so the result is 3600 exactly.
    QTest::newRow("one unit past 1 h") << qint64(36'000'000'001) << 3600.0f;
    QTest::newRow("three units past 2 h") << qint64(72'000'000'003) << 7200.0f;
    QTest::newRow("one unit short of 2 h") << qint64(71'999'999'999) << 7200.0f;
    // One unit is a tenth of a microsecond.
    QTest::newRow("one unit") << qint64(1) << 1e-7f;
}

// The length in seconds is the media length divided by 10,000,000 and
// rounded once, for the state and for the slider and bar.
void PlaylistCommandsTest::durationInSeconds() {
    QFETCH(qint64, duration);
    QFETCH(float, seconds);
    Rig r;
    QVERIFY(startAndWait(r.control, r.media("clip.mp4", duration)));
    QCOMPARE(r.commands.playing().durationSec, seconds);
    // The slider gets the same float widened to double, not a second division.
    QCOMPARE(r.view.seekMax, static_cast<double>(seconds));
}

void PlaylistCommandsTest::failedStartKeepsPreviousFileState() {
    Rig r;
    const QString good = r.media("good.mp4", 5 * kSecond);
    QVERIFY(startAndWait(r.control, good));
    // Stopped by hand, so the last check shows that the failed start does not switch it on again.
    r.transportTimer.stop();
    const QString bad = r.missing("bad.mp4");
    test::writeFile(bad); // exists, but the player cannot load it

    // Both attempts emit loading, but only the good file started; the failed one leaves the player
    // unavailable while the per-file state and label stay the good file's.
    QVERIFY(!startAndWait(r.control, bad));
    QCOMPARE(r.view.loads, 2);
    QCOMPARE(r.player.state(), MediaState::Unavailable);
    QCOMPARE(r.commands.playing().path, good);
    QCOMPARE(r.commands.playing().stem, QString("good"));
    QCOMPARE(r.view.label, QString("good.mp4"));
    QCOMPARE(r.view.durationText, QString("00:00:05"));
    QVERIFY(!r.transportTimer.isActive());
}

void PlaylistCommandsTest::dropAppendsInOrderAndStartsLast() {
    Rig r;
    r.fill(2);
    const QStringList dropped{r.media("d0.mp4"), r.media("d1.mp4"), r.media("d2.mp4")};
    // With e0 and e1 already listed, the three drops take indexes 2 to 4 in their order and the
    // last one, at 4, is selected and started.
    r.control.dropFiles(dropped);
    r.settle();
    QCOMPARE(r.playlist.entries().mid(2), dropped);
    QCOMPARE(r.playlist.selectedIndex(), 4);
    QCOMPARE(r.playlist.playIndex(), 4);
    QCOMPARE(r.player.fileName(), dropped.last());
    // A start from a drop leaves the slider gate unguarded.
    QCOMPARE(r.sliderGate.guarded(), false);
    QVERIFY(r.dialogs.messages.isEmpty());
}

void PlaylistCommandsTest::droppedFolderIsReportedAndNextStarts() {
    Rig r;
    const QStringList paths = r.fill(2);
    const QString folder = r.dir.filePath("sub");
    QVERIFY(QDir().mkpath(folder));
    // The folder is appended after e0 and e1, so it is the last entry; it gets a warning with an
    // Ok button and playback moves on to the next entry.
    r.control.dropFiles({folder});
    r.settle();

    QCOMPARE(r.dialogs.messages.size(), 1);
    QCOMPARE(r.dialogs.messages[0].kind, MessageKind::Warning);
    QCOMPARE(r.dialogs.messages[0].text, folder + "\nがみつかりません");
    QCOMPARE(r.dialogs.messages[0].buttons, QList<MessageButton>{MessageButton::Ok});
    QCOMPARE(r.playlist.playIndex(), 0); // wrapped from the last entry to the first
    QCOMPARE(r.playlist.selectedIndex(), 0);
    QCOMPARE(r.player.fileName(), paths[0]);
}

void PlaylistCommandsTest::lastEntryMissingWrapsToFirst() {
    Rig r;
    const QStringList paths = r.fill(3);
    // The missing entry is the last of four, index 3.
    r.playlist.append({r.missing("gone.mp4")});
    r.transportTimer.start();
    // Both timers run before the start; the seek preview timer must be off afterwards.
    r.seekPreviewTimer.start();
    r.control.startEntry(3);
    r.settle();
    QCOMPARE(r.dialogs.messages.size(), 1);
    QCOMPARE(r.playlist.playIndex(), 0);
    QCOMPARE(r.player.fileName(), paths[0]);
    QVERIFY(r.transportTimer.isActive()); // switched on again by the successful start
    QVERIFY(!r.seekPreviewTimer.isActive());
}

void PlaylistCommandsTest::bothEntriesMissingTriesOnceAndStops() {
    Rig r;
    // Neither entry exists: a is checked and reported, then b is tried once without a check and
    // the search stops there.
    r.playlist.setEntries({r.missing("a.mp4"), r.missing("b.mp4")});
    r.transportTimer.start();
    r.control.startEntry(0);
    r.settle();
    QCOMPARE(r.dialogs.messages.size(), 1); // no second message for the entry tried unchecked
    // Only b ever reached the player, and a stays unloaded.
    QCOMPARE(r.player.loads, QStringList{r.missing("b.mp4")});
    QCOMPARE(r.playlist.playIndex(), 1);
    QCOMPARE(r.playlist.selectedIndex(), 1);
    // After the failed try the transport rests and the player has nothing.
    QVERIFY(!r.transportTimer.isActive());
    QCOMPARE(r.player.state(), MediaState::Unavailable);
}

void PlaylistCommandsTest::clickOnMissingEntryWithShift() {
    Rig r;
    const QStringList paths = r.fill(2);
    r.playlist.append({r.missing("gone.mp4")});
    // Entry 1 plays first, so the Shift-click on the missing entry 2 can be seen to leave it
    // alone.
    r.control.startEntry(1);
    r.settle();
    r.control.playEntry(2, true);
    r.settle();

    // The Shift-click gives two messages: the missing-file warning and then an information box
    // with the clicked name; selection and play index stay on entry 1.
    QCOMPARE(r.dialogs.messages.size(), 2);
    QCOMPARE(r.dialogs.messages[0].text, r.missing("gone.mp4") + "\nがみつかりません");
    QCOMPARE(r.dialogs.messages[1].kind, MessageKind::Information);
    QCOMPARE(r.dialogs.messages[1].text,
             "クリックしたファイル名は以下のとおりです\n" + r.missing("gone.mp4"));
    QCOMPARE(r.playlist.selectedIndex(), 1);
    QCOMPARE(r.playlist.playIndex(), 1);
    QCOMPARE(r.player.fileName(), paths[1]); // whatever played goes on
}

// The Shift-click message is there to show the name: a long one comes whole,
// while the message where it is only context keeps its cut.
void PlaylistCommandsTest::shiftClickShowsALongNameWhole() {
    Rig r;
    r.fill(1);
    // Three folders of 200 characters and a name of 200 more make a path of over 800 characters.
    const QString folder = QString(200, u'd');
    const QString name = r.missing(folder + u'/' + folder + u'/' + folder + u'/' +
                                   QString(200, u'n') + QStringLiteral("末.mp4"));
    QVERIFY(name.size() > 800);
    r.playlist.append({name});
    r.control.playEntry(1, true);
    r.settle();

    QCOMPARE(r.dialogs.messages.size(), 2);
    // The warning shows the name cut by elideForMessage, which leaves an ellipsis character in it;
    // the information box shows it whole.
    QCOMPARE(r.dialogs.messages[0].text, elideForMessage(name) + "\nがみつかりません");
    QVERIFY(r.dialogs.messages[0].text.contains(QChar(0x2026)));
    QCOMPARE(r.dialogs.messages[1].text, "クリックしたファイル名は以下のとおりです\n" + name);

    // An entry longer than any path (none can name a file) is cut all the
    // same, to a longer length than elsewhere.
    const QString endless = r.missing(QString(2000, u'映') + QStringLiteral(".mp4"));
    r.playlist.append({endless});
    r.control.playEntry(2, true);
    r.settle();
    // Messages 2 and 3 belong to the second click; only the information box is checked, cut with
    // the longer kMaxCutWholeName limit.
    QCOMPARE(r.dialogs.messages.size(), 4);
    QCOMPARE(r.dialogs.messages[3].text, "クリックしたファイル名は以下のとおりです\n" +
                                             elideForMessage(endless, kMaxCutWholeName));
}

void PlaylistCommandsTest::clickStartsEntryWithoutTouchingTimer() {
    Rig r;
    const QStringList paths = r.fill(3);
    // The guard is held across the click, and the gate must still read guarded after the start.
    const SliderGate::Guard guard = r.sliderGate.guard();
    r.control.playEntry(2, false);
    r.settle();
    QCOMPARE(r.playlist.playIndex(), 2);
    QCOMPARE(r.player.fileName(), paths[2]);
    QCOMPARE(r.sliderGate.guarded(), true);
    QVERIFY(r.dialogs.messages.isEmpty());
}

void PlaylistCommandsTest::upDown_data() {
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("selection");
    QTest::addColumn<int>("playIndex");
    // The entries are named 0 to 4, so the joined names show the order after the move.
    QTest::addColumn<QString>("order"); // entry numbers afterwards
    QTest::addColumn<int>("newSelection");
    QTest::addColumn<int>("newPlayIndex");

    // When nothing can move (first entry up, last entry down, no selection) order, selection and
    // play index stay as they were.
    QTest::newRow("up: first entry") << true << 0 << 2 << "01234" << 0 << 2;
    QTest::newRow("up: nothing selected") << true << -1 << 2 << "01234" << -1 << 2;
    // Once an entry moves, the play index follows the current entry and the selection lands on
    // that same index: 3 moves above 2, the current entry goes to 3, and both read 3.
    QTest::newRow("up: entry below the current") << true << 3 << 2 << "01324" << 3 << 3;
    QTest::newRow("up: the current entry") << true << 2 << 2 << "02134" << 1 << 1;
    // Entry 4 moves above 3; the current entry 1 stays put and the selection jumps from 4 to it.
    QTest::newRow("up: elsewhere") << true << 4 << 1 << "01243" << 1 << 1;
    QTest::newRow("down: last entry") << false << 4 << 2 << "01234" << 4 << 2;
    QTest::newRow("down: nothing selected") << false << -1 << 2 << "01234" << -1 << 2;
    QTest::newRow("down: entry above the current") << false << 1 << 2 << "02134" << 1 << 1;
    QTest::newRow("down: the current entry") << false << 2 << 2 << "01324" << 3 << 3;
    QTest::newRow("down: onto the current entry, the last") << false << 3 << 4 << "01243" << 3 << 3;
    // Entry 0 moves below 1; the current entry 3 stays at 3 and the selection moves there.
    QTest::newRow("down: elsewhere") << false << 0 << 3 << "10234" << 3 << 3;
}

void PlaylistCommandsTest::upDown() {
    QFETCH(bool, up);
    QFETCH(int, selection);
    QFETCH(int, playIndex);
    QFETCH(QString, order);
    QFETCH(int, newSelection);
    QFETCH(int, newPlayIndex);

    Rig r;
    r.playlist.setEntries({"0", "1", "2", "3", "4"});
    r.playlist.select(selection);
    r.playlist.setPlayIndex(playIndex);
    if (up)
        r.control.moveUp();
    else
        r.control.moveDown();
    QCOMPARE(r.playlist.entries().join(""), order);
    QCOMPARE(r.playlist.selectedIndex(), newSelection);
    QCOMPARE(r.playlist.playIndex(), newPlayIndex);
    // Every press scrolls the list home once, even when nothing moves.
    QCOMPARE(r.view.scrolledHome, 1);
    // Reordering never loads a file.
    QVERIFY(r.player.loads.isEmpty());
}

void PlaylistCommandsTest::removal_data() {
    QTest::addColumn<int>("playIndex");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("newIndex");
    // Removal of the current entry starts the one before it, or the next one when it was first;
    // any other removal starts the current file again from its new index.
    QTest::addColumn<int>("startedEntry"); // entry number of the file started again

    QTest::newRow("current at 2 of 5") << 2 << 2 << 1 << 1;
    QTest::newRow("current first") << 0 << 0 << 0 << 1;
    // Entry 1 goes, so the current entry 3 slides to index 2 and is started again there.
    QTest::newRow("above the current") << 3 << 1 << 2 << 3;
    QTest::newRow("below the current") << 1 << 3 << 1 << 1;
}

void PlaylistCommandsTest::removal() {
    QFETCH(int, playIndex);
    QFETCH(int, removed);
    QFETCH(int, newIndex);
    QFETCH(int, startedEntry);

    Rig r;
    const QStringList paths = r.fill(5);
    r.control.startEntry(playIndex);
    r.settle();
    // Four seconds in, so the final check shows the file started again from its beginning.
    r.player.advance(4 * kSecond);
    // Cleared so that only the load caused by the removal is counted.
    r.player.loads.clear();
    r.control.removeEntry(removed);
    r.settle();

    QCOMPARE(r.dialogs.messages.size(), 1);
    QCOMPARE(r.dialogs.messages[0].kind, MessageKind::Confirmation);
    // Each removal asks first, with Yes as the default answer.
    QCOMPARE(r.dialogs.messages[0].text, paths[removed] + "\nをリストから外しますが、いいですか？");
    QCOMPARE(r.dialogs.messages[0].defaultButton, MessageButton::Yes);
    QCOMPARE(r.playlist.count(), 4);
    QVERIFY(!r.playlist.entries().contains(paths[removed]));
    QCOMPARE(r.playlist.playIndex(), newIndex);
    QCOMPARE(r.playlist.selectedIndex(), newIndex);
    QCOMPARE(r.player.loads, QStringList{paths[startedEntry]});
    QCOMPARE(r.player.currentTime(), MediaTime(0)); // from its beginning
}

void PlaylistCommandsTest::removingOnlyEntryKeepsPlaying() {
    Rig r;
    const QStringList paths = r.fill(1);
    r.control.startEntry(0);
    r.settle();
    r.player.loads.clear();
    r.control.removeEntry(0);
    r.settle();
    // Removing the only entry empties the list without loading anything, and the file goes on
    // playing.
    QVERIFY(r.playlist.isEmpty());
    QVERIFY(r.player.loads.isEmpty());
    QCOMPARE(r.player.fileName(), paths[0]);
    QCOMPARE(r.player.state(), MediaState::Playing);
}

void PlaylistCommandsTest::removalDeclinedRestoresSelection() {
    Rig r;
    r.fill(4);
    r.control.startEntry(1);
    r.settle();
    // The queued No declines the removal asked for next.
    r.dialogs.answers = {MessageButton::No};
    r.control.removeEntry(3);
    r.settle();
    QCOMPARE(r.playlist.count(), 4);
    // The press was on entry 3, but the selection ends on the playing entry 1.
    QCOMPARE(r.playlist.selectedIndex(), 1);
    QCOMPARE(r.playlist.playIndex(), 1);
}

void PlaylistCommandsTest::clearAsksAndClears() {
    Rig r;
    r.fill(3);
    r.control.startEntry(2);
    r.settle();
    // The first clear is declined, and nothing changes, timer included.
    r.dialogs.answers = {MessageButton::No};
    r.control.clearList();
    QCOMPARE(r.playlist.count(), 3);
    QVERIFY(r.transportTimer.isActive());

    r.control.clearList(); // default answer: Yes
    // Both clears asked; the second was accepted with the default answer.
    QCOMPARE(r.dialogs.messages.size(), 2);
    QCOMPARE(r.dialogs.messages[1].text, QString("プレイリストをクリアしますか？？"));
    QCOMPARE(r.dialogs.messages[1].buttons,
             (QList<MessageButton>{MessageButton::Yes, MessageButton::No}));
    QVERIFY(r.playlist.isEmpty());
    // Clearing stops the transport timer and leaves the player without media.
    QVERIFY(!r.transportTimer.isActive());
    QCOMPARE(r.player.state(), MediaState::Unavailable);
    QCOMPARE(r.playlist.playIndex(), 2); // kept until the next start
}

void PlaylistCommandsTest::pressesOnEmptyListOrBesideEntries() {
    Rig r;
    // Index -1 is a press beside the entries; on an empty list, and then on a filled one, no press
    // asks or loads anything.
    r.control.playEntry(-1, true);
    r.settle();
    r.control.removeEntry(-1);
    r.settle();
    // Clearing an already empty list asks nothing.
    r.control.clearList();
    QVERIFY(r.dialogs.messages.isEmpty());
    r.fill(2);
    r.control.playEntry(-1, true);
    r.settle();
    r.control.removeEntry(-1);
    r.settle();
    QVERIFY(r.dialogs.messages.isEmpty());
    QVERIFY(r.player.loads.isEmpty());
    QCOMPARE(r.playlist.count(), 2);
}

void PlaylistCommandsTest::folderSearchCollectsDepthFirst() {
    Rig r;
    const QString root = r.dir.filePath("tree");
    // A hidden file, a file with no extension and one with an unknown extension are all expected,
    // so the search does not filter by name.
    const QStringList files{"tree/a.mp4",        "tree/.hidden", "tree/sub/c.mp4",
                            "tree/sub/deep/d.x", "tree/z.mp4",   "tree/sub/e"};
    for (const QString& f : files)
        r.media(f);
    // An empty folder adds nothing.
    QVERIFY(QDir().mkpath(r.dir.filePath("tree/empty")));
    // A link back up must not make the search go round for ever.
    QVERIFY(QFile::link(root, r.dir.filePath("tree/sub/loop")));

    const QStringList found = collectFiles(root);
    QStringList expected;
    for (const QString& f : files)
        expected.append(r.dir.filePath(f));
    // Same set and same size: nothing is missed and nothing is found twice, the loop link
    // included.
    QCOMPARE(QSet<QString>(found.begin(), found.end()),
             QSet<QString>(expected.begin(), expected.end()));
    QCOMPARE(found.size(), expected.size());
    // Depth first: each folder's files stand together.
    for (const QString& folder : {QString("tree/sub/"), QString("tree/sub/deep/")}) {
        QList<int> at;
        for (int i = 0; i < found.size(); ++i)
            if (found[i].startsWith(r.dir.filePath(folder)))
                at.append(i);
        QCOMPARE(at.last() - at.first() + 1, at.size());
    }

    r.fill(1);
    // The queued answer makes the folder dialog return the tree.
    r.dialogs.folderAnswer = root;
    r.control.addFolder();
    r.settle();
    QCOMPARE(r.dialogs.folderTitles, QStringList{"フォルダ選択"});
    // The found files are appended in the order collectFiles gives them, after the one existing
    // entry, and the last of them is started.
    QCOMPARE(r.playlist.count(), 1 + found.size());
    QCOMPARE(r.playlist.entries().mid(1), found);
    QCOMPARE(r.playlist.playIndex(), found.size());
    QCOMPARE(r.player.fileName(), found.last());
}

void PlaylistCommandsTest::folderSearchKeepsNameBytes() {
    Rig r;
    const QByteArray root = QFile::encodeName(r.dir.path());
    // The folder and file names hold a lone 0xE9 byte, which is not valid UTF-8 by itself.
    QVERIFY(::mkdir((root + "/d\xE9").constData(), 0755) == 0);
    {
        const int fd = ::open((root + "/d\xE9/caf\xE9.mp4").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // The search must hand back a path that converts to the very same bytes and is found on disk
    // again.
    const QStringList found = collectFiles(pathFromBytes(root + "/d\xE9"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(pathToBytes(found.first()), root + "/d\xE9/caf\xE9.mp4");
    QVERIFY(isPresent(found.first()));
}

void PlaylistCommandsTest::folderSearchWithNothingFound() {
    Rig r;
    const QString empty = r.dir.filePath("empty");
    QVERIFY(QDir().mkpath(empty));
    // Choosing an empty folder adds nothing, loads nothing and shows no message.
    r.dialogs.folderAnswer = empty;
    r.control.addFolder();
    r.settle();
    QVERIFY(r.playlist.isEmpty());
    QVERIFY(r.player.loads.isEmpty());
    QVERIFY(r.dialogs.messages.isEmpty());
    QCOMPARE(r.playlist.playIndex(), 0);

    const QStringList paths = r.fill(2);
    r.control.startEntry(1);
    r.settle();
    // Three seconds into entry 1, a second empty-folder search starts that entry again from its
    // beginning.
    r.player.advance(3 * kSecond);
    r.control.addFolder();
    r.settle();
    QCOMPARE(r.player.loads.last(), paths[1]);
    QCOMPARE(r.player.currentTime(), MediaTime(0));
}

void PlaylistCommandsTest::folderSearchCancelled() {
    Rig r;
    r.fill(2);
    // No folder answer is queued, so the dialog is cancelled: the list, the player and the scroll
    // all stay untouched.
    r.control.addFolder();
    r.settle();
    QCOMPARE(r.playlist.count(), 2);
    QVERIFY(r.player.loads.isEmpty());
    QCOMPARE(r.view.scrolledHome, 0);
}

void PlaylistCommandsTest::stopPlayToggles() {
    Rig r;
    r.transportTimer.start();
    // With no media the toggle does nothing else.
    r.control.togglePlay(); // no media: only the timer goes off
    QVERIFY(!r.transportTimer.isActive());
    QCOMPARE(r.player.state(), MediaState::Unavailable);

    r.fill(1);
    r.control.startEntry(0);
    r.settle();
    QCOMPARE(r.player.state(), MediaState::Playing);
    // Each toggle flips between stopped and playing, with the transport timer following.
    r.control.togglePlay();
    QCOMPARE(r.player.state(), MediaState::Stopped);
    QVERIFY(!r.transportTimer.isActive());
    r.control.togglePlay();
    QCOMPARE(r.player.state(), MediaState::Playing);
    QVERIFY(r.transportTimer.isActive());
}

void PlaylistCommandsTest::fileInformationMessage() {
    Rig r;
    r.control.showFileInfo();
    QCOMPARE(r.dialogs.messages.size(), 1);
    QCOMPARE(r.dialogs.messages[0].kind, MessageKind::Information);
    // With nothing played the text has an empty path, a size of 0x0 and no duration.
    QCOMPARE(r.dialogs.messages[0].text, QString("\n0x0  "));
    QCOMPARE(r.dialogs.messages[0].buttons,
             (QList<MessageButton>{MessageButton::No, MessageButton::Ok}));
    QCOMPARE(r.dialogs.messages[0].defaultButton, MessageButton::Ok);

    const QString path = r.media("v.mp4", 65 * kSecond, {640, 360});
    r.control.addAndPlay(path);
    r.settle();
    r.control.showFileInfo();
    // The text is the path, then the video size and the duration.
    QCOMPARE(r.dialogs.messages[1].text, path + "\n640x360  00:01:05");
}

void PlaylistCommandsTest::openButton() {
    Rig r;
    r.control.setOpenFilter("FILTER");
    // With no file answer queued the dialog is cancelled, but it still received the filter set
    // just before.
    r.control.openFile(); // cancelled
    r.settle();
    QCOMPARE(r.dialogs.openFilters, QStringList{"FILTER"});
    QVERIFY(r.playlist.isEmpty());

    r.fill(2);
    r.dialogs.openFileAnswer = r.media("chosen.mp4");
    r.control.openFile();
    r.settle();
    // The chosen file is appended after the two entries, started and scrolled to once.
    QCOMPARE(r.playlist.count(), 3);
    QCOMPARE(r.playlist.at(2), r.dialogs.openFileAnswer);
    QCOMPARE(r.playlist.playIndex(), 2);
    QCOMPARE(r.player.fileName(), r.dialogs.openFileAnswer);
    QCOMPARE(r.view.scrolledHome, 1);

    // The folder button opens the folder dialog once; with no answer queued it is cancelled.
    r.control.addFolder();

    r.settle();
    QCOMPARE(r.dialogs.folderTitles.size(), 1);
}

void PlaylistCommandsTest::nowSelectsCurrentEntry() {
    Rig r;
    r.fill(3);
    r.control.startEntry(1);
    r.settle();
    r.playlist.select(2);
    // Selecting the playing entry moves the selection from 2 to the play index 1 and scrolls home.
    r.control.selectPlaying();
    QCOMPARE(r.playlist.selectedIndex(), 1);
    QCOMPARE(r.view.scrolledHome, 1);
    r.playlist.clear();
    r.control.selectPlaying(); // stale index on an empty list: no selection
    QCOMPARE(r.playlist.selectedIndex(), -1);
}

void PlaylistCommandsTest::insertPlacesTheEntry_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("selected");
    // The selection starts on b at index 1: inserting at 0 or 1 pushes b to 2, any later index
    // leaves it at 1.
    QTest::newRow("first") << 0 << QStringList{"n", "a", "b", "c"} << 2;
    QTest::newRow("before the selection") << 1 << QStringList{"a", "n", "b", "c"} << 2;
    QTest::newRow("after the selection") << 2 << QStringList{"a", "b", "n", "c"} << 1;
    QTest::newRow("end") << 3 << QStringList{"a", "b", "c", "n"} << 1;
    // An index past the end, or negative, appends the entry.
    QTest::newRow("past the end") << 9 << QStringList{"a", "b", "c", "n"} << 1;
    QTest::newRow("negative") << -1 << QStringList{"a", "b", "c", "n"} << 1;
}

// The hand-over's insert: the entry goes before `index` and the selection
// stays on the entry it was on.
void PlaylistCommandsTest::insertPlacesTheEntry() {
    QFETCH(int, index);
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    Playlist playlist;
    playlist.setEntries({"a", "b", "c"});
    playlist.select(1);
    playlist.insert(index, "n");
    QCOMPARE(playlist.entries(), entries);
    QCOMPARE(playlist.selectedIndex(), selected);
    QCOMPARE(playlist.at(selected), QStringLiteral("b"));
}

// A start asked while another loads replaces it: the first never reports,
// whatever its player answers later; the per-file state is the second's.
void PlaylistCommandsTest::laterStartSupersedesAPendingOne() {
    Rig r;
    const QString first = r.media("first.mp4", 5 * kSecond);
    const QString second = r.media("second.mp4", 7 * kSecond);
    QStringList outcomes;
    QStringList failed;
    QObject::connect(&r.control, &PlaylistCommands::loadFailed,
                     [&](const QString& path) { failed.append(path); });
    r.control.loadAndPlay(first, [&](bool ok) { outcomes.append(ok ? "first" : "first failed"); });
    // The first load is still pending when the second is asked.
    QVERIFY(r.control.loadPending());
    r.control.loadAndPlay(second,
                          [&](bool ok) { outcomes.append(ok ? "second" : "second failed"); });
    r.settle();
    // Gives a late answer to the first load time to arrive and be ignored.
    QTest::qWait(50); // room for a late answer to the first
    QCOMPARE(outcomes, QStringList{"second"});
    QVERIFY(failed.isEmpty());
    // Only the second load started, and only it reported, with success; no loadFailed was emitted.
    QCOMPARE(r.view.starts, 1);
    QCOMPARE(r.view.label, QString("second.mp4"));
    QCOMPARE(r.commands.playing().path, second);
    QCOMPARE(r.player.fileName(), second);
    QCOMPARE(r.player.state(), MediaState::Playing);
}

// A name that exists but is no file nor folder (a FIFO) is never loaded: a
// click on it says that it cannot be played.
void PlaylistCommandsTest::entryThatIsNoFileCannotBePlayed() {
    Rig r;
    const QString fifo = r.dir.filePath("radio.fifo");
    // mkfifo creates a named pipe that exists on disk but is neither a regular file nor a folder.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    r.playlist.setEntries({fifo});
    r.control.playEntry(0, false);
    r.settle();
    QCOMPARE(r.dialogs.messages.size(), 1);
    QCOMPARE(r.dialogs.messages[0].text, fifo + "\nは再生できません");
    // The player was never asked to load it.
    QVERIFY(r.player.loads.isEmpty());
}

// Ply/Stp while a file loads: the file loads paused and the transport
// rests; Play then plays it. A second press during the load takes the stop
// back, and a start the user asks for afterwards plays.
void PlaylistCommandsTest::stopDuringALoadHoldsAfterIt() {
    Rig r;
    const QStringList paths = r.fill(2);
    r.control.startEntry(0);
    QVERIFY(r.control.loadPending());
    // Pressed while entry 0 is still loading.
    r.control.togglePlay();
    r.settle();
    // A little extra time for the load's answer, so that the checks see the held state.
    QTest::qWait(20);
    QCOMPARE(r.player.fileName(), paths[0]);
    QCOMPARE(r.view.starts, 1);
    QCOMPARE(r.player.state(), MediaState::Stopped);
    QVERIFY(!r.transportTimer.isActive());
    // The next press plays the held file and switches the transport on.
    r.control.togglePlay();
    QCOMPARE(r.player.state(), MediaState::Playing);
    QVERIFY(r.transportTimer.isActive());

    r.control.startEntry(1);
    // Two presses during the load cancel out, so the file plays once loaded.
    r.control.togglePlay();
    r.control.togglePlay();
    r.settle();
    QCOMPARE(r.player.state(), MediaState::Playing);
    QVERIFY(r.transportTimer.isActive());

    r.control.startEntry(0);
    // A stop pressed during a load does not hold the click-start that follows: entry 1 plays.
    r.control.togglePlay();
    r.control.playEntry(1, false);
    r.settle();
    QCOMPARE(r.player.fileName(), paths[1]);
    QCOMPARE(r.player.state(), MediaState::Playing);
    QVERIFY(r.transportTimer.isActive());
}

// An answer that carries another load's serial than the pending one's (an
// older load of another file, or of the same file) is not the pending
// load's.
void PlaylistCommandsTest::staleAnswersAreDropped() {
    Rig r;
    const QString older = r.media("older.mp4");
    const QString newer = r.media("newer.mp4");
    QVERIFY(startAndWait(r.control, older));
    QStringList outcomes;
    QStringList failed;
    QObject::connect(&r.control, &PlaylistCommands::loadFailed,
                     [&](const QString& path) { failed.append(path); });
    r.control.loadAndPlay(newer, [&](bool ok) { outcomes.append(ok ? "loaded" : "failed"); });
    // Serial 1 is taken as the serial of the load of older made by startAndWait.
    const LoadSerial first = 1;
    // Three answers with that old serial, a failure for each file and a success, all leave the
    // load pending and call nothing back.
    emit r.player.loadFailed(older, LoadError::Failed, first);
    emit r.player.loadFailed(newer, LoadError::Failed, first);
    emit r.player.loaded(first);
    QVERIFY(r.control.loadPending());
    QVERIFY(outcomes.isEmpty());
    // Only the real answer to the load of newer ends it, with success and no loadFailed.
    r.settle();
    QCOMPARE(outcomes, QStringList{"loaded"});
    QVERIFY(failed.isEmpty());
    QCOMPARE(r.commands.playing().path, newer);
    QCOMPARE(r.view.label, QString("newer.mp4"));
}

void PlaylistCommandsTest::networkAddressesMayPlay_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("address");
    QTest::addRow("http") << "http://127.0.0.1:9/a.mp4" << true;
    QTest::addRow("https") << "https://127.0.0.1:9/live/a.m3u8" << true;
    // Scheme case does not matter.
    QTest::addRow("capitals") << "HTTP://127.0.0.1:9/a.mp4" << true;
    QTest::addRow("rtsp") << "rtsp://127.0.0.1:9/cam" << true;
    QTest::addRow("rtmp") << "rtmp://127.0.0.1:9/live" << true;
    QTest::addRow("mms") << "mms://127.0.0.1:9/radio" << true;
    QTest::addRow("ftp") << "ftp://127.0.0.1:9/a.mp4" << true;
    QTest::addRow("udp") << "udp://127.0.0.1:9" << true;
    // An unknown scheme, a scheme without slashes and a missing path are all not present.
    QTest::addRow("unknown scheme") << "gopher://127.0.0.1:9/a.mp4" << false;
    QTest::addRow("no slashes") << "http:a.mp4" << false;
    QTest::addRow("missing file") << "/nowhere/a.mp4" << false;
}

// A network address is never tested as a file: it plays through the load,
// and its failure is the load's (no message box).
void PlaylistCommandsTest::networkAddressesMayPlay() {
    QFETCH(QString, entry);
    QFETCH(bool, address);
    // isPresent answers for an address without looking for it on disk.
    QCOMPARE(isPresent(entry), address);
    Rig r;
    QStringList failed;
    QObject::connect(&r.control, &PlaylistCommands::loadFailed,
                     [&](const QString& path) { failed.append(path); });
    r.control.addAndPlay(entry);
    r.settle();
    QCOMPARE(r.playlist.entries(), QStringList{entry});
    if (!address) {
        // A non-address entry that does not exist gets one message and no further checks.
        QCOMPARE(r.dialogs.messages.size(), 1);
        return;
    }
    QVERIFY(r.dialogs.messages.isEmpty());
    QCOMPARE(r.player.loads, QStringList{entry});
    // The fake player does not know the address, so the load fails, reported through loadFailed
    // and not a message box.
    QCOMPARE(failed, QStringList{entry});

    // Known to the player: it plays, from the start of the list too.
    r.player.addMedia(entry, 10 * kSecond);
    r.control.startEntry(0);
    r.settle();
    QVERIFY(r.dialogs.messages.isEmpty());
    QCOMPARE(r.player.fileName(), entry);
    QCOMPARE(r.player.state(), MediaState::Playing);
}

void PlaylistCommandsTest::picturesOfAddressesStayInThePicturesFolder_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("stem");
    // The stem comes from the address's last segment, without the query and the extension.
    QTest::addRow("file name") << "http://127.0.0.1:9/movies/clip.mp4?x=1"
                               << "clip";
    // Percent escapes are decoded: %20 becomes a space.
    QTest::addRow("encoded name") << "https://127.0.0.1:9/a%20b.mp4"
                                  << "a b";
    // With no file name, or a path ending in "..", the stem falls back to the host.
    QTest::addRow("no name") << "http://127.0.0.1:9/"
                             << "127.0.0.1";
    QTest::addRow("dot dot") << "rtsp://127.0.0.1:9/cam/../"
                             << "127.0.0.1";
}

// Pictures of a network address never go to a folder made from the address
// (which would land relative to the working folder): they go to the user's
// pictures folder, named after the address's file.
void PlaylistCommandsTest::picturesOfAddressesStayInThePicturesFolder() {
    QFETCH(QString, entry);
    QFETCH(QString, stem);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is changed before the rig is built and restored only after the start has settled, so
    // the pictures folder is sought under the temporary home.
    qputenv("HOME", home.path().toUtf8());
    Rig r;
    r.player.addMedia(entry, 10 * kSecond);
    r.control.addAndPlay(entry);
    r.settle();
    qputenv("HOME", oldHome);
    QCOMPARE(r.player.fileName(), entry);
    QVERIFY2(QDir::isAbsolutePath(r.commands.playing().folder),
             qPrintable(r.commands.playing().folder));
    // The folder must be absolute, inside the temporary home and end with a slash.
    QVERIFY(r.commands.playing().folder.startsWith(home.path() + "/"));
    QVERIFY(r.commands.playing().folder.endsWith("/"));
    QCOMPARE(r.commands.playing().stem, stem);
    // For a local file, the folder and stem still come from its path.
    QCOMPARE(pictureFolderOf("/v/clip.mp4"), QString("/v/"));
    QCOMPARE(pictureStemOf("/v/clip.mp4"), QString("clip"));
}

QTEST_MAIN(PlaylistCommandsTest)
#include "tst_playlistcommands.moc"
