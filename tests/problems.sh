# shellcheck shell=bash
# What every test script keeps of its failures, sourced by them: `problem`
# says what is wrong and counts it in `problems`; a script whose lines
# stand among others' sets `problem_prefix` first.
problems=0
problem() {
  echo "FAIL: ${problem_prefix:-}$*" >&2
  problems=$((problems + 1))
}
