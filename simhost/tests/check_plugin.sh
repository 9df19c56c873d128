#!/usr/bin/env bash
# Runs the checker (simhost --check) on a plug-in and checks its exit
# status and its lines: with status 1, exactly the checks given fail, with
# the given lines (patterns), in order; otherwise no check fails and the
# given line is among them. With "-" as the line, only the status and that
# nothing fails. With status 2 (a file the checker refuses) the line is the
# refusal it prints on its standard error. Options after the lines (each starting "--") go to the
# checker. A check's lines wrapped within 100 columns count as one.
# Usage: check_plugin.sh WINE_RUN PREFIX SIMHOST DLL STATUS LINE [LINE...] [OPTION...]
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4 want_status=$5 want_line=$6
want_fails=("$want_line")
shift 6
while (($# > 0)) && [[ $1 != --* ]]; do
  want_fails+=("$1")
  shift
done

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$wine_run" "$prefix" "$simhost" --lang en --check --dll "$dll" "$@" </dev/null >"$out" 2>"$err"
status=$?
if ((want_status == 2)); then
  refusal=$(grep -a '^simhost: ' "$err")
  # shellcheck disable=SC2053 # the expected line is a pattern
  [[ $status == 2 && $refusal == $want_line ]] && exit 0
  echo "FAIL: status $status, expected 2 and: $want_line" >&2
  echo "  got: $refusal" >&2
  exit 1
fi
failed=0
# Each check's wrapped lines as one; every line within 100 columns, every
# FAIL and WARN ended by its mend.
shown=$out
out=$(mktemp)
trap 'rm -f "$shown" "$out" "$err"' EXIT
python3 "$(dirname "$0")/report_lines.py" "$shown" >"$out" || failed=1
if ((status != want_status)); then
  echo "FAIL: exit status $status, expected $want_status" >&2
  failed=1
fi
fails=$(grep -a '^FAIL ' "$out")
if ((want_status == 1)); then
  mapfile -t got <<<"$fails"
  differ=0
  ((${#got[@]} == ${#want_fails[@]})) || differ=1
  for ((k = 0; k < ${#want_fails[@]} && differ == 0; k++)); do
    # shellcheck disable=SC2053 # the expected line is a pattern
    [[ ${got[k]} == ${want_fails[k]} ]] || differ=1
  done
  if ((differ)); then
    echo "FAIL: the failing checks differ" >&2
    printf '  expected: %s\n' "${want_fails[@]}" >&2
    echo "  got:      ${fails:-none}" >&2
    failed=1
  fi
else
  if [[ -n $fails ]]; then
    echo "FAIL: checks failed: $fails" >&2
    failed=1
  fi
  if [[ $want_line != - ]]; then
    found=0
    while IFS= read -r line; do
      # shellcheck disable=SC2053
      [[ $line == $want_line ]] && found=1
    done <"$out"
    if ((found == 0)); then
      echo "FAIL: no line like: $want_line" >&2
      failed=1
    fi
  fi
fi
((failed == 0)) || cat "$shown" >&2
exit "$failed"
