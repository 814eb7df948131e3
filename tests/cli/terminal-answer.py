#!/usr/bin/env python3
"""The question before erasing a disc that holds data, answered on a terminal (a pseudo-terminal that is
the command's controlling terminal): only an exact y or yes erases, the whole line counts, a key typed
before the question is no answer, and the question is asked on the terminal even when standard error
goes to a file.

Usage: terminal-answer.py KESTRANE_CLI
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

cli = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp()
disc = os.path.join(work, "disc.iso")
source = os.path.join(work, "a.txt")
with open(source, "w") as f:
    f.write("kept unless the answer is yes\n")
env = dict(os.environ, KESTRANE_VIRTUAL_DRIVES=disc, KESTRANE_NO_STICKS="1", QT_QPA_PLATFORM="offscreen")
made = subprocess.run([cli, "make-iso", os.path.join(work, "data.iso"), source, "--quiet"], env=env,
                      stdout=subprocess.DEVNULL)
if made.returncode != 0:
    sys.exit("the disc could not be made")
with open(os.path.join(work, "data.iso"), "rb") as f:
    data = f.read()


def read_until(fd, marker, deadline):
    seen = b""
    while marker not in seen and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
    return seen


def erase(answer, typeahead=None, stderr_file=None):
    """Runs erase on the virtual drive; returns (exit status, terminal output, whether the disc is empty)."""
    with open(disc, "wb") as f:
        f.write(data)
    pid, fd = pty.fork()
    if pid == 0:
        if stderr_file:
            err = os.open(stderr_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            os.dup2(err, 2)
        os.execve(cli, [cli, "erase", "--drive", "D"], env)
    if typeahead:
        os.write(fd, typeahead)
    deadline = time.monotonic() + 60
    shown = read_until(fd, b"[y/N]", deadline)
    if b"[y/N]" in shown:
        os.write(fd, answer + b"\n")
    shown += read_until(fd, b"\0", deadline)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), shown, os.path.getsize(disc) == 0


failures = 0
rows = [
    # name, answer, erased
    ("y", b"y", True),
    ("yes in capitals, with blanks", b"  YES  ", True),
    ("y, blanks, then no", b"y" + b" " * 14 + b"no", False),
    ("n", b"n", False),
    ("nothing", b"", False),
    ("yes and more", b"yes please", False),
    ("a very long line that starts with y", b"y" + b" " * 5000, False),
]
for name, answer, erased in rows:
    code, shown, empty = erase(answer)
    if b"[y/N]" not in shown:
        print(f"FAILED: {name}: no question on the terminal: {shown[-300:]!r}")
        failures += 1
    elif empty != erased or (code == 0) != erased:
        print(f"FAILED: {name}: erased {empty}, exit status {code}; expected erased {erased}")
        failures += 1
    else:
        print(f"{name}: checked")

# A key typed before the question appeared was meant for something else.
code, shown, empty = erase(b"n", typeahead=b"y\n")
if empty or code == 0:
    print(f"FAILED: a y typed before the question answered it (exit status {code})")
    failures += 1
else:
    print("typed ahead: checked")

# Standard error in a file: the question is still asked where the answer is typed.
code, shown, empty = erase(b"y", stderr_file=os.path.join(work, "stderr.txt"))
if b"[y/N]" not in shown or not empty or code != 0:
    print(f"FAILED: with standard error in a file, question shown {b'[y/N]' in shown}, erased {empty}, "
          f"exit status {code}")
    failures += 1
else:
    print("standard error in a file: checked")

# The disc's label is the disc's text, not ours: its escape sequences reach the terminal as escapes.
hostile = os.path.join(work, "hostile.iso")
made = subprocess.run(["genisoimage", "-quiet", "-V", "\x1b]0;PWNED\x07\x1b[2J", "-o", hostile, source],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
with open(hostile, "rb") as f:
    labelled = f.read()
if made.returncode != 0 or b"\x1b]0;PWNED\x07" not in labelled:
    print("FAILED: the disc with an escape sequence in its label could not be made")
    failures += 1
else:
    data = labelled
    code, shown, empty = erase(b"n")
    if b"[y/N]" not in shown or b"\x1b]0;PWNED" in shown or b"\\x1b]0;PWNED\\x07\\x1b[2J" not in shown:
        print(f"FAILED: the label's escape sequence reached the terminal as it is: {shown[-300:]!r}")
        failures += 1
    else:
        print("a label with an escape sequence: checked")

shutil.rmtree(work)
sys.exit(1 if failures else 0)
