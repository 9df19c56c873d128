#!/usr/bin/env bash
# The kit's zip as an author receives it: its table (the readmes, the license
# and the simulator first, then kit/ as committed, in git's order, each
# folder an entry before its files), every kit file byte for byte the
# commit's, the readmes as written in CR LF (the Japanese one in code page
# 932), the simulator the plug-in zip's, and both templates built from the
# unpacked folder alone as its readme says, the C one checked by the
# simulator beside it.
# Usage: check_kit_zip.sh CLONE KIT_ZIP SIMHOST_EXE WINE_PREFIX
set -uo pipefail
clone=$1 zip=$2 simhost=$3 prefix=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

problem_prefix="kit zip: "
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

name=$(basename "$zip" .zip)
version=${name#Quobrell-kit-}
epoch=$(git -C "$clone" log -1 --format=%ct)
stamp=$(date -u -d "@$((epoch - epoch % 2))" +%Y%m%d.%H%M%S)
mapfile -t files < <(git -C "$clone/kit" ls-files)

expected_table=$(
  echo "drwxr-xr-x $stamp $name/"
  for file in readme.txt readme-en.txt LICENSE.txt; do echo "-rw-r--r-- $stamp $name/$file"; done
  echo "-rwxr-xr-x $stamp $name/simhost.exe"
  declare -A seen
  for file in "${files[@]}"; do
    inner=
    IFS=/ read -ra parts <<<"$file"
    for part in "${parts[@]:0:${#parts[@]}-1}"; do
      inner=$inner$part/
      [[ -n ${seen[$inner]:-} ]] || echo "drwxr-xr-x $stamp $name/$inner"
      seen[$inner]=1
    done
    mode=-rw-r--r--
    [[ $file == *.sh ]] && mode=-rwxr-xr-x
    echo "$mode $stamp $name/$file"
  done
)
table=$(TZ=UTC zipinfo -T "$zip" | awk 'NF == 8 && $1 ~ /^[-d][-r]/ { print $1, $(NF-1), $NF }')
if [[ $table != "$expected_table" ]]; then
  problem "the entries differ"
  diff <(echo "$expected_table") <(echo "$table") >&2
fi

unzip -q "$zip" -d "$work" || problem "unzip failed"
folder=$work/$name
for file in "${files[@]}"; do
  cmp -s "$folder/$file" "$clone/kit/$file" || problem "$file is not the commit's kit/$file"
done
cmp -s "$folder/simhost.exe" "$simhost" || problem "simhost.exe is not the plug-in zip's"

crlf_only() {
  local file=$1 lines crs
  lines=$(tr -cd '\n' <"$file" | wc -c)
  crs=$(tr -cd '\r' <"$file" | wc -c)
  [[ $lines -gt 0 && $crs == "$lines" && $(LC_ALL=C grep -c $'\r$' "$file") == "$lines" ]]
}
for text in readme.txt readme-en.txt LICENSE.txt; do
  crlf_only "$folder/$text" || problem "$text has a line that does not end in CR LF"
done
filled() { sed -e "s/@VERSION@/$version/g" "$1"; }
if ! iconv -f CP932 -t UTF-8 "$folder/readme.txt" >"$work/readme.utf8"; then
  problem "readme.txt is not code page 932"
elif ! cmp -s <(tr -d '\r' <"$work/readme.utf8") <(filled "$clone/release/kit-readme.txt"); then
  problem "readme.txt read as code page 932 is not release/kit-readme.txt"
fi
cmp -s <(tr -d '\r' <"$folder/readme-en.txt") <(filled "$clone/release/kit-readme-en.txt") ||
  problem "readme-en.txt is not release/kit-readme-en.txt"
LC_ALL=C grep -q '[^[:print:][:space:]]' "$folder/readme-en.txt" && problem "readme-en.txt is not ASCII"
for readme in "$work/readme.utf8" "$folder/readme-en.txt"; do
  [[ $(head -1 "$readme" | tr -d '\r') == *" $version" ]] || problem "${readme##*/}: its first line does not name version $version"
done

# Nothing outside the unpacked folder: the unit is found beside the template.
if ! FPC_WIN32=$("$clone/scripts/fpc-win32" --print-dir) "$folder/examples/pascal/build.sh" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  problem "the Pascal template does not build from the unpacked kit"
fi

if ! (cd "$folder" && cmake -S examples/c -B build -DZELVANE_WINE_PREFIX="$prefix" &&
      cmake --build build --target check) >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  problem "the C template does not build and pass the check from the unpacked kit"
fi

((problems == 0)) || exit 1
echo "$zip: $(stat -c %s "$zip") bytes, kit/ as committed, its readmes and the simulator"
