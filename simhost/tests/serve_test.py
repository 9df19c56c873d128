#!/usr/bin/env python3
"""simhost --serve as clients meet it: the built simhost.exe under Wine on
a free port of 127.0.0.1, driven by plain sockets speaking telnet.

Usage: serve_test.py CASE WINE_RUN PREFIX SIMHOST DLL CRASHING_DLL RULE_BREAKING_DLL MISBEHAVING_FOLDER
       serve_test.py quobrell_beside_it WINE_RUN PREFIX SIMHOST FOLDER
(the second from an unpacked release: simhost with no --dll, started in
FOLDER, which holds it and the DLL)
"""
import os
import re
import random
import signal
import socket
import subprocess
import sys
import threading
import time

IAC = 255
PATIENCE = 20  # seconds for anything the board is expected to do


class Board:
    """The server, its console lines read as they come."""

    def __init__(self, wine_run, prefix, simhost, *options, folder=None, port=0):
        self.lines = []
        self.seen = threading.Condition()
        self.process = subprocess.Popen(
            [wine_run, prefix, simhost, "--serve", str(port), *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True, cwd=folder)
        threading.Thread(target=self._read, daemon=True).start()
        self.port = port
        if port == 0:
            # "listening on 127.0.0.1:N", or in Japanese "127.0.0.1:N で待ち受けています".
            line = self.wait_line("127.0.0.1:")
            self.port = int(line.split("127.0.0.1:")[1].split()[0])

    def _read(self):
        for raw in self.process.stdout:
            with self.seen:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
                self.seen.notify_all()
        with self.seen:
            self.seen.notify_all()

    def wait_line(self, part, timeout=PATIENCE):
        end = time.time() + timeout
        with self.seen:
            while True:
                for line in self.lines:
                    if part in line:
                        return line
                left = end - time.time()
                if left <= 0 or self.process.poll() is not None and not self._more():
                    raise AssertionError(f"no console line with {part!r}; console:\n" + "\n".join(self.lines))
                self.seen.wait(min(left, 0.5))

    def _more(self):
        return False

    def ctrl_c(self):
        # Wine turns the signal into the console's Ctrl+C event.
        os.kill(self.process.pid, signal.SIGINT)
        return self.process.wait(timeout=PATIENCE)

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


class Client:
    """One telnet user: answers the probe as a terminal of its charset."""

    def __init__(self, board, charset="utf-8", probe=True):
        self.socket = socket.create_connection(("127.0.0.1", board.port), timeout=PATIENCE)
        self.charset = charset
        self.data = b""
        if probe:
            self.until(b"\x1b[6n")
            # A code page 932 terminal reads the probe as one wide character.
            self.send(b"\x1b[5;1R" if charset == "utf-8" else b"\x1b[5;3R")

    def send(self, data):
        self.socket.sendall(data)

    def line(self, text):
        self.send(text.encode(self.charset) + b"\r\n")

    def until(self, wanted, timeout=PATIENCE):
        if isinstance(wanted, str):
            wanted = wanted.encode(self.charset)
        end = time.time() + timeout
        while wanted not in self.data:
            self.socket.settimeout(max(0.05, end - time.time()))
            try:
                got = self.socket.recv(65536)
            except socket.timeout:
                got = None
            if not got:
                raise AssertionError(f"no {wanted!r} in {self.data[-600:]!r}")
            self.data += got
        at = self.data.index(wanted) + len(wanted)
        seen, self.data = self.data[:at], self.data[at:]
        return seen

    def login(self, handle):
        """Takes the charset offered, logs in and goes into the chat."""
        self.until("Shift_JIS, u for UTF-8: ")
        self.line("")
        self.until("Handle")
        self.line(handle)
        self.until("menu> ")
        self.line("c")
        self.until("chat> ")
        self.handle = handle
        return self

    def telegram(self, text, *others, plugin=""):
        """Runs Quobrell (plug-in `plugin` of the list, else the first) and
        answers its prompt with `text`, which must then reach each of
        `others` as a telegram from this user."""
        self.line(f"/run {plugin}".rstrip())
        self.until("？>")
        self.line(text)
        for user in others:
            user.until(f"[telegram from {self.handle}] {text}")


def users(board, *handles):
    """Users logged in one after another, in the chat, on channels 0, 1, ...;
    a handle given as (handle, charset) is a terminal of that charset."""
    return [Client(board, *([] if isinstance(handle, str) else [handle[1]])).login(
                handle if isinstance(handle, str) else handle[0]) for handle in handles]


def three_users_chat_and_a_telegram_reaches_the_others(board, _):
    taro, hanako, jiro = users(board, "Taro", ("花子", "cp932"), "Jiro")
    board.wait_line("CH:1 花子 logged in")
    taro.line("hello all")
    hanako.until("[Taro] hello all".encode("cp932"))
    jiro.until("[Taro] hello all")
    hanako.line("こんにちは")
    taro.until("[花子] こんにちは")
    taro.line("/run")
    taro.until("ージは？>")
    taro.line("電報です")
    for user in (hanako, jiro, taro):
        user.until("[telegram from Taro] 電報です")
    board.wait_line("telegram CH:0 Taro -> CH:1 花子 from Taro: 「電報です」")
    line = board.wait_line("connect ")
    assert "UTF-8" in line, line
    assert "Shift_JIS" in board.wait_line("on CH:1:"), board.lines


def a_second_run_waits_then_goes(board, _):
    taro, hanako = users(board, "Taro", "Hanako")
    taro.line("/run")
    taro.until("？>")
    hanako.line("/run")
    hanako.until("waiting: Taro is using Quobrell")
    board.wait_line("CH:1 Hanako waits for Quobrell (Taro is using it)")
    taro.line("first")
    taro.until("[telegram from Taro] first")
    hanako.until("(your turn: Quobrell)")
    hanako.until("？>")
    hanako.line("second")
    # What reached her while she waited shows once her command is over.
    hanako.until("[telegram from Taro] first")
    hanako.until("[telegram from Hanako] second")
    taro.until("[telegram from Hanako] second")
    board.wait_line("CH:1 Hanako runs Quobrell")


def a_user_leaving_inside_input_line_is_let_go(board, _):
    taro, hanako = users(board, "Taro", "Hanako")
    taro.line("/run")
    taro.until("？>")
    hanako.line("/run")
    hanako.until("waiting: Taro is using Quobrell")
    taro.socket.close()
    board.wait_line("CH:0 Taro left inside InputLine of Quobrell: its Call was left, then Free(0)")
    hanako.until("？>")
    hanako.line("still here")
    hanako.until("[telegram from Hanako] still here")
    users(board, "Taro")  # the handle and channel are free again
    board.wait_line("CH:0 Taro logged in")


def the_101st_is_refused(board, _):
    clients = [Client(board, probe=False) for _ in range(100)]
    for client in clients:
        client.until("\x1b[6n")
    extra = socket.create_connection(("127.0.0.1", board.port), timeout=PATIENCE)
    got = b""
    while True:
        part = extra.recv(4096)
        if not part:
            break
        got += part
    assert b"All lines are busy" in got, got
    board.wait_line("all lines are busy")
    clients[42].socket.close()
    board.wait_line("CH:42 127.0.0.1:")
    again, = users(board, "Late")
    board.wait_line("CH:42 Late logged in")
    again.line("/who")
    again.until("CH:42 Late")


def bad_bytes_and_floods_change_nothing_for_others(board, _):
    taro, hanako, rogue = users(board, "Taro", "Hanako", "Rogue")
    rng = random.Random(29)
    rogue.send(bytes(rng.randrange(256) for _ in range(200000)))
    rogue.send(bytes([IAC, 250, 24]) + b"A" * 100000)  # a subnegotiation without end
    rogue.send(bytes([IAC, 253, 39]) * 20000)  # requests without end
    rogue.send(b"x" * 500000 + b"\r\n")
    half = Client(board, probe=False)
    half.send(bytes([IAC]))  # leaves mid-command
    half.socket.close()
    taro.line("still fine")
    hanako.until("[Taro] still fine")
    hanako.telegram("ok", taro)
    assert board.process.poll() is None


def ctrl_c_ends_it_cleanly(board, _):
    taro, hanako = users(board, "Taro", "Hanako")
    taro.line("/run")
    taro.until("？>")
    status = board.ctrl_c()
    for user in (taro, hanako):
        user.until("the board is closing")
    board.wait_line("CH:0 Taro was stopped inside InputLine of Quobrell: its Call was left, then Free(0)")
    board.wait_line("closed: every instance freed, every plug-in unloaded")
    assert status == 0, status


def input_line_times_out(board, _):
    taro, = users(board, "Taro")
    taro.line("/run")
    taro.until("？>")
    taro.until("(no answer in 2 s: the command ends)")
    taro.until("chat> ")
    board.wait_line("CH:0 Taro gave no answer in time inside InputLine of Quobrell")


def a_crashing_plug_in_is_unloaded_and_the_others_go_on(board, _):
    taro, hanako = users(board, "Taro", "Hanako")
    taro.line("/run 2")
    # A crash, told as the checker words it: the exception, where, the call.
    crash = r"crashed with exception 0xc0000005 \(access violation\) at simhost_misbehaving_CRASH\.dll\+0x[0-9a-f]{8} " \
            r"during Call\(0\)"
    told = taro.until("chat> ").decode()
    assert re.search(r"\(Misbehaving " + crash + r" and was unloaded\)\r\n", told), told
    assert "rules" not in told, told
    line = board.wait_line("fault: Misbehaving ")
    assert re.fullmatch(r"fault: Misbehaving \(\S+\) " + crash + "; it is unloaded", line), line
    hanako.line("/run 2")
    hanako.until("was unloaded")
    hanako.telegram("after", taro, plugin=1)


def refused_at_start(board, said, unloaded):
    """A plug-in the board cannot load, after Quobrell: each of `said` in a
    line of the console, status 1, a user who connected while the plug-ins
    loaded let go; Quobrell `unloaded` (the board closed), or not."""
    # The port is open by the first plug-in's load.
    board.wait_line("plug-in Quobrell: ")
    try:
        early = socket.create_connection(("127.0.0.1", board.port), timeout=PATIENCE)
    except ConnectionRefusedError:
        early = None  # the board had already ended
    for part in said:
        board.wait_line(part, 30)
    status = board.process.wait(timeout=PATIENCE)
    assert status == 1, status
    try:
        assert early is None or early.recv(4096) == b""
    except ConnectionResetError:
        pass
    assert sum("cannot load the plug-in" in line for line in board.lines) == 1, board.lines
    # No Ctrl+C was pressed, and nothing was unloaded that was not.
    closed = ["closed: every instance freed, every plug-in unloaded"] if unloaded else []
    claims = [line for line in board.lines if line.startswith(("closing:", "closed:", "fault:", "listening"))]
    assert claims == closed, board.lines


def a_plug_in_hanging_in_dllmain_stops_the_board_saying_why(board, _):
    # Windows' loader lock stays held: nothing can be unloaded, the program
    # cannot end as usual.
    refused_at_start(board, ['DLLMAIN_HANGS.dll": hung: loading had neither returned nor called the host after 10 s',
                             "simhost: the board cannot start: the hung load holds Windows' loader lock"],
                     unloaded=False)


def a_plug_in_windows_cannot_load_stops_the_board_saying_why(board, _):
    refused_at_start(board, ['X86_64.dll": it is a 64-bit Windows DLL (x86-64)'], unloaded=True)


def trace_shows_every_call_of_each_user(board, _):
    taro, = users(board, "Taro")
    taro.telegram("x", taro)
    for call in ("trace: Quobrell on CH:0: Create(0, record)",
                 "trace: Quobrell on CH:0: entry 12 IsOnline(context 0x5a0c0000, channel 0) -> 1",
                 "trace: Quobrell on CH:0: entry 12 IsOnline(context 0x5a0c0000, channel 1) -> 0",
                 "trace: Quobrell on CH:0: entry 17 SendTelegram(context 0x5a110000, channel 0, sender \"Taro\"",
                 "trace: Quobrell on CH:0: Call(0) returned; Free(0)"):
        board.wait_line(call)


def a_rule_breaking_plug_in_is_named_in_the_checkers_words(board, _):
    taro, hanako = users(board, "Taro", "Hanako")
    taro.line("/run 3")
    taro.until("hello\r\n?")
    taro.line("x")
    taro.until("broke the host's rules and was unloaded")
    board.wait_line("FAIL host.is_online_asked_first: entry 17 SendTelegram was called for channel 0 during "
                    "Call(0) without asking IsOnline for it first; it is unloaded")
    hanako.telegram("on", taro, plugin=1)


def a_hanging_plug_in_is_set_aside_and_the_others_go_on(board, _):
    taro, hanako = users(board, "Taro", "Hanako")
    taro.line("/run 2")
    taro.until("hanging")
    hanako.line("/run 2")
    hanako.until("waiting: Taro is using Misbehaving")
    # The checker's time limit, in its words.
    board.wait_line("hung: Call(0) had neither returned nor called the host after 10 s; it is set aside", 30)
    for user in (taro, hanako):
        user.until("hung and was set aside")
        user.until("chat> ")
    hanako.line("/run 2")
    hanako.until("was unloaded")
    hanako.telegram("after", taro, plugin=1)
    status = board.ctrl_c()
    board.wait_line("closed: every instance freed, every plug-in unloaded, but Misbehaving")
    assert status == 0, status


def a_host_entry_crashing_on_a_plug_ins_buffer_holds_up_nobody(board, _):
    # GetUserData writes the record past the end of the plug-in's page.
    taro, hanako = users(board, "Taro", "Hanako")
    taro.line("/run 2")
    taro.until("\r\n?")
    taro.line("")
    board.wait_line("crashed with exception 0xc0000005 (access violation)")
    taro.until("chat> ")
    hanako.telegram("still here", taro, plugin=1)


# Each text a plug-in hands the host, judged as the checker judges it: the
# plug-in, the console's line, and when: at "load" (never offered), on a
# "run" (unloaded after it) or a "warn" once (offered still).
TEXT_CASES = [
    ("TEXT_UNENDED", "FAIL host.texts_nul_ended_cp932: entry 3 SendLine's text has no NUL in the 4096 bytes "
                     "that may be read; it is unloaded", "run"),
    ("TEXT_LONG", "WARN host.texts_within_4_kib: entry 3 SendLine's text is 5000 bytes long before its NUL, over "
                  "the 4096 a host may keep of a text (said once)", "warn"),
    ("TEXT_CUT_IN_CHARACTER", "WARN host.texts_end_at_characters: entry 3 SendLine's text ends inside a "
                              "double-byte character: its last byte, 82, is a lead byte", "warn"),
    ("INFORMATION_NOT_CP932", "FAIL fixed.information_text: Information's text is not valid code page 932: "
                              "42 72 65 61 6b 73 20 81 20 20 61 20 72 75 6c 65; it is unloaded", "load"),
    ("NAME_UNENDED", "simhost_misbehaving_NAME_UNENDED.dll) FAIL fixed.name_text: Name's text has no NUL in the "
                     "4096 bytes that may be read; it is unloaded", "load"),
]


def texts_are_judged_as_the_checker_judges_them(board, _):
    everyone = users(board, *[f"User{number}" for number in range(2, 2 + len(TEXT_CASES))])
    for number, (user, (name, said, when)) in enumerate(zip(everyone, TEXT_CASES), start=2):
        for attempt in range(2):
            if when == "load" and attempt == 0:
                board.wait_line(said)
            user.line(f"/run {number}")
            if when == "warn" or (when == "run" and attempt == 0):
                user.until("\r\n?")
                user.line("x")
                board.wait_line(said)
            else:
                user.until("was unloaded")
            user.until("chat> ")
        assert sum(said in line for line in board.lines) == 1, board.lines
    # The others go on.
    everyone[0].telegram("fine", everyone[1], plugin=1)


# A --lang ja board: the sysop's console lines, whole, with the checker's
# words of a crash kept English; its frame words never English.
JAPANESE_CONSOLE = [
    r"127\.0\.0\.1:\d+ で待ち受けています（Ctrl\+C で掲示板を閉じます）",
    r"接続 127\.0\.0\.1:\d+（CH:0）: 端末 不明、ウィンドウ 不明、UTF-8",
    r"接続 127\.0\.0\.1:\d+（CH:1）: 端末 不明、ウィンドウ 不明、シフト JIS（コードページ 932）",
    r"CH:0 Taro がログインしました（id U\d{4}）",
    r"CH:1 花子 がログインしました（id U\d{4}）",
    r"CH:0 Taro が Quobrell を実行します",
    r"電報 CH:0 Taro -> CH:1 花子（差出人 Taro）: 「やあ」",
    r"異常: \S+ \(.*simhost_misbehaving_CRASH\.dll\) Call\(0\) の途中、simhost_misbehaving_CRASH\.dll\+0x[0-9a-f]{8} で"
    r"例外 0xc0000005 \(access violation\) が起きました。アンロードしました",
    r"掲示板を閉じます: Ctrl\+C",
    r"CH:1 花子 を止めました（Quobrell の InputLine の途中）: Call を抜けて Free\(1\)",
    r"閉じました: インスタンスをすべて解放し、プラグインをアンロードしました",
]
ENGLISH_FRAMES = ("listening", "connect ", "refused ", "plug-in ", "fault:", "warning:", "closing:", "closed:")


def a_japanese_board_speaks_the_sysops_language(board, _):
    taro = Client(board)
    for said in ("Quobrell ホスト シミュレータ: プラグイン 2 個の掲示板\r\n", "文字コード: UTF-8。見本: 日本語のテキスト\r\n",
                 "見本が正しく読めれば Enter、シフト JIS なら s、UTF-8 なら u: "):
        taro.until(said)
    taro.line("")
    taro.until("ハンドル名（シフト JIS で 15 バイトまで: 英数字 15 字、漢字 7 字）: ")
    taro.line("Taro")
    taro.until("ようこそ、CH:0 Taro さん（id U")
    taro.until("メニュー: c = チャット、w = 接続中の人、r = プラグインを実行、q = 終了\r\nmenu> ")
    hanako = Client(board, "cp932")
    hanako.until("見本が正しく読めれば Enter")
    hanako.line("")
    # "ハンドル名（" in code page 932, as the terminal is sent it.
    hanako.until(bytes.fromhex("83 6e 83 93 83 68 83 8b 96 bc 81 69"))
    hanako.line("能勢の表計算係AB")
    hanako.until("（ハンドル名はシフト JIS で 15 バイトまでです。これは 16 バイトです）")
    hanako.line("花子")
    hanako.until("menu> ")
    hanako.line("c")
    hanako.until("chat> ")
    taro.line("c")
    taro.until("チャット中です。入力した文はここにいる全員に届きます。/who, /run, /menu, /quit\r\n")
    taro.line("/run 1")
    taro.until("？>")
    taro.line("やあ")
    hanako.until("[Taro からの電報] やあ")
    taro.until("chat> ")
    taro.line("/run 2")
    told = taro.until("chat> ").decode()
    assert re.search(r"（Misbehaving は Call\(0\) の途中、simhost_misbehaving_CRASH\.dll\+0x[0-9a-f]{8} で例外 0xc0000005 "
                     r"\(access violation\) が起きました。アンロードしました）", told), told
    board.wait_line("アンロードしました")
    hanako.line("/run 2")
    hanako.until("はアンロードされています）")
    taro.line("/who")
    taro.until("接続中:\r\n  CH:0 Taro")
    hanako.line("/run 1")
    hanako.until("？>")
    status = board.ctrl_c()
    taro.until("（掲示板を閉じます。さようなら）")
    # The same in code page 932.
    hanako.until(bytes.fromhex("81 69 8c 66 8e a6 94 c2 82 f0 95 c2 82 b6 82 dc 82 b7 81 42 82 b3 82 e6 82 a4 82 c8 82 e7 81 6a"))
    board.wait_line("閉じました: ")
    assert status == 0, status
    for wanted in JAPANESE_CONSOLE:
        assert any(re.fullmatch(wanted, line) for line in board.lines), f"no line {wanted!r}; console:\n" + "\n".join(board.lines)
    english = [line for line in board.lines if line.startswith(ENGLISH_FRAMES)]
    assert not english, english


CASES = {
    f.__name__: (f, options) for f, options in [
        (three_users_chat_and_a_telegram_reaches_the_others, []),
        (a_second_run_waits_then_goes, []),
        (a_user_leaving_inside_input_line_is_let_go, []),
        (the_101st_is_refused, []),
        (bad_bytes_and_floods_change_nothing_for_others, []),
        (ctrl_c_ends_it_cleanly, []),
        (input_line_times_out, ["--input-timeout", "2"]),
        (trace_shows_every_call_of_each_user, ["--trace"]),
        (a_crashing_plug_in_is_unloaded_and_the_others_go_on, None),
        (a_rule_breaking_plug_in_is_named_in_the_checkers_words, None),
        (a_hanging_plug_in_is_set_aside_and_the_others_go_on, ["@CALL_HANGS"]),
        (texts_are_judged_as_the_checker_judges_them, [f"@{name}" for name, _, _ in TEXT_CASES]),
        (a_host_entry_crashing_on_a_plug_ins_buffer_holds_up_nobody, ["@USER_DATA_SHORT"]),
        (a_plug_in_hanging_in_dllmain_stops_the_board_saying_why, ["@DLLMAIN_HANGS"]),
        (a_plug_in_windows_cannot_load_stops_the_board_saying_why, ["@X86_64"]),
        (a_japanese_board_speaks_the_sysops_language, ["--lang", "ja", "@CRASH"]),
    ]
}


NEVER_LISTENING = {a_plug_in_hanging_in_dllmain_stops_the_board_saying_why,
                   a_plug_in_windows_cannot_load_stops_the_board_saying_why}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def quobrell_beside_it(board, folder):
    # Z:\...\Quobrell-1.00\Quobrell.dll: the unpacked file, beside the program.
    line = board.wait_line("plug-in Quobrell: ")
    assert line.split(": ", 1)[1].replace("\\", "/") == "Z:" + os.path.join(folder, "Quobrell.dll"), line
    taro, = users(board, "Taro")
    taro.telegram("from the zip", taro)
    status = board.ctrl_c()
    taro.until("the board is closing")
    board.wait_line("closed: every instance freed, every plug-in unloaded")
    assert status == 0, status


def run(case, function, board, argument):
    try:
        function(board, argument)
    except AssertionError as error:
        print(f"FAIL {case}: {error}", file=sys.stderr)
        return 1
    finally:
        board.close()
    print(f"PASS {case}")
    return 0


def main():
    if sys.argv[1] == "quobrell_beside_it":
        wine_run, prefix, simhost, folder = sys.argv[2:6]
        return run(sys.argv[1], quobrell_beside_it, Board(wine_run, prefix, simhost, folder=folder), folder)
    case, wine_run, prefix, simhost, dll = sys.argv[1:6]
    function, options = CASES[case]
    if options is None:
        options = ["--dll", dll, "--dll", sys.argv[6], "--dll", sys.argv[7]]
    else:
        # "@NAME": the misbehaving plug-in of that name, after Quobrell.
        options = ["--dll", dll, *[part for option in options for part in (
            ["--dll", os.path.join(sys.argv[8], f"simhost_misbehaving_{option[1:]}.dll")]
            if option.startswith("@") else [option])]]
    # A board that never says its port is given a free one.
    port = free_port() if function in NEVER_LISTENING else 0
    return run(case, function, Board(wine_run, prefix, simhost, *options, port=port), None)


if __name__ == "__main__":
    sys.exit(main())
