#!/usr/bin/env bash
# Velumo side by side with the players a user might pick instead: mpv,
# SMPlayer, Celluloid and VLC, each measured only when it is installed (the
# bench says which it skipped; it installs nothing), every player's picture
# at the same size. Runs on a display of its own (Xvfb 2560x1440 with
# openbox, scripts/with-display.sh), a session bus of its own and a private
# PulseAudio server (bench/soundserver.sh). Needs xdotool, xwininfo and
# ImageMagick (import, convert).
#
#   bench/peers.sh BUILD_DIR [ROUNDS] [SECONDS]
#
# Sizes. Before the rounds, each player is started on a magenta 16:9 clip
# and its window resized until the picture on screen (a screenshot, the
# magenta's bounds) is 960x540, then 1920x1080; the player is then closed as
# a user would (Alt+F4), so that a player that keeps its window's size starts
# at it again. Every later start is checked against the window size found
# (window tree, xwininfo) and resized when it differs; the table says how
# many starts came up at the size by themselves. mpv is given the size
# (--geometry), the others keep what they saved.
#
# Each round runs every player in turn (the order rotates from round to
# round), each from a copy of its sized home, config and runtime folder:
#   first frame SD / 1080p  start to the first frame of a red clip on screen
#                (bench_firstframe, the same screen polling for every
#                player), at 960x540 where the player starts at that size;
#   CPU          user + system CPU of all the player's processes over SECONDS
#                (30) of a 1080p and a 720p clip at 960x540 and of the 1080p
#                clip at 1920x1080, from the start;
#   sound server the server's CPU (scheduler time, all threads) over the
#                1080p run at 960x540;
#   peak memory  VmHWM summed over the player's processes after that run;
#   paused CPU   CPU over 10 s with the 1080p file paused (Space in its
#                window), after 3 s to settle; wakeups: context switches of
#                all threads over the same 10 s.
# The decode floor: the engine alone on the same clip for the same time,
# `mpv --no-config --vo=null --ao=null` (it decodes video and sound in real
# time and outputs nothing), once a round.
# Output: the sizes achieved; per measure and peer the median of the ratios
# velumo/peer taken within each round (below 1: velumo takes less); each
# player's CPU as a multiple of the decode floor; first frames of every
# round in ms; the sound server's CPU in ms.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${VELUMO_PEERS_DISPLAY:-}" ]; then
    exec env VELUMO_PEERS_DISPLAY=1 VELUMO_SCREEN=2560x1440x24 \
        "$here/../scripts/with-display.sh" "$0" "$@"
fi
if [ -z "${VELUMO_PEERS_BUS:-}" ]; then
    exec env VELUMO_PEERS_BUS=1 dbus-run-session -- "$0" "$@"
fi
build="${1:?usage: bench/peers.sh BUILD_DIR [ROUNDS] [SECONDS]}"
rounds="${2:-3}"
seconds="${3:-30}"
build="$(cd "$build" && pwd)"
# shellcheck source=lib.sh
. "$here/lib.sh"
# shellcheck source=soundserver.sh
. "$here/soundserver.sh"
firstframe="$build/bench/bench_firstframe"
idle_seconds=10
settle=3
hz=$(getconf CLK_TCK)
sizes=(960x540 1920x1080)
work="$(mktemp -d /tmp/velumo-peers.XXXXXX)"
chmod 755 "$work"

# Processes of one run carry BENCH_RUN=<tag> in their environment; they are
# found by it and ended by their ids.
run_pids() {
    { grep -lsxz -- "BENCH_RUN=$1" /proc/[0-9]*/environ || true; } | cut -d/ -f3
}

end_run() {
    local tag=$1 pids
    pids=$(run_pids "$tag")
    [ -z "$pids" ] && return 0
    # shellcheck disable=SC2086
    kill $pids 2>/dev/null || true
    for _ in $(seq 30); do
        pids=$(run_pids "$tag")
        [ -z "$pids" ] && return 0
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -9 $pids 2>/dev/null || true
}

current_tag=""
cleanup() {
    [ -n "$current_tag" ] && end_run "$current_tag"
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT

sound_server_start "$work/server"
chmod -R a+rwX "$work/server"

red_clip() { # FILE SIZE
    ffmpeg -v error -f lavfi -i "color=c=red:s=$2:r=25:d=30" -f lavfi -i sine=frequency=440:duration=30 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$1"
}
red_clip "$work/red-sd.mp4" 640x360
red_clip "$work/red-hd.mp4" 1920x1080
ffmpeg -v error -f lavfi -i "color=c=0xff00ff:s=1920x1080:r=25:d=60" \
    -f lavfi -i sine=frequency=440:duration=60 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$work/magenta.mp4"
make_clip "$work/hd.mp4" 1920x1080 $((seconds + 10))
make_clip "$work/720.mp4" 1280x720 $((seconds + 10))
chmod 644 "$work"/*.mp4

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

# home PLAYER SIZE: a fresh folder for one start, a copy of the one the
# sizing left (empty before it).
home() {
    local dir
    dir="$(mktemp -d "$work/$1.XXXXXX")"
    [ -d "$work/home.$1.$2" ] && cp -a "$work/home.$1.$2/." "$dir/"
    chmod 777 "$dir"
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    [ "$1" = velumo ] && cp "$build/velumo" "$dir/velumo"
    [ "$1" = vlc ] && chown -R 65534:65534 "$dir"
    echo "$dir"
}

# command_for PLAYER TAG DIR SIZE FILE: prints the command line (one word a
# line) that starts PLAYER on FILE in DIR, its processes tagged with TAG.
command_for() {
    local player=$1 tag=$2 dir=$3 size=$4 file=$5
    local envs=(env "BENCH_RUN=$tag" "HOME=$dir" "XDG_CONFIG_HOME=$dir/config"
        "XDG_CACHE_HOME=$dir/cache" "XDG_DATA_HOME=$dir/data" "XDG_RUNTIME_DIR=$dir/runtime"
        "GSETTINGS_BACKEND=memory" "NO_AT_BRIDGE=1")
    case "$player" in
    velumo)
        printf '%s\n' "${envs[@]}" "$dir/velumo" "$file"
        ;;
    mpv)
        printf '%s\n' "${envs[@]}" mpv --no-config --force-window=yes "--geometry=$size+0+0" \
            --keep-open=yes "$file"
        ;;
    smplayer)
        printf '%s\n' "${envs[@]}" smplayer "$file"
        ;;
    celluloid)
        printf '%s\n' "${envs[@]}" celluloid --new-window "$file"
        ;;
    vlc)
        local drop=()
        [ "$(id -u)" -eq 0 ] && drop=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        printf '%s\n' "${drop[@]}" "${envs[@]}" vlc --no-qt-privacy-ask --no-video-title-show \
            --no-qt-video-autoresize "$file"
        ;;
    esac
}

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
            done | sort -rn | awk 'NR == 1 && $1 > 0 { print $2 }' >"$work/window"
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

window_size() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# picture_size: the bounds of the magenta on screen, WxH.
picture_size() {
    import -window root "$work/shot.png" 2>/dev/null
    convert "$work/shot.png" -fuzz 25% -fill black +opaque '#ff00ff' -trim -format '%wx%h' info: 2>/dev/null
}

# size_player PLAYER SIZE: finds the window size at which the picture is
# SIZE and keeps the player's folder as it was left when closed. Writes
# "PICTURE WINDOW STARTS_AT_SIZE" to $work/size.PLAYER.SIZE.
size_player() {
    local player=$1 size=$2 tag="$1-size-$2" dir cmd w picture=none win=none tw th
    tw=${size%x*}
    th=${size#*x}
    current_tag=$tag
    dir=$(home "$player" "$size")
    mapfile -t cmd < <(command_for "$player" "$tag" "$dir" "$size" "$work/magenta.mp4")
    "${cmd[@]}" >/dev/null 2>&1 &
    local started=$!
    if w=$(main_window "$player" "$tag"); then
        sleep 3
        local tries=0 resizes=0
        while [ "$tries" -lt 30 ] && [ "$resizes" -lt 6 ]; do
            tries=$((tries + 1))
            xdotool windowmove "$w" 0 0 2>/dev/null || true
            sleep 1
            picture=$(picture_size || echo 0x0)
            win=$(window_size "$w")
            [ "$picture" = "$size" ] && break
            # No picture yet (a player still starting): look again.
            case "$picture" in *[0-9][0-9]x[0-9][0-9]*) ;; *) continue ;; esac
            resizes=$((resizes + 1))
            local pw=${picture%x*} ph=${picture#*x} ww=${win%x*} wh=${win#*x}
            xdotool windowsize "$w" $((ww + tw - pw)) $((wh + th - ph)) 2>/dev/null || true
            sleep 2
        done
        xdotool windowactivate --sync "$w" key --clearmodifiers alt+F4 2>/dev/null || true
        for _ in $(seq 100); do
            [ -z "$(run_pids "$tag")" ] && break
            sleep 0.1
        done
    fi
    end_run "$tag"
    wait "$started" 2>/dev/null || true
    rm -rf "$dir/runtime" "$dir/velumo" "$dir/listdata.txt"
    rm -rf "$work/home.$player.$size"
    mv "$dir" "$work/home.$player.$size"
    # Does it start at that size by itself?
    local again=no
    tag="$player-size-$size-again"
    current_tag=$tag
    dir=$(home "$player" "$size")
    mapfile -t cmd < <(command_for "$player" "$tag" "$dir" "$size" "$work/magenta.mp4")
    "${cmd[@]}" >/dev/null 2>&1 &
    started=$!
    if w=$(main_window "$player" "$tag"); then
        sleep 3
        [ "$(window_size "$w")" = "$win" ] && again=yes
    fi
    end_run "$tag"
    wait "$started" 2>/dev/null || true
    current_tag=""
    echo "$picture $win $again" >"$work/size.$player.$size"
}

# fit PLAYER TAG SIZE: waits for the main window and gives it the size found
# for SIZE (when it came up otherwise); records whether it had to.
fit() {
    local player=$1 tag=$2 size=$3 w want
    want=$(awk '{ print $2 }' "$work/size.$player.$size")
    w=$(main_window "$player" "$tag") || return 0
    if [ "$(window_size "$w")" = "$want" ]; then
        echo yes >>"$work/fit.$player.$size"
    else
        echo no >>"$work/fit.$player.$size"
        xdotool windowmove "$w" 0 0 windowsize "$w" "${want%x*}" "${want#*x}" 2>/dev/null || true
    fi
}

record() { echo "$3" >>"$work/$1.$2"; } # record PLAYER MEASURE VALUE (one line a round)

cpu_s() { awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }'; }

# play PLAYER ROUND CLIP SIZE NAME: CPU over $seconds s from the start.
play() {
    local player=$1 round=$2 clip=$3 size=$4 name=$5 tag dir cmd pids
    tag="$player-$round-$name"
    current_tag=$tag
    dir=$(home "$player" "$size")
    mapfile -t cmd < <(command_for "$player" "$tag" "$dir" "$size" "$clip")
    local sound_before start
    sound_before=$(sound_server_cpu_us)
    start=$(now_ms)
    "${cmd[@]}" >/dev/null 2>&1 &
    local started=$!
    fit "$player" "$tag" "$size"
    sleep "$(awk -v s="$seconds" -v e="$(($(now_ms) - start))" 'BEGIN { r = s - e / 1000; print (r > 0 ? r : 0) }')"
    pids=$(run_pids "$tag")
    # shellcheck disable=SC2086
    record "$player" "$name" "$(cpu_s "$(ticks $pids)")"
    if [ "$name" = hd960 ]; then
        record "$player" sound $((($(sound_server_cpu_us) - sound_before) / 1000))
        # shellcheck disable=SC2086
        record "$player" peak "$(peak_kb $pids)"
    fi
    end_run "$tag"
    wait "$started" 2>/dev/null || true
}

measure_player() {
    local player=$1 round=$2 tag dir cmd ms clip
    for clip in sd hd; do
        tag="$player-$round-first$clip"
        current_tag=$tag
        dir=$(home "$player" 960x540)
        mapfile -t cmd < <(command_for "$player" "$tag" "$dir" 960x540 "$work/red-$clip.mp4")
        ms=$("$firstframe" -- "${cmd[@]}" 2>/dev/null | value firstframe_ms || true)
        end_run "$tag"
        record "$player" "first$clip" "${ms:-nan}"
    done

    play "$player" "$round" "$work/hd.mp4" 960x540 hd960
    play "$player" "$round" "$work/720.mp4" 960x540 p720
    play "$player" "$round" "$work/hd.mp4" 1920x1080 hdfull

    tag="$player-$round-paused"
    current_tag=$tag
    dir=$(home "$player" 960x540)
    mapfile -t cmd < <(command_for "$player" "$tag" "$dir" 960x540 "$work/hd.mp4")
    "${cmd[@]}" >/dev/null 2>&1 &
    local started=$! window pids
    if window=$(main_window "$player" "$tag"); then
        sleep "$settle"
        xdotool windowactivate --sync "$window" key space 2>/dev/null || true
        sleep "$settle"
        pids=$(run_pids "$tag")
        local t0 s0
        # shellcheck disable=SC2086
        t0=$(ticks $pids)
        # shellcheck disable=SC2086
        s0=$(switches $pids)
        sleep "$idle_seconds"
        # shellcheck disable=SC2086
        record "$player" idle "$(($(ticks $pids) - t0))"
        # shellcheck disable=SC2086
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

# The engine alone: decode and time the clip, output nothing.
floor() {
    local name=$1 clip=$2
    time_run "$work/floor.time" "$seconds" mpv --no-config --vo=null --ao=null "$clip"
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/floor.time" >>"$work/floor.$name"
}

echo "== velumo against its peers: $rounds rounds of $seconds s, players in turn =="
echo "measured: ${players[*]}"
[ ${#skipped[@]} -gt 0 ] && echo "skipped: ${skipped[*]}"
for player in "${players[@]}"; do
    for size in "${sizes[@]}"; do size_player "$player" "$size"; done
done

for round in $(seq "$rounds"); do
    floor hd960 "$work/hd.mp4"
    floor p720 "$work/720.mp4"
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
cp "$work/floor.hd960" "$work/floor.hdfull"

echo "-- picture sizes (screenshot), window (tree), starts at that size by itself, starts found at it"
for player in "${players[@]}"; do
    printf '%-10s' "$player"
    for size in "${sizes[@]}"; do
        read -r picture win again <"$work/size.$player.$size"
        printf '  %s: picture %s, window %s, by itself %s, %s of %s' "$size" "$picture" "$win" "$again" \
            "$(awk '/yes/ { n++ } END { print n + 0 }' "$work/fit.$player.$size" 2>/dev/null || echo 0)" \
            "$(awk 'END { print NR }' "$work/fit.$player.$size" 2>/dev/null || echo 0)"
    done
    echo
done
echo "-- decode floor (mpv --no-config --vo=null --ao=null, $seconds s): 1080p $(median <"$work/floor.hd960") CPU s, 720p $(median <"$work/floor.p720") CPU s"

peers=("${players[@]:1}")
printf '%-34s' "velumo / peer (median of rounds)"
for peer in "${peers[@]}"; do printf '%11s' "$peer"; done
echo
for row in "hd960:CPU, 1080p at 960x540" "p720:CPU, 720p at 960x540" \
    "hdfull:CPU, 1080p at 1920x1080" "sound:sound server, 1080p 960x540" \
    "firstsd:first frame, SD" "firsthd:first frame, 1080p" "peak:peak memory, 1080p" \
    "idle:CPU, paused" "wakeups:wakeups, paused"; do
    printf '%-34s' "${row#*:}"
    for peer in "${peers[@]}"; do
        printf '%11s' "$(ratio_median "$work/velumo.${row%%:*}" "$work/$peer.${row%%:*}")"
    done
    echo
done

printf '%-34s' "CPU / decode floor (median)"
for player in "${players[@]}"; do printf '%11s' "$player"; done
echo
for row in "hd960:1080p at 960x540" "p720:720p at 960x540" "hdfull:1080p at 1920x1080"; do
    printf '%-34s' "${row#*:}"
    for player in "${players[@]}"; do
        printf '%11s' "$(ratio_median "$work/$player.${row%%:*}" "$work/floor.${row%%:*}")"
    done
    echo
done
echo "-- every round (ms): first frame SD | 1080p; sound server CPU over the 1080p run at 960x540"
for player in "${players[@]}"; do
    printf '%-10s %-24s| %-24s| %s\n' "$player" "$(tr '\n' ' ' <"$work/$player.firstsd")" \
        "$(tr '\n' ' ' <"$work/$player.firsthd")" "$(tr '\n' ' ' <"$work/$player.sound")"
done
