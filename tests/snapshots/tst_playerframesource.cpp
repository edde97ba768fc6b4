/*
 * Checks PlayerFrameSource against FakeMediaPlayer. Each case builds a Rig that loads one 20 s
 * clip into the fake player and spies on the source's taken and cancelled signals. start() takes a
 * request with a player, an optional seek target, a size and an optional timeout, and returns
 * false when it refuses. A result arrives only later through taken, while cancelled reports media
 * that went away during a wait. The cases cover clamped seeks, the current picture, refusals,
 * media cleared during a wait, and a seek that never answers.
 */
#include "FakeMediaPlayer.h"
#include "platform/mpv/PlayerFrameSource.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velumo;

namespace {

// Lets times read in seconds, so 20 * kSecond is the clip's length and the clamp limit.
constexpr MediaTime kSecond = kUnitsPerSecond;

struct Rig {
    // The spies exist before any start(), so they catch every emission.
    Rig() : taken(&frames, &IFrameSource::taken), cancelled(&frames, &IFrameSource::cancelled) {
        player.addMedia(QStringLiteral("/m/clip.mp4"), 20 * kSecond);
        player.load(QStringLiteral("/m/clip.mp4"));
    }
    // Reads the first argument of the first taken emission; call it only once taken has counted at
    // least one.
    IFrameSource::Result result() const { return taken.at(0).at(0).value<IFrameSource::Result>(); }

    FakeMediaPlayer player;
    PlayerFrameSource frames;
    QSignalSpy taken;
    QSignalSpy cancelled;
};

} // namespace

class TestPlayerFrameSource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<IFrameSource::Result>(); }
    void seekRequests_data();
    void seekRequests();
    void currentPicture();
    void refusals();
    void mediaDroppedWhileWaiting();
    void stuckSeekTimesOut();
};

void TestPlayerFrameSource::seekRequests_data() {
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("position"); // clamped
    QTest::newRow("inside") << qint64(12 * kSecond + 3) << qint64(12 * kSecond + 3);
    // 25 s lies past the 20 s clip, so the reported position is clamped to 20 s.
    QTest::newRow("past the end") << qint64(25 * kSecond) << qint64(20 * kSecond);
    QTest::newRow("zero") << qint64(0) << qint64(0);
}

// The frame of the seek, at the asked size, named by the position the
// player reported for the seek; never from within start().
void TestPlayerFrameSource::seekRequests() {
    QFETCH(qint64, target);
    QFETCH(qint64, position);
    Rig rig;
    QVERIFY(rig.frames.start({&rig.player, target, QSize(500, 320)}));
    QVERIFY(rig.frames.busy());
    // A count of zero right after start() shows the result is never delivered synchronously.
    QCOMPARE(rig.taken.count(), 0);
    QVERIFY(rig.taken.wait(5000));
    QVERIFY(!rig.frames.busy());
    const IFrameSource::Result r = rig.result();
    QCOMPARE(r.position, position);
    QCOMPARE(r.image.size(), QSize(500, 320));
    // The centre pixel of the 500x320 image must have the fake's colour for the reported position,
    // so the picture is the frame at the seek.
    QCOMPARE(r.image.pixelColor(250, 160), FakeMediaPlayer::frameColour(position));
    QVERIFY(!r.timedOut);
}

void TestPlayerFrameSource::currentPicture() {
    Rig rig;
    rig.player.seek(3 * kSecond);
    // The fake's seek count is recorded only after the fake has answered this seek; otherwise a
    // late answer would skew the comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(rig.player.seekCount > 0, 5000);
    const int seeks = rig.player.seekCount;
    QVERIFY(rig.frames.start({&rig.player, std::nullopt, QSize(640, 360)}));
    QCOMPARE(rig.taken.count(), 0);
    QVERIFY(rig.taken.wait(5000));
    const IFrameSource::Result r = rig.result();
    QCOMPARE(r.position, 3 * kSecond);
    QCOMPARE(r.image.size(), QSize(640, 360));
    QCOMPARE(rig.player.seekCount, seeks); // the main player is not moved
}

void TestPlayerFrameSource::refusals() {
    Rig rig;
    // An empty size is refused, and so is a null player on the next line.
    QVERIFY(!rig.frames.start({&rig.player, 0, QSize()}));
    QVERIFY(!rig.frames.start({nullptr, 0, QSize(10, 10)}));
    QVERIFY(rig.frames.start({&rig.player, 0, QSize(10, 10)}));
    QVERIFY(!rig.frames.start({&rig.player, std::nullopt, QSize(10, 10)})); // busy
    QVERIFY(rig.taken.wait(5000));
    // With the media cleared, both a seek request and a current-picture request are refused.
    rig.player.clear();
    QVERIFY(!rig.frames.start({&rig.player, 0, QSize(10, 10)}));
    QVERIFY(!rig.frames.start({&rig.player, std::nullopt, QSize(10, 10)}));
}

void TestPlayerFrameSource::mediaDroppedWhileWaiting() {
    Rig rig;
    // With seeks unanswered, the source is still waiting when the media is cleared.
    rig.player.answersSeeks = false;
    QVERIFY(rig.frames.start({&rig.player, 5 * kSecond, QSize(10, 10)}));
    rig.player.clear();
    QTRY_COMPARE_WITH_TIMEOUT(rig.cancelled.count(), 1, 5000);
    QCOMPARE(rig.taken.count(), 0);
    QVERIFY(!rig.frames.busy());
}

// A back end that never answers: the picture is taken as it is once the
// time limit has passed, and says so.
void TestPlayerFrameSource::stuckSeekTimesOut() {
    Rig rig;
    rig.player.answersSeeks = false;
    IFrameSource::Request request{&rig.player, 5 * kSecond, QSize(10, 10)};
    // The 50 ms limit ends the wait long before the spy's 5000 ms.
    request.timeout = std::chrono::milliseconds(50);
    QVERIFY(rig.frames.start(request));
    QVERIFY(rig.taken.wait(5000));
    QVERIFY(rig.result().timedOut);
    // Even a timed-out picture comes at the requested size.
    QCOMPARE(rig.result().image.size(), QSize(10, 10));
}

QTEST_MAIN(TestPlayerFrameSource)
#include "tst_playerframesource.moc"
