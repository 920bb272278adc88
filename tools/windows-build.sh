#!/usr/bin/env bash
# Builds the native 64-bit Windows program, build/windows/Infusotto.exe (stripped), and its
# installer, build/windows/Infusotto-1.0.0-x64.msi, with Debian's mingw-w64 and msitools,
# and runs their tests under Wine on Xvfb: the resources, imports and headers read back
# from the executable, the core's and the stored form's tests, the Win32 backend's, the
# windows at 96, 120, 144 and 192 dpi, the program end to end, and the installer's install,
# start and removal. Installs the cross toolchain, Wine and msitools first when missing
# (tools/packages/windows).
#   tools/windows-build.sh                 build and test
#   tools/windows-build.sh --screenshots   then take docs/screenshots/windows-*.png at 96
#                                          and 144 dpi
set -euo pipefail
cd "$(dirname "$0")/.."

screenshots=
case "${1:-}" in
"") ;;
--screenshots) screenshots=1 ;;
*) echo "usage: $0 [--screenshots]" >&2; exit 2 ;;
esac

sets=(windows)
[ -z "$screenshots" ] || sets+=(windows-screenshots)
tools/install-deps.sh "${sets[@]}"

cmake --preset windows
cmake --build --preset windows
ctest --preset windows -j "$(nproc)"

[ -n "$screenshots" ] || exit 0

# The selection window, the About box and the first stage after a click on "&Black tea",
# each with the frame Wine draws, as a person sees them: at 96 dpi, and at 144 (150 %).
build=build/windows
state=$build/screenshots-xvfb.state
prefix=$PWD/$build/wine-dpi  # made by the build; the density tests set its LogPixels too
out=docs/screenshots
mkdir -p "$out"
tests/win32/xvfb.sh start "$state"
read -r display _ <"$state"
program=
finish() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    tests/win32/xvfb.sh stop "$state" "$prefix" >/dev/null
}
trap finish EXIT

window_of() {  # the X window titled exactly $1, once it is mapped
    DISPLAY=$display xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}
capture() {  # window id, file
    sleep 0.5  # Wine paints its frame after mapping the window
    DISPLAY=$display import -window "$1" "$2"
    echo "Wrote $2"
}
for dpi in 96 144; do
    suffix=
    [ "$dpi" = 96 ] || suffix=-${dpi}dpi
    px() { echo $(($1 * dpi / 1440)); }  # twips to pixels at this density
    click_at() {  # the centre of a box of the selection window, in twips: left top width height
        DISPLAY=$display xdotool mousemove $(($(px 5955) + $(px $(($1 + $3 / 2))))) \
            $(($(px 675) + $(px $(($2 + $4 / 2))))) click 1
    }
    # The density first, in a session of its own on this display; the program joins it.
    DISPLAY=$display tests/win32/wine-run.sh --prefix "$prefix" --dpi "$dpi" \
        reg query 'HKCU\Control Panel\Desktop' /v LogPixels >/dev/null
    # As on an Italian Windows: Wine takes the language of its own texts from LC_ALL, also
    # where no such locale is installed.
    LC_ALL=it_IT.UTF-8 WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=$display wine "$build/Infusotto.exe" &
    program=$!
    selection=$(window_of Infusotto)
    capture "$selection" "$out/windows-selection$suffix.png"
    click_at 1680 4920 3615 1335  # "&About me...", whose box is titled Infusotto too
    sleep 1
    about=$(DISPLAY=$display xdotool search --onlyvisible --name '^Infusotto$' | grep -vx "$selection" | head -1)
    capture "$about" "$out/windows-about$suffix.png"
    DISPLAY=$display xdotool key Escape
    sleep 0.5
    click_at 240 1080 1215 495  # "&Black tea"
    stage=$(window_of 'infusotto\.\.\.')
    capture "$stage" "$out/windows-stage-1$suffix.png"
    kill "$program" 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=
done
