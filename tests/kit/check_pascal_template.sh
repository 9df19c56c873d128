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

problems=0
problem() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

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
grep -aE '^(FAIL|WARN) ' "$work/check" >&2 && problem "simhost --check failed or warned"
tail -1 "$work/check" | grep -aq '^Whoson.dll: all [0-9]* checks held' ||
  problem "simhost --check ended: $(tail -1 "$work/check")"
((problems == 0)) || cat "$work/check" >&2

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
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  IFS='|' read -r target message channel <<<"${cases[i]}"
  expected=${cases[i + 1]}
  printf '%s\n%s\n' "$target" "$message" >"$work/replies"
  LC_ALL=C.UTF-8 "$wine_run" "$prefix" "$simhost" --dll "$dll" --channel "$channel" \
    <"$work/replies" >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  got=$(grep -aE '^\| (Sent|Nobody)|^Telegrams|^  CH:' "$work/out.txt")
  if ((status != 0)) || [[ $got != "$expected" ]]; then
    problem "the run for CH:$channel sending to '$target' (exit status $status) differs"
    diff <(echo "$expected") <(echo "$got") >&2
    head -3 "$work/err.txt" >&2
  fi
done

((problems == 0)) || exit 1
echo "$dll: $(stat -c %s "$dll") bytes, every check held, the runs as expected"
