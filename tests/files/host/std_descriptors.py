#!/usr/bin/env python3
"""Runs the standard-descriptor program with its standard input, output and
error on host files, on pipes, on a pseudo-terminal and mixed, and checks its
report (written to a debug file).

    std_descriptors.py QEMU_PREFIX KELTO_RUN PROGRAM
"""
import os
import subprocess
import sys
import tempfile

prefix, run, program = sys.argv[1:4]
failures = 0
work = tempfile.mkdtemp(prefix="std_descriptors.")


def case(name, expected, stdin, stdout, stderr):
    global failures
    debug = os.path.join(work, name + ".debug")
    proc = subprocess.Popen(["qemu-ppc", "-L", prefix, run, "--debug", debug, "--", program,
                             expected], stdin=stdin, stdout=stdout, stderr=stderr)
    status = proc.wait(timeout=120)
    with open(debug, errors="replace") as f:
        report = f.read()
    ok = status == 0 and " 0 failed" in report
    print(("ok   " if ok else "FAIL ") + name + " (expected %s, status %d)" % (expected, status))
    if not ok:
        print(report)
        failures += 1


def host_file(name, text=b""):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(text)
    return open(path, "r+b")


# Host files: a script on standard input, output and errors to files.
with host_file("in", b"print('hello')\n") as i, host_file("out") as o, host_file("err") as e:
    case("files", "000", i, o, e)

# Pipes: the ends are read and written by this script.
case("pipes", "000", subprocess.PIPE, subprocess.PIPE, subprocess.PIPE)

# A pseudo-terminal on all three.
master, slave = os.openpty()
case("terminal", "111", slave, slave, slave)

# Input from a file, output on the terminal (a script run in a terminal).
with host_file("in2", b"x\n") as i:
    case("file-then-terminal", "011", i, slave, slave)

# Output to a pipe, errors on the terminal.
case("terminal-pipe-terminal", "101", slave, subprocess.PIPE, slave)
os.close(slave)
os.close(master)

print("%d failed" % failures)
sys.exit(1 if failures else 0)
