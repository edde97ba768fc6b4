#!/usr/bin/env bash
# CPU taken by a player that is doing nothing, over 20 s: velumo without a
# file (an empty playlist) against `mpv --idle --force-window`, and velumo
# paused on a file (Space pressed in its window) against `mpv --pause` on the
# same file. Needs an X display with a window manager (./velumo bench gives
# one) and xdotool.
#
#   bench/idlecpu.sh VELUMO_BINARY
#
# Each player is started, left to settle, then its CPU ticks (user + system,
# all threads, from /proc/PID/stat) are read at the start and the end of the
# 20 s. Prints per case the ticks and the share of one core, then the ratios
# velumo/mpv. Goal: velumo at most 1 % of one core in both cases.
set -euo pipefail
binary="${1:?usage: bench/idlecpu.sh VELUMO_BINARY}"
seconds=20
settle=3
hz=$(getconf CLK_TCK)
work="$(mktemp -d /tmp/velumo-idlecpu.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

clip="$work/clip.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=440:duration=60" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$clip"

# ticks PID: user + system CPU ticks of the process so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# wait_window PID: waits (up to 30 s) for a visible window of the process;
# prints its id.
wait_window() {
    local pid=$1 w
    for _ in $(seq 300); do
        w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
        if [ -n "$w" ]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
    echo "no window from process $pid" >&2
    return 1
}

# measure NAME PID: ticks over $seconds s; prints the line and records the
# ticks in $work/NAME.
measure() {
    local name=$1 pid=$2 before after
    before=$(ticks "$pid")
    sleep "$seconds"
    after=$(ticks "$pid")
    local used=$((after - before))
    echo "$used" >"$work/$name"
    awk -v n="$name" -v t="$used" -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%-14s ticks=%d  cpu=%.2f %% of one core\n", n, t, 100 * t / (hz * s) }'
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# A fresh copy of the binary (own settings, playlist and runtime folder).
sandbox() {
    local dir
    dir="$(mktemp -d "$work/run.XXXXXX")"
    cp "$binary" "$dir/velumo"
    mkdir -m 700 "$dir/runtime"
    echo "$dir"
}

echo "== idle CPU over $seconds s (clock $hz ticks/s) =="

dir=$(sandbox)
XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" "$dir/velumo" >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
wait_window "$pid" >/dev/null
sleep "$settle"
measure velumo-nofile "$pid"
stop "$pid"

mpv --no-config --idle=yes --force-window=yes --geometry=900x500 >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
wait_window "$pid" >/dev/null
sleep "$settle"
measure mpv-idle "$pid"
stop "$pid"

dir=$(sandbox)
XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" "$dir/velumo" "$clip" \
    >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
wait_window "$pid" >/dev/null
sleep "$settle"
# Space in the main window toggles play: the file pauses. The main window is
# the one with the fixed title (the process has other, hidden ones).
window=$(xdotool search --onlyvisible --name '^Velumo ★' | head -n1)
xdotool windowactivate --sync "$window" key space
sleep "$settle"
measure velumo-paused "$pid"
stop "$pid"

mpv --no-config --pause --force-window=yes --geometry=900x500 --keep-open=yes \
    --ao=pulse,alsa,null "$clip" >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
wait_window "$pid" >/dev/null
sleep "$settle"
measure mpv-paused "$pid"
stop "$pid"

ratio() {
    awk -v a="$(cat "$work/$1")" -v b="$(cat "$work/$2")" -v n="$3" \
        'BEGIN { if (b > 0) printf "%s ratio velumo/mpv: %.2f\n", n, a / b;
                 else printf "%s ratio velumo/mpv: n/a (mpv %d ticks, velumo %d)\n", n, b, a }'
}
ratio velumo-nofile mpv-idle "no file"
ratio velumo-paused mpv-paused "paused "
