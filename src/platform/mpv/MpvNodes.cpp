#include "platform/mpv/MpvNodes.h"

#include "platform/mpv/MpvProperties.h"

#include <cmath>
#include <cstring>

namespace velumo {

mpv_node stringNode(const char* text) {
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(text);
    return node;
}

const mpv_node* mapValue(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

std::int64_t intValue(const mpv_node* node, std::int64_t fallback) {
    if (node && node->format == MPV_FORMAT_INT64)
        return node->u.int64;
    if (node && node->format == MPV_FORMAT_DOUBLE)
        return static_cast<std::int64_t>(std::llround(node->u.double_));
    return fallback;
}

double doubleValue(const mpv_node* node, double fallback) {
    if (node && node->format == MPV_FORMAT_DOUBLE)
        return node->u.double_;
    if (node && node->format == MPV_FORMAT_INT64)
        return static_cast<double>(node->u.int64);
    return fallback;
}

bool flagValue(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag != 0;
}

bool stringIs(const mpv_node* node, const char* text) {
    return node && node->format == MPV_FORMAT_STRING && std::strcmp(node->u.string, text) == 0;
}

std::optional<MpvVideoTrack> chosenVideoTrack(const mpv_node& trackList) {
    const mpv_node* chosen = nullptr;
    if (trackList.format == MPV_FORMAT_NODE_ARRAY && trackList.u.list) {
        for (int i = 0; i < trackList.u.list->num; ++i) {
            const mpv_node& track = trackList.u.list->values[i];
            if (!stringIs(mapValue(track, mpvnames::kTrackType), mpvnames::kTrackTypeVideo) ||
                flagValue(mapValue(track, mpvnames::kTrackAlbumArt)))
                continue;
            const bool selected = flagValue(mapValue(track, mpvnames::kTrackSelected));
            if (!chosen || selected)
                chosen = &track;
            if (selected)
                break;
        }
    }
    if (!chosen)
        return std::nullopt;
    MpvVideoTrack video;
    double width = static_cast<double>(intValue(mapValue(*chosen, mpvnames::kTrackDemuxWidth)));
    const double height =
        static_cast<double>(intValue(mapValue(*chosen, mpvnames::kTrackDemuxHeight)));
    const double par = doubleValue(mapValue(*chosen, mpvnames::kTrackDemuxPar), 1.0);
    if (par > 0.0 && std::isfinite(par))
        width = std::round(width * par);
    if (width > 0 && height > 0)
        video.size = QSizeF(width, height);
    const double fps = doubleValue(mapValue(*chosen, mpvnames::kTrackDemuxFps), 0.0);
    video.frameSeconds = fps > 0.0 && std::isfinite(fps) ? 1.0 / fps : 0.0;
    video.image = flagValue(mapValue(*chosen, mpvnames::kTrackImage));
    return video;
}

} // namespace velumo
