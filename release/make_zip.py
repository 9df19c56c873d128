#!/usr/bin/python3
"""Writes a zip whose bytes depend only on the files' contents, their order
and the time given: one folder, every entry stamped with that time, fixed
permissions, no extra fields.

Usage: make_zip.py --time SECONDS --folder NAME [--base DIR] OUTPUT FILE...
Each file goes into the folder under its own name; with --base, the FILEs
are paths under DIR and keep them, each folder on the way an entry too.
"""
import argparse
import os
import sys
import time
import zipfile

# Windows ignores them; unzip on other systems sets them.
EXECUTABLE = 0o100755
EXECUTABLE_SUFFIXES = (".exe", ".dll", ".sh")
PLAIN = 0o100644
FOLDER = 0o040755
MSDOS_DIRECTORY = 0x10


def entry(name, stamp, mode):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 3  # Unix, so that the modes count
    info.external_attr = mode << 16
    return info


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--time", type=int, required=True, help="seconds since 1970, UTC")
    parser.add_argument("--folder", required=True)
    parser.add_argument("--base")
    parser.add_argument("output")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    # A zip keeps local time without a zone: UTC, so that the machine's
    # zone does not count. Its dates start in 1980.
    stamp = time.gmtime(args.time)[:6]
    if stamp[0] < 1980:
        sys.exit(f"make_zip.py: {args.time} is before 1980, which a zip cannot hold")

    partial = args.output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        folder = entry(args.folder + "/", stamp, FOLDER)
        folder.external_attr |= MSDOS_DIRECTORY
        archive.writestr(folder, b"")
        folders = set()
        for path in args.files:
            if args.base is None:
                name = os.path.basename(path)
            else:
                name = path
                path = os.path.join(args.base, path)
                parts = name.split("/")[:-1]
                for depth in range(1, len(parts) + 1):
                    inner = "/".join(parts[:depth])
                    if inner not in folders:
                        folders.add(inner)
                        folder = entry(f"{args.folder}/{inner}/", stamp, FOLDER)
                        folder.external_attr |= MSDOS_DIRECTORY
                        archive.writestr(folder, b"")
            mode = EXECUTABLE if name.endswith(EXECUTABLE_SUFFIXES) else PLAIN
            with open(path, "rb") as source:
                data = source.read()
            archive.writestr(entry(f"{args.folder}/{name}", stamp, mode), data,
                             compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
