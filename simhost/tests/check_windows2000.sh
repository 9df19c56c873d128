#!/usr/bin/env bash
# simhost.exe must start and work on Windows 2000, and a run under Wine
# cannot show that: Wine has every function and flag of every version. So
# the file and the sources are the proof. Every function the program
# imports must be on the list, each line naming the first Windows that has
# it by Microsoft's documentation and, for a page other than today's, its
# words quoted; no flag the list marks as newer than
# Windows 2000 may appear in the program's sources; the header must not ask
# for a Windows newer than 2000 (5.0).
# Usage: check_windows2000.sh OBJDUMP LIST PROGRAM [SOURCE_DIR...]
set -euo pipefail
objdump=$1
list=$2
program=$3
shift 3
sources=("$@")

# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/problems.sh"

# The list's lines: "import | DLL | function | first Windows | source" and
# "flag | NAME | first Windows | source".
fields() { awk -F' [|] ' -v kind="$1" '$1 == kind' "$list"; }
old_enough="^(Windows (95|98|NT|2000)|Windows XP \(the page's floor\)|the msvcrt.dll of Windows 2000)"

allowed=$(fields import | awk -F' [|] ' '{ print $2 ":" $3 }' | sort)
while IFS= read -r line; do
  IFS='|' read -r _ dll function first source <<<"${line// | /|}"
  [[ $first =~ $old_enough ]] || problem "the list allows $dll:$function, which it says came with $first"
  [[ $source == https://* || $source == http://* ]] || problem "the list gives no source for $dll:$function"
  # An archived or older page is cited with the words read there.
  [[ $source == https://learn.microsoft.com/* || $source =~ ^[^\ ]+\ \".*\"$ ]] ||
    problem "the list cites ${source%% *} for $dll:$function without the words read there"
done < <(fields import)

dump=$("$objdump" -p "$program")
imports=$(awk '
  /^\tDLL Name: / { dll = $3; next }
  /^$/ { dll = "" }
  dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll ":" $3 }' <<<"$dump" | sort -u)
[[ -n $imports ]] || problem "no imports found in $program"
unlisted=$(comm -23 <(echo "$imports") <(echo "$allowed") | tr '\n' ' ')
[[ -z $unlisted ]] ||
  problem "imports not on the list of what Windows 2000 has: ${unlisted% }"

# Newer flags, wherever the program's own sources name them.
while IFS= read -r line; do
  IFS='|' read -r _ flag first source <<<"${line// | /|}"
  [[ $source == https://* ]] || problem "the list gives no source for $flag"
  [[ $first =~ $old_enough ]] && continue
  ((${#sources[@]} > 0)) || continue
  if found=$(grep -rnw --include='*.cpp' --include='*.h' --exclude-dir=tests -- "$flag" "${sources[@]}"); then
    problem "$flag came with $first: ${found//$'\n'/; }"
  fi
done < <(fields flag)

for field in MajorOSystemVersion MajorSubsystemVersion; do
  version=$(awk -v f="$field" '$1 == f { print $2 }' <<<"$dump")
  [[ -n $version ]] && ((version <= 5)) || problem "$field is ${version:-missing}, more than 5 (Windows 2000)"
done

if ((problems > 0)); then
  exit 1
fi
echo "$(basename "$program"): $(wc -l <<<"$imports") imports, each in Windows 2000; no newer flag in the sources"
