#!/usr/bin/env python3
"""simhost --serve with 100 telnet clients on 127.0.0.1: how long a chat
line and a telegram from Quobrell take to reach every other socket
(median, 99th percentile), and the CPU the board takes while they all sit
idle. A measurement, not a test: scripts/test never runs it.

Usage: bench/serve_bench.py [BUILD]   (BUILD defaults to build/windows)
The console's event lines go to a file, as a sysop with 100 users would
keep them.
"""
import os
import selectors
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLIENTS = 100
CHAT_LINES = 30
TELEGRAM_RUNS = 10
IDLE_SECONDS = 20
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICKS


def processes_of(prefix):
    """The simulator's process and its Wine server, by their prefix."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"WINEPREFIX={prefix}".encode() not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                command = cmdline.read()
        except OSError:
            continue
        if b"simhost.exe" in command or b"wineserver" in command:
            found.append(int(pid))
    return found


class User:
    def __init__(self, port, handle):
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.handle = handle
        self.data = b""

    def until(self, wanted):
        while wanted not in self.data:
            got = self.socket.recv(65536)
            if not got:
                raise RuntimeError(f"{self.handle}: closed before {wanted!r}")
            self.data += got
        at = self.data.index(wanted) + len(wanted)
        self.data = self.data[at:]

    def line(self, text):
        self.socket.sendall(text.encode() + b"\r\n")


def deliveries(users, sender, text, marker):
    """Seconds from sending until each other user's socket holds the marker."""
    selector = selectors.DefaultSelector()
    waiting = {}
    for user in users:
        if user is not sender:
            user.socket.setblocking(False)
            selector.register(user.socket, selectors.EVENT_READ, user)
            waiting[user] = b""
    start = time.perf_counter()
    sender.line(text)
    times = []
    while waiting:
        for key, _ in selector.select(timeout=30):
            user = key.data
            waiting[user] += user.socket.recv(65536)
            if marker in waiting[user]:
                times.append(time.perf_counter() - start)
                del waiting[user]
                selector.unregister(user.socket)
                user.socket.setblocking(True)
        if time.perf_counter() - start > 30:
            raise RuntimeError(f"{len(waiting)} users never received {marker!r}")
    selector.close()
    return times


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "windows")
    prefix = os.path.join(build, "wine")
    console = tempfile.NamedTemporaryFile(prefix="serve-bench-", suffix=".txt", delete=False)
    server = subprocess.Popen(
        [os.path.join(ROOT, "cmake", "wine-run"), prefix, os.path.join(build, "simhost.exe"), "--serve", "0"],
        stdout=console, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        port = None
        for _ in range(200):
            with open(console.name, encoding="utf-8", errors="replace") as text:
                for line in text:
                    if "listening on 127.0.0.1:" in line:
                        port = int(line.split("127.0.0.1:")[1].split()[0])
            if port:
                break
            time.sleep(0.1)
        users = []
        for number in range(CLIENTS):
            user = User(port, f"User{number:03d}")
            user.until(b"\x1b[6n")
            user.socket.sendall(b"\x1b[1;1R")
            users.append(user)
        for user in users:
            user.until(b"u for UTF-8: ")
            user.line("")
            user.until(b"): ")
            user.line(user.handle)
            user.until(b"menu> ")
            user.line("c")
            user.until(b"chat> ")

        pids = processes_of(prefix)
        time.sleep(2)
        before = cpu_seconds(pids)
        time.sleep(IDLE_SECONDS)
        idle = (cpu_seconds(pids) - before) / IDLE_SECONDS

        chat = []
        for k in range(CHAT_LINES):
            sender = users[k % CLIENTS]
            chat += deliveries(users, sender, f"line {k} end", f"line {k} end".encode())
        telegrams = []
        for k in range(TELEGRAM_RUNS):
            sender = users[(k * 7) % CLIENTS]
            sender.line("/run")
            sender.until("？>".encode())
            # Everyone else, and the sender once the command is over.
            telegrams += deliveries(users, sender, f"telegram {k} end", f"telegram {k} end".encode())
            sender.until(b"chat> ")
    finally:
        os.killpg(server.pid, 9)
        server.wait()
    ms = 1000
    print(f"simhost --serve, {CLIENTS} clients on 127.0.0.1 under Wine ({os.cpu_count()} CPUs)")
    print(f"  chat line to {CLIENTS - 1} others ({len(chat)} deliveries): "
          f"median {statistics.median(chat) * ms:.1f} ms, p99 {percentile(chat, 0.99) * ms:.1f} ms")
    print(f"  telegram to {CLIENTS - 1} others ({len(telegrams)} deliveries, from Enter at Quobrell's prompt): "
          f"median {statistics.median(telegrams) * ms:.1f} ms, p99 {percentile(telegrams, 0.99) * ms:.1f} ms")
    print(f"  idle, {CLIENTS} clients logged in: {idle * 100:.2f}% of one core "
          f"(simhost.exe and its Wine server, over {IDLE_SECONDS} s)")
    os.unlink(console.name)


if __name__ == "__main__":
    main()
