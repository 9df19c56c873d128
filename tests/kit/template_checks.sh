# shellcheck shell=bash
# shellcheck disable=SC2154 # cases, work, wine_run, prefix and simhost are the sourcing test's
# What the kit's template tests share, sourced by them: the failure count,
# the checker's verdict on a template and its runs in the simulator.
# Needs wine_run, prefix, simhost and work set.

# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

checked() {  # DLL OUTPUT: no FAIL, no WARN, every check held
  local name
  name=$(basename "$1")
  if grep -aE '^(FAIL|WARN) ' "$2" >&2 || ! tail -1 "$2" | grep -aq "^$name: all [0-9]* checks held"; then
    problem "simhost --check on $1"
    cat "$2" >&2
  fi
}

# Each case of the array `cases`, two entries: the reply to the channel
# prompt, to the message prompt and the caller's channel, joined by |; then
# what the user sees last and which telegrams arrive.
template_runs() {  # DLL
  local i target message channel expected got status
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    IFS='|' read -r target message channel <<<"${cases[i]}"
    expected=${cases[i + 1]}
    printf '%s\n%s\n' "$target" "$message" >"$work/replies"
    LC_ALL=C.UTF-8 "$wine_run" "$prefix" "$simhost" --dll "$1" --channel "$channel" \
      <"$work/replies" >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    got=$(grep -aE '^\| (Sent|Nobody|Nothing)|^Telegrams|^  CH:' "$work/out.txt")
    if ((status != 0)) || [[ $got != "$expected" ]]; then
      problem "$1: the run for CH:$channel sending to '$target' (exit status $status) differs"
      diff <(echo "$expected") <(echo "$got") >&2
      head -3 "$work/err.txt" >&2
    fi
  done
}
