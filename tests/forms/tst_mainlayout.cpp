/*
 * Drives the main window and its companion windows through a rig of fakes and checks what a user
 * sees and does: the dark palette, the fixed geometry of the status strip and the file panel,
 * tooltips, hover glows, the about text, and how the seek slider, progress bar, keys and wheel
 * move playback. Each test builds its own Rig, whose temporary folder exists before the windows
 * are made. Tests that count exact positions stop the transport timer and call tick() themselves,
 * so each tick runs once and at once. The assertions read slider and bar values in thousandths of
 * a second and the player's times in MediaTime units, ten thousand to each slider step.
 */
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeMediaPlayer.h"
#include "TestUtil.h"
#include "WindowRig.h"
#include "forms/AboutWindow.h"
#include "forms/ChapterPanel.h"
#include "forms/ContinuousDialog.h"
#include "forms/MainWindow.h"
#include "forms/SnapshotSizeDialog.h"
#include "forms/Theme.h"
#include "forms/ViewWindow.h"
#include "forms/Widgets.h"
#include "forms/widgets/DropDownNumber.h"
#include "forms/widgets/GlowEffect.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>

using namespace velumo;

namespace {

// One second in MediaTime; the assertions pair kSecond with 1000 slider units, so the player's
// time is the slider value times 10 000.
constexpr MediaTime kSecond = kUnitsPerSecond;

// The folder the rig's files go in, made before the rig.
struct TemporaryFolder {
    // Destroyed after the WindowRig base of Rig, since bases are torn down in reverse order of
    // construction.
    QTemporaryDir dir;
};

// The program's windows on fakes, shown on the test's display; its files
// and media in a temporary folder.
class Rig : public TemporaryFolder, public WindowRig {
public:
    // Base classes are built in the order they are listed, so TemporaryFolder's dir exists before
    // WindowRig receives its path.
    Rig() : WindowRig(dir.path()) {}

    // A file on disk that the main player plays for `duration`.
    QString media(const QString& name, MediaTime duration) {
        // The file is written and registered with the fake player under the same path, so code
        // that checks the disk and code that asks the player both find it; a duration of 0 gives a
        // file without length.
        const QString file = path(name);
        test::writeFile(file);
        player().addMedia(file, duration);
        return file;
    }
    // Waits for the main window to be exposed, so grabs, geometry and mouse events act on a
    // laid-out, visible window; false if either step fails.
    bool show() { return WindowRig::show() && QTest::qWaitForWindowExposed(&mainWindow()); }
    // One tick of the transport timer.
    void tick() { emit program().timers().transport.timeout({}); }
    // The seek slider; the tests read its value as the position in thousandths of a second.
    QSlider* slider() { return child<QSlider>("TrackBar1"); }
};

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    // The count starts at zero, so a watched widget that never paints is still known; watching it
    // again resets its count.
    void watch(QWidget* w) {
        w->installEventFilter(this);
        m_counts[w] = 0;
    }
    void reset() {
        // Zeroes every count but keeps the watched widgets.
        for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
            it.value() = 0;
    }
    // Names of the widgets painted since the last reset.
    QStringList painted() const {
        QStringList names;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
            // Only widgets with a nonzero count, each shown as its object name and count, in the
            // hash's order.
            if (it.value() > 0)
                names.append(QString("%1 (%2)").arg(it.key()->objectName()).arg(it.value()));
        }
        return names;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_counts[static_cast<QWidget*>(watched)];
        // Returning false lets the paint happen; the filter only counts.
        return false;
    }

private:
    QHash<QWidget*, int> m_counts;
};

// The slider's thumb, in the slider's coordinates.
QRect thumbRect(QSlider* slider) {
    // Fills a style option from the slider's current state the way the slider itself does, so the
    // style reports the same handle rectangle the slider paints and hit-tests; sliderPosition
    // rather than value puts it where a held thumb is drawn.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle,
                                           slider);
}

// Controls that carry a GlowEffect, lit only while the pointer is over them.
const char* const kGlowControls[] = {"btnFileOpen", "btnStopPlay", "btnSnap", "ctbrStep", "btnChap",
                                     "btnView",     "btnNowi",     "btnUp",   "btnDown"};

// The status strip's panels from left to right; the first six have fixed widths and pnlPreMei
// takes the rest.
const char* const kStripPanels[] = {"Panel2", "Panel4", "Panel3",   "pnlSeek",
                                    "pnlPie", "Panel5", "pnlPreMei"};

} // namespace

// Qt Test runs each private slot as a test in declaration order, with initTestCase first.
class MainLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void darkLookOnEveryWindow();
    void sliderClickSeeksOnRelease();
    void heldThumbStaysWhilePlayingAndSeeksOnRelease();
    void idleBarIsEmptyAndStill();
    void ticksThatFindNothingNewPaintNothing();
    void placesAndSizes();
    void stripKeepsItsPanelsWhileWidening();
    void previewKeepsItsProportion();
    void wideFilePanelKeepsTheWindowHeight();
    void advanceKeepsTheListScrolled();
    void startFocusEatsNoKeys();
    void hints();
    void glowOnlyUnderThePointer();
    void titleStaysFixedWhileFilesPlay();
    void tickFollowsWithoutSeeking();
    void keysOfTheWindowAndTheSlider();
    void wheelOverVideoSeekPanelSliderAndBar();
    void barPressSeeks();
    void stepBoxRunsThePlayStep();
    void aboutText();
};

void MainLayoutTest::initTestCase() {
    // Applied once for the whole run, before any rig builds a window.
    applyDarkTheme(*qApp);
}

void MainLayoutTest::darkLookOnEveryWindow() {
    Rig r;
    const QList<QWidget*> windows = {&r.mainWindow(),       &r.viewWindow(),   &r.aboutWindow(),
                                     &r.continuousDialog(), &r.chapterPanel(), &r.sizeDialog()};
    const QColor background(0x34, 0x34, 0x34);
    for (QWidget* w : windows) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The grab holds only what the widget paints; pixels one in from two corners are checked
        // because a child may cover one of them, so either corner showing the background passes.
        const QImage shot = w->grab().toImage();
        // A corner of the client area shows the window's own background.
        QVERIFY2(shot.pixelColor(shot.width() - 2, 1) == background ||
                     shot.pixelColor(1, shot.height() - 2) == background,
                 qPrintable(w->objectName()));
        // The palette must carry the same colour, not only the painted pixels.
        QCOMPARE(w->palette().color(QPalette::Window), background);
    }
}

void MainLayoutTest::sliderClickSeeksOnRelease() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 600 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    // A first tick sets the slider's range from the file's length before the click.
    r.tick();
    QSlider* slider = r.slider();
    // Three quarters along the groove, off the thumb, which sits at 0.
    const QPoint at(slider->width() * 3 / 4, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    // Near three quarters of 600 s, the thumb's own width aside.
    QVERIFY2(r.player().currentTime() > 420 * kSecond && r.player().currentTime() < 480 * kSecond,
             qPrintable(QString::number(r.player().currentTime())));
    // The slider takes the seek position, so its value times 10 000 is exactly the player's time.
    QCOMPARE(MediaTime(slider->value()) * 10'000, r.player().currentTime());
}

void MainLayoutTest::heldThumbStaysWhilePlayingAndSeeksOnRelease() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 120 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    r.player().advance(5 * kSecond);
    r.tick();
    QSlider* slider = r.slider();
    // 5 s played reads 5000 on the slider.
    QCOMPARE(slider->value(), 5000);
    // A press near the thumb's left edge takes hold of it without moving it.
    const QRect thumb = thumbRect(slider);
    // Wide enough that a grip 2 pixels in from its left edge lands on the thumb.
    QVERIFY(thumb.width() >= 6);
    const QPoint grip(thumb.left() + 2, thumb.center().y());
    // Seeks so far, including any made while the file started.
    const int seeks = r.player().seekCount;
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QVERIFY(slider->isSliderDown());
    QCOMPARE(slider->sliderPosition(), 5000);
    // The same rectangle: the press did not jump the thumb.
    QCOMPARE(thumbRect(slider), thumb);
    // Dragged to the middle and held there while the file plays on.
    const int middle = slider->width() / 2;
    // Keeps the grip's 2 pixel offset, so the thumb's centre lands on the slider's middle: left
    // edge at middle minus half the thumb, plus 2.
    QTest::mouseMove(slider, QPoint(middle - thumb.width() / 2 + 2, grip.y()));
    const int held = slider->sliderPosition();
    // The middle of 120 s is about 60 000, allowed a second either way for the thumb's width at
    // the groove's ends.
    QVERIFY2(std::abs(held - 60000) <= 1000, qPrintable(QString::number(held)));
    // Ten ticks of a tenth of a second bring playback from 5 s to 6 s.
    for (int i = 0; i < 10; ++i) {
        r.player().advance(kSecond / 10);
        r.tick();
    }
    QCOMPARE(slider->sliderPosition(), held);
    QVERIFY(slider->isSliderDown());
    // The bar and the time box follow playback meanwhile; nothing seeks.
    QCOMPARE(r.child<QProgressBar>("ProgressBar1")->value(), 6000);
    QCOMPARE(r.child<QLineEdit>("edNow")->text(), QString("00:00:06"));
    QCOMPARE(r.player().seekCount, seeks);
    // The release seeks once, to where the thumb was let go.
    QSignalSpy changes(slider, &QSlider::valueChanged);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(middle, grip.y()));
    // One valueChanged on release, not one per move.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(slider->value(), held);
    QCOMPARE(r.player().seekCount, seeks + 1);
    // The seek goes to the held position, times 10 000.
    QCOMPARE(r.player().currentTime(), MediaTime(held) * 10'000);
    // From then on the slider follows again.
    r.player().advance(kSecond);
    r.tick();
    // One more second played moves the value from held by 1000.
    QCOMPARE(slider->value(), held + 1000);
}

void MainLayoutTest::idleBarIsEmptyAndStill() {
    // No file: an empty bar, not an animated busy one.
    Rig r;
    QVERIFY(r.show());
    auto* bar = r.child<QProgressBar>("ProgressBar1");
    // Lets the paints that follow showing the window finish before counting starts.
    QTest::qWait(200);
    PaintCounter paints;
    paints.watch(bar);
    // Half a second with no repaint; an animated busy bar would repaint within it.
    QTest::qWait(500);
    QVERIFY2(paints.painted().isEmpty(), qPrintable(paints.painted().join(", ")));
    // QProgressBar shows an animated busy indicator when maximum equals minimum, so a real range
    // is required.
    QVERIFY(bar->maximum() > bar->minimum());
    QCOMPARE(bar->value(), bar->minimum());
    // A file without length gets the same empty bar.
    r.program().commands().addAndPlay(r.media("still.mp4", 0));
    QVERIFY(r.settle());
    QVERIFY(bar->maximum() > bar->minimum());
}

void MainLayoutTest::ticksThatFindNothingNewPaintNothing() {
    // Without a file, and paused on one, a tick writes the values the
    // controls already show: nothing repaints.
    Rig r;
    QVERIFY(r.show());
    r.program().timers().transport.stop(); // the test ticks
    PaintCounter paints;
    for (const char* name :
         {"TrackBar1", "ProgressBar1", "lblPrgFilmei", "edNow", "edNagasa", "Panel3", "pnlSeek"})
        paints.watch(r.child(name));
    // The first tick and its wait absorb any change it makes; the reset then counts only the
    // repaints of the seven ticks after it, and the last wait lets queued paints arrive.
    const auto ticksPaint = [&] {
        r.tick();
        QTest::qWait(200);
        paints.reset();
        // Without a file the ticks alternate between following (which
        // finds the end, 0 = 0) and an advance over the empty list: an even
        // count leaves nothing pending.
        for (int i = 0; i < 7; ++i) {
            r.tick();
            QTest::qWait(50);
        }
        QTest::qWait(200);
        return paints.painted();
    };
    QStringList painted = ticksPaint();
    QVERIFY2(painted.isEmpty(), qPrintable("no file: " + painted.join(", ")));
    // Without a file the time box reads zero.
    QCOMPARE(r.child<QLineEdit>("edNow")->text(), QString("00:00:00"));

    r.program().commands().addAndPlay(r.media("clip.mp4", 120 * kSecond));

    QVERIFY(r.settle());
    // The timer stays off, so only the test's ticks run from here.
    r.program().timers().transport.stop();
    r.player().advance(7 * kSecond);
    // Toggling while playing pauses; the fake player reports that as Stopped.
    r.program().commands().togglePlay();
    QCOMPARE(r.player().state(), MediaState::Stopped);
    painted = ticksPaint();
    QVERIFY2(painted.isEmpty(), qPrintable("paused: " + painted.join(", ")));
    // 7 s played reads 00:00:07 and stays so across the ticks.
    QCOMPARE(r.child<QLineEdit>("edNow")->text(), QString("00:00:07"));
}

void MainLayoutTest::placesAndSizes() {
    Rig r;
    QVERIFY(r.show());
    // Wide enough that the strip's fixed panels and pnlPreMei all fit; the size is applied
    // asynchronously, hence the wait.
    r.mainWindow().resize(1300, 560);
    QTRY_COMPARE_WITH_TIMEOUT(r.mainWindow().width(), 1300, 5000);
    const auto geometryOf = [&](const char* name) { return r.child(name)->geometry(); };
    // Geometries are relative to each control's parent, so several controls at 0,0 sit in
    // different panels.
    QCOMPARE(geometryOf("btnSnap"), QRect(0, 0, 55, 25));
    QCOMPARE(geometryOf("btnChap"), QRect(55, 0, 55, 25));
    QCOMPARE(geometryOf("ctbrStep"), QRect(4, 25, 50, 22));
    QCOMPARE(geometryOf("btnView"), QRect(55, 25, 55, 25));
    QCOMPARE(geometryOf("pbarVolL"), QRect(0, 0, 50, 23));
    QCOMPARE(geometryOf("pbarVolR"), QRect(0, 25, 50, 23));
    QCOMPARE(geometryOf("Circle1"), QRect(3, 44, 3, 3));
    QCOMPARE(geometryOf("Circle2"), QRect(44, 44, 3, 3));
    QCOMPARE(geometryOf("MediaPlayerControl_snap"), QRect(0, 0, 450, 320));
    QVERIFY(r.child("MediaPlayerControl_snap")->isHidden());
    QCOMPARE(r.child("StatusBar1")->height(), 50);
    QCOMPARE(geometryOf("btnFileOpen"), QRect(0, 0, 55, 25));
    QCOMPARE(geometryOf("btnStopPlay"), QRect(0, 25, 55, 25));
    QCOMPARE(geometryOf("edNow").size(), QSize(60, 25));
    QCOMPARE(geometryOf("edNow").top(), 0);
    QCOMPARE(geometryOf("edNagasa"), QRect(0, 25, 60, 25));
    QCOMPARE(geometryOf("TrackBar1"), QRect(0, 0, 372, 27));
    QCOMPARE(geometryOf("ProgressBar1").size(), QSize(372, 22));
    // The bar's last row is the seek panel's last row: it sits at the panel's bottom.
    QCOMPARE(r.child("ProgressBar1")->geometry().bottom(), r.child("pnlSeek")->height() - 1);
    QCOMPARE(r.child("Pie1")->size(), QSize(50, 50));
    // Now, Up and Down stand from the left in that order, 40 by 25.
    int x = 0;
    for (const char* name : {"btnNowi", "btnUp", "btnDown"}) {
        QCOMPARE(geometryOf(name), QRect(x, 0, 40, 25));
        x += 40;
    }
    QCOMPARE(r.child("pnlUpDown")->height(), 25);
    // The strip's panels: their left margins and widths, left to right.
    const int margins[] = {2, 0, 5, 5, 5, 0, 5};
    const int widths[] = {55, 110, 60, 372, 50, 50, -1};
    x = 0;
    for (int i = 0; i < 7; ++i) {
        const QRect g = geometryOf(kStripPanels[i]);
        QVERIFY2(g.left() == x + margins[i], kStripPanels[i]);
        if (widths[i] > 0)
            QVERIFY2(g.width() == widths[i], kStripPanels[i]);
        x = g.right() + 1;
    }
    // pnlPreMei reaches the strip's right edge.
    QCOMPARE(geometryOf("pnlPreMei").right(), r.child("StatusBar1")->width() - 1);
    // The file panel stands right of the splitter's 7 wide handle.
    auto* splitter = r.child<QSplitter>("Splitter2");
    QCOMPARE(splitter->handleWidth(), 7);
    QCOMPARE(r.child("pnlFile")->width(), 200);
    // The splitter can shrink the file panel to 20 pixels but no further.
    QCOMPARE(r.child("pnlFile")->minimumWidth(), 20);
}

void MainLayoutTest::stripKeepsItsPanelsWhileWidening() {
    Rig r;
    QVERIFY(r.show());
    // Narrower than the strip: its panels keep their widths and places, and
    // the strip is cut off at the right instead of overlapping.
    r.mainWindow().resize(800, 500);
    QTRY_COMPARE_WITH_TIMEOUT(r.mainWindow().width(), 800, 5000);
    // Below 720: the fixed panels and margins end at 714 and pnlPreMei would start at 719, so the
    // strip cannot fit.
    QVERIFY(r.child("StatusBar1")->width() < 720);
    const int fixedWidths[] = {55, 110, 60, 372, 50, 50};
    int right = 0;
    for (int i = 0; i < 6; ++i) {
        const QRect g = r.child(kStripPanels[i])->geometry();
        QVERIFY2(g.width() == fixedWidths[i], kStripPanels[i]);
        // No panel starts left of the previous one's end, so none overlap.
        QVERIFY2(g.left() >= right, kStripPanels[i]);
        right = g.right() + 1;
    }
    r.mainWindow().resize(1100, 560);
    QTRY_COMPARE_WITH_TIMEOUT(r.mainWindow().width(), 1100, 5000);
    // Widths at 1100, before the window grows by 300 across and 40 down.
    QList<int> before;
    for (const char* name : kStripPanels)
        before.append(r.child(name)->width());
    const int fileWidth = r.child("pnlFile")->width();
    const int mediaWidth = r.child("pnlMedia")->width();
    r.mainWindow().resize(r.mainWindow().width() + 300, r.mainWindow().height() + 40);
    // All 300 extra pixels go to the media panel; the file panel's width is checked unchanged
    // below.
    QTRY_COMPARE_WITH_TIMEOUT(r.child("pnlMedia")->width(), mediaWidth + 300, 5000);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(r.child(kStripPanels[i])->width() == before[i], kStripPanels[i]);
    // Within the strip only pnlPreMei widens, by the same 300.
    QCOMPARE(r.child("pnlPreMei")->width(), before[6] + 300);
    QCOMPARE(r.child("pnlFile")->width(), fileWidth);
    // The 40 extra rows do not go to the strip.
    QCOMPARE(r.child("StatusBar1")->height(), 50);
}

void MainLayoutTest::previewKeepsItsProportion() {
    Rig r;
    QVERIFY(r.show());
    r.mainWindow().resize(1400, 600);
    QTRY_COMPARE_WITH_TIMEOUT(r.mainWindow().width(), 1400, 5000);
    auto* splitter = r.child<QSplitter>("Splitter2");
    QWidget* file = r.child("pnlFile");
    QWidget* preview = r.child("pnlPView");
    QCOMPARE(preview->height(), 112); // 112.5, halves to even
    // 0.5625 is 9/16. These widths give heights 180, 141 (from 140.625), 55 (from 54.5625) and 11
    // (from 11.25); 20 is the file panel's minimum width.
    for (int fileWidth : {320, 250, 97, 20}) {
        // Keeps the splitter's total so only the split moves; index 1 is the file panel.
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({total - fileWidth, fileWidth});
        QTRY_COMPARE_WITH_TIMEOUT(file->width(), fileWidth, 5000);
        QCOMPARE(preview->height(), static_cast<int>(std::nearbyint(file->width() * 0.5625)));
        QCOMPARE(preview->width(), file->width());
    }
    // After a window resize the preview's height is again derived from whatever width the file
    // panel then has.
    r.mainWindow().resize(r.mainWindow().width() + 200, r.mainWindow().height());
    QTRY_COMPARE_WITH_TIMEOUT(preview->height(),
                              static_cast<int>(std::nearbyint(file->width() * 0.5625)), 5000);
}

// Widening the file panel past what the window's height holds at 16:9
// shrinks the list; the window keeps its height and nothing leaves it.
void MainLayoutTest::wideFilePanelKeepsTheWindowHeight() {
    Rig r;
    QVERIFY(r.show());
    // 517 rows is fewer than the preview wants at the largest width below.
    r.mainWindow().resize(1600, 517);
    QTRY_COMPARE_WITH_TIMEOUT(r.mainWindow().size(), QSize(1600, 517), 5000);
    auto* splitter = r.child<QSplitter>("Splitter2");
    QWidget* file = r.child("pnlFile");
    QWidget* list = r.child("pnlList");
    QWidget* preview = r.child("pnlPView");
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    // Wanted heights are 338 (337.5 rounded to even), 411, 450 and 562; 562 exceeds the panel's
    // own 517, so at least that one is capped.
    for (int fileWidth : {600, 730, 800, 1000}) {
        splitter->setSizes({total - fileWidth, fileWidth});
        QTRY_COMPARE_WITH_TIMEOUT(file->width(), fileWidth, 5000);
        QTest::qWait(50); // a growing window would have been asked for by now
        QCOMPARE(r.mainWindow().height(), 517);
        QVERIFY(r.mainWindow().minimumHeight() <= 517);
        QVERIFY(r.mainWindow().minimumSizeHint().height() <= 517);
        // The file panel fills the window's full height.
        QCOMPARE(file->height(), 517);
        // The preview follows the panel's width as far as the panel's height
        // holds it; the list, above it, takes what is left.
        const int wanted = static_cast<int>(std::nearbyint(fileWidth * 0.5625));
        QCOMPARE(preview->height(),
                 std::min(wanted, file->height() - list->minimumSizeHint().height()));
        QCOMPARE(list->geometry().bottom() + 1, preview->geometry().top());
        QCOMPARE(preview->geometry().bottom(), file->height() - 1);
        QVERIFY(list->height() >= list->minimumSizeHint().height());
    }
    // Back to a narrow panel: the proportion holds again.
    splitter->setSizes({total - 200, 200});
    QTRY_COMPARE_WITH_TIMEOUT(file->width(), 200, 5000);
    // 200 × 0.5625 = 112.5, rounded to even.
    QCOMPARE(preview->height(), 112);
    QCOMPARE(r.mainWindow().height(), 517);
}

// The end-of-file advance selects each entry it tries without scrolling the
// list: a list scrolled sideways and down stays where it is.
void MainLayoutTest::advanceKeepsTheListScrolled() {
    Rig r;
    QVERIFY(r.show());
    QStringList entries;
    for (int i = 0; i < 40; ++i)
        entries.append(r.dir.filePath(QStringLiteral("missing-%1-").arg(i) + QString(60, 'x')));
    r.program().playlist().setEntries(entries);
    auto* view = r.child<QListView>("ListBox1");
    // The scroll range appears once the view has laid out its items.
    QTRY_VERIFY_WITH_TIMEOUT(view->horizontalScrollBar()->maximum() > 100, 5000);
    QVERIFY(view->verticalScrollBar()->maximum() > 10);
    view->horizontalScrollBar()->setValue(100);
    view->verticalScrollBar()->setValue(10);
    r.program().timers().transport.stop(); // the test ticks
    r.program().playlist().setPlayIndex(0);
    // Each tick is then expected to select the next entry, 1 through 34, as none of them can play.
    r.program().transport().setAdvancePending(true);
    for (int i = 1; i < 35; ++i) {
        r.tick();
        QCOMPARE(r.program().playlist().selectedIndex(), i);
        QCOMPARE(view->horizontalScrollBar()->value(), 100);
        QCOMPARE(view->verticalScrollBar()->value(), 10);
    }
    // The failed entries were passed over without a message dialog.
    QVERIFY(r.dialogs.messages.isEmpty());
}

// At start no control that takes keys has the focus: Up and Down leave the
// play step alone, digits go nowhere, and the window's keys act.
void MainLayoutTest::startFocusEatsNoKeys() {
    Rig r;
    QVERIFY(r.show());
    // Key clicks go to the active window, so the test waits until it is active.
    QTRY_VERIFY_WITH_TIMEOUT(r.mainWindow().isActiveWindow(), 5000);
    r.program().commands().addAndPlay(r.media("a.mp4", 600 * kSecond));
    QVERIFY(r.settle());
    // A second file, so the selection moves to index 1.
    r.program().commands().addAndPlay(r.media("b.mp4", 600 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    QWidget* focus = QApplication::focusWidget();
    // Focus may be nowhere or on the main window itself, but on no child control.
    QVERIFY2(!focus || focus == &r.mainWindow(), focus ? qPrintable(focus->objectName()) : "");
    auto* step = r.child<DropDownNumber>("ctbrStep");
    const QString stepText = step->edit()->text();
    // Keys are sent to the native window, so they reach whatever holds the focus, as real presses
    // would.
    QWindow* window = r.mainWindow().windowHandle();
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_5);
    QTest::keyClick(window, Qt::Key_7);
    // The step box still holds 0 and its text is unchanged after Up, Down and the digits.
    QCOMPARE(step->value(), 0.0);
    QCOMPARE(step->edit()->text(), stepText);
    QCOMPARE(r.program().seekControl().stepSeconds(), 0);
    QCOMPARE(r.program().playlist().selectedIndex(), 1); // the entry started
    r.player().advance(100 * kSecond);
    QTest::keyClick(window, Qt::Key_Right);
    // Right seeks 10 s forward from 100 s.
    QCOMPARE(r.player().currentTime(), 110 * kSecond);
    QTest::keyClick(window, Qt::Key_Space);
    // Space pauses, which the fake player reports as Stopped.
    QCOMPARE(r.player().state(), MediaState::Stopped);
}

void MainLayoutTest::hints() {
    Rig r;
    const QList<QPair<const char*, QString>> hints = {
        {"btnFileOpen",
         "左クリック:ファイルオープン、右クリック:フォルダオープン、中クリック:About表示"},
        {"btnStopPlay", "ストップ/プレイ、中ボタン:ファイル情報"},
        {"TrackBar1", "再生位置変更(クリック or ドラッグ)"},
        {"ProgressBar1", "再生位置変更(クリック=メイン画面、マウスホバー=サブ画面)"},
        {"edNow", "現在の時間"},
        {"edNagasa", "全体の時間"},
        {"Pie1", "音量調整, ホイール(10)+Shift:30,Ctrl:60,Alt:5)"},
        {"edPRev", "プレビューファイル名"},
        {"edPRevTime", "プレビューシークタイム"},
        {"ListBox1", "左クリック:ファイル選択＆再生(Shiftでファイル名表示)、右クリック:選択項目を"
                     "外す、中クリック:プレイリストをクリア"},
        {"btnSnap", "左クリック:原寸大スナップショット、右クリック:縮小スナップショット、中クリッ"
                    "ク:縮小スナップ画像の大きさ設定"},
        {"btnChap", "左クリック:連続スナップショット設定(現在位置から)、右クリック:20分割チャプタ"
                    "ー(最初から)"},
        {"ctbrStep", "プレイステップ間隔"},
        {"btnView", "サブフォーム表示"},
        {"btnDown", "選択ファイルを下へ"},
        {"btnNowi", "現ファイルをハイライト"},
        {"pbarVolL", "音量 L"},
        {"pbarVolR", "音量 R"},
    };
    // Each tooltip must match exactly, character for character.
    for (const auto& [name, hint] : hints)
        QVERIFY2(r.child(name)->toolTip() == hint, name);
    // These containers carry no tooltip.
    for (const char* quiet : {"Panel1", "pnlPView", "StatusBar1"})
        QVERIFY2(r.child(quiet)->toolTip().isEmpty(), quiet);
}

void MainLayoutTest::glowOnlyUnderThePointer() {
    Rig r;
    QVERIFY(r.show());
    QList<QWidget*> controls;
    for (const char* name : kGlowControls) {
        QWidget* w = r.child(name);
        auto* glow = qobject_cast<GlowEffect*>(w->graphicsEffect());
        QVERIFY2(glow, name);
        // Each effect starts disabled: no glow before the pointer arrives.
        QVERIFY2(!glow->isEnabled(), name);
        QCOMPARE(glow->colour(), QColor(0xFF, 0xD7, 0x00));
        QCOMPARE(glow->softness(), 0.4);
        QCOMPARE(glow->opacity(), 0.9);
        controls.append(w);
    }
    // The list carries no effect at all.
    QVERIFY(!r.child("ListBox1")->graphicsEffect());
    // The pointer goes from one control straight onto the next.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QTest::mouseMove(controls[i]);
        // Hover arrives through events, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(controls[i]->graphicsEffect()->isEnabled(), 5000);
        for (qsizetype j = 0; j < controls.size(); ++j) {
            // Moving onto a control turns off the glow of the one before.
            if (j != i)
                QVERIFY(!controls[j]->graphicsEffect()->isEnabled());
        }
    }
    // Moving off every control onto the media panel clears the last glow.
    QTest::mouseMove(r.child("pnlMedia"));
    QTRY_VERIFY_WITH_TIMEOUT(!controls.last()->graphicsEffect()->isEnabled(), 5000);
}

void MainLayoutTest::titleStaysFixedWhileFilesPlay() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 10 * kSecond));
    QVERIFY(r.settle());
    QCOMPARE(r.player().state(), MediaState::Playing);
    QCOMPARE(r.mainWindow().windowTitle(), MainWindow::kTitle);
    // Changed by hand; the next tick must restore the fixed title.
    r.mainWindow().setWindowTitle("something else");
    r.tick();
    QCOMPARE(r.mainWindow().windowTitle(), MainWindow::kTitle);
    // The native window's title follows too.
    QCOMPARE(r.mainWindow().windowHandle()->title(), MainWindow::kTitle);
}

void MainLayoutTest::tickFollowsWithoutSeeking() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 7200 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    // 3725.5 s is 1 h 2 min 5.5 s, which reads 3 725 500 on both slider and bar.
    r.player().advance(3725 * kSecond + kSecond / 2);
    const int seeks = r.player().seekCount;
    r.tick();
    QCOMPARE(r.slider()->value(), 3725500);
    QCOMPARE(r.child<QProgressBar>("ProgressBar1")->value(), 3725500);
    // Following playback does not seek.
    QCOMPARE(r.player().seekCount, seeks);
    // The tick's update leaves guarded() false afterwards.
    QCOMPARE(r.program().sliderGate().guarded(), false);
    QCOMPARE(r.child<QLineEdit>("edNow")->text(), QString("01:02:05"));
    // 7200 − 3725.5 = 3474.5 s left, 57 min 54.5 s, shown without the half second.
    QCOMPARE(r.child("edNow")->toolTip(), QString("残り=00:57:54"));
    // At the end: cleared, then the next tick starts the next entry.
    r.player().playToEnd();
    r.tick();
    QCOMPARE(r.player().state(), MediaState::Unavailable);
    r.tick();
    QVERIFY(r.settle());
    QCOMPARE(r.player().state(), MediaState::Playing);
    // Two loads: the first play and the one the second tick starts.
    QCOMPARE(r.player().loads.size(), 2);
}

void MainLayoutTest::keysOfTheWindowAndTheSlider() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 600 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    r.player().advance(100 * kSecond);
    r.tick();
    QWindow* window = r.mainWindow().windowHandle();
    // With the list focused, the window's keys still seek.
    r.child("ListBox1")->setFocus();
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(r.player().currentTime(), 110 * kSecond);
    QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl+Alt+Right adds 5 s: 110 to 115.
    QCOMPARE(r.player().currentTime(), 115 * kSecond);
    QTest::keyClick(window, Qt::Key_PageUp);
    // PageUp steps back 1 s: 115 to 114.
    QCOMPARE(r.player().currentTime(), 114 * kSecond);
    QCOMPARE(r.slider()->value(), 100000); // the window's keys leave the slider alone
    // With the slider focused one Right ends 11 s after its last value.
    r.tick();
    r.slider()->setFocus();
    r.player().advance(kSecond / 4);
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(r.slider()->value(), 125000);
    QCOMPARE(r.player().currentTime(), 125 * kSecond);
    QTest::keyClick(window, Qt::Key_PageDown);
    // PageDown on the slider adds 1000.
    QCOMPARE(r.slider()->value(), 126000);
    QTest::keyClick(window, Qt::Key_End);
    // End goes to the slider's maximum, the file's 600 s.
    QCOMPARE(r.slider()->value(), 600000);
    QTest::keyClick(window, Qt::Key_Home); // away from the end, where play() does nothing
    QCOMPARE(r.slider()->value(), 0);
    // Space toggles play; the key still reaches the controls.
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(r.player().state(), MediaState::Stopped);
    QTest::keyClick(window, Qt::Key_Space);
    // A second Space plays again.
    QCOMPARE(r.player().state(), MediaState::Playing);
}

void MainLayoutTest::wheelOverVideoSeekPanelSliderAndBar() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 600 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    r.player().advance(300 * kSecond);
    r.tick();
    const auto turn = [&](const char* name, int delta, Qt::KeyboardModifiers mods) {
        QWidget* w = r.child(name);
        // The widget's centre, in its own coordinates.
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        // As from the window system, so that it travels up to the parents.
        QSpontaneKeyEvent::setSpontaneous(&e);
        // Delivered through notify, so the application's event filters and parent propagation
        // apply.
        qApp->notify(w, &e);
    };
    // A notch down (-120) seeks 10 s forward: 300 to 310.
    turn("MediaPlayerControl_main", -120, {});
    QCOMPARE(r.slider()->value(), 310000);
    QCOMPARE(r.player().currentTime(), 310 * kSecond);
    // A notch up with Ctrl+Alt goes back 60 s, 310 to 250: Ctrl's step wins over Alt's.
    turn("TrackBar1", 120, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(r.slider()->value(), 250000);
    // Shift with Ctrl gives 30 s, 250 to 280: Shift wins over Ctrl.
    turn("ProgressBar1", -120, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(r.slider()->value(), 280000);
    // Alt alone gives 5 s: 280 to 285.
    turn("lblPrgFilmei", -120, Qt::AltModifier);
    QCOMPARE(r.slider()->value(), 285000);
    // Up with no modifier goes back 10 s, to 275.
    turn("pnlSeek", 120, {});
    QCOMPARE(r.slider()->value(), 275000);
    QCOMPARE(r.player().currentTime(), 275 * kSecond);
}

void MainLayoutTest::barPressSeeks() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 600 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    QWidget* bar = r.child("ProgressBar1");
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // Back to 0 and ticked, so each press starts from the same position.
        r.player().setCurrentTime(0);
        r.tick();
        // The bar is 372 wide; x = 186 is its middle, half of 600 s.
        QTest::mousePress(bar, b, {}, QPoint(186, 10));
        // The seek happens on the press, before any release.
        QCOMPARE(r.player().currentTime(), 300 * kSecond);
        QTest::mouseRelease(bar, b, {}, QPoint(186, 10));
    }
    // Of two quick presses the second arrives as a double click: it seeks
    // like the first.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        r.player().setCurrentTime(0);
        r.tick();
        // x = 93 is a quarter of 372: 150 s.
        QTest::mousePress(bar, b, {}, QPoint(93, 10));
        QTest::mouseRelease(bar, b, {}, QPoint(93, 10));
        QCOMPARE(r.player().currentTime(), 150 * kSecond);
        // Sent by hand as the event the window system delivers for the second of two quick
        // presses; x = 279 is three quarters of 372, so 450 s.
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(279, 10),
                           bar->mapToGlobal(QPointF(279, 10)), b, b, Qt::NoModifier);
        QApplication::sendEvent(bar, &second);
        QCOMPARE(r.player().currentTime(), 450 * kSecond);
        // Ends the press the double click began.
        QTest::mouseRelease(bar, b, {}, QPoint(279, 10));
    }
}

void MainLayoutTest::stepBoxRunsThePlayStep() {
    Rig r;
    QVERIFY(r.show());
    r.program().commands().addAndPlay(r.media("clip.mp4", 600 * kSecond));
    QVERIFY(r.settle());
    r.program().timers().transport.stop(); // the test ticks
    auto* box = r.child<DropDownNumber>("ctbrStep");
    QVERIFY(box);
    QCOMPARE(box->minimum(), 0.0);
    // The box runs from 0 to 600 seconds.
    QCOMPARE(box->maximum(), 600.0);
    box->setValue(2.5); // halves to even
    // 2.5 rounds to 2.
    QCOMPARE(r.program().seekControl().stepSeconds(), 2);
    box->setValue(30);
    QCOMPARE(r.program().seekControl().stepSeconds(), 30);
    r.player().advance(100 * kSecond);
    // The tick sets the slider to 100 000 before the step runs.
    r.tick();
    QSignalSpy seeks(r.slider(), &QSlider::valueChanged);
    // The play step runs on its own timer and moves the slider, so the spy waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(seeks.size() >= 1, 3000);
    // One step of 30 s from 100 s.
    QCOMPARE(r.player().currentTime(), 130 * kSecond);
    box->setValue(0);
    // 0 turns the step off.
    QCOMPARE(r.program().seekControl().stepSeconds(), 0);
}

void MainLayoutTest::aboutText() {
    Rig r;
    // The text is read without showing the window.
    const QString text = r.aboutWindow().findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    // The text opens with a name and version line followed by a blank line.
    QVERIFY(text.startsWith("Velumo V6.3\n\n"));
    const QStringList headings = {"【ソフトの概要】",
                                  "【取り扱い種別】",
                                  "【動作環境】",
                                  "【インストール・アンインストール方法】",
                                  "////",
                                  "【主な機能】",
                                  "【再生ファイルの選択】",
                                  "【ファイルリスト】",
                                  "【再生位置の変更】",
                                  "【サブフォーム】",
                                  "【音量調整】",
                                  "【再生/停止】",
                                  "【フォームの最小化】",
                                  "【保存と再開】",
                                  "【スナップショット】",
                                  "【チャプター】",
                                  "【mp4について】",
                                  "【不具合】",
                                  "【他のアプリとの干渉】",
                                  "////"};
    qsizetype at = 0;
    // Headings must appear in this order; each search starts at the end of the previous heading's
    // line, so the two "////" lines are matched separately.
    for (const QString& h : headings) {
        const qsizetype found = text.indexOf(h, at);
        QVERIFY2(found >= 0, qPrintable(h));
        // Each heading has text of its own before the next one.
        const qsizetype lineEnd = text.indexOf('\n', found);
        QVERIFY2(lineEnd > 0, qPrintable(h));
        if (h.startsWith("【"))
            QVERIFY2(!text.mid(lineEnd + 1).startsWith("【"), qPrintable(h));
        at = lineEnd;
    }
    QStringList versions;
    // After the last heading, each line starting with V gives its first word; the list must match
    // these entries in this order.
    for (const QString& line : text.mid(at).split('\n'))
        if (line.startsWith('V'))
            versions.append(line.section(' ', 0, 0));
    QCOMPARE(versions,
             QStringList({"V1.0", "V2.0", "V3.0", "V4.0", "V5.0", "V6.0", "V6.1", "V6.2", "V6.3"}));
    QCOMPARE(r.aboutWindow().windowTitle(), QString("About Velumo"));
    // A fixed size, kept on top, with no minimize or maximize button.
    QCOMPARE(r.aboutWindow().size(), QSize(700, 678));
    QVERIFY(r.aboutWindow().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!r.aboutWindow().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!r.aboutWindow().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// QTEST_MAIN builds a QApplication, which the widgets need, and runs every test slot.
QTEST_MAIN(MainLayoutTest)
#include "tst_mainlayout.moc"
