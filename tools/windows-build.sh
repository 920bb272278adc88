#!/usr/bin/env bash
# Builds the native 64-bit Windows program, build/windows/Infusotto.exe, with Debian's
# mingw-w64 and runs its tests under Wine on Xvfb: the resources and imports read back
# from the executable, the core's and the stored form's tests, the Win32 backend's, and
# the program end to end. Installs the cross toolchain and Wine first when missing.
#   tools/windows-build.sh                 build and test
#   tools/windows-build.sh --screenshots   then take docs/screenshots/windows-*.png
set -euo pipefail
cd "$(dirname "$0")/.."

screenshots=
case "${1:-}" in
"") ;;
--screenshots) screenshots=1 ;;
*) echo "usage: $0 [--screenshots]" >&2; exit 2 ;;
esac

packages=(
    # the build, and GoogleTest's sources for the cross-built tests
    cmake ninja-build g++ googletest python3
    # the cross toolchain: posix threads, static runtime
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    # Wine, with its own fonts for the frames' buttons
    wine wine64 fonts-wine
    # the executable's resources read back; an X server for the windows
    python3-pefile xvfb
)
[ -z "$screenshots" ] || packages+=(xdotool x11-utils imagemagick)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset windows
cmake --build --preset windows
ctest --preset windows -j "$(nproc)"

[ -n "$screenshots" ] || exit 0

# The selection window, then the first stage after a click on "&Black tea", each with the
# frame Wine draws, as a person sees them.
build=build/windows
state=$build/screenshots-xvfb.state
out=docs/screenshots
mkdir -p "$out"
tests/windows/xvfb.sh start "$state"
read -r display _ <"$state"
program=
finish() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    tests/windows/xvfb.sh stop "$state" "$PWD/$build/wine-screen" >/dev/null
}
trap finish EXIT
# As on an Italian Windows: Wine takes the language of its own texts from LC_ALL, also
# where no such locale is installed. (The build has made the prefix.)
LC_ALL=it_IT.UTF-8 WINEPREFIX="$PWD/$build/wine-screen" WINEDEBUG=-all DISPLAY=$display \
    wine "$build/Infusotto.exe" &
program=$!

window_of() {  # the X window titled exactly $1, once it is mapped
    DISPLAY=$display xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}
capture() {  # window id, file
    sleep 0.5  # Wine paints its frame after mapping the window
    DISPLAY=$display import -window "$1" "$2"
    echo "Wrote $2"
}
selection=$(window_of Infusotto)
capture "$selection" "$out/windows-selection.png"
# "&About me...": 112,328 in the client area, 241x89; its box is titled Infusotto too.
DISPLAY=$display xdotool mousemove $((397 + 112 + 120)) $((45 + 328 + 44)) click 1
sleep 1
about=$(DISPLAY=$display xdotool search --onlyvisible --name '^Infusotto$' | grep -vx "$selection" | head -1)
capture "$about" "$out/windows-about.png"
DISPLAY=$display xdotool key Escape
# "&Black tea": 16,72 in the client area at 397,45, 81x33.
DISPLAY=$display xdotool mousemove $((397 + 16 + 40)) $((45 + 72 + 16)) click 1
stage=$(window_of 'infusotto\.\.\.')
capture "$stage" "$out/windows-stage-1.png"
