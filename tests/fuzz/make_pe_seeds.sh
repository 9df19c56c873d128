#!/usr/bin/env bash
# Writes the seed inputs of pe_fuzz into corpus/pe: small 32-bit DLLs of one
# section (RVA 0x1000, file offset 0x200), each with an import table, an
# export directory or both, laid out as a linker lays them. The seeds are
# kept in the repository; run this again only when the layout changes.
set -euo pipefail
out=$(dirname "$0")/corpus/pe
rm -rf "$out"
mkdir -p "$out"

byte() { printf "\\x$(printf %02x "$1")"; }
u16() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); }
u32() { u16 $(($1 & 65535)); u16 $(($1 >> 16 & 65535)); }
zeros() { head -c "$1" /dev/zero; }

# The headers, 0x200 bytes: MS-DOS header, "PE\0\0", COFF header, optional
# header with 16 directories, one section table entry. Arguments: the
# section's size, then the import and export directories' RVA and size,
# then TLS's RVA (0 for none), then 1 for base relocations.
headers() {
  local size=$1 imports=$2 importSize=$3 exports=$4 exportSize=$5 tls=$6 relocs=$7
  printf 'MZ'; zeros 58; u32 0x40                    # e_lfanew
  printf 'PE\0\0'; u16 0x14C; u16 1; u32 0; u32 0; u32 0; u16 0xE0
  u16 $((relocs ? 0x2102 : 0x2103))                  # DLL, 32-bit, relocations stripped or not
  u16 0x10B; zeros 26; u32 0x10000000                # magic ... image base
  u32 0x1000; u32 0x200; zeros 16; u32 0x2000; u32 0x200  # alignments, image and headers' size
  zeros 28; u32 16                                   # ... number of directories
  u32 "$exports"; u32 "$exportSize"; u32 "$imports"; u32 "$importSize"
  zeros 24; u32 $((relocs ? 0x1000 : 0)); u32 $((relocs ? 8 : 0))
  zeros 24; u32 "$tls"; u32 $((tls ? 24 : 0)); zeros 48
  printf '.idata\0\0'; u32 "$size"; u32 0x1000; u32 "$size"; u32 0x200; zeros 16
  zeros $((0x200 - 0x40 - 24 - 0xE0 - 40))
}

# A section's bytes, from printf pieces; offsets are counted by hand from
# 0x1000.
dll() { # name, section bytes (a command), import rva, size, export rva, size, tls, relocs
  local body
  body=$(mktemp)
  "$2" >"$body"
  { headers "$(stat -c %s "$body")" "$3" "$4" "$5" "$6" "$7" "$8"; cat "$body"; } >"$out/$1"
  rm -f "$body"
}

# 0x1000 "KERNEL32.dll", 0x1010 hint+"Sleep", 0x1018 hint+"CloseHandle",
# 0x1028 "USER32.dll", 0x1034 hint+"MessageBoxA", 0x1044 lists, 0x1060 table.
imports_body() {
  printf 'KERNEL32.dll\0\0\0\0'; printf '\0\0Sleep\0'; printf '\0\0CloseHandle\0\0\0'
  printf 'USER32.dll\0\0'; printf '\0\0MessageBoxA\0\0\0'
  u32 0x1010; u32 0x1018; u32 0x8000000C; u32 0   # 0x1044: kernel32's list, one by ordinal
  u32 0x1034; u32 0; zeros 4                      # 0x1054: user32's list
  u32 0x1044; u32 0; u32 0; u32 0x1000; u32 0x1044  # 0x1060: the descriptors
  u32 0x1054; u32 0; u32 0; u32 0x1028; u32 0x1054
  zeros 20
}
dll imports imports_body 0x1060 60 0 0 0 1

# 0x1000 "Call", 0x1005 "Name", 0x100A "Setup", 0x1010 names, 0x101C
# ordinals, 0x1024 functions, 0x1030 the directory.
exports_body() {
  printf 'Call\0Name\0Setup\0'
  u32 0x1000; u32 0x1005; u32 0x100A
  u16 1; u16 7; u16 4; u16 0
  u32 0x1100; u32 0x1100; u32 0x1100
  zeros 16; u32 1; u32 3; u32 3; u32 0x1024; u32 0x1010; u32 0x101C
}
dll exports exports_body 0 0 0x1030 40 0 1

# Both, with a TLS directory and no relocations: the import table above,
# then the exports moved to 0x1100.
both_body() {
  imports_body; zeros $((0x100 - 0x9C))
  printf 'Create\0Free\0'                          # 0x1100, 0x1107
  u32 0x1100; u32 0x1107                            # 0x110C names
  u16 3; u16 2                                      # 0x1114 ordinals
  u32 0x1200; u32 0x1200; u32 0x1200; u32 0x1200    # 0x1118 functions
  zeros 16; u32 1; u32 4; u32 2; u32 0x1118; u32 0x110C; u32 0x1114  # 0x1128 directory
}
dll both both_body 0x1060 60 0x1128 40 0x1000 0

ls -l "$out"
