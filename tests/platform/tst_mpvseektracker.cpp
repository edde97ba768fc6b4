/*
 * Drives MpvSeekTracker by hand, without mpv, calling it as events would arrive: issued for a sent
 * seek, replied for its answer, restarted for a playback restart, frameTaken and graceOver for
 * frame counts, and resumed, endReached, refused and reset. Each case checks which call finishes
 * the outstanding seeks, which serial finishedSerial then reports, and whether holdsPosition keeps
 * the position at the target. Seeks are counted by serials that start at 1 and grow with each
 * seek, refused ones included.
 */
#include "platform/mpv/MpvSeekTracker.h"

#include <QTest>

using namespace velumo;

namespace {

// One second in MediaTime units, used to build the seek targets.
constexpr MediaTime kSecond = kUnitsPerSecond;

// Counts how often the tracker asks whether mpv's position is near the
// target, and answers `near`.
struct NearTarget {
    // The answer given to the tracker; each case sets it before it is asked.
    bool near = true;
    // Lets a case check whether the tracker consulted the position at all.
    int asked = 0;
    // The returned function captures this, so the NearTarget must outlive every call of it. Here
    // each one lives for its whole case.
    std::function<bool()> fn() {
        return [this] {
            ++asked;
            return near;
        };
    }
};

} // namespace

class TestMpvSeekTracker : public QObject {
    Q_OBJECT
private slots:
    void withoutPictureTheRestartFinishes();
    void restartBeforeTheReplyIsNotTheSeeks();
    void lastOfSeveralSeeksFinishesThemAll();
    void pausedSeekHoldsTheTargetUntilPlaybackResumes();
    void withPictureAFrameAfterTheRestartFinishes();
    void frameBeforeTheRestartCountsAfterTheGrace();
    void noFrameSinceTheSeekWaitsForTheNext();
    void filesFirstRestartFarFromTheTargetIsNotTheSeeks();
    void failedReplyAndEndFinish();
    void refusedSeekIsAnsweredUnlessOthersAreOutstanding();
    void droppedMediaReportsNoSeek();
};

// When the second restarted argument is false, the restart alone finishes the seek, and the
// position is never asked.
void TestMpvSeekTracker::withoutPictureTheRestartFinishes() {
    MpvSeekTracker seeks;
    NearTarget near;
    QCOMPARE(seeks.issued(5 * kSecond, 0), SeekSerial(1));
    QVERIFY(seeks.holdsPosition());
    QCOMPARE(seeks.target(), 5 * kSecond);
    QVERIFY(!seeks.replied(false));
    const MpvSeekTracker::Restart r = seeks.restarted(false, false, 0, near.fn());
    QVERIFY(r.seeksRestarted);
    QVERIFY(r.finished);
    QVERIFY(!r.startGrace);
    QVERIFY(!seeks.holdsPosition()); // playing: the position is mpv's again
    QCOMPARE(seeks.finishedSerial(), SeekSerial(1));
    QCOMPARE(near.asked, 0);
    // A later restart is not news.
    QVERIFY(!seeks.restarted(false, false, 0, near.fn()).finished);
}

// A restart that comes before replied is not counted for the seek. Only the restart after the
// reply finishes it.
void TestMpvSeekTracker::restartBeforeTheReplyIsNotTheSeeks() {
    MpvSeekTracker seeks;
    NearTarget near;
    seeks.issued(kSecond, 0);
    const MpvSeekTracker::Restart early = seeks.restarted(true, false, 0, near.fn());
    QVERIFY(!early.seeksRestarted);
    QVERIFY(!early.finished);
    QVERIFY(seeks.holdsPosition());
    QVERIFY(!seeks.replied(false));
    QVERIFY(seeks.restarted(true, false, 0, near.fn()).finished);
}

// With two seeks sent, the first reply returns false because one is still unanswered. The second
// reply's restart then finishes both, reporting serial 2.
void TestMpvSeekTracker::lastOfSeveralSeeksFinishesThemAll() {
    MpvSeekTracker seeks;
    NearTarget near;
    seeks.issued(kSecond, 0);
    QCOMPARE(seeks.issued(2 * kSecond, 0), SeekSerial(2));
    QCOMPARE(seeks.target(), 2 * kSecond);
    QVERIFY(!seeks.replied(false));
    QVERIFY(!seeks.restarted(true, false, 0, near.fn()).seeksRestarted); // one unanswered
    QVERIFY(!seeks.replied(false));
    QVERIFY(seeks.restarted(true, false, 0, near.fn()).finished);
    QCOMPARE(seeks.finishedSerial(), SeekSerial(2));
}

// resumed before the restart does not release the target. After the restart the target is held
// until the next resumed.
void TestMpvSeekTracker::pausedSeekHoldsTheTargetUntilPlaybackResumes() {
    MpvSeekTracker seeks;
    NearTarget near;
    seeks.issued(3 * kSecond, 0);
    seeks.resumed(); // not restarted yet: still held
    QVERIFY(seeks.holdsPosition());
    seeks.replied(false);
    QVERIFY(seeks.restarted(true, false, 0, near.fn()).finished);
    QVERIFY(seeks.holdsPosition());
    seeks.resumed();
    QVERIFY(!seeks.holdsPosition());
}

// The frame counter was 5 when the seek was issued. frameTaken(6) is the first newer frame after
// the restart and finishes serial 1; later frames and the grace end report nothing more.
void TestMpvSeekTracker::withPictureAFrameAfterTheRestartFinishes() {
    MpvSeekTracker seeks;
    NearTarget near;
    seeks.issued(kSecond, 5);
    seeks.replied(false);
    const MpvSeekTracker::Restart r = seeks.restarted(false, true, 5, near.fn());
    QVERIFY(r.seeksRestarted);
    QVERIFY(!r.finished);
    QVERIFY(r.startGrace);
    QVERIFY(!seeks.frameTaken(5)); // no new frame
    QVERIFY(seeks.frameTaken(6));
    QCOMPARE(seeks.finishedSerial(), SeekSerial(1));
    QVERIFY(!seeks.frameTaken(7));
    QVERIFY(!seeks.graceOver(7));
}

// Frame 6 arrives before the restart and is not trusted. It still counts once the grace is over.
void TestMpvSeekTracker::frameBeforeTheRestartCountsAfterTheGrace() {
    MpvSeekTracker seeks;
    NearTarget near;
    seeks.issued(kSecond, 5);
    seeks.replied(false);
    QVERIFY(!seeks.frameTaken(6)); // before the restart: maybe an older frame
    QVERIFY(seeks.restarted(true, true, 6, near.fn()).startGrace);
    QVERIFY(!seeks.frameTaken(6));
    QVERIFY(seeks.graceOver(6));
    QCOMPARE(seeks.finishedSerial(), SeekSerial(1));
}

// No frame has been taken since the seek (the counter is still 5), so the grace end finishes
// nothing and frame 6 does.
void TestMpvSeekTracker::noFrameSinceTheSeekWaitsForTheNext() {
    MpvSeekTracker seeks;
    NearTarget near;
    seeks.issued(kSecond, 5);
    seeks.replied(false);
    QVERIFY(seeks.restarted(true, true, 5, near.fn()).startGrace);
    QVERIFY(!seeks.graceOver(5));
    QVERIFY(seeks.frameTaken(6));
}

// The first restart after a load is checked against the target: a far one is rejected after one
// question. The restart that follows is taken without asking again.
void TestMpvSeekTracker::filesFirstRestartFarFromTheTargetIsNotTheSeeks() {
    MpvSeekTracker seeks;
    NearTarget near;
    near.near = false;
    seeks.issued(kSecond, 0);
    seeks.replied(false);
    QVERIFY(!seeks.restarted(true, true, 1, near.fn()).seeksRestarted);
    QCOMPARE(near.asked, 1);
    // The seek's own restart follows; the position is no longer asked.
    QVERIFY(seeks.restarted(true, true, 1, near.fn()).startGrace);
    QCOMPARE(near.asked, 1);

    // A first restart near the target is the seek's.
    MpvSeekTracker other;
    NearTarget close;
    other.issued(kSecond, 0);
    other.replied(false);
    QVERIFY(other.restarted(true, true, 1, close.fn()).startGrace);
    QCOMPARE(close.asked, 1);
}

// replied(true) reports a failed seek. Once the last unanswered seek has replied, both seeks are
// finished. endReached finishes seek 3 only after its reply, and only once.
void TestMpvSeekTracker::failedReplyAndEndFinish() {
    MpvSeekTracker seeks;
    seeks.issued(kSecond, 0);
    seeks.issued(2 * kSecond, 0);
    QVERIFY(!seeks.replied(true)); // another is still unanswered
    QVERIFY(seeks.replied(true));
    QVERIFY(!seeks.holdsPosition());
    QCOMPARE(seeks.finishedSerial(), SeekSerial(2));

    seeks.issued(9 * kSecond, 0);
    QVERIFY(!seeks.endReached()); // unanswered
    QVERIFY(seeks.holdsPosition());
    QVERIFY(!seeks.replied(false));
    QVERIFY(seeks.endReached());
    QVERIFY(!seeks.holdsPosition());
    QCOMPARE(seeks.finishedSerial(), SeekSerial(3));
    QVERIFY(!seeks.endReached());
}

// refused() takes a serial without sending a seek. It is answered at once when nothing else is
// outstanding; otherwise only after the outstanding seek has replied.
void TestMpvSeekTracker::refusedSeekIsAnsweredUnlessOthersAreOutstanding() {
    MpvSeekTracker seeks;
    const SeekSerial refused = seeks.refused();
    QCOMPARE(refused, SeekSerial(1));
    QVERIFY(seeks.answerRefused(refused));
    QCOMPARE(seeks.finishedSerial(), SeekSerial(1));
    QVERIFY(!seeks.answerRefused(refused));

    seeks.issued(kSecond, 0);
    const SeekSerial second = seeks.refused();
    QVERIFY(!seeks.answerRefused(second)); // the sent one is unanswered
    QVERIFY(!seeks.replied(false));
    QVERIFY(seeks.answerRefused(second));
    QCOMPARE(seeks.finishedSerial(), SeekSerial(3));
}

// reset drops every outstanding seek without answering it: finishedSerial catches up with
// lastSerial, and later frames, grace ends and restarts finish nothing.
void TestMpvSeekTracker::droppedMediaReportsNoSeek() {
    MpvSeekTracker seeks;
    NearTarget near;
    near.near = false;
    seeks.restarted(true, true, 0, near.fn()); // the first file's start
    seeks.issued(kSecond, 0);
    seeks.replied(false);
    seeks.reset();
    QVERIFY(!seeks.holdsPosition());
    QCOMPARE(seeks.finishedSerial(), seeks.lastSerial());
    QVERIFY(!seeks.frameTaken(10));
    QVERIFY(!seeks.graceOver(10));
    QVERIFY(!seeks.restarted(true, true, 10, near.fn()).seeksRestarted);

    // The next file's first restart is told apart again.
    near.asked = 0;
    // After another reset, the next file's first restart is checked against the target again, so
    // near is asked once.
    seeks.reset();
    seeks.issued(kSecond, 0);
    seeks.replied(false);
    QVERIFY(!seeks.restarted(true, true, 1, near.fn()).seeksRestarted);
    QCOMPARE(near.asked, 1);
}

QTEST_GUILESS_MAIN(TestMpvSeekTracker)
#include "tst_mpvseektracker.moc"
