/*
 * Keeps the last published status, track, rate, volume, abilities and full-screen flag for the
 * adaptors to read. Each publish* call that changes a value sends one PropertiesChanged signal
 * carrying only the changed properties. Nothing is announced until registerOnBus has succeeded,
 * although values are still recorded before then. Also defines the adaptor methods that convert
 * MPRIS microseconds into MediaTime units of 100 ns.
 */
#include "platform/desktop/MprisControls.h"

#include "platform/desktop/MprisAdaptors.h"
#include "platform/files/PathBytes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace velumo {

namespace {

const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// 100 ns units per microsecond.
constexpr MediaTime kUnitsPerMicrosecond = 10;

// The clamp prevents overflow when multiplying: 5 µs becomes 50 units, and the largest qlonglong
// becomes the largest MediaTime divided by 10, times 10.
MediaTime fromMicroseconds(qlonglong us) {
    constexpr qlonglong limit = std::numeric_limits<MediaTime>::max() / kUnitsPerMicrosecond;
    return std::clamp(us, -limit, limit) * kUnitsPerMicrosecond;
}

// The name after the last "/", for showing: bytes that are not UTF-8 show
// as U+FFFD (a bus string is always valid UTF-8).
QString titleOf(const QString& path) {
    return QString::fromUtf8(pathToBytes(namePart(path)));
}

} // namespace

// The offset is relative and may be negative.
void PlayerAdaptor::Seek(qlonglong Offset) {
    emit m_controls->seekByRequested(fromMicroseconds(Offset));
}

// trackId() changes with every new track, so an identifier from before the latest publishTrack no
// longer matches.
void PlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    // A request for a track no longer shown is stale.
    if (TrackId.path() == m_controls->trackId())
        emit m_controls->positionRequested(fromMicroseconds(Position));
}

// The scheme is lowercased, so "HTTP" is accepted, but the original Uri string is what gets passed
// on. A file URL that yields an empty path, an invalid URL, or any other scheme emits nothing.
void PlayerAdaptor::OpenUri(const QString& Uri) {
    const QUrl url(Uri);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        const QString path = localPathFromUrl(url);
        if (!path.isEmpty())
            emit m_controls->openRequested(path);
    } else if (url.isValid() && MprisControls::kUriSchemes.contains(scheme)) {
        emit m_controls->openRequested(Uri);
    }
}

const QString MprisControls::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.velumo");
const QString MprisControls::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QStringList MprisControls::kUriSchemes = {QStringLiteral("file"), QStringLiteral("http"),
                                                QStringLiteral("https")};
const QStringList MprisControls::kMimeTypes = {
    QStringLiteral("video/mp4"),
    QStringLiteral("video/x-m4v"),
    QStringLiteral("video/quicktime"),
    QStringLiteral("video/x-msvideo"),
    QStringLiteral("video/x-ms-wmv"),
    QStringLiteral("video/x-matroska"),
    QStringLiteral("video/webm"),
    QStringLiteral("video/mpeg"),
    QStringLiteral("audio/mpeg"),
    QStringLiteral("audio/x-wav"),
    QStringLiteral("audio/x-ms-wma"),
    QStringLiteral("audio/mp4"),
    QStringLiteral("audio/ogg"),
    QStringLiteral("audio/flac"),
    QStringLiteral("application/vnd.apple.mpegurl"),
    QStringLiteral("audio/x-mpegurl"),
};

// Both adaptors are children of this object and are deleted with it; m_player is kept so
// publishSeek can emit Seeked.
MprisControls::MprisControls(QObject* parent) : IDesktopControls(parent) {
    new RootAdaptor(this);
    m_player = new PlayerAdaptor(this);
}

// Only undoes a registration that registerOnBus made.
MprisControls::~MprisControls() {
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    bus.unregisterService(kServiceName);
}

// Repeated calls return true without work. It fails when there is no session bus or the object
// path is already taken. Because the name request is asynchronous, true does not mean the name was
// obtained.
bool MprisControls::registerOnBus() {
    if (m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    // Asked without waiting for the answer; the name stays queued behind a
    // player that has not yet ended (flags 0: queue, no replacement).
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << kServiceName << 0u;
    bus.asyncCall(request);
    m_registered = true;
    return true;
}

// Stopped, and any value outside the switch, falls through to "Stopped".
QString MprisControls::statusText() const {
    switch (m_status) {
    case DesktopStatus::Playing:
        return QStringLiteral("Playing");
    case DesktopStatus::Paused:
        return QStringLiteral("Paused");
    case DesktopStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// Example: with m_trackNumber at 3 the id ends in "/3". Republishing the same path still
// increments the counter and so produces a new id.
QString MprisControls::trackId() const {
    if (m_track.path.isEmpty())
        return kNoTrack;
    return QStringLiteral("/org/velumo/track/") + QString::number(m_trackNumber);
}

// A track with no path carries only the trackid. The length appears only when positive and is
// converted to microseconds: 600,000,000 units become 60,000,000 µs, which is 60 s.
QVariantMap MprisControls::metadata() const {
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
    if (m_track.path.isEmpty())
        return map;
    if (m_track.length > 0)
        map.insert(QStringLiteral("mpris:length"),
                   QVariant::fromValue(qlonglong(m_track.length / kUnitsPerMicrosecond)));
    map.insert(QStringLiteral("xesam:title"), titleOf(m_track.path));
    map.insert(QStringLiteral("xesam:url"),
               isNetworkAddress(m_track.path) ? m_track.path : fileUrlOf(m_track.path));
    return map;
}

// Zero until setPositionSource is called; the source is called on every read.
qlonglong MprisControls::positionMicroseconds() const {
    return m_positionSource ? m_positionSource() / kUnitsPerMicrosecond : 0;
}

void MprisControls::announce(const QVariantMap& changed) {
    announce(kPlayerInterface, changed);
}

// The invalidated-properties list is always empty, because every changed value is sent inline.
void MprisControls::announce(const QString& interface, const QVariantMap& changed) {
    if (!m_registered || changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MprisControls::publishStatus(DesktopStatus status) {
    if (status == m_status)
        return;
    m_status = status;
    announce({{QStringLiteral("PlaybackStatus"), statusText()}});
}

// Clearing an already empty track is skipped. Clearing a real track is announced, with a trackid
// of kNoTrack. Every non-empty track is announced, even when unchanged.
void MprisControls::publishTrack(const DesktopTrack& track) {
    if (track.path.isEmpty() && m_track.path.isEmpty())
        return;
    m_track = track;
    if (!track.path.isEmpty())
        ++m_trackNumber;
    announce({{QStringLiteral("Metadata"), metadata()}});
}

// An exact comparison, so any difference at all announces the new rate.
void MprisControls::publishRate(double rate) {
    if (rate == m_rate)
        return;
    m_rate = rate;
    announce({{QStringLiteral("Rate"), rate}});
}

void MprisControls::publishVolume(double level) {
    if (level == m_volume)
        return;
    m_volume = level;
    announce({{QStringLiteral("Volume"), level}});
}

// Collects only the flags that differ; when none do, announce skips the empty map.
void MprisControls::publishAbilities(const DesktopAbilities& abilities) {
    QVariantMap changed;
    const auto note = [&changed](const char* name, bool before, bool now) {
        if (before != now)
            changed.insert(QLatin1String(name), now);
    };
    note("CanGoNext", m_abilities.canGoNext, abilities.canGoNext);
    note("CanGoPrevious", m_abilities.canGoPrevious, abilities.canGoPrevious);
    note("CanPlay", m_abilities.canPlay, abilities.canPlay);
    note("CanPause", m_abilities.canPause, abilities.canPause);
    note("CanSeek", m_abilities.canSeek, abilities.canSeek);
    m_abilities = abilities;
    announce(changed);
}

// Not deduplicated, because every seek is an event; the position is converted to microseconds.
void MprisControls::publishSeek(MediaTime position) {
    if (m_registered)
        emit m_player->Seeked(position / kUnitsPerMicrosecond);
}

// Full screen belongs to the root interface, not the player interface.
void MprisControls::publishFullScreen(bool on) {
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    announce(kRootInterface, {{QStringLiteral("Fullscreen"), on}});
}

// Replaces any earlier source; positionMicroseconds calls it on every Position read.
void MprisControls::setPositionSource(std::function<MediaTime()> source) {
    m_positionSource = std::move(source);
}

} // namespace velumo
