#!/usr/bin/env bash
# Runs every check there is, in this order: fuzzes the stored-definition reader for a
# minute; builds Infusotto.exe and tests it under Wine; builds and tests the debug preset
# (dev) with the four-minute real-time countdown, then the same with AddressSanitizer and
# UndefinedBehaviorSanitizer (asan), then the release build (release), whose .deb is built
# and inspected, and its source release, built and tested unpacked. Each stage says when
# it starts and how long it took; the first failure stops the run.
set -eEuo pipefail
cd "$(dirname "$0")/.."

# ctest pads every result line to its longest test name (about 140 columns here). A passed
# test becomes "[ 12/113]   0.01 s name", cut to 100 columns; any other result is written
# "[ 12/113] ***Failed 0.01 s name" with the whole name. Everything else (the output of a
# failed test, the summary, other tools' lines) passes unchanged.
short_ctest_lines() {
    awk '
        /^ +Start +[0-9]+: / { next }
        match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) && match(substr($0, RLENGTH + 1), / [.]+ */) {
            split($0, head, /[ \/]+/); i = (head[1] == "" ? 2 : 1)
            rest = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", rest)
            match(rest, / [.]+ */)
            name = substr(rest, 1, RSTART - 1); result = substr(rest, RSTART + RLENGTH)
            count = sprintf("[%*d/%d]", length(head[i + 1]), head[i], head[i + 1])
            if (result ~ /^Passed +[0-9.]+ sec$/) {
                secs = result; sub(/^Passed +/, "", secs); sub(/ sec$/, "", secs)
                line = sprintf("%s %6s s %s", count, secs, name)
                if (length(line) > 100) line = substr(line, 1, 99) "~"
            } else {
                gsub(/  +/, " ", result)
                line = sprintf("%s %s %s", count, result, name)
            }
            print line; fflush(); next
        }
        { print; fflush() }'
}

stage_names=()
stage_times=()
current=
stage() {
    local name=$1 start=$SECONDS
    shift
    current=$name
    echo
    echo "=== $name"
    "$@" 2>&1 | short_ctest_lines
    local took=$((SECONDS - start))
    stage_names+=("$name")
    stage_times+=("$took")
    printf '=== %s: passed in %d min %02d s\n' "$name" $((took / 60)) $((took % 60))
}

# The first failing command stops the script (set -e, pipefail): say in which stage.
trap 'echo "=== FAILED: $current"; trap - ERR' ERR

# The tests run side by side, each on a display, bus and folders of its own; a few at a
# time, so that the ones that time windows are not starved on a small machine.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

all_start=$SECONDS
stage "packages: installing any that are missing" tools/install-deps.sh run test
stage "fuzzing the stored-definition reader (60 s)" fuzz/run.sh 60
stage "Windows: building Infusotto.exe and testing it under Wine" tools/windows-build.sh
stage "dev: configuring and building the debug build" \
    bash -c 'cmake --preset dev >/dev/null && cmake --build --preset dev'
stage "dev: tests" ctest --preset dev -LE slow -j "$jobs"
echo
echo "The next test waits in real time: a whole countdown, four minutes (236 s)."
stage "dev: the real-time countdown" ctest --preset dev -L slow -j3
stage "asan: configuring and building with ASan and UBSan" \
    bash -c 'cmake --preset asan >/dev/null && cmake --build --preset asan'
stage "asan: tests" ctest --preset asan -j "$jobs"
stage "release: configuring and building" \
    bash -c 'cmake --preset release >/dev/null && cmake --build --preset release'
stage "release: tests, with the .deb built and checked" ctest --preset release -j "$jobs"
stage "release: the source release unpacked, built and tested without git" tools/check-release.sh "$jobs"

echo
echo "=== All stages passed:"
for i in "${!stage_names[@]}"; do
    printf '  %4d s  %s\n' "${stage_times[$i]}" "${stage_names[$i]}"
done
took=$((SECONDS - all_start))
printf '  %4d s  in all (%d min %02d s)\n' "$took" $((took / 60)) $((took % 60))
