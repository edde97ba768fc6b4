#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/mpv/MpvLoadResolver.h"
#include "platform/mpv/MpvRenderer.h"
#include "platform/mpv/MpvSeekTracker.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace velumo {

class MpvHandle;
enum class MpvReply : std::uint64_t;

// How an MpvPlayer is set up.
struct MpvPlayerConfig {
    static constexpr std::chrono::milliseconds kDefaultLoadTimeout{10'000};

    PlayerProfile profile = PlayerProfile::Main;
    // OpenGL falls back to Software where it cannot be used.
    MpvRenderer::Api renderApi = MpvRenderer::Api::OpenGL;
    // A loadAsync() that has had no answer after this long fails.
    std::chrono::milliseconds loadTimeout = kDefaultLoadTimeout;
};

// IMediaPlayer on its own mpv core. Created, used and destroyed on the GUI
// thread. mpv reports through events: its wakeup callback only posts a
// queued call to this object, which drains the events and updates a cache of
// observed properties; every read of the IMediaPlayer interface comes from
// that cache. Nothing of the interface waits for mpv, whose core can be busy
// for hundreds of ms while it opens a file: writes and the reads a load and
// a restart need are asynchronous requests answered by events (a loaded
// file is reported once its duration and tracks have come). The player
// dispatches the events: a load's to its MpvLoadResolver, the seeks' to the
// MpvSeekTracker.
//
// The player owns its core and the core's renderer (MpvRenderer), made
// together: with the player for the Main profile, at the first load for the
// others. Files open with their picture whether or not a view shows it; a
// view (MpvView) registers as the renderer's frame sink to draw on screen,
// and renderFrame() draws off screen.
class MpvPlayer final : public IMediaPlayer {
    Q_OBJECT

public:
    using Config = MpvPlayerConfig;

    // `name` identifies the player in log output.
    explicit MpvPlayer(const QString& name, Config config = {}, QObject* parent = nullptr);
    ~MpvPlayer() override;

    const QString& name() const { return m_name; }
    PlayerProfile profile() const { return m_config.profile; }
    // False once making the mpv core has failed; such a player never loads.
    bool isValid() const { return !m_coreFailed; }
    // Whether the mpv core has been made (at construction or first load).
    bool hasCore() const { return m_mpv != nullptr; }
    // The renderer of the core; null until the core is made.
    MpvRenderer* renderer() const { return m_renderer.get(); }
    // The API views of this player draw with (the renderer's once it
    // exists).
    MpvRenderer::Api renderApi() const;

    // The sink offered each new frame first (a view); null for none. Kept
    // across the lazy start of the core. The sink must unset itself before
    // it is destroyed.
    void setFrameSink(MpvFrameSink* sink);
    MpvFrameSink* frameSink() const { return m_sink; }

    LoadSerial loadAsync(const QString& path) override;
    QString fileName() const override;

    void play() override;
    void stop() override;
    void clear() override;

    MediaState state() const override;
    MediaTime duration() const override;
    MediaTime currentTime() const override;
    SeekSerial seek(MediaTime t, SeekPrecision precision = SeekPrecision::Exact) override;

    // Size of the file's picture. The size the container states is known
    // when the load finishes; once frames are decoded it becomes the display
    // size (with the pixel aspect applied).
    QSizeF videoSize() const override;
    // A picture track flagged as an image by mpv, in media without a length.
    bool isStillPicture() const override;

    float volume() const override;
    void setVolume(float v) override;

    QImage renderFrame(QSize size) override;
    std::uint64_t requestSync() override;

    QList<MediaTrack> tracks() const override;
    void selectAudioTrack(std::int64_t id) override;
    void selectSubtitleTrack(std::int64_t id) override;
    void addSubtitleFile(const QString& path) override;
    double speed() const override;
    void setSpeed(double speed) override;
    SeekSerial stepFrame(bool forward) override;

    // What the profile set up, asked of mpv synchronously (for diagnostics
    // and tests; never from paint code): the audio output in use (empty for
    // none), whether audio is muted, and whether an audio track may be
    // chosen at all.
    QString audioOutput() const;
    bool muted() const;
    bool audioTrackAllowed() const;
    // Any property or option as mpv prints it; empty when mpv has none
    // (or no core).
    QString property(const char* name) const;

private:
    // Signals a handled event asks for; emitted once the event is fully
    // handled.
    enum PendingSignal : unsigned {
        kSignalFileLoaded = 1u << 0,
        kSignalEndOfFile = 1u << 1,
        kSignalSizeChanged = 1u << 2,
        kSignalSeekFinished = 1u << 3,
        kSignalBufferingChanged = 1u << 4,
        kSignalTracksChanged = 1u << 5,
    };

    mpv_handle* handle() const;
    // Makes core and renderer unless made or failed before; false without a
    // core.
    bool ensureCore();
    // Starts loading; false (logged, media dropped) when it could not start.
    bool startLoad(const QString& path);
    void finishFailedLoad(const QString& path, const QString& reason);
    // finishFailedLoad(), then loadFailed(): at once from the timer, else
    // once every event and log message mpv has queued is handled (what the
    // log tells of the failure comes after the failure's event).
    void failLoad(const QString& path, const QString& reason);
    void emitFailedLoad();
    void finishLoad();

    static void onWakeup(void* context);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handlePropertyChange(const mpv_event& event);
    void handleReply(const mpv_event& event);
    void handleEndFile(const mpv_event& event);
    void handlePlaybackRestart();
    void logMessage(const mpv_event& event);
    // Emits the signals the handled event asked for.
    void emitPending();
    void takePauseState(bool paused);
    // Feeds the pending load an event.
    template <typename Feed> void feedPendingLoad(Feed&& feed);
    // The pending load resolved to an entry that loaded: asks for its
    // duration and tracks, and commits it once both are answered.
    void readOpenedDetails(const MpvLoadResolver& load);
    void takeOpenedDetail(const mpv_event& event);
    void commitLoad();
    void handlePositionAtRestart(const mpv_event& event);
    void applyRestart(bool nearTarget);
    // Asks mpv for `name` without waiting; the reply carries `tag` and the
    // load's serial. False (logged) when mpv refused.
    bool readAsync(const char* name, int format, MpvReply tag);
    void dropMedia();
    // The seeks finish only once the renderer has the sought frame.
    bool needsSeekFrame() const;
    // `seconds` lies within a frame or two of the pending seek's target.
    bool nearSeekTarget(double seconds) const;
    std::uint64_t framesTaken() const;
    void onFrameTaken();
    // Reports pictureFailed() once per load of media with a picture.
    void onPictureFailed();
    void onSeekGraceOver();
    // Sets mpv's pause flag (setPaused() also reports the state); false
    // without media or when mpv refused.
    bool setPaused(bool paused);
    bool writePause(bool paused);
    // The end of the file was reached: reports it and holds the player
    // there, paused.
    void reachEnd();
    void issueStop();
    void notifyState();
    // Takes a track-list node mpv reported for the loaded media.
    void takeTracks(const mpv_event& event);
    // Marks `id` selected among the tracks of `kind` (0: none) and writes
    // `property` (aid or sid) to mpv.
    void selectTrack(TrackKind kind, std::int64_t id, const char* property);
    // One of our track writes was answered.
    void trackWriteAnswered();

    QString m_name;
    Config m_config;
    std::unique_ptr<MpvHandle> m_mpv;
    bool m_coreFailed = false;
    std::unique_ptr<MpvRenderer> m_renderer;
    MpvFrameSink* m_sink = nullptr;
    std::atomic<bool> m_wakeupPosted{false};

    std::uint64_t m_loadSerial = 0;
    std::unique_ptr<MpvLoadResolver> m_pending;
    std::int64_t m_startedEntryId = -1;
    // What mpv's log told of the pending load's failure.
    LoadError m_loadError = LoadError::Failed;
    // A failed load whose loadFailed() waits for the end of the drain.
    // A failed load waiting to be reported, and its serial.
    std::optional<QString> m_failedLoad;
    LoadSerial m_failedSerial = 0;
    // The serial of the load committed last, which loaded() reports.
    LoadSerial m_loadedSerial = 0;
    bool m_draining = false;

    // A load mpv has opened, awaiting the replies that read its details
    // (serial 0: none). It is reported loaded once they have come.
    struct Opened {
        std::uint64_t serial = 0;
        QString path;
        std::int64_t entryId = -1;
        int repliesLeft = 0;
        MediaTime duration = 0;
        QSizeF videoSize{0, 0};
        double frameSeconds = 0.0;
        bool hasPicture = false;
        bool image = false; // the picture track is a single image
        QList<MediaTrack> tracks;
    };
    Opened m_opened;

    // Cache; meaningful while m_loaded.
    bool m_loaded = false;
    QString m_fileName;
    std::int64_t m_entryId = -1;
    MediaTime m_duration = 0;
    MediaTime m_timePos = 0;
    bool m_paused = true;
    // Our writes of the pause flag and the volume in flight: older observed
    // values are stale meanwhile.
    int m_pauseWrites = 0;
    int m_volumeWrites = 0;
    bool m_eof = false;
    // mpv waits for the network (paused-for-cache).
    bool m_buffering = false;
    double m_mpvVolume = 100.0;
    QSizeF m_videoSize{0, 0};
    std::int64_t m_displayWidth = 0;
    std::int64_t m_displayHeight = 0;
    bool m_hasPicture = false;
    bool m_pictureFailed = false;
    // The picture track is a single image.
    bool m_imageTrack = false;
    // Seconds per frame of the picture; 0 when unknown.
    double m_frameSeconds = 0.0;
    MpvSeekTracker m_seeks;
    // The precision of the last seek issued.
    SeekPrecision m_seekPrecision = SeekPrecision::Exact;
    // Runs the seek tracker's grace period.
    QTimer m_seekGrace;
    // The file's first restart waits for mpv's position to be read; later
    // restarts wait behind it.
    bool m_restartHeld = false;
    int m_restartsBehind = 0;

    // The audio and subtitle tracks; our selections and subtitle files in
    // flight make older observed lists stale meanwhile.
    QList<MediaTrack> m_tracks;
    int m_trackWrites = 0;
    // The subtitle files whose sub-add is in flight, in the order asked.
    std::deque<QString> m_subtitleAdds;
    QStringList m_failedSubtitles;
    // The speed asked for last.
    double m_speed = 1.0;

    std::uint64_t m_syncSerial = 0;
    std::vector<std::uint64_t> m_syncsToEmit;

    MediaState m_reportedState = MediaState::Unavailable;
    unsigned m_pendingSignals = 0;
};

} // namespace velumo
