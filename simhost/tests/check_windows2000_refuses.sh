#!/usr/bin/env bash
# The Windows 2000 check must refuse what a program built the default way
# brings in (the posix threads library's Vista and XP functions), a source
# that names a flag of Vista and a list line that cites an old page without
# its words, saying what it found.
# Usage: check_windows2000_refuses.sh OBJDUMP LIST POSIX_PROGRAM
set -euo pipefail
here=$(dirname "$0")
objdump=$1
list=$2
program=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
printf 'int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, 1, b, 4, nullptr, nullptr);\n' >"$work/src/probe.cpp"

cp "$list" "$work/list.txt"
printf 'import | KERNEL32.dll | Beep | Windows 95 | https://techshelps.github.io/MSDN/beep.htm\n' >>"$work/list.txt"

if output=$(bash "$here/check_windows2000.sh" "$objdump" "$work/list.txt" "$program" "$work/src" 2>&1); then
  echo "the check passed what it must refuse:"
  echo "$output"
  exit 1
fi
expected=(
  "imports not on the list of what Windows 2000 has: .*KERNEL32.dll:GetTickCount64"
  "imports not on the list .*KERNEL32.dll:AddVectoredExceptionHandler"
  "WC_ERR_INVALID_CHARS came with Windows Vista: .*probe.cpp:1:"
  "the list cites https://techshelps.github.io/MSDN/beep.htm for KERNEL32.dll:Beep without the words read there"
)
status=0
for line in "${expected[@]}"; do
  grep -Eq "$line" <<<"$output" || { echo "no finding matching: $line"; status=1; }
done
((status == 0)) || { echo "what the check said:"; echo "$output"; }
exit "$status"
