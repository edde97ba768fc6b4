#!/bin/sh
# Makes the media files the tests play, into the folder given as $1.
# Files already present are kept, so repeated runs are cheap. Each file is
# written under a temporary name and renamed, so an interrupted run never
# leaves a truncated file behind.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
out=$1
mkdir -p "$out"

# SD sizes tagged with the BT.601 matrix ffmpeg converts RGB with, so
# players convert the colours back the same way; BT.709 primaries and
# transfer, so no renderer adds a gamut conversion (solid red stays pure).
video="-c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -g 25
    -colorspace smpte170m -color_primaries bt709 -color_trc bt709 -color_range tv"
audio="-c:a aac -b:a 64k -ac 2 -ar 44100"

# make NAME FFMPEG-ARGS...: runs ffmpeg into OUTDIR/NAME unless it exists.
make() {
    name=$1
    shift
    if [ -s "$out/$name" ]; then
        return 0
    fi
    tmp="$out/.tmp.$$.$name"
    if ! ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$tmp"; then
        rm -f "$tmp"
        echo "make_media: failed to make $name" >&2
        exit 1
    fi
    mv -f "$tmp" "$out/$name"
}

# shellcheck disable=SC2086
make clip.mp4 \
    -f lavfi -i "testsrc=size=320x240:rate=25:duration=3" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
    -map 0:v -map 1:a $video $audio -t 3 -f mp4

# shellcheck disable=SC2086
make red.mp4 \
    -f lavfi -i "color=c=0xFF0000:size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=2" \
    -map 0:v -map 1:a $video $audio -t 2 -f mp4

# shellcheck disable=SC2086
make short.mp4 \
    -f lavfi -i "testsrc=size=320x240:rate=25:duration=1" \
    -f lavfi -i "sine=frequency=550:sample_rate=44100:duration=1" \
    -map 0:v -map 1:a $video $audio -t 1 -f mp4

# Ten minutes, small and sparse: for positions far into a file.
# shellcheck disable=SC2086
make long.mp4 \
    -f lavfi -i "testsrc=size=160x120:rate=5:duration=600" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=600" \
    -map 0:v -map 1:a $video $audio -t 600 -f mp4

make tone.mp3 \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
    -c:a libmp3lame -b:a 96k -ac 2 -t 2 -f mp3

if [ ! -s "$out/notmedia.mp4" ]; then
    tmp="$out/.tmp.$$.notmedia.mp4"
    printf 'This is a plain text file, not a movie.\n' >"$tmp"
    mv -f "$tmp" "$out/notmedia.mp4"
fi
