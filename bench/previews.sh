#!/usr/bin/env bash
# Benchmarks of the previews, run on demand under an X display with a window
# manager (scripts/with-display.sh provides one):
#   1. seek preview latency: from a pointer move over the seek bar to the
#      frame sought for it drawn in the view window, median and worst of 50
#      moves, on an SD clip and on a 1080p clip with 10 s between key frames;
#      every tenth move the pointer rests, and the bench reports how long the
#      exact frame under it took to be drawn and whether the picture then
#      shown is that frame (see bench/seekpreview.cpp);
#   2. CPU time and peak memory of the whole program (its four players made,
#      the main one playing the 1080p clip) against mpv playing the same
#      file, one after the other in the same run.
# usage: bench/previews.sh BUILD_DIR [SECONDS] [MOVES]
set -euo pipefail
build="${1:?usage: bench/previews.sh BUILD_DIR [SECONDS] [MOVES]}"
seconds="${2:-20}"
moves="${3:-50}"
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d /tmp/velumo-bench-previews.XXXXXX)"
trap 'rm -rf "$work"' EXIT

sd="$work/sd.mp4"
hd="$work/hd-longgop.mp4"
ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25:duration=120 \
    -f lavfi -i sine=frequency=440:duration=120 \
    -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -shortest "$sd"
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 \
    -f lavfi -i sine=frequency=440:duration=60 \
    -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -bf 3 -pix_fmt yuv420p \
    -c:a aac -shortest "$hd"

echo "== seek preview: pointer move to sought frame, $moves moves =="
# Beside each rest, ffmpeg's own exact seek of the same frame in the same
# run: `ffmpeg -ss T -i FILE -frames:v 1 -f null -`, its whole run timed
# (start, open, decode from the key frame).
for clip in "$sd" "$hd"; do
    echo "-- $(basename "$clip")"
    "$build/bench/bench_seekpreview" "$clip" "$moves" | tee "$work/seek.out" | grep -v '^rest_at_s='
    : >"$work/rest.ratios"
    while read -r at ms; do
        start=$(now_ms)
        ffmpeg -nostdin -v error -ss "$at" -i "$clip" -frames:v 1 -f null - </dev/null
        f=$(($(now_ms) - start))
        echo "rest at $at s: velumo $ms ms, ffmpeg $f ms"
        awk -v a="$ms" -v b="$f" 'BEGIN { if (b > 0) print a / b }' >>"$work/rest.ratios"
    done < <(sed -n 's/^rest_at_s=\([0-9.]*\) rest_ms=\([0-9.]*\)$/\1 \2/p' "$work/seek.out")
    echo "exact frame after a rest, velumo/ffmpeg (median of rests): $(median <"$work/rest.ratios")"
done

# usage: measure NAME COMMAND...: runs COMMAND for $seconds seconds and
# prints its CPU time (user + system, children included) and peak memory.
measure() {
    local name=$1
    shift
    time_run "$work/$name.time" "$seconds" "$@"
    read -r user sys rss <"$work/$name.time"
    awk -v n="$name" -v u="$user" -v s="$sys" -v r="$rss" -v t="$seconds" \
        'BEGIN { printf "%s: cpu_s=%.2f cpu_percent=%.1f peak_rss_mb=%.1f\n", n, u + s, (u + s) * 100 / t, r / 1024 }'
}

echo "== playing $(basename "$hd") for $seconds s =="
dir="$(sandbox "$build/velumo" "$work")"
XDG_RUNTIME_DIR="$dir/runtime" measure velumo "$dir/velumo" "$hd"
measure mpv mpv --no-config --force-window=yes --geometry=987x517 --keep-open=yes "$hd"
