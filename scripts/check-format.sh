#!/usr/bin/env bash
# Fails, naming each place, when a C++ file under src/, tests/ or bench/ is
# not as clang-format (the repository's .clang-format) writes it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -P2 -n 40 clang-format --dry-run --Werror
