#!/usr/bin/env bash
# Resident memory over a long session, beside mpv playing the same list.
# Needs an X display with a window manager; runs on its own session bus.
#   1. Nexts: the player plays a list of 20 short clips; its resident
#      memory (VmRSS) while playing is the baseline; then NEXTS requests
#      for the next entry (playerctl next, one each INTERVAL s); memory
#      after the first 100 and after the last. Goal: no growth beyond noise
#      (at most 2 MB) after the first 100.
#   2. previews: then the pointer rests on HOVERS entries of the playlist in
#      turn (xdotool), each new one loading a preview, and after 20 s of
#      rest the memory is read again. Goal: at most 40 MB above the playing
#      baseline.
# mpv plays the same list (--no-config, its own window) and gets the same
# Nexts through its IPC socket; its figures stand beside ours.
#   bench/memory.sh BUILD_DIR [HOVERS] [NEXTS] [INTERVAL]
set -euo pipefail
build="${1:?usage: bench/memory.sh BUILD_DIR [HOVERS] [NEXTS] [INTERVAL]}"
hovers="${2:-500}"
nexts="${3:-1000}"
interval="${4:-0.3}"
if [ -z "${VELUMO_MEMORY_BUS:-}" ]; then
    VELUMO_MEMORY_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
build="$(cd "$build" && pwd)"
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d /tmp/velumo-bench-memory.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Twenty short clips (3 s, 640x360, with sound), each a file of its own.
ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=25:duration=3 \
    -f lavfi -i sine=frequency=440:duration=3 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
: >"$work/list.m3u"
mkdir "$work/run"
mkdir -m 700 "$work/run/runtime"
cp "$build/velumo" "$work/run/velumo"
for i in $(seq -w 1 20); do
    cp "$work/clip.mp4" "$work/clip$i.mp4"
    printf '%s\r\n' "$work/clip$i.mp4" >>"$work/run/listdata.txt"
    printf '%s\n' "$work/clip$i.mp4" >>"$work/list.m3u"
done

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# Starts the player on the list (it plays the first entry) and waits for its
# window and its name on the bus.
XDG_RUNTIME_DIR="$work/run/runtime" "$work/run/velumo" "$work/clip01.mp4" \
    >"$work/velumo.log" 2>&1 &
velumo=$!
pids+=("$velumo")
for _ in $(seq 100); do
    playerctl -l 2>/dev/null | grep -q '^velumo' && break
    sleep 0.2
done
window=$(wait_window "$velumo" 20) || exit 1
sleep 10
base=$(rss_kb "$velumo")

count=0
first100=""
for i in $(seq "$nexts"); do
    playerctl -p velumo next 2>/dev/null || true
    sleep "$interval"
    if [ "$i" -eq 100 ]; then
        sleep 2
        first100=$(rss_kb "$velumo")
    fi
    count=$i
done
sleep 2
last=$(rss_kb "$velumo")
# The playlist fills the top of the file panel at the window's right edge,
# under the Now / Up / Down buttons; its rows are 18 px high, 17 shown.
eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print "wx=" $4 } /Absolute upper-left Y/ { print "wy=" $4 } /Width:/ { print "ww=" $2 }')"
list_x=$((wx + ww - 100))
for i in $(seq "$hovers"); do
    # A walk over the rows that often comes back to one shown before.
    row=$(((i * 7 + i / 3) % 17))
    xdotool mousemove "$list_x" $((wy + 33 + row * 18))
    sleep 0.15
done
xdotool mousemove $((wx + 10)) $((wy + 10))
sleep 20
previews=$(rss_kb "$velumo")

kill "$velumo" 2>/dev/null || true
wait "$velumo" 2>/dev/null || true

# mpv on the same list, with the same Nexts.
mpv --no-config --force-window=yes --keep-open=yes --ao=pulse,alsa,null --loop-playlist=inf \
    --input-ipc-server="$work/mpv.sock" --playlist="$work/list.m3u" \
    >/dev/null 2>&1 &
mpv=$!
pids+=("$mpv")
sleep 10
mpv_base=$(rss_kb "$mpv")
python=/usr/bin/python3
[ -x "$python" ] || python=python3
mpv_next() {
    "$python" -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])
s.sendall(b"{\"command\": [\"playlist-next\", \"force\"]}\n"); s.recv(4096)' "$work/mpv.sock"
}
mpv_first100=""
for i in $(seq "$nexts"); do
    mpv_next || true
    sleep "$interval"
    if [ "$i" -eq 100 ]; then
        sleep 2
        mpv_first100=$(rss_kb "$mpv")
    fi
done
sleep 2
mpv_last=$(rss_kb "$mpv")

echo "velumo playing: $(mb "$base") MB   mpv playing: $(mb "$mpv_base") MB   ratio velumo/mpv: $(awk -v a="$base" -v b="$mpv_base" 'BEGIN { printf "%.2f", a / b }')"
echo "after $hovers hover previews and 20 s of rest: $(mb "$previews") MB, $(mb $((previews - base))) MB above playing (goal <= 40)"
echo "Nexts ($count, one each ${interval} s): velumo $(mb "$first100") MB after 100, $(mb "$last") MB at the end: growth $(mb $((last - first100))) MB (goal <= 2)"
echo "                               mpv    $(mb "$mpv_first100") MB after 100, $(mb "$mpv_last") MB at the end: growth $(mb $((mpv_last - mpv_first100))) MB"
