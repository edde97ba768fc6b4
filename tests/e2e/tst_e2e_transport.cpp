#include "FakeClipboard.h"
#include "FakeDialogs.h"
#include "FakeFrameSource.h"
#include "FakeKeyState.h"
#include "PlayerProcess.h"
#include "TestUtil.h"
#include "app/Session.h"
#include "forms/MainWindow.h"
#include "forms/Theme.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/mpv/MpvBackend.h"
#include "playback/PlaylistCommands.h"
#include "program/Program.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTime>
#include <QWindow>

#include <clocale>

using namespace velumo;
using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;

// Seconds shown by a time box ("hh:mm:ss"); -1 when it shows no time.
int shownSeconds(const QLineEdit* box) {
    const QStringList parts = box->text().split(':');
    if (parts.size() != 3)
        return -1;
    return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt();
}

// Where the main window's seek slider and position bar lie in its client
// area: the control strip is the bottom 50 rows; its seek panel starts 237
// from the left and is 372 wide, the slider 27 high at its top, the bar 22
// high at its bottom.
QRect sliderArea(const QRect& client) {
    return {client.x() + 237, client.bottom() - 49, 372, 27};
}
QRect barArea(const QRect& client) {
    return {client.x() + 237, client.bottom() - 21, 372, 22};
}

// The thumb of a seek slider `size` big whose range is 0..`maximumMs` at
// `valueMs`, in the slider's coordinates, drawn in the program's style.
QRect thumbAt(QSize size, int maximumMs, int valueMs) {
    QSlider slider(Qt::Horizontal);
    slider.setFixedSize(size);
    slider.setRange(0, maximumMs);
    slider.setValue(valueMs);
    QStyleOptionSlider opt;
    opt.initFrom(&slider);
    opt.orientation = Qt::Horizontal;
    opt.minimum = 0;
    opt.maximum = maximumMs;
    opt.sliderPosition = valueMs;
    opt.sliderValue = valueMs;
    opt.subControls = QStyle::SC_All;
    return slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle,
                                          &slider);
}

QImage screenArea(const QRect& r) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage();
}

// ffmpeg makes a 120 s clip, red for its first 50 s, green up to 70 s and
// blue to the end, with a key frame every second.
bool makeThirdsClip(const QString& path) {
    return runFfmpeg({"-f",
                      "lavfi",
                      "-i",
                      "color=c=red:s=320x240:r=25:d=50",
                      "-f",
                      "lavfi",
                      "-i",
                      "color=c=green:s=320x240:r=25:d=20",
                      "-f",
                      "lavfi",
                      "-i",
                      "color=c=blue:s=320x240:r=25:d=50",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:duration=120",
                      "-filter_complex",
                      "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]",
                      "-map",
                      "[v]",
                      "-map",
                      "3:a",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-g",
                      "25",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      "-shortest",
                      path},
                     120000);
}

QString windowName(const QString& window) {
    QProcess p;
    p.start("xdotool", {"getwindowname", window});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Playback followed and moved on with real media: the end of a file, the
// wrap from the last entry to the first, and the step keys.
class TransportE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void endOfFileAdvancesSkipsAndWraps();
    void rightKeyStepsTheShownTime();
    void heldSliderDragPlaysFromWhereItIsLetGo();
    void idleBarStandsStill();

private:
    QString clip(const char* name) const { return m_media.filePath(name); }
    QTemporaryDir m_media;
};

void TransportE2E::initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("red.mp4"), "red", 2));
    QVERIFY(makeColourClip(clip("blue.mp4"), "blue", 2));
    QVERIFY(makeColourClip(clip("long.mp4"), "green", 40));
    QVERIFY(makeThirdsClip(clip("thirds.mp4")));
    // The thumb is measured in the style the program draws it in.
    applyDarkTheme(*qApp);
}

void TransportE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void TransportE2E::endOfFileAdvancesSkipsAndWraps() {
    // The real program: the start plays the last entry (blue); its end wraps
    // to the first (red); red's end skips the missing entry without a
    // message and blue plays again.
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(writeFile(box.folder() + "/listdata.txt",
                      clip("red.mp4").toUtf8() + "\r\n" + m_media.filePath("gone.mp4").toUtf8() +
                          "\r\n" + clip("blue.mp4").toUtf8() + "\r\n"));
    box.start();
    QString window;
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    window = PlayerSandbox::playerWindows().first();
    const QString title = windowName(window);
    QCOMPARE(title, MainWindow::kTitle);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStartMs);
    // One window, no message box in between, the title as it was.
    QCOMPARE(PlayerSandbox::playerWindows().size(), 1);
    QCOMPARE(windowName(window), title);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"),
             clip("red.mp4").toUtf8() + "\r\n" + m_media.filePath("gone.mp4").toUtf8() + "\r\n" +
                 clip("blue.mp4").toUtf8() + "\r\n");
}

void TransportE2E::rightKeyStepsTheShownTime() {
    // The main window over real libmpv, in this process, so that the
    // current-time box can be read back.
    QTemporaryDir dir;
    MpvBackend backend;
    FakeDialogs dialogs;
    SystemClock clock;
    FileLocations files{dir.filePath("velumo.ini"), dir.filePath("listdata.txt")};
    FakeFrameSource frames;
    FakeKeyState keys;
    FakeClipboard clipboard;
    X11WindowSystem windowSystem;
    Program program(ProgramServices{backend, dialogs, clock, frames, keys, clipboard, windowSystem,
                                    nullptr, files, QLocale::c(), QString()});
    MainWindow& form = program.mainWindow();
    QSignalSpy started(&program.session(), &Session::started);
    form.show();
    QVERIFY(started.wait(kStartMs));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    program.commands().addAndPlay(clip("long.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(program.mainPlayer().state(), MediaState::Playing, kStartMs);

    auto* now = form.findChild<QLineEdit*>("edNow");
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(now) >= 2, kStartMs);
    QVERIFY(now->toolTip().startsWith(QString::fromUtf8("残り=00:00:")));
    const int before = shownSeconds(now);
    const MediaTime position = program.mainPlayer().currentTime();
    QTest::keyClick(form.windowHandle(), Qt::Key_Right);
    // Playback goes on while the box catches up: within a second of the
    // target, never short of it.
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(now) >= before + 10, 10000);
    QVERIFY2(shownSeconds(now) <= before + 12, qPrintable(now->text()));
    // The step is added to the position held as a 32-bit float and cut: the
    // target may lie a few units short of the exact sum.
    QVERIFY(program.mainPlayer().currentTime() >= position + 10 * kUnitsPerSecond - 10'000);
    QCOMPARE(form.windowTitle(), MainWindow::kTitle);
}

void TransportE2E::heldSliderDragPlaysFromWhereItIsLetGo() {
    // The real program plays a 120 s clip. The thumb is pressed, dragged to
    // the middle and held there for a second while the file plays on, then
    // let go: playback goes on from the middle (green), not from where it
    // was (red).
    PlayerSandbox box;
    QVERIFY(box.isValid());
    box.start({clip("thirds.mp4")});
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    const QString window = PlayerSandbox::playerWindows().first();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QElapsedTimer playing;
    playing.start();
    QTest::qWait(1500);
    const QRect client = PlayerSandbox::clientArea(window);
    QVERIFY(client.isValid());
    const QRect slider = sliderArea(client);
    // The thumb where the playing position has it now (it moves about 3
    // pixels a second); pressed at its centre.
    const int nowMs = static_cast<int>(playing.elapsed());
    const QRect thumb = thumbAt(slider.size(), 120000, nowMs).translated(slider.topLeft());
    const QRect middle = thumbAt(slider.size(), 120000, 60000).translated(slider.topLeft());
    const QPoint grip = thumb.center();
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(grip.x()), QString::number(grip.y()),
                     "mousedown", "1"}));
    // Dragged in a few steps, as a hand does.
    for (int i = 1; i <= 4; ++i) {
        const int x = grip.x() + (middle.center().x() - grip.x()) * i / 4;
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(x), QString::number(grip.y())}));
        QTest::qWait(50);
    }
    QTest::qWait(1000);
    QVERIFY(xdotool({"mouseup", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::videoCentre(window)), 5000);
    // And it goes on from there.
    QTest::qWait(1000);
    QVERIFY(isGreen(PlayerSandbox::videoCentre(window)));
    xdotool({"mousemove", QString::number(client.x() + 10), QString::number(client.y() + 10)});
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

void TransportE2E::idleBarStandsStill() {
    // The real program without a file: the position bar is an empty bar,
    // drawn once, not an animated busy one.
    PlayerSandbox box;
    QVERIFY(box.isValid());
    box.start();
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    const QString window = PlayerSandbox::playerWindows().first();
    // Away from the bar, so that no hover changes it.
    xdotool({"mousemove", "0", "0"});
    QTest::qWait(1500);
    const QRect bar = barArea(PlayerSandbox::clientArea(window));
    const QImage first = screenArea(bar);
    QVERIFY(!first.isNull());
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(200);
        QVERIFY2(screenArea(bar) == first,
                 qPrintable(QString("changed after %1 ms").arg(200 * (i + 1))));
    }
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

QTEST_MAIN(TransportE2E)
#include "tst_e2e_transport.moc"
