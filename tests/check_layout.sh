#!/usr/bin/env bash
# The README's Layout names every folder of the sources, each on a line of
# its own ("- `folder/` — ..."), and no folder that is gone.
# Usage: tests/check_layout.sh ROOT
set -uo pipefail
root=$1
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/problems.sh"

layout=$(sed -n '/^## Layout/,/^## /p' "$root/README.md")
# shellcheck disable=SC2016 # Markdown's backquotes
named=$(grep -oP '^- `\K[^`]+/(?=` — )' <<<"$layout" | sort)
folders=$(git -C "$root" ls-files | grep / | sed 's|/[^/]*$|/|' | sort -u)
# A folder's folders of data alone are its own.
folders=$(grep -v '^tests/fuzz/corpus/.' <<<"$folders")
while read -r folder; do
  grep -qxF "$folder" <<<"$named" || problem "the README's Layout does not name $folder"
done <<<"$folders"
while read -r folder; do
  [[ -z $folder ]] || grep -qxF "$folder" <<<"$folders" || problem "the README's Layout names $folder, which holds no file"
done <<<"$named"
((problems == 0)) || exit 1
echo "the Layout names the $(wc -l <<<"$folders") folders"
