#!/usr/bin/env bash
# How many packages each set of tools/packages/ brings onto a fresh Debian system: apt
# simulates the install against a made-up dpkg status that holds only the base system
# (every package of priority required, as debootstrap's minbase installs them, and what
# they depend on), not this machine's. Installs nothing; needs apt's lists.
#   tools/count-packages.sh SET...      e.g. run, or run test windows
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: $0 SET..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

: >"$work/empty"
# In memory only: no cache of the made-up state is written.
apt_sim() { apt-get -s -qq -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o Dir::State::status="$1" "${@:2}"; }
installs() { awk '$1 == "Inst" { print $2, substr($3, 2) }'; }

required=$(apt-cache dumpavail | awk -v RS= '/\nPriority: required\n/ { sub(/^Package: /, ""); print $1 }' | sort -u)
# shellcheck disable=SC2086
apt_sim "$work/empty" install --no-install-recommends $required | installs >"$work/base"
# shellcheck disable=SC2046
apt-cache show $(awk '{ print $1 "=" $2 }' "$work/base") |
    awk -v RS= -v ORS='\n\n' '{ print $0 "\nStatus: install ok installed" }' >"$work/status"

mapfile -t packages < <("$tools/install-deps.sh" --list "$@")
count=$(apt_sim "$work/status" install --no-install-recommends "${packages[@]}" | installs | wc -l)
echo "$* (${#packages[@]} named): $count packages on a base system of $(wc -l <"$work/base")"
