#!/usr/bin/env bash
# Installs the Debian packages of the named sets, each listed in tools/packages/, one
# package a line. Does nothing when they are all present.
#   tools/install-deps.sh run             building and running the program (tools/run.sh)
#   tools/install-deps.sh run test        and every check on Linux (tools/run-tests.sh)
#   tools/install-deps.sh windows         the Windows build under Wine (tools/windows-build.sh)
#   tools/install-deps.sh assets          regenerating the photographs and the icon (tools/assets/)
#   tools/install-deps.sh --list SET...   print the packages, install nothing
# With no set, run and test.
set -euo pipefail
lists=$(cd "$(dirname "$0")" && pwd)/packages

list_only=
[ "${1:-}" != --list ] || { list_only=1; shift; }
[ $# -gt 0 ] || set -- run test
packages=()
for set in "$@"; do
    [ -f "$lists/$set" ] || { echo "$0: no package set '$set' in $lists" >&2; exit 2; }
    while read -r p; do packages+=("$p"); done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$lists/$set")
done
if [ -n "$list_only" ]; then
    printf '%s\n' "${packages[@]}" | sort -u
    exit 0
fi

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
