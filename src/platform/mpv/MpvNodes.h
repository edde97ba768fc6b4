#pragma once

// Reading and building libmpv nodes. Internal to the Mpv* sources.

#include "platform/api/IMediaPlayer.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <mpv/client.h>

#include <cstdint>
#include <optional>

namespace velumo {

// A string node pointing at `text`, which must outlive the node.
mpv_node stringNode(const char* text);

// The value under `key` in a map node; null when absent or not a map.
const mpv_node* mapValue(const mpv_node& map, const char* key);

// A number node's value (a double rounded); `fallback` for anything else.
std::int64_t intValue(const mpv_node* node, std::int64_t fallback = 0);
double doubleValue(const mpv_node* node, double fallback = 0.0);

bool flagValue(const mpv_node* node);
bool stringIs(const mpv_node* node, const char* text);

// The picture of a file as its container states it.
struct MpvVideoTrack {
    // With the pixel aspect applied; empty when not stated.
    QSizeF size{0, 0};
    // Seconds per frame; 0 when unknown.
    double frameSeconds = 0.0;
    // The track is a single picture (mpv's image flag).
    bool image = false;
};

// The video track mpv chose (else the first) from a track-list node, album
// art left out; none when the file has no picture.
std::optional<MpvVideoTrack> chosenVideoTrack(const mpv_node& trackList);

// A string node's text (UTF-8); empty for anything else.
QString stringValue(const mpv_node* node);

// The audio and subtitle tracks of a track-list node, in its order.
QList<MediaTrack> mediaTracks(const mpv_node& trackList);

} // namespace velumo
