"""Writes a 32-bit DLL whose import table has 4,096 descriptors, all naming
the same DLL and the same list of 65,536 functions of one name: crafted
to make a reader of the table hold 268 million names. Nothing else in it.

Usage: python3 crafted_imports.py OUT
"""

import struct
import sys

DESCRIPTORS = 4096
FUNCTIONS = 65536
SECTION_RVA = 0x1000
HEADERS = 0x200

body = bytearray(b"kernel32.dll\0\0\0\0\0\0Sleep\0")
thunks = SECTION_RVA + len(body)
body += struct.pack("<I", SECTION_RVA + 16) * FUNCTIONS + bytes(4)
table = SECTION_RVA + len(body)
for _ in range(DESCRIPTORS):
    body += struct.pack("<5I", thunks, 0, 0, SECTION_RVA, thunks)
body += bytes(20)
body += bytes(-len(body) % 0x200)

headers = bytearray(HEADERS)
headers[0:2] = b"MZ"
struct.pack_into("<I", headers, 0x3C, 0x40)
headers[0x40:0x44] = b"PE\0\0"
struct.pack_into("<HHIIIHH", headers, 0x44, 0x14C, 1, 0, 0, 0, 0xE0, 0x2102)
optional = 0x58
struct.pack_into("<H", headers, optional, 0x10B)
struct.pack_into("<III", headers, optional + 28, 0x10000000, 0x1000, 0x200)
struct.pack_into("<HH", headers, optional + 40, 4, 0)   # operating system 4.0
struct.pack_into("<HH", headers, optional + 48, 4, 0)   # subsystem 4.0
struct.pack_into("<II", headers, optional + 56, (SECTION_RVA + len(body) + 0xFFF) & ~0xFFF, HEADERS)
struct.pack_into("<H", headers, optional + 68, 2)       # Windows GUI
struct.pack_into("<I", headers, optional + 92, 16)
struct.pack_into("<II", headers, optional + 96 + 8, table, 20 * (DESCRIPTORS + 1))
section = optional + 0xE0
headers[section:section + 8] = b".idata\0\0"
struct.pack_into("<IIII", headers, section + 8, len(body), SECTION_RVA, len(body), HEADERS)
struct.pack_into("<I", headers, section + 36, 0xC0000040)  # initialised data, read, write

with open(sys.argv[1], "wb") as out:
    out.write(headers + body)
