#!/usr/bin/env bash
# What drawing costs while playing: CPU of Velumo playing a 1080p and a 720p
# clip with its main video area at exactly 960x540, beside mpv's own window
# of that size and the decode floor (mpv with no video or audio output), and
# the 1080p clip in full screen (Velumo's F key, `mpv --fs`) on the display's
# screen (1920x1080 under ./velumo bench), in rounds that alternate the
# players. Needs an X display with a window
# manager (./velumo bench gives one), xdotool and xwininfo.
#
#   bench/drawcost.sh VELUMO_BINARY [ROUNDS] [SECONDS] [OTHER_VELUMO_BINARY]
#
# Each measure is the user + system CPU of the player's process over SECONDS
# (default 20) after 4 s to start and settle. With OTHER_VELUMO_BINARY (an
# older build, say) it is measured in the same rounds as "other". Prints
# every round and the medians, in CPU seconds, and the ratios to the floor.
set -euo pipefail
binary="${1:?usage: bench/drawcost.sh VELUMO_BINARY [ROUNDS] [SECONDS] [OTHER_VELUMO_BINARY]}"
rounds="${2:-3}"
seconds="${3:-20}"
other="${4:-}"
settle=4
# The main video area is the client area less the 207 wide file panel and
# splitter, and the 50 high control strip.
client_w=$((960 + 207))
client_h=$((540 + 50))
work="$(mktemp -d /tmp/velumo-drawcost.XXXXXX)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

for size in 1920x1080 1280x720; do
    ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=25:duration=$((seconds + settle + 10))" \
        -f lavfi -i "sine=frequency=440:duration=$((seconds + settle + 10))" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 \
        -color_trc bt709 -c:a aac -shortest "$work/${size#*x}p.mp4"
done

hz=$(getconf CLK_TCK)

# window_of PID: the visible window of PID with the largest area (30 s).
window_of() {
    local id
    for _ in $(seq 300); do
        id=$(for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
            xwininfo -id "$w" 2>/dev/null |
                awk -v id="$w" '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w * h, id }'
        done | sort -rn | awk 'NR == 1 { print $2 }')
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# run NAME CLIP COMMAND...: starts COMMAND, sizes Velumo's window, measures.
run() {
    local name=$1 clip=$2
    shift 2
    "$@" >/dev/null 2>&1 &
    local pid=$! win got="-"
    pids+=("$pid")
    if [[ ($name == velumo* || $name == other*) && $clip == fs ]]; then
        if win=$(window_of "$pid"); then
            sleep 1
            xdotool windowactivate --sync "$win" key --clearmodifiers f 2>/dev/null || true
            sleep 1
            got=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
        fi
    elif [[ $name == velumo* || $name == other* ]]; then
        if win=$(window_of "$pid"); then
            xdotool windowsize --sync "$win" "$client_w" "$client_h" 2>/dev/null || true
            got=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w - 207 "x" h - 50 }')
        fi
    elif [[ $name == mpv* ]]; then
        win=$(window_of "$pid") && got=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    fi
    sleep "$settle"
    local t0 t1
    t0=$(ticks "$pid")
    sleep "$seconds"
    t1=$(ticks "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    local cpu
    cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz }')
    echo "$name $clip cpu_s=$cpu area=$got"
    echo "$cpu" >>"$work/$name.$clip"
}

velumo_in() { # DIR BINARY: a fresh copy with its own settings and runtime folder
    mkdir -p "$1"
    cp "$2" "$1/velumo"
    mkdir -m 700 -p "$1/runtime"
}

names=(velumo)
[ -n "$other" ] && names+=(other)
names+=(mpv floor)
for round in $(seq "$rounds"); do
    for clip in 1080p 720p fs; do
        file="$work/${clip/fs/1080p}.mp4"
        for name in "${names[@]}"; do
            case $name in
            velumo | other)
                dir="$work/$name.$round.$clip"
                velumo_in "$dir" "$([ "$name" = velumo ] && echo "$binary" || echo "$other")"
                XDG_RUNTIME_DIR="$dir/runtime" run "$name" "$clip" "$dir/velumo" "$file"
                ;;
            mpv)
                if [ "$clip" = fs ]; then
                    run mpv "$clip" mpv --no-config --fs --keep-open=yes --ao=pulse,alsa,null "$file"
                else
                    run mpv "$clip" mpv --no-config --force-window=yes --geometry=960x540 \
                        --keep-open=yes --ao=pulse,alsa,null "$file"
                fi
                ;;
            floor)
                run floor "$clip" mpv --no-config --vo=null --ao=null "$file"
                ;;
            esac
        done
    done
done

echo "== medians over $rounds rounds, CPU seconds in $seconds s =="
for clip in 1080p 720p fs; do
    f=$(median <"$work/floor.$clip")
    for name in "${names[@]}"; do
        m=$(median <"$work/$name.$clip")
        awk -v n="$name" -v c="$clip" -v m="$m" -v f="$f" \
            'BEGIN { printf "%-7s %-6s %6.2f  x floor %.2f\n", n, c, m, (f > 0 ? m / f : 0) }'
    done
done
