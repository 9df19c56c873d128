#!/usr/bin/env bash
# Builds a C plug-in as Visual C++ lays out its records and decorates its
# names: clang in MSVC mode and lld-link, with no Windows SDK, the import
# libraries made from .def files by llvm-dlltool. The options are those of
# zelvane_add_plugin() in Visual C++'s terms; with Visual C++ itself:
#   cl /O2 /GS- /I KIT PLUGIN.c KIT\runtime\dll_entry.c KIT\runtime\memory_functions.c
#      /LD /link /entry:DllMain /nodefaultlib /def:KIT\zelvane_plugin_msvc.def
#      /subsystem:windows,V kernel32.lib user32.lib
# with V the lowest that LINK takes: 4.0 loads everywhere, 6.0 (a newer
# LINK's default) not on Windows 2000 or XP.
# Usage: build_c_msvc_mode.sh KIT OUTPUT.dll SOURCE.c...
set -euo pipefail
kit=$1 out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compile=(clang --target=i686-pc-windows-msvc -std=c89 -O2 -march=i386 -ffreestanding
         -Wall -Wextra -Wpedantic -Werror -I"$kit")
objects=()
for source in "$@" "$kit/runtime/dll_entry.c"; do
  objects+=("$work/$(basename "$source" .c).obj")
  "${compile[@]}" -c "$source" -o "${objects[-1]}"
done
# The memory functions must not become calls to themselves.
"${compile[@]}" -fno-builtin -c "$kit/runtime/memory_functions.c" -o "$work/memory_functions.obj"
for library in kernel32 user32; do
  llvm-dlltool-14 -m i386 -k -d "$kit/msvc/$library.def" -l "$work/$library.lib"
done
# Windows 4.0 in the header, as MinGW writes it (lld-link's default, 6.0,
# is refused by Windows 2000 and XP); no time stamp.
lld-link-14 /nologo /dll /entry:DllMain /nodefaultlib /def:"$kit/zelvane_plugin_msvc.def" \
  /subsystem:windows,4.0 /osversion:4.0 /base:0x10000000 /opt:ref /Brepro \
  /out:"$out" "${objects[@]}" "$work/memory_functions.obj" "$work/kernel32.lib" "$work/user32.lib"
rm -f "${out%.dll}.lib" "${out%.dll}.exp"
