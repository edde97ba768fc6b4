#pragma once

#include "platform/api/IDesktopControls.h"

#include <QStringList>
#include <QVariantMap>

namespace velumo {

// The desktop's player controls over MPRIS on the session bus: the object
// /org/mpris/MediaPlayer2 with the interfaces org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player (one adaptor each), under the name
// org.mpris.MediaPlayer2.velumo. Changed properties are announced with
// org.freedesktop.DBus.Properties.PropertiesChanged when they are
// published; the position is read from the source when asked. Times on the
// bus are microseconds. GUI thread only.
class MprisControls final : public IDesktopControls {
    Q_OBJECT
public:
    static const QString kServiceName;
    static const QString kObjectPath;
    // The schemes OpenUri takes and the types of the desktop entry.
    static const QStringList kUriSchemes;
    static const QStringList kMimeTypes;
    // The playback rates the player offers.
    static constexpr double kMinimumRate = 0.25;
    static constexpr double kMaximumRate = 4.0;

    explicit MprisControls(QObject* parent = nullptr);
    ~MprisControls() override;

    // Puts the object on the session bus and asks for the name; a player
    // that still holds it passes it on when it ends. False, silently, when
    // there is no session bus. Nothing is announced before this.
    bool registerOnBus();

    void publishStatus(DesktopStatus status) override;
    void publishTrack(const DesktopTrack& track) override;
    void publishVolume(double level) override;
    void publishRate(double rate) override;
    void publishAbilities(const DesktopAbilities& abilities) override;
    void publishSeek(MediaTime position) override;
    void publishFullScreen(bool on) override;
    void setPositionSource(std::function<MediaTime()> source) override;

    // What the adaptors show.
    QString statusText() const;
    QVariantMap metadata() const;
    QString trackId() const;
    double volume() const { return m_volume; }
    bool fullScreen() const { return m_fullScreen; }
    double rate() const { return m_rate; }
    const DesktopAbilities& abilities() const { return m_abilities; }
    // The playing position in microseconds.
    qlonglong positionMicroseconds() const;

private:
    // Announces `changed` properties of the player interface, or of
    // `interface`.
    void announce(const QVariantMap& changed);
    void announce(const QString& interface, const QVariantMap& changed);

    DesktopStatus m_status = DesktopStatus::Stopped;
    DesktopTrack m_track;
    quint64 m_trackNumber = 0; // counts the starts; names the track
    double m_volume = 1.0;
    bool m_fullScreen = false;
    double m_rate = 1.0;
    DesktopAbilities m_abilities;
    std::function<MediaTime()> m_positionSource;
    class PlayerAdaptor* m_player = nullptr; // owned by this object
    bool m_registered = false;
};

} // namespace velumo
