#!/usr/bin/env bash
# Builds and runs every test twice: a plain debug build, and one with AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
for preset in dev asan; do
    echo "=== $preset ==="
    cmake --workflow --preset "$preset"
done
