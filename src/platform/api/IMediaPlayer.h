#pragma once

#include "platform/api/MediaTime.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>

namespace velumo {

enum class MediaState {
    Unavailable = 0, // no media loaded
    Playing = 1,     // loaded and running
    Stopped = 2,     // loaded and paused
};

// What a player is for; decides its audio and when its back end starts.
enum class PlayerProfile {
    Main,       // plays sound; its back end starts with the player
    Preview,    // muted (list-hover preview); back end starts at the first load
    ViewWindow, // muted (seek preview window); back end starts at the first load
    Snapshot,   // opens no audio stream at all; back end starts at the first load
};

// Why a load failed, as far as the player can tell.
enum class LoadError {
    Failed,      // it could not be opened or played, or gave no answer in time
    Certificate, // a secure server's certificate could not be verified
};

// Serial number of a load; 0 means "no load was asked for".
using LoadSerial = std::uint64_t;

// Serial number of a seek; 0 means "no seek was made".
using SeekSerial = std::uint64_t;

// How closely a seek lands on its target.
enum class SeekPrecision {
    Exact,    // on the frame at the target
    Keyframe, // on a key frame near the target, decoding no frames before it
};

// What a track of the loaded media carries.
enum class TrackKind {
    Audio,
    Subtitle,
};

// One audio or subtitle track of the loaded media.
struct MediaTrack {
    TrackKind kind = TrackKind::Audio;
    // The back end's number of the track, unique among the tracks of its
    // kind in the loaded media; always above 0.
    std::int64_t id = 0;
    QString language; // as the file states it ("jpn", "ja", "eng"); empty when not stated
    QString title;    // empty when not stated
    // Audio: the channel layout ("stereo", "5.1(side)"); empty when not
    // known and for subtitles.
    QString channels;
    // Loaded from a file of its own (addSubtitleFile(), or found by the back
    // end beside the media); `file` is then that file's path.
    bool external = false;
    QString file;
    bool selected = false; // the track plays (audio) or shows (subtitle)

    friend bool operator==(const MediaTrack&, const MediaTrack&) = default;
};

// One media player. All calls are made on the GUI thread. Reads come from
// cached state and are cheap enough for timer ticks and paint code.
//
// Signals are emitted on the GUI thread, from the event loop or (documented
// per call) synchronously from within a call. A slot may call any member but
// must not delete the player (deleteLater() is fine).
class IMediaPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~IMediaPlayer() override = default;

    // Drops whatever media the player held, then starts loading `path` (also
    // when it equals the current one, so the file starts again from its
    // beginning) and returns at once: loaded() or loadFailed() follows from
    // the event loop (never from within this call), bounded by the player's
    // load time limit. A local name that is no regular file, or a local
    // .m3u/.m3u8 list none of whose entries can play (one naming itself),
    // fails without waiting. A later loadAsync() or clear() supersedes the
    // load; a superseded load reports nothing. Meanwhile the player holds no
    // media. A loaded file is paused at its start until play(), at volume 1.
    // Returns the load's serial (increasing per player), which its answer
    // carries.
    virtual LoadSerial loadAsync(const QString& path) = 0;
    // The path loaded last; empty without media.
    virtual QString fileName() const = 0;

    virtual void play() = 0;  // no effect without media or at the end of the file
    virtual void stop() = 0;  // pauses; keeps the media; no effect without media
    virtual void clear() = 0; // drops the media and empties fileName()

    virtual MediaState state() const = 0;
    // Length and position; both 0 without media. Once the file has played
    // to its end, currentTime() equals duration() exactly. Media whose
    // length is not known (a still image, a stream) has duration() 0 and
    // no end: it never reports endOfFile().
    virtual MediaTime duration() const = 0;
    virtual MediaTime currentTime() const = 0;

    // Absolute seek to `t` clamped to 0..duration(); returns its serial
    // (increasing per player), or 0 without media (nothing happens then).
    // currentTime() reports the clamped target straight away. seekFinished()
    // follows from the event loop, also when the back end refused the seek.
    // A Keyframe seek shows a key frame on either side of `t` (the one the
    // back end reaches first), which on files with key frames far apart is
    // much quicker than an exact seek; once it has finished and the player
    // plays, the position runs on from that frame.
    virtual SeekSerial seek(MediaTime t, SeekPrecision precision = SeekPrecision::Exact) = 0;
    // seek() without its serial.
    void setCurrentTime(MediaTime t) { seek(t); }

    // Picture size in pixels; 0 x 0 without media or without picture.
    virtual QSizeF videoSize() const = 0;
    // The media is one still picture (a photo, a snapshot): like a stream it
    // has duration() 0 and no end, but nothing more will come. False without
    // media, for streams and for files with a length.
    virtual bool isStillPicture() const = 0;

    // Volume 0..1; reads 1 without media, and every load starts at 1.
    // setVolume() is ignored without media; volume() then returns the value
    // the back end accepted.
    virtual float volume() const = 0;
    virtual void setVolume(float v) = 0;

    // The current frame rendered into an image of `size` pixels exactly as a
    // view of that size shows it: scaled to fit with its aspect kept, black
    // bars around. Works whether or not a view exists or is shown. Black
    // without media or picture; null for an empty size.
    virtual QImage renderFrame(QSize size) = 0;

    // The audio and subtitle tracks of the loaded media, in the file's order
    // (external subtitle files after the file's own tracks); empty without
    // media. tracksChanged() follows each change of the list or of a
    // selection, from the event loop.
    virtual QList<MediaTrack> tracks() const = 0;
    // Plays the audio track `id` of tracks() instead of the one playing,
    // without moving the position or changing whether the media plays.
    // tracks() shows the choice at once. Ignored without media and for an
    // id that names no audio track.
    virtual void selectAudioTrack(std::int64_t id) = 0;
    // Shows the subtitle track `id` of tracks(), or no subtitle for 0;
    // otherwise as selectAudioTrack().
    virtual void selectSubtitleTrack(std::int64_t id) = 0;
    // Loads the subtitle file `path` for the loaded media and shows it:
    // once loaded, it is in tracks() as an external, selected subtitle track
    // and tracksChanged() has been emitted; a file that cannot be read as
    // subtitles gives subtitleFileFailed(path) instead, from the event
    // loop. Ignored without media. The loaded media itself is not touched.
    virtual void addSubtitleFile(const QString& path) = 0;

    // Playback speed: 1 plays at normal speed, 2 twice as fast; voices keep
    // their pitch. Reads 1 without media and every load starts at 1;
    // setSpeed() is ignored without media and clamps to kMinSpeed..kMaxSpeed.
    static constexpr double kMinSpeed = 0.25;
    static constexpr double kMaxSpeed = 4.0;
    virtual double speed() const = 0;
    virtual void setSpeed(double speed) = 0;

    // Stops playback and shows the frame after (forward) or before the one
    // shown: an exact seek to it, answered as seek() is, whose serial it
    // returns; currentTime() reports the new frame's time at once. At the
    // first frame a step back stays there, at the last a step forward too.
    // Returns 0 and does nothing without media or without picture.
    virtual SeekSerial stepFrame(bool forward) = 0;

    // Asks the back end for a reply that comes after every event it raised
    // before this call: synced(serial) is emitted once they have all been
    // handled. Returns the serial.
    virtual std::uint64_t requestSync() = 0;

signals:
    // The loadAsync() numbered `serial` succeeded.
    void loaded(velumo::LoadSerial serial);
    // The loadAsync() of `path` numbered `serial` failed for `error`; the
    // player holds no media.
    void loadFailed(const QString& path, velumo::LoadError error, velumo::LoadSerial serial);
    // The file played to its end; the player is stopped there and
    // currentTime() equals duration() until the next seek.
    void endOfFile();
    // Every seek up to `serial` has finished: its frame, if the file has a
    // picture, is ready to be rendered (renderFrame(), or a view's next draw).
    // A seek superseded by a later one before it finished gets no signal of
    // its own. Not emitted for seeks of media since dropped.
    void seekFinished(velumo::SeekSerial serial);
    void stateChanged(velumo::MediaState state);
    // videoSize() changed after the load finished (the display size became
    // known).
    void videoSizeChanged(QSizeF size);
    // The reply to requestSync(serial).
    void synced(std::uint64_t serial);
    // Loaded media waits for data (a network source stalls: true) or plays
    // on (false). Not emitted when the media is dropped: a player without
    // media does not buffer.
    void bufferingChanged(bool buffering);
    // The loaded media has a picture that the back end cannot draw (its
    // sound, if any, plays on; views and renderFrame() stay black). At most
    // once per load, after loaded().
    void pictureFailed();
    // tracks() changed: a track came or went, or another one was selected.
    // Not emitted when media is dropped or loaded (loaded() tells that).
    void tracksChanged();
    // The subtitle file given to addSubtitleFile() could not be loaded.
    void subtitleFileFailed(const QString& path);
};

} // namespace velumo

Q_DECLARE_METATYPE(velumo::MediaState)
Q_DECLARE_METATYPE(velumo::LoadError)
Q_DECLARE_METATYPE(velumo::MediaTrack)
