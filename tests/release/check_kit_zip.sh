#!/usr/bin/env bash
# The kit's zip as an author receives it: its table (the readmes, the license
# and the simulator first, then kit/ as committed, in git's order, each
# folder an entry before its files), every kit file byte for byte the
# commit's, the readmes as written in CR LF (the Japanese one in code page
# 932), the simulator the plug-in zip's, the cross compiler's recipe
# scripts/fpc-win32's; and the readme's own lines for Linux, run as written
# in the unpacked folder: each template copied out beside it and built (C
# and C++ by MinGW-w64, Pascal by the recipe's compiler, C by clang-cl with
# the kit's .def files) and checked with no FAIL and no WARN.
# Usage: check_kit_zip.sh CLONE KIT_ZIP SIMHOST_EXE
set -uo pipefail
clone=$1 zip=$2 simhost=$3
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
files+=(tools/fpc-win32.sh)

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
  from=kit/$file
  [[ $file != tools/fpc-win32.sh ]] || from=scripts/fpc-win32
  cmp -s "$folder/$file" "$clone/$from" || problem "$file is not the commit's $from"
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

# The readme's lines for Linux, those run as oneself ($), in order in one
# shell that starts in the unpacked folder; both readmes give the same.
readme_lines() { grep -E '^    \$ ' "$1" | sed 's/^    \$ //'; }
lines=$(readme_lines "$clone/release/kit-readme-en.txt")
[[ $lines == "$(readme_lines "$clone/release/kit-readme.txt")" ]] || problem "the two readmes give different lines for Linux"
[[ -n $lines ]] || problem "the readme gives no lines for Linux"
{
  echo 'set -e'
  while IFS= read -r line; do
    printf 'echo %q >&2\n' "== $line"
    printf 'start=$(date +%%s%%N)\n%s\n' "$line"
    echo 'echo "took $((($(date +%s%N) - start) / 1000000)) ms" >&2'
  done <<<"$lines"
} >"$work/readme.sh"
# As a newcomer's machine: no display for the message boxes a check catches,
# nothing of Quobrell's build in the environment.
if ! (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u ZELVANE_KIT -u FPC_WIN32 -u QUOBRELL_FPC_WIN32 \
      WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= bash "$work/readme.sh") >"$work/readme.log" 2>&1; then
  cat "$work/readme.log" >&2
  problem "the readme's lines for Linux fail"
fi
grep -aE '^(FAIL|WARN) ' "$work/readme.log" >&2 && problem "a template's check has a FAIL or a WARN"
# C by MinGW-w64 and by clang-cl, C++, Pascal.
held=$(grep -aoE '^[A-Za-z]+\.dll: all [0-9]+ checks held' "$work/readme.log" | sed 's/:.*//' | sort | paste -sd ' ')
[[ $held == "Memo.dll Sample.dll Sample.dll Whoson.dll" ]] || problem "the checks that held every check: ${held:-none}"
grep -aE '^== |^took ' "$work/readme.log" | paste - - | sed 's/\t/ /'

# The readme's lines for a plug-in's own CI job, in a copy of the C
# template with the kit at $KIT: they fail on a broken check and keep the
# JUnit file.
mapfile -t ci < <(grep -E '^    (cmake -S \. |ZELVANE_CHECK_OPTIONS=.*--junit)' "$clone/release/kit-readme-en.txt" | sed 's/^    //')
((${#ci[@]} == 2)) || problem "the readme gives ${#ci[@]} lines for a plug-in's CI job, not 2"
cp -r "$folder/examples/c" "$work/ci"
if ! (cd "$work/ci" && export KIT=$folder && env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all \
      bash -ec "$(printf '%s\n' "${ci[@]}")") >"$work/ci.log" 2>&1; then
  cat "$work/ci.log" >&2
  problem "the readme's lines for a CI job fail"
fi
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.find(".//testcase") is None)' \
  "$work/ci/build/check.xml" 2>/dev/null || problem "the CI job's lines kept no JUnit file with test cases"

((problems == 0)) || exit 1
echo "$zip: $(stat -c %s "$zip") bytes, kit/ as committed, its readmes and the simulator"
