#!/usr/bin/env python3
"""Every check that can break is broken by a test plug-in: each FAIL or WARN
row of the checker's table (simhost --check --list) is the FAIL or WARN some
row of cases.tsv expects. Names each check that none does, and each row that
expects a check the table does not have.

Usage: check_every_check_broken.py WINE_RUN PREFIX SIMHOST CASES_TSV"""
import re
import subprocess
import sys

LISTED = re.compile(r"^(FAIL|WARN|NOTE) ([a-z_0-9]+\.[A-Za-z_0-9]+): ")
EXPECTED = re.compile(r"^(FAIL|WARN) ([a-z_0-9]+\.[A-Za-z_0-9]+): ")
# Checks a file breaks by being refused before any check runs (status 2),
# and the words of that refusal.
REFUSED = {
    "file.is_32bit_dll": "it is a 64-bit Windows DLL",
}


def breakable_checks(command):
    """The table's checks a plug-in can break (a fact's NOTE cannot)."""
    done = subprocess.run(command + ["--lang", "en", "--check", "--list"], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    lines = done.stdout.decode("utf-8").splitlines()
    rows = [m for m in map(LISTED.match, lines) if m]
    if done.returncode != 0 or len(rows) < 50:
        sys.exit(f"--list: status {done.returncode}, {len(rows)} checks:\n" + done.stderr.decode("utf-8", "replace"))
    return [m.group(2) for m in rows if m.group(1) != "NOTE"], {m.group(2) for m in rows}


def expected_checks(cases):
    """Each check some checker row expects to FAIL or WARN, with its rows."""
    expected = {}
    with open(cases, encoding="utf-8") as f:
        for number, row in enumerate(f, 1):
            fields = row.rstrip("\n").split("\t")
            if row.startswith("#") or len(fields) < 4 or fields[1] == "run":
                continue
            if fields[2] == "2":
                for name, words in REFUSED.items():
                    if words in fields[3]:
                        expected.setdefault(name, []).append(f"{fields[0]} (line {number})")
                continue
            for line in fields[3:]:
                if line.startswith("--"):
                    break
                m = EXPECTED.match(line)
                if m:
                    expected.setdefault(m.group(2), []).append(f"{fields[0]} (line {number})")
    return expected


def main():
    wine_run, prefix, simhost, cases = sys.argv[1:5]
    breakable, listed = breakable_checks([wine_run, prefix, simhost])
    expected = expected_checks(cases)
    faults = [f"{name}: no row of cases.tsv expects its FAIL or WARN: add a plug-in that breaks it "
              "(a file of misbehaving/ on base.cpp) and its row" for name in breakable if name not in expected]
    faults += [f"{', '.join(rows)}: expects {name}, which --list does not have"
               for name, rows in sorted(expected.items()) if name not in listed]
    for fault in faults:
        print(f"FAIL: {fault}", file=sys.stderr)
    if not faults:
        print(f"each of the {len(breakable)} checks that can break is broken by a row of cases.tsv")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
