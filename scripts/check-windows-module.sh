#!/usr/bin/env bash
# Checks a Windows plug-in DLL from its PE headers, as a host's loader will see it: exactly one
# export, its entry, undecorated; imports from system DLLs only (a MinGW runtime DLL would make
# LoadLibrary fail on a machine without MinGW); the version resource that Explorer shows.
#   main        the VST module, sixband.dll: its resource is the module's fixed identity,
#               "Equaliser 6 bands 12dB/octave", 1, 0, 0, 1, in every release
#   clap_entry  the CLAP plug-in, sixband.clap: its resource carries the release's version
# RELEASE is the release the resource must name: the module's comment, the CLAP file's versions.
# Usage: check-windows-module.sh DLL [ENTRY [RELEASE]]    (ENTRY main by default)
set -euo pipefail
dll=$1
entry=${2:-main}
release=${3:-}
status=0
fail() { echo "FAIL: $*"; status=1; }

# The resource as Windows tools write it: one "VALUE" or fixed-number line each.
case "$entry" in
    main)
        expected=('FILEVERSION 1, 0, 0, 1' 'PRODUCTVERSION 1, 0, 0, 1'
                  'VALUE "FileDescription", "Equaliser 6 bands 12dB/octave"'
                  'VALUE "FileVersion", "1, 0, 0, 1"' 'VALUE "ProductVersion", "1, 0, 0, 1"'
                  'VALUE "OriginalFilename", "sixband.dll"')
        [ -z "$release" ] || expected+=("VALUE \"Comments\", \"sixband $release\"") ;;
    clap_entry)
        [[ $release =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
            { echo "check-windows-module.sh: the CLAP file needs RELEASE as N.N.N, got [$release]" >&2; exit 2; }
        numbers="${BASH_REMATCH[1]}, ${BASH_REMATCH[2]}, ${BASH_REMATCH[3]}, 0"
        expected=("FILEVERSION $numbers" "PRODUCTVERSION $numbers"
                  "VALUE \"FileVersion\", \"$release\"" "VALUE \"ProductVersion\", \"$release\""
                  'VALUE "OriginalFilename", "sixband.clap"') ;;
    *)
        echo "check-windows-module.sh: no Windows plug-in has the entry [$entry]" >&2; exit 2 ;;
esac
expected+=('VALUE "CompanyName", "sixband developers"' 'VALUE "ProductName", "sixband"')

# The 32-bit MinGW tools cannot read 64-bit files.
tools=i686-w64-mingw32
i686-w64-mingw32-objdump -f "$dll" >/dev/null 2>&1 || tools=x86_64-w64-mingw32
headers=$("$tools-objdump" -p "$dll")

# The export table's name list: lines "[ordinal] name" after "[Ordinal/Name Pointer] Table".
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
               on && /^[ \t]*\[[ \t]*[0-9]+\]/ {print $NF; next}
               on && NF == 0 {on = 0}' <<<"$headers")
[ "$exports" = "$entry" ] || fail "exports are [$(echo $exports)], expected exactly [$entry]"

allowed='^(KERNEL32|msvcrt)\.dll$'
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers")
[ -n "$imports" ] || fail "no import table found"
for name in $imports; do
    grep -Eiq "$allowed" <<<"$name" || fail "imports $name, which is not a system DLL"
done

# windres reads the resource back out of the DLL and writes it as resource source.
resource=$("$tools-windres" -i "$dll" -O rc 2>&1 | sed 's/^[ \t]*//') || fail "windres cannot read the resources: $resource"
for line in "${expected[@]}"; do
    grep -Fxq "$line" <<<"$resource" || fail "the version resource lacks [$line]"
done

if [ $status -eq 0 ]; then
    echo "$dll: exports [$entry], imports [$(echo $imports)], version resource as expected${release:+ for release $release}"
fi
exit $status
