/*
 * Tests the main window by building the program on fake dialogs, a fake media player and fake
 * desktop controls, with its settings and playlist files in a fresh QTemporaryDir. Each test
 * builds a Rig, shows the window, and drives it through events, program commands or calls on the
 * fake player. It then checks the widgets, the fake player's loads, the messages the fake dialogs
 * recorded and the exact bytes written to the settings and list files. Restart tests build a
 * second Rig on the same folder after the first one's scope ends, so the second reads what the
 * first wrote at close. Loads finish through the event loop, so checks that depend on them wait
 * with the QTRY macros or with settle().
 */
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeMediaPlayer.h"
#include "TestUtil.h"
#include "WindowRig.h"
#include "forms/AboutWindow.h"
#include "forms/ChapterPanel.h"
#include "forms/MainWindow.h"
#include "forms/ViewWindow.h"
#include "forms/Widgets.h"
#include "forms/widgets/DropDownNumber.h"

#include <QAbstractAnimation>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace velumo;

// Registers MessageButton as a metatype so it can be a QTest data column and be read back with
// QFETCH in writeFailureAsksToCloseWithoutSaving.
Q_DECLARE_METATYPE(velumo::MessageButton)

namespace {

// One second in MediaTime units; 10 * kSecond is the duration the fake player reports, which
// edNagasa shows as 00:00:10.
constexpr MediaTime kSecond = kUnitsPerSecond;

// The program's windows on fakes, its files in a temporary folder. Media
// files are real files there that the fake player knows.
class Rig : public WindowRig {
public:
    // commandLineFile, locale and iniPath are handed to WindowRig unchanged. Tests that start with
    // a file pass commandLineFile, commaVolumeUnderPointLocale passes a German locale, and
    // writeFailureAsksToCloseWithoutSaving passes iniPath to move the settings file.
    explicit Rig(const QTemporaryDir& dir, QString commandLineFile = {},
                 QLocale locale = QLocale::c(), QString iniPath = {})
        : WindowRig(dir.path(), {commandLineFile, locale, iniPath}) {
        // Only these four names are registered with the fake player, at 10 s each; other names
        // such as broken.mp4 or an unregistered address fail to load. Tests that need a file on
        // disk still write it with test::writeFile.
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
            player().addMedia(path(name), 10 * kSecond);
    }
};

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void creation();
    void barIsBusyOnlyWhileAFileLoads();
    void aboutWindowIsOneWindow();
    void dropAppendsAndPlaysLast();
    void firstRunDefaultsAndFirstClose();
    void everythingSurvivesARestart();
    void itemsWithoutPlaylistFile();
    void commandLineFileIsAppendedToTheSavedList();
    void playlistEncodingIsKept();
    void unreadablePlaylistFileStopsTheStart();
    void unreadableSettingsFileIsReportedAtStart();
    void writeFailureAsksToCloseWithoutSaving_data();
    void writeFailureAsksToCloseWithoutSaving();
    void hugeStoredSizeFitsTheScreen();
    void commaVolumeUnderPointLocale();
    void desktopControlsDriveTheWindow();
    void undrawablePictureIsSaidInTheLabel();
    void clearingTheListDuringALoadStillsTheBar();
    void addressDroppedOrPastedPlays_data();
    void addressDroppedOrPastedPlays();
    void loadFailureSaysWhy_data();
    void loadFailureSaysWhy();
};

void MainWindowTest::creation() {
    QTemporaryDir dir;
    Rig r(dir);
    QCOMPARE(r.mainWindow().windowTitle(), MainWindow::kTitle);
    QVERIFY(MainWindow::kTitle.startsWith(QString::fromUtf8("Velumo ★メインディスプレイ")));
    // Each listed object name must resolve to a widget; QVERIFY2 reports the name that is missing.
    for (const char* name : {"Panel1",
                             "pnlFile",
                             "pnlPView",
                             "MediaPlayerControl_pre",
                             "pnlList",
                             "pnlUpDown",
                             "btnNowi",
                             "btnUp",
                             "btnDown",
                             "ListBox1",
                             "Splitter2",
                             "pnlMain",
                             "StatusBar1",
                             "Panel2",
                             "btnFileOpen",
                             "btnStopPlay",
                             "Panel4",
                             "btnSnap",
                             "btnChap",
                             "ctbrStep",
                             "btnView",
                             "Panel3",
                             "edNow",
                             "edNagasa",
                             "pnlSeek",
                             "TrackBar1",
                             "ProgressBar1",
                             "lblPrgFilmei",
                             "pnlPie",
                             "Pie1",
                             "Circle1",
                             "Circle2",
                             "Panel5",
                             "pbarVolL",
                             "pbarVolR",
                             "pnlPreMei",
                             "edPRev",
                             "edPRevTime",
                             "pnlMedia",
                             "MediaPlayerControl_main",
                             "MediaPlayerControl_snap"})
        QVERIFY2(r.child<QWidget>(name), name);
    // The snapshot player control exists from the start but stays hidden.
    QVERIFY(r.child<QWidget>("MediaPlayerControl_snap")->isHidden());
    QCOMPARE(r.backend.players.size(), 4); // main, pre, snap and the view window's
    // The file-dialog filter is built from the media types the fake back end knows, joined with
    // ";;", and the mp4 group comes last.
    QVERIFY(r.program().mediaTypes().filterString().endsWith(";;mp4 Files (*.mp4)"));
    QCOMPARE(
        r.child<QWidget>("btnFileOpen")->toolTip(),
        QString("左クリック:ファイルオープン、右クリック:フォルダオープン、中クリック:About表示"));
}

void MainWindowTest::aboutWindowIsOneWindow() {
    QTemporaryDir dir;
    Rig r(dir);
    auto* open = r.child<PressButton>("btnFileOpen");
    QTest::mouseClick(open, Qt::MiddleButton);
    QVERIFY(r.aboutWindow().isVisible());
    r.aboutWindow().close();
    QVERIFY(!r.aboutWindow().isVisible());
    QTest::mouseClick(open, Qt::MiddleButton);
    QVERIFY(r.aboutWindow().isVisible());
    QCOMPARE(r.aboutWindow().windowTitle(), QString("About Velumo"));
    const QString text = r.aboutWindow().findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    QVERIFY(text.startsWith("Velumo V6.3\n\n"));
    // A count of one shows that opening the window a second time did not append the heading again.
    QCOMPARE(text.count("Velumo V6.3\n"), 1);
}

void MainWindowTest::dropAppendsAndPlaysLast() {
    QTemporaryDir dir;
    Rig r(dir);
    QVERIFY(r.show());
    QStringList paths{r.path("a.mp4"), r.path("b.mp4"), r.path("c.mp4")};
    // The files are written to disk before the drop, so the drop handler finds real local files.
    for (const QString& p : paths)
        QVERIFY(test::writeFile(p));
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(QUrl::fromLocalFile(p));
    urls.append(QUrl("mailto:x@example.invalid")); // neither a file nor an address: ignored
    mime.setUrls(urls);
    // A source that proposes a move (a file manager with Shift held) still
    // gets a copy: the player never takes files away from their folder.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(10, 10), offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
    // The event offers the move as the proposed action; both checks after sending require the
    // window to turn it into a copy.
    enter.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(&r.mainWindow(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(&r.mainWindow(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // Entries follow the drop order, and the mailto entry is skipped.
    QCOMPARE(r.program().playlist().entries(), paths);
    // Index 2 is the last of the three dropped files, which is the one that plays.
    QCOMPARE(r.program().playlist().playIndex(), 2);
    // The load completes asynchronously, so this polls for up to 5000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(r.player().fileName(), paths[2], 5000);
    QCOMPARE(r.child<QLabel>("lblPrgFilmei")->text(), QString("c.mp4"));
    QCOMPARE(r.child<QLineEdit>("edNagasa")->text(), QString("00:00:10"));
}

void MainWindowTest::firstRunDefaultsAndFirstClose() {
    QTemporaryDir dir;
    Rig r(dir);
    QVERIFY(r.show());
    // These first-run bounds match the top, left, height and width keys written at close below.
    QCOMPARE(r.mainWindow().frameGeometry(), QRect(10, 10, 900, 500));
    QCOMPARE(r.program().snapshotSize().width(), 500);
    QCOMPARE(r.program().snapshotSize().height(), 320);
    QCOMPARE(r.program().volume().level(), 0.5f);
    // The dial maps a level onto 270 degrees: 0.5 * 270 = 135, as 0.3 gives 81 and 0.2 gives 54 in
    // later tests.
    QCOMPARE(r.child<VolumeDial>("Pie1")->rotation(), 135.0f);
    QCOMPARE(r.child<DropDownNumber>("ctbrStep")->value(), 0.0);
    // With an empty list, nothing is loaded at start.
    QVERIFY(r.player().loads.isEmpty());

    QVERIFY(r.mainWindow().close());
    // The comparison is byte for byte, so any change to section order, key order or number format
    // breaks it.
    QCOMPARE(test::readFile(r.files.iniPath), QByteArray("[form]\ntop=10\nleft=10\nheight=500\n"
                                                         "width=900\n[syuku]\nhaba=500\n"
                                                         "taka=320\n[onryo]\nsingl=0.5\n"
                                                         "[sokudo]\nstep=0\n"));
    // The list file is created even when the list is empty, and it holds no bytes.
    QVERIFY(QFile::exists(r.files.listPath));
    QCOMPARE(test::readFile(r.files.listPath), QByteArray());
    QVERIFY(r.dialogs.errors.isEmpty());
}

void MainWindowTest::everythingSurvivesARestart() {
    QTemporaryDir dir;
    for (const char* n : {"a.mp4", "b.mp4", "c.mp4"})
        QVERIFY(test::writeFile(dir.filePath(n)));
    // Declared outside the scope so the bounds of the first run can be compared after the second
    // Rig starts.
    QRect bounds;
    {
        // This Rig is destroyed at the end of the scope, before the second one reads the same
        // folder.
        Rig r(dir);
        QVERIFY(r.show());
        r.program().commands().dropFiles({r.path("a.mp4"), r.path("b.mp4"), r.path("c.mp4")});
        r.program().commands().playEntry(0, false);
        r.program().volume().setLevel(0.3f);
        r.program().snapshotSize().set(640, 360);
        r.child<DropDownNumber>("ctbrStep")->setValue(45);
        // setGeometry sets the client area, so the saved frame bounds are read back rather than
        // assumed to be 120, 80, 1000, 600.
        r.mainWindow().setGeometry(120, 80, 1000, 600);
        bounds = r.mainWindow().frameGeometry();
        QVERIFY(r.mainWindow().close());
        QVERIFY(test::readFile(r.files.iniPath)
                    .startsWith(QString("[form]\ntop=%1\nleft=%2\nheight=%3\nwidth=%4\n")
                                    .arg(bounds.top())
                                    .arg(bounds.left())
                                    .arg(bounds.height())
                                    .arg(bounds.width())
                                    .toUtf8()));
        // 0.3f widened to double and written with 15 significant digits gives 0.300000011920929.
        QVERIFY(test::readFile(r.files.iniPath).contains("singl=0.300000011920929\n"));
        // Each entry is written with a CRLF after it, including the last one.
        QCOMPARE(test::readFile(r.files.listPath),
                 (r.path("a.mp4") + "\r\n" + r.path("b.mp4") + "\r\n" + r.path("c.mp4") + "\r\n")
                     .toUtf8());
    }
    Rig r(dir);
    QVERIFY(r.show());
    QCOMPARE(r.mainWindow().frameGeometry(), bounds);
    QCOMPARE(r.program().snapshotSize().width(), 640);
    QCOMPARE(r.program().snapshotSize().height(), 360);
    QCOMPARE(r.program().volume().level(), 0.3f);
    QCOMPARE(r.program().seekControl().stepSeconds(), 45);
    QCOMPARE(r.child<DropDownNumber>("ctbrStep")->value(), 45.0);
    QCOMPARE(r.program().playlist().count(), 3);
    // Entry 0 was playing at close, yet the restart begins at the last entry.
    QCOMPARE(r.program().playlist().playIndex(), 2); // the last entry starts
    // Only the starting entry is loaded, not the whole list.
    QCOMPARE(r.player().loads, QStringList{r.path("c.mp4")});
    // The volume reaches the player only after the load, hence the poll.
    QTRY_COMPARE_WITH_TIMEOUT(r.player().volume(), 0.3f, 5000);
    QCOMPARE(r.child<VolumeDial>("Pie1")->rotation(), 0.3f * 270.0f);
}

void MainWindowTest::itemsWithoutPlaylistFile() {
    QTemporaryDir dir;
    QVERIFY(test::writeFile(dir.filePath("a.mp4")));
    // There is no listdata.txt here; the [LIST] Items key is the only source of entries.
    QVERIFY(test::writeFile(dir.filePath("velumo.ini"),
                            "; kept\n[LIST]\nItems=" + dir.filePath("a.mp4").toUtf8() + "\n"));
    {
        Rig r(dir);
        QVERIFY(r.show());
        QCOMPARE(r.program().playlist().entries(), QStringList{r.path("a.mp4")});
        QTRY_COMPARE_WITH_TIMEOUT(r.player().fileName(), r.path("a.mp4"), 5000);
        QVERIFY(test::writeFile(r.path("b.mp4")));
        r.program().commands().dropFiles({r.path("b.mp4")});
        QVERIFY(r.mainWindow().close());
    }
    const QByteArray ini = test::readFile(dir.filePath("velumo.ini"));
    // The leading comment line and the Items line survive the rewrite, and Items still names only
    // a.mp4.
    QVERIFY(ini.startsWith("; kept\n[LIST]\nItems=" + dir.filePath("a.mp4").toUtf8() + "\n"));
    Rig r(dir);
    QVERIFY(r.show());
    // Although Items still holds only a.mp4, b.mp4 dropped before the close is back after the
    // restart and plays as the last entry.
    QCOMPARE(r.program().playlist().entries(), (QStringList{r.path("a.mp4"), r.path("b.mp4")}));
    QTRY_COMPARE_WITH_TIMEOUT(r.player().fileName(), r.path("b.mp4"), 5000);
}

void MainWindowTest::commandLineFileIsAppendedToTheSavedList() {
    QTemporaryDir dir;
    for (const char* n : {"a.mp4", "b.mp4", "d.mp4"})
        QVERIFY(test::writeFile(dir.filePath(n)));
    // The last entry has no line end and must still be read.
    QVERIFY(test::writeFile(dir.filePath("listdata.txt"),
                            (dir.filePath("a.mp4") + "\r\n" + dir.filePath("b.mp4")).toUtf8()));
    Rig r(dir, dir.filePath("d.mp4"));
    QVERIFY(r.show());
    QCOMPARE(r.program().playlist().entries(),
             (QStringList{r.path("a.mp4"), r.path("b.mp4"), r.path("d.mp4")}));
    // The command-line file is appended after the saved entries and becomes the playing entry.
    QCOMPARE(r.program().playlist().playIndex(), 2);
    // Only the command-line file is loaded, not the saved entries before it.
    QCOMPARE(r.player().loads, QStringList{r.path("d.mp4")});
}

void MainWindowTest::playlistEncodingIsKept() {
    QTemporaryDir dir;
    const QByteArray bom("\xEF\xBB\xBF");
    // The list file starts with a UTF-8 byte order mark and uses a plain LF line end.
    QVERIFY(test::writeFile(dir.filePath("listdata.txt"), bom + "/nowhere/é.mp4\n"));
    {
        Rig r(dir);
        QVERIFY(r.show());
        // clearList asks for confirmation, and the fake dialog answers Yes.
        r.dialogs.answers = {MessageButton::Yes};
        r.program().commands().clearList(); // clear the list
        QVERIFY(r.program().playlist().isEmpty());
        QVERIFY(r.mainWindow().close());
    }
    // With the list empty, only the byte order mark read at start is written back.
    QCOMPARE(test::readFile(dir.filePath("listdata.txt")), bom);
    Rig r(dir);
    QVERIFY(r.show());
    QVERIFY(r.program().playlist().isEmpty());
    QVERIFY(r.player().loads.isEmpty());
}

void MainWindowTest::unreadablePlaylistFileStopsTheStart() {
    QTemporaryDir dir;
    // A folder at the list file's path makes reading it fail.
    QVERIFY(QDir().mkpath(dir.filePath("listdata.txt")));
    QVERIFY(test::writeFile(dir.filePath("a.mp4")));
    Rig r(dir, dir.filePath("a.mp4"));
    QSignalSpy started(&r.program().session(), &Session::started);
    r.mainWindow().show();
    // started must not be emitted within 300 ms: an unreadable list stops the start.
    QVERIFY(!started.wait(300));
    QCOMPARE(r.dialogs.errors.size(), 1);
    QVERIFY2(r.dialogs.errors[0].startsWith(dir.filePath("listdata.txt") + " を読み込めません\n"),
             qPrintable(r.dialogs.errors[0]));
    // Even the command-line file is not loaded once the start has stopped.
    QVERIFY(r.player().loads.isEmpty());
}

void MainWindowTest::unreadableSettingsFileIsReportedAtStart() {
    QTemporaryDir dir;
    // A folder at the settings path makes reading fail, yet the window still shows.
    QVERIFY(QDir().mkpath(dir.filePath("velumo.ini")));
    Rig r(dir);
    QVERIFY(r.show());
    QCOMPARE(r.dialogs.errors.size(), 1);
    QVERIFY2(r.dialogs.errors[0].startsWith(dir.filePath("velumo.ini") + " を読み込めません\n"),
             qPrintable(r.dialogs.errors[0]));
    // The failure goes only to the error dialog, with no question box.
    QVERIFY(r.dialogs.messages.isEmpty());
}

void MainWindowTest::writeFailureAsksToCloseWithoutSaving_data() {
    // Each row chooses which file fails to write and how the close question is answered.
    QTest::addColumn<bool>("settingsFails");
    QTest::addColumn<bool>("listFails");
    QTest::addColumn<MessageButton>("answer");
    QTest::newRow("settings, keep open") << true << false << MessageButton::No;
    QTest::newRow("settings, close") << true << false << MessageButton::Yes;
    QTest::newRow("playlist, keep open") << false << true << MessageButton::No;
    QTest::newRow("both, close") << true << true << MessageButton::Yes;
}

void MainWindowTest::writeFailureAsksToCloseWithoutSaving() {
    QFETCH(bool, settingsFails);
    QFETCH(bool, listFails);
    QFETCH(MessageButton, answer);
    QTemporaryDir dir;
    // A settings path inside a folder that does not exist makes the write fail.
    const QString iniPath =
        settingsFails ? dir.filePath("missing-folder/velumo.ini") : dir.filePath("velumo.ini");
    Rig r(dir, {}, QLocale::c(), iniPath);
    QVERIFY(r.show());
    r.program().commands().dropFiles({r.path("a.mp4")});
    if (listFails)
        QVERIFY(QDir().mkpath(r.files.listPath)); // a folder where the file goes
    QSignalSpy closed(&r.program().session(), &Session::closed);
    r.dialogs.answers = {answer};
    // QTest fails the test if this warning is not emitted; one is expected per failing file, so
    // two when both fail.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("に書き込めません"));
    if (settingsFails && listFails)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("に書き込めません"));

    const qsizetype before = r.dialogs.messages.size();
    // While the question is open, the window says so (a later start or a
    // signal must not ask for another close then).
    bool askingWhileOpen = false;
    // The fake dialog calls this while its question is shown, so the flag is sampled during the
    // question.
    r.dialogs.whileOpen = [&] { askingWhileOpen = r.program().session().isAskingToClose(); };
    // close() succeeds only when the answer is Yes.
    QCOMPARE(r.mainWindow().close(), answer == MessageButton::Yes);
    QVERIFY(askingWhileOpen);
    // The asking flag is cleared once the question has been answered.
    QVERIFY(!r.program().session().isAskingToClose());
    QCOMPARE(r.mainWindow().isVisible(), answer == MessageButton::No);
    QVERIFY(r.dialogs.errors.isEmpty());
    QCOMPARE(r.dialogs.messages.size(), before + 1);
    const auto& shown = r.dialogs.messages.last();
    QCOMPARE(shown.kind, MessageKind::Warning);
    QCOMPARE(shown.buttons, (QList<MessageButton>{MessageButton::Yes, MessageButton::No}));
    // No is the default button, so accepting the default keeps the window open.
    QCOMPARE(shown.defaultButton, MessageButton::No);
    QCOMPARE(shown.text.contains(iniPath + " に書き込めません"), settingsFails);
    QCOMPARE(shown.text.contains(r.files.listPath + " に書き込めません"), listFails);
    QVERIFY(shown.text.endsWith("保存せずに終了しますか？"));
    // What could be written, was.
    if (!listFails)
        QCOMPARE(test::readFile(r.files.listPath), (r.path("a.mp4") + "\r\n").toUtf8());
    if (!settingsFails)
        QVERIFY(test::readFile(iniPath).startsWith("[form]\n"));
    if (answer == MessageButton::Yes) {
        QCOMPARE(closed.count(), 1);
        // closed carries false after closing without saving; hugeStoredSizeFitsTheScreen sees true
        // after a close whose save succeeded.
        QCOMPARE(closed.at(0).at(0).toBool(), false);
    } else {
        QCOMPARE(closed.count(), 0);
    }
}

void MainWindowTest::hugeStoredSizeFitsTheScreen() {
    QTemporaryDir dir;
    // Stored sizes far larger than any screen, and a negative left edge.
    QVERIFY(test::writeFile(dir.filePath("velumo.ini"),
                            "[form]\ntop=30\nleft=-40\nwidth=32767\nheight=32767\n"));
    Rig r(dir);
    QVERIFY(r.show());
    const QSize room = r.mainWindow().screen()->virtualSize();
    // Guards the premise that the test screen is non-empty and narrower than the stored width.
    QVERIFY(room.width() < 32767 && !room.isEmpty());
    // The top edge is kept, while the size is clamped to the screen's virtual size.
    QCOMPARE(r.mainWindow().frameGeometry().top(), 30);
    QVERIFY(r.mainWindow().frameGeometry().width() <= room.width());
    QVERIFY(r.mainWindow().frameGeometry().height() <= room.height());
    QSignalSpy closed(&r.program().session(), &Session::closed);
    QVERIFY(r.mainWindow().close());
    // true here: the settings were written without error.
    QCOMPARE(closed.at(0).at(0).toBool(), true);
    const QByteArray ini = test::readFile(dir.filePath("velumo.ini"));
    // The clamped width is what gets saved, not 32767.
    QVERIFY2(
        ini.contains(QString("width=%1\n").arg(r.mainWindow().frameGeometry().width()).toUtf8()),
        ini.constData());
}

void MainWindowTest::commaVolumeUnderPointLocale() {
    QTemporaryDir dir;
    {
        Rig r(dir, {}, QLocale(QLocale::German));
        QVERIFY(r.show());
        r.program().volume().setLevel(0.25f);
        QVERIFY(r.mainWindow().close());
        // Under the German locale the decimal separator is a comma; 0.25 is exact, so no trailing
        // digits appear.
        QVERIFY(test::readFile(r.files.iniPath).contains("singl=0,25\n"));
    }
    Rig comma(dir, {}, QLocale(QLocale::German));
    QVERIFY(comma.show());
    // The same locale reads the comma value back as 0.25.
    QCOMPARE(comma.program().volume().level(), 0.25f);
    comma.mainWindow().hide();
    Rig point(dir);
    QVERIFY(point.show());
    // Under the C locale "0,25" is not read as 0.25, and the level falls back to the first-run
    // default of 0.5.
    QCOMPARE(point.program().volume().level(), 0.5f);
}

void MainWindowTest::desktopControlsDriveTheWindow() {
    QTemporaryDir dir;
    QVERIFY(test::writeFile(dir.filePath("velumo.ini"), "[onryo]\nsingl=0.3\n"));
    Rig r(dir);
    QVERIFY(r.show());
    // Before any file: the dial shows the saved level, and so do the
    // desktop's controls.
    QCOMPARE(r.child<VolumeDial>("Pie1")->rotation(), 0.3f * 270.0f);
    // The desktop receives the float level widened to double.
    QCOMPARE(r.desktop.volume, double(0.3f));

    QVERIFY(test::writeFile(r.path("a.mp4")));
    QVERIFY(test::writeFile(r.path("b.mp4")));
    r.program().commands().dropFiles({r.path("a.mp4"), r.path("b.mp4")});
    // The desktop status follows the player, and the reported track is b.mp4, the last dropped
    // entry.
    QTRY_COMPARE_WITH_TIMEOUT(r.desktop.status, DesktopStatus::Playing, 5000);
    QCOMPARE(r.desktop.track.path, r.path("b.mp4"));

    // The media key: as the Ply/Stp button.
    emit r.desktop.playPauseRequested();
    QCOMPARE(r.player().state(), MediaState::Stopped);
    QVERIFY(!r.program().timers().transport.isActive());
    emit r.desktop.playPauseRequested();
    QCOMPARE(r.player().state(), MediaState::Playing);

    // b.mp4 is the last entry, so next wraps around to a.mp4.
    emit r.desktop.nextRequested();
    QTRY_COMPARE_WITH_TIMEOUT(r.player().fileName(), r.path("a.mp4"), 5000);
    QCOMPARE(r.child<QLabel>("lblPrgFilmei")->text(), QString("a.mp4"));

    emit r.desktop.volumeRequested(0.2);
    // A requested 0.2 turns the dial to 0.2 * 270 = 54 degrees.
    QCOMPARE(r.child<VolumeDial>("Pie1")->rotation(), 54.0f);
    QCOMPARE(r.player().volume(), 0.2f);
    // The level reported back to the desktop is derived from the dial, 54 / 270, not copied from
    // the request.
    QCOMPARE(r.desktop.volume, double(54.0f / 270.0f));
    QVERIFY(r.mainWindow().close());
    // 0.2f widened to double and written with 15 significant digits gives 0.200000002980232.
    QVERIFY(test::readFile(r.files.iniPath).contains("singl=0.200000002980232\n"));
}

// The bar is animated (an empty range) while a file loads or stalls, and
// only then; a load that fails leaves a still, empty bar and says so in the file-name
// label, without a message box.
void MainWindowTest::barIsBusyOnlyWhileAFileLoads() {
    QTemporaryDir dir;
    Rig r(dir);
    QVERIFY(r.show());
    const auto* bar = r.child<QProgressBar>("ProgressBar1");
    // A QProgressBar with minimum and maximum both 0 shows a busy indicator.
    const auto busy = [bar] { return bar->minimum() == 0 && bar->maximum() == 0; };
    QVERIFY(!busy());

    QVERIFY(test::writeFile(r.path("a.mp4")));
    r.program().commands().addAndPlay(r.path("a.mp4"));
    // Busy at once, before the event loop has run the load.
    QVERIFY(busy());
    QVERIFY(r.settle());
    QVERIFY(!busy());
    // Once the load ends, the bar gets its range back.
    QCOMPARE(bar->maximum(), 10000);
    QCOMPARE(r.child<QLabel>("lblPrgFilmei")->text(), QString("a.mp4"));
    // A source that stalls while it plays is busy until it plays on.
    r.player().setBuffering(true);
    QVERIFY(busy());
    r.player().setBuffering(false);
    QVERIFY(!busy());
    QCOMPARE(bar->maximum(), 10000);
    // Clearing the player while it is still buffering must end the busy state too.
    r.player().setBuffering(true);
    r.player().clear();
    QVERIFY(!busy());

    // broken.mp4 exists on disk but is not registered with the fake player, so its load fails.
    QVERIFY(test::writeFile(r.path("broken.mp4"))); // there, but it does not load
    r.program().commands().addAndPlay(r.path("broken.mp4"));
    QVERIFY(busy());
    QVERIFY(r.settle());
    QVERIFY(!busy());
    QCOMPARE(bar->value(), 0);
    QCOMPARE(r.child<QLabel>("lblPrgFilmei")->text(), QString("broken.mp4 を読み込めません"));
    QVERIFY(r.dialogs.messages.isEmpty());
}

// A file whose picture the back end cannot draw plays on and says so in
// the file-name label; the next file shows its name again.
void MainWindowTest::undrawablePictureIsSaidInTheLabel() {
    QTemporaryDir dir;
    Rig r(dir);
    QVERIFY(r.show());
    const auto* label = r.child<QLabel>("lblPrgFilmei");
    QVERIFY(test::writeFile(r.path("a.mp4")));
    QVERIFY(test::writeFile(r.path("b.mp4")));
    r.program().commands().addAndPlay(r.path("a.mp4"));
    QVERIFY(r.settle());
    QCOMPARE(label->text(), QString("a.mp4"));
    // The picture fails while the file keeps playing, and only the label reports it.
    r.player().failPicture();
    QCOMPARE(label->text(), QString("a.mp4 の映像を表示できません"));
    QCOMPARE(r.player().fileName(), r.path("a.mp4"));
    QCOMPARE(r.player().state(), MediaState::Playing);
    QVERIFY(r.dialogs.messages.isEmpty());
    QVERIFY(r.dialogs.errors.isEmpty());

    // Loading the next file replaces the failure text with that file's name.
    r.program().commands().addAndPlay(r.path("b.mp4"));
    QVERIFY(r.settle());
    QCOMPARE(label->text(), QString("b.mp4"));
}

// The list cleared while a file loads: that load never ends, and the bar
// comes to rest at once. Resting, its busy animation has stopped too (the
// style would repaint the still bar for ever), after a finished load as
// well.
void MainWindowTest::clearingTheListDuringALoadStillsTheBar() {
    QTemporaryDir dir;
    Rig r(dir);
    QVERIFY(r.show());
    const auto* bar = r.child<QProgressBar>("ProgressBar1");
    // The style's busy animation is looked for as a running QAbstractAnimation among the bar's
    // children.
    const auto animated = [bar] {
        const QList<QAbstractAnimation*> animations = bar->findChildren<QAbstractAnimation*>();
        return std::any_of(animations.cbegin(), animations.cend(), [](QAbstractAnimation* a) {
            return a->state() == QAbstractAnimation::Running;
        });
    };
    QVERIFY(test::writeFile(r.path("a.mp4")));
    // The first pass clears the list during the load; the second lets the load finish normally.
    for (const bool clear : {true, false}) {
        // With answersLoads false, the fake player leaves the load pending.
        r.player().answersLoads = false;
        r.program().commands().addAndPlay(r.path("a.mp4"));
        QCOMPARE(bar->maximum(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(animated(), 5000);
        // Restored so later loads are answered; in the clearing pass the pending load is simply
        // never answered.
        r.player().answersLoads = true;
        if (clear) {
            r.program().commands().clearList(); // asked: Yes
            QVERIFY(r.program().playlist().isEmpty());
        } else {
            r.player().answerLoad();
        }
        QVERIFY(r.settle());
        // Gives the event loop time to stop the animation before it is checked.
        QTest::qWait(50);
        // At rest the range is non-empty again and the value is zero.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!animated());
    }
}

void MainWindowTest::addressDroppedOrPastedPlays_data() {
    QTest::addColumn<bool>("drop");
    QTest::addRow("dropped link") << true;
    QTest::addRow("pasted into the list") << false;
}

// A network address dropped onto the window (a link from a browser) or
// pasted into the list with Ctrl+V is added and played as a file would be;
// it is never looked for on disk.
void MainWindowTest::addressDroppedOrPastedPlays() {
    QFETCH(bool, drop);
    QTemporaryDir dir;
    Rig r(dir);
    const QString address = "http://127.0.0.1:9/movies/clip.mp4";
    // Registered with the fake player, so the address loads without any network access.
    r.player().addMedia(address, 10 * kSecond);
    QVERIFY(r.show());
    if (drop) {
        QMimeData mime;
        mime.setUrls({QUrl(address)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &mime,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&r.mainWindow(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&r.mainWindow(), &event);
        QVERIFY(event.isAccepted());
    } else {
        // The trailing line end in the clipboard text must not end up in the entry.
        QGuiApplication::clipboard()->setText(address + "\n");
        auto* list = r.child<QWidget>("ListBox1");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(r.program().playlist().entries(), QStringList{address});
    QTRY_COMPARE_WITH_TIMEOUT(r.player().fileName(), address, 5000);
    // The label shows the address's last path segment, as it would for a file.
    QCOMPARE(r.child<QLabel>("lblPrgFilmei")->text(), QString("clip.mp4"));
    QVERIFY(r.dialogs.messages.isEmpty());
    if (drop)
        return;
    // An address that does not load fails as a load does; the next paste
    // adds after it.
    const QString gone = "https://127.0.0.1:9/gone.mp4";
    for (const QString& next : {gone, address}) {
        QGuiApplication::clipboard()->setText(next);
        QTest::keyClick(r.child<QWidget>("ListBox1"), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(r.settle());
    }
    // Entries keep paste order, and the same address may appear twice.
    QCOMPARE(r.program().playlist().entries(), QStringList({address, gone, address}));
    // The last paste is the one that plays, after the failed one.
    QCOMPARE(r.player().fileName(), address);
    QVERIFY(r.dialogs.messages.isEmpty());
}

void MainWindowTest::loadFailureSaysWhy_data() {
    // Each row pairs a load error from the fake player with the label text it should produce.
    QTest::addColumn<LoadError>("error");
    QTest::addColumn<QString>("label");
    QTest::newRow("failed") << LoadError::Failed << QString("secure.mp4 を読み込めません");
    QTest::newRow("certificate") << LoadError::Certificate
                                 << QString("secure.mp4 を読み込めません: 証明書を確認できません");
}

// The file-name label says why a load failed where the player can tell.
void MainWindowTest::loadFailureSaysWhy() {
    QFETCH(LoadError, error);
    QFETCH(QString, label);
    QTemporaryDir dir;
    Rig r(dir);
    QVERIFY(r.show());
    QVERIFY(test::writeFile(r.path("secure.mp4")));
    // The fake player fails this path with the row's error.
    r.player().failures.insert(r.path("secure.mp4"), error);
    r.program().commands().addAndPlay(r.path("secure.mp4"));
    QVERIFY(r.settle());
    QCOMPARE(r.child<QLabel>("lblPrgFilmei")->text(), label);
    QVERIFY(r.dialogs.messages.isEmpty());
}

// QTEST_MAIN creates the application and runs every test slot; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
