#!/usr/bin/env bash
# scripts/demo as a person uses it: a whole run on the built-in board with
# the output piped; at a terminal (tmux, the keys a person presses) a reply
# edited, a long one wrapped, Ctrl+Z and fg, Ctrl+C, Ctrl+D with the output
# redirected; the one-line reasons of runs that cannot go ahead; the help
# in English and Japanese, by --lang and the locale.
# Usage: tests/demo/check_demo.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# The simulator's lines in English whatever the user's language: the
# expected texts here are English.
demo_en() { "$root/scripts/demo" --lang en "$@"; }
demo=demo_en
work=$(mktemp -d)
tmux=(tmux -u -L "check-demo-$$")
trap '"${tmux[@]}" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../problems.sh"

# The lines of standard input wider than an 80-column terminal, a
# full-width character taking two columns.
wider_than_80() {
  python3 -c '
import sys, unicodedata
for line in sys.stdin.read().splitlines():
    if sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line) > 80:
        print(line)'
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
  CH:0 管理人 received from $sender: 「$message」
  CH:3 Taro received from $sender: 「$message」
  CH:9 花子 received from $sender: 「$message」
  CH:42 能勢の表計算係A received from $sender: 「$message」
  CH:100 百太郎 received from $sender: 「$message」

Host: 5 telegrams delivered, 8 users scanned, 101 channels asked.
END
}

# 1. Piped, with the message given.
"$demo" --message こんにちは </dev/null >"$work/out" 2>"$work/err"
status=$?
((status == 0)) || problem "scripts/demo --message こんにちは exited with $status: $(cat "$work/err")"
[[ ! -s $work/err ]] || problem "scripts/demo --message wrote to standard error: $(head -3 "$work/err")"
iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null 2>&1 || problem "the piped output is not UTF-8"
[[ $(head -3 "$work/out") == "Quobrell host simulator
Plug-in:     build/windows/Quobrell.dll
Board:       built-in, 9 users" ]] ||
  problem "the header differs: $(head -3 "$work/out")"
# Every line the simulator writes itself fits an 80-column terminal.
wide=$(grep -E '^(Quobrell|Plug-in:|Board:|Screen of|Telegrams:|Host:)' "$work/out" | wider_than_80)
[[ -z $wide ]] || problem "lines wider than 80 columns: $wide"
if ! diff <(expected_run こんにちは 管理人 "CH:0 管理人 (SYSOP)") <(tail -n +4 "$work/out") >"$work/diff"; then
  problem "the piped run differs (expected <, got >):"
  cat "$work/diff" >&2
fi

# 1a. From another folder, the plug-in's path in the header opens from
# there: relative below it, absolute elsewhere.
for from in "$root/build:windows/Quobrell.dll" "$work:$root/build/windows/Quobrell.dll"; do
  (cd "${from%%:*}" && "$demo" --message hi </dev/null >"$work/out" 2>"$work/err")
  [[ $(sed -n 2p "$work/out") == "Plug-in:     ${from#*:}" ]] ||
    problem "run from ${from%%:*}, the header names the plug-in so: $(sed -n 2p "$work/out")"
done

# 1b. Piped with the reply read from the input, the caller having set the
# variable by which the line editor tells the simulator it is there: only
# the front end decides that, and nobody edits a pipe.
SIMHOST_LINE_EDITOR=1 "$demo" </dev/null >"$work/out" 2>"$work/err"
status=$?
((status == 0)) || problem "SIMHOST_LINE_EDITOR=1 scripts/demo </dev/null exited with $status: $(head -3 "$work/err")"
if ! diff <(expected_run '' 管理人 "CH:0 管理人 (SYSOP)") <(tail -n +4 "$work/out") >"$work/diff"; then
  problem "the piped run with SIMHOST_LINE_EDITOR=1 set by the caller differs (expected <, got >):"
  cat "$work/diff" >&2
fi

# 2. At a terminal: an interactive shell in tmux, each command typed into
# it as a person would, its status read from the next command.
"${tmux[@]}" new-session -d -x 80 -y 50 "cd '$root' && LC_ALL=C.UTF-8 PS1='$ ' bash --norc -i"
# The rebuild notice is for a person, shown only when a build with nothing
# to do outlasts 2 s, as it may on a loaded machine: no step judges it.
screen() {
  "${tmux[@]}" capture-pane -p "$@" -t 0 2>/dev/null | sed 's/ *$//' | grep -vx 'scripts/demo: rebuilding what changed…'
}
keys() { "${tmux[@]}" send-keys -t 0 "$@"; }
typed() { keys -l "$1"; }
wait_for() {  # a pattern on the screen, for up to 30 s
  local i
  for ((i = 0; i < 300; i++)); do
    screen -J | grep -q -- "$1" && return 0
    sleep 0.1
  done
  problem "waited in vain for \"$1\" on the screen:"
  screen -J | awk 'NF' | tail -5 >&2
  return 1
}
# The command typed at a cleared screen; after it, its status.
run() {
  keys C-l
  keys "clear; $1" Enter
}
status_of() {
  rm -f "$work/status"
  keys "echo \$? >$work/status" Enter
  local i
  for ((i = 0; i < 300; i++)); do
    [[ -s $work/status ]] && break
    sleep 0.1
  done
  cat "$work/status" 2>/dev/null || echo "none"
}
prompt='メッセージは？>'
wait_for '^\$$' || true

# 2a. Editing a reply: what shows is what is sent, and the whole run as piped.
run 'scripts/demo --channel 3'
if wait_for "$prompt"; then
  typed '能あいう'; keys BSpace BSpace; typed 'え'; keys Left Left; typed 'X'; keys Enter
  wait_for '^Host: '
fi
st=$(status_of)
[[ $st == 0 ]] || problem "the edited reply: exit status $st"
if ! diff <(expected_run '能Xあえ' Taro "CH:3 Taro (T0003)") <(screen -J | sed -n '/^Name: /,/^Host: /p') >"$work/diff"
then
  problem "the run with an edited reply differs (expected <, got >):"
  cat "$work/diff" >&2
fi

# 2a'. Refused at the prompt, the longest reason among them (a CR typed
# as itself), Shift-JIS bytes as a terminal set to it sends them, and a
# look-alike: each reason on one line of the 80 columns, the prompt again,
# and the reply typed then sent.
run 'scripts/demo --channel 3'
if wait_for "$prompt"; then
  typed '100¥'; keys Enter
  wait_for '^(not sent' && keys -H 82 cd 82 a2 && keys Enter
  wait_for 'Shift-JIS' && typed 'あ〜'; keys Enter
  wait_for 'FF5E' && typed 'a'; keys C-v C-m; typed 'b'; keys Enter
  wait_for 'carriage return' && typed 'ok'; keys Enter
  wait_for '^Host: '
fi
st=$(status_of)
[[ $st == 0 ]] || problem "refused at the prompt: exit status $st"
screen >"$work/rows"
for reason in '(not sent: it holds ¥ (U+00A5), not in code page 932; try again)' \
  '(not sent: it is Shift-JIS, not UTF-8: set the terminal to UTF-8; try again)' \
  "(not sent: it holds 〜 (U+301C), not code page 932's ～ (U+FF5E); try again)" \
  '(not sent: it holds U+000D (CR, carriage return), a control code; try again)'; do
  grep -qxF "$reason" "$work/rows" || problem "refused at the prompt: not one row of 80 columns: $reason"
done
wide=$(wider_than_80 <"$work/rows")
[[ -z $wide ]] || problem "refused at the prompt: rows wider than 80 columns: $wide"
grep -qxF "  CH:3 Taro received from Taro: 「ok」" "$work/rows" ||
  problem "refused at the prompt: the reply typed again was not sent: $(grep -F 'CH:3 Taro received' "$work/rows")"

# 2b. A reply of 60 full-width characters at 80 columns, suspended half
# way: only the terminal breaks its lines, fg brings back what was typed,
# and the telegram keeps its first 100 bytes.
long=$(printf 'あいうえおかきくけこ%.0s' 1 2 3 4 5 6)
run 'scripts/demo --channel 3'
if wait_for "$prompt"; then
  typed "${long:0:30}"; keys C-z
  wait_for 'Stopped' && keys 'fg' Enter
  wait_for "^scripts/demo --channel 3\$" && sleep 0.5
  typed "${long:30}"; keys Enter
  wait_for '^Host: '
fi
st=$(status_of)
[[ $st == 0 ]] || problem "the long reply: exit status $st"
screen -J >"$work/joined"
screen >"$work/rows"
# Joined where the terminal wrapped, with the column left empty where the
# 32nd character did not fit.
grep -qxF "| $prompt${long:0:31} ${long:31}" "$work/joined" ||
  problem "the long reply is not one line, wrapped by the terminal: $(grep -F "$prompt" "$work/joined" | tail -1)"
grep -qxF "  CH:3 Taro received from Taro: 「${long:0:50}」" "$work/joined" ||
  problem "the long telegram is not one line: $(grep -F 'CH:3 Taro received' "$work/joined")"
# The terminal breaks a line where the next character no longer fits.
grep -qxF "| $prompt${long:0:31}" "$work/rows" ||
  problem "the long reply does not wrap at 80 columns: $(grep -F "$prompt" "$work/rows" | tail -1)"

# 2c. Ctrl+C at the prompt: status 130 on a new line, nothing sent, no
# process of the simulator left.
run 'scripts/demo --channel 3'
if wait_for "$prompt"; then
  typed 'こんに'; keys C-c
  wait_for '^\$$'
fi
st=$(status_of)
[[ $st == 130 ]] || problem "Ctrl+C: exit status $st, expected 130"
screen -J | grep -qx "| ${prompt}こんに" || problem "Ctrl+C: no new line after the prompt"
! screen -J | grep -q '^Telegrams' || problem "Ctrl+C: the run went on"
sleep 0.5
if pgrep -f "$root/build/windows/simhost.exe" >/dev/null; then
  problem "Ctrl+C left the simulator running: $(pgrep -af "$root/build/windows/simhost.exe")"
fi

# 2d. Output redirected: the prompt and the echo at the terminal, the
# screen record in the file; Ctrl+D on the empty line sends an empty reply.
# The caller's SIMHOST_LINE_EDITOR=0 changes nothing: the editor is there.
run "SIMHOST_LINE_EDITOR=0 scripts/demo >$work/record"
if wait_for "$prompt"; then
  keys C-d
  wait_for '^\$$'
fi
st=$(status_of)
[[ $st == 0 ]] || problem "output redirected: exit status $st"
[[ $(screen -J | awk 'NF' | sed '/^\$/,$d') == "| $prompt" ]] ||
  problem "output redirected: the terminal shows other than the prompt: $(screen -J | awk 'NF' | head -3)"
if ! diff <(expected_run '' 管理人 "CH:0 管理人 (SYSOP)") <(sed -n '/^Name: /,/^Host: /p' "$work/record") >"$work/diff"
then
  problem "the record of a redirected run differs (expected <, got >):"
  cat "$work/diff" >&2
fi
"${tmux[@]}" kill-server 2>/dev/null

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
not_dll="$work/notes.txt"
printf 'not a DLL\n' >"$not_dll"
printf '# nobody\n' >"$work/empty.txt"
refused 2 "simhost: $board:3: channel 101 is outside 0..100" --board "$board" --message hi
refused 2 'simhost: --channel "7x" is not a channel number 0..100 (see --help)' --channel 7x
refused 2 'simhost: not sent: --message holds ¥ (U+00A5), not in code page 932' --message '¥100'
refused 2 'simhost: not sent: --message holds U+001B (ESC, escape), a control code' \
  --message $'\e[2J'
refused 2 'simhost: not sent: --message holds U+000D (CR, carriage return), a control code' \
  --message $'a\rb'
wide=$(wider_than_80 <"$work/err")
[[ -z $wide ]] || problem "the longest refused --message: wider than 80 columns: $wide"
# Past what Windows takes on a command line, which Wine refuses without a
# word: its length said, before anything is built.
long_message=$(printf 'a%.0s' {1..40000})
refused 2 'scripts/demo: --message is 40000 characters; Windows takes at most 3[0-9][0-9][0-9][0-9] here' --message "$long_message"
# The line editor run on its own says so too, before it starts anything,
# and a message of the length it says runs: one a character longer does
# not. A blank in it makes Wine quote it.
editor=(python3 "$root/simhost/line_editor.py" "$root/cmake/wine-run" "$root/build/windows/wine"
  "$root/build/windows/simhost.exe" --lang en)
for first in a ' '; do
  "${editor[@]}" --message "$first$long_message" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  said=$(cat "$work/err")
  most=${said##*at most } most=${most%% here}
  [[ $status == 2 && $said == "line_editor.py: --message is 40001 characters; Windows takes at most "*" here" &&
    ! -s $work/out ]] || problem "the line editor on its own, a message of 40001: status $status, said $said"
  for length in "$most" "$((most + 1))"; do
    message=$first${long_message:0:length-1}
    "${editor[@]}" --message "$message" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    if ((length == most)); then
      if ! { [[ $status == 0 ]] && grep -q '^Host: ' "$work/out"; }; then
        problem "the line editor, a message of the ${#message} characters it says fit: status $status, $(head -2 "$work/err")"
      fi
    else
      [[ $status == 2 && $(cat "$work/err") == *" is $length characters; Windows takes at most $most here" ]] ||
        problem "the line editor, a message of $length characters: status $status, $(head -2 "$work/err")"
    fi
  done
done
# What the user typed is quoted cut short, and escaped.
refused 2 "simhost: --channel \"$(printf '9%.0s' {1..40})…\" (60 characters) is not a channel number 0..100 (see --help)" \
  --channel "$(printf '9%.0s' {1..60})"
refused 2 'simhost: unexpected argument "a^\[\[2J" (see --help)' $'a\e[2J'  # the reason as a pattern
refused 2 'simhost: --channel 100 only receives telegrams: the command runs on 0..99' \
  --channel 100 --message hi
refused 2 "simhost: cannot read the board file \"$work\": it is a folder, not a file" --board "$work" --message hi
refused 2 'simhost: the board has no users, so nobody can run the command' --board "$work/empty.txt" --message hi
refused 1 "simhost: cannot load the plug-in \"$not_dll\": it is a text file, not a Windows DLL" --dll "$not_dll" --message hi
refused 1 'simhost: cannot load the plug-in "/nowhere/Quobrell.dll": there is no such file' \
  --dll /nowhere/Quobrell.dll --message hi

# A reply from a pipe refused once the plug-in has started: its command is
# left from inside InputLine, then freed and unloaded as in every run, and
# nothing is sent.
printf '100¥\n' | "$demo" --trace --channel 3 >"$work/out" 2>"$work/err"
status=$?
((status == 2)) || problem "a refused reply from a pipe: exit status $status, expected 2"
[[ $(cat "$work/err") == "simhost: not sent: the reply holds ¥ (U+00A5), not in code page 932" ]] ||
  problem "a refused reply from a pipe: reason differs: $(cat "$work/err")"
expected_end="| メッセージは？>
trace: entry 7 InputLine refused the reply; the command is left
trace: Call(3) was left
trace: Free(3)
trace: FreeLibrary()"
if ! diff <(echo "$expected_end") <(sed -n '/^trace: entry 7 InputLine(/,$p' "$work/out" | tail -n +2) >"$work/diff"; then
  problem "a refused reply from a pipe: what follows InputLine differs (expected <, got >):"
  cat "$work/diff" >&2
fi
! grep -q 'SendTelegram' "$work/out" || problem "a refused reply from a pipe: a telegram was sent"
# The longest reason, within 80 columns.
printf 'a\rb\n' | "$demo" --channel 3 >"$work/out" 2>"$work/err"
status=$?
[[ $status == 2 && $(cat "$work/err") == "simhost: not sent: the reply holds U+000D (CR, carriage return), a control code" ]] ||
  problem "a reply with a CR from a pipe: status $status, $(cat "$work/err")"
wide=$(wider_than_80 <"$work/err")
[[ -z $wide ]] || problem "a refused reply from a pipe: wider than 80 columns: $wide"

# Output that cannot be written fails the run, saying so.
"$demo" --message hi </dev/null >/dev/full 2>"$work/err"
status=$?
[[ $status == 1 && $(cat "$work/err") == "simhost: cannot write the output: No space left on device" ]] ||
  problem "output to a full disk: status $status, $(cat "$work/err")"
"$demo" --message hi </dev/null >&- 2>"$work/err"
status=$?
[[ $status == 1 && $(cat "$work/err") == "simhost: standard output is closed: the run would show nothing" ]] ||
  problem "standard output closed: status $status, $(cat "$work/err")"

# Help names the command as typed, either way asked for.
for help in --help -h; do
  [[ $("$demo" "$help" </dev/null | head -1) == "Usage: scripts/demo [options]" ]] ||
    problem "scripts/demo $help: $("$demo" "$help" </dev/null 2>&1 | head -1)"
done

# The help in the person's language, before anything is built: the first
# --lang of ja or en, else LC_ALL, then LC_MESSAGES, then LANG (the POSIX
# order, an empty one unset). The simulator's text of that language, then
# the script's paragraph in it, each line within 80 columns; both
# paragraphs name the same paths and figures.
help_in() {  # LANGUAGE SETTINGS ARGUMENTS: a problem unless the help is so
  local want=$1 settings=$2 arguments=$3 file=help.txt status
  [[ $want == en ]] || file=help-$want.txt
  # shellcheck disable=SC2086 # the settings and the arguments are words
  env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE $settings "$root/scripts/demo" $arguments \
    </dev/null >"$work/help" 2>/dev/null
  status=$?
  sed 's|@PROGRAM@|scripts/demo|g' "$root/simhost/$file" >"$work/simulator"
  local length
  length=$(wc -l <"$work/simulator")
  tail -n +$((length + 1)) "$work/help" >"$work/paragraph-$want"
  if ((status != 0)) || ! cmp -s "$work/simulator" <(head -n "$length" "$work/help") ||
    [[ $(head -1 "$work/paragraph-$want") != "" || $(wc -l <"$work/paragraph-$want") -lt 5 ]]; then
    problem "$settings scripts/demo $arguments: status $status, not simhost/$file and a paragraph: $(head -1 "$work/help")"
  fi
  local wide
  wide=$(wider_than_80 <"$work/help")
  [[ -z $wide ]] || problem "$settings scripts/demo $arguments: help lines wider than 80 columns: $wide"
}
while IFS='|' read -r want settings arguments; do
  help_in "$want" "$settings" "$arguments"
done <<'END'
en|LANG=C.UTF-8|--help
ja|LANG=ja_JP.UTF-8|--help
ja|LANG=ja_JP.UTF-8|-h
ja|LANG=ja|-h
ja|LC_ALL= LC_MESSAGES=ja_JP.UTF-8 LANG=en_US.UTF-8|--help
ja|LC_ALL=ja_JP.eucJP LC_MESSAGES=C LANG=C|--help
en|LC_ALL=en_US.UTF-8 LC_MESSAGES=ja_JP.UTF-8 LANG=ja_JP.UTF-8|--help
en|LC_MESSAGES=C LANG=ja_JP.UTF-8|-h
en|LANG=jv_ID.UTF-8|--help
en||--help
en|LANG=ja_JP.UTF-8|--lang en --help
en|LANG=ja_JP.UTF-8|--help --lang=en
ja|LANG=C.UTF-8|--lang=ja -h
ja|LANG=C.UTF-8|--lang xx --channel 3 -h --lang ja
ja|LANG=ja_JP.UTF-8|--message --lang -h
en|LANG=ja_JP.UTF-8|--message --lang --lang en -h
END
# The paragraph's paths and figures the same in either language.
facts() { grep -oE '[A-Za-z0-9_.+/-]*[0-9/+][A-Za-z0-9_.+/-]*' "$1" | sort -u; }
if ! diff <(facts "$work/paragraph-en") <(facts "$work/paragraph-ja") >"$work/diff"; then
  problem "the help's paragraph names other paths or figures in Japanese (English <, Japanese >):"
  cat "$work/diff" >&2
fi
grep -q '[^ -~]' "$work/paragraph-en" && problem "the English help's paragraph is not all ASCII"
grep -q '。' "$work/paragraph-ja" || problem "the Japanese help's paragraph has no Japanese sentence"

# A value that looks like an option is the value of the option before it,
# by the simulator's table: never the help, whatever the option.
while IFS=$'\t' read -r names _ _ value _; do
  [[ $names != '#'* && $value == required ]] || continue
  name=${names%%,*}
  (cd "$work" && "$demo" "$name" -h </dev/null >"$work/out" 2>"$work/err")
  [[ $(head -1 "$work/out") != Usage:* ]] || problem "scripts/demo $name -h showed the help"
  [[ -s $work/out || -s $work/err ]] || problem "scripts/demo $name -h said nothing"
done <"$root/simhost/options.tsv"
(cd "$work" && "$demo" --check --json -h --only 'file.*' </dev/null >"$work/out" 2>"$work/err")
status=$?
((status == 0)) || problem "scripts/demo --check --json -h: exit status $status: $(cat "$work/err")"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/-h" ||
  problem "scripts/demo --check --json -h wrote no JSON file named -h"

# 4. The example board in the repository runs.
"$demo" --board "$root/simhost/example-board.txt" --message hi </dev/null >"$work/out" 2>"$work/err"
status=$?
((status == 0)) || problem "the example board: exit status $status: $(cat "$work/err")"
grep -qx 'Host: 3 telegrams delivered, 5 users scanned, 101 channels asked.' "$work/out" ||
  problem "the example board: unexpected summary: $(grep '^Host' "$work/out")"

# 5. The checker's list of checks through the demo: the README's table.
"$demo" --check --list </dev/null >"$work/out" 2>"$work/err"
status=$?
((status == 0)) || problem "scripts/demo --check --list: exit status $status: $(cat "$work/err")"
python3 "$root/simhost/tests/check_report.py" list-file "$work/out" "$root/README.md" ||
  problem "scripts/demo --check --list differs from the README's table of rules"

if ((problems > 0)); then
  echo "$problems problem(s) with scripts/demo" >&2
  exit 1
fi
echo "scripts/demo: piped, at a terminal and refused runs as expected"
