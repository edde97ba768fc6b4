/*
 * Tests MprisControls over a private session bus from test::SessionBus, calling and reading it
 * through an MprisClient as a desktop would. initTestCase builds all three once, in order: the
 * bus, then the controls with m_position as their position source and registered on the bus, then
 * a client for the service name. Every test shares that one controls object, so tests that count
 * announcements first settle and clear what the client has recorded. Rows check fixed properties,
 * bus calls turned into signals with unit conversion, announcements made only on real change,
 * track metadata, position and seeks, and the root Fullscreen property.
 */
#include "MprisClient.h"
#include "SessionBus.h"
#include "platform/desktop/MprisControls.h"
#include "platform/files/PathBytes.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace velumo;
using velumo::test::MprisClient;

namespace {

// Short local names for the client's interface names and its call timeout in milliseconds.
const QString kRoot = MprisClient::kRoot;
const QString kPlayer = MprisClient::kPlayer;
const QString kProperties = MprisClient::kProperties;
constexpr int kCallMs = MprisClient::kCallMs;

// Passes a value read from a change through test::plainDBusValue, so that trackMetadata can read
// it as a map at its end.
QVariant plain(const QVariant& v) {
    return test::plainDBusValue(v);
}

// The MimeType list of the desktop entry.
QStringList desktopEntryTypes() {
    // An unreadable file yields one marker entry, so the SupportedMimeTypes row fails by mismatch
    // instead of matching an empty list.
    QFile f(QStringLiteral(VELUMO_DESKTOP_ENTRY));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    for (const QByteArray& line : f.readAll().split('\n')) {
        // mid(9) skips the 9 characters of "MimeType="; SkipEmptyParts drops the empty piece after
        // a trailing ';'.
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

class MprisControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ownsTheName();
    void describesThePlayer_data();
    void describesThePlayer();
    void requests_data();
    void requests();
    void announcesChangesOnce();
    void trackMetadata_data();
    void trackMetadata();
    void positionAndSeeks();
    void announcesFullScreen();

private:
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        return m_client->call(interface, method, args);
    }
    QVariant property(const QString& interface, const QString& name) {
        return m_client->property(interface, name);
    }
    // Waits until every announcement made so far has reached the client.
    void settle() { m_client->settle(); }

    // Members are destroyed in reverse order: the client, then the controls, then the bus;
    // cleanupTestCase resets the first two itself.
    std::unique_ptr<test::SessionBus> m_bus;
    std::unique_ptr<MprisControls> m_controls;
    std::unique_ptr<MprisClient> m_client;
    // What the position source returns, in the internal 100 ns units; positionAndSeeks changes it
    // between reads.
    MediaTime m_position = 0;
};

void MprisControlsTest::initTestCase() {
    // Registered under this exact name so that QSignalSpy can record the arguments of signals
    // declared with velumo::MediaTime.
    qRegisterMetaType<MediaTime>("velumo::MediaTime");
    m_bus = std::make_unique<test::SessionBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    m_controls = std::make_unique<MprisControls>();
    // The lambda reads m_position on each call, so a changed value shows in the next Position
    // read.
    m_controls->setPositionSource([this] { return m_position; });
    QVERIFY(m_controls->registerOnBus());
    // The client connects to the private bus's address, not to the user's session bus.
    m_client = std::make_unique<MprisClient>(m_bus->address(), MprisControls::kServiceName);
    QVERIFY(m_client->isConnected());
}

void MprisControlsTest::cleanupTestCase() {
    m_client.reset();
    m_controls.reset();
}

void MprisControlsTest::ownsTheName() {
    // Polls, for up to kCallMs, until the bus reports the service name as owned.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_client->connection().interface()->isServiceRegistered(MprisControls::kServiceName),
        kCallMs);
}

void MprisControlsTest::describesThePlayer_data() {
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("Identity") << kRoot << "Identity" << QVariant("Velumo");
    QTest::newRow("DesktopEntry") << kRoot << "DesktopEntry" << QVariant("velumo");
    QTest::newRow("CanRaise") << kRoot << "CanRaise" << QVariant(true);
    QTest::newRow("CanQuit") << kRoot << "CanQuit" << QVariant(true);
    QTest::newRow("HasTrackList") << kRoot << "HasTrackList" << QVariant(false);
    QTest::newRow("CanSetFullscreen") << kRoot << "CanSetFullscreen" << QVariant(true);
    QTest::newRow("Fullscreen at first") << kRoot << "Fullscreen" << QVariant(false);
    QTest::newRow("SupportedUriSchemes")
        << kRoot << "SupportedUriSchemes" << QVariant(QStringList{"file", "http", "https"});
    QTest::newRow("SupportedMimeTypes (the desktop entry's)")
        << kRoot << "SupportedMimeTypes" << QVariant(desktopEntryTypes());
    QTest::newRow("Rate") << kPlayer << "Rate" << QVariant(1.0);
    QTest::newRow("MinimumRate") << kPlayer << "MinimumRate" << QVariant(0.25);
    QTest::newRow("MaximumRate") << kPlayer << "MaximumRate" << QVariant(4.0);
    QTest::newRow("CanControl") << kPlayer << "CanControl" << QVariant(true);
    QTest::newRow("PlaybackStatus at first") << kPlayer << "PlaybackStatus" << QVariant("Stopped");
    // With no track, Metadata holds only a trackid, the NoTrack path.
    QTest::newRow("no track at first")
        << kPlayer << "Metadata"
        << QVariant(
               QVariantMap{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(
                                                 "/org/mpris/MediaPlayer2/TrackList/NoTrack"))}});
}

void MprisControlsTest::describesThePlayer() {
    QFETCH(QString, interface);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    // Checked in every row so that an empty MimeType list cannot let the SupportedMimeTypes row
    // pass trivially.
    QVERIFY(!desktopEntryTypes().isEmpty());
    QCOMPARE(property(interface, name), value);
}

void MprisControlsTest::requests_data() {
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("emitted"); // the signal's arguments; none: not emitted

    const QVariantList none;
    const QVariantList once{QVariant()};
    QTest::newRow("Raise") << kRoot << "Raise" << none << QByteArray(SIGNAL(raiseRequested()))
                           << once;
    QTest::newRow("Quit") << kRoot << "Quit" << none << QByteArray(SIGNAL(quitRequested())) << once;
    QTest::newRow("PlayPause") << kPlayer << "PlayPause" << none
                               << QByteArray(SIGNAL(playPauseRequested())) << once;
    QTest::newRow("Play") << kPlayer << "Play" << none << QByteArray(SIGNAL(playRequested()))
                          << once;
    QTest::newRow("Pause") << kPlayer << "Pause" << none << QByteArray(SIGNAL(pauseRequested()))
                           << once;
    QTest::newRow("Stop") << kPlayer << "Stop" << none << QByteArray(SIGNAL(stopRequested()))
                          << once;
    QTest::newRow("Next") << kPlayer << "Next" << none << QByteArray(SIGNAL(nextRequested()))
                          << once;
    QTest::newRow("Previous") << kPlayer << "Previous" << none
                              << QByteArray(SIGNAL(previousRequested())) << once;
    // Microseconds on the bus, 100 ns units inside.
    QTest::newRow("Seek forward") << kPlayer << "Seek" << QVariantList{qlonglong(5'000'000)}
                                  << QByteArray(SIGNAL(seekByRequested(velumo::MediaTime)))
                                  << QVariantList{QVariant::fromValue(MediaTime(50'000'000))};
    QTest::newRow("Seek back") << kPlayer << "Seek" << QVariantList{qlonglong(-1'234'567)}
                               << QByteArray(SIGNAL(seekByRequested(velumo::MediaTime)))
                               << QVariantList{QVariant::fromValue(MediaTime(-12'345'670))};
    // "/current" is replaced in requests() by the published track's id; 30,000,000 µs becomes
    // 300,000,000 units.
    QTest::newRow("SetPosition of the track shown")
        << kPlayer << "SetPosition"
        << QVariantList{QVariant::fromValue(QDBusObjectPath("/current")), qlonglong(30'000'000)}
        << QByteArray(SIGNAL(positionRequested(velumo::MediaTime)))
        << QVariantList{QVariant::fromValue(MediaTime(300'000'000))};
    // A track id other than the current one is answered normally but emits nothing.
    QTest::newRow("SetPosition of another track")
        << kPlayer << "SetPosition"
        << QVariantList{QVariant::fromValue(QDBusObjectPath("/org/velumo/track/999999")),
                        qlonglong(30'000'000)}
        << QByteArray(SIGNAL(positionRequested(velumo::MediaTime))) << none;
    // A file URI is percent-decoded to a local path: %20 becomes a space.
    QTest::newRow("OpenUri file") << kPlayer << "OpenUri" << QVariantList{"file:///v/a%20b.mp4"}
                                  << QByteArray(SIGNAL(openRequested(QString)))
                                  << QVariantList{"/v/a b.mp4"};
    // The %FF byte is not UTF-8, so the expected path is the one pathFromBytes builds from the raw
    // bytes.
    QTest::newRow("OpenUri file, name not UTF-8")
        << kPlayer << "OpenUri" << QVariantList{"file:///v/%FF.mp4"}
        << QByteArray(SIGNAL(openRequested(QString))) << QVariantList{pathFromBytes("/v/\xff.mp4")};
    QTest::newRow("OpenUri https")
        << kPlayer << "OpenUri" << QVariantList{"https://example.org/a.mp4"}
        << QByteArray(SIGNAL(openRequested(QString))) << QVariantList{"https://example.org/a.mp4"};
    // A scheme other than file, http or https is answered but opens nothing.
    QTest::newRow("OpenUri other scheme")
        << kPlayer << "OpenUri" << QVariantList{"ftp://example.org/a.mp4"}
        << QByteArray(SIGNAL(openRequested(QString))) << none;
    QTest::newRow("Volume written")
        << kProperties << "Set"
        << QVariantList{kPlayer, "Volume", QVariant::fromValue(QDBusVariant(0.2))}
        << QByteArray(SIGNAL(volumeRequested(double))) << QVariantList{0.2};
    QTest::newRow("Fullscreen written")
        << kProperties << "Set"
        << QVariantList{kRoot, "Fullscreen", QVariant::fromValue(QDBusVariant(true))}
        << QByteArray(SIGNAL(fullScreenRequested(bool))) << QVariantList{true};
    QTest::newRow("Rate written") << kProperties << "Set"
                                  << QVariantList{kPlayer, "Rate",
                                                  QVariant::fromValue(QDBusVariant(1.5))}
                                  << QByteArray(SIGNAL(rateRequested(double))) << QVariantList{1.5};
    // A rate of 0 arrives as a pause request.
    QTest::newRow("Rate 0 pauses")
        << kProperties << "Set"
        << QVariantList{kPlayer, "Rate", QVariant::fromValue(QDBusVariant(0.0))}
        << QByteArray(SIGNAL(pauseRequested())) << once;
    // A negative rate emits no rateRequested.
    QTest::newRow("Rate below 0 is no rate")
        << kProperties << "Set"
        << QVariantList{kPlayer, "Rate", QVariant::fromValue(QDBusVariant(-1.0))}
        << QByteArray(SIGNAL(rateRequested(double))) << none;
}

void MprisControlsTest::requests() {
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, emitted);

    // A track of 100 seconds is published before each row, so SetPosition has a current track id
    // to match.
    m_controls->publishTrack({QStringLiteral("/v/a.mp4"), 100 * kUnitsPerSecond});
    // args is this row's fetched copy, so swapping in the live id affects only this call.
    if (method == "SetPosition" && args[0].value<QDBusObjectPath>().path() == "/current")
        args[0] = QVariant::fromValue(QDBusObjectPath(m_controls->trackId()));

    // The spy exists before the call, so it records a signal emitted while the call is being
    // handled.
    QSignalSpy spy(m_controls.get(), signal.constData());
    const QDBusMessage reply = call(interface, method, args);
    // Every request gets a normal reply, not an error, even those that emit nothing.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    if (emitted.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    if (emitted.first().isValid())
        QCOMPARE(spy.first(), emitted);
}

void MprisControlsTest::announcesChangesOnce() {
    // Sets status, abilities and volume to known values, waits and drops what that announced, so
    // the count below starts from nothing.
    m_controls->publishStatus(DesktopStatus::Stopped);
    m_controls->publishAbilities({});
    m_controls->publishVolume(0.5);
    settle();
    m_client->changes.clear();

    // Each value is published twice; only the first of each pair may be announced.
    m_controls->publishStatus(DesktopStatus::Playing);
    m_controls->publishStatus(DesktopStatus::Playing);
    m_controls->publishVolume(0.25);
    m_controls->publishVolume(0.25);
    m_controls->publishAbilities({.canGoNext = true, .canGoPrevious = true});
    m_controls->publishAbilities({.canGoNext = true, .canGoPrevious = true});
    // This call adds canPlay and canPause to the same next and previous flags, so its announcement
    // carries just those two keys.
    m_controls->publishAbilities(
        {.canGoNext = true, .canGoPrevious = true, .canPlay = true, .canPause = true});
    settle();
    // Four announcements, each holding only the properties that actually changed.
    QCOMPARE(m_client->changes, (QList<QVariantMap>{
                                    {{"PlaybackStatus", "Playing"}},
                                    {{"Volume", 0.25}},
                                    {{"CanGoNext", true}, {"CanGoPrevious", true}},
                                    {{"CanPlay", true}, {"CanPause", true}},
                                }));
    QCOMPARE(property(kPlayer, "PlaybackStatus"), QVariant("Playing"));
    QCOMPARE(property(kPlayer, "Volume"), QVariant(0.25));
    QCOMPARE(property(kPlayer, "CanPause"), QVariant(true));
    // Nothing published seeking, so CanSeek stays false.
    QCOMPARE(property(kPlayer, "CanSeek"), QVariant(false));

    m_controls->publishStatus(DesktopStatus::Paused);
    settle();
    QCOMPARE(m_client->changes.last(), (QVariantMap{{"PlaybackStatus", "Paused"}}));
    // One more change since the four above: 4 + 1 = 5.
    QCOMPARE(m_client->changes.size(), 5);

    m_controls->publishRate(1.5);
    m_controls->publishRate(1.5);
    settle();
    QCOMPARE(m_client->changes.last(), (QVariantMap{{"Rate", 1.5}}));
    QCOMPARE(m_client->changes.size(), 6);
    QCOMPARE(property(kPlayer, "Rate"), QVariant(1.5));
    // Rate goes back to 1.0 because the later tests share this controls object.
    m_controls->publishRate(1.0);
    settle();
}

void MprisControlsTest::trackMetadata_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<MediaTime>("length");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");

    // Worked: 1,234,567,891 units / 10 gives mpris:length 123,456,789 µs; the URL percent-encodes
    // the space, and the title is the file name.
    QTest::newRow("local") << "/v/a b.mp4" << MediaTime(1'234'567'891) << "a b.mp4"
                           << "file:///v/a%20b.mp4";
    // Byte 0xFF shows in the title as U+FFFD (UTF-8 EF BF BD), while the URL keeps it as %FF.
    QTest::newRow("name not UTF-8")
        << pathFromBytes("/v/x\xff.mp4") << MediaTime(10'000'000)
        << QString::fromUtf8("x\xef\xbf\xbd.mp4") << "file:///v/x%FF.mp4";
    // Each UTF-8 byte of the name is percent-encoded in the URL; the title keeps the characters.
    QTest::newRow("Japanese name")
        << QString::fromUtf8("/v/動画.mp4") << MediaTime(10'000'000)
        << QString::fromUtf8("動画.mp4") << "file:///v/%E5%8B%95%E7%94%BB.mp4";
    QTest::newRow("length unknown") << "https://example.org/live" << MediaTime(0) << "live"
                                    << "https://example.org/live";
}

void MprisControlsTest::trackMetadata() {
    QFETCH(QString, path);
    QFETCH(MediaTime, length);
    QFETCH(QString, title);
    QFETCH(QString, url);

    // Settling before clearing drops announcements still arriving from earlier tests.
    settle();
    m_client->changes.clear();
    m_controls->publishTrack({path, length});
    const QString id = m_controls->trackId();
    QVERIFY(id.startsWith("/org/velumo/track/"));
    QVariantMap expected{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(id))},
                         {"xesam:title", title},
                         {"xesam:url", url}};
    if (length > 0)
        expected.insert("mpris:length", qlonglong(length / 10));
    settle();
    QCOMPARE(m_client->changes, (QList<QVariantMap>{{{"Metadata", expected}}}));
    QCOMPARE(property(kPlayer, "Metadata"), QVariant(expected));

    // The same file started again is a new track.
    m_controls->publishTrack({path, length});
    QVERIFY(m_controls->trackId() != id);
    // No track: announced once.
    m_controls->publishTrack({});
    m_controls->publishTrack({});
    settle();
    QCOMPARE(m_client->changes.size(), 3);
    QCOMPARE(plain(m_client->changes.last().value("Metadata")).toMap().value("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack")));
}

void MprisControlsTest::positionAndSeeks() {
    // Read when asked, never announced.
    m_position = 123'456'789;
    QCOMPARE(property(kPlayer, "Position"), QVariant(qlonglong(12'345'678)));
    m_position = 20'000'000;
    QCOMPARE(property(kPlayer, "Position"), QVariant(qlonglong(2'000'000)));

    m_client->changes.clear();
    // 300,000,000 units arrive as 30,000,000 µs in the client's seeks list and not as a property
    // change.
    m_controls->publishSeek(300'000'000);
    QTRY_COMPARE_WITH_TIMEOUT(m_client->seeks, QList<qlonglong>{30'000'000}, kCallMs);
    QVERIFY(m_client->changes.isEmpty());
}

void MprisControlsTest::announcesFullScreen() {
    settle();
    // Root-interface changes are recorded apart from player changes, in rootChanges.
    m_client->rootChanges.clear();
    m_controls->publishFullScreen(true);
    m_controls->publishFullScreen(true);
    settle();
    QCOMPARE(property(kRoot, "Fullscreen"), QVariant(true));
    m_controls->publishFullScreen(false);
    settle();
    QCOMPARE(m_client->rootChanges,
             (QList<QVariantMap>{{{"Fullscreen", true}}, {{"Fullscreen", false}}}));
    QCOMPARE(property(kRoot, "Fullscreen"), QVariant(false));
}

QTEST_GUILESS_MAIN(MprisControlsTest)
#include "tst_mpriscontrols.moc"
