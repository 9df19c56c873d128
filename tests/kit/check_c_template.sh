#!/usr/bin/env bash
# The C template as authors build it: by MinGW GCC through its CMake project
# (zelvane_add_plugin), by clang in MSVC mode with lld-link, and once more as
# scripts/new-plugin makes it, built and checked by its own `check` target.
# Each DLL holds what the loader and the oldest Windows need of it (the
# tables Quobrell.dll is held to), passes simhost --check with no FAIL and
# no WARN, and the two template builds send in the simulator what the user
# typed, cut to 100 bytes at a character's edge, to the channel chosen.
# Usage: check_c_template.sh ROOT WINE_RUN PREFIX SIMHOST
set -uo pipefail
root=$1 wine_run=$2 prefix=$3 simhost=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/kit/template_checks.sh
source "$root/tests/kit/template_checks.sh"
quietly() {  # WHAT COMMAND...: its output only when it fails
  local what=$1
  shift
  "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; problem "$what failed"; return 1; }
}

tables() {  # DLL
  bash "$root/tests/dll/check_tables.sh" i686-w64-mingw32-objdump "$1" >/dev/null || problem "the tables of $1"
}

# Each case: the reply to the channel prompt, to the message prompt, the
# caller's channel; then what the user sees last and which telegrams
# arrive. 49 full-width characters after the "a": the 50th would end at
# byte 101.
long=a$(printf 'あ%.0s' {1..60})
cut=a$(printf 'あ%.0s' {1..49})
cases=(
  "3|Hello there|0" "| Sent to Taro.
Telegrams:
  CH:3 Taro received from 管理人: 「Hello there」"
  "100|$long|9" "| Sent to 百太郎.
Telegrams:
  CH:100 百太郎 received from 花子: 「$cut」"
  "50|Hello|9" "| Nobody there; nothing sent.
Telegrams: none"
  "3||9" "| Nothing sent.
Telegrams: none"
  "||3" "| Nobody there; nothing sent.
Telegrams: none"
)

template=$root/kit/examples/c
mingw=$work/mingw/Sample.dll
msvc=$work/msvc/Sample.dll
quietly "the MinGW build of the template" cmake -S "$template" -B "$work/mingw" &&
  quietly "the MinGW build of the template" cmake --build "$work/mingw"
mkdir -p "$work/msvc"
quietly "the MSVC-mode build of the template" \
  bash "$root/tests/kit/build_c_msvc_mode.sh" "$root/kit" "$msvc" "$template/plugin.c"
for dll in "$mingw" "$msvc"; do
  [[ -f $dll ]] || continue
  tables "$dll"
  "$wine_run" "$prefix" "$simhost" --check --dll "$dll" </dev/null >"$work/check" 2>/dev/null
  checked "$dll" "$work/check"
  template_runs "$dll"
done

# A new plug-in, built and checked as the script's last line says.
made=$work/new/Probe
if quietly "scripts/new-plugin" "$root/scripts/new-plugin" Probe "$made"; then
  quietly "configuring the new plug-in" cmake -S "$made" -B "$made/build" &&
    cmake --build "$made/build" --target check >"$work/check" 2>&1 ||
    problem "the new plug-in's check step failed"
  grep -a '^Checking\|^PASS\|^NOTE\|^FAIL\|^WARN\|checks held\|checks broke' "$work/check" >"$work/lines"
  checked "$made/build/Probe.dll" "$work/lines"
  [[ -f $made/build/Probe.dll ]] && tables "$made/build/Probe.dll"
fi

((problems == 0)) || exit 1
echo "the C template: MinGW $(stat -c %s "$mingw") bytes, MSVC mode $(stat -c %s "$msvc") bytes," \
  "and a new plug-in: every check held, the runs as expected"
