/*
 * Builds and reads libmpv mpv_node values. The small getters turn a node that may be absent into a
 * plain value, or into a fallback when the node is missing or has another format. They all accept
 * a null pointer, so the result of mapValue can be passed straight into them without a check. Two
 * track-list readers build on them: one picks the video track's picture details, and the other
 * lists the audio and subtitle tracks.
 */
#include "platform/mpv/MpvNodes.h"

#include "platform/files/PathBytes.h"
#include "platform/mpv/MpvProperties.h"

#include <cmath>
#include <cstring>

namespace velumo {

// No copy is made, and the const_cast only fits the char* field of mpv_node, so the text must
// outlive every use of the node.
mpv_node stringNode(const char* text) {
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(text);
    return node;
}

// A linear scan over the keys where the first match wins, so with duplicate keys the earliest is
// returned. A non-map, or a map without a list, gives null, which every getter below treats as
// absent.
const mpv_node* mapValue(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

// Doubles are accepted and rounded half away from zero by llround: 2.5 gives 3 and -2.5 gives -3.
// Flags, strings and every other format yield the fallback.
std::int64_t intValue(const mpv_node* node, std::int64_t fallback) {
    if (node && node->format == MPV_FORMAT_INT64)
        return node->u.int64;
    if (node && node->format == MPV_FORMAT_DOUBLE)
        return static_cast<std::int64_t>(std::llround(node->u.double_));
    return fallback;
}

// Integers are widened to double, so values beyond 2^53 may lose precision.
double doubleValue(const mpv_node* node, double fallback) {
    if (node && node->format == MPV_FORMAT_DOUBLE)
        return node->u.double_;
    if (node && node->format == MPV_FORMAT_INT64)
        return static_cast<double>(node->u.int64);
    return fallback;
}

// Null, a non-flag node and a zero flag all read as false, so a missing key counts as not set.
bool flagValue(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag != 0;
}

// Exact, case-sensitive comparison, false for null or non-string nodes.
bool stringIs(const mpv_node* node, const char* text) {
    return node && node->format == MPV_FORMAT_STRING && std::strcmp(node->u.string, text) == 0;
}

// One pass over the array. The first eligible video track is kept as a fallback, the first one
// marked selected replaces it, and the scan stops there.
std::optional<MpvVideoTrack> chosenVideoTrack(const mpv_node& trackList) {
    const mpv_node* chosen = nullptr;
    if (trackList.format == MPV_FORMAT_NODE_ARRAY && trackList.u.list) {
        for (int i = 0; i < trackList.u.list->num; ++i) {
            const mpv_node& track = trackList.u.list->values[i];
            // Tracks whose type is not video, and tracks flagged as album art, never qualify.
            if (!stringIs(mapValue(track, mpvnames::kTrackType), mpvnames::kTrackTypeVideo) ||
                flagValue(mapValue(track, mpvnames::kTrackAlbumArt)))
                continue;
            const bool selected = flagValue(mapValue(track, mpvnames::kTrackSelected));
            // With A unselected then B selected, A is taken first, then B replaces it and the loop
            // ends. If no track is selected, A stays.
            if (!chosen || selected)
                chosen = &track;
            if (selected)
                break;
        }
    }
    if (!chosen)
        return std::nullopt;
    MpvVideoTrack video;
    // Width and height read as 0 when absent.
    double width = static_cast<double>(intValue(mapValue(*chosen, mpvnames::kTrackDemuxWidth)));
    const double height =
        static_cast<double>(intValue(mapValue(*chosen, mpvnames::kTrackDemuxHeight)));
    // The pixel aspect stretches only the width: 720x480 with par 1.185 gives round(853.2) = 853.
    // A missing, zero, negative or non-finite par leaves the width as stated.
    const double par = doubleValue(mapValue(*chosen, mpvnames::kTrackDemuxPar), 1.0);
    if (par > 0.0 && std::isfinite(par))
        width = std::round(width * par);
    // If either side is 0, size keeps its 0x0 default.
    if (width > 0 && height > 0)
        video.size = QSizeF(width, height);
    const double fps = doubleValue(mapValue(*chosen, mpvnames::kTrackDemuxFps), 0.0);
    // 25 fps gives 0.04 s per frame. A zero, negative or non-finite rate gives 0.
    video.frameSeconds = fps > 0.0 && std::isfinite(fps) ? 1.0 / fps : 0.0;
    video.image = flagValue(mapValue(*chosen, mpvnames::kTrackImage));
    return video;
}

QString stringValue(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string)
                                                     : QString();
}

// Only audio and subtitle tracks with a positive id are kept. Video and other types are skipped,
// and order follows the array.
QList<MediaTrack> mediaTracks(const mpv_node& trackList) {
    QList<MediaTrack> tracks;
    if (trackList.format != MPV_FORMAT_NODE_ARRAY || !trackList.u.list)
        return tracks;
    for (int i = 0; i < trackList.u.list->num; ++i) {
        const mpv_node& node = trackList.u.list->values[i];
        const mpv_node* type = mapValue(node, mpvnames::kTrackType);
        MediaTrack track;
        if (stringIs(type, mpvnames::kTrackTypeAudio))
            track.kind = TrackKind::Audio;
        else if (stringIs(type, mpvnames::kTrackTypeSubtitle))
            track.kind = TrackKind::Subtitle;
        else
            continue;
        // A missing id reads as 0 and drops the track, so every listed id is positive.
        track.id = intValue(mapValue(node, mpvnames::kTrackId), 0);
        if (track.id <= 0)
            continue;
        track.language = stringValue(mapValue(node, mpvnames::kTrackLanguage));
        track.title = stringValue(mapValue(node, mpvnames::kTrackTitle));
        if (track.kind == TrackKind::Audio) {
            track.channels = stringValue(mapValue(node, mpvnames::kTrackDemuxChannels));
            // A file that states the count alone gives "unknown2".
            if (track.channels.isEmpty() || track.channels.startsWith(QLatin1String("unknown"))) {
                const std::int64_t count =
                    intValue(mapValue(node, mpvnames::kTrackDemuxChannelCount), 0);
                track.channels = count == 1   ? QStringLiteral("mono")
                                 : count == 2 ? QStringLiteral("stereo")
                                 : count > 2  ? QStringLiteral("%1ch").arg(count)
                                              : QString();
            }
        }
        track.external = flagValue(mapValue(node, mpvnames::kTrackExternal));
        // The path is taken only for external tracks whose file value is a string, and it is
        // converted with pathFromBytes.
        if (const mpv_node* file = mapValue(node, mpvnames::kTrackExternalFile);
            track.external && file && file->format == MPV_FORMAT_STRING)
            track.file = pathFromBytes(file->u.string);
        track.selected = flagValue(mapValue(node, mpvnames::kTrackSelected));
        tracks.append(track);
    }
    return tracks;
}

} // namespace velumo
