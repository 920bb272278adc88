#!/usr/bin/env bash
# The installer under Wine, as a user runs it: installed quietly, the program and its
# Start-menu shortcut in place with an uninstall entry, the installed program showing
# its selection window; repaired after its program is deleted; replaced by a rebuild of
# the same version and by a later version, one entry in Programs and Features each time;
# then removed with nothing of it left. The rebuilds are made by the build's own command.
#   check_msi.sh PREFIX DISPLAY_STATE MSI PROGRAM E2E_TESTS PUBLISHER VERSION MSI_SCRIPT BUILD_COMMAND...
set -euo pipefail
[ $# -ge 9 ] || { echo "usage: $0 PREFIX DISPLAY_STATE MSI PROGRAM E2E_TESTS PUBLISHER VERSION MSI_SCRIPT BUILD_COMMAND..." >&2; exit 2; }
prefix=$1 state=$2 msi=$3 program=$4 e2e=$5 publisher=$6 version=$7 msi_script=$8
shift 8
build_msi=("$@")
here=$(cd "$(dirname "$0")" && pwd)
read -r DISPLAY _ <"$state"
USER=${USER:-$(id -un)}
# Wine's menu builder would copy the shortcut into this machine's own menus.
export DISPLAY WINEDLLOVERRIDES="winemenubuilder.exe=d"
run() { "$here/wine-run.sh" --prefix "$prefix" "$@"; }
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

property_of() {  # msi, name
    msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}
product_code=$(property_of "$msi" ProductCode)
[ -n "$product_code" ] || { echo "no ProductCode in $msi" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The database as Windows reads it: Western code page, Italian, the program's version.
[ "$(msiinfo export "$msi" _ForceCodepage | tr -d '\r' | awk -F'\t' 'NF == 2 { print $1 }')" = 1252 ] ||
    fail "the database's code page is not 1252"
template=$(msiinfo suminfo "$msi" | tr -d '\r' | sed -n 's/^Template: //p')
[ "$template" = "x64;1040" ] || fail "the summary's platform and language are '$template', not x64;1040"
[ "$(property_of "$msi" ProductVersion)" = "$version" ] || fail "ProductVersion '$(property_of "$msi" ProductVersion)', the build's is $version"
exe_version=$(/usr/bin/python3 -c 'import pefile, sys
pe = pefile.PE(sys.argv[1], fast_load=True); pe.parse_data_directories([2])
f = pe.VS_FIXEDFILEINFO[0]
print(f"{f.FileVersionMS >> 16}.{f.FileVersionMS & 0xFFFF}.{f.FileVersionLS >> 16}.{f.FileVersionLS & 0xFFFF}")' "$program")
file_version=$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' '$1 == "InfusottoExe" { print $5 }')
[ "$file_version" = "$exe_version" ] || fail "the File table gives Infusotto.exe version '$file_version', the program is $exe_version"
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
uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
uninstall_key="$uninstall_root\\$product_code"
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
[ "$(value_of "$uninstall_key" DisplayVersion)" = "$version" ] || fail "uninstall entry: DisplayVersion '$(value_of "$uninstall_key" DisplayVersion)'"
[ "$(value_of "$uninstall_key" Publisher)" = "$publisher" ] || fail "uninstall entry: Publisher '$(value_of "$uninstall_key" Publisher)'"

# The installed program, started as the end-to-end test starts the one built.
run "$e2e" --gtest_filter='Program.SelectionWindow*' 'C:\Program Files\Infusotto\Infusotto.exe' ||
    fail "the installed program did not show its selection window"

# Programs and Features: the entries named Infusotto.
entries() {
    run reg query "$uninstall_root" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { key = $0; sub(/.*\\/, "", key) }
        $1 == "DisplayName" && $3 == "Infusotto" { print key }'
}
one_entry() {  # what, product code, version
    local found
    found=$(entries)
    [ "$found" = "$2" ] || fail "$1: the entries are '${found//$'\n'/ }', not the one of $2"
    [ "$(value_of "$uninstall_root\\$2" DisplayVersion)" = "$3" ] || fail "$1: DisplayVersion '$(value_of "$uninstall_root\\$2" DisplayVersion)', want $3"
    cmp -s "$installed/Infusotto.exe" "$program" || fail "$1: Program Files\\Infusotto\\Infusotto.exe is not the program built"
}
one_entry "install" "$product_code" "$version"

# Repair: the program deleted, then put back. As the properties ask for it: Wine's
# msiexec takes no /f.
rm -f "$installed/Infusotto.exe"
run msiexec /i "$msi_path" REINSTALL=ALL REINSTALLMODE=amus /qn || fail "the repair exited with $?"
one_entry "repair" "$product_code" "$version"

# A rebuild of the same version, and a later version: each replaces what is there.
previous=$msi_path
for step in rebuild upgrade; do
    v=$version
    [ $step = rebuild ] || v=$(awk -F. -v OFS=. '{ $NF = $NF + 1; print }' <<<"$version")
    out="$work/Infusotto-$step.msi"
    "${build_msi[@]}" -DOUTPUT="$out" -DVERSION="$v" -P "$msi_script" >/dev/null || { fail "$step: the build failed"; continue; }
    code=$(property_of "$out" ProductCode)
    [ "$code" != "$product_code" ] || fail "$step: the same ProductCode as the installed one"
    path=$(run winepath -w "$out" | tr -d '\r')
    run msiexec /i "$path" /qn || fail "$step: msiexec /i exited with $?"
    one_entry "$step" "$code" "$v"
    product_code=$code uninstall_key="$uninstall_root\\$code" previous=$path
done

run msiexec /x "$previous" /qn || fail "msiexec /x exited with $?"
[ ! -e "$installed" ] || fail "Program Files\\Infusotto is still there: $(ls -A "$installed")"
find_shortcut
[ -z "$shortcut" ] || fail "the shortcut is still there"
[ ! -e "$prefix/drive_c/windows/Installer/$product_code" ] || fail "the installer's copy of the icon is still there"
run reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
run reg query 'HKLM\Software\Infusotto' >/dev/null 2>&1 && fail "HKLM\\Software\\Infusotto is still there"
WINEPREFIX=$prefix wineserver -w || true

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
