#!/usr/bin/env bash
# The simulator's own lines in Japanese under --lang ja: a whole run on the
# built-in board, refusals of the command line, of a board and of a reply,
# and the checker's last line; every line within 80 columns. Without --lang
# and with --lang en the lines are the same English ones.
# Usage: check_japanese.sh WINE_RUN PREFIX SIMHOST DLL
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 dll=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/problems.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/problems.sh"

sim() { SIMHOST_DEFAULT_DLL=Quobrell.dll "$wine_run" "$prefix" "$simhost" --dll "$dll" "$@"; }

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

# A reply refused at the prompt; the plug-in's own screen stays as it is.
printf '\x82\xa0\n' | sim --lang ja >"$work/out" 2>"$work/err"
[[ $(cat "$work/err") == 'simhost: 送信しません: 返事にシフト JIS（コードページ 932）のバイトがあります（UTF-8 ではありません）' ]] ||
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
