#!/usr/bin/env bash
# The Pascal template as an author gets it: kit/examples/pascal/build.sh
# builds it with Free Pascal, the same bytes again from another folder, the
# checker finds nothing to fail or warn about, and in the simulator it sends what the user typed, cut to 100 bytes
# at a character's edge, to the channel the user chose.
# Usage: check_pascal_template.sh ROOT WINE_RUN PREFIX SIMHOST
set -uo pipefail
root=$1 wine_run=$2 prefix=$3 simhost=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/kit/template_checks.sh
source "$root/tests/kit/template_checks.sh"

if ! "$root/scripts/fpc-win32" >"$work/log" 2>&1 ||
   ! FPC_WIN32=$("$root/scripts/fpc-win32" --print-dir) "$root/kit/examples/pascal/build.sh" "$work/out" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "FAIL: kit/examples/pascal/build.sh failed" >&2
  exit 1
fi
dll=$work/out/Whoson.dll

# From a copy in a folder with a blank in its name, at another time: the
# same bytes.
mkdir "$work/another kit"
cp -r "$root/kit/." "$work/another kit/"
sleep 1
if ! FPC_WIN32=$("$root/scripts/fpc-win32" --print-dir) "$work/another kit/examples/pascal/build.sh" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  problem "build.sh failed in a folder with a blank in its name"
elif ! cmp -s "$dll" "$work/another kit/examples/pascal/Whoson.dll"; then
  problem "a build in another folder gave other bytes"
fi

"$wine_run" "$prefix" "$simhost" --check --dll "$dll" </dev/null >"$work/check" 2>/dev/null
status=$?
((status == 0)) || problem "simhost --check: exit status $status"
checked "$dll" "$work/check"

# Each case: the reply to the channel prompt, to the message prompt, the
# invoking channel; then what the user sees at the end and which telegrams
# arrive. 49 full-width characters after the "a": the 50th would end at
# byte 101.
long=a$(printf 'あ%.0s' {1..60})
cut=a$(printf 'あ%.0s' {1..49})
cases=(
  "3|$long|0" "| Sent to CH:3.
Telegrams:
  CH:3 Taro received from 管理人: 「$cut」"
  "100|今晩は|9" "| Sent to CH:100.
Telegrams:
  CH:100 百太郎 received from 花子: 「今晩は」"
  "50||9" "| Nobody is online on that channel.
Telegrams: none"
  "||3" "Telegrams: none"
)
template_runs "$dll"

((problems == 0)) || exit 1
echo "$dll: $(stat -c %s "$dll") bytes, every check held, the runs as expected"
