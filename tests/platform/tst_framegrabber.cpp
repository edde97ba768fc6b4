// FrameGrabber against real libmpv: the picture taken after a seek is the
// frame ffmpeg decodes at that time (better than its neighbours), for a
// shown main view and for the hidden snapshot player.

#include "FrameCompare.h"
#include "LoadWait.h"
#include "platform/api/FrameGrabber.h"
#include "platform/mpv/MpvPlayer.h"
#include "platform/mpv/MpvView.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <memory>

using namespace velumo;
using velumo::test::loadAndWait;

namespace {

QString media(const QString& name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + name;
}

constexpr int kResultTimeoutMs = 15000;

} // namespace

class TestFrameGrabber : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesFfmpegFrame_data();
    void matchesFfmpegFrame();
    void cancelledByNewFile();
    void noNestedEventLoop();
};

void TestFrameGrabber::initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    for (int n : {29, 30, 31, 76, 77, 78, 159, 160, 161})
        QVERIFY2(!test::movingReference(n).isNull(),
                 "reference frames missing (fixture make_test_media)");
}

void TestFrameGrabber::matchesFfmpegFrame_data() {
    QTest::addColumn<bool>("shownView");
    QTest::newRow("shown main view") << true;
    QTest::newRow("hidden snapshot player, 500 x 320") << false;
}

void TestFrameGrabber::matchesFfmpegFrame() {
    QFETCH(bool, shownView);

    MpvPlayer player(QStringLiteral("grab"),
                     {.profile = shownView ? PlayerProfile::Main : PlayerProfile::Snapshot});
    std::unique_ptr<QWidget> widget;
    MpvView* view = nullptr;
    if (shownView) {
        view = new MpvView(player);
        widget.reset(view->widget());
        widget->resize(480, 360);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    }
    QVERIFY(loadAndWait(player, media(QStringLiteral("moving.mp4"))));

    FrameGrabber grabber(player, view);
    QSignalSpy grabbed(&grabber, &FrameGrabber::grabbed);
    // Out of order, so that no shot can take the previous frame by luck.
    for (int n : {160, 30, 77}) {
        grabbed.clear();
        FrameGrabber::Shot shot;
        shot.time = test::movingFrameTime(n);
        shot.size = QSize(500, 320);
        QVERIFY(grabber.start(shot));
        QVERIFY(grabber.busy());
        QVERIFY(grabbed.wait(kResultTimeoutMs));
        QVERIFY(!grabber.busy());
        const auto result = grabbed.at(0).at(0).value<FrameGrabber::Result>();
        QCOMPARE(result.time, shot.time);
        QVERIFY(!result.timedOut);
        const QImage picture = result.image;
        QCOMPARE(picture.size(),
                 shownView ? QSize(480, 360) * widget->devicePixelRatioF() : QSize(500, 320));
        if (!shownView) {
            // Letterboxed as a view of that size: bars left and right.
            QVERIFY(qGray(picture.pixel(5, 160)) < 30);
            QVERIFY(qGray(picture.pixel(494, 160)) < 30);
        }
        const test::FrameMatch match = test::matchFrame(picture, n);
        QVERIFY2(match.closest() && match.own < 12.0, qPrintable(match.describe()));
    }
}

void TestFrameGrabber::cancelledByNewFile() {
    MpvPlayer player(QStringLiteral("cancel"), {.profile = PlayerProfile::Snapshot});
    QVERIFY(loadAndWait(player, media(QStringLiteral("moving.mp4"))));
    FrameGrabber grabber(player);
    QSignalSpy grabbed(&grabber, &FrameGrabber::grabbed);
    QSignalSpy cancelled(&grabber, &FrameGrabber::cancelled);
    QVERIFY(grabber.start({test::movingFrameTime(100), QSize(500, 320)}));
    QVERIFY(loadAndWait(player, media(QStringLiteral("clip.mp4"))));
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!grabber.busy());
    // The seek of the dropped file is never answered into a result.
    test::settle(player);
    QCOMPARE(grabbed.count(), 0);

    // The next shot works on the new file.
    QVERIFY(grabber.start({mediaTimeFromSeconds(1), QSize(320, 240)}));
    QVERIFY(grabbed.wait(kResultTimeoutMs));
}

void TestFrameGrabber::noNestedEventLoop() {
    // Program timers keep firing only between the steps of a shot, never
    // inside a call of the grabber: start() returns before any result.
    MpvPlayer player(QStringLiteral("loop"), {.profile = PlayerProfile::Snapshot});
    QVERIFY(loadAndWait(player, media(QStringLiteral("moving.mp4"))));
    FrameGrabber grabber(player);
    QSignalSpy grabbed(&grabber, &FrameGrabber::grabbed);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    QTest::qWait(20);
    const int before = ticks;
    QVERIFY(grabber.start({test::movingFrameTime(150), QSize(500, 320)}));
    QCOMPARE(ticks, before);
    QCOMPARE(grabbed.count(), 0);
    QVERIFY(grabbed.wait(kResultTimeoutMs));
}

QTEST_MAIN(TestFrameGrabber)
#include "tst_framegrabber.moc"
