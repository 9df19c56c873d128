"""The options' table against what a reader meets: --help (simhost/help.txt),
its Japanese (simhost/help-ja.txt: the same options and placeholders, in
the same order) and the README's table of a run's options and list of the
checker's; each help within 80 columns.
Usage: check_option_table.py OPTIONS_TSV HELP_TXT README_MD HELP_JA_TXT"""
import re
import sys
import unicodedata

problems = []


def rows(path):
    table = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            names, modes, selects, _, _, placeholder, help_text = line.split("\t")
            table.append({"names": names.split(","), "modes": modes.split(","), "selects": "" if selects == "-" else selects,
                          "placeholder": "" if placeholder == "-" else placeholder,
                          "help": "" if help_text == "-" else help_text})
    return table


def entries(lines, start, cont):
    """(names, placeholder, text) of each option entry: a line matched by
    `start`, its text carried on by lines matched by `cont`."""
    found = []
    for line in lines:
        m = start.match(line)
        if m:
            names = [n.strip("`") for n in m.group(1).split(", ")]
            found.append([names, m.group(2) or "", m.group(3).strip()])
        elif found and cont.match(line):
            found[-1][2] += " " + line.strip()
    return [tuple([tuple(n), p, t]) for n, p, t in found]


def compare(what, seen, expected):
    for at in range(max(len(seen), len(expected))):
        got = seen[at] if at < len(seen) else "nothing"
        want = expected[at] if at < len(expected) else "nothing"
        if got != want:
            problems.append(f"{what}, entry {at + 1}, differs from simhost/options.tsv:\n"
                            f"  seen:     {got}\n  expected: {want}")
            return


table = rows(sys.argv[1])
shown = [r for r in table if r["help"]]

HELP_ENTRY = re.compile(r"^  (-[^ ,]+(?:, -[^ ,]+)*)(?: (\S+))?  +(\S.*)$")
HELP_MORE = re.compile(r"^ {4,}\S")


def help_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for number, line in enumerate(text.replace("@PROGRAM@", "scripts/demo").splitlines(), 1):
        if sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line) > 80:
            problems.append(f"{path}:{number}: wider than 80 columns: {line}")
    return text.split("\n\n")[1].splitlines()


# --help: every shown row, in order, its names, placeholder and text.
compare("--help's options", entries(help_text(sys.argv[2]), HELP_ENTRY, HELP_MORE),
        [(tuple(r["names"]), r["placeholder"], r["help"]) for r in shown])
# In Japanese, the same options; the texts are its own.
compare("The Japanese --help's options",
        [(n, p, "") for n, p, _ in entries(help_text(sys.argv[4]), HELP_ENTRY, HELP_MORE)],
        [(tuple(r["names"]), r["placeholder"], "") for r in shown])

with open(sys.argv[3], encoding="utf-8") as f:
    readme = f.read().splitlines()
# The README's table of a run: the options a run takes and those choosing a
# mode; the text is the README's own.
run_table = entries(readme, re.compile(r"^\| (`-[^`]+`(?:, `-[^`]+`)*) \|()(.*)\|$"), re.compile(r"^$^"))
run_table = [(tuple(n.split(" ")[0] for n in names), " ".join(names[-1].split(" ")[1:]), "") for names, _, _ in run_table]
compare("The README's table of a run's options", run_table,
        [(tuple(r["names"]), r["placeholder"], "") for r in shown if "run" in r["modes"] or r["selects"]])
# Its list of the checker's options: those only a check takes, whether or
# not the checker hands them on to its processes.
check_list = entries(readme, re.compile(r"^    (--\S+)(?: (\S+))?  +(\S.*)$"), re.compile(r"^ {20,}\S"))
compare("The README's list of the checker's options", [(n, p, "") for n, p, _ in check_list],
        [(tuple(r["names"]), r["placeholder"], "") for r in shown
         if set(r["modes"]) - {"child"} == {"check"} and not r["selects"]])

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
