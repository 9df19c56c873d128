#!/usr/bin/env bash
# Typing at Wine's own console, with no line editor in front: a terminal
# set to Shift-JIS sends bytes that Wine's console decodes as UTF-8 into
# U+FFFD before the simulator reads them. The refusal names them as
# Shift-JIS with the mend, in either language, as for a pipe; the prompt
# comes again and the reply typed then is sent. Run in tmux with the keys
# a person presses, the bytes sent raw.
# Usage: check_console_input.sh WINE_RUN PREFIX SIMHOST DLL
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4
work=$(mktemp -d)
tmux=(tmux -u -L "check-console-$$")
trap '"${tmux[@]}" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/problems.sh"

screen() { "${tmux[@]}" capture-pane -p -J -t 0 2>/dev/null | sed 's/ *$//'; }
keys() { "${tmux[@]}" send-keys -t 0 "$@"; }
wait_for() {  # a fixed text on the screen, for up to 30 s
  local i
  for ((i = 0; i < 300; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  problem "waited in vain for \"$1\" on the screen:"
  screen | awk 'NF' | tail -5 >&2
  return 1
}

"${tmux[@]}" new-session -d -x 100 -y 50 "LC_ALL=C.UTF-8 PS1='$ ' bash --norc -i"
prompt='メッセージは？>'
# language | bytes typed, in hex | the line the console shows
while IFS=$'\t' read -r lang bytes said; do
  rm -f "$work/status"
  keys C-l "clear; '$wine_run' '$prefix' '$simhost' --lang $lang --dll '$dll' --channel 3; echo \$? >$work/status" Enter
  wait_for "$prompt" || continue
  # shellcheck disable=SC2086 # one key a byte
  keys -H $bytes && keys Enter
  wait_for "$said" && keys -l 'ok' && keys Enter
  for ((i = 0; i < 300; i++)); do
    [[ -s $work/status ]] && break
    sleep 0.1
  done
  [[ $(cat "$work/status" 2>/dev/null) == 0 ]] || problem "--lang $lang, $bytes typed: status $(cat "$work/status" 2>/dev/null)"
  screen | grep -qxF "$said" || problem "--lang $lang, $bytes typed: no line \"$said\""
  screen | grep -qF '「ok」' || problem "--lang $lang, $bytes typed: the reply typed again was not sent"
  ! screen | grep -qF 'U+FFFD' || problem "--lang $lang, $bytes typed: U+FFFD named"
done <<'END'
en	82 cd 82 a2	(not sent: it is Shift-JIS, not UTF-8: set the terminal to UTF-8; try again)
ja	82 a0	（送信しません: シフト JIS のバイトです。端末を UTF-8 にしてください。再入力を）
en	31 30 30 81 8f	(not sent: it is Shift-JIS, not UTF-8: set the terminal to UTF-8; try again)
END

((problems == 0))
