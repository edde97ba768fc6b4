#pragma once

#include "platform/api/IMediaBackend.h"
#include "platform/api/IMediaPlayer.h"
#include "platform/api/IMediaView.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace velumo {

// A media player that knows a fixed set of media by path. Loads of any
// other path fail; load() is a synchronous shortcut for a test's set-up. Time moves only when a
// test says so. Keeps the contract of IMediaPlayer as MpvPlayer does: loads start stopped at 0 and
// volume 1; loadAsync() holds no media until loaded() or loadFailed() comes from the event loop; a
// load reports loaded() before stateChanged(Stopped), and a load over held media passes through
// stateChanged(Unavailable) first; seeks clamp to the media and are answered from the event loop;
// play() at the end of the file stays stopped. Tracks are those given by setTracks(), selections
// and subtitle files are announced by tracksChanged() from the event loop, speed starts at 1 with
// each load, and a frame step is an exact seek one frame (kFrameRate) away.
class FakeMediaPlayer final : public IMediaPlayer {
    Q_OBJECT

public:
    struct Media {
        MediaTime duration = 0;
        QSizeF videoSize;
        bool still = false;
        QList<MediaTrack> tracks;
    };

    explicit FakeMediaPlayer(PlayerProfile kind = PlayerProfile::Main, QObject* parent = nullptr)
        : IMediaPlayer(parent), profile(kind) {}

    // Registers `path` as loadable media.
    void addMedia(const QString& path, MediaTime duration, QSizeF videoSize = {320, 240});
    // Registers `path` as a still picture: no length, no end.
    void addStill(const QString& path, QSizeF videoSize = {320, 240});
    // Gives the media registered as `path` these audio and subtitle tracks
    // (as a load reports them: ids above 0, the first audio track selected).
    void setTracks(const QString& path, const QList<MediaTrack>& tracks);
    // Registers `path` as a subtitle file addSubtitleFile() can load, its
    // track stating `language`; other files fail.
    void addSubtitle(const QString& path, const QString& language = {});

    // Moves the position as playing would; at or past the end the position
    // is the duration exactly, the player stops and endOfFile() is emitted.
    // Media of duration 0 (length unknown) has no end.
    void advance(MediaTime delta);
    void playToEnd();
    // The back end closes the file by itself, as on a read or decode error
    // while playing: the media is dropped as by clear() and the drop is
    // reported by stateChanged(Unavailable) alone.
    void loseMedia();
    // Loaded media waits for data (true) or plays on (false), as a stalling
    // network source does: bufferingChanged() when it changes.
    void setBuffering(bool buffering);
    // The back end cannot draw the loaded media's picture: pictureFailed(),
    // once per load and only for loaded media with a picture.
    void failPicture();

    // The colour of every pixel of the frame at `t` in renderFrame():
    // differs for each tenth of a second within the first 25.6 seconds.
    static QColor frameColour(MediaTime t);

    // Loads at once, for a test's set-up: no event loop turn between the
    // drop of the old media and the outcome. Not part of IMediaPlayer.
    bool load(const QString& path);
    LoadSerial loadAsync(const QString& path) override;
    QString fileName() const override { return m_fileName; }
    void play() override;
    void stop() override;
    void clear() override;
    MediaState state() const override;
    MediaTime duration() const override { return m_loaded ? m_media.duration : 0; }
    MediaTime currentTime() const override;
    SeekSerial seek(MediaTime t, SeekPrecision precision = SeekPrecision::Exact) override;
    QSizeF videoSize() const override { return m_loaded ? m_media.videoSize : QSizeF(0, 0); }
    bool isStillPicture() const override { return m_loaded && m_media.still; }
    float volume() const override { return m_loaded ? m_volume : 1.0f; }
    void setVolume(float v) override;
    QImage renderFrame(QSize size) override;
    std::uint64_t requestSync() override;
    QList<MediaTrack> tracks() const override {
        return m_loaded ? m_media.tracks : QList<MediaTrack>();
    }
    void selectAudioTrack(std::int64_t id) override;
    void selectSubtitleTrack(std::int64_t id) override;
    void addSubtitleFile(const QString& path) override;
    double speed() const override { return m_loaded ? m_speed : 1.0; }
    void setSpeed(double speed) override;
    SeekSerial stepFrame(bool forward) override;

    // The frame rate of every media with a picture.
    static constexpr double kFrameRate = 25.0;

    const PlayerProfile profile;
    // When above 0, the player keeps volumes as the nearest multiple of it
    // (as a back end with coarser steps would).
    float volumeStep = 0.0f;
    QStringList loads; // every path given to load() or loadAsync(), in order
    // Why the load of an unknown path fails (LoadError::Failed when absent).
    QHash<QString, LoadError> failures;
    int seekCount = 0;
    // Every seek() target with media loaded, as asked (before the clamp).
    QList<MediaTime> seekRequests;
    // The precision of each of seekRequests.
    QList<SeekPrecision> seekPrecisions;
    // While false, seeks are never answered (a stuck back end).
    bool answersSeeks = true;
    // While false, a loadAsync() is held unanswered (a slow source) until
    // answerLoad().
    bool answersLoads = true;
    // Answers the held load, unless a later load or clear() superseded it.
    void answerLoad();

    // A loadAsync() has been asked for and neither answered nor superseded.
    bool loadPending() const { return m_asyncLoad != 0 && m_asyncLoad == m_loadSerial; }
    // The view made of this player, if one lives.
    QObject* view() const { return m_view.data(); }

private:
    friend class FakeMediaView;

    void dropMedia();
    void commitLoad(const QString& path);
    void selectTrack(TrackKind kind, std::int64_t id);
    // tracksChanged() from the event loop, unless the media is dropped first.
    void announceTracks();
    // Emits stateChanged() when state() differs from the state last
    // reported.
    void notifyState();

    QHash<QString, Media> m_known;
    bool m_loaded = false;
    bool m_playing = false;
    Media m_media;
    QString m_fileName;
    MediaState m_reportedState = MediaState::Unavailable;
    MediaTime m_position = 0;
    float m_volume = 1.0f;
    double m_speed = 1.0;
    QHash<QString, QString> m_subtitles; // loadable subtitle files and their language
    bool m_buffering = false;
    bool m_pictureFailed = false;
    std::uint64_t m_loadSerial = 0;
    std::uint64_t m_asyncLoad = 0; // the serial of the last loadAsync()
    std::uint64_t m_heldLoad = 0;  // the serial of a load held by answersLoads
    QString m_heldPath;
    SeekSerial m_seekSerial = 0;
    std::uint64_t m_syncSerial = 0;
    QPointer<QObject> m_view;
};

// A view of a FakeMediaPlayer: a plain widget whose picture is the player's
// renderFrame() at its size. After each seekFinished() it "draws" (while
// shown and drawsFrames) and emits seekFrameDrawn() from the event loop.
// A player has at most one: make views through FakeMediaBackend, which
// refuses a second.
class FakeMediaView final : public IMediaView {
    Q_OBJECT

public:
    FakeMediaView(FakeMediaPlayer& player, QWidget* parent);

    QWidget* widget() override { return m_widget; }
    bool isShown() const override { return m_widget->isVisible(); }
    QSize pixelSize() const override { return m_widget->size() * m_widget->devicePixelRatioF(); }
    QImage grab() override;
    IMediaPlayer* player() const override { return m_player.data(); }
    SeekSerial lastDrawnSeek() const override { return m_drawnSeek; }

    bool drawsFrames = true;

private:
    QWidget* m_widget;
    QPointer<IMediaPlayer> m_player;
    SeekSerial m_drawnSeek = 0;
};

// Backend handing out FakeMediaPlayers and FakeMediaViews. As the contract
// says, createView() gives null for a player that has a view already and
// for a player of another back end.
class FakeMediaBackend final : public IMediaBackend {
public:
    std::unique_ptr<IMediaPlayer> createPlayer(const QString& name, PlayerProfile profile) override;
    IMediaView* createView(IMediaPlayer& player, QWidget* parent) override;

    // The players made so far, by name; owned by whoever asked for them.
    QHash<QString, FakeMediaPlayer*> players;
};

} // namespace velumo
