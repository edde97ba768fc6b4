// One table of IInstanceLock and IInstanceClient contract cases, run against
// the fakes and against InstanceLock and the channel (InstanceClient to an
// InstanceServer) in a private folder, so that the start-up and hand-over
// logic tested against the fakes meets the same behaviour in the program.

#include "ContractTable.h"
#include "FakeInstance.h"
#include "platform/instance/InstanceChannel.h"
#include "platform/instance/InstanceLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

using namespace velumo;
using Reply = IInstanceClient::Reply;
using LockResult = IInstanceLock::Result;

namespace {

// Upper bound in milliseconds on each wait in the cases: the QTRY_ polls of heard(), waitForAnswer
// and the waitForPeerGone of the last case.
constexpr int kWaitMs = 5000;

// A lock and a later start's client, and levers for what happens around
// them: another process holding the lock, the running player.
class Subject {
public:
    virtual ~Subject() = default;
    virtual IInstanceLock& lock() = 0;
    // Asks the concrete lock (the fake's held field or InstanceLock::isHeld), so cases can check
    // the state beside what tryAcquire returns.
    virtual bool lockHeld() = 0;
    // Another process takes (true) or gives up (false) the lock.
    virtual void lockTakenElsewhere(bool taken) = 0;

    // The client a later start would use; the cases connect it themselves through
    // connectToRunning.
    virtual IInstanceClient& client() = 0;
    // The running player starts listening (true) or ends (false).
    virtual void playerRunning(bool running) = 0;
    // The running player's answers to the next file offer, in order.
    virtual void answerNextOffer(QList<HandOverAnswer> answers) = 0;
    // What the running player was sent: "raise", "close", "file <path>".
    virtual QStringList heard() = 0;
};

// Drives the fakes by writing their public fields directly; nothing here waits, since nothing
// crosses a process.
class FakeSubject final : public Subject {
public:
    // Starts with no running player, as a RealSubject does before playerRunning(true), when no
    // server exists.
    FakeSubject() {
        m_client.runningPlayerPresent = false;
        m_client.peerGoesAway = false;
    }
    IInstanceLock& lock() override { return m_lock; }
    bool lockHeld() override { return m_lock.held; }
    // Sets the result field of the fake lock; the second case expects tryAcquire to report it, and
    // a false argument makes it Acquired again.
    void lockTakenElsewhere(bool taken) override {
        m_lock.result = taken ? LockResult::AlreadyExists : LockResult::Acquired;
    }
    IInstanceClient& client() override { return m_client; }
    // A player that ends is also marked as going away, so the last case's waitForPeerGone sees it
    // leave.
    void playerRunning(bool running) override {
        m_client.runningPlayerPresent = running;
        m_client.peerGoesAway = !running;
    }
    // Appends one Reply per answer in the given order; the cases expect waitForAnswer to return
    // them in that order.
    void answerNextOffer(QList<HandOverAnswer> answers) override {
        for (HandOverAnswer a : answers)
            m_client.replies.append(reply(a));
    }
    QStringList heard() override {
        // The fake keeps sent messages and offered paths apart, so all messages are listed before
        // all offers. The cases only ever send before they offer, so this matches the real order.
        // Any message other than Raise is listed as "close".
        QStringList heard;
        for (InstanceMessage m : m_client.sent)
            heard.append(m == InstanceMessage::Raise ? QStringLiteral("raise")
                                                     : QStringLiteral("close"));
        for (const QString& path : m_client.offered)
            heard.append(QStringLiteral("file ") + path);
        return heard;
    }

private:
    // Maps each answer to the Reply of the same name; TakeOverLast leaves the switch and reaches
    // the final return, so every path returns.
    static Reply reply(HandOverAnswer a) {
        switch (a) {
        case HandOverAnswer::Queued:
            return Reply::Queued;
        case HandOverAnswer::Added:
            return Reply::Added;
        case HandOverAnswer::TakeOver:
            return Reply::TakeOver;
        case HandOverAnswer::TakeOverLast:
            break;
        }
        return Reply::TakeOverLast;
    }

    FakeInstanceLock m_lock;
    FakeInstanceClient m_client;
};

// Runs the program's InstanceLock, InstanceClient and InstanceServer in a QTemporaryDir of its
// own, which is removed when the subject is destroyed.
class RealSubject final : public Subject {
public:
    // Members are built in declaration order, m_folder first, so its path is ready for both locks
    // and the client. Both locks name the same folder, so m_other contends with m_lock as another
    // process would.
    RealSubject()
        : m_lock(m_folder.path()), m_other(m_folder.path()),
          m_client(instanceChannelPath(m_folder.path())) {
        // Narrows the folder to owner read, write and search; a failure is recorded as a test
        // failure.
        QVERIFY(QFile::setPermissions(m_folder.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    IInstanceLock& lock() override { return m_lock; }
    bool lockHeld() override { return m_lock.isHeld(); }
    void lockTakenElsewhere(bool taken) override {
        // The second lock must succeed at taking it, since each case starts with the lock free.
        if (taken)
            QCOMPARE(m_other.tryAcquire(), LockResult::Acquired);
        else
            m_other.release();
    }
    IInstanceClient& client() override { return m_client; }
    void playerRunning(bool running) override {
        // Destroying the server closes the channel; the client then sees the player go.
        if (!running) {
            m_server.reset();
            return;
        }
        // A new server on the same channel path the client was built with; it listens before any
        // case connects.
        m_server = std::make_unique<InstanceServer>(instanceChannelPath(m_folder.path()));
        QVERIFY(m_server->listen());
        // Each connection uses the server as its context, so the lambdas are dropped with m_server
        // and never run after it is reset.
        QObject::connect(m_server.get(), &IInstanceServer::raiseRequested, m_server.get(),
                         [this] { m_heard.append(QStringLiteral("raise")); });
        QObject::connect(m_server.get(), &IInstanceServer::closeRequested, m_server.get(),
                         [this] { m_heard.append(QStringLiteral("close")); });
        QObject::connect(m_server.get(), &IInstanceServer::fileOffered, m_server.get(),
                         [this](quint64 request, const QString& path, qint64) {
                             m_heard.append(QStringLiteral("file ") + path);
                             // std::exchange empties m_answers as it hands them out, so one offer
                             // gets all the queued answers in order and the next gets none unless
                             // answerNextOffer is called again; in the last case none are queued,
                             // so the offer stays unanswered.
                             for (HandOverAnswer a : std::exchange(m_answers, {}))
                                 m_server->answer(request, a);
                         });
    }
    // Replaces any queued answers rather than adding to them.
    void answerNextOffer(QList<HandOverAnswer> answers) override { m_answers = answers; }
    QStringList heard() override { return m_heard; }

private:
    QTemporaryDir m_folder;
    InstanceLock m_lock;
    InstanceLock m_other; // as another process's: its own open file
    InstanceClient m_client;
    std::unique_ptr<InstanceServer> m_server;
    QList<HandOverAnswer> m_answers;
    QStringList m_heard;
};

// Built once, as a function-local static, and shared by both subjects; each entry pairs a case
// name with a body taking a Subject&.
const QList<test::ContractCase<Subject>>& cases() {
    static const QList<test::ContractCase<Subject>> table{
        {"a free lock is held from its acquisition until released",
         [](Subject& s) {
             IInstanceLock& l = s.lock();
             QVERIFY(!s.lockHeld());
             l.release(); // harmless when not held
             QCOMPARE(l.tryAcquire(), LockResult::Acquired);
             QVERIFY(s.lockHeld());
             QCOMPARE(l.tryAcquire(), LockResult::Acquired); // again while held
             QVERIFY(s.lockHeld());
             // One release undoes two acquisitions: holding is not counted.
             l.release();
             QVERIFY(!s.lockHeld());
             // A second release changes nothing, and the lock can be taken again afterwards.
             l.release();
             QVERIFY(!s.lockHeld());
             QCOMPARE(l.tryAcquire(), LockResult::Acquired);
             QVERIFY(s.lockHeld());
         }},
        {"a lock held elsewhere is refused until it is given up",
         [](Subject& s) {
             IInstanceLock& l = s.lock();
             s.lockTakenElsewhere(true);
             // Refusal leaves the lock unheld, and repeats on every try for as long as the other
             // holder keeps it.
             QCOMPARE(l.tryAcquire(), LockResult::AlreadyExists);
             QVERIFY(!s.lockHeld());
             QCOMPARE(l.tryAcquire(), LockResult::AlreadyExists);
             s.lockTakenElsewhere(false);
             // Once the other holder gives it up, the same lock object can acquire it; no new
             // object is needed.
             QCOMPARE(l.tryAcquire(), LockResult::Acquired);
             QVERIFY(s.lockHeld());
         }},
        {"without a running player nothing connects and nothing is sent",
         [](Subject& s) {
             IInstanceClient& c = s.client();
             QVERIFY(!c.send(InstanceMessage::Raise)); // before connecting
             QVERIFY(!c.connectToRunning());
             QVERIFY(!c.send(InstanceMessage::Raise));
             QVERIFY(!c.offerFile(QStringLiteral("/v/a.mp4"), 1));
             // With no peer, waitForPeerGone returns false after its 100 ms.
             QVERIFY(!c.waitForPeerGone(100));
             QCOMPARE(s.heard(), QStringList());
         }},
        {"the running player hears messages and an offer, and answers it in order",
         [](Subject& s) {
             IInstanceClient& c = s.client();
             s.playerRunning(true);
             // The answers are queued before connecting, so they are in place when the offer
             // arrives.
             s.answerNextOffer({HandOverAnswer::Queued, HandOverAnswer::Added});
             QVERIFY(c.connectToRunning());
             QVERIFY(c.send(InstanceMessage::Raise));
             // A path with spaces and a non-ASCII character and a second argument wider than 32
             // bits, both of which must cross the channel intact.
             QVERIFY(c.offerFile(QStringLiteral("/v/a b ☆.mp4"), 1234567890123));
             // QTRY_ polls while processing events, because the real server only hears once its
             // event loop has read the bytes.
             QTRY_COMPARE_WITH_TIMEOUT(
                 s.heard(), (QStringList{"raise", QStringLiteral("file /v/a b ☆.mp4")}), kWaitMs);
             // Two answers to one offer come back in order, one per waitForAnswer.
             QCOMPARE(c.waitForAnswer(kWaitMs), Reply::Queued);
             QCOMPARE(c.waitForAnswer(kWaitMs), Reply::Added);
         }},
        {"a close message and a take-over answer",
         [](Subject& s) {
             IInstanceClient& c = s.client();
             s.playerRunning(true);
             s.answerNextOffer({HandOverAnswer::TakeOverLast});
             QVERIFY(c.connectToRunning());
             QVERIFY(c.send(InstanceMessage::Close));
             QVERIFY(c.offerFile(QStringLiteral("/v/b.mp4"), 2));
             QTRY_COMPARE_WITH_TIMEOUT(s.heard(), (QStringList{"close", "file /v/b.mp4"}), kWaitMs);
             QCOMPARE(c.waitForAnswer(kWaitMs), Reply::TakeOverLast);
         }},
        {"a player that ends is seen to go, and an offer it left unanswered is lost",
         [](Subject& s) {
             IInstanceClient& c = s.client();
             s.playerRunning(true);
             QVERIFY(c.connectToRunning());
             QVERIFY(c.offerFile(QStringLiteral("/v/c.mp4"), 3));
             // Waits until the player has heard the offer, so the offer is lost unanswered rather
             // than never delivered.
             QTRY_COMPARE_WITH_TIMEOUT(s.heard(), QStringList{"file /v/c.mp4"}, kWaitMs);
             s.playerRunning(false);
             QVERIFY(c.waitForPeerGone(kWaitMs));
             // An offer left unanswered by a player that is gone comes back as ConnectionLost, and
             // sending afterwards fails.
             QCOMPARE(c.waitForAnswer(kWaitMs), Reply::ConnectionLost);
             QVERIFY(!c.send(InstanceMessage::Raise));
         }},
    };
    return table;
}

} // namespace

class TestInstanceContract : public QObject {
    Q_OBJECT

private slots:
    void contract_data();
    void contract();
};

void TestInstanceContract::contract_data() {
    // The table's rows are added under the two labels "fake" and "real".
    test::addContractRows(cases(), "fake", "real");
}

void TestInstanceContract::contract() {
    // The subject types are given in the same order as the labels in contract_data.
    test::runContractRow<FakeSubject, RealSubject>(cases());
}

QTEST_GUILESS_MAIN(TestInstanceContract)
#include "tst_instancecontract.moc"
