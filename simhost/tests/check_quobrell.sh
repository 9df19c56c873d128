#!/usr/bin/env bash
# Runs the checker on Quobrell.dll beside the simulator, as a sysop would,
# and compares the whole output with the expected one but for the time.
# Usage: check_quobrell.sh WINE_RUN PREFIX SIMHOST EXPECTED
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 expected=$4

out=$(mktemp)
trap 'rm -f "$out"' EXIT
SIMHOST_DEFAULT_DLL=Quobrell.dll "$wine_run" "$prefix" "$simhost" --lang en --check </dev/null >"$out" 2>/dev/null
status=$?
sed -i -E '$ s/ \([0-9]+\.[0-9] s\)$/ (TIME)/' "$out"
failed=0
python3 "$(dirname "$0")/report_lines.py" "$out" >/dev/null || failed=1
if ((status != 0)); then
  echo "FAIL: exit status $status, expected 0" >&2
  failed=1
fi
if ! diff -u "$expected" "$out" >&2; then
  failed=1
fi
exit "$failed"
