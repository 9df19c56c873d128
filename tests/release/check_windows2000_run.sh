#!/usr/bin/env bash
# The unpacked simulator under a Wine that reports Windows 2000, in a prefix
# of its own. Wine still has every newer function and flag, so this proves
# only that nothing in the program refuses to run on what the system says
# it is; the import check (simhost/tests/check_windows2000.sh) is the proof
# for the file.
# Usage: check_windows2000_run.sh ROOT UNPACKED_FOLDER
set -uo pipefail
root=$1
folder=$2
prefix=$root/build/windows/wine-win2k
work=$(mktemp -d)
trap 'rm -rf "$work"; WINEPREFIX=$prefix wineserver -k 2>/dev/null || true' EXIT

problem_prefix="Windows 2000: "
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

run() {
  (cd "$folder" && LC_ALL=C.UTF-8 "$root/cmake/wine-run" "$prefix" "$@" </dev/null >"$work/out" 2>"$work/err")
}

"$root/cmake/wine-run" "$prefix"
run reg add 'HKCU\Software\Wine' /v Version /d win2k /f || problem "cannot set the version: $(head -1 "$work/err")"
run cmd /c ver
grep -Eq 'Windows (Version )?5\.0' "$work/out" || problem "Wine does not report Windows 2000: $(tr -d '\r' <"$work/out" | grep -v '^$')"

expect() {
  local what=$1 status=$2 pattern=$3
  shift 3
  run ./simhost.exe "$@"
  local got=$?
  if ((got != status)); then
    problem "$what: exit status $got, expected $status: $(head -3 "$work/err")"
  elif ! grep -qF -- "$pattern" "$work/out" "$work/err"; then
    problem "$what: no line '$pattern' in: $(head -5 "$work/out" "$work/err")"
  fi
}
expect "the built-in board" 0 "Host: 5 telegrams delivered, 8 users scanned, 101 channels asked." \
  --message こんにちは
expect "the built-in board" 0 "  CH:42 能勢の表計算係A received from 管理人: 「こんにちは」" --message こんにちは
expect "example-board.txt, channel 7" 0 "Host: 3 telegrams delivered, 5 users scanned, 101 channels asked." \
  --board example-board.txt --channel 7 --message こんにちは
expect "--message ¥" 2 "simhost: not sent: --message holds ¥ (U+00A5), not in code page 932" \
  --message ¥

((problems == 0))
