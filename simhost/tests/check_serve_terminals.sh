#!/usr/bin/env bash
# simhost --serve at real terminals: Debian's telnet, PuTTY's plink and a
# code page 932 terminal (luit -encoding SJIS around telnet), each in a tmux
# window of its own, typed into with real keys. One runs Quobrell, erasing a
# full-width character on the way; the other two see the telegram with its
# sender, each in its own charset; Ctrl+C at the console ends the board.
# Usage: check_serve_terminals.sh WINE_RUN PREFIX SIMHOST DLL
set -euo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/problems.sh"
for tool in tmux telnet plink luit; do
  command -v "$tool" >/dev/null || { echo "no $tool: run scripts/setup" >&2; exit 1; }
done
session=serve-terminals-$$
socket=(-L "$session")
console=$(mktemp)
trap 'tmux "${socket[@]}" kill-server 2>/dev/null || true; rm -f "$console"' EXIT
tmux "${socket[@]}" new-session -d -s "$session" -x 100 -y 30 \
  "'$wine_run' '$prefix' '$simhost' --serve 0 --dll '$dll' >'$console' 2>&1; echo status=\$? >>'$console'; sleep 30"

# Waits until `file` (or a window's screen) holds the text.
wait_for() {
  local where=$1 text=$2
  for _ in $(seq 200); do
    if [[ $where == console ]]; then
      grep -qF -- "$text" "$console" && return 0
    else
      tmux "${socket[@]}" capture-pane -p -t "$session:$where" | grep -qF -- "$text" && return 0
    fi
    sleep 0.1
  done
  problem "no \"$text\" on $where; it shows:"
  if [[ $where == console ]]; then cat "$console" >&2; else tmux "${socket[@]}" capture-pane -p -t "$session:$where" >&2; fi
  return 1
}
keys() {
  tmux "${socket[@]}" send-keys -t "$session:$1" -- "$2"
  [[ ${3:-} == no-enter ]] || tmux "${socket[@]}" send-keys -t "$session:$1" Enter
}
login() {
  wait_for "$1" "u for UTF-8:"
  keys "$1" ""
  wait_for "$1" "Handle"
  keys "$1" "$2"
  wait_for "$1" "menu>"
  keys "$1" c
  wait_for "$1" "chat>"
}

wait_for console "listening on 127.0.0.1:"
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$console" | head -1 | cut -d: -f2)
tmux "${socket[@]}" new-window -d -t "$session" -n telnet "telnet 127.0.0.1 $port; sleep 30"
tmux "${socket[@]}" new-window -d -t "$session" -n plink "plink -telnet -P $port 127.0.0.1; sleep 30"
tmux "${socket[@]}" new-window -d -t "$session" -n sjis "env LC_ALL=C.UTF-8 luit -encoding SJIS -- telnet 127.0.0.1 $port; sleep 30"
login telnet Taro
login plink Jiro
wait_for sjis "Charset: Shift_JIS (code page 932)"
login sjis 花子
wait_for console "CH:2 花子 logged in"
keys sjis "こんにちは"
wait_for telnet "[花子] こんにちは"
wait_for plink "[花子] こんにちは"
keys telnet /run
wait_for telnet "メッセージは？>"
keys telnet "晴れ" no-enter
tmux "${socket[@]}" send-keys -t "$session:telnet" BSpace
keys telnet "れ！"
for window in telnet plink sjis; do
  wait_for "$window" "[telegram from Taro] 晴れ！"
done
wait_for console "telegram CH:0 Taro -> CH:2 花子 from Taro: 「晴れ！」"
tmux "${socket[@]}" send-keys -t "$session:0" C-c
wait_for console "closed: every instance freed, every plug-in unloaded"
wait_for console "status=0"
wait_for plink "the board is closing"
((problems == 0))
