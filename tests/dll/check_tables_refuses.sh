#!/usr/bin/env bash
# The table check run on a DLL built the ordinary way must fail, and say
# for each thing it refuses what it found.
# Usage: check_tables_refuses.sh OBJDUMP PROBE_DLL PROBE_OBJECT
set -euo pipefail
here=$(dirname "$0")

if output=$(bash "$here/check_tables.sh" "$@" 2>&1); then
  echo "the check passed a DLL it must refuse:"
  echo "$output"
  exit 1
fi

expected=(
  "imports differ: unexpected .*msvcrt.dll:"
  "missing .*KERNEL32.dll:HeapAlloc"
  "a thread-local-storage directory"
  "instructions the 386 lacks: .*cmov"
  "tables_probe.cpp.obj has constructors or destructors to run: .ctors"
  "the file is [0-9]+ bytes, more than 8192"
)
status=0
for line in "${expected[@]}"; do
  if ! grep -Eq "$line" <<<"$output"; then
    echo "no finding matching: $line"
    status=1
  fi
done
if ((status != 0)); then
  echo "what the check said:"
  echo "$output"
  exit 1
fi
echo "the check refuses the ordinary DLL on every count"
