#!/usr/bin/env bash
# CPU time and peak memory of playing a 1080p clip for 30 s: velumo (the
# whole program, playing the clip given on its command line) against
# `mpv --force-window=yes --geometry=900x500` on the same file, alternating
# runs. Needs an X display with a window manager (./velumo bench gives one).
#
#   bench/playcpu.sh VELUMO_BINARY [RUNS]
#
# Prints per run "velumo|mpv cpu_s=<user+sys> rss_kb=<peak>", then the
# medians and the ratio velumo/mpv.
set -euo pipefail
binary="${1:?usage: bench/playcpu.sh VELUMO_BINARY [RUNS]}"
runs="${2:-3}"
seconds=30
work="$(mktemp -d /tmp/velumo-playcpu.XXXXXX)"
trap 'rm -rf "$work"' EXIT

clip="$work/hd.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$((seconds + 5))" \
    -f lavfi -i "sine=frequency=440:duration=$((seconds + 5))" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 \
    -color_trc bt709 -c:a aac -shortest "$clip"

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

# measure NAME COMMAND...: runs COMMAND for $seconds s (then SIGTERM), under
# /usr/bin/time; appends CPU seconds and peak RSS to $work/NAME.cpu/.rss.
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%U %S %M" -o "$work/time.out" timeout -s TERM "$seconds" "$@" \
        >/dev/null 2>&1 || true
    # The last line: user, system, peak RSS (kB); earlier lines may note the signal.
    read -r user sys rss < <(tail -n1 "$work/time.out")
    local cpu
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    echo "$name cpu_s=$cpu rss_kb=$rss"
    echo "$cpu" >>"$work/$name.cpu"
    echo "$rss" >>"$work/$name.rss"
}

for _ in $(seq "$runs"); do
    dir="$(mktemp -d "$work/run.XXXXXX")"
    cp "$binary" "$dir/velumo"
    mkdir -m 700 "$dir/runtime"
    XDG_RUNTIME_DIR="$dir/runtime" measure velumo "$dir/velumo" "$clip"
    measure mpv mpv --no-config --force-window=yes --geometry=900x500 --keep-open=yes \
        --ao=pulse,alsa,null "$clip"
done
v=$(median <"$work/velumo.cpu")
m=$(median <"$work/mpv.cpu")
echo "velumo median CPU s: $v  peak RSS kB: $(median <"$work/velumo.rss")"
echo "mpv    median CPU s: $m  peak RSS kB: $(median <"$work/mpv.rss")"
awk -v a="$v" -v b="$m" 'BEGIN { if (b > 0) printf "CPU ratio velumo/mpv: %.2f\n", a / b }'
