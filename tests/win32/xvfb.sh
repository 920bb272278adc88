#!/usr/bin/env bash
# An X server for the Windows tests, shared by the tests that need a screen.
#   xvfb.sh start STATE [WxH]   starts Xvfb on a free display, 2560x1600 unless given;
#                               STATE gets "DISPLAY PID"
#   xvfb.sh stop STATE PREFIX   waits for Wine in PREFIX to finish, then stops that Xvfb
set -euo pipefail
action=${1:-}
state=${2:-}
[ -n "$state" ] || { echo "usage: $0 start STATE [WxH] | stop STATE [PREFIX]" >&2; exit 2; }

case "$action" in
start)
    number_file=$(mktemp)
    # Room for the windows at 200 % (192 dpi). Detached, with no handle on the caller's
    # output: ctest waits for those to close.
    setsid Xvfb -displayfd 3 -screen 0 "${3:-2560x1600}x24" -nolisten tcp 3>"$number_file" </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    number=$(tr -dc 0-9 <"$number_file")
    rm -f "$number_file"
    [ -n "$number" ] || { echo "Xvfb gave no display number" >&2; kill "$pid"; exit 1; }
    echo ":$number $pid" >"$state"
    echo "Xvfb on :$number"
    ;;
stop)
    [ -f "$state" ] || exit 0
    read -r display pid <"$state"
    # Wine's desktop process lives on this display until the wineserver ends.
    [ -z "${3:-}" ] || WINEPREFIX=$3 wineserver -w || true
    kill "$pid" 2>/dev/null || true
    rm -f "$state"
    echo "Xvfb on $display stopped"
    ;;
*)
    echo "usage: $0 start STATE [WxH] | stop STATE [PREFIX]" >&2
    exit 2
    ;;
esac
