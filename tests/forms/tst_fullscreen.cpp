/*
 * Tests FullScreen, VideoMenu, VideoInput and FullScreenStrip alone and then wired into the
 * program through a WindowRig. A hand-built Window copies the main window's layout so that
 * FullScreen can hide the side parts, let the video fill the screen, and give back the geometry
 * and splitter sizes. The later tests drive the real main window with keys, double clicks, desktop
 * requests and the video menu, and read the settings file written on close. Window changes arrive
 * from the window system later, so the checks poll with qWaitFor.
 */
#include "FakeDesktopControls.h"
#include "FakeMediaPlayer.h"
#include "TestUtil.h"
#include "WindowRig.h"
#include "forms/FullScreen.h"
#include "forms/MainWindow.h"
#include "forms/Theme.h"
#include "forms/VideoInput.h"
#include "forms/VideoMenu.h"
#include "forms/Widgets.h"
#include "forms/widgets/FullScreenStrip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace velumo;

namespace {

// The delay handed to FullScreen, kept short so that the tests waiting for the pointer and the
// strip to hide finish quickly.
constexpr int kShortDelayMs = 150;

// A window laid out as the main one is: a splitter holding the video's
// area (with the control strip below it) and a side panel.
struct Window {
    QWidget window;
    // The widgets are children of `window`, so these raw pointers stay valid as long as the
    // struct.
    QSplitter* splitter;
    QWidget* video;
    QWidget* controls;
    QWidget* side;
    FullScreenStrip* strip;
    FullScreen* full;

    Window() {
        auto* root = new QHBoxLayout(&window);
        root->setContentsMargins(0, 0, 0, 0);
        splitter = new QSplitter(&window);
        root->addWidget(splitter);
        auto* main = new QWidget(splitter);
        auto* column = new QVBoxLayout(main);
        column->setContentsMargins(0, 0, 0, 0);
        video = new QWidget(main);
        controls = new QWidget(main);
        // A fixed 50 px row under the video, which has stretch 1, so the video takes the rest of
        // the column's height.
        controls->setFixedHeight(50);
        column->addWidget(video, 1);
        column->addWidget(controls);
        side = new QWidget(splitter);
        splitter->addWidget(main);
        splitter->addWidget(side);
        // When the window grows, the video column takes the extra width and the side panel keeps
        // its size.
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 0);
        // The strip is a child of the video; the tests expect it laid along the video's bottom
        // edge.
        strip = new FullScreenStrip(video);
        // FullScreen gets the window, the splitter, the widgets to hide in full screen (side and
        // controls), the video, the strip and the short delay.
        full = new FullScreen({&window, splitter, {side, controls}, video, strip}, &window,
                              kShortDelayMs);
        window.setGeometry(QRect(60, 70, 640, 400));
        window.show();
        // The sizes are set after show, once the splitter has its real width, so the sizes each
        // test records start from these.
        splitter->setSizes({480, 150});
    }
    // The bottom edge of the video, in the window's coordinates.
    QPoint bottomEdge() const {
        // Two pixels above the video's lower edge, still inside it, given in the window's
        // coordinates as pointerMoved receives them.
        return video->mapTo(&window, QPoint(video->width() / 2, video->height() - 2));
    }
    QPoint middle() const { return video->mapTo(&window, video->rect().center()); }
};

// The texts of the menu's actions in menu order, separators skipped.
QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            texts.append(a->text());
    return texts;
}

// The first action with exactly this text, or null; a submenu is reached through its action's
// menu().
QAction* action(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

class FullScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyDarkTheme(*qApp); }
    void fillsTheScreenAndGivesEverythingBack();
    void pointerAndStripHideAfterTheDelay();
    void menuShowsTheFeaturesState();
    void menuReportsChoices();
    void videoInputKeysAndClicks();
    void videoInputFilmKeys();
    void stripShowsAndReportsWithoutEchoes();
    void mainWindowTogglesAndKeepsItsPlace();
    void closeInFullScreenSavesTheNormalBounds();
    void desktopRequestsFullScreen();
    void filmKeysAndMenuOnTheProgram();
    void resumedFileSaysFromWhere();
};

// Entering signals once, fills the screen, hides side and controls, keeps the strip hidden, lets
// the video fill the window and remembers the old geometry. Leaving restores the geometry and the
// splitter sizes and signals again; setActive(false) when already out emits nothing.
void FullScreenTest::fillsTheScreenAndGivesEverythingBack() {
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QRect before = w.window.geometry();
    const QList<int> sizes = w.splitter->sizes();
    QSignalSpy changed(w.full, &FullScreen::activeChanged);

    w.full->setActive(true);
    QVERIFY(w.full->isActive());
    QCOMPARE(changed.count(), 1);
    QVERIFY(w.window.isFullScreen());
    // The geometry changes through the window system after the call, so it is polled, not checked
    // at once.
    QVERIFY(QTest::qWaitFor([&] { return w.window.geometry() == w.window.screen()->geometry(); },
                            5000));
    QVERIFY(w.side->isHidden());
    QVERIFY(w.controls->isHidden());
    QVERIFY(!w.full->stripShown());
    // The video alone fills the window.
    QVERIFY(QTest::qWaitFor([&] { return w.video->size() == w.window.size(); }, 5000));
    QCOMPARE(w.full->normalGeometry(), before);

    w.full->toggle();
    QVERIFY(!w.full->isActive());
    QCOMPARE(changed.count(), 2);
    QVERIFY(QTest::qWaitFor([&] { return w.window.geometry() == before; }, 5000));
    QVERIFY(!w.window.isFullScreen());
    QVERIFY(!w.side->isHidden());
    QVERIFY(!w.controls->isHidden());
    QVERIFY(QTest::qWaitFor([&] { return w.splitter->sizes() == sizes; }, 5000));
    w.full->setActive(false); // already left: nothing
    QCOMPARE(changed.count(), 2);
}

// Outside full screen a move at the bottom edge does nothing. In full screen any move shows the
// pointer, which turns into a blank cursor once it has rested for the delay; a move at the bottom
// edge shows the strip, aligned with the video's bottom-left and as wide as it, and it hides after
// the delay once the pointer leaves.
void FullScreenTest::pointerAndStripHideAfterTheDelay() {
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Outside full screen moves change nothing.
    w.full->pointerMoved(w.bottomEdge());
    QVERIFY(!w.full->stripShown());
    w.full->setActive(true);
    QVERIFY(QTest::qWaitFor([&] { return w.video->size() == w.window.size(); }, 5000));

    // A move in the middle: the pointer shows, then hides once it has rested.
    w.full->pointerMoved(w.middle());
    QVERIFY(!w.full->pointerHidden());
    QVERIFY(!w.full->stripShown());
    QVERIFY(QTest::qWaitFor([&] { return w.full->pointerHidden(); }, 5000));
    QCOMPARE(w.window.cursor().shape(), Qt::BlankCursor);
    w.full->pointerMoved(w.middle() + QPoint(5, 0));
    QVERIFY(!w.full->pointerHidden());
    QCOMPARE(w.window.cursor().shape(), Qt::ArrowCursor);

    // The bottom edge shows the strip along the bottom, over the video.
    w.full->pointerMoved(w.bottomEdge());
    QVERIFY(w.full->stripShown());
    QCOMPARE(w.strip->geometry().bottomLeft(), w.video->mapToGlobal(w.video->rect().bottomLeft()));
    QCOMPARE(w.strip->width(), w.video->width());
    // Moves over it keep it; leaving it hides it after the delay.
    QTest::qWait(kShortDelayMs * 2);
    w.full->pointerMoved(w.bottomEdge() + QPoint(10, 0));
    QVERIFY(w.full->stripShown());
    w.full->pointerMoved(w.middle());
    QVERIFY(w.full->stripShown());
    QVERIFY(QTest::qWaitFor([&] { return !w.full->stripShown(); }, 5000));

    // A real move reaches it through the window's native window.
    QTest::mouseMove(w.window.windowHandle(), w.bottomEdge());
    QVERIFY(QTest::qWaitFor([&] { return w.full->stripShown(); }, 5000));

    // Leaving full screen shows the pointer and hides the strip at once.
    QVERIFY(
        QTest::qWaitFor([&] { return w.full->pointerHidden() || w.strip->underMouse(); }, 5000));
    w.full->setActive(false);
    QVERIFY(!w.full->pointerHidden());
    QVERIFY(!w.full->stripShown());
    QCOMPARE(w.window.cursor().shape(), Qt::ArrowCursor);
}

// With an empty State only the full screen entry is enabled, and it is unchecked. A full State
// checks full screen, 続きから再生 and the chosen subtitle, audio and speed, puts an off item before the
// subtitle tracks and a file item after them, and lists six fixed speeds.
void FullScreenTest::menuShowsTheFeaturesState() {
    VideoMenu menu;
    // Without the features only full screen can be chosen.
    std::unique_ptr<QMenu> bare(menu.build({}));
    QCOMPARE(actionTexts(bare.get()),
             QStringList({QStringLiteral("全画面"), QStringLiteral("字幕"), QStringLiteral("音声"),
                          QStringLiteral("速度"), QStringLiteral("続きから再生"),
                          QStringLiteral("最初から再生")}));
    QVERIFY(action(bare.get(), QStringLiteral("全画面"))->isEnabled());
    QVERIFY(!action(bare.get(), QStringLiteral("全画面"))->isChecked());
    for (const char* text : {"字幕", "音声", "速度", "続きから再生", "最初から再生"})
        QVERIFY2(!action(bare.get(), QString::fromUtf8(text))->isEnabled(), text);

    VideoMenu::State state;
    state.fullScreen = true;
    // Each MenuChoice gives a label, an id and whether it is selected; menuReportsChoices shows
    // the id coming back in the choice signal.
    state.subtitles = QList<MenuChoice>{{QStringLiteral("日本語"), 3, true},
                                        {QStringLiteral("English (film.en.srt)"), 7, false}};
    state.audio = QList<MenuChoice>{{QStringLiteral("jpn 2.0"), 1, false},
                                    {QStringLiteral("eng 5.1"), 2, true}};
    state.speed = 1.5;
    state.resume = true;
    state.canRestart = true;
    std::unique_ptr<QMenu> full(menu.build(state));
    QVERIFY(action(full.get(), QStringLiteral("全画面"))->isChecked());
    QVERIFY(action(full.get(), QStringLiteral("続きから再生"))->isChecked());
    QVERIFY(action(full.get(), QStringLiteral("最初から再生"))->isEnabled());
    const QMenu* subtitles = action(full.get(), QStringLiteral("字幕"))->menu();
    QCOMPARE(actionTexts(subtitles), QStringList({QStringLiteral("オフ"), QStringLiteral("日本語"),
                                                  QStringLiteral("English (film.en.srt)"),
                                                  QStringLiteral("ファイルから読み込む…")}));
    // subtitlesOff is not set here and a track is selected, so the off item is unchecked.
    QVERIFY(!action(subtitles, QStringLiteral("オフ"))->isChecked());
    QVERIFY(action(subtitles, QStringLiteral("日本語"))->isChecked());
    const QMenu* audio = action(full.get(), QStringLiteral("音声"))->menu();
    QCOMPARE(actionTexts(audio),
             QStringList({QStringLiteral("jpn 2.0"), QStringLiteral("eng 5.1")}));
    QVERIFY(action(audio, QStringLiteral("eng 5.1"))->isChecked());
    const QMenu* speed = action(full.get(), QStringLiteral("速度"))->menu();
    QCOMPARE(actionTexts(speed),
             QStringList({QStringLiteral("×0.5"), QStringLiteral("×0.75"), QStringLiteral("×1"),
                          QStringLiteral("×1.25"), QStringLiteral("×1.5"), QStringLiteral("×2")}));
    QVERIFY(action(speed, QStringLiteral("×1.5"))->isChecked());
    QVERIFY(!action(speed, QStringLiteral("×1"))->isChecked());
}

// Triggering each entry once emits exactly one of each signal: the subtitle and audio ids as given
// in the State, the speed as 0.75, and the resume switch turned from true to false.
void FullScreenTest::menuReportsChoices() {
    VideoMenu menu;
    VideoMenu::State state;
    state.subtitles = QList<MenuChoice>{{QStringLiteral("日本語"), 3, false}};
    state.subtitlesOff = true;
    state.audio = QList<MenuChoice>{{QStringLiteral("eng"), 2, true}};
    state.speed = 1.0;
    state.resume = true;
    state.canRestart = true;
    std::unique_ptr<QMenu> m(menu.build(state));
    QSignalSpy full(&menu, &VideoMenu::fullScreenToggled);
    QSignalSpy subtitle(&menu, &VideoMenu::subtitleChosen);
    QSignalSpy off(&menu, &VideoMenu::subtitlesOffChosen);
    QSignalSpy file(&menu, &VideoMenu::subtitleFileRequested);
    QSignalSpy audio(&menu, &VideoMenu::audioChosen);
    QSignalSpy speed(&menu, &VideoMenu::speedChosen);
    QSignalSpy resume(&menu, &VideoMenu::resumeSwitched);
    QSignalSpy restart(&menu, &VideoMenu::restartRequested);
    action(m.get(), QStringLiteral("全画面"))->trigger();
    const QMenu* subtitles = action(m.get(), QStringLiteral("字幕"))->menu();
    action(subtitles, QStringLiteral("日本語"))->trigger();
    action(subtitles, QStringLiteral("オフ"))->trigger();
    action(subtitles, QStringLiteral("ファイルから読み込む…"))->trigger();
    action(action(m.get(), QStringLiteral("音声"))->menu(), QStringLiteral("eng"))->trigger();
    action(action(m.get(), QStringLiteral("速度"))->menu(), QStringLiteral("×0.75"))->trigger();
    action(m.get(), QStringLiteral("続きから再生"))->trigger();
    action(m.get(), QStringLiteral("最初から再生"))->trigger();
    QCOMPARE(full.count(), 1);
    QCOMPARE(subtitle.count(), 1);
    QCOMPARE(subtitle.at(0).at(0).toInt(), 3);
    QCOMPARE(off.count(), 1);
    QCOMPARE(file.count(), 1);
    QCOMPARE(audio.count(), 1);
    QCOMPARE(audio.at(0).at(0).toInt(), 2);
    QCOMPARE(speed.count(), 1);
    QCOMPARE(speed.at(0).at(0).toDouble(), 0.75);
    QCOMPARE(resume.count(), 1);
    QCOMPARE(resume.at(0).at(0).toBool(), false);
    QCOMPARE(restart.count(), 1);
}

// Plain F toggles full screen but Ctrl+F does not; a double click toggles only on the video. A
// right click on the video asks for the menu at that point in global coordinates, the Menu key and
// Shift+F10 ask for it at the video's centre, and plain F10 does nothing.
void FullScreenTest::videoInputKeysAndClicks() {
    QWidget window;
    auto* video = new QWidget(&window);
    video->setGeometry(0, 0, 200, 100);
    auto* input = new VideoInput(&window, video, &window);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy toggled(input, &VideoInput::fullScreenToggled);
    QSignalSpy menu(input, &VideoInput::menuRequested);

    // Keys are sent to the native window, as the window system would deliver them.
    QWindow* handle = window.windowHandle();
    QTest::keyClick(handle, Qt::Key_F);
    QCOMPARE(toggled.count(), 1);
    QTest::keyClick(handle, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(toggled.count(), 1);
    QTest::mouseDClick(video, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(toggled.count(), 2);
    // A double click elsewhere in the window is not one on the video.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(250, 150));
    QCOMPARE(toggled.count(), 2);

    QTest::mouseClick(video, Qt::RightButton, {}, QPoint(30, 40));
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), video->mapToGlobal(QPoint(30, 40)));
    QTest::keyClick(handle, Qt::Key_Menu);
    QTest::keyClick(handle, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(menu.count(), 3);
    QCOMPARE(menu.at(1).at(0).toPoint(), video->mapToGlobal(video->rect().center()));
    QTest::keyClick(handle, Qt::Key_F10);
    QCOMPARE(menu.count(), 3);
}

// ] [ Backspace . , ask for speeds and frames; a text box being typed in
// keeps them.
void FullScreenTest::videoInputFilmKeys() {
    QWidget window;
    auto* video = new QWidget(&window);
    video->setGeometry(0, 0, 200, 100);
    auto* box = new QLineEdit(&window);
    box->setGeometry(0, 120, 100, 24);
    auto* input = new VideoInput(&window, video, &window);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy faster(input, &VideoInput::fasterRequested);
    QSignalSpy slower(input, &VideoInput::slowerRequested);
    QSignalSpy normal(input, &VideoInput::normalSpeedRequested);
    QSignalSpy next(input, &VideoInput::nextFrameRequested);
    QSignalSpy previous(input, &VideoInput::previousFrameRequested);
    const auto counts = [&] {
        return QList<qsizetype>{faster.count(), slower.count(), normal.count(), next.count(),
                                previous.count()};
    };

    QWindow* handle = window.windowHandle();
    // With the window itself focused, each of the five keys gives exactly one request; Ctrl+.
    // gives none.
    window.setFocus();
    QTest::keyClick(handle, ']');
    QTest::keyClick(handle, '[');
    QTest::keyClick(handle, Qt::Key_Backspace);
    QTest::keyClick(handle, '.');
    QTest::keyClick(handle, ',');
    QCOMPARE(counts(), (QList<qsizetype>{1, 1, 1, 1, 1}));
    QTest::keyClick(handle, '.', Qt::ControlModifier);
    QCOMPARE(counts(), (QList<qsizetype>{1, 1, 1, 1, 1}));

    // With the line edit focused the same keys go into its text: typing 1.5 and then Backspace
    // leaves 1.
    box->setFocus();
    for (const char c : {'1', '.', '5'})
        QTest::keyClick(handle, c);
    QTest::keyClick(handle, Qt::Key_Backspace);
    QCOMPARE(counts(), (QList<qsizetype>{1, 1, 1, 1, 1}));
    QCOMPARE(box->text(), QString("1."));
}

// setRange and setPosition move the slider without emitting positionChosen. A click three quarters
// along the 60000 range reports a value above 30000, and the play button reports one press.
void FullScreenTest::stripShowsAndReportsWithoutEchoes() {
    FullScreenStrip strip;
    strip.resize(600, strip.sizeHint().height());
    QSignalSpy chosen(&strip, &FullScreenStrip::positionChosen);
    QSignalSpy play(&strip, &FullScreenStrip::playPressed);
    strip.setRange(60000);
    strip.setPosition(1000);
    QCOMPARE(strip.slider()->value(), 1000);
    QCOMPARE(chosen.count(), 0);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // A click on the groove jumps there and reports it.
    QTest::mouseClick(strip.slider(), Qt::LeftButton, {},
                      QPoint(strip.slider()->width() * 3 / 4, strip.slider()->height() / 2));
    QCOMPARE(chosen.count(), 1);
    QVERIFY(chosen.at(0).at(0).toInt() > 30000);
    QTest::mouseClick(strip.playButton(), Qt::LeftButton);
    QCOMPARE(play.count(), 1);
}

namespace {

// The folder is a base listed before WindowRig, so it exists when WindowRig's constructor reads
// dir.path() and is removed only after the rig is destroyed.
struct RigFolder {
    QTemporaryDir dir;
};

class Rig : public RigFolder, public WindowRig {
public:
    Rig() : WindowRig(dir.path()) {
        // Only the main player knows a.mp4, which is 600 s long.
        player().addMedia(path(QStringLiteral("a.mp4")), 600 * kUnitsPerSecond);
    }
    // The main player's video widget and the full-screen strip, found by object name among the
    // main window's children.
    QWidget* video() { return child("MediaPlayerControl_main"); }
    FullScreenStrip* strip() { return child<FullScreenStrip>("pnlFullScreenStrip"); }
};

} // namespace

// F enters full screen, fills it with the video and tells the desktop controls; the window's keys
// still work; the strip mirrors the slider, the time and the length; Escape restores the geometry
// and splitter sizes; a double click toggles; and outside full screen Escape minimises.
void FullScreenTest::mainWindowTogglesAndKeepsItsPlace() {
    Rig rig;
    MainWindow& w = rig.mainWindow();
    QVERIFY(rig.show());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    rig.program().commands().addAndPlay(rig.path(QStringLiteral("a.mp4")));
    QVERIFY(rig.settle());
    auto* splitter = rig.child<QSplitter>("Splitter2");
    splitter->setSizes({500, 300});
    // A short wait lets the splitter and the window settle before the values to compare against
    // are taken.
    QTest::qWait(50);
    const QRect before = w.geometry();
    const QList<int> sizes = splitter->sizes();
    QWindow* handle = w.windowHandle();

    // F: full screen, the video fills it.
    QTest::keyClick(handle, Qt::Key_F);
    QVERIFY(QTest::qWaitFor(
        [&] { return w.isFullScreen() && w.geometry() == w.screen()->geometry(); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return rig.video()->size() == w.size(); }, 5000));
    QCOMPARE(rig.desktop.fullScreen, true);

    // The keys of the window work as before: Right steps 10 s on.
    QTest::keyClick(handle, Qt::Key_Right);
    QVERIFY(
        QTest::qWaitFor([&] { return rig.player().currentTime() >= 10 * kUnitsPerSecond; }, 5000));

    // The strip follows the slider and the time, and seeks through them.
    auto* slider = rig.child<QSlider>("TrackBar1");
    FullScreenStrip* strip = rig.strip();
    QVERIFY(strip);
    // The strip's slider shares the main slider's range; positionChosen(300000) lands at 300 s, so
    // the slider counts milliseconds.
    QCOMPARE(strip->slider()->maximum(), slider->maximum());
    QVERIFY(QTest::qWaitFor([&] { return strip->slider()->value() == slider->value(); }, 5000));
    // The strip's signal is emitted directly, which exercises the path from the strip to the main
    // slider and on to the player.
    emit strip->positionChosen(300000);
    QCOMPARE(slider->value(), 300000);
    QVERIFY(
        QTest::qWaitFor([&] { return rig.player().currentTime() == 300 * kUnitsPerSecond; }, 5000));
    const auto* now = rig.child<QLineEdit>("edNow");
    const auto* stripNow = strip->findChild<QLabel*>("lblFullScreenNow");
    // 00:05:00 is 300 s; the check only needs the text to begin with the time.
    QVERIFY(
        QTest::qWaitFor([&] { return now->text().startsWith(QLatin1String("00:05:00")); }, 5000));
    QCOMPARE(stripNow->text(), now->text());
    QCOMPARE(strip->findChild<QLabel*>("lblFullScreenLength")->text(),
             rig.child<QLineEdit>("edNagasa")->text());

    // Esc leaves full screen without minimising, everything where it was.
    QTest::keyClick(handle, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !w.isFullScreen() && w.geometry() == before; }, 5000));
    QVERIFY(!w.isMinimized());
    QVERIFY(QTest::qWaitFor([&] { return splitter->sizes() == sizes; }, 5000));
    QCOMPARE(rig.desktop.fullScreen, false);

    // A double click on the video goes there and back.
    QTest::mouseDClick(rig.video(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(QTest::qWaitFor([&] { return w.isFullScreen(); }, 5000));
    QTest::mouseDClick(rig.video(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(QTest::qWaitFor([&] { return !w.isFullScreen() && w.geometry() == before; }, 5000));

    // Outside full screen Esc still minimises.
    QTest::keyClick(handle, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return w.isMinimized(); }, 5000));
}

// Closing in full screen must save the normal bounds: the [form] section starts with the top,
// left, height and width of the geometry from before full screen, grown by the frame margins.
void FullScreenTest::closeInFullScreenSavesTheNormalBounds() {
    Rig rig;
    MainWindow& w = rig.mainWindow();
    QVERIFY(rig.show());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect before = w.geometry();
    // The frame margins are read before full screen, while the window still has its frame.
    const QRect saved = before.marginsAdded(w.windowHandle()->frameMargins());
    QTest::keyClick(w.windowHandle(), Qt::Key_F);
    QVERIFY(QTest::qWaitFor([&] { return w.isFullScreen() && w.geometry() != before; }, 5000));
    QVERIFY(w.close());
    const QString text = QString::fromUtf8(test::readFile(rig.files.iniPath));
    const QString form = QStringLiteral("[form]\ntop=%1\nleft=%2\nheight=%3\nwidth=%4\n")
                             .arg(saved.top())
                             .arg(saved.left())
                             .arg(saved.height())
                             .arg(saved.width());
    QVERIFY2(text.startsWith(form), qPrintable(text));
}

// A desktop request for full screen enters it and shows in desktop.fullScreen; a second true
// changes nothing, and false leaves.
void FullScreenTest::desktopRequestsFullScreen() {
    Rig rig;
    MainWindow& w = rig.mainWindow();
    QVERIFY(rig.show());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    emit rig.desktop.fullScreenRequested(true);
    QVERIFY(QTest::qWaitFor([&] { return w.isFullScreen(); }, 5000));
    QCOMPARE(rig.desktop.fullScreen, true);
    emit rig.desktop.fullScreenRequested(true);
    QVERIFY(w.isFullScreen());
    emit rig.desktop.fullScreenRequested(false);
    QVERIFY(QTest::qWaitFor([&] { return !w.isFullScreen(); }, 5000));
    QCOMPARE(rig.desktop.fullScreen, false);
}

// The program's wiring: ] shows the speed beside the time and in the
// strip, Backspace hides it; . stops playback at the next frame and the time
// box follows; 続きから再生 switched off in the menu is saved as its own
// section of the settings file.
void FullScreenTest::filmKeysAndMenuOnTheProgram() {
    // The ini text is read inside the block, while the rig's folder still exists; the checks run
    // after the rig is gone.
    QByteArray ini;
    {
        Rig rig;
        MainWindow& w = rig.mainWindow();
        QVERIFY(rig.show());
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        rig.program().commands().addAndPlay(rig.path(QStringLiteral("a.mp4")));
        QVERIFY(rig.settle());
        QWindow* handle = w.windowHandle();
        auto* speed = rig.child<QLabel>("lblSpeed");
        QVERIFY(speed);
        QVERIFY(speed->isHidden());

        QTest::keyClick(handle, ']');
        // ] raises the speed from 1 to 1.25, shows ×1.25 and passes it to the desktop controls as
        // the rate; Backspace returns to 1 and hides the label.
        QCOMPARE(rig.player().speed(), 1.25);
        QCOMPARE(speed->text(), QString("×1.25"));
        QVERIFY(!speed->isHidden());
        QCOMPARE(rig.desktop.rate, 1.25);
        QTest::keyClick(handle, Qt::Key_Backspace);
        QCOMPARE(rig.player().speed(), 1.0);
        QVERIFY(speed->isHidden());

        // The seek is made on the fake directly, so playback sits at 90 s; . then steps one frame
        // (1/25 s at kFrameRate) forward and leaves the player stopped, and the whole-second time
        // box still reads 00:01:30.
        rig.player().seek(90 * kUnitsPerSecond);
        QTest::keyClick(handle, '.');
        QCOMPARE(rig.player().state(), MediaState::Stopped);
        QVERIFY(rig.player().currentTime() > 90 * kUnitsPerSecond);
        QCOMPARE(rig.child<QLineEdit>("edNow")->text(), QString("00:01:30"));

        auto* menu = w.findChild<VideoMenu*>();
        QVERIFY(menu);
        // resumeSwitched(false) is emitted as the menu would emit it; the close that follows makes
        // the program write its settings.
        emit menu->resumeSwitched(false);
        w.close();
        QVERIFY(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
        ini = test::readFile(rig.path(QStringLiteral("velumo.ini")));
    }
    // [tuzuki] must come after [sokudo] and hold saisei=0 after its own header.
    const qsizetype section = ini.indexOf("[tuzuki]");
    QVERIFY2(section > ini.indexOf("[sokudo]") && ini.indexOf("saisei=0", section) > section,
             ini.constData());
}

// A file left at 5 minutes starts there, the file-name label says so, and
// 最初から再生 starts it at 0.
void FullScreenTest::resumedFileSaysFromWhere() {
    Rig rig;
    const QString film = rig.path(QStringLiteral("a.mp4"));
    // Each resume line is a position in MediaTime units, a tab and the UTF-8 path; here it is 300
    // s.
    QVERIFY(
        test::writeFile(rig.path(QStringLiteral("resumedata.txt")),
                        QByteArray::number(300 * kUnitsPerSecond) + '\t' + film.toUtf8() + '\n'));
    MainWindow& w = rig.mainWindow();
    QVERIFY(rig.show());
    rig.program().commands().addAndPlay(film);
    QVERIFY(rig.settle());
    // The load must start from the saved 300 s, and the file-name label must say it plays from
    // 00:05:00.
    QCOMPARE(rig.player().currentTime(), 300 * kUnitsPerSecond);
    auto* label = rig.child<QLabel>("lblPrgFilmei");
    QVERIFY(QTest::qWaitFor([&] { return label->text() == "00:05:00 から再生"; }, 5000));

    auto* menu = w.findChild<VideoMenu*>();
    QVERIFY(menu);
    // restartRequested seeks the current file back to 0, which is checked at once without waiting.
    emit menu->restartRequested();
    QCOMPARE(rig.player().currentTime(), MediaTime(0));
}

QTEST_MAIN(FullScreenTest)
#include "tst_fullscreen.moc"
