#!/usr/bin/env bash
# The kit readme's build lines for Windows, run here as written: in a copy of
# kit/, each line of the English readme (the Japanese one must give the same
# lines) with its compiler's Linux stand-in, and each DLL it makes passes
# the checker. Free Pascal's line runs with the cross compiler; Visual C++'s
# with clang-cl and lld-link, which take cl's and link's options, and the
# import libraries the readme's llvm-dlltool lines make from the kit's .def
# files, as the Windows SDK would give them. Delphi's line is not run: no
# Delphi here.
# Usage: check_readme_builds.sh ROOT WINE_RUN PREFIX SIMHOST
set -uo pipefail
root=$1 wine_run=$2 prefix=$3 simhost=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

commands() { grep -E '^    (fpc|dcc32|gcc|llvm-dlltool|cl) ' "$1" | sed 's/^    //'; }
english=$(commands "$root/release/kit-readme-en.txt")
japanese=$(commands "$root/release/kit-readme.txt")
[[ $english == "$japanese" ]] || problem "the two readmes give different build lines"
for compiler in fpc dcc32 gcc cl; do
  [[ $(grep -c "^$compiler " <<<"$english") == 1 ]] || problem "the readme has no single $compiler line"
done

"$root/scripts/fpc-win32" >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  echo "FAIL: no Free Pascal cross compiler" >&2
  exit 1
}
fpc=$("$root/scripts/fpc-win32" --print-dir)

kit=$work/kit
cp -r "$root/kit" "$kit"
[[ $(grep -c "^llvm-dlltool " <<<"$english") == 2 ]] || problem "the readme has not one llvm-dlltool line for each library"

while IFS= read -r line; do
  compiler=${line%% *}
  [[ $compiler == dcc32 ]] && continue
  read -ra words <<<"${line//\\//}"
  if [[ $compiler == llvm-dlltool ]]; then
    (cd "$kit" && llvm-dlltool-14 "${words[@]:1}") || problem "the line $line failed"
    continue
  fi
  case $compiler in
    fpc) run=("$fpc/ppcross386" -n "@$fpc/fpc.cfg" "${words[@]:1}") dll=examples/pascal/Whoson.dll ;;
    gcc) run=(i686-w64-mingw32-gcc "${words[@]:1}") dll=examples/c/Sample.dll ;;
    cl) run=(clang-cl-14 --target=i686-pc-windows-msvc -fuse-ld=lld "${words[@]:1}") dll=examples/c/Sample.dll ;;
  esac
  rm -f "$kit/$dll"
  if ! (cd "$kit" && "${run[@]}") >"$work/log" 2>&1 || [[ ! -f $kit/$dll ]]; then
    cat "$work/log" >&2
    problem "the $compiler line built no $dll"
    continue
  fi
  "$wine_run" "$prefix" "$simhost" --check --dll "$kit/$dll" </dev/null >"$work/check" 2>/dev/null
  status=$?
  if ((status != 0)) || grep -aqE '^(FAIL|WARN) ' "$work/check"; then
    cat "$work/check" >&2
    problem "the $compiler line's $dll: simhost --check exit status $status"
  else
    echo "$compiler: $dll, $(stat -c %s "$kit/$dll") bytes: $(tail -1 "$work/check")"
  fi
  # What the readme says of the Windows each loads on rests on these.
  i686-w64-mingw32-objdump -p "$kit/$dll" >"$work/headers"
  imports=$(awk '/DLL Name:/ { dll = toupper($3) } /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z]/ { print dll, $NF }' "$work/headers")
  if [[ $compiler == fpc ]]; then
    count=$(wc -l <<<"$imports")
    said=$(grep -A1 'runtime imports$' "$root/release/kit-readme-en.txt" | grep -o '^ *[0-9]* functions' | tr -dc 0-9)
    [[ $said == "$count" ]] || problem "the readme gives ${said:-no number of} functions the Pascal template imports, not $count"
    said=$(grep -oP 'OLEAUT32\.DLL の \K[0-9]+(?= の関数)' "$root/release/kit-readme.txt")
    [[ $said == "$count" ]] || problem "the Japanese readme gives ${said:-no number of} functions the Pascal template imports, not $count"
    said=$(tr '\n' ' ' <"$root/README.md" | grep -oP 'the \K[0-9]+(?= functions Free Pascal)')
    [[ $said == "$count" ]] || problem "README.md gives ${said:-no number of} functions Free Pascal's runtime imports, not $count"
    for function in OpenThread TryEnterCriticalSection; do
      grep -qx "KERNEL32.DLL $function" <<<"$imports" ||
        problem "the Pascal template no longer imports $function, which the readme names"
    done
  else
    [[ $(paste -sd ' ' <<<"$imports") == "KERNEL32.DLL GetProcessHeap KERNEL32.DLL HeapAlloc KERNEL32.DLL HeapFree USER32.DLL MessageBoxA" ]] ||
      problem "the $compiler line's imports differ from the readme's: $(paste -sd ' ' <<<"$imports")"
    for field in MajorOSystemVersion MajorSubsystemVersion; do
      grep -qP "^$field\t4$" "$work/headers" || problem "the $compiler line's DLL asks for another Windows than 4.0 ($field)"
    done
  fi
done <<<"$english"

((problems == 0))
