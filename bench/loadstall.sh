#!/usr/bin/env bash
# The longest stall of the player's event loop (a 10 ms timer's worst
# lateness, probed over D-Bus) while slow or unplayable sources load, and
# the time a SIGTERM takes meanwhile. Run by bench/run.sh; needs an X
# display. With BEFORE_BINARY set, that build is measured too, in alternating
# rounds, for comparison.
#   bench/loadstall.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build="${1:?usage: bench/loadstall.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-1}"
tool="$build/bench/bench_loadstall"
for round in $(seq "$rounds"); do
    echo "-- round $round: this build"
    dbus-run-session -- "$tool" "$build/velumo" 12000
    if [ -n "${BEFORE_BINARY:-}" ]; then
        echo "-- round $round: $BEFORE_BINARY"
        dbus-run-session -- "$tool" "$BEFORE_BINARY" 12000
    fi
done
