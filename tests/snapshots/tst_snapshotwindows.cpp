/*
 * Tests the program's snapshot windows and commands against fake players, a fake frame source, key
 * state, clipboard, clock and dialogs. It covers the layouts of the size dialog, the continuous
 * dialog and the chapter panel, and what their buttons do. It also checks how BusyState holds
 * input, timers and window closes, and which command each mouse button on the snap button runs.
 * Full chapter and continuous runs are driven through the main window, including cancelling or
 * closing the window mid-run. Modal dialogs are driven by zero-delay single-shot timers posted
 * before the call that opens them, with a guard timer that rejects the dialog if a case never
 * closes it.
 */
#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeFrameSource.h"
#include "FakeKeyState.h"
#include "FakeMediaPlayer.h"
#include "TestUtil.h"
#include "WindowRig.h"
#include "app/Session.h"
#include "forms/AboutWindow.h"
#include "forms/BusyState.h"
#include "forms/ChapterPanel.h"
#include "forms/ContinuousDialog.h"
#include "forms/MainWindow.h"
#include "forms/SnapshotSizeDialog.h"
#include "forms/ViewWindow.h"
#include "forms/Widgets.h"
#include "forms/widgets/DropDownNumber.h"
#include "snapshots/ContinuousRun.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;

namespace {

// One second in media units, so that `65 * kSecond` is the position a snapshot names 00:01:05 and
// the time box shows as 00:01:05.
constexpr MediaTime kSecond = kUnitsPerSecond;

// Looks up a descendant by object name and returns null when none matches, so callers that
// dereference the result rely on the name being present.
template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

// True only when stays-on-top and the close button are set and both minimize and maximize buttons
// are clear; any other window flags are not looked at.
bool onTopWithCloseBoxOnly(QWidget* w) {
    const Qt::WindowFlags f = w->windowFlags();
    return f.testFlag(Qt::WindowStaysOnTopHint) && f.testFlag(Qt::WindowCloseButtonHint) &&
           !f.testFlag(Qt::WindowMinimizeButtonHint) && !f.testFlag(Qt::WindowMaximizeButtonHint);
}

// The folder the rig's files go in, made before the rig.
struct TemporaryFolder {
    // Held in a base listed before WindowRig, so it is constructed first and its path exists when
    // WindowRig's constructor receives it; it is destroyed after the rig.
    QTemporaryDir dir;
};

// The program's windows with fake players, frame source, key state and
// clipboard, its files in a temporary folder.
struct SnapshotWindowRig : public TemporaryFolder, public WindowRig {
    // dir.path() is valid here because base classes are built in the order they are listed, and
    // TemporaryFolder comes first.
    SnapshotWindowRig() : WindowRig(dir.path()) {}

    // Plays a present clip of `seconds` at `position`.
    QString play(const QString& name, int seconds, MediaTime position) {
        // The file is written and given the same length on both the main and the snapshot fake
        // player before it is started. A later full-size, reduced or chapter shot then finds the
        // media on whichever player it asks. The position is set only after settle(), once the
        // start has been processed.
        const QString file = path(name);
        test::writeFile(file);
        player("MediaPlayer_main").addMedia(file, seconds * kSecond);
        player("MediaPlayer_snap").addMedia(file, seconds * kSecond);
        program().commands().addAndPlay(file);
        settle();
        player("MediaPlayer_main").setCurrentTime(position);
        return file;
    }

    // Sends only a press, with no release, so the button's command runs on the press of the chosen
    // mouse button.
    void press(const char* button, Qt::MouseButton mouseButton) {
        QTest::mousePress(child<PressButton>(button), mouseButton);
    }
};

} // namespace

// Each slot is one Qt Test case; a slot ending in _data supplies rows to the case of the same
// name, which then runs once per row.
class TestSnapshotWindows : public QObject {
    Q_OBJECT
private slots:
    void sizeDialogLayout();
    void sizeDialogCommands();
    void continuousDialogLayout();
    void continuousDialogStartsAt60();
    void chapterPanelLayout();
    void chapterPanelPicturesAndTimes();
    void chapterPanelCloseQuestion_data();
    void chapterPanelCloseQuestion();
    void busyStateHoldsInputAndTimers();
    void busyStateDeliversWherePointerWent();
    void snapButtonTable();
    void snapButtonWithoutFile();
    void chapterRunFillsPanel();
    void continuousRunInsideDialog();
    void cancelWhileLoadingAbandonsRun_data();
    void cancelWhileLoadingAbandonsRun();
    void closeDuringRunEndsItAfterPicture();
};

// Checks the size dialog built on a default SnapshotSize: its object name, title, fixed size,
// window flags, and each child's text and geometry.
void TestSnapshotWindows::sizeDialogLayout() {
    SnapshotSize size;
    SnapshotSizeDialog dialog(size);
    QCOMPARE(dialog.objectName(), QStringLiteral("Form6"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Velumo 縮小版スナップショットの大きさ設定"));
    QCOMPARE(dialog.size(), QSize(335, 107));
    QVERIFY(onTopWithCloseBoxOnly(&dialog));
    QCOMPARE(child<QLabel>(&dialog, "Label2")->text(),
             QStringLiteral("縮小版スナップショット画像の大きさを設定します"));
    QCOMPARE(child<QLabel>(&dialog, "Label2")->geometry(), QRect(8, 8, 289, 17));
    QCOMPARE(child<QLabel>(&dialog, "Label4")->geometry(), QRect(81, 45, 15, 17));
    // The two number boxes keep the names they have in the form; the tooltips tell width from
    // height.
    auto* width = child<DropDownNumber>(&dialog, "ctbHaba");
    auto* height = child<DropDownNumber>(&dialog, "ctbTaka");
    QCOMPARE(width->geometry(), QRect(16, 40, 57, 22));
    QCOMPARE(height->geometry(), QRect(96, 40, 57, 22));
    QCOMPARE(width->toolTip(), QStringLiteral("横"));
    QCOMPARE(height->toolTip(), QStringLiteral("縦"));
    for (DropDownNumber* box : {width, height}) {
        // Both boxes share the 50..1000 range that sizeDialogCommands later shows clamping to.
        QCOMPARE(box->minimum(), 50.0);
        QCOMPARE(box->maximum(), 1000.0);
    }
    QCOMPARE(child<QPushButton>(&dialog, "btnReset")->text(), QStringLiteral("リセット"));
    QCOMPARE(child<QPushButton>(&dialog, "btnReset")->geometry(), QRect(161, 40, 65, 22));
    QCOMPARE(child<QPushButton>(&dialog, "btnDef")->text(), QStringLiteral("デフォルト"));
    QCOMPARE(child<QPushButton>(&dialog, "btnDef")->pos(), QPoint(240, 40));
    QCOMPARE(child<QPushButton>(&dialog, "btnSettei")->text(), QStringLiteral("設定する"));
    QCOMPARE(child<QPushButton>(&dialog, "btnSettei")->geometry(), QRect(240, 70, 79, 22));
}

// Shown with the size in force; "デフォルト" and "リセット" only fill the
// boxes; "設定する" applies them; boxes keep to 50..1000.
void TestSnapshotWindows::sizeDialogCommands() {
    // The size in force is set before the dialog is built, so showing it must copy 640 x 360 into
    // the boxes.
    SnapshotSize state;
    state.set(640, 360);
    SnapshotSizeDialog dialog(state);
    dialog.show();
    QCOMPARE(dialog.widthBox()->value(), 640.0);
    QCOMPARE(dialog.heightBox()->value(), 360.0);

    // btnDef writes 500 x 320 into the boxes only; the state still reads 640 until btnSettei is
    // pressed.
    child<QPushButton>(&dialog, "btnDef")->click();
    QCOMPARE(dialog.widthBox()->value(), 500.0);
    QCOMPARE(dialog.heightBox()->value(), 320.0);
    QCOMPARE(state.width(), 640);
    // btnReset puts back the size in force, 640, not the defaults.
    child<QPushButton>(&dialog, "btnReset")->click();
    QCOMPARE(dialog.widthBox()->value(), 640.0);

    // Out-of-range entries are clamped: 2000 becomes 1000 and 10 becomes 50.
    dialog.widthBox()->setValue(2000);
    dialog.heightBox()->setValue(10);
    QCOMPARE(dialog.widthBox()->value(), 1000.0);
    QCOMPARE(dialog.heightBox()->value(), 50.0);
    // 120.5 sits between 120 and 121; applying it stores the even 120, and the dialog stays open
    // after btnSettei.
    dialog.heightBox()->setValue(120.5);
    child<QPushButton>(&dialog, "btnSettei")->click();
    QCOMPARE(state.width(), 1000);
    QCOMPARE(state.height(), 120); // halves to even
    QVERIFY(dialog.isVisible());

    // Defaults then closing leaves the size as it was; the next showing
    // resets to the size in force.
    child<QPushButton>(&dialog, "btnDef")->click();
    // Closing throws away the unapplied defaults; the state keeps the 1000 applied before.
    dialog.close();
    QCOMPARE(state.width(), 1000);
    // A new showing refills the boxes from the state, so 1000 is shown rather than the 500 left in
    // the box.
    dialog.show();
    QCOMPARE(dialog.widthBox()->value(), 1000.0);
    // btnReset now returns to the newly applied 1000 x 120, not to the first 640 x 360.
    child<QPushButton>(&dialog, "btnDef")->click();
    child<QPushButton>(&dialog, "btnReset")->click();
    QCOMPARE(dialog.widthBox()->value(), 1000.0);
    QCOMPARE(dialog.heightBox()->value(), 120.0);
}

// Checks the continuous dialog's object name, title, size, flags, labels, combo box and buttons.
void TestSnapshotWindows::continuousDialogLayout() {
    ContinuousDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("Form4"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Velumo 連続スナップショット"));
    QCOMPARE(dialog.size(), QSize(454, 90));
    QVERIFY(onTopWithCloseBoxOnly(&dialog));
    struct Expect {
        const char* name;
        QString text;
        QPoint pos;
    };
    // One row per label: object name, expected text and position.
    const QList<Expect> labels = {
        {"Label2",
         QStringLiteral("時間間隔が短いと大量のスナップ画像ファイルが作成されますが、いいですか？"),
         {16, 8}},
        {"Label1", QStringLiteral("連続スナップ時間間隔"), {16, 35}},
        {"Label3",
         QStringLiteral("連続スナップを中止するときは、[ESC]キーを長押ししてください。"),
         {16, 62}},
    };
    for (const Expect& e : labels) {
        auto* label = child<QLabel>(&dialog, e.name);
        QVERIFY(label);
        QCOMPARE(label->text(), e.text);
        QCOMPARE(label->pos(), e.pos);
        // The first font family must be the named one, and at least one more family must follow
        // it.
        QCOMPARE(label->font().families().value(0), QStringLiteral("BIZ UDPGothic"));
        QVERIFY(label->font().families().size() > 1);
    }
    // Only the Escape hint label is checked for a stylesheet naming yellow.
    QVERIFY(child<QLabel>(&dialog, "Label3")->styleSheet().contains(QStringLiteral("yellow")));
    QCOMPARE(child<QComboBox>(&dialog, "ComboBox1")->geometry(), QRect(144, 32, 81, 22));
    QCOMPARE(child<QPushButton>(&dialog, "Button1")->text(), QStringLiteral("はい (スナップ作成)"));
    QCOMPARE(child<QPushButton>(&dialog, "Button1")->geometry(), QRect(233, 33, 105, 22));
    QCOMPARE(child<QPushButton>(&dialog, "Button2")->text(), QStringLiteral("キャンセル"));
    QCOMPARE(child<QPushButton>(&dialog, "Button2")->pos(), QPoint(346, 33));
}

// Six intervals, 60 s on every opening, also after a change and a cancel.
void TestSnapshotWindows::continuousDialogStartsAt60() {
    // exec() runs a local event loop, and each zero-delay timer posted just before it runs inside
    // that loop while the dialog is open.
    ContinuousDialog dialog;
    QSignalSpy runs(&dialog, &ContinuousDialog::runRequested);
    auto* box = child<QComboBox>(&dialog, "ComboBox1");
    // First opening: six items with index 2 (60 s) selected; picking index 4 reads 300 s, and then
    // Button2 cancels.
    QTimer::singleShot(0, &dialog, [&] {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        QCOMPARE(items, (QStringList{"10秒おき", "30秒おき", "60秒おき", "180秒おき", "300秒おき",
                                     "600秒おき"}));
        QCOMPARE(dialog.intervalSeconds(), 60);
        box->setCurrentIndex(4);
        QCOMPARE(dialog.intervalSeconds(), 300);
        child<QPushButton>(&dialog, "Button2")->click();
    });
    // A cancelled dialog returns Rejected and emits no runRequested.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(runs.count(), 0);

    // Second opening: the combo is back at index 2 (60 s) even though 300 s was picked before the
    // cancel.
    QTimer::singleShot(0, &dialog, [&] {
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(dialog.intervalSeconds(), 60);
        box->setCurrentIndex(0);
        child<QPushButton>(&dialog, "Button1")->click();
        // accept() ends exec() whether or not Button1's click had already closed the dialog.
        dialog.accept();
    });
    dialog.exec();
    QCOMPARE(runs.count(), 1);
    // runRequested carries the chosen interval in seconds as its first argument: index 0 gives 10.
    QCOMPARE(runs.first().first().toInt(), 10);
}

// Checks the chapter panel's frame, toolbar, save button, status bar, image area, memo, and the
// grid of twenty thumbnail views.
void TestSnapshotWindows::chapterPanelLayout() {
    ChapterPanel panel(nullptr, QLocale::c());
    QCOMPARE(panel.objectName(), QStringLiteral("Form5"));
    QCOMPARE(panel.windowTitle(),
             QStringLiteral("Velumo チャプターパネル") + QChar(0x3000) +
                 QStringLiteral("サムネイルクリックでそのチャプターへスキップ"));
    QCOMPARE(panel.size(), QSize(650, 490));
    QVERIFY(onTopWithCloseBoxOnly(&panel));
    QCOMPARE(child<QWidget>(&panel, "ToolBar1")->geometry(), QRect(0, 0, 650, 25));
    auto* save = child<QPushButton>(&panel, "btnImageHozon");
    QCOMPARE(save->text(), QStringLiteral("画像として保存"));
    // The save button starts 5 pixels above the toolbar and is 30 high, so it overlaps the
    // toolbar's 25-pixel height.
    QCOMPARE(save->geometry(), QRect(0, -5, 105, 30));
    QCOMPARE(save->toolTip(),
             QStringLiteral("このチャプターパネルを1枚の画像として保存します(スキップ情報は保存され"
                            "ません)"));
    auto* status = child<QStatusBar>(&panel, "StatusBar1");
    QCOMPARE(status->height(), 24);
    QVERIFY(status->isSizeGripEnabled());
    QCOMPARE(panel.imagePanel()->objectName(), QStringLiteral("pnlImage"));
    QCOMPARE(panel.imagePanel()->geometry(), QRect(0, 25, 650, 441));
    auto* memo = child<QPlainTextEdit>(&panel, "Memo1");
    QCOMPARE(memo->parentWidget(), panel.imagePanel());
    // The memo is a child of the image area but sits at x 680, beyond the area's 650-pixel width.
    QCOMPARE(memo->geometry(), QRect(680, 8, 201, 417));
    for (int n = 1; n <= 20; ++n) {
        auto* view = child<QWidget>(panel.imagePanel(), qPrintable(QStringLiteral("img%1").arg(n)));
        QVERIFY(view);
        // Five columns of 130 and rows of 110, numbered from 1. For example n = 7 gives index 6,
        // which is column 1, row 1, so QRect(130, 110, 130, 110).
        QCOMPARE(view->geometry(), QRect(130 * ((n - 1) % 5), 110 * ((n - 1) / 5), 130, 110));
    }
}

// Pictures fit their views with proportions kept; times become lines read
// back from the list; a click reports the view's number; the grid is read
// from the panel as shown.
void TestSnapshotWindows::chapterPanelPicturesAndTimes() {
    // German uses a decimal comma, so the time lines show whether the panel's locale is used.
    QLocale german(QLocale::German, QLocale::Germany);
    ChapterPanel panel(nullptr, german);
    QSignalSpy clicks(&panel, &ChapterPanel::thumbnailClicked);
    QImage wide(500, 320, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int i = 0; i < 7; ++i)
        panel.setPicture(i, wide, 28.5f * static_cast<float>(i + 1));
    QCOMPARE(panel.timeLines().size(), 7);
    QCOMPARE(panel.timeLines().at(6), QStringLiteral("199,5"));
    // clearTimes empties the time lines only; the next setPicture adds a single line, 1.25 written
    // as "1,25".
    panel.clearTimes();
    QVERIFY(panel.timeLines().isEmpty());
    panel.setPicture(0, wide, 1.25f);
    QCOMPARE(panel.timeLines(), QStringList{QStringLiteral("1,25")});

    auto* img7 = child<QWidget>(&panel, "img7");
    // Views are numbered from 1 in the click signal, while setPicture takes 0-based indexes: img7
    // reports 7.
    QTest::mouseClick(img7, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().toInt(), 7);

    const QImage grid = panel.gridPicture();
    // The grid image is 5 × 130 by 4 × 110, so it does not include the image area's 441st row.
    QCOMPARE(grid.size(), QSize(650, 440));
    // img7 (row 2, column 2): 500 x 320 fitted into 130 x 110 is 130 x 83,
    // centred: red in the middle, not at the top edge.
    QCOMPARE(grid.pixelColor(130 + 65, 110 + 55), QColor(Qt::red));
    // A 500 x 320 picture fitted into 130 x 110 is about 83 high, leaving (110 − 83) / 2 ≈ 13
    // pixels above it. The point 3 pixels down is therefore background, and the point 20 pixels
    // down is picture.
    QVERIFY(grid.pixelColor(130 + 65, 110 + 3) != QColor(Qt::red));
    QVERIFY(grid.pixelColor(130 + 65, 110 + 20) == QColor(Qt::red));
    // img20 has no picture.
    QVERIFY(grid.pixelColor(4 * 130 + 65, 3 * 110 + 55) != QColor(Qt::red));
}

// Each row gives the answer the fake dialog returns to the close question, and whether the panel
// should still be visible afterwards.
void TestSnapshotWindows::chapterPanelCloseQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("yes") << int(MessageButton::Yes) << false;
    QTest::newRow("no") << int(MessageButton::No) << true;
}

void TestSnapshotWindows::chapterPanelCloseQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, staysOpen);
    FakeDialogs dialogs;
    // A single queued answer, used by the one confirmation that closing asks.
    dialogs.answers = {MessageButton(answer)};
    ChapterPanel panel(&dialogs, QLocale::c());
    QImage picture(50, 50, QImage::Format_RGB32);
    picture.fill(Qt::green);
    panel.setPicture(0, picture, 3.0f);
    panel.showPanel();
    // Closing a panel that has a picture asks for confirmation with Yes as the default button; Yes
    // closes the panel and No keeps it open.
    panel.close();
    QCOMPARE(panel.isVisible(), staysOpen);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages.first().kind, MessageKind::Confirmation);
    QCOMPARE(dialogs.messages.first().text,
             QStringLiteral("チャプターパネルを閉じますがいいですか？"));
    QCOMPARE(dialogs.messages.first().buttons,
             (QList<MessageButton>{MessageButton::Yes, MessageButton::No}));
    QCOMPARE(dialogs.messages.first().defaultButton, MessageButton::Yes);
    // Whatever the answer, the picture and its time line survive the close; 3.0 in the C locale is
    // written "3".
    QCOMPARE(panel.picture(0), picture);
    QCOMPARE(panel.timeLines(), QStringList{"3"});
}

// BusyState gets the timers it may hold: the active one is stopped on entry, and the never-started
// one must stay stopped on exit.
void TestSnapshotWindows::busyStateHoldsInputAndTimers() {
    QTimer running;
    running.start(100000);
    QTimer idle;
    BusyState busy({&running, &idle});
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("b"), &window);
    auto* edit = new QLineEdit(&window);
    edit->move(0, 40);
    window.show();
    QSignalSpy pressed(button, &QPushButton::pressed);

    busy.enter();
    // Entries nest, so it takes two leave() calls to release the state.
    busy.enter();
    QVERIFY(!running.isActive());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("abc"));
    // While held, clicks, typed keys and Escape all have no effect: no press signal fires and the
    // edit stays empty.
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(pressed.count(), 0);
    QVERIFY(edit->text().isEmpty());
    QSignalSpy closeHeld(&busy, &BusyState::closeHeld);
    window.close(); // asked by the program: held until the state is left
    // A second close while held emits closeHeld no more; the spy still counts one.
    window.close();
    QVERIFY(window.isVisible());
    QCOMPARE(closeHeld.size(), 1);
    QCOMPARE(closeHeld.first().first().value<QWidget*>(), &window);
    // One leave() for two entries keeps the state held and the timer stopped.
    busy.leave();
    QVERIFY(busy.held());
    QVERIFY(!running.isActive());

    // The last leave() restarts only the timer that was running on entry and removes the wait
    // cursor.
    busy.leave();
    QVERIFY(!busy.held());
    QVERIFY(running.isActive());
    QVERIFY(!idle.isActive());
    QVERIFY(!QApplication::overrideCursor());
    // The held close is carried out after the state ends rather than at once, so the test waits
    // for it.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    // Once released, input reaches the button again.
    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
}

// The pointer leaving the list or the dial while the state is held: once
// it ends the list preview stops and the dial loses its hover look.
void TestSnapshotWindows::busyStateDeliversWherePointerWent() {
    // The rig's list preview player gets a 100-second clip so that hovering a list entry can start
    // it; the BusyState here holds no timers.
    SnapshotWindowRig rig;
    const QString clip = rig.dir.filePath(QStringLiteral("clip.mp4"));
    test::writeFile(clip);
    rig.player("MediaPlayer_pre").addMedia(clip, 100 * kSecond);
    QVERIFY(rig.show());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.mainWindow()));
    rig.program().playlist().setEntries({clip});
    BusyState busy({});
    auto* dial = child<VolumeDial>(&rig.mainWindow(), "Pie1");
    auto* list = child<QListView>(&rig.mainWindow(), "ListBox1");
    auto* timeBox = child<QWidget>(&rig.mainWindow(), "edNow");
    FakeMediaPlayer& preview = rig.player("MediaPlayer_pre");

    // Within the window: from the dial to another control.
    QTest::mouseMove(dial);
    // Hover takes event delivery, so the test waits for the dial to show it before entering the
    // held state.
    QTRY_VERIFY_WITH_TIMEOUT(dial->hovered(), 5000);
    busy.enter();
    // Moving to another control while held leaves the dial hovered, because the move is not
    // delivered yet.
    QTest::mouseMove(timeBox);
    QCoreApplication::processEvents();
    QVERIFY(dial->hovered());
    busy.leave();
    // When the state ends, the pointer's new place is acted on and the dial loses its hover look.
    QTRY_VERIFY_WITH_TIMEOUT(!dial->hovered(), 5000);

    // Out of the window, from the list's first entry.
    // Entries are wider than the list: a point near their left end.
    const QPoint entry(20, list->visualRect(list->model()->index(0, 0)).center().y());
    // Hovering the first entry starts the preview, which must be playing before the held state
    // begins.
    QTest::mouseMove(list->viewport(), entry);
    QTRY_COMPARE_WITH_TIMEOUT(preview.state(), MediaState::Playing, 5000);
    busy.enter();
    QEvent left(QEvent::Leave);
    // A synthetic Leave sent to the window handle stands for the pointer leaving the window.
    QCoreApplication::sendEvent(rig.mainWindow().windowHandle(), &left);
    QCoreApplication::processEvents();
    // While held, the leave is not acted on, so the preview goes on playing.
    QCOMPARE(preview.state(), MediaState::Playing);
    busy.leave();
    // After leave(), the preview is stopped and unloaded: the player is Unavailable, its file name
    // is empty and listPreview has nothing loaded.
    QTRY_COMPARE_WITH_TIMEOUT(preview.state(), MediaState::Unavailable, 5000);
    QVERIFY(preview.fileName().isEmpty());
    QVERIFY(rig.program().listPreview().loadedFile().isEmpty());

    // Back over the list while held: the move is delivered and the entry
    // plays again.
    busy.enter();
    // A move back over the entry while held changes nothing until leave(), and then the entry
    // plays again.
    QTest::mouseMove(list->viewport(), entry + QPoint(5, 0));
    QCoreApplication::processEvents();
    QCOMPARE(preview.state(), MediaState::Unavailable);
    busy.leave();
    QTRY_COMPARE_WITH_TIMEOUT(preview.state(), MediaState::Playing, 5000);
}

// Left: full size at the main view's size; right: reduced; middle: the
// size dialog; the transport timer held while a picture is awaited.
void TestSnapshotWindows::snapButtonTable() {
    // A 600-second clip at 65 s, so both snapshot names and the time box read 00:01:05.
    SnapshotWindowRig rig;
    QVERIFY(rig.show());
    rig.play(QStringLiteral("clip.mp4"), 600, 65 * kSecond);
    QVERIFY(rig.program().timers().transport.isActive());
    bool timerHeld = false;
    // Runs as each frame is requested and records whether the transport timer was stopped at that
    // moment.
    rig.frames.onStart = [&](const IFrameSource::Request&) {
        timerHeld = !rig.program().timers().transport.isActive();
    };

    // The size dialog is opened first so the test can see that a left press hides it.
    rig.sizeDialog().show();
    rig.press("btnSnap", Qt::LeftButton);
    QVERIFY(!rig.sizeDialog().isVisible());
    // The saved-file message comes after the frame is delivered, so the test waits for it; by then
    // the transport timer is running again.
    QTRY_COMPARE_WITH_TIMEOUT(rig.dialogs.messages.size(), 1, 5000);
    QVERIFY(timerHeld);
    QVERIFY(rig.program().timers().transport.isActive());
    QCOMPARE(rig.frames.requests.last().player, &rig.player("MediaPlayer_main"));
    auto* mainView = child<QWidget>(&rig.mainWindow(), "MediaPlayerControl_main");
    // A full-size shot asks the main player for a frame at the main view's current size.
    QCOMPARE(rig.frames.requests.last().size, mainView->size());
    QVERIFY(QFile::exists(rig.dir.filePath("_GENSUN/clip_00-01-05.jpg")));
    QCOMPARE(child<QLineEdit>(&rig.mainWindow(), "edNow")->text(), QStringLiteral("00:01:05"));

    rig.program().playlist().select(0);
    // A right press asks the snapshot player for a reduced frame at the default 500 x 320 and
    // writes it to _SNAP.
    rig.press("btnSnap", Qt::RightButton);
    QTRY_COMPARE_WITH_TIMEOUT(rig.dialogs.messages.size(), 2, 5000);
    QCOMPARE(rig.frames.requests.last().player, &rig.player("MediaPlayer_snap"));
    QCOMPARE(rig.frames.requests.last().size, QSize(500, 320));
    QVERIFY(QFile::exists(rig.dir.filePath("_SNAP/clip_00-01-05.jpg")));

    // A middle press only opens the size dialog; no third frame is requested.
    rig.press("btnSnap", Qt::MiddleButton);
    QVERIFY(rig.sizeDialog().isVisible());
    QCOMPARE(rig.frames.requests.size(), 2);
}

// With no file started, left and right presses request nothing and show no message or error; the
// middle press still opens the size dialog.
void TestSnapshotWindows::snapButtonWithoutFile() {
    SnapshotWindowRig rig;
    QVERIFY(rig.show());
    rig.press("btnSnap", Qt::LeftButton);
    rig.press("btnSnap", Qt::RightButton);
    QCoreApplication::processEvents();
    QVERIFY(rig.frames.requests.isEmpty());
    QVERIFY(rig.dialogs.messages.isEmpty());
    QVERIFY(rig.dialogs.errors.isEmpty());
    rig.press("btnSnap", Qt::MiddleButton);
    QVERIFY(rig.sizeDialog().isVisible());
}

// A right click on Chapt fills the panel and shows it; the panel's image
// area, hidden when a new file starts, comes back; a thumbnail click seeks.
void TestSnapshotWindows::chapterRunFillsPanel() {
    SnapshotWindowRig rig;
    QVERIFY(rig.show());
    const QString clip = rig.play(QStringLiteral("clip.mp4"), 210, 0);
    rig.program().playlist().select(0);
    // Hiding the image area first shows that a chapter run brings it back.
    rig.chapterPanel().imagePanel()->hide();

    rig.press("btnChap", Qt::RightButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.chapterPanel().isVisible(), 5000);
    QVERIFY(rig.chapterPanel().imagePanel()->isVisible());
    QCOMPARE(rig.frames.requests.size(), 20);
    QCOMPARE(rig.chapterPanel().timeLines().size(), 20);
    QCOMPARE(rig.chapterPanel().timeLines().first(), QStringLiteral("10"));
    // The clipboard holds the last picture, index 19, and the snapshot player is unloaded after
    // the run.
    QCOMPARE(rig.clipboard.image(), rig.chapterPanel().picture(19));
    QVERIFY(rig.player("MediaPlayer_snap").fileName().isEmpty());

    QTest::mouseClick(child<QWidget>(&rig.chapterPanel(), "img7"), Qt::LeftButton);
    QCOMPARE(rig.player("MediaPlayer_main").currentTime(), 70 * kSecond);

    // The save writes the grid the panel shows.
    auto* save = child<QPushButton>(&rig.chapterPanel(), "btnImageHozon");
    // Saving writes exactly one file into _CHAP and reports it with a message.
    QTest::mouseClick(save, Qt::LeftButton);
    const QDir chap(rig.dir.filePath("_CHAP"));
    QCOMPARE(chap.entryList(QDir::Files).size(), 1);
    QCOMPARE(rig.dialogs.messages.last().text,
             QStringLiteral("チャプターパネルを画像として保存しました"));

    // A new file hides the thumbnails until the next chapter run; a save
    // then writes nothing and says so.
    rig.program().commands().startEntry(0);
    // Starting the entry again hides the thumbnails and empties the grid picture.
    QVERIFY(rig.settle());
    QVERIFY(!rig.chapterPanel().imagePanel()->isVisible());
    QVERIFY(!rig.chapterPanel().showsThumbnails());
    QVERIFY(rig.chapterPanel().gridPicture().isNull());
    rig.clock.time = rig.clock.time.addSecs(5);
    // The message count is taken first: a save with no thumbnails adds one Information message and
    // writes no file, so _CHAP still holds one.
    const qsizetype messages = rig.dialogs.messages.size();
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(rig.dialogs.messages.size(), messages + 1);
    QCOMPARE(rig.dialogs.messages.last().kind, MessageKind::Information);
    QCOMPARE(rig.dialogs.messages.last().text,
             QStringLiteral("保存するチャプター画像がありません"));
    QCOMPARE(chap.entryList(QDir::Files).size(), 1);
    QVERIFY(rig.dialogs.errors.isEmpty());
    Q_UNUSED(clip);
}

// The run goes on inside the dialog's modal state, which it closes at the
// end; Escape read before each shot.
void TestSnapshotWindows::continuousRunInsideDialog() {
    SnapshotWindowRig rig;
    QVERIFY(rig.show());
    rig.play(QStringLiteral("clip.mp4"), 100, 5 * kSecond);
    rig.program().playlist().select(0);
    // The fake key state reports Escape from its fourth read. Escape is read before each shot, so
    // three shots are taken.
    rig.keys.escapeFromRead = 4;
    bool dialogShownDuringRun = true;
    // Records whether the continuous dialog was visible at every frame request, proving the run
    // happens inside its modal state.
    rig.frames.onStart = [&](const IFrameSource::Request&) {
        dialogShownDuringRun = dialogShownDuringRun && rig.continuousDialog().isVisible();
    };
    // Runs in the dialog's modal loop: it picks the 10-second interval and presses the yes button.
    QTimer::singleShot(0, &rig.continuousDialog(), [&] {
        child<QComboBox>(&rig.continuousDialog(), "ComboBox1")->setCurrentIndex(0);
        child<QPushButton>(&rig.continuousDialog(), "Button1")->click();
    });
    // If the dialog is still open after 10 s, the guard rejects it so the case cannot hang;
    // guard.isActive() afterwards shows the guard never fired.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &rig.continuousDialog(), &QDialog::reject);
    guard.start(10000);
    // A left press on btnChap opens the continuous dialog modally and returns only after the
    // dialog has closed.
    rig.press("btnChap", Qt::LeftButton);
    QVERIFY(guard.isActive());
    QVERIFY(!rig.continuousDialog().isVisible());
    QVERIFY(dialogShownDuringRun);
    QDir renzok(rig.dir.filePath("_RENZOK"));
    // The shots fall at 15, 25 and 35 s: the 5-second start plus each 10-second step.
    QCOMPARE(renzok.entryList(QDir::Files),
             (QStringList{"clip_00-00-15.jpg", "clip_00-00-25.jpg", "clip_00-00-35.jpg"}));
}

// The dialog is cancelled either with its Button2 or with the Escape key.
void TestSnapshotWindows::cancelWhileLoadingAbandonsRun_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

// The yes button starts the run, and the dialog is cancelled while the
// run's entry still loads: no shot is taken, the snapshot player is left
// empty and no input or timer is held.
void TestSnapshotWindows::cancelWhileLoadingAbandonsRun() {
    QFETCH(bool, escape);
    SnapshotWindowRig rig;
    QVERIFY(rig.show());
    rig.play(QStringLiteral("clip.mp4"), 100, 5 * kSecond);
    rig.program().playlist().select(0);
    FakeMediaPlayer& snapshotPlayer = rig.player("MediaPlayer_snap");
    bool loadingWhenCancelled = false;
    // Inside the modal loop, Button1 starts the run, which begins a load on the snapshot player;
    // the cancel comes while that load is still pending.
    QTimer::singleShot(0, &rig.continuousDialog(), [&] {
        child<QPushButton>(&rig.continuousDialog(), "Button1")->click();
        loadingWhenCancelled = snapshotPlayer.loadPending();
        if (escape)
            QTest::keyClick(&rig.continuousDialog(), Qt::Key_Escape);
        else
            child<QPushButton>(&rig.continuousDialog(), "Button2")->click();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &rig.continuousDialog(), &QDialog::reject);
    guard.start(10000);
    rig.press("btnChap", Qt::LeftButton);
    QVERIFY(guard.isActive());
    QVERIFY(loadingWhenCancelled);
    QVERIFY(!rig.continuousDialog().isVisible());

    // Time for the load to have answered and a run to have begun.
    QTest::qWait(200);
    // After the load has had time to answer: no frame was requested, the run is not running and
    // the busy state is not held.
    QVERIFY(rig.frames.requests.isEmpty());
    QVERIFY(!rig.program().run().running());
    QVERIFY(!rig.program().busy().held());
    // The snapshot player is empty with no pending load, and no _RENZOK folder was made.
    QVERIFY(snapshotPlayer.fileName().isEmpty());
    QVERIFY(!snapshotPlayer.loadPending());
    QVERIFY(!QDir(rig.dir.filePath("_RENZOK")).exists());
    QVERIFY(rig.dialogs.errors.isEmpty());
    QVERIFY(rig.program().timers().transport.isActive());
}

// The main window is closed (by a later start, say) while a continuous run
// takes its third picture: that picture is written, no other is taken, and
// the window then closes.
void TestSnapshotWindows::closeDuringRunEndsItAfterPicture() {
    SnapshotWindowRig rig;
    QVERIFY(rig.show());
    rig.play(QStringLiteral("clip.mp4"), 100, 5 * kSecond);
    rig.program().playlist().select(0);
    // Session::closed marks the moment the held window close has actually been carried out.
    QSignalSpy closed(&rig.program().session(), &Session::closed);
    // The main window is closed during the third frame request, while that picture is still
    // awaited.
    rig.frames.onStart = [&](const IFrameSource::Request&) {
        if (rig.frames.requests.size() == 3)
            rig.mainWindow().close();
    };
    QTimer::singleShot(0, &rig.continuousDialog(), [&] {
        child<QComboBox>(&rig.continuousDialog(), "ComboBox1")->setCurrentIndex(0);
        child<QPushButton>(&rig.continuousDialog(), "Button1")->click();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &rig.continuousDialog(), &QDialog::reject);
    guard.start(10000);
    rig.press("btnChap", Qt::LeftButton);
    QVERIFY(guard.isActive());
    // The session closes once the run has ended after writing the third picture; only three frames
    // were requested.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
    QVERIFY(!rig.mainWindow().isVisible());
    QCOMPARE(rig.frames.requests.size(), 3);
    QDir renzok(rig.dir.filePath("_RENZOK"));
    QCOMPARE(renzok.entryList(QDir::Files),
             (QStringList{"clip_00-00-15.jpg", "clip_00-00-25.jpg", "clip_00-00-35.jpg"}));
    QVERIFY(!rig.program().run().running());
}

QTEST_MAIN(TestSnapshotWindows)
#include "tst_snapshotwindows.moc"
