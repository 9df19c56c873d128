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

# The copy: scripts/ and the simulator's help in both languages and table
# of options, which scripts/demo reads.
copy=$work/tree
mkdir -p "$copy/simhost"
cp -a "$root/scripts" "$copy/"
cp "$root/simhost/help.txt" "$root/simhost/help-ja.txt" "$root/simhost/options.tsv" "$copy/simhost/"
before=$(cd "$copy" && find . | sort)

# Runs a script of the copy, in English whatever the user's language (the
# texts expected here are English); leaves its status, output and time (ms).
run() {
  local start end
  start=$(date +%s%N)
  (cd "$copy" && LC_ALL=C.UTF-8 timeout 10 "$@" </dev/null >"$work/out" 2>"$work/err")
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

# Options beyond --help that answer at once, without a build: the script and
# its arguments, the status, and the first line it writes (to standard
# output for status 0, else to standard error).
answers='
test --list|0|  setup          scripts/setup
test --only no-such-stage|2|scripts/test: no stage no-such-stage (see --help)
test --only|2|scripts/test: --only needs a stage (see --help)
test --only scripts --bad|2|scripts/test: unknown option --bad (see --help)
'
while IFS='|' read -r command want_status want_line; do
  [[ -n $command ]] || continue
  read -ra words <<<"$command"
  run "scripts/${words[0]}" "${words[@]:1}"
  ((status == want_status)) || problem "scripts/$command: status $status, expected $want_status"
  ((took < 1000)) || problem "scripts/$command took $took ms"
  out=$work/out
  ((want_status == 0)) || out=$work/err
  [[ $(head -1 "$out") == "$want_line" ]] || problem "scripts/$command: $(head -1 "$out"), expected $want_line"
done <<<"$answers"

# The number of stages the README gives is scripts/test's.
stages=$("$copy/scripts/test" --list | wc -l)
while IFS=: read -r number line; do
  said=$(grep -oE 'all [0-9]+ stages' <<<"$line" | tr -dc 0-9)
  [[ $said == "$stages" ]] || problem "README.md:$number gives $said stages, scripts/test --list $stages: $line"
done < <(grep -nE 'all [0-9]+ stages' "$root/README.md")

after=$(cd "$copy" && find . | sort)
[[ $before == "$after" ]] || problem "the scripts wrote beside themselves: $(comm -13 <(echo "$before") <(echo "$after") | head -3)"

if ((problems > 0)); then
  echo "$problems problem(s) with the scripts' --help and options" >&2
  exit 1
fi
echo "scripts: each answers --help and refuses an unknown option at once"
