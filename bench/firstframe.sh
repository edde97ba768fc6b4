#!/usr/bin/env bash
# Start to first frame on an SD and a 1080p clip (solid red, 30 s, with
# sound): Velumo with the clip on its command line against mpv on the same
# file, in alternating rounds, every round listed. Needs an X display with a
# window manager (./velumo bench gives one).
#
#   bench/firstframe.sh BUILD_DIR [ROUNDS] [OTHER_VELUMO_BINARY]
#
# With OTHER_VELUMO_BINARY (an older build, say) it runs in the same rounds
# as "other". Prints each round's milliseconds, the medians, and the ratio
# velumo/mpv of each round with its median.
set -euo pipefail
build="${1:?usage: bench/firstframe.sh BUILD_DIR [ROUNDS] [OTHER_VELUMO_BINARY]}"
rounds="${2:-7}"
other="${3:-}"
tool="$build/bench/bench_firstframe"
work="$(mktemp -d /tmp/velumo-firstframe.XXXXXX)"
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i color=c=red:s=640x360:r=25:d=30 \
    -f lavfi -i sine=frequency=440:duration=30 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/sd.mp4"
ffmpeg -v error -f lavfi -i color=c=red:s=1920x1080:r=25:d=30 \
    -f lavfi -i sine=frequency=440:duration=30 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 \
    -color_trc bt709 -c:a aac -shortest "$work/hd.mp4"

# shellcheck source=bench/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

first_ms() { sed -n 's/^firstframe_ms=\([0-9]*\)$/\1/p'; }

names=(velumo)
[ -n "$other" ] && names+=(other)
names+=(mpv)
for round in $(seq "$rounds"); do
    for clip in sd hd; do
        for name in "${names[@]}"; do
            case $name in
            velumo | other)
                dir="$(sandbox "$([ "$name" = velumo ] && echo "$build/velumo" || echo "$other")" "$work")"
                ms=$(XDG_RUNTIME_DIR="$dir/runtime" "$tool" -- "$dir/velumo" "$work/$clip.mp4" 2>/dev/null |
                    first_ms || true)
                ;;
            mpv)
                ms=$("$tool" -- mpv --no-config --force-window=yes --keep-open=yes \
                    --ao=pulse,alsa,null "$work/$clip.mp4" 2>/dev/null | first_ms || true)
                ;;
            esac
            echo "${ms:-nan}" >>"$work/$name.$clip"
        done
    done
    echo "round $round done"
done

for clip in sd hd; do
    echo "== $clip: start to first frame, ms, every round =="
    for name in "${names[@]}"; do
        printf '%-7s median %6s   rounds: %s\n' "$name" "$(grep -v nan "$work/$name.$clip" | median)" \
            "$(tr '\n' ' ' <"$work/$name.$clip")"
    done
    for name in "${names[@]}"; do
        [ "$name" = mpv ] && continue
        paste "$work/$name.$clip" "$work/mpv.$clip" | awk -v n="$name" '
            $1 != "nan" && $2 != "nan" && $2 > 0 { r[++k] = $1 / $2; s = s sprintf(" %.2f", $1 / $2) }
            END {
                for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
                m = k == 0 ? 0 : (k % 2 ? r[(k + 1) / 2] : (r[k / 2] + r[k / 2 + 1]) / 2)
                printf "%s/mpv  median %.2f   rounds:%s\n", n, m, s
            }'
    done
done
