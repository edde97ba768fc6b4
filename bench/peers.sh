#!/usr/bin/env bash
# Velumo side by side with the players a user might pick instead: mpv,
# SMPlayer, Celluloid and VLC, each measured only when it is installed (the
# bench says which it skipped; it installs nothing). Needs an X display with
# a window manager (./velumo bench gives one), xdotool, pulseaudio (started
# here, private, when no sound server answers) and dbus-run-session.
#
#   bench/peers.sh BUILD_DIR [ROUNDS]
#
# Each round runs every player in turn (the order rotates from round to
# round), each from a fresh home, config and runtime folder:
#   first frame  start to the first frame of a red clip on screen
#                (bench_firstframe, the same screen polling for every player);
#   play CPU     user + system CPU of all the player's processes over 30 s of
#                a 1080p clip, from the start;
#   play + sound the same plus the sound server's CPU over those 30 s;
#   sound server the sound server's CPU alone over those 30 s;
#   peak memory  VmHWM summed over the player's processes after those 30 s;
#   paused CPU   CPU over 10 s with the 1080p file paused (Space in its
#                window), after 3 s to settle;
#   paused wakeups  context switches of all threads over the same 10 s.
# Output: per measure and peer the ratio velumo/peer, the median of the
# ratios taken within each round (below 1: velumo takes less). No absolute
# times are printed.
set -euo pipefail
build="${1:?usage: bench/peers.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-3}"

# One session bus for every player (Velumo's desktop controls, Celluloid's
# application), so that they all start alike.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${VELUMO_PEERS_BUS:-}" ]; then
    exec env VELUMO_PEERS_BUS=1 dbus-run-session -- "$0" "$@"
fi

build="$(cd "$build" && pwd)"
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
firstframe="$build/bench/bench_firstframe"
seconds=30
idle_seconds=10
settle=3
work="$(mktemp -d /tmp/velumo-peers.XXXXXX)"
chmod 755 "$work"
pulse_pid=""

# Processes of one run carry BENCH_RUN=<tag> in their environment; they are
# found by it and ended by their ids.
run_pids() {
    { grep -lsxz -- "BENCH_RUN=$1" /proc/[0-9]*/environ || true; } | cut -d/ -f3
}

end_run() {
    local tag=$1 pids
    pids=$(run_pids "$tag")
    [ -z "$pids" ] && return 0
    kill $pids 2>/dev/null || true
    for _ in $(seq 30); do
        pids=$(run_pids "$tag")
        [ -z "$pids" ] && return 0
        sleep 0.1
    done
    kill -9 $pids 2>/dev/null || true
}

current_tag=""
cleanup() {
    [ -n "$current_tag" ] && end_run "$current_tag"
    if [ -n "$pulse_pid" ]; then
        kill "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The sound server: the one that answers, else a private one with a null
# sink whose socket every player (VLC's unprivileged user too) can reach.
if pactl info >/dev/null 2>&1; then
    pulse_pid=""
    sound_pid=$(pgrep -u "$(id -u)" -x pulseaudio || pgrep -u "$(id -u)" -x pipewire-pulse ||
        pgrep -u "$(id -u)" -x pipewire || true)
    sound_pid=$(echo "$sound_pid" | head -n1)
else
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-null-sink \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pulse" \
        >"$work/pulse.log" 2>&1 &
    pulse_pid=$!
    sound_pid=$pulse_pid
    export PULSE_SERVER="unix:$work/pulse"
    for _ in $(seq 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl info >/dev/null 2>&1 || {
        echo "the private sound server did not start" >&2
        cat "$work/pulse.log" >&2
        exit 1
    }
fi
[ -n "$sound_pid" ] || echo "note: the sound server's process was not found; its CPU counts 0" >&2

red="$work/red.mp4"
ffmpeg -v error -f lavfi -i color=c=red:s=640x360:r=25:d=30 \
    -f lavfi -i sine=frequency=440:duration=30 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$red"
hd="$work/hd.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$((seconds + 10))" \
    -f lavfi -i "sine=frequency=440:duration=$((seconds + 10))" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 \
    -color_trc bt709 -c:a aac -shortest "$hd"

# Which players run; VLC refuses to run as root, so then it runs as nobody.
players=(velumo)
skipped=()
for peer in mpv smplayer celluloid vlc; do
    if command -v "$peer" >/dev/null 2>&1; then
        players+=("$peer")
    else
        skipped+=("$peer (not installed)")
    fi
done
if [[ " ${players[*]} " == *" vlc "* ]] && [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null; then
    players=("${players[@]/vlc/}")
    skipped+=("vlc (runs as root only through setpriv, which is missing)")
fi

# command_for PLAYER TAG FILE: prints the command line (one word a line) that
# starts PLAYER on FILE from a fresh folder, its processes tagged with TAG.
command_for() {
    local player=$1 tag=$2 file=$3 dir
    dir="$(mktemp -d "$work/$player.XXXXXX")"
    chmod 777 "$dir"
    mkdir -m 700 "$dir/runtime"
    local envs=(env "BENCH_RUN=$tag" "HOME=$dir" "XDG_CONFIG_HOME=$dir/config"
        "XDG_CACHE_HOME=$dir/cache" "XDG_DATA_HOME=$dir/data" "XDG_RUNTIME_DIR=$dir/runtime"
        "GSETTINGS_BACKEND=memory" "NO_AT_BRIDGE=1")
    case "$player" in
    velumo)
        cp "$build/velumo" "$dir/velumo"
        printf '%s\n' "${envs[@]}" "$dir/velumo" "$file"
        ;;
    mpv)
        printf '%s\n' "${envs[@]}" mpv --no-config --force-window=yes --geometry=900x500 \
            --keep-open=yes "$file"
        ;;
    smplayer)
        printf '%s\n' "${envs[@]}" smplayer "$file"
        ;;
    celluloid)
        printf '%s\n' "${envs[@]}" celluloid --new-window "$file"
        ;;
    vlc)
        chown -R 65534:65534 "$dir"
        local drop=()
        [ "$(id -u)" -eq 0 ] && drop=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        # Its window keeps its own size instead of the clip's (1080p).
        printf '%s\n' "${drop[@]}" "${envs[@]}" vlc --no-qt-privacy-ask --no-video-title-show \
            --no-qt-video-autoresize "$file"
        ;;
    esac
}

sound_ticks() { if [ -n "$sound_pid" ]; then ticks "$sound_pid"; else echo 0; fi; }

# main_window PLAYER TAG: waits (up to 30 s) for the player's visible main
# window (Velumo's by its title, a peer's largest); prints its id.
main_window() {
    local player=$1 tag=$2 w pid
    for _ in $(seq 300); do
        w=""
        if [ "$player" = velumo ]; then
            w=$(xdotool search --onlyvisible --name '^Velumo ★' 2>/dev/null | head -n1 || true)
        else
            for pid in $(run_pids "$tag"); do
                for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
                    xwininfo -id "$id" 2>/dev/null |
                        awk -v id="$id" '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w * h, id }'
                done
            done | sort -rn | awk 'NR == 1 { print $2 }' >"$work/window"
            w=$(cat "$work/window")
        fi
        if [ -n "$w" ]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

record() { echo "$3" >>"$work/$1.$2"; } # record PLAYER MEASURE VALUE (one line a round)

measure_player() {
    local player=$1 round=$2 tag cmd pids
    # Start to first frame.
    tag="$player-$round-first"
    current_tag=$tag
    mapfile -t cmd < <(command_for "$player" "$tag" "$red")
    local ms
    ms=$("$firstframe" -- "${cmd[@]}" 2>/dev/null | sed -n 's/^firstframe_ms=\([0-9]*\)$/\1/p' || true)
    end_run "$tag"
    record "$player" first "${ms:-nan}"

    # 30 s of 1080p.
    tag="$player-$round-play"
    current_tag=$tag
    mapfile -t cmd < <(command_for "$player" "$tag" "$hd")
    local sound_before
    sound_before=$(sound_ticks)
    "${cmd[@]}" >/dev/null 2>&1 &
    local started=$!
    sleep "$seconds"
    pids=$(run_pids "$tag")
    local used peak sound
    used=$(ticks $pids)
    peak=$(peak_kb $pids)
    sound=$(($(sound_ticks) - sound_before))
    end_run "$tag"
    wait "$started" 2>/dev/null || true
    record "$player" play "$used"
    record "$player" playsound "$((used + sound))"
    record "$player" sound "$sound"
    record "$player" peak "$peak"

    # Paused.
    tag="$player-$round-paused"
    current_tag=$tag
    mapfile -t cmd < <(command_for "$player" "$tag" "$hd")
    "${cmd[@]}" >/dev/null 2>&1 &
    started=$!
    local window
    if window=$(main_window "$player" "$tag"); then
        sleep "$settle"
        xdotool windowactivate --sync "$window" key space 2>/dev/null || true
        sleep "$settle"
        pids=$(run_pids "$tag")
        local t0 s0
        t0=$(ticks $pids)
        s0=$(switches $pids)
        sleep "$idle_seconds"
        record "$player" idle "$(($(ticks $pids) - t0))"
        record "$player" wakeups "$(($(switches $pids) - s0))"
    else
        echo "note: $player showed no window; its paused figures are left out this round" >&2
        record "$player" idle nan
        record "$player" wakeups nan
    fi
    end_run "$tag"
    wait "$started" 2>/dev/null || true
    current_tag=""
}

echo "== velumo against its peers: $rounds rounds, players in turn =="
echo "measured: ${players[*]}"
[ ${#skipped[@]} -gt 0 ] && echo "skipped: ${skipped[*]}"
for round in $(seq "$rounds"); do
    # Rotate the order so that no player always runs first or last.
    n=${#players[@]}
    order=()
    for i in $(seq 0 $((n - 1))); do
        order+=("${players[$(((i + round - 1) % n))]}")
    done
    for player in "${order[@]}"; do
        measure_player "$player" "$round"
    done
    echo "round $round done (${order[*]})"
done

peers=("${players[@]:1}")
printf '%-28s' "velumo / peer (median)"
for peer in "${peers[@]}"; do printf '%12s' "$peer"; done
echo
for row in "first:start to first frame" "play:CPU, 30 s of 1080p" \
    "playsound:  + sound server" "sound:sound server alone" "peak:peak memory" \
    "idle:CPU, paused" "wakeups:wakeups, paused"; do
    printf '%-28s' "${row#*:}"
    for peer in "${peers[@]}"; do printf '%12s' "$(ratio_median "$work/velumo.${row%%:*}" "$work/$peer.${row%%:*}")"; done
    echo
done
