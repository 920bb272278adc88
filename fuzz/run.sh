#!/usr/bin/env bash
# Fuzzes the stored-definition reader for a bounded time (seconds, default 60), its corpus
# seeded with the six stored definitions. Builds with clang in build/fuzz; the corpus grows
# there from run to run. Fails when the fuzzer finds a crash; the input is then in
# build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DINFUSOTTO_FUZZ=ON -DINFUSOTTO_QT=OFF -DINFUSOTTO_TESTS=OFF -DINFUSOTTO_BENCH=OFF -DINFUSOTTO_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_read_definition write_definitions

mkdir -p "$build/seeds" "$build/corpus" "$build/crashes"
"$build/write_definitions" "$build/seeds" "$build/seeds/stored_definitions.cpp" "$build/seeds/windows.json"
cp "$build"/seeds/*.bin "$build/corpus/"

"$build/fuzz/fuzz_read_definition" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/" "$build/corpus"
