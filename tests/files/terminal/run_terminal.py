#!/usr/bin/env python3
"""Drives the console program over a host pseudo-terminal.

    run_terminal.py QEMU_PREFIX KELTO_RUN PROGRAM

kelto-run gets the terminal as its standard input and output (its standard
error, where the test report goes, is a pipe). At each marker "<Xn>" that
the program writes, the keys of that step are typed once the terminal is in
the mode the step needs; what the console shows between markers is checked
(no echo in raw mode, CR LF from output processing), and after the program
ends the terminal must be back in its original settings.
"""
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time

prefix, run, program = sys.argv[1:4]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


class Session:
    def __init__(self, group, rows=24, cols=80):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        t = termios.tcgetattr(self.slave)
        t[1] &= ~termios.OPOST  # the console's output arrives as written
        termios.tcsetattr(self.slave, termios.TCSANOW, t)
        self.original = termios.tcgetattr(self.slave)
        self.proc = subprocess.Popen(
            ["qemu-ppc", "-L", prefix, run, "--", program, group],
            stdin=self.slave, stdout=self.slave, stderr=subprocess.PIPE,
            start_new_session=True)
        self.group = group
        self.seen = b""

    def read_until(self, marker, timeout=60):
        """What the console showed up to the marker (the marker excluded)."""
        deadline = time.time() + timeout
        while marker not in self.seen:
            left = deadline - time.time()
            if left <= 0 or self.proc.poll() is not None and not select.select(
                    [self.master], [], [], 0.2)[0]:
                check(False, "%s: no marker %r (shown: %r)" % (self.group, marker, self.seen))
                return None
            if select.select([self.master], [], [], min(left, 0.5))[0]:
                try:
                    self.seen += os.read(self.master, 4096)
                except OSError:
                    pass
        before, _, self.seen = self.seen.partition(marker)
        return before

    def wait_mode(self, canonical, timeout=30):
        """Waits until the terminal's line editing is on or off."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            lflag = termios.tcgetattr(self.slave)[3]
            if bool(lflag & termios.ICANON) == canonical:
                return True
            time.sleep(0.02)
        check(False, "%s: the terminal never became %s" %
              (self.group, "canonical" if canonical else "raw"))
        return False

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self):
        try:
            _, err = self.proc.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, 9)
            _, err = self.proc.communicate()
        # Whatever the console showed after the last marker.
        while select.select([self.master], [], [], 0.1)[0]:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                break
            if not data:
                break
            self.seen += data
        now = termios.tcgetattr(self.slave)
        check(now == self.original, "%s: terminal settings not restored" % self.group)
        os.close(self.master)
        os.close(self.slave)
        return self.proc.returncode, err.decode("latin-1")


def report_ok(group, status, err, want_status=0):
    sys.stdout.write(err)
    check(status == want_status, "%s: status %s" % (group, status))
    if want_status == 0:
        check(" 0 failed" in err, "%s: the program's checks failed" % group)


# Raw input, VMIN/VTIME, ISIG, output processing.
s = Session("raw")
s.read_until(b"<R1>")
s.wait_mode(False)
s.type(b"x")
shown = s.read_until(b"<R2>")
check(shown is not None and b"x" not in shown, "raw: the key was echoed: %r" % shown)
s.type(b"a")
time.sleep(0.3)
s.type(b"bc")
shown = s.read_until(b"<R3>")
check(shown is not None and b"abc" not in shown, "raw: VMIN keys were echoed")
s.type(b"\x03")
s.read_until(b"<R4>")
s.type(b"\r")
shown = s.read_until(b"<R5>")
check(shown == b"a\r\nb\nc\n", "raw: output processing gave %r" % shown)
report_ok("raw", *s.finish())

# Canonical input: the console's line editing, then the library's editor.
s = Session("canonical")
s.read_until(b"<C1>")
s.wait_mode(True)
s.type(b"abc\x7fd\n")
s.read_until(b"<C2>")
s.type(b"xyz\x15ok\n")
s.read_until(b"<C3>")
for marker, keys in ((b"<C4>", b"abc\x08\r"), (b"<C5>", b"zz\x18ok\r"),
                     (b"<C6>", b"ac\x1bDb\r")):
    s.wait_mode(False)
    s.type(keys)
    shown = s.read_until(marker)
    check(shown == b"", "canonical: the editor showed %r" % shown)
s.wait_mode(False)
s.type(b"pqr")
s.read_until(b"<C7>")
s.wait_mode(True)
s.type(b"z\n")
report_ok("canonical", *s.finish())

# The window size of the terminal.
s = Session("window", rows=30, cols=100)
shown = s.read_until(b"<W1>")
check(shown is not None and b"\x9b" not in shown, "window: console sequences shown: %r" % shown)
s.wait_mode(True)
s.type(b"ok\n")
report_ok("window", *s.finish())

# A program that aborts with the terminal raw.
s = Session("abort")
s.read_until(b"<A1>")
status, err = s.finish()
check(status != 0, "abort: status 0")

if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
print("terminal: all passed")
