#!/usr/bin/env bash
# Runs a Windows test program under Wine as a Linux desktop does: on an X server of its own
# with openbox, Wine managing its windows (its default, which the other prefixes turn off).
#   managed.sh WINE_RUN PREFIX OPENBOX_RC PROGRAM [ARG...]
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 WINE_RUN PREFIX OPENBOX_RC PROGRAM [ARG...]" >&2; exit 2; }
wine_run=$1 prefix=$2 rc=$3
shift 3
tmp=$(mktemp -d)
xvfb= openbox=
stop() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    [ -z "$openbox" ] || kill "$openbox" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap stop EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" </dev/null >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(tr -dc 0-9 <"$tmp/display")
export DISPLAY
openbox --config-file "$rc" --sm-disable </dev/null >"$tmp/openbox.log" 2>&1 &
openbox=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# Wine reads the setting as its session starts: none runs in this prefix now.
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
"$wine_run" --prefix "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d Y /f >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -w
"$wine_run" --prefix "$prefix" "$@"
