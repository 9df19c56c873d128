#!/usr/bin/env bash
# What the host's loader reads from Quobrell.dll: the exports it looks up,
# the system libraries it must find, the Windows version it demands, and no
# symbols left in the file.
# Usage: check_tables.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2

problems=0
problem() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

dump=$("$objdump" -p "$dll")

# Exports, as name@ordinal in ordinal order. The name table gives each name
# its index in the address table; the ordinal is that index plus the base.
expected_exports="IsCalled@1 Call@2 Free@3 Create@4 Setup@5 Information@6 InstallInformation@7 Name@8"
base=$(awk '/^Ordinal Base/ { print $3 }' <<<"$dump")
if [[ -z $base ]]; then
  problem "no export table in $dll"
else
  named=$(awk -v base="$base" '
    /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
    inside && /^$/ { inside = 0 }
    inside && match($0, /^\t\[ *[0-9]+\] /) {
      index_ = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", index_)
      print index_ + base, substr($0, RSTART + RLENGTH)
    }' <<<"$dump" | sort -n -k1,1 | awk '{ printf "%s%s@%s", sep, $2, $1; sep = " " }')
  if [[ $named != "$expected_exports" ]]; then
    problem "exported names and ordinals differ"
    echo "  expected: $expected_exports" >&2
    echo "  found:    $named" >&2
  fi
  # An entry without a name, or one forwarded elsewhere, shows only here.
  entries=$(awk '
    /^Export Address Table -- / { inside = 1; next }
    inside && /^$/ { inside = 0 }
    inside && /\+base\[/ { print }' <<<"$dump")
  ordinals=$(awk '/\+base\[/ { s = $0; sub(/^.*\+base\[ */, "", s); sub(/\].*/, "", s); printf "%s%s", sep, s; sep = " " }' <<<"$entries")
  if [[ $ordinals != "1 2 3 4 5 6 7 8" ]]; then
    problem "the export address table holds ordinals '$ordinals', expected '1 2 3 4 5 6 7 8'"
  fi
  if grep -q "Forwarder RVA" <<<"$entries"; then
    problem "forwarded exports: $(grep "Forwarder RVA" <<<"$entries" | tr -s '\t ' ' ')"
  fi
fi

# Imports: only libraries every Windows machine has.
expected_imports="KERNEL32.dll USER32.dll msvcrt.dll"
imports=$(awk '/^\tDLL Name: / { print $3 }' <<<"$dump" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [[ $imports != "$expected_imports" ]]; then
  problem "imported libraries differ"
  echo "  expected: $expected_imports" >&2
  echo "  found:    ${imports:-none}" >&2
fi
delay=$(awk '/^Entry d / { print $3, $4 }' <<<"$dump")
if [[ $delay != "00000000 00000000" ]]; then
  problem "the file has a delay-import directory ($delay)"
fi

# The oldest Windows the host runs on.
for field in MajorOSystemVersion:4 MinorOSystemVersion:0 MajorSubsystemVersion:4 MinorSubsystemVersion:0; do
  name=${field%:*}
  want=${field#*:}
  got=$(awk -v name="$name" '$1 == name { print $2 }' <<<"$dump")
  if [[ $got != "$want" ]]; then
    problem "$name is '${got}', expected $want"
  fi
done

# Stripped: the COFF header points at no symbol table and counts none.
pe_offset=$(od -An -tu4 -j60 -N4 "$dll" | tr -d ' ')
symbol_table=$(od -An -tu4 -j$((pe_offset + 12)) -N4 "$dll" | tr -d ' ')
symbol_count=$(od -An -tu4 -j$((pe_offset + 16)) -N4 "$dll" | tr -d ' ')
if [[ $symbol_table != 0 || $symbol_count != 0 ]]; then
  problem "not stripped: the COFF header has a symbol table at $symbol_table with $symbol_count symbols"
fi

if ((problems > 0)); then
  echo "$problems problem(s) in $dll" >&2
  exit 1
fi
echo "$dll: exports, imports, versions and symbols as expected"
