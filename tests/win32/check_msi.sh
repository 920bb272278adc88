#!/usr/bin/env bash
# The installer under Wine, as a user runs it: installed quietly, the program and its
# Start-menu shortcut in place with an uninstall entry, the installed program showing
# its selection window, then removed with nothing of it left.
#   check_msi.sh PREFIX DISPLAY_STATE MSI PROGRAM E2E_TESTS PUBLISHER
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: $0 PREFIX DISPLAY_STATE MSI PROGRAM E2E_TESTS PUBLISHER" >&2; exit 2; }
prefix=$1 state=$2 msi=$3 program=$4 e2e=$5 publisher=$6
here=$(cd "$(dirname "$0")" && pwd)
read -r DISPLAY _ <"$state"
USER=${USER:-$(id -un)}
# Wine's menu builder would copy the shortcut into this machine's own menus.
export DISPLAY WINEDLLOVERRIDES="winemenubuilder.exe=d"
run() { "$here/wine-run.sh" --prefix "$prefix" "$@"; }
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

product_code=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')
[ -n "$product_code" ] || { echo "no ProductCode in $msi" >&2; exit 1; }
installed="$prefix/drive_c/Program Files/Infusotto"
# A per-machine shortcut goes to the common Start menu; Wine's installer puts it in the user's.
start_menus=("$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
             "$prefix/drive_c/users/$USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
shortcut=
find_shortcut() {
    shortcut=
    for menu in "${start_menus[@]}"; do
        [ ! -f "$menu/Infusotto.lnk" ] || shortcut="$menu/Infusotto.lnk"
    done
}
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
value_of() {  # the data of value $2 under key $1, as reg prints it
    run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# As msiexec reads it: a Unix path would pass for one of its options.
msi_path=$(run winepath -w "$msi" | tr -d '\r')
run msiexec /i "$msi_path" /qn || fail "msiexec /i exited with $?"
cmp -s "$installed/Infusotto.exe" "$program" || fail "Program Files\\Infusotto\\Infusotto.exe is not the program built"
[ "$(ls -A "$installed")" = Infusotto.exe ] || fail "Program Files\\Infusotto holds more: $(ls -A "$installed")"
find_shortcut
if [ -n "$shortcut" ]; then
    # The link names the installed program and the icon kept by the installer.
    text=$(iconv -f UTF-16LE -t UTF-8 -c <"$shortcut" | tr -c '[:print:]' '\n'; tr -c '[:print:]' '\n' <"$shortcut")
    grep -qi 'Program Files\\Infusotto\\Infusotto.exe' <<<"$text" || fail "the shortcut does not start Infusotto.exe"
    grep -qi "Installer\\\\$product_code\\\\infusotto.ico" <<<"$text" || fail "the shortcut does not show the program's icon"
    cmp -s "$prefix/drive_c/windows/Installer/$product_code/infusotto.ico" "$here/../../assets/infusotto.ico" ||
        fail "the shortcut's icon is not the program's"
else
    fail "no Start-menu shortcut Infusotto.lnk"
fi
[ "$(value_of "$uninstall_key" DisplayName)" = Infusotto ] || fail "uninstall entry: DisplayName '$(value_of "$uninstall_key" DisplayName)'"
[ "$(value_of "$uninstall_key" DisplayVersion)" = 1.0.0 ] || fail "uninstall entry: DisplayVersion '$(value_of "$uninstall_key" DisplayVersion)'"
[ "$(value_of "$uninstall_key" Publisher)" = "$publisher" ] || fail "uninstall entry: Publisher '$(value_of "$uninstall_key" Publisher)'"

# The installed program, started as the end-to-end test starts the one built.
run "$e2e" --gtest_filter='Program.SelectionWindow*' 'C:\Program Files\Infusotto\Infusotto.exe' ||
    fail "the installed program did not show its selection window"

run msiexec /x "$msi_path" /qn || fail "msiexec /x exited with $?"
[ ! -e "$installed" ] || fail "Program Files\\Infusotto is still there: $(ls -A "$installed")"
find_shortcut
[ -z "$shortcut" ] || fail "the shortcut is still there"
[ ! -e "$prefix/drive_c/windows/Installer/$product_code" ] || fail "the installer's copy of the icon is still there"
run reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
run reg query 'HKLM\Software\Infusotto' >/dev/null 2>&1 && fail "HKLM\\Software\\Infusotto is still there"
WINEPREFIX=$prefix wineserver -w || true

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
