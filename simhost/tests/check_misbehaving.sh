#!/usr/bin/env bash
# Runs the simulator on a plug-in that breaks a rule and checks that the run
# fails with the given status and the given reason (a pattern).
# Usage: check_misbehaving.sh WINE_RUN PREFIX SIMHOST DLL STATUS REASON
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4 want_status=$5 want_reason=$6

err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$wine_run" "$prefix" "$simhost" --lang en --dll "$dll" --channel 3 --message hi </dev/null >/dev/null 2>"$err"
status=$?
reason=$(grep -a '^simhost: ' "$err")
failed=0
if ((status != want_status)); then
  echo "FAIL: exit status $status, expected $want_status" >&2
  failed=1
fi
# shellcheck disable=SC2053 # the expected reason is a pattern
if [[ $reason != $want_reason ]]; then
  echo "FAIL: reason differs" >&2
  echo "  expected: $want_reason" >&2
  echo "  got:      $reason" >&2
  failed=1
fi
((failed == 0)) && echo "$status: $reason"
exit "$failed"
