"""The terminal's side of the host simulator under Wine, for scripts/demo.

Usage: python3 line_editor.py COMMAND...  (the command that runs simhost.exe)
       python3 line_editor.py --fits PROGRAM.exe ARGUMENTS...
         (status 2, saying why, when Windows would not take the command line)

A Windows program under Wine that reads a Unix terminal gets Wine's console,
which counts characters where the terminal counts columns and knows no job
control. So the simulator talks through pipes only, and this program owns
the terminal: it copies the simulator's output to standard output, gives
the person a readline line editor for each line the simulator asks for
(the simulator writes a NUL after the prompt), passes on only the
simulator's own complaints from standard error, and ends it on Ctrl+C.
"""

import os
import sys

# Before anything opens a file: a closed standard stream would otherwise
# be taken by the next pipe, and the output would go into it.
_STDOUT_CLOSED = False
for _fd in (0, 1, 2):
    try:
        os.fstat(_fd)
    except OSError:
        _STDOUT_CLOSED = _STDOUT_CLOSED or _fd == 1
        os.dup2(os.open(os.devnull, os.O_RDWR), _fd)

import ctypes  # noqa: E402
import readline  # noqa: E402
import signal  # noqa: E402
import subprocess  # noqa: E402
import termios  # noqa: E402
import threading  # noqa: E402

PROMPT_MARK = b"\0"
COMPLAINT = b"simhost: "
RUN_FAILED = 1
NOTHING_RAN = 2
# UTF-16 units of a Windows command line, its NUL among them.
COMMAND_LINE_UNITS = 32767


def say(text):
    try:
        os.write(2, ("simhost: " + text + "\n").encode("utf-8", "replace"))
    except OSError:
        pass


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


class Output:
    """Where the screen record goes, and where the person sees the prompt."""

    def __init__(self, interactive):
        self.record = os.dup(1)
        self.separate = interactive and not os.isatty(1)
        if self.separate:
            # readline edits on standard output: make that the terminal.
            if os.isatty(2):
                os.dup2(2, 1)
            else:
                tty = os.open("/dev/tty", os.O_RDWR)
                os.dup2(tty, 1)
                os.close(tty)
        self.terminal = 1 if interactive else None

    def show(self, data):
        try:
            write_all(self.record, data)
        except OSError as error:
            raise WriteFailed(error) from error

    def to_terminal(self, data):
        """What the person must see even when the record goes elsewhere."""
        if self.terminal is not None:
            try:
                write_all(self.terminal, data)
            except OSError:
                pass


class WriteFailed(Exception):
    pass


def readline_library():
    """The readline that Python's module uses, for what it does not offer."""
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        for line in maps:
            path = line.split()[-1]
            if "/libreadline.so" in path:
                return ctypes.CDLL(path)
    return None


class LineEditor:
    def __init__(self):
        readline.parse_and_bind("tab: tab-insert")  # no file names to complete
        self.library = readline_library()
        # What the terminal sends as it is; the simulator refuses what is
        # not UTF-8 by name.
        sys.stdin.reconfigure(errors="surrogateescape")

    def _suspend(self, _signum, _frame):
        # Python's readline keeps the terminal raw while stopped and draws
        # nothing on resuming: do both, as readline itself would.
        modes = termios.tcgetattr(0)
        if self.library is not None:
            self.library.rl_deprep_terminal()
        signal.signal(signal.SIGTSTP, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGTSTP)
        signal.signal(signal.SIGTSTP, self._suspend)
        termios.tcsetattr(0, termios.TCSADRAIN, modes)
        if self.library is not None:
            self.library.rl_forced_update_display()

    def read(self, prompt):
        """The line typed, without its end; None at the end of input."""
        signal.signal(signal.SIGTSTP, self._suspend)
        try:
            return input(prompt).encode("utf-8", "surrogateescape")
        except EOFError:
            return None
        finally:
            signal.signal(signal.SIGTSTP, signal.SIG_DFL)


def pass_complaints(stream, said):
    """Only the simulator's own lines: the rest of standard error is Wine's."""
    for line in stream:
        if line.startswith(COMPLAINT):
            said.set()
            try:
                write_all(2, line)
            except OSError:
                pass


def converse(child, output, editor):
    pending = b""  # the screen's last line, not ended yet
    while True:
        chunk = os.read(child.stdout.fileno(), 65536)
        if not chunk:
            output.show(pending)
            return
        pending += chunk
        while PROMPT_MARK in pending:
            before, pending = pending.split(PROMPT_MARK, 1)
            cut = before.rfind(b"\n") + 1
            output.show(before[:cut])
            prompt = before[cut:]
            typed = editor.read(prompt.decode("utf-8", "replace"))
            if typed is None:
                child.stdin.close()
                output.to_terminal(b"\n")  # the key that ended it showed nothing
            else:
                # A pasted line break would end the line early: the
                # simulator refuses a CR by name instead.
                child.stdin.write(typed.replace(b"\n", b"\r") + b"\n")
                child.stdin.flush()
            if output.separate:
                output.show(prompt + (typed or b"") + b"\n")
        end = pending.rfind(b"\n")
        if end >= 0:
            output.show(pending[: end + 1])
            pending = pending[end + 1:]


def units(text):
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def too_long(program, arguments):
    """Why Windows would not take the command line Wine makes of these, or
    None. Wine refuses such a line before the program starts, without a
    word. It names the program as Z: and the absolute path, quoted, and
    quotes an argument that is empty or holds a blank."""
    total = units("Z:" + os.path.abspath(program)) + 3
    longest, longest_name, previous = 0, "an argument", None
    for argument in arguments:
        length = units(argument)
        total += 1 + length + (2 if not argument or any(c in argument for c in " \t") else 0)
        if length > longest:
            longest, longest_name = length, previous or "an argument"
        previous = argument if argument.startswith("--") else None
    if total <= COMMAND_LINE_UNITS:
        return None
    return f"{longest_name} is {longest} characters; Windows takes at most {longest - total + COMMAND_LINE_UNITS} here"


def command_too_long(command):
    """As too_long, for a command whose first .exe is the Windows program."""
    for at, part in enumerate(command):
        if part.lower().endswith(".exe"):
            return too_long(part, command[at + 1:])
    return None


def refuse(problem):
    name = os.environ.get("SIMHOST_PROGRAM") or "line_editor.py"
    os.write(2, f"{name}: {problem}\n".encode("utf-8", "surrogateescape"))
    return NOTHING_RAN


def end_child(child):
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    child.wait()


def die_by(signum):
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


def stop(signum, _frame):
    raise SystemExit(128 + signum)


def main(command):
    if command[:1] == ["--fits"]:
        problem = too_long(command[1], command[2:]) if len(command) > 1 else "--fits needs the program"
        return refuse(problem) if problem else 0
    problem = command_too_long(command)
    if problem:
        return refuse(problem)
    if _STDOUT_CLOSED:
        say("standard output is closed: the run would show nothing")
        return RUN_FAILED
    interactive = os.isatty(0)
    output = Output(interactive)
    editor = LineEditor() if interactive else None
    # This program alone says whether a person edits the lines: a caller's
    # setting would make the simulator wait for replies nobody types.
    environment = dict(os.environ)
    environment.pop("SIMHOST_LINE_EDITOR", None)
    if interactive:
        environment["SIMHOST_LINE_EDITOR"] = "1"
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    # A session of its own, so that the terminal's keys reach only this
    # program, and Ctrl+C ends every process of the simulator.
    child = subprocess.Popen(command, stdin=subprocess.PIPE if interactive else None,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=environment, start_new_session=True)
    said = threading.Event()
    complaints = threading.Thread(target=pass_complaints, args=(child.stderr, said), daemon=True)
    complaints.start()
    try:
        converse(child, output, editor)
    except KeyboardInterrupt:
        end_child(child)
        output.to_terminal(b"\n")
        die_by(signal.SIGINT)
    except WriteFailed as failed:
        end_child(child)
        reason = failed.__cause__
        say("cannot write the output: " + (os.strerror(reason.errno) if reason.errno else str(reason)))
        return RUN_FAILED
    except SystemExit:
        end_child(child)
        raise
    status = child.wait()
    complaints.join()
    if status < 0:
        status = 128 - status
    if status != 0 and not said.is_set():
        os.write(2, f"scripts/demo: the simulator stopped with exit status {status}\n".encode())
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
