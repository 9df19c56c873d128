#!/usr/bin/env bash
# Builds the plug-in: the one .dpr beside this script into a DLL of the same
# name, with Free Pascal's compiler for i386-win32. The compiler, the first
# found of:
#   FPC_WIN32    a folder holding ppcross386 and its fpc.cfg (as the kit's
#                tools/fpc-win32.sh builds it)
#   the folder tools/fpc-win32.sh builds by default
#   fpc on the PATH, with its own i386-win32 units
# The kit's unit (ZelvanePlugin.pas) is taken from beside the .dpr, or from
# the kit: ZELVANE_KIT, or two folders up, where the kit holds this template.
# Usage: build.sh [OUTPUT_DIR]   (default: this folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:-$here}" && cd "${1:-$here}" && pwd)

sources=("$here"/*.dpr)
if [[ ${#sources[@]} != 1 || ! -f ${sources[0]} ]]; then
  echo "build.sh: $here must hold exactly one .dpr, not: ${sources[*]}" >&2
  exit 1
fi
source=${sources[0]}

dir=${FPC_WIN32:-${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/quobrell/fpc-3.2.2-i386-win32}
if [[ -x $dir/ppcross386 && -f $dir/fpc.cfg ]]; then
  compiler=("$dir/ppcross386" -n "@$dir/fpc.cfg")
elif [[ -n ${FPC_WIN32:-} ]]; then
  echo "build.sh: FPC_WIN32=$FPC_WIN32 holds no ppcross386 and fpc.cfg" >&2
  exit 1
elif command -v fpc >/dev/null; then
  compiler=(fpc -Twin32 -Pi386)
else
  echo "build.sh: no Free Pascal compiler for i386-win32: build it with the kit's tools/fpc-win32.sh, or set FPC_WIN32" >&2
  exit 1
fi
kit=${ZELVANE_KIT:-$here/../..}
if [[ ! -f $here/ZelvanePlugin.pas && ! -f $kit/ZelvanePlugin.pas ]]; then
  echo "build.sh: no ZelvanePlugin.pas beside $source or in $kit: set ZELVANE_KIT to the kit's folder" >&2
  exit 1
fi

units=$(mktemp -d)
trap 'rm -rf "$units"' EXIT
# Smart linking keeps only what is used; -Xs strips the symbols; notes
# stay out, errors and warnings are shown.
"${compiler[@]}" -O2 -CX -XX -Xs -vew -Fu"$here" -Fu"$kit" -FU"$units" -FE"$out" "$source" >"$units/log" 2>&1 || {
  cat "$units/log" >&2
  echo "build.sh: compiling $source failed" >&2
  exit 1
}
# Warnings are faults here too.
if grep -q 'Warning:' "$units/log"; then
  cat "$units/log" >&2
  echo "build.sh: $source compiled with warnings" >&2
  exit 1
fi
echo "$out/$(basename "$source" .dpr).dll"
