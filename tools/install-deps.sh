#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
    # build, benchmarks, and the fuzzer (clang's libFuzzer)
    cmake ninja-build g++ libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev
    # the program: Qt 6 Widgets, its platform plugins and its Italian catalogue
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
    # the windows' own font (Liberation Sans); DejaVu for what it lacks
    fonts-liberation2 fonts-dejavu-core
    # end-to-end runs on a real X server with a window manager; a second X client and the
    # accessibility tree on a private session bus
    xvfb xauth openbox xdotool x11-utils python3-xlib dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    # a GNOME-like desktop for them: Qt's gtk3 platform theme and GNOME's font
    qt6-gtk-platformtheme fonts-cantarell
    # a stand-in for the desktop's settings portal (its dark style) on a private bus
    python3-dbus python3-gi
    # the program asks for its X server itself; the X event watcher that times the windows
    pkg-config libxcb1-dev libxcb-damage0-dev libxcb-xinput-dev
    # dbus-launch, which a program on X with no session bus would start: the tests prove it does not
    dbus-x11
    # the asset checks
    python3
    # native packaging: validators, the .deb's dependencies, lintian
    desktop-file-utils appstream dpkg-dev lintian
    # the manual page (scdoc builds it, man-db renders it), the hardening check, the icons
    scdoc man-db devscripts librsvg2-bin python3-pil
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Another apt or dpkg may be at work (an unattended upgrade, a second terminal): wait for
# it rather than fail. /proc/locks shows who holds the lock files; apt-get itself waits on
# dpkg's lock (DPkg::Lock::Timeout) but not on the one of its lists.
lock_timeout=600
lock_holder() {
    local f inode
    for f in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
        [ -e "$f" ] || continue
        inode=$(stat -c %i "$f")
        awk -v inode="$inode" '{ n = split($6, id, ":"); if (id[n] == inode) { print $5; exit } }' /proc/locks
    done | head -n 1
}
wait_for_apt() {
    local holder waited=0
    while holder=$(lock_holder) && [ -n "$holder" ]; do
        if [ $waited -eq 0 ]; then
            echo "Waiting for another package manager to finish (process $holder holds apt's lock; up to $((lock_timeout / 60)) minutes)..."
        fi
        [ $waited -ge $lock_timeout ] && { echo "apt's lock is still held after $lock_timeout s; try again later." >&2; exit 1; }
        sleep 2
        waited=$((waited + 2))
    done
}

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=$lock_timeout)
wait_for_apt
"${apt[@]}" update
wait_for_apt
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
