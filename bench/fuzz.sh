#!/usr/bin/env bash
# The parsers' fuzz targets, run long (on demand; ./velumo test runs each for
# 30 s). Builds build-fuzz/ with clang's libFuzzer, AddressSanitizer and
# UBSan, then runs each target for SECONDS (default 600) from its seed corpus
# and what earlier runs added (build-fuzz/bench-fuzz/<target>/corpus). Prints
# per target the executions, the crashes (failed checks, sanitizer reports,
# leaks, time-outs, memory beyond 2 GB; a run stops at the first, and its
# input is kept in build-fuzz/bench-fuzz/<target>/artifacts/) and the largest
# memory seen. Exits 1 when any target crashed.
#   bench/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_settings fuzz_listfile fuzz_loadresolver fuzz_channel)
build="$here/build-fuzz"

"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELUMO_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

stat() { sed -n "s/^stat::$1: *\([0-9]*\)$/\1/p" "$2" | tail -n1; }

failed=0
echo "== fuzzing, $seconds s per target =="
for target in "${targets[@]}"; do
    work="$build/bench-fuzz/$target"
    rm -rf "$work/artifacts"
    mkdir -p "$work/corpus" "$work/artifacts"
    log="$work/run.log"
    rc=0
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$here/tests/fuzz/corpus/$target" >"$log" 2>&1 || rc=$?
    crashes=$(find "$work/artifacts" -type f | wc -l)
    if [ "$rc" -ne 0 ] && [ "$crashes" -eq 0 ]; then
        crashes=1 # ended abnormally without leaving an input
    fi
    [ "$crashes" -eq 0 ] || failed=1
    echo "$target: executions $(stat number_of_executed_units "$log")  crashes: $crashes" \
        " peak RSS MB: $(stat peak_rss_mb "$log")  corpus: $(find "$work/corpus" -type f | wc -l) inputs"
    [ "$crashes" -eq 0 ] || echo "  see $log and $work/artifacts/" >&2
done
exit "$failed"
