#!/usr/bin/env bash
# The readmes say every status a check line can show and every exit status
# of the checker, as the checker defines them (simhost/check/words/): the
# release's and the kit's readmes in both languages, and the README's tables.
# Usage: tests/release/check_readme_statuses.sh ROOT
set -uo pipefail
export LC_ALL=C.UTF-8
root=$1
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

words=$(grep -oP '\{Outcome::\w+, "\K[A-Z]+(?=")' "$root/simhost/check/words/outcome.h" | sort -u)
statuses=$(grep -oP 'inline constexpr int \w+ = \K[0-9]+' "$root/simhost/check/words/exit_status.h" | sort -un)
[[ -n $words && -n $statuses ]] || { echo "FAIL: no words or exit statuses found in simhost/check/words/" >&2; exit 1; }

for readme in readme.txt readme-en.txt kit-readme.txt kit-readme-en.txt; do
  for word in $words; do
    grep -qw "$word" "$root/release/$readme" || problem "release/$readme does not say $word"
  done
done
# The checker's exit statuses, in the list under the heading that gives
# them: each a line of two blanks, the number and its meaning.
listed() {  # file, heading
  sed -n "/^$2\$/,/^[^ ]/p" "$1" | grep -oP '^  \K[0-9](?=  )' | sort -un
}
check_statuses() {  # name, numbers
  [[ $2 == "$statuses" ]] || problem "$1 gives the exit statuses $(paste -sd ' ' <<<"$2"), not $(paste -sd ' ' <<<"$statuses")"
}
check_statuses release/readme-en.txt "$(listed "$root/release/readme-en.txt" 'Exit status:')"
check_statuses release/readme.txt "$(listed "$root/release/readme.txt" '終了コード（戻り値）:')"
# The README's tables of the checker's statuses and exit statuses.
section=$(sed -n '/^## Checking a plug-in/,/^## /p' "$root/README.md")
# shellcheck disable=SC2016 # Markdown's backquotes
shown=$(grep -oP '^\| `\K[A-Z]+(?=` \| )' <<<"$section" | sort -u)
[[ $shown == "$words" ]] || problem "the README's table of statuses gives $(paste -sd ' ' <<<"$shown"), not $(paste -sd ' ' <<<"$words")"
check_statuses "the README's table of exit statuses" "$(grep -oP '^\| \K[0-9]+(?= \| )' <<<"$section" | sort -un)"

((problems == 0)) || exit 1
echo "the readmes give the statuses $(paste -sd ' ' <<<"$words") and the exit statuses $(paste -sd ' ' <<<"$statuses")"
