#!/usr/bin/env bash
# A Pascal author's mistake, proved by Free Pascal: the case's .dpr built as
# the kit builds its Pascal template (scripts/fpc-win32, then the kit's
# build.sh), then checked. The checker must exit with the status given, its
# first FAIL or WARN must match the line and the mend given (patterns), and
# the one fault may show at most three FAIL or WARN lines.
# Usage: check_mistake.sh ROOT WINE_RUN PREFIX SIMHOST CASE STATUS LINE MEND
set -uo pipefail
root=$1 wine_run=$2 prefix=$3 simhost=$4 case=$5 want_status=$6 want_line=$7 want_mend=$8
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build.sh takes the one .dpr beside it, and the units there.
mkdir "$work/src"
cp "$root/kit/examples/pascal/build.sh" "$here/$case.dpr" "$here/MistakeBase.pas" "$work/src/"
if ! "$root/scripts/fpc-win32" >"$work/log" 2>&1 ||
   ! FPC_WIN32=$("$root/scripts/fpc-win32" --print-dir) ZELVANE_KIT=$root/kit "$work/src/build.sh" "$work/out" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "FAIL: $case.dpr did not build" >&2
  exit 1
fi

"$wine_run" "$prefix" "$simhost" --lang en --check --dll "$work/out/$case.dll" </dev/null >"$work/shown" 2>/dev/null
status=$?
failed=0
python3 "$root/simhost/tests/report_lines.py" "$work/shown" >"$work/lines" || failed=1
if ((status != want_status)); then
  echo "FAIL: exit status $status, expected $want_status" >&2
  failed=1
fi
broke=$(grep -ac '^\(FAIL\|WARN\) ' "$work/lines")
first=$(grep -a -m1 '^\(FAIL\|WARN\) ' "$work/lines")
mend=$(grep -a -A1 -m1 '^\(FAIL\|WARN\) ' "$work/lines" | sed -n 's/^     mend: //p')
# shellcheck disable=SC2053 # the expected line and mend are patterns
if [[ $first != $want_line || $mend != $want_mend ]]; then
  echo "FAIL: the first FAIL or WARN differs" >&2
  printf '  expected: %s\n            mend: %s\n' "$want_line" "$want_mend" >&2
  printf '  got:      %s\n            mend: %s\n' "$first" "$mend" >&2
  failed=1
fi
if ((broke > 3)); then
  echo "FAIL: $broke FAIL or WARN lines for one fault, over 3" >&2
  failed=1
fi
((failed == 0)) || cat "$work/shown" >&2
((failed == 0)) && echo "$case: $first"
exit "$failed"
