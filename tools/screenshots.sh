#!/usr/bin/env bash
# Takes the README's screenshots from the real program: builds the release, starts it on
# Xvfb under openbox and uses it as a person would, capturing each window with its frame
# as it appears. The countdown runs in real time, so this takes about five minutes.
# Then a pair on a GNOME-like desktop: Qt's gtk3 theme with a 14 pt font and a dark
# palette, at display scale 2.
# Needs xvfb, xauth, openbox, xdotool, x11-utils, imagemagick (import) and
# qt6-gtk-platformtheme.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release
cmake --build --preset release

out=docs/screenshots
mkdir -p "$out"
tmp=$(mktemp -d)
xvfb_pid=
openbox_pid=
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# A display of our own on a free number, a private home, and openbox.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
until [ -s "$tmp/display" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(tr -dc 0-9 <"$tmp/display")"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
root=$(xwininfo -root | awk '/Window id:/ {print $4}')

openbox >/dev/null 2>&1 &
openbox_pid=$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.1; done

start_program() {
    seen=()
    QT_QPA_PLATFORM=xcb "$@" build/release/infusotto &
    program_pid=$!
    started=$SECONDS
}

seen=()
window=
appeared=
# Waits for a new visible window of the program whose title matches; sets window to its
# id and appeared to the seconds since started (the start, then the tea click).
wait_window() {
    local pattern=$1 id
    while :; do
        kill -0 "$program_pid" 2>/dev/null || { echo "the program has ended" >&2; return 1; }
        for id in $(xdotool search --onlyvisible --pid "$program_pid" --name "$pattern" 2>/dev/null); do
            [[ " ${seen[*]} " == *" $id "* ]] && continue
            seen+=("$id")
            window=$id
            appeared=$((SECONDS - started))
            return 0
        done
        [ $((SECONDS - started)) -lt 600 ] || { echo "no window '$pattern'" >&2; return 1; }
        sleep 0.2
    done
}

# Waits until a condition holds, for at most ten seconds.
within_10s() {
    local until=$((SECONDS + 10))
    until "$@"; do
        [ "$SECONDS" -lt "$until" ] || { echo "still waiting for: $*" >&2; return 1; }
        sleep 0.1
    done
}
window_gone() { ! xdotool search --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -qx "$1"; }
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# The window manager's frame: the ancestor of the client window just below the root.
frame_of() {
    local id=$1 parent
    while parent=$(xwininfo -id "$id" -tree | awk '/Parent window id:/ {print $4}'); [ "$((parent))" -ne "$((root))" ]; do
        id=$parent
    done
    echo "$id"
}

shoot() {
    local id=$1 name=$2 geometry
    sleep 1  # let it draw
    geometry=$(xwininfo -id "$(frame_of "$id")" |
        awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
             END {printf "%dx%d+%d+%d", w, h, x, y}')
    # 256 colours halve the size and look the same; no time stamps in the file.
    import -silent -window root -crop "$geometry" +repage -strip -depth 8 -colors 256 \
        -define png:exclude-chunks=date,time -define png:compression-level=9 "png8:$out/$name.png"
    printf '%3d s  %-14s %s\n' "$appeared" "$name.png" "$geometry"
}

# Clicks a point given in the client area's pixels, then takes the pointer off the windows.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1 mousemove 1270 1010
}

start_program env
wait_window '^Infusotto$'
selection=$window
shoot "$selection" selection

click "$selection" 232 372  # "About me..."
wait_window '.'
about=$window
shoot "$about" about
xdotool key --clearmodifiers Escape
within_10s window_gone "$about"

click "$selection" 56 88  # "Black tea"
started=$SECONDS
for step in '^infusotto\.\.\.$ stage-1' 'passato un solo minuto$ stage-2' \
            'trascorsi due minuti!$ stage-3' 'trascorsi tre minuti\.$ stage-4' 'PRONTO!!!$ ready'; do
    wait_window "${step% *}"
    shoot "$window" "${step##* }"
done

click "$window" 168 216  # "Fine" on the ready window
within_10s program_ended
wait "$program_pid" || true
program_pid=

# The same windows on a GNOME-like desktop with a large font, at scale 2.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-font-name=Cantarell 14\ngtk-application-prefer-dark-theme=1\n' \
    >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
start_program env QT_QPA_PLATFORMTHEME=gtk3 QT_SCALE_FACTOR=2
wait_window '^Infusotto$'
selection=$window
shoot "$selection" large-font-scale-2-selection
click "$selection" 112 176  # "Black tea", in the window's device pixels
started=$SECONDS
wait_window '^infusotto\.\.\.$'
wait_window 'passato un solo minuto$'
shoot "$window" large-font-scale-2-stage-2
kill "$program_pid"
wait "$program_pid" || true
program_pid=
ls -l "$out"
