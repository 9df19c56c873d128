"""Marks a DLL as built for another machine (0x8664: x86-64) in its file
header, as a plug-in built by a 64-bit compiler is marked.

Usage: python3 pe_machine.py DLL MACHINE
"""

import struct
import sys

with open(sys.argv[1], "r+b") as dll:
    image = bytearray(dll.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    struct.pack_into("<H", image, pe + 4, int(sys.argv[2], 0))
    dll.seek(0)
    dll.write(image)
