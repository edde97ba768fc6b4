#pragma once

#include "platform/api/MediaTime.h"

#include <QObject>
#include <QString>

#include <functional>

namespace velumo {

// What the desktop's player controls show of the player.
enum class DesktopStatus {
    Stopped, // no media
    Playing,
    Paused,
};

// The file the main player has started; an empty path: none.
struct DesktopTrack {
    QString path;         // a local path (its bytes kept) or a URL
    MediaTime length = 0; // 0 when not known
};

// Which requests can do something now.
struct DesktopAbilities {
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;

    friend bool operator==(const DesktopAbilities&, const DesktopAbilities&) = default;
};

// The desktop's player controls: media keys, the "now playing" panels and
// command-line tools that drive the player from outside. The requests come
// as signals from the event loop; the program answers them through its own
// features and publishes what changed through the calls below. A published
// value that equals the one already shown announces nothing. GUI thread
// only.
class IDesktopControls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IDesktopControls() override = default;

    virtual void publishStatus(DesktopStatus status) = 0;
    // A call with a path is a new start (also of the same file again) and
    // is always announced; one without a path only when a track was shown.
    virtual void publishTrack(const DesktopTrack& track) = 0;
    // The volume dial's level, 0..1.
    virtual void publishVolume(double level) = 0;
    // The playback speed (1: normal), 0.25..4.
    virtual void publishRate(double rate) = 0;
    virtual void publishAbilities(const DesktopAbilities& abilities) = 0;
    // The main player's position jumped to `position` (a seek finished).
    virtual void publishSeek(MediaTime position) = 0;
    // Whether the main window is full screen.
    virtual void publishFullScreen(bool on) = 0;
    // Where the playing position is read whenever the desktop asks for it;
    // none: 0.
    virtual void setPositionSource(std::function<MediaTime()> source) = 0;

signals:
    void raiseRequested();
    void quitRequested();
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    // Move by `offset` from the playing position (may be negative).
    void seekByRequested(velumo::MediaTime offset);
    // Move to `position` of the track shown now.
    void positionRequested(velumo::MediaTime position);
    // Add and play `path` (a local path, its bytes kept, or a URL).
    void openRequested(const QString& path);
    // Set the volume to `level`, 0..1.
    void volumeRequested(double level);
    // Make the main window full screen, or leave full screen.
    void fullScreenRequested(bool on);
    // Set the playback speed to `rate` (above 0; 1: normal). A request for
    // rate 0 comes as pauseRequested().
    void rateRequested(double rate);
};

} // namespace velumo
