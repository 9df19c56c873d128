#!/usr/bin/env bash
# Nothing a check's process starts outlives the checker: a plug-in that
# starts the program it runs in again, waiting for ever, leaves no process
# once the checker has ended. One left over is ended here, by its id.
# Usage: check_nothing_outlives.sh WINE_RUN PREFIX SIMHOST DLL
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4

"$wine_run" "$prefix" "$simhost" --check --dll "$dll" </dev/null >/dev/null 2>&1
sleep 1
name=$(basename "$dll")
mapfile -t left < <(pgrep -f -- "--check-one fixed.setup_returns --dll .*$name")
if ((${#left[@]} > 0)); then
  echo "FAIL: ${#left[@]} process(es) of the plug-in's outlived the checker" >&2
  kill "${left[@]}" 2>/dev/null
  exit 1
fi
echo "no process outlived the checker"
