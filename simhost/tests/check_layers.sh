#!/usr/bin/env bash
# No file of the checker includes from a layer above its own: the order is
# the numbered list in simhost/check/LAYERS.md, the top is the folder itself.
# Nothing of the simulator includes Quobrell's own boundary/: the host's
# contract is the kit's.
# Usage: check_layers.sh [CHECK_FOLDER [SIMHOST_FOLDER]]
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=tests/problems.sh
source "$here/../../tests/problems.sh"
check=${1:-$here/../check}
simulator=${2:-$check/..}

declare -A rank
n=0
# shellcheck disable=SC2016 # the backquotes are the file's own
while read -r layer; do
  n=$((n + 1))
  rank[$layer]=$n
done < <(sed -n 's/^[0-9]\. `\([a-z_]*\)\/`.*/\1/p' "$check/LAYERS.md")
((n >= 2)) || problem "no layers read from $check/LAYERS.md"
top=$((n + 1))

for file in "$check"/*.h "$check"/*.cpp "$check"/*/*.h "$check"/*/*.cpp; do
  [[ -f $file ]] || continue
  relative=${file#"$check"/}
  own=$top
  if [[ $relative == */* ]]; then
    own=${rank[${relative%%/*}]:-}
    [[ -n $own ]] || { problem "$relative: folder not in LAYERS.md"; continue; }
  fi
  while IFS= read -r included; do
    target=$top
    if [[ $included == */* ]]; then
      target=${rank[${included%%/*}]:-}
      [[ -n $target ]] || { problem "$relative includes $included: folder not in LAYERS.md"; continue; }
    fi
    ((target <= own)) || problem "$relative includes $included, from a layer above its own"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"simhost\/check\/\([^"]*\)".*/\1/p' "$file")
  # A file of the checker names the others by their path from the root.
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+\.h"' "$file"; then
    problem "$relative includes a checker file by a bare name"
  fi
done
while IFS= read -r line; do
  problem "${line#"$simulator"/} includes Quobrell's boundary/: take the host's contract from simhost/contract.h"
done < <(grep -rEn --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' --include='*.rc' --include='*.in' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?boundary/' "$simulator")

((problems == 0)) || exit 1
echo "the checker's includes keep its $n layers' order; nothing of the simulator includes boundary/"
