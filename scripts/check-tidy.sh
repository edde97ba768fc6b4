#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the program's sources
# (src/) that BUILD_DIR compiles (its compile_commands.json; the tree
# must have been built, for the files moc makes), two at a time. Every
# finding is an error; only findings are shown.
#   scripts/check-tidy.sh BUILD_DIR [REGEX]   (REGEX: which of those files)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: check-tidy.sh BUILD_DIR [REGEX]}" && pwd)"
[ -f "$build/compile_commands.json" ] || {
    echo "check-tidy: no compile_commands.json in $build" >&2
    exit 2
}
# The program's own sources: not the files moc makes, not tests/ or bench/.
files="$here/${2:-src/.*\.cpp$}"
set +e
run-clang-tidy -quiet -j 2 -p "$build" "$files" 2>&1 |
    grep --line-buffered -v -e 'warnings\? generated\.' -e '^\(/usr/bin/\)\?clang-tidy' \
        -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter'
status=${PIPESTATUS[0]}
set -e
exit "$status"
