#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) in the release preset and starts it.
# Installs only what that needs (tools/packages/run); tools/run-tests.sh adds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh run

build=build/release
mkdir -p "$build"
# Configuring prints Qt's probes of optional libraries ("Could NOT find XKB" and the like)
# that the program does without: the output goes to a log, shown only on failure.
echo "Configuring the release build in $build (log: $build/configure.log)..."
# The tests and benchmarks are left out: their packages are the test set's. The preset
# turns them on again for tools/run-tests.sh.
if ! cmake --preset release -DINFUSOTTO_TESTS=OFF -DINFUSOTTO_BENCH=OFF >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    exit 1
fi
echo "Building the program, $build/infusotto..."
cmake --build --preset release --target infusotto
echo "Starting Infusotto."
exec "$build/infusotto"
