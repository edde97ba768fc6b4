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
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d /tmp/velumo-playcpu.XXXXXX)"
trap 'rm -rf "$work"' EXIT

clip="$work/hd.mp4"
make_clip "$clip" 1920x1080 $((seconds + 5))

# measure NAME COMMAND...: runs COMMAND for $seconds s (then SIGTERM), under
# /usr/bin/time; appends CPU seconds and peak RSS to $work/NAME.cpu/.rss.
measure() {
    local name=$1
    shift
    time_run "$work/time.out" "$seconds" "$@"
    read -r user sys rss <"$work/time.out"
    local cpu
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    echo "$name cpu_s=$cpu rss_kb=$rss"
    echo "$cpu" >>"$work/$name.cpu"
    echo "$rss" >>"$work/$name.rss"
}

for _ in $(seq "$runs"); do
    dir="$(sandbox "$binary" "$work")"
    XDG_RUNTIME_DIR="$dir/runtime" measure velumo "$dir/velumo" "$clip"
    measure mpv mpv --no-config --force-window=yes --geometry=900x500 --keep-open=yes \
        --ao=pulse,alsa,null "$clip"
done
v=$(median <"$work/velumo.cpu")
m=$(median <"$work/mpv.cpu")
echo "velumo median CPU s: $v  peak RSS kB: $(median <"$work/velumo.rss")"
echo "mpv    median CPU s: $m  peak RSS kB: $(median <"$work/mpv.rss")"
echo "CPU ratio velumo/mpv: $(ratio "$v" "$m")"
