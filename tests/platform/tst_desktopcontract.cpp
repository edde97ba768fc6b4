// One table of IDesktopControls contract cases, run against
// FakeDesktopControls and against MprisControls on a private session bus,
// read there as another program on the bus reads it, so that the features
// tested against the fake announce the same in the program.

#include "ContractTable.h"
#include "FakeDesktopControls.h"
#include "MprisClient.h"
#include "SessionBus.h"
#include "platform/desktop/MprisControls.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTest>

#include <functional>
#include <memory>

using namespace velumo;
using velumo::test::MprisClient;

namespace {

// Object path the MPRIS standard uses as mpris:trackid when no track is loaded;
// BusSubject::shown() counts any other id as a loaded track.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// Used below as the polling limit for seeks, so both subjects get the same wait as the client's
// own calls.
constexpr int kCallMs = MprisClient::kCallMs;
// Times on the bus are microseconds.
constexpr MediaTime kUnitsPerMicrosecond = 10;

// What the desktop shows of the player.
struct Shown {
    // BusSubject::shown() overwrites every field and each expectation names every field, so these
    // defaults only give a plain Shown defined values.
    DesktopStatus status = DesktopStatus::Stopped;
    // Loaded track: a non-empty path in the fake, a trackid other than kNoTrack on the bus.
    bool track = false;
    // In MediaTime units; on the bus it travels as microseconds and is scaled back by
    // kUnitsPerMicrosecond.
    MediaTime length = 0;
    double volume = 0;
    // Compared as one value in verifyShown, not field by field.
    DesktopAbilities abilities;
};

// Desktop controls under test and what the desktop sees of them.
class Subject {
public:
    // Lets a subject be destroyed through a Subject pointer.
    virtual ~Subject() = default;
    // Where a case publishes; what it publishes is read back through shown(), announcements(),
    // seeks() and position().
    virtual IDesktopControls& controls() = 0;
    // Waits until everything published so far has reached the desktop.
    virtual void settle() {}
    // Read after settle() for values that travel over the bus, as verifyShown does.
    virtual Shown shown() = 0;
    // How many changes of the shown values were announced.
    virtual int announcements() = 0;
    // The positions announced as jumps, in order.
    virtual QList<MediaTime> seeks() = 0;
    // The position as the desktop reads it now.
    virtual MediaTime position() = 0;
};

// Reads the fake's recorded fields directly, so nothing needs to settle and the empty default
// settle() is kept.
class FakeSubject final : public Subject {
public:
    IDesktopControls& controls() override { return m_controls; }
    Shown shown() override {
        // The track's path decides whether a track is shown, matching the bus subject's test of
        // the trackid.
        return {m_controls.status, !m_controls.track.path.isEmpty(), m_controls.track.length,
                m_controls.volume, m_controls.abilities};
    }
    int announcements() override { return m_controls.announcements; }
    QList<MediaTime> seeks() override { return m_controls.seeks; }
    MediaTime position() override { return m_controls.position(); }

private:
    FakeDesktopControls m_controls;
};

// Real MprisControls, read back over the private session bus through a separate MprisClient
// connection.
class BusSubject final : public Subject {
public:
    BusSubject() {
        // Publishes the player object on the bus; if this fails, the running row fails.
        QVERIFY(m_controls.registerOnBus());
        // Addressed by the player's own connection, which needs no wait for
        // the well-known name.
        m_client = std::make_unique<MprisClient>(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                 QDBusConnection::sessionBus().baseService());
        // The client must reach the same bus daemon, or every property read below has nothing to
        // ask.
        QVERIFY(m_client->isConnected());
        // Lets start-up traffic arrive before a case begins reading or counting.
        m_client->settle();
    }

    IDesktopControls& controls() override { return m_controls; }
    // Published values reach the client only as bus messages, so reads must wait for them.
    void settle() override { m_client->settle(); }
    Shown shown() override {
        Shown s;
        // PlaybackStatus is a string; any value other than Playing or Paused maps to Stopped.
        const QString status = property(QStringLiteral("PlaybackStatus")).toString();
        s.status = status == QLatin1String("Playing")  ? DesktopStatus::Playing
                   : status == QLatin1String("Paused") ? DesktopStatus::Paused
                                                       : DesktopStatus::Stopped;
        // The metadata map carries the track id as an object path and the length in microseconds.
        const QVariantMap metadata = property(QStringLiteral("Metadata")).toMap();
        s.track = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path() !=
                  kNoTrack;
        // A missing mpris:length reads as 0 through toLongLong, which the no-track and live-stream
        // expectations rely on; a 30 s clip comes back as its microseconds times 10.
        s.length =
            metadata.value(QStringLiteral("mpris:length")).toLongLong() * kUnitsPerMicrosecond;
        // Compared exactly against 1.0 and 0.25, both of which a double holds without rounding.
        s.volume = property(QStringLiteral("Volume")).toDouble();
        // Each ability is a separate bus property, put back into one DesktopAbilities for
        // comparison.
        s.abilities.canGoNext = property(QStringLiteral("CanGoNext")).toBool();
        s.abilities.canGoPrevious = property(QStringLiteral("CanGoPrevious")).toBool();
        s.abilities.canPlay = property(QStringLiteral("CanPlay")).toBool();
        s.abilities.canPause = property(QStringLiteral("CanPause")).toBool();
        s.abilities.canSeek = property(QStringLiteral("CanSeek")).toBool();
        return s;
    }
    // Running total of change notices since the subject was made, not changes since the last
    // check.
    int announcements() override { return static_cast<int>(m_client->changes.size()); }
    // Each recorded jump is in microseconds on the bus; scaling by 10 turns it back into MediaTime
    // units.
    QList<MediaTime> seeks() override {
        QList<MediaTime> seeks;
        for (qlonglong us : m_client->seeks)
            seeks.append(us * kUnitsPerMicrosecond);
        return seeks;
    }
    // Read on demand, so the value comes from the position source at the moment of the call.
    MediaTime position() override {
        return property(QStringLiteral("Position")).toLongLong() * kUnitsPerMicrosecond;
    }

private:
    // Reads one property of the MPRIS player interface through the client.
    QVariant property(const QString& name) {
        return m_client->property(MprisClient::kPlayer, name);
    }

    // Declared before m_client, so the client is destroyed before the controls.
    MprisControls m_controls;
    std::unique_ptr<MprisClient> m_client;
};

// The published values and how often they were announced, once settled.
void verifyShown(Subject& s, const Shown& expected, int announcements) {
    // Settling first makes the bus subject's reads include everything the case has published so
    // far.
    s.settle();
    const Shown shown = s.shown();
    QCOMPARE(shown.status, expected.status);
    QCOMPARE(shown.track, expected.track);
    QCOMPARE(shown.length, expected.length);
    QCOMPARE(shown.volume, expected.volume);
    QCOMPARE(shown.abilities, expected.abilities);
    // Cumulative, so each case passes the total expected since its start.
    QCOMPARE(s.announcements(), announcements);
}

// Built once; contract_data names the rows from it and contract runs them, for both subjects.
const QList<test::ContractCase<Subject>>& cases() {
    static const QList<test::ContractCase<Subject>> table{
        {"at first: stopped, no track, full volume, no abilities, position 0",
         [](Subject& s) {
             // Nothing has been announced before any publish, and volume starts at 1.0.
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 0);
             QCOMPARE(s.position(), MediaTime(0));
             QVERIFY(s.seeks().isEmpty());
         }},
        {"a status is announced when it changes",
         [](Subject& s) {
             IDesktopControls& c = s.controls();
             // Publishing the status already shown is not a change, so the count stays 0.
             c.publishStatus(DesktopStatus::Stopped);
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 0);
             c.publishStatus(DesktopStatus::Playing);
             // The repeat is dropped: two publishes, one announcement.
             c.publishStatus(DesktopStatus::Playing);
             verifyShown(s, Shown{DesktopStatus::Playing, false, 0, 1.0, {}}, 1);
             c.publishStatus(DesktopStatus::Paused);
             verifyShown(s, Shown{DesktopStatus::Paused, false, 0, 1.0, {}}, 2);
             c.publishStatus(DesktopStatus::Stopped);
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 3);
         }},
        {"the volume and the abilities are announced when they change",
         [](Subject& s) {
             IDesktopControls& c = s.controls();
             // Both equal the starting values, so nothing is announced.
             c.publishVolume(1.0);
             c.publishAbilities({});
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 0);
             c.publishVolume(0.25);
             c.publishVolume(0.25);
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 0.25, {}}, 1);
             // Designated initialisers leave canGoPrevious and canPause false.
             const DesktopAbilities some{.canGoNext = true, .canPlay = true, .canSeek = true};
             c.publishAbilities(some);
             // The equal second publish is dropped, taking the count from 1 to 2, not 3.
             c.publishAbilities(some);
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 0.25, some}, 2);
             c.publishAbilities({});
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 0.25, {}}, 3);
         }},
        {"every start of a track is announced, its end once",
         [](Subject& s) {
             IDesktopControls& c = s.controls();
             // An empty track while none is shown is not a change.
             c.publishTrack({});
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 0);
             const DesktopTrack clip{QStringLiteral("/v/a.mp4"), 30 * kUnitsPerSecond};
             c.publishTrack(clip);
             verifyShown(s, Shown{DesktopStatus::Stopped, true, clip.length, 1.0, {}}, 1);
             c.publishTrack(clip); // the same file started again
             // Unlike status, volume or abilities, a repeated track is announced: the count goes
             // from 1 to 2.
             verifyShown(s, Shown{DesktopStatus::Stopped, true, clip.length, 1.0, {}}, 2);
             // A track of length 0 still shows as a track, with length 0.
             c.publishTrack({QStringLiteral("https://example.org/live"), 0});
             verifyShown(s, Shown{DesktopStatus::Stopped, true, 0, 1.0, {}}, 3);
             c.publishTrack({});
             // The first empty track ends the track; the second is dropped, so the count reaches
             // 4, not 5.
             c.publishTrack({});
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 4);
         }},
        {"every seek is announced apart from the shown values",
         [](Subject& s) {
             IDesktopControls& c = s.controls();
             // Equal seeks are both reported: a seek is an event, not a value.
             c.publishSeek(30 * kUnitsPerSecond);
             c.publishSeek(30 * kUnitsPerSecond);
             // 1234560 is a multiple of 10, so it becomes a whole 123456 microseconds on the bus
             // and returns unchanged.
             c.publishSeek(1234560);
             s.settle();
             // Jump signals can arrive after settle(), so the list is polled for up to kCallMs.
             QTRY_COMPARE_WITH_TIMEOUT(
                 s.seeks(), (QList<MediaTime>{30 * kUnitsPerSecond, 30 * kUnitsPerSecond, 1234560}),
                 kCallMs);
             // Seeks leave the announcement count at 0.
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 0);
         }},
        {"the position is read from its source whenever asked, never announced",
         [](Subject& s) {
             IDesktopControls& c = s.controls();
             // 12'345'670 units is exactly 1'234'567 microseconds, so the bus reading loses
             // nothing.
             MediaTime now = 12'345'670;
             // The lambda holds now by reference, so assigning it later changes the next read
             // without publishing anything.
             c.setPositionSource([&now] { return now; });
             QCOMPARE(s.position(), MediaTime(12'345'670));
             now = 20 * kUnitsPerSecond;
             QCOMPARE(s.position(), 20 * kUnitsPerSecond);
             // With an empty source the position reads as 0.
             c.setPositionSource({});
             QCOMPARE(s.position(), MediaTime(0));
             // Reading the position announced nothing.
             verifyShown(s, Shown{DesktopStatus::Stopped, false, 0, 1.0, {}}, 0);
             QVERIFY(s.seeks().isEmpty());
         }},
    };
    return table;
}

} // namespace

class TestDesktopContract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void contract_data();
    void contract();

private:
    // Started once in initTestCase and held for every row, so each BusSubject registers on the
    // same private bus.
    std::unique_ptr<test::SessionBus> m_bus;
};

void TestDesktopContract::initTestCase() {
    m_bus = std::make_unique<test::SessionBus>();
    // Without the daemon no mpris row could run.
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
}

void TestDesktopContract::contract_data() {
    // Adds one row per case and subject label.
    test::addContractRows(cases(), "fake", "mpris");
}

void TestDesktopContract::contract() {
    // Template arguments follow the label order given in contract_data.
    test::runContractRow<FakeSubject, BusSubject>(cases());
}

// No window is needed, only an event loop for the bus traffic.
QTEST_GUILESS_MAIN(TestDesktopContract)
#include "tst_desktopcontract.moc"
