#!/usr/bin/env bash
# The kit readme's build lines for Windows, run here as written: in a copy of
# kit/, each line of the English readme (the Japanese one must give the same
# lines) with its compiler's Linux stand-in, and each DLL it makes passes
# the checker. Free Pascal's line runs with the cross compiler; Visual C++'s
# with clang-cl and lld-link, which take cl's and link's options, and import
# libraries made from the functions the template calls, as the Windows SDK
# would give them. Delphi's line is not run: no Delphi here.
# Usage: check_readme_builds.sh ROOT WINE_RUN PREFIX SIMHOST
set -uo pipefail
root=$1 wine_run=$2 prefix=$3 simhost=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

problems=0
problem() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

commands() { grep -E '^    (fpc|dcc32|gcc|cl) ' "$1" | sed 's/^    //'; }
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
printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetProcessHeap@0\n  HeapAlloc@12\n  HeapFree@12\n' >"$work/kernel32.def"
printf 'LIBRARY user32.dll\nEXPORTS\n  MessageBoxA@16\n' >"$work/user32.def"
for lib in kernel32 user32; do
  llvm-dlltool-14 -m i386 -k -d "$work/$lib.def" -l "$kit/$lib.lib" || problem "llvm-dlltool: no $lib.lib"
done

while IFS= read -r line; do
  compiler=${line%% *}
  [[ $compiler == dcc32 ]] && continue
  read -ra words <<<"${line//\\//}"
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
done <<<"$english"

((problems == 0))
