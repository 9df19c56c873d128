#!/usr/bin/env bash
# The kit's Pascal unit and its C header give the same records: a probe of
# each, both made from the header's records and numbers (make_probes.py),
# prints every size, offset and number, and the lists must be the same.
# The header as C89 and as C++, with MinGW; the unit with Free Pascal.
# Usage: check_probes.sh ROOT WINE_RUN PREFIX GCC GXX
set -uo pipefail
root=$1 wine_run=$2 prefix=$3 gcc=$4 gxx=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/fpc-win32" >"$work/setup.log" 2>&1 || {
  cat "$work/setup.log" >&2
  echo "FAIL: no Free Pascal cross compiler" >&2
  exit 1
}
fpc=$("$root/scripts/fpc-win32" --print-dir)
python3 "$here/make_probes.py" "$root/kit/zelvane_plugin.h" "$work" >/dev/null || {
  echo "FAIL: cannot make the probes from the header" >&2
  exit 1
}

build() {
  local what=$1
  shift
  if ! "$@" >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "FAIL: cannot build the $what probe" >&2
    exit 1
  fi
}
build Pascal "$fpc/ppcross386" -n "@$fpc/fpc.cfg" -vew -Fu"$root/kit" -FU"$work" -FE"$work" "$work/probe_pascal.pas"
build C89 "$gcc" -std=c89 -pedantic -Wall -Wextra -Werror -I"$root/kit" "$work/probe_c.c" -o "$work/probe_c89.exe"
build C++ "$gxx" -x c++ -std=c++11 -pedantic -Wall -Wextra -Werror -I"$root/kit" "$work/probe_c.c" -o "$work/probe_cxx.exe" -static

# Every line the C probe is written to print: a probe that printed nothing,
# or stopped halfway, never agrees by accident.
expected=$(grep -c '^ *put("' "$work/probe_c.c")
failed=0
for probe in probe_pascal probe_c89 probe_cxx; do
  if ! "$wine_run" "$prefix" "$work/$probe.exe" </dev/null 2>/dev/null | tr -d '\r' >"$work/$probe.txt"; then
    echo "FAIL: $probe exited with an error" >&2
    failed=1
  fi
  lines=$(wc -l <"$work/$probe.txt")
  if ((lines != expected)); then
    echo "FAIL: $probe printed $lines lines, not $expected" >&2
    failed=1
  fi
done
for probe in probe_c89 probe_cxx; do
  if ! diff "$work/probe_pascal.txt" "$work/$probe.txt" >"$work/diff"; then
    echo "FAIL: the Pascal unit (<) and the C header as ${probe#probe_} (>) differ:" >&2
    cat "$work/diff" >&2
    failed=1
  fi
done
((failed == 0)) && echo "the unit and the header agree on $expected sizes, offsets and numbers"
exit "$failed"
