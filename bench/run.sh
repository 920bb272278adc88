#!/usr/bin/env bash
# Builds the program (release preset) and the benchmark's own programs, then prints the
# figures: bench/run.sh [--rounds N] [--countdowns N] [--no-countdown] [--no-idle]
# [--display N] [--stage-ms MS]. Takes about 16 minutes, the three real-time countdowns most of it.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target infusotto
cmake -S bench -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench

exec /usr/bin/python3 bench/bench.py build/release/infusotto build/bench/lookalike build/bench/xcb_window \
    build/bench/xmapwatch --minimal build/bench/minimal --shim build/bench/libstage_shim.so \
    --trace build/bench/libpath_trace.so "$@"
