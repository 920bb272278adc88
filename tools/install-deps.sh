#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
    # build, benchmarks, and the fuzzer (clang's libFuzzer)
    cmake ninja-build g++ libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev
    # the program: Qt 6 Widgets, its platform plugins and its Italian catalogue
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
    # a font, or Qt draws text as empty boxes on offscreen and Xvfb
    fonts-dejavu-core
    # end-to-end runs on a real X server with a window manager
    xvfb xauth openbox xdotool x11-utils
    # the program asks for its X server itself; the X event watcher that times the windows
    pkg-config libxcb1-dev libxcb-damage0-dev libxcb-xinput-dev
    # dbus-launch, which a program on X with no session bus would start: the tests prove it does not
    dbus-x11
    # the asset checks
    python3
    # native packaging: validators, the .deb's dependencies, lintian
    desktop-file-utils appstream dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
