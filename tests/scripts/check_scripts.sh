#!/usr/bin/env bash
# Every script in scripts/ answers --help and refuses an option it does not
# know before it does anything: each runs from a copy of scripts/ with
# nothing else beside it but what its help reads, and must return within a
# second, write nothing there and say what it is asked.
# Usage: tests/scripts/check_scripts.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

# A script, and what it does with an option it does not know: "refuses"
# (status 2, one line naming it), or "passes" it on to the program it runs,
# which refuses it in turn (and needs a build to do so).
cases='
analyse  refuses
bench    refuses
demo     passes
fuzz     refuses
fpc-win32 refuses
new-plugin refuses
release  refuses
setup    refuses
test     refuses
'

# Every script has its row, so that a new one is checked too.
for script in "$root"/scripts/*; do
  name=${script##*/}
  grep -qE "^$name +" <<<"$cases" || problem "scripts/$name has no row in $0"
done

# The copy: scripts/ and the simulator's help and table of options, which
# scripts/demo reads.
copy=$work/tree
mkdir -p "$copy/simhost"
cp -a "$root/scripts" "$copy/"
cp "$root/simhost/help.txt" "$root/simhost/options.tsv" "$copy/simhost/"
before=$(cd "$copy" && find . | sort)

# Runs a script of the copy; leaves its status, output and time (ms).
run() {
  local start end
  start=$(date +%s%N)
  (cd "$copy" && timeout 10 "$@" </dev/null >"$work/out" 2>"$work/err")
  status=$?
  end=$(date +%s%N)
  took=$(((end - start) / 1000000))
}

while read -r name unknown; do
  [[ -n $name ]] || continue
  for help in --help -h; do
    run "scripts/$name" "$help"
    ((status == 0)) || problem "scripts/$name $help: status $status: $(head -1 "$work/err")"
    ((took < 1000)) || problem "scripts/$name $help took $took ms: something more than its help ran"
    [[ ! -s $work/err ]] || problem "scripts/$name $help wrote to standard error: $(head -1 "$work/err")"
    [[ $(head -1 "$work/out") == "Usage: scripts/$name"* ]] ||
      problem "scripts/$name $help: the first line is not its usage: $(head -1 "$work/out")"
    grep -q '^Exit status' "$work/out" || problem "scripts/$name $help names no exit status"
    [[ $help == -h ]] || grep -qiE '\btakes?\b.*\b([0-9]+ (s|min)|seconds?|minutes?)\b' "$work/out" ||
      problem "scripts/$name --help says nothing of how long it takes"
    wide=$(awk 'length($0) > 79' "$work/out")
    [[ -z $wide ]] || problem "scripts/$name $help: lines wider than 79 columns: $wide"
  done
  if [[ $unknown == refuses ]]; then
    for bad in --no-such-option -q; do
      run "scripts/$name" "$bad"
      ((status == 2)) || problem "scripts/$name $bad: status $status, expected 2"
      ((took < 1000)) || problem "scripts/$name $bad took $took ms: it did something before refusing"
      [[ ! -s $work/out ]] || problem "scripts/$name $bad wrote to standard output: $(head -1 "$work/out")"
      [[ $(cat "$work/err") == "scripts/$name: unknown option $bad (see --help)" ]] ||
        problem "scripts/$name $bad: $(cat "$work/err")"
    done
  fi
done <<<"$cases"

after=$(cd "$copy" && find . | sort)
[[ $before == "$after" ]] || problem "the scripts wrote beside themselves: $(comm -13 <(echo "$before") <(echo "$after") | head -3)"

if ((problems > 0)); then
  echo "$problems problem(s) with the scripts' --help and options" >&2
  exit 1
fi
echo "scripts: each answers --help and refuses an unknown option at once"
