# shellcheck shell=bash
# Sourced by the bench scripts: the pieces they all use.
#
#   median                    the median of the numbers on stdin, one a line
#                             ("n/a" for none)
#   ratio A B                 A / B to two places ("n/a" when B is not above 0)
#   ratio_median FILE_A FILE_B  the median of the line-by-line ratios A / B
#                             (lines holding "nan" or a B of 0 left out)
#   value KEY                 the number of the line "KEY=<number>" on stdin
#   now_ms                    wall clock in ms
#   ticks PID...              user + system CPU ticks so far, summed
#                             (getconf CLK_TCK a second)
#   switches PID...           context switches (voluntary and not) of every
#                             thread so far, summed: the wakeups
#   peak_kb PID...            VmHWM summed, kB
#   rss_kb PID                VmRSS, kB
#   sandbox BINARY DIR        a fresh folder under DIR holding a copy of
#                             BINARY as velumo (its settings and playlist
#                             live beside it) and a private runtime folder;
#                             prints the folder
#   wait_window PID [SECONDS] waits (30 s unless told) for a visible window of
#                             the process; prints its id
#   wait_title REGEX [SECONDS]  the same for a visible window whose title
#                             matches
#   make_clip FILE SIZE SECONDS [x264 options...]  a testsrc2 H.264 clip with
#                             a 440 Hz tone (AAC), BT.709 tagged
#   time_run OUT SECONDS COMMAND...  runs COMMAND for SECONDS (then SIGTERM)
#                             under /usr/bin/time; OUT gets "user sys peak_kb"
# Each sets nothing global; the caller owns its folders and processes.

median() {
    sort -g | awk '{ a[NR] = $1 }
        END { if (NR == 0) print "n/a"; else if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else printf "n/a" }'; }

ratio_median() {
    paste "$1" "$2" | awk '$1 != "nan" && $2 != "nan" && $1 != "" && $2 + 0 > 0 { print $1 / $2 }' |
        median | awk '{ if ($1 == "n/a") print "n/a"; else printf "%.2f\n", $1 }'
}

value() { sed -n "s/^$1=\([0-9.]*\)$/\1/p"; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# sum_proc FILE AWK PID...: AWK's number from /proc/PID/FILE, summed.
sum_proc() {
    local file=$1 prog=$2 sum=0 pid t
    shift 2
    for pid in "$@"; do
        t=$(awk "$prog" "/proc/$pid/$file" 2>/dev/null || echo 0)
        sum=$((sum + ${t:-0}))
    done
    echo "$sum"
}

# shellcheck disable=SC2016 # an awk program
ticks() { sum_proc stat '{ print $14 + $15 }' "$@"; }

switches() {
    local sum=0 pid t
    for pid in "$@"; do
        t=$(cat /proc/"$pid"/task/*/status 2>/dev/null |
            awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { print s + 0 }')
        sum=$((sum + t))
    done
    echo "$sum"
}

# shellcheck disable=SC2016 # an awk program
peak_kb() { sum_proc status '/^VmHWM:/ { print $2 }' "$@"; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

sandbox() {
    local dir
    dir="$(mktemp -d "$2/run.XXXXXX")"
    cp "$1" "$dir/velumo"
    mkdir -m 700 "$dir/runtime"
    echo "$dir"
}

# search_window SECONDS WHAT XDOTOOL_SEARCH_ARGS...: the first visible match
# of xdotool search within SECONDS; prints its id.
search_window() {
    local tenths=$(($1 * 10)) what=$2 w
    shift 2
    for _ in $(seq "$tenths"); do
        w=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1 || true)
        if [ -n "$w" ]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
    echo "no window $what" >&2
    return 1
}

wait_window() { search_window "${2:-30}" "from process $1" --pid "$1"; }

wait_title() { search_window "${2:-30}" "titled $1" --name "$1"; }

make_clip() {
    local file=$1 size=$2 seconds=$3
    shift 3
    ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" \
        -c:v libx264 -preset veryfast "$@" -pix_fmt yuv420p -colorspace bt709 \
        -color_primaries bt709 -color_trc bt709 -c:a aac -shortest "$file"
}

time_run() {
    local out=$1 seconds=$2
    shift 2
    /usr/bin/time -f "%U %S %M" -o "$out.raw" timeout -s TERM "$seconds" "$@" >/dev/null 2>&1 || true
    # The last line holds the figures (a line about the stopped command's
    # exit status may come first).
    tail -n1 "$out.raw" >"$out"
}
