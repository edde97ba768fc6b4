#!/usr/bin/env bash
# Snapshot timing against ffmpeg extracting the same frames in the same run
# (-ss before -i, one frame each). Run by bench/run.sh; needs an X display.
#   1. full-size and reduced shots (command to file written) on an SD clip
#      and on a 1080p clip with long GOPs;
#   2. a chapter run on a 2-hour 1080p H.264 file with long GOPs;
#   3. a continuous run every 10 s over a 10-minute clip.
set -euo pipefail
build="${1:?usage: bench/snapshots.sh BUILD_DIR}"
tool="$build/bench/bench_snapshots"
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d /tmp/velumo-snapbench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Long files made cheaply: a low frame rate and a large keyframe interval.
ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=25:duration=60" \
    -c:v libx264 -preset ultrafast -g 250 -pix_fmt yuv420p "$work/sd.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=60" \
    -c:v libx264 -preset ultrafast -g 250 -pix_fmt yuv420p "$work/hd.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=2:duration=7200" \
    -c:v libx264 -preset ultrafast -g 600 -pix_fmt yuv420p "$work/long.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=5:duration=600" \
    -c:v libx264 -preset ultrafast -g 300 -pix_fmt yuv420p "$work/tenmin.mp4"

# ffmpeg_ms FILE TIMES...: total ms for one frame extracted at each time.
ffmpeg_ms() {
    local file="$1" start
    shift
    start=$(now_ms)
    for t in "$@"; do
        ffmpeg -v error -ss "$t" -i "$file" -frames:v 1 -y "$work/out.jpg"
    done
    echo $(($(now_ms) - start))
}
sum() { sed -n "s/^$1=\([0-9]*\)$/\1/p" | awk '{s += $1} END {print s + 0}'; }

times=(5 17 33 49)
for clip in sd hd; do
    for mode in full reduced; do
        v=$("$tool" "$mode" "$work/$clip.mp4" "${times[@]}" | sum shot_ms)
        f=$(ffmpeg_ms "$work/$clip.mp4" "${times[@]}")
        echo "$clip $mode: ${#times[@]} shots velumo ${v} ms, ffmpeg ${f} ms, ratio $(ratio "$v" "$f")"
    done
done

chapter_times=()
for k in $(seq 1 20); do chapter_times+=("$(awk -v k="$k" 'BEGIN { printf "%.3f", k * 7200 / 21 }')"); done
v=$("$tool" chapter "$work/long.mp4" | sum total_ms)
f=$(ffmpeg_ms "$work/long.mp4" "${chapter_times[@]}")
echo "chapter run, 2 h 1080p: velumo ${v} ms, ffmpeg ${f} ms, ratio $(ratio "$v" "$f") (the old floor: 10000 ms)"

run_times=()
for t in $(seq 10 10 590); do run_times+=("$t"); done
v=$("$tool" continuous "$work/tenmin.mp4" 10 | sum total_ms)
f=$(ffmpeg_ms "$work/tenmin.mp4" "${run_times[@]}")
echo "continuous run every 10 s, 10 min: velumo ${v} ms, ffmpeg ${f} ms, ratio $(ratio "$v" "$f")"
