#!/usr/bin/env bash
# Writes the seed inputs of execute_fuzz into corpus/execute, in the layout
# that execute_fuzz.cpp describes. The seeds are kept in the repository; run
# this again only when the layout changes.
set -euo pipefail
out=$(dirname "$0")/corpus/execute
rm -rf "$out"
mkdir -p "$out"

byte() { printf "\\x$(printf %02x "$1")"; }
u16() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); }
u32() { u16 $(($1 & 65535)); u16 $(($1 >> 16 & 65535)); }
# Texts are printf escapes until written: a raw 0x5C trail byte would read
# as a backslash.
times() { local s='' i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf %s "$s"; }
length() { printf "$1" | wc -c; }

# A counted string: capacity, count byte, text (printf escapes); the bytes
# after the text are filled with 0xCC, as a host may leave them.
field() { byte "$2"; printf "$3$(times '\xcc' $(($1 - $(length "$3"))))"; }
# A user record from id, handle and activity, each counted by its length.
user() {
  field 8 "$(length "$1")" "$1"
  field 15 "$(length "$2")" "$2"
  printf "$(times '\x00' 29)"
  field 8 "$(length "$3")" "$3"
}
# A board change: first channel, span, raw IsOnline answer, then a record.
seat() { byte "$1"; byte $(($2 - 1)); u32 "$3"; }
text_reply() { byte 1; u16 "$(length "$1")"; printf "$1"; }
null_reply() { byte 0; u16 0; }

a='\x82\xa0'    # あ
no='\x94\x5c'   # 能, whose trail byte is a backslash

{ # Nobody online.
  byte 50; user S0050 Sender Menu
  byte 0; text_reply hello
} >"$out/nobody"

{ # One user in the chat; the sender online but elsewhere.
  byte 50; user S0050 Sender Menu
  byte 2; seat 7 1 1; user T0001 Taro Chat
          seat 50 1 1; user S0050 Sender Menu
  text_reply hi
} >"$out/one_in_chat"

{ # All 101 channels in the chat, full fields, a reply of double-byte
  # characters longer than a message.
  byte 0; user 12345678 FifteenBytesABC Chat
  byte 1; seat 0 101 1; user 12345678 "$(times "$no" 7)A" Chat
  text_reply "$(times "$a" 75)"
} >"$out/full_board"

{ # Three runs: an unterminated reply with a character across the message
  # limit, then the sender renamed and a null reply, then a reply with a NUL
  # inside.
  byte 99; user ME "Na${no}me" Chat
  byte 1; seat 99 1 1; user ME "Na${no}me" Chat
  byte 1; u16 300; printf "A$(times "$a" 149)B"
  byte 1; seat 99 1 1; user ME2 Renamed Chat
  null_reply
  byte 0; text_reply 'ab\x00cd'
} >"$out/three_runs"

{ # Answers other than exactly 1, activities that are not quite Chat,
  # counts past their fields; a reply of exactly 100 bytes ending in a lead
  # byte, then one of 101 with a character across the limit.
  byte 3; user ID Own Chat
  byte 10
  seat 0 1 2; user I0 Two Chat
  seat 1 1 255; user I1 Max Chat
  seat 2 1 256; user I2 High Chat
  seat 3 1 $((0xABCD0001)); user I3 Noisy Chat
  seat 4 1 1; user I4 Lower chat
  seat 5 1 1; user I5 Spaced 'Chat '
  seat 6 1 1; field 8 2 I6; field 15 4 Long; printf "$(times '\x00' 29)"; field 8 200 ChatChat
  seat 7 1 1; field 8 200 IDxxxxxx; field 15 16 Handle; printf "$(times '\x00' 29)"; field 8 4 Chat
  seat 8 1 1; field 8 2 I8; field 15 4 Zero; printf "$(times '\x00' 29)"; field 8 4 'Ch\x00t'
  seat 100 1 1; user I100 Last Chat
  text_reply "$(times m 99)\\x82"
  byte 0; text_reply "$(times m 99)$a"
} >"$out/odd_answers"

ls -l "$out"
