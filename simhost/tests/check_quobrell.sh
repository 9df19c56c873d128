#!/usr/bin/env bash
# Runs the checker on Quobrell.dll beside the simulator, as a sysop would,
# and compares the whole output with the expected one but for the time and
# the coverage NOTE, which is held by its form and a floor.
# Usage: check_quobrell.sh WINE_RUN PREFIX SIMHOST EXPECTED
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 expected=$4

out=$(mktemp)
trap 'rm -f "$out"' EXIT
SIMHOST_DEFAULT_DLL=Quobrell.dll "$wine_run" "$prefix" "$simhost" --lang en --check </dev/null >"$out" 2>/dev/null
status=$?
sed -i -E '$ s/ \([0-9]+\.[0-9] s\)$/ (TIME)/' "$out"
failed=0
python3 "$(dirname "$0")/report_lines.py" "$out" >/dev/null || failed=1
# The coverage NOTE changes with any change to the code or to the order of
# the stepped calls: held by its form and a floor, the rest exactly.
python3 - "$out" <<'PY' || failed=1
import re, sys
path = sys.argv[1]
lines = open(path, encoding="utf-8").read().split("\n")
start = next((k for k, line in enumerate(lines) if line.startswith("NOTE coverage.code_reached: ")), None)
if start is None:
    sys.exit("FAIL: no coverage NOTE")
end = start + 1
while end < len(lines) and lines[end].startswith("     "):
    end += 1
note = " ".join(line.strip() for line in lines[start:end])
form = (r"NOTE coverage\.code_reached: reached ([\d,]+) of ([\d,]+) bytes of code \((\d+\.\d)%; the code "
        r"section's [\d,]+ bytes less [\d,]+ of padding\) in [\d,]+ stepped calls, of a budget of 256 \(--budget\); "
        r"by export: IsCalled \d+, Call [\d,]+, Free \d+, Create \d+, Setup \d+, Information \d+, "
        r"InstallInformation \d+, Name \d+, DllMain \d+; largest never reached: 0x[0-9a-f]{8} \(\d+ bytes, "
        r"\w+\+0x[0-9a-f]+\)(, 0x[0-9a-f]{8} \(\d+ bytes, \w+\+0x[0-9a-f]+\)){0,2}")
matched = re.fullmatch(form, note)
if matched is None:
    sys.exit("FAIL: the coverage NOTE is not of its form: " + note)
if float(matched.group(3)) < 90.0:
    sys.exit("FAIL: coverage under 90%: " + note)
lines[start:end] = ["NOTE coverage.code_reached: (at least 90%)"]
open(path, "w", encoding="utf-8").write("\n".join(lines))
PY
if ((status != 0)); then
  echo "FAIL: exit status $status, expected 0" >&2
  failed=1
fi
if ! diff -u "$expected" "$out" >&2; then
  failed=1
fi
exit "$failed"
