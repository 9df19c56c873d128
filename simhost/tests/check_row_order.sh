#!/usr/bin/env bash
# No verdict hangs on where its row stands: the checker and a build of it
# with the table's rows reversed give every check of each plug-in the same
# status, and the same exit status.
# Usage: check_row_order.sh WINE_RUN PREFIX SIMHOST REVERSED DLL...
set -uo pipefail
# shellcheck source=tests/problems.sh
source "$(dirname "$0")/../../tests/problems.sh"
# shellcheck disable=SC2034 # read by name, as ${!program}
wine_run=$1 prefix=$2 simhost=$3 reversed=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for dll in "$@"; do
  name=$(basename "$dll")
  for program in simhost reversed; do
    "$wine_run" "$prefix" "${!program}" --check --dll "$dll" --json "Z:$work/$program.json" \
      </dev/null >/dev/null 2>&1
    echo $? >"$work/$program.status"
  done
  [[ $(<"$work/simhost.status") == $(<"$work/reversed.status") ]] ||
    problem "$name: exit status $(<"$work/simhost.status"), reversed $(<"$work/reversed.status")"
  differs=$(python3 - "$work/simhost.json" "$work/reversed.json" <<'PY'
import json, sys
def statuses(path):
    with open(path, encoding="utf-8") as f:
        return {c["name"]: c["status"] for c in json.load(f)["checks"]}
a, b = (statuses(p) for p in sys.argv[1:3])
if len(a) < 2 or a.keys() != b.keys():
    print("the checks differ")
for name in sorted(a.keys() & b.keys()):
    if a[name] != b[name]:
        print(f"{name}: {a[name]}, reversed {b[name]}")
PY
  )
  [[ -z $differs ]] || problem "$name: $differs"
done
((problems == 0)) || exit 1
echo "the same verdicts with the rows reversed, for $# plug-ins"
