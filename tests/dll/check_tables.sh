#!/usr/bin/env bash
# What the host's loader reads from Quobrell.dll, and what the oldest
# machine it may be loaded on needs of it: the exports it looks up, the
# system functions it must find (every one of them in Windows 95's first
# release), no directory Windows 95 refuses, no instruction newer than the
# 386, nothing that start-up code would have to run, the Windows version it
# demands, its size, and no symbols left in the file.
# Usage: check_tables.sh [--any-size] OBJDUMP DLL [OBJECT...]
#   OBJECTs are the files linked into DLL; --any-size, for a build that is
#   not optimised, leaves out the size limit alone.
set -euo pipefail
size_limit=8192
if [[ ${1:-} == --any-size ]]; then
  size_limit=
  shift
fi
objdump=$1
dll=$2
shift 2
objects=("$@")

# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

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

# Imports: the process heap and the error box, nothing else. Windows 95
# has each of them; it has no msvcrt.dll.
expected_imports="KERNEL32.dll:GetProcessHeap KERNEL32.dll:HeapAlloc KERNEL32.dll:HeapFree USER32.dll:MessageBoxA"
imports=$(awk '
  /^\tDLL Name: / { library = $3; inside = 1; next }
  inside && /^$/ { inside = 0 }
  inside && /^\t[0-9a-f]+\t/ { print library ":" $NF }' <<<"$dump" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [[ $imports != "$expected_imports" ]]; then
  unexpected=$(comm -13 <(tr ' ' '\n' <<<"$expected_imports") <(tr ' ' '\n' <<<"$imports") | tr '\n' ' ')
  missing=$(comm -23 <(tr ' ' '\n' <<<"$expected_imports") <(tr ' ' '\n' <<<"$imports") | tr '\n' ' ')
  problem "imports differ: unexpected ${unexpected:-none}; missing ${missing:-none}"
fi

# Data directories, as "Entry N RVA SIZE". Windows 95 refuses a DLL with a
# thread-local-storage directory (error 1114); a load-configuration or
# delay-import directory would mean runtime code the file must not carry.
# Without relocations the file could load only at its preferred base.
directory() {
  awk -v entry="$1" '$1 == "Entry" && $2 == entry { print $3, $4 }' <<<"$dump"
}
for absent in "9:thread-local-storage" "a:load-configuration" "d:delay-import"; do
  entry=${absent%%:*}
  what=${absent#*:}
  found=$(directory "$entry")
  if [[ $found != "00000000 00000000" ]]; then
    problem "the file has a $what directory (RVA and size: $found)"
  fi
done
if [[ $(directory 5) == "00000000 00000000" ]]; then
  problem "the file has no base relocations"
fi

# No instruction the 386 lacks: those of the 486 and later, x87 ones of the
# Pentium Pro, MMX and SSE, and the long NOPs some padding uses.
newer='^(cmov|fcmov|fcomip?|fucomip?|cmpxchg|xadd|bswap|cpuid|rdtsc|rdpmc|rdmsr|wrmsr|invd|wbinvd|invlpg|sysenter|sysexit|emms|femms|nop[wl]|[lms]fence|prefetch|clflush|fxsave|fxrstor|ldmxcsr|stmxcsr|movnti)'
newer_found=$("$objdump" -d --no-show-raw-insn "$dll" | awk -F'\t' -v newer="$newer" '
  NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {
    instruction = $2
    split(instruction, word, " ")
    if (word[1] ~ newer || instruction ~ /%[xy]?mm[0-9]/) print $1 " " instruction
  }')
if [[ -n $newer_found ]]; then
  newer_count=$(wc -l <<<"$newer_found")
  more=
  ((newer_count <= 5)) || more=" and $((newer_count - 5)) more"
  problem "instructions the 386 lacks: $(head -5 <<<"$newer_found" | tr -s '\t ' ' ' | paste -sd ';' -)$more"
fi

# Constructors and destructors would need start-up code to run them, and
# the file has none.
for object in "${objects[@]}"; do
  sections=$("$objdump" -h "$object" | awk '$2 ~ /^\.(ctors|dtors|init_array|fini_array|CRT\$X)/ { print $2 }' | paste -sd ' ' -)
  if [[ -n $sections ]]; then
    problem "$(basename "$object") has constructors or destructors to run: $sections"
  fi
done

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

# The plug-in's own code is a few KiB; a runtime creeping back in shows here.
size=$(stat -c %s "$dll")
if [[ -n $size_limit ]] && ((size > size_limit)); then
  problem "the file is $size bytes, more than $size_limit"
fi

if ((problems > 0)); then
  echo "$problems problem(s) in $dll" >&2
  exit 1
fi
echo "$dll: exports, imports, directories, instructions, versions, size ($size bytes) and symbols as expected"
