#!/usr/bin/env bash
# scripts/release as a sysop receives it, run in a fresh clone of the
# commit: the zip unpacked into an empty folder holds exactly its files,
# each as Windows needs it, the sums match, the simulator runs the plug-in,
# also as a telnet board, from the unpacked folder alone; the kit's zip as
# an author receives it (check_kit_zip.sh). A build/windows configured
# otherwise (MinSizeRel), a build/release left configured otherwise and
# another time zone change no byte of either; changed tracked files stop
# it, untracked ones do not matter.
# Usage: tests/release/check_release.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$root/build/windows/wine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

if ! commit=$(git -C "$root" rev-parse --verify -q HEAD); then
  echo "FAIL: $root is not a git checkout: the release is checked from a fresh clone of its commit" >&2
  exit 1
fi
clone=$work/clone
if ! { git clone -q --no-checkout "$root" "$clone" && git -C "$clone" checkout -q "$commit"; } 2>"$work/clone.log"; then
  cat "$work/clone.log" >&2
  echo "FAIL: cannot clone $root" >&2
  exit 1
fi

# A developer's build folder configured otherwise, and built: the release
# must not take it.
if ! { cmake --preset windows -S "$clone" -DCMAKE_BUILD_TYPE=MinSizeRel &&
       cmake --build "$clone/build/windows" --target quobrell_dll; } >"$work/other.log" 2>&1; then
  cat "$work/other.log" >&2
  echo "FAIL: cannot build the MinSizeRel DLL" >&2
  exit 1
fi
echo "notes" >"$clone/notes.txt"  # untracked

if ! "$clone/scripts/release" >"$work/release.log" 2>"$work/release.err"; then
  cat "$work/release.log" "$work/release.err" >&2
  echo "FAIL: scripts/release failed" >&2
  exit 1
fi
[[ ! -s $work/release.err ]] || problem "scripts/release wrote to standard error: $(head -3 "$work/release.err")"
zips=("$clone"/dist/Quobrell-[0-9]*.zip)
if [[ ${#zips[@]} != 1 || ! -f ${zips[0]} ]]; then
  echo "FAIL: scripts/release wrote no zip, or more than one: ${zips[*]}" >&2
  exit 1
fi
zip=${zips[0]}
name=$(basename "$zip" .zip)
version=${name#Quobrell-}
project_version=$(sed -n 's/^project(Quobrell VERSION \([0-9.]*\) .*/\1/p' "$clone/CMakeLists.txt")
[[ $version == "$project_version" ]] || problem "the zip is named for version $version, the project's is $project_version"
folder=$work/unpacked/$name

# The archive's own table: order, modes and every time the commit's (a zip
# keeps whole even seconds, in UTC here).
epoch=$(git -C "$clone" log -1 --format=%ct)
stamp=$(date -u -d "@$((epoch - epoch % 2))" +%Y%m%d.%H%M%S)
expected_table="drwxr-xr-x $stamp $name/
-rwxr-xr-x $stamp $name/Quobrell.dll
-rw-r--r-- $stamp $name/readme.txt
-rw-r--r-- $stamp $name/readme-en.txt
-rw-r--r-- $stamp $name/LICENSE.txt
-rwxr-xr-x $stamp $name/simhost.exe
-rw-r--r-- $stamp $name/example-board.txt
-rw-r--r-- $stamp $name/BUILDINFO.txt"
table=$(TZ=UTC zipinfo -T "$zip" | awk 'NF == 8 && $1 ~ /^[-d][-r]/ { print $1, $(NF-1), $NF }')
if [[ $table != "$expected_table" ]]; then
  problem "the zip's entries differ"
  diff <(echo "$expected_table") <(echo "$table") >&2
fi

mkdir -p "$work/unpacked"
if ! unzip -q "$zip" -d "$work/unpacked"; then
  problem "unzip failed on $zip"
fi
files=$(cd "$work/unpacked" && find . -mindepth 1 | LC_ALL=C sort)
expected_files="./$name
./$name/BUILDINFO.txt
./$name/LICENSE.txt
./$name/Quobrell.dll
./$name/example-board.txt
./$name/readme-en.txt
./$name/readme.txt
./$name/simhost.exe"
if [[ $files != "$expected_files" ]]; then
  problem "the unpacked files differ"
  diff <(echo "$expected_files") <(echo "$files") >&2
fi

# The windows preset's files, as the tests build them, when the tests'
# build holds the same commit; never the other build's.
for binary in Quobrell.dll simhost.exe; do
  cmp -s "$folder/$binary" "$clone/build/release/$binary" || problem "$binary is not build/release's"
done
if git -C "$root" diff --quiet HEAD -- && [[ -f $root/build/windows/Quobrell.dll ]]; then
  for binary in Quobrell.dll simhost.exe; do
    cmp -s "$folder/$binary" "$root/build/windows/$binary" ||
      problem "$binary differs from the windows preset's build/windows/$binary (if that is up to date)"
  done
else
  echo "note: no build/windows here of the commit's files: the zip is not compared with it" >&2
fi
cmp -s "$folder/Quobrell.dll" "$clone/build/windows/Quobrell.dll" &&
  problem "the MinSizeRel build gives the zip's DLL too: its run shows nothing"

# Every line ends in CR LF, the last one too; no CR elsewhere.
crlf_only() {
  local file=$1 lines crs crlfs
  lines=$(tr -cd '\n' <"$file" | wc -c)
  crs=$(tr -cd '\r' <"$file" | wc -c)
  crlfs=$(LC_ALL=C grep -c $'\r$' "$file")
  [[ $lines -gt 0 && $crs == "$lines" && $crlfs == "$lines" && $(tail -c1 "$file" | od -An -tx1) == " 0a" ]]
}
for text in readme.txt readme-en.txt LICENSE.txt example-board.txt BUILDINFO.txt; do
  crlf_only "$folder/$text" || problem "$text has a line that does not end in CR LF"
done

# What Notepad shows is what was written, the version and sum filled in.
dll_sha256=$(sha256sum <"$folder/Quobrell.dll" | cut -d' ' -f1)
filled() { sed -e "s/@VERSION@/$version/g" -e "s/@DLL_SHA256@/$dll_sha256/g" "$1"; }
if ! iconv -f CP932 -t UTF-8 "$folder/readme.txt" >"$work/readme.utf8"; then
  problem "readme.txt is not code page 932"
elif ! cmp -s <(tr -d '\r' <"$work/readme.utf8") <(filled "$clone/release/readme.txt"); then
  problem "readme.txt read as code page 932 is not release/readme.txt"
fi
if LC_ALL=C grep -q '[^[:print:][:space:]]' "$folder/readme-en.txt"; then
  problem "readme-en.txt is not ASCII: $(LC_ALL=C grep -n '[^[:print:][:space:]]' "$folder/readme-en.txt" | head -1)"
fi
cmp -s <(tr -d '\r' <"$folder/readme-en.txt") <(filled "$clone/release/readme-en.txt") ||
  problem "readme-en.txt is not release/readme-en.txt"
cmp -s <(tr -d '\r' <"$folder/LICENSE.txt") "$clone/LICENSE" || problem "LICENSE.txt is not LICENSE"
for readme in "$work/readme.utf8" "$folder/readme-en.txt"; do
  label=${readme##*/}
  [[ $(head -1 "$readme" | tr -d '\r') == "Quobrell $version" ]] ||
    problem "$label: its first line does not name version $version"
  grep -q "^$version  " "$readme" || problem "$label: its changes say nothing of $version"
  grep -q "^  $dll_sha256"$'\r'"\$" "$readme" || problem "$label: does not give the DLL's SHA-256"
  grep -q "@[A-Z_0-9]*@" "$readme" && problem "$label: a placeholder is left: $(grep -o "@[A-Z_0-9]*@" "$readme" | head -1)"
done

# How it was built, in ASCII: the commit it holds, and the versions of the
# tools that made it.
info=$folder/BUILDINFO.txt
if LC_ALL=C grep -q '[^[:print:][:space:]]' "$info"; then
  problem "BUILDINFO.txt is not ASCII: $(LC_ALL=C grep -n '[^[:print:][:space:]]' "$info" | head -1)"
fi
grep -qx "Commit: *$commit"$'\r' "$info" || problem "BUILDINFO.txt does not name commit $commit"
for tool in Compiler Simulator Binutils MinGW-w64 CMake Python; do
  grep -q "^$tool: .*[0-9]" "$info" || problem "BUILDINFO.txt gives no version for $tool"
done
cmake_version=$(cmake --version | head -1 | sed 's/^cmake version //')
grep -q "^CMake: *$cmake_version " "$info" || problem "BUILDINFO.txt does not give CMake $cmake_version"
python_version=$(/usr/bin/python3 --version | sed 's/^Python //')
grep -q "^Python: *$python_version " "$info" || problem "BUILDINFO.txt does not give Python $python_version"

if ! (cd "$clone/dist" && sha256sum --quiet -c SHA256SUMS); then
  problem "sha256sum -c SHA256SUMS failed"
fi
kit_zip=$clone/dist/Quobrell-kit-$version.zip
[[ $(awk '{ print $2 }' "$clone/dist/SHA256SUMS" | paste -sd ' ') == "$name.zip ${kit_zip##*/}" ]] ||
  problem "SHA256SUMS does not list exactly $name.zip and ${kit_zip##*/}"


# The simulator from the unpacked folder, which holds nothing else: it loads
# the DLL beside it. Wine's background processes start with their output
# elsewhere, as scripts/demo does, unless a server already runs.
"$root/cmake/wine-run" "$prefix"
if WINEPREFIX=$prefix wineserver -p30 >/dev/null 2>&1; then
  "$root/cmake/wine-run" "$prefix" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
run_unpacked() {
  local dir=$1
  shift
  (cd "$dir" && LC_ALL=C.UTF-8 "$root/cmake/wine-run" "$prefix" ./simhost.exe "$@" \
    </dev/null >"$work/out" 2>"$work/err")
}
expect_run() {
  local what=$1 expected=$2
  shift 2
  run_unpacked "$folder" "$@"
  local status=$?
  if ((status != 0)); then
    problem "$what: exit status $status: $(head -3 "$work/err")"
    return
  fi
  # Z:\...\Quobrell-1.00\Quobrell.dll, the unpacked file.
  local dll
  dll=$(sed -n 's/^Plug-in: *//p' "$work/out")
  [[ ${dll//\\//} == "Z:$folder/Quobrell.dll" ]] || problem "$what: loaded '$dll', not the unpacked DLL"
  local got
  got=$(grep -E '^\| CH:|^Host: ' "$work/out")
  if [[ $got != "$expected" ]]; then
    problem "$what: the run differs"
    diff <(echo "$expected") <(echo "$got") >&2
  fi
}
expect_run "simhost --message こんにちは" "| CH:0 管理人(SYSOP)さんに電報を送信しました。
| CH:3 Taro(T0003)さんに電報を送信しました。
| CH:9 花子(H0009)さんに電報を送信しました。
| CH:42 能勢の表計算係A(N0042)さんに電報を送信しました。
| CH:100 百太郎(Z0100)さんに電報を送信しました。
Host: 5 telegrams delivered, 8 users scanned, 101 channels asked." --message こんにちは
expect_run "simhost --board example-board.txt --channel 7" "| CH:1 オペレーター(OPERATOR)さんに電報を送信しました。
| CH:7 Taro(T0001)さんに電報を送信しました。
| CH:12 鈴木花子(U0012)さんに電報を送信しました。
Host: 3 telegrams delivered, 5 users scanned, 101 channels asked." --board example-board.txt --channel 7 --message 今晩は

# The readme's own steps 2 and 3 of installing, in each language, as the
# sysop types them in the unpacked folder; each says how its success looks.
install_lines() {  # README: the indented simhost lines of its installing steps
  awk '/^-+$/ { section = previous } { previous = $0 }
       section ~ /^(導入の手順|Installing)$/ && /^     simhost / { sub(/^ +/, ""); print }' "$1"
}
for readme in "$clone/release/readme.txt" "$clone/release/readme-en.txt"; do
  mapfile -t steps < <(install_lines "$readme")
  ((${#steps[@]} == 2)) || problem "${readme##*/}: its installing steps give ${#steps[@]} simhost lines, not 2"
  for step in "${steps[@]}"; do
    read -ra words <<<"$step"
    run_unpacked "$folder" "${words[@]:1}"
    status=$?
    case ${words[1]} in
      --check) expected='^Quobrell\.dll: all [0-9]+ checks held' ;;
      *) expected='^Host: ' ;;
    esac
    ((status == 0)) && grep -qE "$expected" "$work/out" ||
      problem "${readme##*/}: '$step' in the unpacked folder: exit status $status, no line like $expected"
  done
done

if [[ -f $kit_zip ]]; then
  bash "$root/tests/release/check_kit_zip.sh" "$clone" "$kit_zip" "$folder/simhost.exe" ||
    problems=$((problems + 1))
else
  problem "scripts/release wrote no ${kit_zip##*/}"
fi

bash "$root/tests/release/check_windows2000_run.sh" "$root" "$folder" || problems=$((problems + 1))

# The board from the unpacked folder: a telnet user runs the DLL beside the
# program, and Ctrl+C ends it.
LC_ALL=C.UTF-8 python3 "$root/simhost/tests/serve_test.py" quobrell_beside_it "$root/cmake/wine-run" "$prefix" \
  ./simhost.exe "$folder" >"$work/serve.log" 2>&1 ||
  problem "simhost --serve 0 from the unpacked folder: $(tail -5 "$work/serve.log")"

# Without the DLL beside it, it has nothing to load: so it took the one there.
cp -r "$folder" "$work/without-dll"
rm "$work/without-dll/Quobrell.dll"
run_unpacked "$work/without-dll" --message x
status=$?
((status == 1)) && grep -q '^simhost: ' "$work/err" ||
  problem "simhost without the DLL beside it: exit status $status, expected 1 and a reason: $(head -3 "$work/err")"

# Again with no build/windows at all, a build/release left configured
# otherwise, another time zone and inputs touched since: the same bytes.
first=$(sha256sum <"$zip")
kit_first=$(sha256sum <"$kit_zip" 2>/dev/null)
rm -rf "$clone/build/windows"
cmake --preset windows -S "$clone" -B "$clone/build/release" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null 2>&1 ||
  problem "cannot configure build/release otherwise"
touch "$clone/release/readme.txt" "$clone/release/readme-en.txt" "$clone/LICENSE" "$clone/simhost/example-board.txt" \
  "$clone/release/kit-readme.txt" "$clone/kit/ZelvanePlugin.pas"
if ! TZ=Asia/Tokyo "$clone/scripts/release" >"$work/release.log" 2>&1; then
  cat "$work/release.log" >&2
  problem "scripts/release failed the second time"
elif [[ $(sha256sum <"$zip") != "$first" ]]; then
  problem "a second run of scripts/release gave other bytes"
elif [[ $(sha256sum <"$kit_zip") != "$kit_first" ]]; then
  problem "a second run of scripts/release gave other bytes of the kit's zip"
fi

# A tracked file changed, staged or not: one line naming them, no zip.
printf 'x\n' >>"$clone/LICENSE"
git -C "$clone" add LICENSE
printf 'x\n' >>"$clone/README.md"
"$clone/scripts/release" >"$work/release.log" 2>"$work/release.err"
status=$?
((status == 1)) || problem "scripts/release with changed tracked files: exit status $status, expected 1"
[[ $(cat "$work/release.err") == "scripts/release: tracked files differ from the commit, commit or undo first: LICENSE README.md" ]] ||
  problem "scripts/release with changed tracked files said: $(cat "$work/release.err")"
[[ $(sha256sum <"$zip") == "$first" ]] || problem "scripts/release with changed tracked files touched the zip"

if ((problems > 0)); then
  echo "$problems problem(s) in $zip" >&2
  exit 1
fi
echo "$zip: $(stat -c %s "$zip") bytes, its files, texts, sums and simulator run as expected"
