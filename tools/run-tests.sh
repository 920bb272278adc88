#!/usr/bin/env bash
# Fuzzes the stored-definition reader for a minute; builds Infusotto.exe and tests it under
# Wine; then builds and runs every test twice:
# a plain debug build, and one with AddressSanitizer and UndefinedBehaviorSanitizer; then
# the release build, whose .deb is built and inspected.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
echo "=== fuzzing the stored-definition reader ==="
fuzz/run.sh 60
echo "=== Windows: Infusotto.exe under Wine ==="
tools/windows-build.sh
for preset in dev asan release; do
    echo "=== $preset ==="
    cmake --workflow --preset "$preset"
done
