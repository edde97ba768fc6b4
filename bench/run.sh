#!/usr/bin/env bash
# Benchmarks, run on demand (./velumo bench). Needs an X display with a
# window manager (./velumo bench provides one).
#   1. start to first frame with a file argument: velumo against mpv on the
#      same file, alternating runs, medians and the ratio;
#   2. a 100,000-entry playlist: start to first frame (its last entry plays)
#      and close time (saving the list), against a one-entry playlist; peak
#      memory of both;
#   3. CPU time and peak memory of 30 s of 1080p playback against mpv
#      (bench/playcpu.sh);
#   4. the previews (bench/previews.sh): seek preview latency, and CPU and
#      memory while playing 1080p against mpv;
#   5. snapshots against ffmpeg;
#   6. idle CPU and wakeups over 20 s without a file and paused, against
#      mpv, without and with a sound server (bench/idlecpu.sh);
#   7. the sound server's CPU while velumo plays, against mpv
#      (bench/soundcpu.sh);
#   8. the fair table against mpv, SMPlayer, Celluloid and VLC where
#      installed, every picture at 960x540 and at 1920x1080 (checked by
#      screenshot and window tree): CPU as ratios and as multiples of the
#      decode floor, first frame on SD and 1080p every round, the sound
#      server's CPU, peak memory, paused CPU and wakeups (bench/peers.sh);
#   9. a full disk at every byte boundary of a save of the playlist and the
#      settings file (bench_filesave): rounds that left a damaged file;
#  10. the longest stall of the event loop while slow sources load, and
#      while local files load one after another (bench/loadstall.sh);
#  11. resident memory after 500 hover previews and over 1,000 Nexts,
#      beside mpv playing the same list (bench/memory.sh).
# The parsers' long fuzz runs take 10 minutes per target and run on their own
# (bench/fuzz.sh).
set -euo pipefail
build="${1:?usage: bench/run.sh BUILD_DIR [RUNS]}"
runs="${2:-7}"
tool="$build/bench/bench_firstframe"
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d /tmp/velumo-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

clip="$work/red.mp4"
ffmpeg -v error -f lavfi -i color=c=red:s=640x360:r=25:d=30 \
    -f lavfi -i sine=frequency=440:duration=30 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$clip"

echo "== start to first frame, $runs runs each =="
: >"$work/velumo.ms"
: >"$work/mpv.ms"
for _ in $(seq "$runs"); do
    dir="$(sandbox "$build/velumo" "$work")"
    XDG_RUNTIME_DIR="$dir/runtime" "$tool" -- "$dir/velumo" "$clip" | value firstframe_ms >>"$work/velumo.ms"
    "$tool" -- mpv --no-config --force-window=yes --keep-open=yes \
        --ao=pulse,alsa,null "$clip" | value firstframe_ms >>"$work/mpv.ms"
done
v=$(median <"$work/velumo.ms")
m=$(median <"$work/mpv.ms")
echo "velumo median ms: $v   (runs: $(tr '\n' ' ' <"$work/velumo.ms"))"
echo "mpv    median ms: $m   (runs: $(tr '\n' ' ' <"$work/mpv.ms"))"
echo "ratio velumo/mpv: $(ratio "$v" "$m")"

echo "== 100,000-entry playlist: first frame and close =="
make_list() { # FILE COUNT: COUNT-1 entries that are not there, then the clip, CR LF each
    awk -v n="$2" -v clip="$clip" 'BEGIN { for (i = 1; i < n; i++) printf "/media/library/season %03d/episode %06d.mp4\r\n", i % 100, i; printf "%s\r\n", clip }' >"$1"
}
for size in 1 100000; do
    : >"$work/first.$size"
    : >"$work/close.$size"
    : >"$work/rss.$size"
    for _ in $(seq "$runs"); do
        dir="$(sandbox "$build/velumo" "$work")"
        make_list "$dir/listdata.txt" "$size"
        XDG_RUNTIME_DIR="$dir/runtime" /usr/bin/time -f "rss_kb=%M" -o "$work/time.out" \
            "$tool" --close -- "$dir/velumo" >"$work/out" || true
        value firstframe_ms <"$work/out" >>"$work/first.$size"
        value close_ms <"$work/out" >>"$work/close.$size"
        lines=$(grep -c $'\r$' "$dir/listdata.txt" || true)
        [ "$lines" -eq "$size" ] || echo "warning: saved list has $lines entries, expected $size" >&2
    done
    # Peak memory of the player alone, started and closed once.
    dir="$(sandbox "$build/velumo" "$work")"
    make_list "$dir/listdata.txt" "$size"
    XDG_RUNTIME_DIR="$dir/runtime" /usr/bin/time -f "%M" -o "$work/rss.$size" \
        "$dir/velumo" >/dev/null 2>&1 &
    sleep 4
    pid=$(pgrep -n -f "$dir/velumo" || true)
    [ -n "$pid" ] && xdotool search --onlyvisible --pid "$pid" | head -n1 |
        xargs -r -I{} xdotool windowactivate --sync {} key --clearmodifiers alt+F4
    wait || true
    echo "entries=$size first frame median ms: $(median <"$work/first.$size")  close median ms: $(median <"$work/close.$size")  peak RSS kB: $(cat "$work/rss.$size")"
done

echo "== 30 s of 1080p playback: CPU and memory against mpv =="
"$(dirname "${BASH_SOURCE[0]}")/playcpu.sh" "$build/velumo" 3

"$(dirname "$0")/previews.sh" "$build"
echo "== snapshots against ffmpeg =="
"$(dirname "${BASH_SOURCE[0]}")/snapshots.sh" "$build"
"$(dirname "${BASH_SOURCE[0]}")/idlecpu.sh" "$build/velumo"
"$(dirname "${BASH_SOURCE[0]}")/soundcpu.sh" "$build/velumo" 3

# Against mpv, SMPlayer, Celluloid and VLC where installed, at equal sizes.
"$(dirname "${BASH_SOURCE[0]}")/peers.sh" "$build"

echo "== drawing: 960x540 and full screen against mpv and the decode floor =="
"$(dirname "${BASH_SOURCE[0]}")/drawcost.sh" "$build/velumo" 3
echo "== start to first frame, SD and 1080p, every round against mpv =="
"$(dirname "${BASH_SOURCE[0]}")/firstframe.sh" "$build" 5

echo "== disk full at every byte boundary of a save (damaged files must be 0) =="
"$build/bench/bench_filesave"

echo "== event-loop stall while slow sources load (worst lateness of a 10 ms timer) =="
"$(dirname "${BASH_SOURCE[0]}")/loadstall.sh" "$build"

echo "== resident memory over previews and Nexts, beside mpv =="
"$(dirname "${BASH_SOURCE[0]}")/memory.sh" "$build"
