#include "FakeInstance.h"
#include "Startup.h"

#include <QTest>

using namespace velumo;
using R = IInstanceLock::Result;

Q_DECLARE_METATYPE(QList<R>)
Q_DECLARE_METATYPE(QList<InstanceMessage>)

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void decision_data();
    void decision();
};

void StartupTest::decision_data() {
    QTest::addColumn<QList<R>>("lockResults"); // in order, the last one repeats
    QTest::addColumn<bool>("playerAnswers");
    QTest::addColumn<bool>("playerCloses");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("holdsLock");
    QTest::addColumn<QList<InstanceMessage>>("sent");

    using M = InstanceMessage;
    QTest::newRow("first start") << QList<R>{R::Acquired} << false << false << true << true << true
                                 << QList<M>{};
    QTest::newRow("no lock to be had")
        << QList<R>{R::Failed} << true << true << false << true << false << QList<M>{};
    QTest::newRow("taken, nobody answers, no file")
        << QList<R>{R::AlreadyExists} << false << false << false << false << false << QList<M>{};
    QTest::newRow("taken, nobody answers, with file")
        << QList<R>{R::AlreadyExists} << false << false << true << false << false << QList<M>{};
    QTest::newRow("running, no file: raise it") << QList<R>{R::AlreadyExists} << true << true
                                                << false << false << false << QList<M>{M::Raise};
    QTest::newRow("running, with file: close it and take over")
        << QList<R>{R::AlreadyExists, R::Acquired} << true << true << true << true << true
        << QList<M>{M::Close};
    QTest::newRow("running player does not close: run beside it")
        << QList<R>{R::AlreadyExists} << true << false << true << true << false
        << QList<M>{M::Close};
    QTest::newRow("another start took over meanwhile: close that one too")
        << QList<R>{R::AlreadyExists, R::AlreadyExists, R::Acquired} << true << true << true << true
        << true << QList<M>{M::Close, M::Close};
    QTest::newRow("holders keep coming back: bounded, then run beside")
        << QList<R>{R::AlreadyExists} << true << true << true << true << false
        << QList<M>(8, M::Close);
}

void StartupTest::decision() {
    QFETCH(QList<R>, lockResults);
    QFETCH(bool, playerAnswers);
    QFETCH(bool, playerCloses);
    QFETCH(bool, hasFile);
    QFETCH(bool, runs);
    QFETCH(bool, holdsLock);
    QFETCH(QList<InstanceMessage>, sent);

    FakeInstanceLock lock;
    lock.queued = lockResults.mid(0, lockResults.size() - 1);
    lock.result = lockResults.last();
    FakeInstanceClient client;
    client.runningPlayerPresent = playerAnswers;
    client.peerGoesAway = playerCloses;

    StartupTiming timing;
    timing.handOverWaitMs = 1234;
    timing.lockRetryMs = 100;
    const StartupDecision d = decideStartup(lock, client, hasFile, timing);

    QCOMPARE(d.runAsPlayer, runs);
    QCOMPARE(d.holdsLock, holdsLock);
    QCOMPARE(lock.held, holdsLock);
    QCOMPARE(client.sent, sent);
    for (int wait : client.peerGoneWaits)
        QCOMPARE(wait, 1234);
    QCOMPARE(client.peerGoneWaits.size(), sent.count(InstanceMessage::Close));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
