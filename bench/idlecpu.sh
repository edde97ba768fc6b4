#!/usr/bin/env bash
# CPU taken and wakeups made by a player that is doing nothing, over 20 s:
# velumo without a file (an empty playlist) against `mpv --idle
# --force-window`, and velumo paused on a file (Space pressed in its window)
# against `mpv --pause` on the same file. The four cases run twice: without
# a sound server, then with a private PulseAudio server set up as a
# desktop's (bench/soundserver.sh). Needs an X display with a window manager
# (./velumo bench gives one) and xdotool.
#
#   bench/idlecpu.sh VELUMO_BINARY
#
# Each player is started, left to settle, then its CPU ticks (user + system,
# all threads, from /proc/PID/stat) and its context switches (voluntary and
# not, all threads, from /proc/PID/task/*/status: each is a wakeup) are read
# at the start and the end of the 20 s. Prints per case the share of one
# core and the wakeups a second, for velumo the threads that woke most, then
# the ratios velumo/mpv. Goal: velumo at most 1 % of one core and at most 2
# wakeups a second when paused.
set -euo pipefail
binary="${1:?usage: bench/idlecpu.sh VELUMO_BINARY}"
seconds=20
settle=3
hz=$(getconf CLK_TCK)
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d /tmp/velumo-idlecpu.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if declare -F sound_server_stop >/dev/null; then
        sound_server_stop
    fi
    rm -rf "$work"
}
trap cleanup EXIT

clip="$work/clip.mp4"
make_clip "$clip" 640x360 60

# threads PID: one line per thread, "TID NAME SWITCHES" (context switches so
# far, voluntary and not).
threads() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/^Name:/ { name = $2 } /ctxt_switches:/ { n += $2 }
            END { if (name != "") print tid, name, n }' "$task/status" 2>/dev/null || true
    done
}

# measure NAME PID: ticks and wakeups over $seconds s; prints the line and
# records the ticks in $work/NAME, the wakeups in $work/NAME.wakeups.
measure() {
    local name=$1 pid=$2 before after
    threads "$pid" | sort >"$work/threads.before"
    before=$(ticks "$pid")
    sleep "$seconds"
    after=$(ticks "$pid")
    threads "$pid" | sort >"$work/threads.after"
    local used=$((after - before))
    echo "$used" >"$work/$name"
    # Threads that ended meanwhile are not counted; new ones count whole.
    join -a 2 -e 0 -o 2.1,2.2,2.3,1.3 "$work/threads.before" "$work/threads.after" |
        awk '{ print $1, $2, $3 - $4 }' | sort -k3,3nr >"$work/threads.delta"
    awk '{ n += $3 } END { print n + 0 }' "$work/threads.delta" >"$work/$name.wakeups"
    awk -v n="$name" -v t="$used" -v hz="$hz" -v s="$seconds" -v w="$(cat "$work/$name.wakeups")" \
        'BEGIN { printf "%-24s ticks=%d  cpu=%.2f %% of one core  wakeups=%.1f/s\n", n, t, 100 * t / (hz * s), w / s }'
    if [[ $name == velumo* ]]; then
        awk -v s="$seconds" '$3 > 0 && NR <= 6 { printf "    thread %-16s %-8s %.1f/s\n", $2, $1, $3 / s }' \
            "$work/threads.delta"
    fi
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# run_cases SUFFIX: the four cases, recorded under names ending in SUFFIX.
run_cases() {
    local suffix=$1 dir pid window

    dir=$(sandbox "$binary" "$work")
    XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" "$dir/velumo" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_window "$pid" >/dev/null
    sleep "$settle"
    measure "velumo-nofile$suffix" "$pid"
    stop "$pid"

    mpv --no-config --idle=yes --force-window=yes --geometry=900x500 >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_window "$pid" >/dev/null
    sleep "$settle"
    measure "mpv-idle$suffix" "$pid"
    stop "$pid"

    dir=$(sandbox "$binary" "$work")
    XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" "$dir/velumo" "$clip" \
        >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_window "$pid" >/dev/null
    sleep "$settle"
    # Space in the main window toggles play: the file pauses. The main window is
    # the one with the fixed title (the process has other, hidden ones).
    window=$(wait_title '^Velumo ★')
    xdotool windowactivate --sync "$window" key space
    sleep "$settle"
    measure "velumo-paused$suffix" "$pid"
    stop "$pid"

    mpv --no-config --pause --force-window=yes --geometry=900x500 --keep-open=yes \
        --ao=pulse,alsa,null "$clip" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_window "$pid" >/dev/null
    sleep "$settle"
    measure "mpv-paused$suffix" "$pid"
    stop "$pid"
}

ratio() {
    awk -v a="$(cat "$work/$1")" -v b="$(cat "$work/$2")" -v n="$3" \
        -v wa="$(cat "$work/$1.wakeups")" -v wb="$(cat "$work/$2.wakeups")" \
        'BEGIN { if (b > 0) printf "%s CPU ratio velumo/mpv: %.2f", n, a / b;
                 else printf "%s CPU ratio velumo/mpv: n/a (mpv %d ticks, velumo %d)", n, b, a;
                 if (wb > 0) printf "   wakeups ratio: %.2f\n", wa / wb; else printf "\n" }'
}

echo "== idle CPU and wakeups over $seconds s (clock $hz ticks/s) =="
echo "-- without a sound server --"
run_cases ""
echo "-- with a sound server (private PulseAudio, sink suspends when idle) --"
if command -v pulseaudio >/dev/null; then
    # shellcheck source=soundserver.sh
    . "$(dirname "${BASH_SOURCE[0]}")/soundserver.sh"
    sound_server_start "$work/server"
    run_cases "+server"
else
    echo "pulseaudio is not installed; skipped"
fi
ratio velumo-nofile mpv-idle "no file         "
ratio velumo-paused mpv-paused "paused          "
if [ -n "${SOUND_SERVER_PID:-}" ]; then
    ratio velumo-nofile+server mpv-idle+server "no file, server "
    ratio velumo-paused+server mpv-paused+server "paused, server  "
fi
