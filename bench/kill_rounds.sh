#!/usr/bin/env bash
# Kill -9 during close, run on demand on an X display with a window manager
# (scripts/with-display.sh bench/kill_rounds.sh BUILD_DIR [ROUNDS]).
# Each round starts the player on a playlist of 200 entries, asks it to
# close (SIGTERM, handled as the user closing the window), and kills it
# 0 to 10 ms later. After every round the settings and playlist files must be
# whole (as the last complete save left them); temporary files of a save cut
# short are counted, and must be gone after the next start.
set -euo pipefail
build="${1:?usage: bench/kill_rounds.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-100}"
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d /tmp/velumo-kill.XXXXXX)"
trap 'rm -rf "$work"' EXIT

cp "$build/velumo" "$work/velumo"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
ffmpeg -v error -f lavfi -i color=c=red:s=320x240:r=25:d=5 -c:v libx264 -pix_fmt yuv420p \
    "$work/clip.mp4"
for _ in $(seq 200); do printf '%s\r\n' "$work/clip.mp4"; done >"$work/listdata.txt"
expected_list="$(sha256sum <"$work/listdata.txt")"

# One clean run writes the settings file that every later save repeats.
"$work/velumo" 2>/dev/null &
pid=$!
wait_title "^Velumo ★" >/dev/null
kill -TERM "$pid"
wait "$pid" || true
expected_ini="$(sha256sum <"$work/velumo.ini")"

truncated=0
leftovers=0
not_removed=0
for round in $(seq "$rounds"); do
    before=$(find "$work" -mindepth 1 -maxdepth 1 \( -name '.velumo.ini.velumo-save-??????' -o -name '.listdata.txt.velumo-save-??????' \) | wc -l)
    "$work/velumo" 2>/dev/null &
    pid=$!
    if ! wait_title "^Velumo ★" >/dev/null; then
        echo "round $round: no window" >&2
        kill -9 "$pid" 2>/dev/null || true
        exit 1
    fi
    # The start before has removed what the round before left.
    if [ "$before" -gt 0 ] && [ "$(find "$work" -mindepth 1 -maxdepth 1 \( -name '.velumo.ini.velumo-save-??????' -o -name '.listdata.txt.velumo-save-??????' \) | wc -l)" -gt 0 ]; then
        not_removed=$((not_removed + 1))
    fi
    delay_ms=$((RANDOM % 11))
    kill -TERM "$pid"
    sleep "$(printf '0.%03d' "$delay_ms")"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$(sha256sum <"$work/velumo.ini")" != "$expected_ini" ] ||
        [ "$(sha256sum <"$work/listdata.txt")" != "$expected_list" ]; then
        echo "round $round (${delay_ms} ms): a file is not whole" >&2
        truncated=$((truncated + 1))
        cp "$work/velumo.ini" "$work/listdata.txt" /tmp/ 2>/dev/null || true
    fi
    left=$(find "$work" -mindepth 1 -maxdepth 1 \( -name '.velumo.ini.velumo-save-??????' -o -name '.listdata.txt.velumo-save-??????' \) | wc -l)
    leftovers=$((leftovers + left))
done

echo "kill -9 rounds: $rounds"
echo "rounds with a file not whole: $truncated"
echo "temporary files left by a killed save: $leftovers"
echo "starts that did not remove them: $not_removed"
[ "$truncated" -eq 0 ] && [ "$not_removed" -eq 0 ]
