#!/usr/bin/env bash
# A run's report is the same whatever --jobs: the lines, the JSON and the
# JUnit XML of the checks' processes one after another and eight at once
# agree byte for byte but for the times.
# Usage: check_jobs.sh WINE_RUN PREFIX SIMHOST DLL...
set -uo pipefail
# shellcheck source=tests/problems.sh
source "$(dirname "$0")/../../tests/problems.sh"
wine_run=$1 prefix=$2 simhost=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The times, in each of the three, made one word.
untimed() {
  sed -E -e '$ s/ \([0-9]+\.[0-9] s\)$/ (TIME)/' \
    -e 's/ \([0-9]+\.[0-9] s\)"/ (TIME)"/; s/"milliseconds": [0-9]+/"milliseconds": T/' \
    -e 's/ time="[0-9.]+"/ time="T"/g; s/ \([0-9]+\.[0-9] s\)(["<])/ (TIME)\1/g' "$1"
}

for dll in "$@"; do
  name=$(basename "$dll")
  for jobs in 1 8; do
    "$wine_run" "$prefix" "$simhost" --lang en --check --dll "$dll" --jobs "$jobs" \
      --json "Z:$work/$jobs.json" --junit "Z:$work/$jobs.xml" </dev/null >"$work/$jobs.txt" 2>&1
    echo $? >"$work/$jobs.status"
  done
  [[ $(<"$work/1.status") == $(<"$work/8.status") ]] ||
    problem "$name: exit status $(<"$work/1.status") one at a time, $(<"$work/8.status") eight at once"
  for kind in txt json xml; do
    [[ -s $work/1.$kind ]] || problem "$name: no $kind written"
    if ! differs=$(diff <(untimed "$work/1.$kind") <(untimed "$work/8.$kind")); then
      problem "$name: the $kind differs with eight at once:"$'\n'"$differs"
    fi
  done
done
((problems == 0)) || exit 1
echo "the same report one at a time and eight at once, for $# plug-ins"
