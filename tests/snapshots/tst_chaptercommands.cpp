/*
 * Tests the chapter-panel commands on the shared snapshot rig. It covers writing and reading
 * chapter time lines in several locales, jumping the main player to the line a panel view number
 * picks, and saving the panel grid as a picture. Each test builds a fresh Rig, adds and plays a
 * clip, and calls one ChapterCommands method. It then checks the fake dialogs, the files under the
 * temporary folder, the main player and the spy on currentTimeWritten.
 */
#include "SnapshotRig.h"
#include "TestUtil.h"
#include "snapshots/ChapterCommands.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velumo;
using namespace velumo::test;

namespace {

struct Rig : SnapshotRig {
    // The locale defaults to C, so lines use a decimal point unless a test passes another. Members
    // are built in declaration order, so commands exists before timeBox connects its spy to it.
    explicit Rig(const QLocale& locale = QLocale::c())
        : commands(ChapterCommands::Deps{context, playing, clock, locale}),
          timeBox(&commands, &ChapterCommands::currentTimeWritten) {}
    ChapterCommands commands;
    // Records each currentTimeWritten emission; the save tests read the first argument of the last
    // one as the time text shown after a save.
    QSignalSpy timeBox;
};

} // namespace

class TestChapterCommands : public QObject {
    Q_OBJECT
private slots:
    void timeLines_data();
    void timeLines();
    void jumpTo_data();
    void jumpTo();
    void savePanel();
    void savePanelFolderFailure();
    void savePanelWithoutThumbnails();
};

void TestChapterCommands::timeLines_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("line");
    // 600/21 in float is 28.571428298950195, which 15 significant digits write as
    // 28.5714282989502.
    QTest::newRow("C, 600/21") << "C" << 28.571428298950195f << "28.5714282989502";
    QTest::newRow("C, whole") << "C" << 60.0f << "60";
    QTest::newRow("C, zero") << "C" << 0.0f << "0";
    QTest::newRow("German decimal comma") << "de_DE" << 28.571428298950195f << "28,5714282989502";
    QTest::newRow("German, large") << "de_DE" << 6857.142578125f << "6857,142578125";
    // Japanese keeps a decimal point; 571.4286499023438 written with 15 significant digits becomes
    // 571.428649902344.
    QTest::newRow("Japanese") << "ja_JP" << 571.4286499023438f << "571.428649902344";
}

// Written with 15 significant digits in the locale's form and read back to
// the same 32-bit value.
void TestChapterCommands::timeLines() {
    QFETCH(QString, locale);
    QFETCH(float, seconds);
    QFETCH(QString, line);
    QLocale l(locale);
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    QCOMPARE(chapterTimeLine(seconds, l), line);
    // Reading the written line back must give exactly the same float, so 15 digits must be enough
    // to round-trip each value in these rows.
    QCOMPARE(readChapterTimeLine(line, l), std::optional<float>(seconds));
    // Text that is not a number, and empty text, give no value rather than zero.
    QVERIFY(!readChapterTimeLine(QStringLiteral("x"), l));
    QVERIFY(!readChapterTimeLine(QString(), l));
}

void TestChapterCommands::jumpTo_data() {
    QTest::addColumn<int>("viewNumber");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("target"); // -1: reported, nothing sought
    QStringList twenty;
    for (int k = 1; k <= 20; ++k)
        twenty.append(chapterTimeLine(600.0f * k / 21.0f, QLocale::c()));
    QTest::newRow("img7: line 7") << 7 << twenty
                                  << qint64(std::nearbyint(double(twenty.at(6).toFloat()) * 1e7));
    QTest::newRow("img1") << 1 << twenty
                          << qint64(std::nearbyint(double(twenty.at(0).toFloat()) * 1e7));
    // A view number past the list (20 with four lines), an empty list and a line that does not
    // parse each give one error and leave the player as it was.
    QTest::newRow("img20 with four lines") << 20 << twenty.mid(0, 4) << qint64(-1);
    QTest::newRow("empty list") << 3 << QStringList{} << qint64(-1);
    QTest::newRow("unreadable line") << 1 << QStringList{"abc"} << qint64(-1);
}

void TestChapterCommands::jumpTo() {
    QFETCH(int, viewNumber);
    QFETCH(QStringList, lines);
    QFETCH(qint64, target);
    Rig rig;
    const QString clip = rig.addEntry(QStringLiteral("clip.mp4"));
    rig.play(clip, 3 * kSecond);
    // Stopping first means that a Playing state afterwards shows that jumpTo started playback.
    rig.mainPlayer.stop();
    // The seek count before the call lets the failure rows show that no seek was issued.
    const int seeksBefore = rig.mainPlayer.seekCount;

    rig.commands.jumpTo(viewNumber, lines);
    if (target < 0) {
        QCOMPARE(rig.dialogs.errors.size(), 1);
        QCOMPARE(rig.mainPlayer.seekCount, seeksBefore);
        QCOMPARE(rig.mainPlayer.currentTime(), 3 * kSecond);
        QCOMPARE(rig.mainPlayer.state(), MediaState::Stopped);
    } else {
        QVERIFY(rig.dialogs.errors.isEmpty());
        QCOMPARE(rig.mainPlayer.currentTime(), target);
        QCOMPARE(rig.mainPlayer.state(), MediaState::Playing);
    }
}

// The grid goes to "_CHAP" under the chapter stem of now; two saves within
// one second replace one file.
void TestChapterCommands::savePanel() {
    Rig rig;
    const QString clip = rig.addEntry(QStringLiteral("clip.mp4"));
    // 65 seconds in, so the time box should read 00:01:05 after a save.
    rig.play(clip, 65 * kSecond);
    QImage grid(650, 440, QImage::Format_RGB32);
    grid.fill(Qt::red);

    rig.commands.savePanel(grid);
    // The second save comes within the same clock second and uses the same name, so a blue centre
    // shows that it replaced the red picture.
    grid.fill(Qt::blue);
    rig.commands.savePanel(grid);

    const QString name = QStringLiteral("_CHAP/clip_20240305-140709.jpg");
    QCOMPARE(rig.pictures(), QStringList{name});
    QSize size;
    QVERIFY(closeColours(centreColour(rig.dir.filePath(name), &size), Qt::blue));
    QCOMPARE(size, QSize(650, 440));
    QCOMPARE(rig.dialogs.messages.size(), 2);
    const FakeDialogs::Shown& shown = rig.dialogs.messages.last();
    QCOMPARE(shown.kind, MessageKind::Information);
    QCOMPARE(shown.text, QStringLiteral("チャプターパネルを画像として保存しました"));
    QCOMPARE(shown.buttons, (QList<MessageButton>{MessageButton::No, MessageButton::Ok}));
    QCOMPARE(shown.defaultButton, MessageButton::Ok);
    QCOMPARE(rig.timeBox.last().at(0).toString(), QStringLiteral("00:01:05"));

    // Moving the fake clock on one second changes the name, so a third save adds a second file.
    rig.clock.time = rig.clock.time.addSecs(1);
    rig.commands.savePanel(grid);
    QCOMPARE(rig.pictures().size(), 2);
}

void TestChapterCommands::savePanelFolderFailure() {
    Rig rig;
    const QString clip = rig.addEntry(QStringLiteral("clip.mp4"));
    rig.play(clip, 0);
    // A plain file where the _CHAP folder goes makes the folder impossible to create; one error is
    // expected and no information message or picture.
    QVERIFY(test::writeFile(rig.dir.filePath(QStringLiteral("_CHAP")), "file"));
    QImage grid(650, 440, QImage::Format_RGB32);
    grid.fill(Qt::red);
    rig.commands.savePanel(grid);
    QCOMPARE(rig.dialogs.errors.size(), 1);
    QVERIFY(rig.dialogs.messages.isEmpty());
    QVERIFY(rig.pictures().isEmpty());
}

// A panel that shows no thumbnails gives a null grid: nothing is written,
// not even the folder, and the user is told there is nothing to save.
void TestChapterCommands::savePanelWithoutThumbnails() {
    Rig rig;
    const QString clip = rig.addEntry(QStringLiteral("clip.mp4"));
    rig.play(clip, 65 * kSecond);
    rig.commands.savePanel(QImage());
    QVERIFY(!QFileInfo::exists(rig.dir.filePath(QStringLiteral("_CHAP"))));
    QVERIFY(rig.pictures().isEmpty());
    QVERIFY(rig.dialogs.errors.isEmpty());
    // No time text is written when nothing is saved.
    QCOMPARE(rig.timeBox.count(), 0);
    QCOMPARE(rig.dialogs.messages.size(), 1);
    const FakeDialogs::Shown& shown = rig.dialogs.messages.first();
    QCOMPARE(shown.kind, MessageKind::Information);
    QCOMPARE(shown.text, QStringLiteral("保存するチャプター画像がありません"));
    QCOMPARE(shown.buttons, (QList<MessageButton>{MessageButton::No, MessageButton::Ok}));
}

QTEST_MAIN(TestChapterCommands)
#include "tst_chaptercommands.moc"
