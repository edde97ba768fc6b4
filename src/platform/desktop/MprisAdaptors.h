/*
 * Two D-Bus adaptors, both children of one MprisControls, export the root and player MPRIS
 * interfaces through its registerOnBus (ExportAdaptors). Property getters read the state
 * MprisControls last recorded. Setters and method slots only emit its request signals and change
 * nothing themselves; the program's reaction returns through the publish* calls, which announce
 * the changes. PlayerAdaptor's Seeked signal is emitted by MprisControls::publishSeek.
 */
#pragma once

#include "platform/desktop/MprisControls.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace velumo {

// The adaptors of MprisControls: each shows one MPRIS interface of it on
// the bus and turns the calls into its request signals.

// org.mpris.MediaPlayer2: who the player is; Raise and Quit.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool Fullscreen READ fullScreen WRITE setFullScreen)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullScreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The adaptor is a child of `controls`, so Qt deletes it with them and m_controls stays valid
    // for its whole life.
    explicit RootAdaptor(MprisControls* controls)
        : QDBusAbstractAdaptor(controls), m_controls(controls) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool fullScreen() const { return m_controls->fullScreen(); }
    // fullScreen() keeps its old value until the program calls publishFullScreen.
    void setFullScreen(bool on) { emit m_controls->fullScreenRequested(on); }
    bool canSetFullScreen() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Velumo"); }
    QString desktopEntry() const { return QStringLiteral("velumo"); }
    // The same list that PlayerAdaptor::OpenUri filters with.
    QStringList supportedUriSchemes() const { return MprisControls::kUriSchemes; }
    QStringList supportedMimeTypes() const { return MprisControls::kMimeTypes; }

public slots:
    void Raise() { emit m_controls->raiseRequested(); }
    void Quit() { emit m_controls->quitRequested(); }

private:
    MprisControls* m_controls;
};

// org.mpris.MediaPlayer2.Player: the transport, the track and the volume.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit PlayerAdaptor(MprisControls* controls)
        : QDBusAbstractAdaptor(controls), m_controls(controls) {}

    QString playbackStatus() const { return m_controls->statusText(); }
    double rate() const { return m_controls->rate(); }
    // 0 asks for a pause; other rates go to the program, which keeps them
    // within MinimumRate..MaximumRate.
    void setRate(double rate) {
        // Example: 0 emits pauseRequested, 1.5 emits rateRequested(1.5), and -1 emits nothing.
        if (rate == 0.0)
            emit m_controls->pauseRequested();
        else if (rate > 0.0)
            emit m_controls->rateRequested(rate);
    }
    double minimumRate() const { return MprisControls::kMinimumRate; }
    double maximumRate() const { return MprisControls::kMaximumRate; }
    QVariantMap metadata() const { return m_controls->metadata(); }
    double volume() const { return m_controls->volume(); }
    // The level is passed on unchecked.
    void setVolume(double level) { emit m_controls->volumeRequested(level); }
    // Computed on each read from the position source; Position never appears in a
    // PropertiesChanged announcement.
    qlonglong position() const { return m_controls->positionMicroseconds(); }
    // Read from the abilities last given to publishAbilities.
    bool canGoNext() const { return m_controls->abilities().canGoNext; }
    bool canGoPrevious() const { return m_controls->abilities().canGoPrevious; }
    bool canPlay() const { return m_controls->abilities().canPlay; }
    bool canPause() const { return m_controls->abilities().canPause; }
    bool canSeek() const { return m_controls->abilities().canSeek; }
    bool canControl() const { return true; }

public slots:
    void Next() { emit m_controls->nextRequested(); }
    void Previous() { emit m_controls->previousRequested(); }
    void Pause() { emit m_controls->pauseRequested(); }
    void PlayPause() { emit m_controls->playPauseRequested(); }
    void Stop() { emit m_controls->stopRequested(); }
    void Play() { emit m_controls->playRequested(); }
    // Microseconds from the playing position.
    void Seek(qlonglong Offset);
    // Ignored unless `TrackId` names the track shown.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    // file URLs give a local path (its bytes kept); http and https pass
    // whole; other schemes are ignored.
    void OpenUri(const QString& Uri);

signals:
    // Emitted by MprisControls::publishSeek, in microseconds.
    void Seeked(qlonglong Position);

private:
    MprisControls* m_controls;
};

} // namespace velumo
