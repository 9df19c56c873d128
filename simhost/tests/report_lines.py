#!/usr/bin/env python3
"""Reads the checker's report as a person sees it and prints it with each
check's wrapped lines joined into one, its mend on a line of its own
("     mend: ..."), and the checks the same fault also broke on one more
("     also broke: ..."). Fails (status 1) when a line but the last is wider than
100 columns at a terminal, or a FAIL or WARN does not end with its mend.
Usage: report_lines.py REPORT"""
import sys
import unicodedata

COLUMNS = 100
MEND = "     mend: "
ALSO = "     also broke: "


def columns(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    problems = []
    for number, line in enumerate(lines[:-1], 1):
        if columns(line) > COLUMNS:
            problems.append(f"line {number} takes {columns(line)} columns: {line}")
    blocks = []  # [text, mend or None, also or None]
    for line in lines:
        if line.startswith(ALSO) and blocks:
            blocks[-1][2] = line[len(ALSO):]
        elif line.startswith(" " * 17) and blocks and blocks[-1][2] is not None:
            blocks[-1][2] += " " + line[17:]
        elif line.startswith(MEND) and blocks:
            blocks[-1][1] = line[len(MEND):]
        elif line.startswith(" " * 11) and blocks and blocks[-1][1] is not None:
            blocks[-1][1] += " " + line[11:]
        elif line.startswith("     ") and blocks:
            blocks[-1][0] += " " + line[5:]
        else:
            blocks.append([line, None, None])
    for text, mend, also in blocks:
        print(text)
        if mend is not None:
            print(MEND + mend)
        elif text.startswith(("FAIL ", "WARN ")):
            problems.append(f"no mend after: {text}")
        if also is not None:
            print(ALSO + also)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
