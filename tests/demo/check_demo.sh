#!/usr/bin/env bash
# scripts/demo as a person uses it: a whole run on the built-in board with
# the output piped, the same run typed at a terminal, and the one-line
# reasons of runs that cannot go ahead.
# Usage: tests/demo/check_demo.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
demo=$root/scripts/demo
work=$(mktemp -d)
tmux=(tmux -u -L "check-demo-$$")
trap '"${tmux[@]}" kill-server 2>/dev/null; rm -rf "$work"' EXIT

problems=0
problem() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

# Everything after the first line, which names the DLL's path. Written here
# by hand, not from the simulator's code.
expected_run() {
  local message=$1 sender=$2 screen=$3
  cat <<END
Name:        Quobrell
Information: 【 名  称 】Quobrell Ver 1.00
             【 機  能 】チャットに参加している方全員に電報を送ります
             【 操  作 】メッセージを入力すると、チャット中の全員に届きます
Install:     "TC" "" "" "" "" "" "" "" "" "" "" ""

Screen of $screen:
|
| チャットに参加している方に電報を送ります。
| メッセージは？>$message
|
| CH:0 管理人(SYSOP)さんに電報を送信しました。
| CH:3 Taro(T0003)さんに電報を送信しました。
| CH:9 花子(H0009)さんに電報を送信しました。
| CH:42 能勢の表計算係A(N0042)さんに電報を送信しました。
| CH:100 百太郎(Z0100)さんに電報を送信しました。
|

Telegrams:
  CH:0 管理人 received from $sender: $message
  CH:3 Taro received from $sender: $message
  CH:9 花子 received from $sender: $message
  CH:42 能勢の表計算係A received from $sender: $message
  CH:100 百太郎 received from $sender: $message

Host: 5 telegrams delivered, 8 users scanned, 101 channels asked.
END
}

# 1. Piped, with the message given.
"$demo" --message こんにちは </dev/null >"$work/out" 2>"$work/err"
status=$?
((status == 0)) || problem "scripts/demo --message こんにちは exited with $status: $(cat "$work/err")"
[[ ! -s $work/err ]] || problem "scripts/demo --message wrote to standard error: $(head -3 "$work/err")"
iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null 2>&1 || problem "the piped output is not UTF-8"
if ! diff <(expected_run こんにちは 管理人 "CH:0 管理人 (SYSOP)") <(tail -n +2 "$work/out") >"$work/diff"; then
  problem "the piped run differs (expected <, got >):"
  cat "$work/diff" >&2
fi

# 2. Typed at a terminal: the prompt waits for the message.
cat >"$work/run" <<END
cd "$root" && scripts/demo --channel 3 2>"$work/tty-err"
echo \$? >"$work/tty-status"
END
LC_ALL=C.UTF-8 "${tmux[@]}" new-session -d -x 200 -y 100 "bash $work/run; sleep 600"
screen() { "${tmux[@]}" capture-pane -p -J -S - -t 0 2>/dev/null; }
for ((i = 0; i < 600; i++)); do
  screen | grep -q 'メッセージは？>' && break
  sleep 0.1
done
"${tmux[@]}" send-keys -t 0 -l 'やあ、能です'
"${tmux[@]}" send-keys -t 0 Enter
for ((i = 0; i < 300; i++)); do
  [[ -s $work/tty-status ]] && break
  sleep 0.1
done
screen | sed 's/ *$//' | awk 'NF || kept { print; kept = 1 }' >"$work/tty-out"
"${tmux[@]}" kill-server 2>/dev/null
tty_status=$(cat "$work/tty-status" 2>/dev/null || echo "none: no end within 30 s")
[[ $tty_status == 0 ]] || problem "scripts/demo at a terminal exited with $tty_status: $(cat "$work/tty-err" 2>/dev/null)"
if ! diff <(expected_run 'やあ、能です' Taro "CH:3 Taro (T0003)") \
          <(sed -n '2,/^Host: /p' "$work/tty-out") >"$work/diff"; then
  problem "the run at a terminal differs (expected <, got >):"
  cat "$work/diff" >&2
fi

# 3. Runs that cannot go ahead: non-zero, one line saying why, nothing shown.
board="$work/悪い board.txt"
printf '# users\n3 | T0003 | Taro | Chat\n101 | X | Y | Chat\n' >"$board"
refused() {
  local want_status=$1 want_reason=$2  # the reason may end in *
  shift 2
  "$demo" "$@" </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  if ((status != want_status)); then
    problem "scripts/demo $* exited with $status, expected $want_status"
  fi
  # shellcheck disable=SC2053 # the reason may end in a pattern
  if [[ $(cat "$work/err") != $want_reason ]]; then
    problem "scripts/demo $*: reason differs"
    echo "  expected: $want_reason" >&2
    echo "  got:      $(cat "$work/err")" >&2
  fi
  [[ ! -s $work/out ]] || problem "scripts/demo $* showed output: $(head -1 "$work/out")"
}
refused 2 "simhost: $board:3: channel 101 is outside 0..100" --board "$board" --message hi
refused 2 'simhost: --channel "7x" is not a channel number 0..100 (see --help)' --channel 7x
refused 2 'simhost: --message holds ¥ (U+00A5), which code page 932 cannot hold; nothing was sent' --message '¥100'
# The system's wording of the error follows its number.
refused 1 'simhost: cannot load the plug-in "/nowhere/Quobrell.dll": error 126: *' \
  --dll /nowhere/Quobrell.dll --message hi

# 4. The example board in the repository runs.
"$demo" --board "$root/simhost/example-board.txt" --message hi </dev/null >"$work/out" 2>"$work/err"
status=$?
((status == 0)) || problem "the example board: exit status $status: $(cat "$work/err")"
grep -qx 'Host: 3 telegrams delivered, 5 users scanned, 101 channels asked.' "$work/out" ||
  problem "the example board: unexpected summary: $(grep '^Host' "$work/out")"

if ((problems > 0)); then
  echo "$problems problem(s) with scripts/demo" >&2
  exit 1
fi
echo "scripts/demo: piped, at a terminal and refused runs as expected"
