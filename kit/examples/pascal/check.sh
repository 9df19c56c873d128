#!/usr/bin/env bash
# Builds the plug-in (build.sh) and checks it against the host's rules:
# simhost --check --dll THE.dll [OPTIONS...], every option passed on
# (--quiet, --strict, --junit FILE, ...); the exit status is the checker's.
# The checker: ZELVANE_CHECKER, a program taking simhost's options, or else
# the kit's simhost.exe (ZELVANE_SIMHOST, or simhost.exe in ZELVANE_KIT or two
# folders up), off Windows under 32-bit Wine with no display, in the prefix
# ZELVANE_WINE_PREFIX (default: build/wine beside this script).
# Usage: check.sh [CHECKER OPTIONS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dll=$("$here/build.sh" | tail -1)
checker=${ZELVANE_CHECKER:-}
if [[ -n $checker ]]; then
  exec "$checker" --check --dll "$dll" "$@" </dev/null
fi
simhost=${ZELVANE_SIMHOST:-${ZELVANE_KIT:-$here/../..}/simhost.exe}
if [[ ! -f $simhost ]]; then
  echo "check.sh: no simhost.exe at $simhost: set ZELVANE_KIT to the kit's folder" >&2
  exit 1
fi
prefix=${ZELVANE_WINE_PREFIX:-$here/build/wine}
mkdir -p "$(dirname "$prefix")"
# A message box the plug-in shows must never wait for a click.
exec env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml= wine "$simhost" --check --dll "$dll" "$@" </dev/null
