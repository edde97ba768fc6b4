#pragma once

// Every libmpv option, property and command name the mpv back end uses, and
// the table of observed properties. Internal to the Mpv* sources.

#include <mpv/client.h>

#include <cstdint>

namespace velumo::mpvnames {

// Options set between mpv_create() and mpv_initialize().
inline constexpr const char* kOptVo = "vo";
inline constexpr const char* kOptAo = "ao";
inline constexpr const char* kOptKeepOpen = "keep-open";
inline constexpr const char* kOptImageDisplayDuration = "image-display-duration";
inline constexpr const char* kOptIdle = "idle";
inline constexpr const char* kOptHwdec = "hwdec";
inline constexpr const char* kOptGpuHwdecInterop = "gpu-hwdec-interop";
inline constexpr const char* kOptVideoTimingOffset = "video-timing-offset";
inline constexpr const char* kOptOsc = "osc";
inline constexpr const char* kOptInputDefaultBindings = "input-default-bindings";
inline constexpr const char* kOptInputVoKeyboard = "input-vo-keyboard";
inline constexpr const char* kOptTerminal = "terminal";
inline constexpr const char* kOptLoadScripts = "load-scripts";
inline constexpr const char* kOptLoadStatsOverlay = "load-stats-overlay";
inline constexpr const char* kOptLoadOsdConsole = "load-osd-console";
inline constexpr const char* kOptLoadAutoProfiles = "load-auto-profiles";
inline constexpr const char* kOptYtdl = "ytdl";
inline constexpr const char* kOptAudioDisplay = "audio-display";
inline constexpr const char* kOptOsdLevel = "osd-level";
inline constexpr const char* kOptOsdBar = "osd-bar";
inline constexpr const char* kOptStopOnInitFailure = "stop-playback-on-init-failure";
inline constexpr const char* kOptAudioClientName = "audio-client-name";
inline constexpr const char* kOptAudioTrack = "aid"; // "no": no audio stream at all
inline constexpr const char* kOptMute = "mute";
inline constexpr const char* kOptVideoLatencyHacks = "video-latency-hacks";
// Voices keep their pitch at other speeds (mpv's scaletempo2).
inline constexpr const char* kOptAudioPitchCorrection = "audio-pitch-correction";
// The font subtitles without a font of their own are drawn in.
inline constexpr const char* kOptSubFont = "sub-font";
// What the demuxer keeps: the network cache, the packets read ahead of the
// position, and those kept behind it for seeks back.
inline constexpr const char* kOptCache = "cache";
inline constexpr const char* kOptDemuxerMaxBytes = "demuxer-max-bytes";
inline constexpr const char* kOptDemuxerMaxBackBytes = "demuxer-max-back-bytes";
// Scaling and dithering of mpv's software renderer.
inline constexpr const char* kOptZimgScaler = "zimg-scaler";
inline constexpr const char* kOptZimgDither = "zimg-dither";
// "no": frames keep the orientation they are stored in (their rotation
// ignored); mpv's software renderer cannot turn them.
inline constexpr const char* kOptVideoRotate = "video-rotate";
// Secure connections check the server's certificate against the system's
// authorities.
inline constexpr const char* kOptTlsVerify = "tls-verify";
inline constexpr const char* kOptTlsCaFile = "tls-ca-file";
inline constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";
inline constexpr const char* kAudioOutputs = "pulse,alsa,null";
inline constexpr const char* kAudioOutputNull = "null";

// Properties (also usable as per-file options of loadfile where noted).
inline constexpr const char* kPropTimePos = "time-pos";
inline constexpr const char* kPropDuration = "duration";
inline constexpr const char* kPropPause = "pause"; // per-file option too
inline constexpr const char* kPropEofReached = "eof-reached";
inline constexpr const char* kPropVolume = "volume";  // 0..100, per-file option too
inline constexpr const char* kPropVideoTrack = "vid"; // track id, "auto" or "no"
inline constexpr const char* kPropDisplayWidth = "dwidth";
inline constexpr const char* kPropDisplayHeight = "dheight";
inline constexpr const char* kPropPausedForCache = "paused-for-cache";
inline constexpr const char* kPropTrackList = "track-list";
inline constexpr const char* kPropCurrentAudioOutput = "current-ao"; // unavailable without one
inline constexpr const char* kPropAudioTrack = "aid";                // track id
inline constexpr const char* kPropSubtitleTrack = "sid";             // track id or "no"
inline constexpr const char* kPropSpeed = "speed";                   // per-file option too
// Degrees clockwise a picture is turned to be shown: the decoded frame's own
// rotation, else its track's (0 where the property is unavailable).
inline constexpr const char* kPropFrameRotation = "video-dec-params/rotate";
inline constexpr const char* kPropTrackRotation = "current-tracks/video/demux-rotation";
// The rotation the frames handed to the renderer are marked with.
inline constexpr const char* kPropOutputRotation = "video-out-params/rotate";

// Keys of the track-list entries.
inline constexpr const char* kTrackId = "id";
inline constexpr const char* kTrackType = "type";
inline constexpr const char* kTrackTypeVideo = "video";
inline constexpr const char* kTrackTypeAudio = "audio";
inline constexpr const char* kTrackTypeSubtitle = "sub";
inline constexpr const char* kTrackLanguage = "lang";
inline constexpr const char* kTrackTitle = "title";
inline constexpr const char* kTrackDemuxChannels = "demux-channels";
inline constexpr const char* kTrackDemuxChannelCount = "demux-channel-count";
inline constexpr const char* kTrackExternal = "external";
inline constexpr const char* kTrackExternalFile = "external-filename";
inline constexpr const char* kTrackSelected = "selected";
inline constexpr const char* kTrackAlbumArt = "albumart";
inline constexpr const char* kTrackImage = "image";
inline constexpr const char* kTrackDemuxWidth = "demux-w";
inline constexpr const char* kTrackDemuxHeight = "demux-h";
inline constexpr const char* kTrackDemuxPar = "demux-par";
inline constexpr const char* kTrackDemuxFps = "demux-fps";

// Commands and their named arguments.
inline constexpr const char* kCmdName = "name";
inline constexpr const char* kCmdLoadfile = "loadfile";
inline constexpr const char* kArgUrl = "url";
inline constexpr const char* kArgFlags = "flags";
inline constexpr const char* kArgOptions = "options";
inline constexpr const char* kFlagReplace = "replace";
inline constexpr const char* kResultPlaylistEntryId = "playlist_entry_id";
inline constexpr const char* kCmdSeek = "seek";
inline constexpr const char* kSeekAbsoluteExact = "absolute+exact";
inline constexpr const char* kSeekAbsoluteKeyframes = "absolute+keyframes";
inline constexpr const char* kCmdStop = "stop";
// sub-add FILE select: loads a subtitle file for the playing file and shows it.
inline constexpr const char* kCmdSubAdd = "sub-add";
inline constexpr const char* kFlagSelect = "select";
// Does nothing; its reply comes after every event raised before it.
inline constexpr const char* kCmdIgnore = "ignore";

inline constexpr const char* kValueYes = "yes";
inline constexpr const char* kValueNo = "no";
inline constexpr const char* kValueAuto = "auto";
inline constexpr const char* kValueAlways = "always";
inline constexpr const char* kValueInfinite = "inf";
inline constexpr const char* kValueFullVolume = "100";

// Level of the mpv log messages forwarded to the Qt log, and the prefix of
// the messages of its audio outputs.
inline constexpr const char* kLogLevel = "warn";
inline constexpr const char* kLogPrefixAudioOutput = "ao/";
inline constexpr const char* kLogPrefixFfmpeg = "ffmpeg";

// Software render target format: bytes B, G, R, undefined
// (QImage::Format_RGB32 on a little-endian machine apart from that last byte).
inline constexpr const char* kSoftwareRenderFormat = "bgr0";

} // namespace velumo::mpvnames

namespace velumo {

// reply_userdata of observed properties and asynchronous requests. The low
// byte is the tag; requests that belong to one load carry its serial number
// in the upper bits (see mpvReplyId()).
enum class MpvReply : std::uint64_t {
    None = 0,
    // observed properties
    TimePos,
    Duration,
    Pause,
    EofReached,
    Volume,
    DisplayWidth,
    DisplayHeight,
    // asynchronous requests
    LoadFile,
    Seek,
    Stop,
    SetPause,
    Sync,
    PausedForCache,
    // asynchronous reads: a loaded file's details before it is reported,
    // values read back after our own writes, the position at a restart
    LoadDuration,
    LoadTracks,
    PauseReadBack,
    SetVolume,
    VolumeReadBack,
    RestartPosition,
    // tracks: the observed list, selections, its read-back, subtitle files
    TrackList,
    SelectTrack,
    TrackListReadBack,
    SubAdd,
    SetSpeed,
};

inline constexpr std::uint64_t mpvReplyId(MpvReply tag, std::uint64_t serial = 0) {
    return (serial << 8) | static_cast<std::uint64_t>(tag);
}
inline constexpr MpvReply mpvReplyTag(std::uint64_t replyId) {
    return static_cast<MpvReply>(replyId & 0xFF);
}
inline constexpr std::uint64_t mpvReplySerial(std::uint64_t replyId) {
    return replyId >> 8;
}

struct MpvObservedProperty {
    const char* name;
    mpv_format format;
    MpvReply reply;
};

// Properties every player observes; their change events update its cache.
inline constexpr MpvObservedProperty kMpvObservedProperties[] = {
    {mpvnames::kPropTimePos, MPV_FORMAT_DOUBLE, MpvReply::TimePos},
    {mpvnames::kPropDuration, MPV_FORMAT_DOUBLE, MpvReply::Duration},
    {mpvnames::kPropPause, MPV_FORMAT_FLAG, MpvReply::Pause},
    {mpvnames::kPropEofReached, MPV_FORMAT_FLAG, MpvReply::EofReached},
    {mpvnames::kPropVolume, MPV_FORMAT_DOUBLE, MpvReply::Volume},
    {mpvnames::kPropDisplayWidth, MPV_FORMAT_INT64, MpvReply::DisplayWidth},
    {mpvnames::kPropDisplayHeight, MPV_FORMAT_INT64, MpvReply::DisplayHeight},
    {mpvnames::kPropPausedForCache, MPV_FORMAT_FLAG, MpvReply::PausedForCache},
    {mpvnames::kPropTrackList, MPV_FORMAT_NODE, MpvReply::TrackList},
};

} // namespace velumo
