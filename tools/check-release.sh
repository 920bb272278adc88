#!/usr/bin/env bash
# The source release as a distribution takes it: made by the release build's dist target,
# unpacked outside any git tree, with a git on PATH that records any call and fails; then
# configured with the release preset and the first ring of tests alone, built and tested.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

cmake --preset release >/dev/null
cmake --build --preset release --target dist
version=$(sed -n 's/^project(infusotto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xJf "build/release/infusotto-$version.tar.xz" -C "$work"
mkdir "$work/no-git"
cat > "$work/no-git/git" <<STUB
#!/bin/sh
echo "git \$*" >> "$work/git-calls"
exit 1
STUB
chmod +x "$work/no-git/git"

cd "$work/infusotto-$version"
export PATH="$work/no-git:$PATH" GIT_CEILING_DIRECTORIES="$work"
cmake --preset release -DINFUSOTTO_DESKTOP_TESTS=OFF >/dev/null
cmake --build --preset release
ctest --preset release -j "$jobs"
if [ -e "$work/git-calls" ]; then
    echo "the release's build or tests called git:" >&2
    cat "$work/git-calls" >&2
    exit 1
fi
echo "infusotto-$version.tar.xz: built and tested unpacked, without git"
