#!/usr/bin/env bash
# A WARN leaves the checker's exit status 0 and is counted in its last
# line; with --strict it breaks: status 1, the same WARN line.
# Usage: check_strict.sh WINE_RUN PREFIX SIMHOST DLL WARN_LINE
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4 warn_line=$5

failed=0
for strict in "" --strict; do
  out=$("$wine_run" "$prefix" "$simhost" --lang en --check --dll "$dll" $strict </dev/null 2>/dev/null)
  status=$?
  # Each check's wrapped lines as one.
  out=$(python3 "$(dirname "$0")/report_lines.py" /dev/stdin <<<"$out")
  last=$(tail -1 <<<"$out")
  want_status=0 want_last="*: all * checks held; 1 warning* (*)"
  if [[ -n $strict ]]; then
    want_status=1 want_last="*: 1 of * checks broke, 1 fault (oom.create_without_memory); 1 of them a WARN, under --strict* (*)"
  fi
  problems=()
  ((status == want_status)) || problems+=("exit status $status, expected $want_status")
  # shellcheck disable=SC2053 # patterns
  [[ $last == $want_last ]] || problems+=("last line: $last")
  ! grep -aq '^FAIL ' <<<"$out" || problems+=("a check failed")
  # shellcheck disable=SC2053
  [[ $(grep -a '^WARN ' <<<"$out") == $warn_line ]] || problems+=("the WARN lines differ")
  if ((${#problems[@]} > 0)); then
    for problem in "${problems[@]}"; do
      echo "FAIL: ${strict:-without --strict}: $problem" >&2
    done
    grep -a '^WARN \|^FAIL ' <<<"$out" >&2
    failed=1
  fi
done
exit "$failed"
