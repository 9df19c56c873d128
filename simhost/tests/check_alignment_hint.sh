#!/usr/bin/env bash
# The mend's hint on the stack's alignment rests on a rerun: the first FAIL
# or WARN of a plug-in whose crash goes away at another alignment ends with
# it ("hint"), of one that crashes at every alignment without it ("none").
# Usage: check_alignment_hint.sh WINE_RUN PREFIX SIMHOST DLL hint|none [OPTION...]
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4 want=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$wine_run" "$prefix" "$simhost" --lang en --check --dll "$dll" "$@" </dev/null >"$work/shown" 2>/dev/null
python3 "$(dirname "$0")/report_lines.py" "$work/shown" >"$work/lines" || exit 1
first=$(grep -a -m1 '^\(FAIL\|WARN\) ' "$work/lines")
mend=$(grep -a -A1 -m1 '^\(FAIL\|WARN\) ' "$work/lines" | sed -n 's/^     mend: //p')
hint="called again at another stack alignment, the same call returned: build with -mincoming-stack-boundary=2 or -mstackrealign"
got=none
[[ $mend == *"$hint"* ]] && got=hint
if [[ $first != *"crashed with exception"*"entered with ESP at "*" mod 16"* || $got != "$want" ]]; then
  echo "FAIL: expected a crash with the hint: $want; got $got" >&2
  cat "$work/shown" >&2
  exit 1
fi
echo "$got: $first"
