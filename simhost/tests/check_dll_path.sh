#!/usr/bin/env bash
# The file named is the file run. "relative": a relative --dll names the
# file in the current folder, never a Quobrell.dll beside the simulator,
# which is a copy of the shipped one in a folder of its own, with a plug-in
# that keeps every rule beside it. "code-page": under Wine's code page 1252
# (pinned by the locale), a path the host's LoadLibraryA could not open is
# refused by name with status 2 in the checker and in a run, as is one of
# MAX_PATH bytes or more; one within the code page works.
# Usage: check_dll_path.sh WINE_RUN PREFIX SIMHOST BREAKS_EBX_DLL KEEPS_RULES_DLL relative|code-page
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 breaks=$4 keeps=$5 part=$6

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Runs the simulator with the given arguments in folder $1; sets status, out.
run() {
  local in=$1
  shift
  out=$(cd "$in" && LC_ALL=C.UTF-8 "$wine_run" "$prefix" "$@" </dev/null 2>&1)
  status=$?
}

if [[ $part == relative ]]; then
  mkdir "$folder/program" "$folder/work"
  cp "$simhost" "$folder/program/simhost.exe"
  cmp -s "$simhost" "$folder/program/simhost.exe" || fail "the copy of the simulator differs from the shipped one"
  cp "$keeps" "$folder/program/Quobrell.dll"
  cp "$breaks" "$folder/work/Quobrell.dll"
  run "$folder/work" ../program/simhost.exe --check --dll Quobrell.dll
  ((status == 1)) || fail "exit status $status, expected 1"
  [[ $(grep -a '^FAIL ' <<<"$out") == "FAIL conv.ebx_kept: Setup() changed EBX from 0xb1b1b1b1 to 0x00000000 (in fixed.setup_returns)" ]] ||
    fail "the plug-in in the current folder was not the one checked"
else
  # folder | what the simulator says of it ("" for a path that works)
  cases=(
    "日本語|its path holds 日 (U+65E5), not in this Windows's ANSI code page 1252, so the host's LoadLibraryA could not open it"
    "Ωmega|its path holds Ω (U+03A9), not in this Windows's ANSI code page 1252, so the host's LoadLibraryA could not open it"
    "Café|"
  )
  for case in "${cases[@]}"; do
    name=${case%%|*} reason=${case#*|}
    mkdir "$folder/$name"
    cp "$keeps" "$folder/$name/p.dll"
    dll="$folder/$name/p.dll"
    run "$folder" "$simhost" --lang en --check --dll "$dll"
    if [[ -n $reason ]]; then
      [[ $status == 2 && $out == "simhost: cannot check the plug-in \"$dll\": $reason" ]] ||
        fail "the checker on $name: status $status: $out"
      run "$folder" "$simhost" --lang en --dll "$dll" --channel 3 --message hi
      [[ $status == 2 && $out == "simhost: cannot load the plug-in \"$dll\": $reason" ]] ||
        fail "a run of $name: status $status: $out"
    else
      ((status == 0)) || fail "the checker on $name: status $status: $(tail -3 <<<"$out")"
    fi
  done
  # A path of MAX_PATH bytes or more, all of it in the code page.
  long="$folder/$(printf 'a%.0s' {1..120})/$(printf 'b%.0s' {1..120})"
  mkdir -p "$long"
  cp "$keeps" "$long/p.dll"
  run "$folder" "$simhost" --lang en --check --dll "$long/p.dll"
  # shellcheck disable=SC2053 # a pattern
  [[ $status == 2 && $out == "simhost: cannot check the plug-in \"$long/p.dll\": its full path takes "*" bytes, more than the 259 the host's LoadLibraryA takes" ]] ||
    fail "the checker on a long path: status $status: $out"
fi
exit "$failed"
