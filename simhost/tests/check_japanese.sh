#!/usr/bin/env bash
# The simulator's own lines in Japanese under --lang ja: a whole run on the
# built-in board, refusals of the command line, of a board, of a plug-in's
# file and path and of a reply, the host's faults in a run, and the
# checker's last line; every line within 80 columns. Without --lang and with
# --lang en the lines are the same English ones.
# Usage: check_japanese.sh WINE_RUN PREFIX SIMHOST DLL WRONG_CONTEXT_DLL UNEXPECTED_ENTRY_DLL INSTALL_OVERRUN_DLL CRASH_DLL
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4 wrong_context=$5 unexpected_entry=$6 install_overrun=$7 crash=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/problems.sh"

# The plug-in is Quobrell.dll unless another --dll is given.
sim() {
  local plugin=(--dll "$dll")
  [[ " $* " != *" --dll "* ]] || plugin=()
  SIMHOST_DEFAULT_DLL=Quobrell.dll "$wine_run" "$prefix" "$simhost" "${plugin[@]}" "$@"
}

sim --lang ja --message hi </dev/null >"$work/out" 2>"$work/err" || problem "--lang ja run: status $?"
# The lines that are the simulator's own, as the table says them.
for want in 'Quobrell ホスト シミュレータ' '掲示板:      組み込み、利用者 9 人' '名前:        Quobrell' \
  'CH:0 管理人 (SYSOP) の画面:' '電報:' '  CH:3 Taro 宛て（管理人 から）: 「hi」' \
  'ホスト: 電報 5 通を配達、利用者 8 人を確認、チャンネル 101 個を照会。'; do
  grep -qxF -- "$want" "$work/out" || problem "--lang ja: no line \"$want\""
done
grep -q '^プラグイン:  ' "$work/out" || problem "--lang ja: no line \"プラグイン:  …\""
# The same as bytes: "電報:" is e9 9b bb e5 a0 b1 3a in UTF-8.
grep -qx "$(printf '\xe9\x9b\xbb\xe5\xa0\xb1:')" "$work/out" || problem "--lang ja: the telegrams' head is not its UTF-8 bytes"
python3 - "$work/out" <<'PY' || problem "--lang ja: a line wider than 80 columns"
import sys, unicodedata
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    if sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line) > 80:
        sys.exit(print(line) or 1)
PY

# Refusals, each one line on standard error with its exit status.
refused() {
  local want_status=$1 want=$2
  shift 2
  sim "$@" </dev/null >/dev/null 2>"$work/err"
  local status=$?
  [[ $status == "$want_status" && $(cat "$work/err") == "$want" ]] ||
    problem "$*: status $status, said: $(cat "$work/err"); expected $want_status: $want"
}
refused 2 'simhost: --bogus というオプションはありません（--help を参照）' --lang ja --bogus
refused 2 'simhost: --bogus というオプションはありません（--help を参照）' --bogus --lang=ja
refused 2 'simhost: --channel 100 は電報を受けるだけです: コマンドは 0..99 で動きます' --lang ja --channel 100
refused 2 "simhost: 掲示板ファイル \"$work/none.txt\" を読めません: ファイルが見つかりません" \
  --lang ja --board "$work/none.txt"
refused 2 'simhost: 送信しません: --message にシフト JIS にない 〜 (U+301C) があります（シフト JIS では ～ (U+FF5E)）' \
  --lang ja --message '〜'
refused 2 'simhost: 送信しません: --message にシフト JIS にない 😀 (U+1F600) があります' --lang ja --message '😀'
refused 2 'simhost: --lang "jp" is not ja or en (see --help)' --lang jp
refused 2 'simhost: --timeout "x" は秒数（0..86400）ではありません（--help を参照）' --lang ja --check --timeout x
refused 2 'simhost: --budget "-1" は呼び出しの数（0..100000）ではありません（--help を参照）' --lang ja --check --budget=-1
refused 2 'simhost: --seed "" は数（0..4294967295）ではありません（--help を参照）' --lang ja --check --seed=
refused 2 'simhost: --serve "70000" はポート番号（0..65535）ではありません（--help を参照）' --lang ja --serve=70000

# A board file's faults, where the line and the byte are named.
printf '5 | X | Y | Chat\n5 | Z | W | Chat\n' >"$work/twice.txt"
printf '6 | X | 能勢の表計算係AB | Chat\n' >"$work/long.txt"
printf '6 | X | Y¥ | Chat\n' >"$work/yen.txt"
printf '1 | A | Ann | Chat\n2 | B | \x82\xa0 | Chat\n3 | C | x\xfd | Chat\n' >"$work/neither.txt"
printf '\xef\xbb\xbf1 | A | \x82\xa0 | Chat\n' >"$work/marked.txt"
printf '1 | A | B | Chat | more\n' >"$work/five.txt"
printf '1 | A\n' >"$work/two.txt"
printf '1x | A | B | Chat\n' >"$work/channel.txt"
printf '101 | A | B | Chat\n' >"$work/101.txt"
while IFS=$'\t' read -r file reason; do
  refused 2 "simhost: $work/$file $reason" --lang ja --board "$work/${file%%:*}"
done <<'END'
twice.txt:2:	channel 5 が 2 回書かれています（最初は 1 行目）
long.txt:1:	handle "能勢の表計算係AB" はシフト JIS で 16 バイトです（15 バイトまで）
yen.txt:1:	handle "Y¥" にシフト JIS にない ¥ (U+00A5) があります
neither.txt:3:	10 バイト目の 0xFD はシフト JIS（コードページ 932）の文字になりません。ファイルは UTF-8 でもありません（2 行目のバイト 0x82）
marked.txt:1:	9 バイト目の 0x82 が UTF-8 になっていません（ファイルの BOM は UTF-8 のしるしです）
five.txt:1:	欄が 5 個あります（4 個です: channel | id | handle | activity）
two.txt:1:	handle の欄がありません（欄は channel | id | handle | activity）
channel.txt:1:	channel "1x" が数字ではありません
101.txt:1:	channel 101 が範囲 0..100 の外です
END

# A file that is no DLL, and a path the host's LoadLibraryA cannot open
# under Wine's code page 1252 (pinned by the locale).
printf 'not a DLL\n' >"$work/notes.txt"
refused 1 "simhost: プラグイン \"$work/notes.txt\" を読み込めません: テキスト ファイルで、Windows の DLL ではありません" \
  --lang ja --dll "$work/notes.txt" --message hi
refused 2 "simhost: プラグイン \"$work/notes.txt\" を検査できません: テキスト ファイルで、Windows の DLL ではありません" \
  --lang ja --check --dll "$work/notes.txt"
mkdir "$work/日本語"
cp "$dll" "$work/日本語/p.dll"
LC_ALL=C.UTF-8 refused 2 "simhost: プラグイン \"$work/日本語/p.dll\" を読み込めません: パスに、この Windows の ANSI コードページ 1252 にない 日 (U+65E5) があります（ホストの LoadLibraryA では開けません）" \
  --lang ja --dll "$work/日本語/p.dll" --message hi

# The host's faults in a run, each as the run ends with it.
refused 1 'simhost: entry 3 SendLine がコンテキスト 0x5a070003 で呼ばれました（チャンネル 3 に渡したのは 0x5a030003）（ほかに 1 件）' \
  --lang ja --dll "$wrong_context" --channel 3 --message hi
refused 1 'simhost: プラグインが、このホストにない entry 5 を呼びました（コンテキスト 0x5a050003）' \
  --lang ja --dll "$unexpected_entry" --channel 3 --message hi
refused 1 'simhost: InstallInformation が導入レコードの 204 バイトの先まで書き込みました' \
  --lang ja --dll "$install_overrun" --channel 3 --message hi

# The run's own crash, where only the addresses vary.
sim --lang ja --dll "$crash" --channel 3 --message hi </dev/null >/dev/null 2>"$work/err"
status=$?
[[ $status == 1 && $(cat "$work/err") == 'simhost: 実行が止まりました: Call(3) の途中、0x'*' (simhost_misbehaving_CRASH.dll+0x'*') で例外 0xc0000005' ]] ||
  problem "--lang ja, a crash in Call: status $status, said: $(cat "$work/err")"

# --charset refused in either language, English as before.
while IFS=$'\t' read -r lang want; do
  refused 2 "$want" --lang "$lang" --serve 0 --charset latin1
done <<'END'
ja	simhost: --charset "latin1" は utf-8 か cp932 で指定します（--help を参照）
en	simhost: --charset "latin1" is neither utf-8 nor cp932 (see --help)
END

# --help in Japanese is simhost/help-ja.txt, in English help.txt.
for lang_file in ja:help-ja.txt en:help.txt; do
  lang=${lang_file%%:*} help=$(dirname "${BASH_SOURCE[0]}")/../${lang_file#*:}
  sim --lang "$lang" --help </dev/null >"$work/help" 2>&1
  cmp -s "$work/help" <(sed 's|@PROGRAM@|simhost|g' "$help") || problem "--lang $lang --help is not $help: $(head -1 "$work/help")"
done

# A reply refused at the prompt; the plug-in's own screen stays as it is.
printf '\x82\xa0\n' | sim --lang ja >"$work/out" 2>"$work/err"
[[ $(cat "$work/err") == 'simhost: 送信しません: 返事にシフト JIS（コードページ 932）のバイトがあります' ]] ||
  problem "a reply of code page 932 bytes: $(cat "$work/err")"
grep -q 'メッセージは？>' "$work/out" || problem "the plug-in's prompt is not shown as it wrote it"

# The checker: its rows English, its last line Japanese, its JSON English.
sim --lang ja --check --only 'file.*' --json "$work/r.json" </dev/null >"$work/out" 2>"$work/err"
grep -q '^PASS file\.is_32bit_dll$' "$work/out" || problem "--lang ja --check: the rows are not the English ones"
[[ $(tail -1 "$work/out") =~ ^Quobrell\.dll:\ 検査\ [0-9]+\ 件すべて合格。.*（[0-9.]+\ 秒）$ ]] ||
  problem "--lang ja --check: last line $(tail -1 "$work/out")"
python3 -c 'import json, sys; sys.exit(" checks held; " not in json.load(open(sys.argv[1]))["verdict"])' "$work/r.json" ||
  problem "--lang ja --check: the JSON's verdict is not the English last line"

# English without --lang (Wine's user language here) and with --lang en.
sim --message hi </dev/null >"$work/default" 2>&1
sim --lang en --message hi </dev/null >"$work/en" 2>&1
cmp -s "$work/default" "$work/en" || problem "--lang en differs from the default"
grep -qx 'Telegrams:' "$work/en" || problem "--lang en: no line \"Telegrams:\""

((problems == 0))
