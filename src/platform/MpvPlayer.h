#pragma once

#include "IMediaPlayer.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace velumo {

class MpvHandle;
class MpvView;

// IMediaPlayer on its own mpv core. Created, used and destroyed on the GUI
// thread. mpv reports through events: its wakeup callback only posts a
// queued call to this object, which drains the events and updates a cache of
// observed properties; every read of the IMediaPlayer interface comes from
// that cache and never waits for mpv.
//
// Pictures need a render context, which only a view (MpvView) can provide.
// load() asks the player's view to have one before the file opens; when
// there is none (no view, or a GL view that has not been shown yet), the file
// opens without its picture, and the picture is switched on once the view
// gets its render context.
//
// Signals are emitted synchronously, also from within load() while it waits.
// A slot may call any member, but must not delete the player (deleteLater()
// is fine).
class MpvPlayer final : public QObject, public IMediaPlayer {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultLoadTimeout{10'000};

    // `name` identifies the player in log output. load() waits at most
    // `loadTimeout` for the file to open.
    explicit MpvPlayer(const QString& name,
                       std::chrono::milliseconds loadTimeout = kDefaultLoadTimeout,
                       QObject* parent = nullptr);
    ~MpvPlayer() override;

    const QString& name() const { return m_name; }
    // False if the mpv core could not be made; such a player never loads.
    bool isValid() const;
    // The view bound to this player, or null.
    MpvView* view() const { return m_view; }

    bool load(const QString& path) override;
    QString fileName() const override;

    void play() override;
    void stop() override;
    void clear() override;

    MediaState state() const override;
    MediaTime duration() const override;
    MediaTime currentTime() const override;
    void setCurrentTime(MediaTime t) override;

    // Size of the file's picture, also while no view shows it. The size the
    // container states is known when load() returns; once frames are decoded
    // it becomes the display size (with the pixel aspect applied).
    QSizeF videoSize() const override;

    // A newly loaded file starts at volume 1.
    float volume() const override;
    void setVolume(float v) override;

signals:
    // A load() succeeded; emitted before load() returns.
    void fileLoaded();
    // The file played to its end; the player pauses there and currentTime()
    // equals duration() until the next seek.
    void endOfFile();
    // Playback (re)started after a load or a seek: after a seek with a
    // picture, once the sought frame has been rendered.
    void playbackRestarted();
    void stateChanged(velumo::MediaState state);
    // videoSize() changed after load() returned (the display size became
    // known).
    void videoSizeChanged(QSizeF size);

private:
    friend class MpvView;

    struct PendingLoad;

    mpv_handle* handle() const;
    // Called by MpvView. attachView() returns false if another view is
    // bound already.
    bool attachView(MpvView* view);
    void detachView(MpvView* view);
    // The view made (true) or freed (false) its render context.
    void renderContextChanged(bool available);

    static void onWakeup(void* context);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handlePropertyChange(const mpv_event& event);
    void handleReply(const mpv_event& event);
    void handleEndFile(const mpv_event& event);
    // Takes mpv's pause flag as the truth; notices mpv's own pause at the end.
    void takePauseState(bool paused);
    void resolvePendingLoad();
    void commitLoad(std::int64_t entryId);
    void readTracks();
    void dropMedia();
    // Sets mpv's pause flag; false without media or when mpv refused.
    bool setPaused(bool paused);
    void issueStop();
    void notifyState();

    QString m_name;
    std::chrono::milliseconds m_loadTimeout;
    std::unique_ptr<MpvHandle> m_mpv;
    MpvView* m_view = nullptr;
    std::atomic<bool> m_wakeupPosted{false};

    std::uint64_t m_loadSerial = 0;
    std::unique_ptr<PendingLoad> m_pending;
    std::int64_t m_startedEntryId = -1;

    // Cache; meaningful while m_loaded.
    bool m_loaded = false;
    QString m_fileName;
    std::int64_t m_entryId = -1;
    MediaTime m_duration = 0;
    MediaTime m_timePos = 0;
    bool m_paused = true;
    int m_pauseWrites = 0;
    bool m_eof = false;
    double m_mpvVolume = 100.0;
    QSizeF m_videoSize{0, 0};
    std::int64_t m_displayWidth = 0;
    std::int64_t m_displayHeight = 0;
    std::int64_t m_videoTrackId = 0;
    // A seek holds the position at its target until mpv restarted playback
    // and the player is not paused.
    bool m_seekPending = false;
    bool m_seekRestarted = false;
    int m_seekReplies = 0;
    MediaTime m_seekTarget = 0;

    MediaState m_reportedState = MediaState::Unavailable;
    unsigned m_pendingSignals = 0;
};

} // namespace velumo
