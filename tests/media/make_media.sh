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

# A white bar steps 12 pixels to the right each frame over a background
# whose colour turns slowly: every frame differs visibly from its
# neighbours, and no two frames of the clip are alike.
bar='between(X,mod(N*12,296),mod(N*12,296)+23)'
# shellcheck disable=SC2086
make moving.mp4 \
    -f lavfi -i "color=c=black:s=320x240:r=25:d=8,format=gbrp,geq=r='if($bar,255,128+100*sin(2*PI*T/8))':g='if($bar,255,128+100*cos(2*PI*T/8))':b='if($bar,255,40)'" \
    $video -an -t 8 -f mp4

# The frames of moving.mp4 that the tests compare pictures with, as ffmpeg
# extracts them at a time 2 ms before the frame's start (both ffmpeg and an
# exact seek show the first frame at or after the time): moving-<frame>.png.
for n in 29 30 31 76 77 78 159 160 161; do
    if [ ! -s "$out/moving-$n.png" ]; then
        tmp="$out/.tmp.$$.moving-$n.png"
        t=$(awk -v n="$n" 'BEGIN { printf "%.3f", n / 25 - 0.002 }')
        if ! ffmpeg -nostdin -hide_banner -loglevel error -y -ss "$t" -i "$out/moving.mp4" \
            -frames:v 1 -f image2 -c:v png "$tmp"; then
            rm -f "$tmp"
            echo "make_media: failed to extract frame $n of moving.mp4" >&2
            exit 1
        fi
        mv -f "$tmp" "$out/moving-$n.png"
    fi
done

# Odd videos: each red in its top half and blue in its bottom half as
# stored (the tiny ones all red), 30 s at 1 frame a second: long enough to
# stay loaded while a test works with it.
halves() {
    echo "color=c=red:s=$1:r=1:d=30,drawbox=x=0:y=ih/2:w=iw:h=ih/2:color=blue:t=fill"
}
# shellcheck disable=SC2086
make odd_upright.mp4 -f lavfi -i "$(halves 320x240)" $video -an -t 30 -f mp4
# Stored upright, shown turned clockwise by the rotation in the container
# (as phones record portrait video).
for degrees in 90 180 270; do
    make "odd_rot$degrees.mp4" -i "$out/odd_upright.mp4" -c copy \
        -metadata:s:v:0 "rotate=$degrees" -f mp4
done
# Pixels 4:3 wide: shown 16:9.
# shellcheck disable=SC2086
make odd_anamorphic.mp4 -f lavfi -i "$(halves 320x240),setsar=4/3" $video -an -t 30 -f mp4
# Odd sizes need a codec with odd 4:2:0 sizes (VP9).
for size in 1x1 7x5; do
    make "odd_$size.webm" -f lavfi -i "color=c=red:s=16x16:r=1:d=30,scale=$size,setsar=1" \
        -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p -an -t 30 -f webm
done
# shellcheck disable=SC2086
make odd_4096x2160.mp4 -f lavfi -i "$(halves 4096x2160)" $video -an -t 30 -f mp4
# 16 green rows below the picture, cut off by the crop in the H.264
# stream's own header (the container still says 320x256).
# shellcheck disable=SC2086
make odd_uncropped.mp4 -f lavfi \
    -i "color=c=green:s=320x256:r=1:d=30,drawbox=x=0:y=0:w=iw:h=120:color=red:t=fill,drawbox=x=0:y=120:w=iw:h=120:color=blue:t=fill" \
    $video -an -t 30 -f mp4
make odd_cropped.mp4 -i "$out/odd_uncropped.mp4" -c copy -bsf:v h264_metadata=crop_bottom=16 \
    -f mp4
# 10 bits, BT.2020 with the PQ curve, as HDR video is tagged.
make odd_hdr.mp4 -f lavfi -i "$(halves 320x240)" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p10le -colorspace bt2020nc \
    -color_primaries bt2020 -color_trc smpte2084 -an -t 30 -f mp4

# 60 s of 16:9 (it fills a 1920x1080 screen edge to edge): red for the
# first 30 s, green after, with a tone; for full screen and its strip.
# shellcheck disable=SC2086
make film_halves.mp4 \
    -f lavfi -i "color=c=red:s=256x144:r=10:d=30" \
    -f lavfi -i "color=c=green:s=256x144:r=10:d=30" \
    -f lavfi -i "sine=frequency=440:duration=60" \
    -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0[v]" -map "[v]" -map 2:a \
    $video $audio -b:a 32k

# Subtitle text in Japanese, shown from 0 s to 10 s: extra.srt loads as a
# file of its own (its stem matches no media file).
if [ ! -s "$out/extra.srt" ]; then
    tmp="$out/.tmp.$$.extra.srt"
    printf '1\n00:00:00,000 --> 00:00:10,000\n字幕のテスト\n' >"$tmp"
    mv -f "$tmp" "$out/extra.srt"
fi
# Not subtitles at all: a subtitle file that cannot load.
if [ ! -s "$out/notsub.srt" ]; then
    tmp="$out/.tmp.$$.notsub.srt"
    head -c 4096 /dev/zero | tr '\0' '\377' >"$tmp"
    mv -f "$tmp" "$out/notsub.srt"
fi
# Ten seconds with two audio languages (Japanese stereo 440 Hz, English
# mono 660 Hz) and an English subtitle track.
if [ ! -s "$out/tracks.mkv" ]; then
    srt="$out/.tmp.$$.tracks-sub.srt"
    printf '1\n00:00:00,000 --> 00:00:10,000\nSubtitle test\n' >"$srt"
    # shellcheck disable=SC2086
    make tracks.mkv \
        -f lavfi -i "testsrc=size=320x240:rate=25:duration=10" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" \
        -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=10" \
        -i "$srt" -map 0:v -map 1:a -map 2:a -map 3:s $video \
        -c:a aac -b:a 64k -ar 44100 -ac:a:0 2 -ac:a:1 1 -c:s subrip \
        -metadata:s:a:0 language=jpn -metadata:s:a:0 title=Japanese \
        -metadata:s:a:1 language=eng -metadata:s:a:1 title=English \
        -metadata:s:s:0 language=eng -t 10 -f matroska
    rm -f "$srt"
fi

# Twelve minutes of grey at 160x90, one frame a second and no sound: long
# enough to be resumed.
# shellcheck disable=SC2086
make film12.mp4 -f lavfi -i "color=c=gray:s=160x90:r=1:d=720" $video -an -t 720 -f mp4

# A minute of black with two subtitle files beside it: film_sub.srt at the
# bottom, film_sub.ja.ass at the top; film_drop.ass (its stem matches no
# media file) in the middle. The texts are wide white letters.
# shellcheck disable=SC2086
make film_sub.mp4 -f lavfi -i "color=c=black:s=320x180:r=10:d=60" $video -an -t 60 -f mp4
if [ ! -s "$out/film_sub.srt" ]; then
    tmp="$out/.tmp.$$.film_sub.srt"
    printf '1\n00:00:00,000 --> 00:01:00,000\nMMMMMMMMMMMM\n' >"$tmp"
    mv -f "$tmp" "$out/film_sub.srt"
fi
# ass NAME ALIGNMENT: the text of film_sub.srt, placed by ASS alignment
# (8 top centre, 5 middle).
ass() {
    if [ ! -s "$out/$1" ]; then
        tmp="$out/.tmp.$$.$1"
        printf '%s\n' "[Script Info]" "ScriptType: v4.00+" "PlayResX: 320" "PlayResY: 180" "" \
            "[V4+ Styles]" \
            "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding" \
            "Style: Default,Sans,16,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,$2,10,10,10,1" \
            "" "[Events]" \
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text" \
            "Dialogue: 0,0:00:00.00,0:01:00.00,Default,,0,0,0,,MMMMMMMMMMMM" >"$tmp"
        mv -f "$tmp" "$out/$1"
    fi
}
ass film_sub.ja.ass 8
ass film_drop.ass 5
