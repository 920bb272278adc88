#!/usr/bin/env bash
# Builds the program (release preset) and the benchmark's own programs, then prints the
# figures: bench/run.sh [--runs N] [--no-countdown]. Takes about ten minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target infusotto
cmake -S bench -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench

exec /usr/bin/python3 bench/bench.py build/release/infusotto build/bench/bare_window build/bench/xmapwatch "$@"
