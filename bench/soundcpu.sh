#!/usr/bin/env bash
# CPU of the sound server while a player plays: a private PulseAudio server
# (bench/soundserver.sh) over 20 s of a clip with sound, played by velumo and
# by mpv in turn, RUNS rounds. Velumo's level meter watches the server's
# default sink meanwhile; mpv has none. Needs an X display with a window
# manager (./velumo bench gives one) and pulseaudio.
#
#   bench/soundcpu.sh VELUMO_BINARY [RUNS]
#
# Prints per run the server's CPU time (ms, all its threads, from the
# scheduler) and its wakeups (context switches) a second while each player
# plays, then the medians and the medians of the runs' ratios velumo/mpv.
# Goal: CPU at most 1.2. The CPU times of a few hundred ms vary much with
# the machine's other load; the wakeups vary less.
set -euo pipefail
binary="${1:?usage: bench/soundcpu.sh VELUMO_BINARY [RUNS]}"
runs="${2:-3}"
seconds=20
settle=3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=soundserver.sh
. "$here/soundserver.sh"
# shellcheck source=lib.sh
. "$here/lib.sh"
work="$(mktemp -d /tmp/velumo-soundcpu.XXXXXX)"
player=""
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT

if ! command -v pulseaudio >/dev/null; then
    echo "soundcpu: pulseaudio is not installed; skipped"
    exit 0
fi

clip="$work/clip.mp4"
make_clip "$clip" 640x360 $((seconds + 10))

sound_server_start "$work/server"

# serve NAME COMMAND...: starts the player, lets it settle, reads the
# server's CPU time over $seconds s, ends the player; appends it (ms) to
# $work/NAME and prints it.
serve() {
    local name=$1 before after
    shift
    "$@" >/dev/null 2>&1 &
    player=$!
    sleep "$settle"
    local switches
    switches=$(sound_server_switches)
    before=$(sound_server_cpu_us)
    sleep "$seconds"
    after=$(sound_server_cpu_us)
    switches=$((($(sound_server_switches) - switches) / seconds))
    kill "$player" 2>/dev/null || true
    wait "$player" 2>/dev/null || true
    player=""
    echo $(((after - before) / 1000)) >>"$work/$name"
    echo "$switches" >>"$work/$name.wakeups"
    echo "$name server cpu_ms=$(((after - before) / 1000)) wakeups=$switches/s"
    # Let the sink suspend before the next player.
    sleep 6
}

echo "== sound server CPU over $seconds s of play =="
: >"$work/velumo"
: >"$work/mpv"
: >"$work/velumo.wakeups"
: >"$work/mpv.wakeups"
for _ in $(seq "$runs"); do
    dir="$(sandbox "$binary" "$work")"
    XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" serve velumo "$dir/velumo" "$clip"
    serve mpv mpv --no-config --force-window=yes --geometry=900x500 --keep-open=yes \
        --ao=pulse "$clip"
done
echo "server CPU ms median: velumo $(median <"$work/velumo")  mpv $(median <"$work/mpv")"
echo "server wakeups/s median: velumo $(median <"$work/velumo.wakeups")  mpv $(median <"$work/mpv.wakeups")"
echo "server CPU ratio velumo/mpv (median of runs): $(ratio_median "$work/velumo" "$work/mpv")"
echo "server wakeups ratio velumo/mpv (median of runs): $(ratio_median "$work/velumo.wakeups" "$work/mpv.wakeups")"
