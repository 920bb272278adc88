#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in a prefix of the build's own that is made
# on first use. The program's windows go to $DISPLAY, or to the display that xvfb.sh
# wrote into STATE. With --dpi, the prefix's screen density is set first (Wine's
# LogPixels), in a Wine session of its own.
#   wine-run.sh --prefix DIR [--display-from STATE] [--dpi N] PROGRAM [ARG...]
#   wine-run.sh --prefix DIR --boot     only makes the prefix
set -euo pipefail
usage() {
    echo "usage: $0 --prefix DIR [--display-from STATE] [--dpi N] PROGRAM [ARG...] | --prefix DIR --boot" >&2
    exit 2
}
[ "${1:-}" = --prefix ] && [ $# -ge 3 ] || usage
prefix=$2
shift 2
boot_only=
dpi=
while [ $# -gt 0 ]; do
    case "$1" in
    --boot) boot_only=1; shift ;;
    --display-from)
        [ $# -ge 3 ] || usage
        read -r DISPLAY _ <"$2" || { echo "no display in $2" >&2; exit 1; }
        export DISPLAY
        shift 2
        ;;
    --dpi)
        [ $# -ge 3 ] || usage
        dpi=$2
        shift 2
        ;;
    *) break ;;
    esac
done
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono and no Gecko: nothing here needs them, and wineboot would offer to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

if [ ! -f "$prefix/.infusotto-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$prefix/.infusotto-ready" ]; then
        rm -rf "$prefix"
        DISPLAY= wineboot --init >/dev/null 2>&1
        # Wine places unmanaged windows where the program says and draws their frames;
        # managed ones would wait on a window manager at every destruction.
        DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
        # This Wine looks for its own TrueType fonts (Marlett draws the frames' buttons) in
        # the prefix only, not where fonts-wine puts them.
        cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
        wineserver -w
        touch "$prefix/.infusotto-ready"
    fi
    exec 9>&-
fi
[ -z "$boot_only" ] || exit 0
if [ -n "$dpi" ]; then
    # Read when a session starts: the one running, if any, ends first, and so does the
    # one that writes the value. Wine 8 reads the first key; older ones the second.
    wineserver -k 2>/dev/null || true
    wineserver -w
    for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        DISPLAY= wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    done
    wineserver -w
fi
exec wine "$@"
