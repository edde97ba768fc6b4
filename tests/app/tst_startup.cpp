/*
 * Tests how a new start decides whether to become the player, and how a running player queues
 * files offered by later starts. decision runs decideStartup against a fake lock and a fake client
 * driven by table rows: scripted lock results, connect failures, replies to the offer, and whether
 * the earlier player goes away. It then checks the decision, the lock's held state and what was
 * sent or offered. The queue tests wire HandOverQueue to a fake server and a plain string list
 * through QueueRig. They check insertion in start order, one close request per burst, and each
 * request's answers.
 */
#include "FakeInstance.h"
#include "app/HandOver.h"
#include "app/Startup.h"

#include <QSignalSpy>
#include <QTest>

using namespace velumo;
using R = IInstanceLock::Result;
using Reply = IInstanceClient::Reply;
using A = HandOverAnswer;

// Registering these list types lets QTest store them in data columns.
Q_DECLARE_METATYPE(QList<R>)
Q_DECLARE_METATYPE(QList<Reply>)
Q_DECLARE_METATYPE(QList<InstanceMessage>)

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void decision_data();
    void decision();
    void burstOfOffersKeepsStartOrder();
    void windowThatStaysOpenKeepsTheFiles();
    void offersWhileAskingToCloseJoinTheList();
    void unsavedCloseLetsTheSuccessorAddItsFile();
};

// The first six columns script the environment. runs, holdsLock, lockPending, addFile and exitCode
// are expected from the decision, sent lists messages to the running player, and offers counts how
// often the file was offered.
void StartupTest::decision_data() {
    QTest::addColumn<QList<R>>("lockResults"); // in order, the last one repeats
    QTest::addColumn<int>("connectFailures");  // before the running player answers
    QTest::addColumn<bool>("playerAnswers");
    QTest::addColumn<QList<Reply>>("replies");
    QTest::addColumn<bool>("peerGoes");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("holdsLock");
    QTest::addColumn<bool>("lockPending");
    QTest::addColumn<bool>("addFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<InstanceMessage>>("sent");
    QTest::addColumn<int>("offers");

    using M = InstanceMessage;
    const QList<Reply> none;
    // clang-format off
    QTest::newRow("first start, with file")
        << QList<R>{R::Acquired} << 0 << false << none << true << true
        << true << true << false << true << 0 << QList<M>{} << 0;
    QTest::newRow("first start, no file")
        << QList<R>{R::Acquired} << 0 << false << none << true << false
        << true << true << false << false << 0 << QList<M>{} << 0;
    // When the lock cannot be made at all, the start runs and adds its file without holding the
    // lock.
    QTest::newRow("no lock to be had")
        << QList<R>{R::Failed} << 0 << true << none << true << true
        << true << false << false << true << 0 << QList<M>{} << 0;
    QTest::newRow("taken, nobody answers, no file: ends silently")
        << QList<R>{R::AlreadyExists} << 0 << false << none << true << false
        << false << false << false << false << 0 << QList<M>{} << 0;
    // With a file that no one takes, the exit code is 1; the same situation without a file ends
    // with 0.
    QTest::newRow("taken, nobody answers, with file: ends with failure")
        << QList<R>{R::AlreadyExists} << 0 << false << none << true << true
        << false << false << false << false << 1 << QList<M>{} << 0;
    QTest::newRow("running player still starting, no file: waits, raises")
        << QList<R>{R::AlreadyExists} << 5 << true << none << true << false
        << false << false << false << false << 0 << QList<M>{M::Raise} << 0;
    // The lock frees while connects keep failing, so the start takes it on the fourth attempt and
    // runs with its own file.
    QTest::newRow("lock freed while waiting for an answer")
        << QList<R>{R::AlreadyExists, R::AlreadyExists, R::AlreadyExists, R::Acquired} << 1000
        << true << none << true << true
        << true << true << false << true << 0 << QList<M>{} << 0;
    // The lock is acquired only on the second try and is no longer held at the end; the file goes
    // to the running player in a single offer.
    QTest::newRow("lock free for a moment (a successor's turn): not kept")
        << QList<R>{R::AlreadyExists, R::Acquired, R::AlreadyExists} << 5 << true
        << QList<Reply>{Reply::Queued, Reply::Added}
        << true << true << false << false << false << false << 0 << QList<M>{} << 1;
    QTest::newRow("running, with file: it keeps running with the file")
        << QList<R>{R::AlreadyExists} << 0 << true << QList<Reply>{Reply::Queued, Reply::Added}
        << true << true << false << false << false << false << 0 << QList<M>{} << 1;
    QTest::newRow("running, with file, still starting: waits, then offers")
        << QList<R>{R::AlreadyExists} << 5 << true << QList<Reply>{Reply::Queued, Reply::Added}
        << true << true << false << false << false << false << 0 << QList<M>{} << 1;
    QTest::newRow("running player keeps a box open: file stays with it")
        << QList<R>{R::AlreadyExists} << 0 << true << QList<Reply>{Reply::Queued, Reply::NoReply}
        << true << true << false << false << false << false << 0 << QList<M>{} << 1;
    QTest::newRow("running player never answers the offer: failure")
        << QList<R>{R::AlreadyExists} << 0 << true << QList<Reply>{Reply::NoReply}
        << true << true << false << false << false << false << 1 << QList<M>{} << 1;
    // After a TakeOverLast reply and a freed lock, the start runs and holds the lock, but addFile
    // is false.
    QTest::newRow("closed and saved the file: take over, play the last entry")
        << QList<R>{R::AlreadyExists, R::AlreadyExists, R::Acquired} << 0 << true
        << QList<Reply>{Reply::Queued, Reply::TakeOverLast} << true << true
        << true << true << false << false << 0 << QList<M>{} << 1;
    // TakeOver differs from TakeOverLast only in addFile becoming true.
    QTest::newRow("closed without saving: take over, add the file")
        << QList<R>{R::AlreadyExists, R::AlreadyExists, R::Acquired} << 0 << true
        << QList<Reply>{Reply::Queued, Reply::TakeOver} << true << true
        << true << true << false << true << 0 << QList<M>{} << 1;
    // With peerGoes false the earlier player stays, so the start runs without the lock and
    // lockPending is set.
    QTest::newRow("earlier player does not end: run, keep asking for the lock")
        << QList<R>{R::AlreadyExists} << 0 << true
        << QList<Reply>{Reply::Queued, Reply::TakeOverLast} << false << true
        << true << false << true << false << 0 << QList<M>{} << 1;
    // ConnectionLost after Queued leads to a second offer, which the next player adds.
    QTest::newRow("player ended before answering: offer to the next one")
        << QList<R>{R::AlreadyExists} << 0 << true
        << QList<Reply>{Reply::Queued, Reply::ConnectionLost, Reply::Queued, Reply::Added}
        << true << true << false << false << false << false << 0 << QList<M>{} << 2;
    // clang-format on
}

void StartupTest::decision() {
    QFETCH(QList<R>, lockResults);
    QFETCH(int, connectFailures);
    QFETCH(bool, playerAnswers);
    QFETCH(QList<Reply>, replies);
    QFETCH(bool, peerGoes);
    QFETCH(bool, hasFile);
    QFETCH(bool, runs);
    QFETCH(bool, holdsLock);
    QFETCH(bool, lockPending);
    QFETCH(bool, addFile);
    QFETCH(int, exitCode);
    QFETCH(QList<InstanceMessage>, sent);
    QFETCH(int, offers);

    FakeInstanceLock lock;
    // Every result except the last is queued in order, and lock.result answers all attempts after
    // the queue runs out.
    lock.queued = lockResults.mid(0, lockResults.size() - 1);
    lock.result = lockResults.last();
    FakeInstanceClient client;
    client.runningPlayerPresent = playerAnswers;
    client.connectFailuresFirst = connectFailures;
    client.replies = replies;
    client.peerGoesAway = peerGoes;

    // Small timings keep the run short. peerGoneWaitMs has its own distinct value so the loop at
    // the end can check that every wait for the peer used it.
    StartupTiming timing;
    timing.answerWaitMs = 1000;
    timing.handOverWaitMs = 1000;
    timing.peerGoneWaitMs = 1234;
    timing.lockRetryMs = 100;
    timing.pollMs = 5;
    timing.freeLockClaimMs = 20;
    const QString file = hasFile ? QStringLiteral("/m/a.mp4") : QString();
    const StartupDecision d = decideStartup(lock, client, file, 42, timing);

    QCOMPARE(d.runAsPlayer, runs);
    QCOMPARE(d.holdsLock, holdsLock);
    QCOMPARE(lock.held, holdsLock);
    QCOMPARE(d.lockPending, lockPending);
    QCOMPARE(d.addFile, addFile);
    QCOMPARE(d.exitCode, exitCode);
    QCOMPARE(client.sent, sent);
    // QStringList(offers, file) repeats the path offers times, which checks both the count and
    // that each offer carried the file.
    QCOMPARE(client.offered, QStringList(offers, file));
    for (int wait : client.peerGoneWaits)
        QCOMPARE(wait, 1234);
}

namespace {

// The hand-over queue against a fake server and a plain list.
struct QueueRig {
    FakeInstanceServer server;
    QStringList list{QStringLiteral("old")};
    int closeCalls = 0;
    // By default the window refuses to close.
    std::function<bool()> onClose = [] { return false; };
    // The hooks give the queue the list length, an insert at a position, and a close request whose
    // result comes from onClose, with closeCalls counting each call. Because server, list and
    // onClose are declared before queue, they exist when the queue is built.
    HandOverQueue queue{server,
                        HandOverHooks{[this] { return int(list.size()); },
                                      [this](int i, const QString& p) { list.insert(i, p); },
                                      [this] {
                                          ++closeCalls;
                                          return onClose();
                                      }},
                        50, 1000};

    // Collects, in order, every answer the server sent for one request id.
    QList<A> answersFor(quint64 request) const {
        QList<A> out;
        for (const auto& [r, a] : server.answers)
            if (r == request)
                out.append(a);
        return out;
    }
};

} // namespace

void StartupTest::burstOfOffersKeepsStartOrder() {
    QueueRig rig;
    // Closing from inside the close request makes the last request get TakeOverLast and the
    // earlier ones get Added.
    rig.onClose = [&rig] {
        rig.queue.windowClosed(true);
        return true;
    };
    // Arrival order differs from start order.
    rig.server.offer(1, "f1", 100);
    rig.server.offer(3, "f3", 300);
    rig.server.offer(2, "f2", 200);
    rig.server.offer(4, "f4", 400);
    // Files are inserted at once in start order, before any close request.
    QCOMPARE(rig.list, (QStringList{"old", "f1", "f2", "f3", "f4"}));
    QCOMPARE(rig.closeCalls, 0);
    // The close is requested once for the whole burst, after it settles, and not once per offer.
    QTRY_COMPARE_WITH_TIMEOUT(rig.closeCalls, 1, 5000);
    for (quint64 r : {1, 2, 3})
        QCOMPARE(rig.answersFor(r), (QList<A>{A::Queued, A::Added}));
    QCOMPARE(rig.answersFor(4), (QList<A>{A::Queued, A::TakeOverLast}));
    // After the close the server stops listening.
    QVERIFY(!rig.server.listening);
    // Offers after the close are not taken: those starts go to the next player.
    rig.server.offer(5, "f5", 500);
    QCOMPARE(rig.list.size(), 5);
    QVERIFY(rig.answersFor(5).isEmpty());
}

void StartupTest::windowThatStaysOpenKeepsTheFiles() {
    QueueRig rig;
    rig.server.offer(1, "f1", 100);
    // A refused close answers Added, and the file stays in the list.
    QTRY_COMPARE_WITH_TIMEOUT(rig.closeCalls, 1, 5000);
    QCOMPARE(rig.answersFor(1), (QList<A>{A::Queued, A::Added}));
    QCOMPARE(rig.list, (QStringList{"old", "f1"}));
    // A later burst asks again.
    rig.server.offer(2, "f2", 200);
    QTRY_COMPARE_WITH_TIMEOUT(rig.closeCalls, 2, 5000);
    QCOMPARE(rig.answersFor(2), (QList<A>{A::Queued, A::Added}));
    QCOMPARE(rig.list, (QStringList{"old", "f1", "f2"}));
}

void StartupTest::offersWhileAskingToCloseJoinTheList() {
    // The window shows a box (a nested loop) while more starts arrive; the
    // user keeps it open.
    QueueRig rig;
    rig.onClose = [&rig] {
        // These offers arrive during the close request. f3 started at 150, so it goes before f2 at
        // 200.
        rig.server.offer(2, "f2", 200);
        rig.server.offer(3, "f3", 150);
        return false;
    };
    rig.server.offer(1, "f1", 100);
    QTRY_COMPARE_WITH_TIMEOUT(rig.closeCalls, 1, 5000);
    QCOMPARE(rig.list, (QStringList{"old", "f1", "f3", "f2"}));
    for (quint64 r : {1, 2, 3})
        QCOMPARE(rig.answersFor(r), (QList<A>{A::Queued, A::Added}));
    // Waiting shows that offers made during the close request do not trigger a second request.
    QTest::qWait(150);
    QCOMPARE(rig.closeCalls, 1);
}

void StartupTest::unsavedCloseLetsTheSuccessorAddItsFile() {
    QueueRig rig;
    rig.onClose = [&rig] {
        // windowClosed(false) gives the last request TakeOver instead of TakeOverLast, so that
        // start adds its own file.
        rig.queue.windowClosed(false);
        return true;
    };
    rig.server.offer(1, "f1", 100);
    rig.server.offer(2, "f2", 200);
    QTRY_COMPARE_WITH_TIMEOUT(rig.closeCalls, 1, 5000);
    QCOMPARE(rig.answersFor(1), (QList<A>{A::Queued, A::Added}));
    QCOMPARE(rig.answersFor(2), (QList<A>{A::Queued, A::TakeOver}));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
