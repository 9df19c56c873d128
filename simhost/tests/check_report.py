#!/usr/bin/env python3
"""The checker's report as a user and a CI job meet it, one case a run:
the list of checks against the README's table, checks chosen and skipped,
the last line, --quiet, and the JSON and JUnit files read back by real
parsers (json, xml.etree).
Usage: check_report.py CASE WINE_RUN PREFIX SIMHOST DLL_DIR README
       check_report.py list-file LIST README   (a --list output, e.g. scripts/demo's)"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CHECK_LINE = re.compile(r"^(PASS|FAIL|WARN|NOTE|SKIP) ([a-z_0-9]+\.[A-Za-z_0-9]+)(: .*)?$")
README_ROW = re.compile(r"^\| `([^`]+)` \| (FAIL|WARN|NOTE) \| (.*) \|$")


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


class Checker:
    def __init__(self, wine_run, prefix, simhost, dll_dir):
        self.command = [wine_run, prefix, simhost]
        self.dll_dir = dll_dir

    def dll(self, switch):
        return os.path.join(self.dll_dir, f"simhost_misbehaving_{switch}.dll")

    def run(self, *arguments):
        done = subprocess.run(self.command + ["--check", *arguments], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=600)
        out = done.stdout.decode("utf-8")
        # Wine's own noise aside, the checker's complaints start with its name.
        err = "\n".join(l for l in done.stderr.decode("utf-8", "replace").splitlines()
                        if l.startswith("simhost: "))
        return done.returncode, out, err


def joined(out):
    """The report's lines, each check's wrapped lines as one, mends apart."""
    lines = []
    for line in out.rstrip("\n").split("\n"):
        if line.startswith("     mend: "):
            lines.append(line)
        elif line.startswith(" " * 11) and lines and lines[-1].startswith("     mend: "):
            lines[-1] += " " + line[11:]
        elif line.startswith("     ") and lines:
            lines[-1] += " " + line[5:]
        else:
            lines.append(line)
    return lines


def checks_shown(lines):
    return {m.group(2): (m.group(1), (m.group(3) or "")[2:]) for m in map(CHECK_LINE.match, lines) if m}


def readme_rules(readme):
    with open(readme, encoding="utf-8") as f:
        rows = [README_ROW.match(line.rstrip("\n")) for line in f]
    return [f"{m.group(2)} {m.group(1)}: {m.group(3)}" for m in rows if m]


def compare_list(listed, readme):
    rules = readme_rules(readme)
    lines = listed.rstrip("\n").split("\n")
    expect(len(lines) > 50, f"--list gave only {len(lines)} lines")
    for line in lines:
        expect(CHECK_LINE.match(line) and line.split(" ", 1)[0] != "PASS", f"not a line of the list: {line}")
    if rules != lines:
        missing = [l for l in lines if l not in rules]
        extra = [r for r in rules if r not in lines]
        raise Failed("the README's table of rules differs from --list:\n  only in --list: " +
                     "\n  only in --list: ".join(missing) + "\n  only in the README: " +
                     "\n  only in the README: ".join(extra) + ("\n  (same rows, other order)"
                                                              if not missing and not extra else ""))


# Where the docs give the number of checks: each must be --list's.
CHECK_COUNT = re.compile(r"\b(?:[Oo]f|All) ([0-9]+) checks\b")


def counts_are_the_lists(count, readme):
    folder = os.path.dirname(readme)
    docs = [readme] + sorted(os.path.join(folder, "docs", name) for name in os.listdir(os.path.join(folder, "docs"))
                             if name.endswith(".md"))
    for doc in docs:
        with open(doc, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for said in CHECK_COUNT.findall(line):
                    expect(int(said) == count, f"{os.path.relpath(doc, folder)}:{number} gives {said} checks, "
                                               f"--list {count}: {line.strip()}")


def list_is_the_readme_table(checker, readme):
    status, out, err = checker.run("--list")
    expect(status == 0 and not err, f"--list: status {status}, {err}")
    compare_list(out, readme)
    counts_are_the_lists(len(out.rstrip("\n").split("\n")), readme)


def a_conv_check_alone_runs_the_checks_whose_calls_it_judges(checker, readme):
    status, out, _ = checker.run("--dll", checker.dll("CDECL_CREATE"), "--only", "conv.create_*")
    lines = joined(out)
    shown = checks_shown(lines)
    expect(status == 1, f"status {status}, not 1")
    expect(shown.get("conv.create_removes_804_bytes", ("",))[0] == "FAIL", "the chosen check did not fail")
    expect(shown.get("table.every_channel", ("",))[0] == "PASS", "the checks whose calls it judges did not run")
    expect(not any(name.startswith(("file.", "exports.")) for name in shown), "checks not chosen ran")
    others = sum(1 for name in shown if name.startswith("conv.") and name != "conv.create_removes_804_bytes")
    expect(others == 0, "other conv checks ran")
    expect(re.fullmatch(r"simhost_misbehaving_CDECL_CREATE\.dll: 1 of \d+ checks broke, 1 fault "
                        r"\(conv\.create_removes_804_bytes\); (\d+ notes?, )?\d+ not chosen \(\d+\.\d s\)", lines[-1]),
           f"last line: {lines[-1]}")
    expect(lines[lines.index(next(l for l in lines if l.startswith("FAIL conv.create"))) + 1] ==
           "     mend: declare it stdcall (__stdcall or WINAPI in C; stdcall; in Pascal)", "no mend after the FAIL")


def a_check_chosen_and_skipped_is_skipped_with_its_reason(checker, readme):
    status, out, _ = checker.run("--dll", checker.dll("CDECL_CREATE"), "--only", "conv.*",
                                 "--skip", "conv.create_*=cdecl until 2.0, see #7", "--skip=host.*")
    lines = joined(out)
    shown = checks_shown(lines)
    expect(status == 0, f"status {status}, not 0: the only check that broke is skipped")
    expect(shown.get("conv.create_removes_804_bytes") == ("SKIP", "skipped: cdecl until 2.0, see #7"),
           f"skipped line: {shown.get('conv.create_removes_804_bytes')}")
    expect(shown.get("host.reply_null") == ("SKIP", "skipped by --skip host.*"), "a process check not skipped")
    skipped = sum(1 for word, _ in shown.values() if word == "SKIP")
    expect(f"; {skipped} skipped" in lines[-1] or f", {skipped} skipped" in lines[-1],
           f"the last line does not count {skipped} skipped: {lines[-1]}")
    expect(lines[-1].startswith("simhost_misbehaving_CDECL_CREATE.dll: none of "), f"last line: {lines[-1]}")


def a_pattern_matching_nothing_is_refused_by_name(checker, readme):
    for option in ("--only", "--skip"):
        status, out, err = checker.run("--dll", checker.dll("KEEPS_RULES"), option, "exports.Nmae=typo")
        glob = "exports.Nmae" if option == "--skip" else "exports.Nmae=typo"
        expect(status == 2, f"{option}: status {status}, not 2")
        expect(out == "", f"{option}: checks ran: {out[:200]}")
        expect(err == f'simhost: {option} "{glob}" matches no check (--check --list shows them)', f"{option}: {err}")


def quiet_shows_only_what_did_not_pass(checker, readme):
    status, out, _ = checker.run("--dll", checker.dll("CDECL_CREATE"), "--quiet")
    lines = joined(out)
    expect(status == 1, f"status {status}")
    expect(not any(l.startswith(("PASS ", "Checking ")) for l in lines), "a PASS or the first line shown")
    words = [l.split(" ", 1)[0] for l in lines[:-1] if not l.startswith("     mend: ")]
    expect(set(words) <= {"FAIL", "WARN", "NOTE"} and "FAIL" in words, f"lines: {words}")
    expect(" 1 of " in lines[-1] and "(conv.create_removes_804_bytes)" in lines[-1], f"last line: {lines[-1]}")


def every_missing_export_in_one_note(checker, readme):
    status, out, _ = checker.run("--dll", checker.dll("ALL_DECORATED"), "--json", "Z:" + checker.json_path)
    lines = joined(out)
    shown = checks_shown(lines)
    expect(status == 1, f"status {status}")
    fails = [name for name, (word, _) in shown.items() if word == "FAIL"]
    expect(fails == ["exports.IsCalled", "exports.Call", "exports.Free", "exports.Create", "exports.Setup",
                     "exports.Information", "exports.InstallInformation", "exports.Name"], f"fails: {fails}")
    notes = [l for l in lines if l.startswith("NOTE not run")]
    with open(checker.json_path, encoding="utf-8") as f:
        document = json.load(f)
    not_run = [c["name"] for c in document["checks"] if c["status"] == "not run"]
    expect(len(not_run) > 30, f"only {len(not_run)} checks not run")
    expect(notes == ["NOTE not run, as the plug-in exports no IsCalled, Call, Free, Create, Setup, Information, "
                     f"InstallInformation or Name: {len(not_run)} checks (fixed.*, table.*, host.*, oom.*, harm.*, conv.*, "
                     "stack.*, coverage.*)"],
           f"the one NOTE: {notes}")
    expect(not any(name.startswith(("fixed.", "table.", "host.", "oom.", "harm.", "conv.", "stack.", "coverage.")) for name in shown),
           "a check not run has a line of its own")
    expect(lines[-1].startswith("simhost_misbehaving_ALL_DECORATED.dll: 8 of "
                                f"{len(document['checks'])} checks broke, 8 faults (exports.IsCalled, exports.Call, "
                                "exports.Free and 5 more); ") and f", {len(not_run)} not run (" in lines[-1],
           f"last line: {lines[-1]}")


def results_for_machines_read_back(checker, readme):
    dll = checker.dll("NAME_ODD")
    status, out, _ = checker.run("--dll", dll, "--skip", "table.*=slow", "--json", "Z:" + checker.json_path,
                                 "--junit=Z:" + checker.junit_path)
    lines = joined(out)
    expect(status == 0, f"status {status}")
    with open(checker.json_path, encoding="utf-8") as f:
        document = json.load(f)
    with open(dll, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    expect(document["sha256"] == digest, f"sha256 {document['sha256']}, not {digest}")
    expect(document["file"] == "simhost_misbehaving_NAME_ODD.dll", f"file {document['file']}")
    expect(document["path"].endswith("simhost_misbehaving_NAME_ODD.dll"), f"path {document['path']}")
    expect(document["verdict"] == lines[-1] and document["exit_status"] == status, "verdict or exit status")
    _, listed, _ = checker.run("--list")
    rules = {m.group(2): m.group(3)[2:] for m in map(CHECK_LINE.match, listed.splitlines())}
    checks = document["checks"]
    expect([c["name"] for c in checks] == list(rules), "the JSON's checks are not every check, in order")
    for c in checks:
        expect(set(c) == {"name", "status", "reason", "rests_on", "rule", "mend", "milliseconds"}, f"fields {c}")
        expect(c["rule"] == rules[c["name"]], f"rule of {c['name']}")
        expect(isinstance(c["milliseconds"], int) and c["milliseconds"] >= 0, f"milliseconds of {c['name']}")
        expect(c["status"] in {"pass", "fail", "warn", "note", "not run", "skipped"}, f"status {c['status']}")
    by_name = {c["name"]: c for c in checks}
    expect(by_name["table.every_channel"]["status"] == "skipped" and
           by_name["table.every_channel"]["reason"] == "skipped: slow", "a skipped check")
    name = by_name["fixed.name_text"]["reason"]
    expect(name.startswith("\"<b>&'Odd'</b> ^[[31mred^? and ") and name.endswith(" pass the sixt…\" (77 characters)"),
           f"the plug-in's text in the JSON: {name}")
    imports = {i["dll"].lower(): i for i in document["imports"]}
    kernel32 = {f["name"]: f for f in imports["kernel32.dll"]["functions"]}
    expect(len(kernel32) > 20, "the imports are not given whole")
    expect(imports["msvcrt.dll"]["first_windows"] == "Windows 98" and
           not imports["msvcrt.dll"]["documented_floor"], f"msvcrt.dll: {imports['msvcrt.dll']}")
    tick = kernel32["GetTickCount64"]
    expect(tick["first_windows"] == "Windows Vista" and not tick["documented_floor"] and
           tick["source"].startswith("https://learn.microsoft.com/"), f"GetTickCount64: {tick}")
    counts = document["counts"]
    expect(counts["checks"] == len(checks) and counts["skipped"] == sum(c["status"] == "skipped" for c in checks),
           f"counts {counts}")

    suite = ET.parse(checker.junit_path).getroot().find("testsuite")
    cases = suite.findall("testcase")
    expect([c.get("name") for c in cases] == list(rules), "JUnit's test cases are not every check")
    expect(int(suite.get("tests")) == len(cases), "tests")
    skipped = [c.get("name") for c in cases if c.find("skipped") is not None]
    expect(skipped == [c["name"] for c in checks if c["status"] in ("skipped", "not run")], "JUnit's skipped")
    expect(int(suite.get("skipped")) == len(skipped) and int(suite.get("failures")) == 0, "JUnit's counts")
    out_of = {c.get("name"): c.findtext("system-out") for c in cases}
    expect(out_of["fixed.name_text"] == "PASS: " + name, f"JUnit's text: {out_of['fixed.name_text']}")
    properties = {p.get("name"): p.get("value") for p in suite.find("properties")}
    expect(properties["sha256"] == digest and properties["verdict"] == lines[-1], f"properties {properties}")


def the_json_is_its_doc(checker, readme):
    doc = os.path.join(os.path.dirname(readme), "docs", "checker-json.md")
    with open(doc, encoding="utf-8") as f:
        documented = re.findall(r'^      "([a-z_0-9]+)":', f.read(), re.MULTILINE)
    dll = checker.dll("KEEPS_RULES")
    for given, seed, budget in [([], 27, 256), (["--seed", "5", "--budget", "3"], 5, 3)]:
        status, out, _ = checker.run("--dll", dll, "--only", "table.seeded_sequences", *given,
                                     "--json", "Z:" + checker.json_path)
        with open(checker.json_path, encoding="utf-8") as f:
            document = json.load(f)
        expect(list(document) == documented, f"fields {list(document)}, documented {documented}")
        expect(document["seed"] == seed and document["budget"] == budget,
               f"{given}: seed {document['seed']}, budget {document['budget']}")
        reason = next(c["reason"] for c in document["checks"] if c["name"] == "table.seeded_sequences")
        expect(reason.endswith(f" of seed {seed}") and f" of seed {seed}" in out,
               f"{given}: the seed the report says: {reason}")


def a_failure_in_junit_is_a_failure(checker, readme):
    status, out, _ = checker.run("--dll", checker.dll("ORDINALS_SWAPPED"), "--only", "exports.*",
                                 "--junit", "Z:" + checker.junit_path)
    suite = ET.parse(checker.junit_path).getroot().find("testsuite")
    cases = {c.get("name"): c for c in suite.findall("testcase")}
    expect(status == 0, f"status {status}: a WARN alone breaks nothing")
    warn = cases["exports.ordinals"]
    expect(warn.find("failure") is None and warn.findtext("system-out").startswith("WARN: Call has ordinal 5"),
           "a WARN without --strict is output, not a failure")
    expect(int(suite.get("failures")) == 0 and int(suite.get("tests")) == len(cases) == 9, "counts")
    status, out, _ = checker.run("--dll", checker.dll("DECORATED"), "--only", "exports.*",
                                 "--junit", "Z:" + checker.junit_path)
    suite = ET.parse(checker.junit_path).getroot().find("testsuite")
    failure = next(c for c in suite.findall("testcase") if c.get("name") == "exports.Setup").find("failure")
    expect(status == 1 and failure is not None and failure.get("type") == "FAIL", "a FAIL is a failure")
    expect(failure.get("message") == "no export Setup, only the decorated _Setup (ordinal 5)", failure.get("message"))
    expect("mend: link with -Wl,--kill-at" in failure.text, f"the failure's text: {failure.text}")
    expect(int(suite.get("failures")) == 1, "failures")


def an_output_that_cannot_be_written_is_refused_before_the_run(checker, readme):
    status, out, err = checker.run("--dll", checker.dll("KEEPS_RULES"), "--json", "Z:/nonexistent-folder/r.json")
    expect(status == 2 and out == "", f"status {status}, output {out[:100]}")
    expect(err.startswith('simhost: cannot write "Z:/nonexistent-folder/r.json": '), err)


CASES = {f.__name__: f for f in [
    list_is_the_readme_table,
    a_conv_check_alone_runs_the_checks_whose_calls_it_judges,
    a_check_chosen_and_skipped_is_skipped_with_its_reason,
    a_pattern_matching_nothing_is_refused_by_name,
    quiet_shows_only_what_did_not_pass,
    every_missing_export_in_one_note,
    results_for_machines_read_back,
    the_json_is_its_doc,
    a_failure_in_junit_is_a_failure,
    an_output_that_cannot_be_written_is_refused_before_the_run,
]}


def main():
    if sys.argv[1] == "list-file":
        with open(sys.argv[2], encoding="utf-8") as f:
            listed = f.read()
        try:
            compare_list(listed, sys.argv[3])
        except Failed as failed:
            print(f"FAIL: {failed}", file=sys.stderr)
            return 1
        return 0
    case, wine_run, prefix, simhost, dll_dir, readme = sys.argv[1:7]
    checker = Checker(wine_run, prefix, simhost, dll_dir)
    with tempfile.TemporaryDirectory() as work:
        checker.json_path = os.path.join(work, "report.json")
        checker.junit_path = os.path.join(work, "report.xml")
        try:
            CASES[case](checker, readme)
        except Failed as failed:
            print(f"FAIL: {failed}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
