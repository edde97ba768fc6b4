/*
 * Drives the main window's level bars, volume dial, view button and hover previews on fake players
 * and a fake meter. Events go straight to widgets through sendEvent, so their handlers run at
 * once, while loads and seeks that the fakes answer from the event loop are awaited with QTRY or
 * loadPending().
 */
#include "FakeAudioMeter.h"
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

#include <QCursor>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace velumo;

namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;

// The program's windows on fake players and a fake meter (none when
// `withMeter` is false). a.mp4 (600 s) and b.mp4 (10 s) are real files every
// player knows.
class Rig : public WindowRig {
public:
    explicit Rig(const QTemporaryDir& dir, bool withMeter = true)
        : WindowRig(dir.path(), {QString(), QLocale::c(), QString(), withMeter}) {
        for (const char* name : {"a.mp4", "b.mp4"})
            test::writeFile(path(name));
        // Only players that Program has already made at this point get the two media; a player
        // made later would know neither path.
        for (FakeMediaPlayer* p : backend.players) {
            p->addMedia(path("a.mp4"), 600 * kSecond);
            p->addMedia(path("b.mp4"), 10 * kSecond);
        }
    }
};

void sendMove(QWidget* w, QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void sendEnter(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w, &e);
}

void sendLeave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestDialAndPreviews : public QObject {
    Q_OBJECT

private slots:
    void levelBarsFollowTheMeterAndRestWhileSilent();
    void withoutMeterTheBarsStayEmpty();
    void dialWheelTurnsDialAndVolume();
    void viewButtonPlacesTheWindowAtThePointer();
    void listHoverPreviewsTheEntryUnderThePointer();
    void barHoverPreviewsOnlyWhileTheViewWindowIsOpen();
};

// Meter levels 0.5 and 0.25 show as bar values 50 and 25, on a 0 to 100 scale. Once the levels are
// empty the bars fall to 0 and the meter is watched, not polled: the read count must not grow over
// 350 ms.
void TestDialAndPreviews::levelBarsFollowTheMeterAndRestWhileSilent() {
    QTemporaryDir dir;
    Rig rig(dir);
    rig.meter.setLevels({0.5f, 0.25f});
    auto* left = rig.child<QProgressBar>("pbarVolL");
    auto* right = rig.child<QProgressBar>("pbarVolR");
    QTRY_COMPARE_WITH_TIMEOUT(left->value(), 50, 3000);
    QCOMPARE(right->value(), 25);
    rig.meter.setLevels({});
    QTRY_COMPARE_WITH_TIMEOUT(left->value(), 0, 3000);
    QCOMPARE(right->value(), 0);

    // Silent: the meter timer rests and nothing reads the meter.
    QTRY_VERIFY_WITH_TIMEOUT(rig.meter.watching(), 3000);
    const int reads = rig.meter.reads;
    QTest::qWait(350);
    QCOMPARE(rig.meter.reads, reads);

    // Sound wakes it.
    rig.meter.setLevels({0.75f, 0.5f});
    // New levels 0.75 and 0.5 give 75 and 50, and more than two further reads show that polling
    // has resumed.
    QTRY_COMPARE_WITH_TIMEOUT(left->value(), 75, 3000);
    QCOMPARE(right->value(), 50);
    QTRY_VERIFY_WITH_TIMEOUT(rig.meter.reads > reads + 2, 3000);
}

void TestDialAndPreviews::withoutMeterTheBarsStayEmpty() {
    QTemporaryDir dir;
    Rig rig(dir, false);
    QTest::qWait(350);
    QCOMPARE(rig.child<QProgressBar>("pbarVolL")->value(), 0);
    QCOMPARE(rig.child<QProgressBar>("pbarVolR")->value(), 0);
}

void TestDialAndPreviews::dialWheelTurnsDialAndVolume() {
    QTemporaryDir dir;
    Rig rig(dir);
    // A file is played first because the fake player reports volume 1 whatever was set while it
    // holds no media.
    QVERIFY(rig.show());
    rig.program().commands().addAndPlay(rig.path("a.mp4"));
    QVERIFY(rig.settle());
    auto* dial = rig.child<VolumeDial>("Pie1");
    // One wheel notch (delta -120) with Shift held, sent straight to the dial.
    QWheelEvent e(QPointF(25, 25), dial->mapToGlobal(QPointF(25, 25)), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dial, &e);
    // From 0 (the angle at start, whatever the dial showed) up 30 degrees.
    QCOMPARE(rig.program().volume().dialAngle(), 30.0f);
    QCOMPARE(dial->rotation(), 30.0f);
    // The volume is the angle over a 270 degree sweep: 30 / 270 is about 0.111, in both the player
    // and VolumeControl.
    QCOMPARE(rig.player("MediaPlayer_main").volume(), 30.0f / 270.0f);
    QCOMPARE(rig.program().volume().level(), 30.0f / 270.0f);
}

// A right click must not open the view window; a left click opens it at 300 by 200 with its
// top-left at the pointer, and a second left click while it is open moves it to the new pointer
// position.
void TestDialAndPreviews::viewButtonPlacesTheWindowAtThePointer() {
    QTemporaryDir dir;
    Rig rig(dir);
    QCursor::setPos(100, 200);
    // Where setPos has no effect the position checks could not hold, so the test is skipped.
    if (QCursor::pos() != QPoint(100, 200))
        QSKIP("this platform does not let a test place the pointer");
    auto* view = rig.child<QPushButton>("btnView");
    QTest::mouseClick(view, Qt::RightButton);
    QVERIFY(!rig.viewWindow().isVisible());
    QTest::mouseClick(view, Qt::LeftButton);
    QVERIFY(rig.viewWindow().isVisible());
    QCOMPARE(rig.viewWindow().pos(), QPoint(100, 200));
    QCOMPARE(rig.viewWindow().windowTitle(), QStringLiteral("Velumo ビューパネル"));
    QCOMPARE(rig.viewWindow().size(), QSize(300, 200));
    // Pressed again while open: moved to the pointer.
    QCursor::setPos(300, 150);
    QTest::mouseClick(view, Qt::LeftButton);
    QCOMPARE(rig.viewWindow().pos(), QPoint(300, 150));
}

// Hovering an entry makes the pre player load it muted and playing and puts its name in edPRev;
// the next entry loads that one, a move below the last entry loads nothing, and leaving drops the
// preview.
void TestDialAndPreviews::listHoverPreviewsTheEntryUnderThePointer() {
    QTemporaryDir dir;
    Rig rig(dir);
    rig.program().playlist().setEntries({rig.path("a.mp4"), rig.path("b.mp4")});
    auto* list = rig.child<QListView>("ListBox1");
    // The list is resized so that both rows have real rectangles; visualRect gives them in
    // viewport coordinates, which is why the moves go to the viewport.
    list->resize(300, 200);
    FakeMediaPlayer& pre = rig.player("MediaPlayer_pre");
    auto* name = rig.child<QLineEdit>("edPRev");
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect second = list->visualRect(list->model()->index(1, 0));

    sendEnter(list);
    sendMove(list->viewport(), first.center());
    sendMove(list->viewport(), first.center() + QPoint(3, 1));
    // The load is answered from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!pre.loadPending(), 5000);
    QCOMPARE(pre.loads, QStringList{rig.path("a.mp4")});
    QCOMPARE(pre.volume(), 0.0f);
    QCOMPARE(pre.state(), MediaState::Playing);
    QCOMPARE(name->text(), QStringLiteral("a.mp4"));
    QCOMPARE(name->toolTip(), QStringLiteral("a.mp4"));
    sendMove(list->viewport(), second.center());
    QCOMPARE(pre.loads, (QStringList{rig.path("a.mp4"), rig.path("b.mp4")}));
    QCOMPARE(rig.program().listPreview().loadedFile(), rig.path("b.mp4"));
    // Below the last entry: nothing changes.
    sendMove(list->viewport(), QPoint(5, 190));
    QCOMPARE(pre.loads.count(), 2);
    sendLeave(list);
    // This is checked straight after the leave, so dropping the preview must not wait for the
    // event loop.
    QCOMPARE(pre.state(), MediaState::Unavailable);
    QVERIFY(rig.program().listPreview().loadedFile().isEmpty());
}

// The sub player previews the selected playlist entry under the main progress bar, but only while
// the view window is shown.
void TestDialAndPreviews::barHoverPreviewsOnlyWhileTheViewWindowIsOpen() {
    QTemporaryDir dir;
    Rig rig(dir);
    QVERIFY(rig.show());
    rig.program().commands().addAndPlay(rig.path("a.mp4"));
    QVERIFY(rig.settle());
    // b.mp4 is added and selected after a.mp4 plays, so the bar stands for a.mp4's 600 s while the
    // preview is of the 10 s b.mp4.
    rig.program().playlist().append({rig.path("b.mp4")});
    rig.program().playlist().select(1);
    auto* bar = rig.child<QProgressBar>("ProgressBar1");
    auto* name = rig.child<QLineEdit>("edPRev");
    name->setText(QStringLiteral("from the list"));
    FakeMediaPlayer& sub = rig.player("MediaPlayer_sub");

    // Hidden view window: nothing.
    sendEnter(bar);
    sendMove(bar, QPointF(bar->width() / 2.0, 5));
    sendLeave(bar);
    QVERIFY(sub.loads.isEmpty());
    QCOMPARE(name->text(), QStringLiteral("from the list"));

    rig.viewWindow().show();
    sendEnter(bar);
    // The load is answered from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!sub.loadPending(), 5000);
    QCOMPARE(sub.loads, QStringList{rig.path("b.mp4")});
    QCOMPARE(name->text(), QStringLiteral("b.mp4"));
    QCOMPARE(rig.viewWindow().windowTitle(), rig.path("b.mp4"));
    // The bar stands for the main player's 600 s; the selected entry is
    // asked for the same position.
    sendMove(bar, QPointF(bar->width() / 2.0, 5));
    // Half the bar width is half of 600 s; seekRequests keeps the 300 s as it was asked.
    QCOMPARE(sub.seekRequests.last(), 300 * kSecond);
    QCOMPARE(sub.currentTime(), 10 * kSecond); // b.mp4 is 10 s long: the player clamps
    // A hundredth of the width is 600 s / 100 = 6 s, inside b.mp4's 10 s, so no clamp applies.
    sendMove(bar, QPointF(bar->width() / 100.0, 5));
    // Sought once the seek before has finished.
    QTRY_COMPARE_WITH_TIMEOUT(sub.currentTime(), 6 * kSecond, 5000);
    QCOMPARE(sub.volume(), 0.0f);
    QCOMPARE(sub.state(), MediaState::Playing);
    sendLeave(bar);
    QCOMPARE(sub.state(), MediaState::Unavailable);
    QCOMPARE(rig.viewWindow().windowTitle(), rig.path("b.mp4"));
}

QTEST_MAIN(TestDialAndPreviews)
#include "tst_dialandpreviews.moc"
