#!/usr/bin/env python3
"""Compiles the library's sources with every public header in view.

The public headers are the library's contract: programs are compiled against
them and the typed interface takes each slot's type from them. This check
takes the library's own compile command of each source (from the build's
Ninja file), adds `-include kelto/all.h -fsyntax-only` and runs it, so that a
function defined with another type than its header declares, a second
definition of a public type, or an internal declaration that contradicts a
public one fails. Every failing source is named with the kinds of its errors.

  check_contract.py --build DIR [--skip PATH]... [--verbose] [PATH...]

PATH (relative to the source root, a folder such as `string` or one file
such as `core/argv.cc`) limits the check to those sources; without one
every library source is checked. --skip leaves a folder or file out.
--list prints the sources the check would compile and nothing else.
"""
import argparse
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys

TARGET = 'kelto_objs'
OBJECT_DIR = 'CMakeFiles/kelto_objs.dir/'

# Error kinds, from the compiler's first line of each error; the first
# pattern that matches names the kind.
KINDS = [
    ('function of another type', re.compile(r'conflicting declaration of C function')),
    ('public type defined again',
     re.compile(r"using typedef-name .* after|redefinition of '(struct|union|enum|class) "
                r"|conflicting declaration .typedef|multiple definition of .enum"
                r"|conflicts with a previous declaration")),
    ('declaration of another type', re.compile(r'conflicting declaration|conflicting types')),
    ('redefinition', re.compile(r'redefinition of|redeclared as different kind')),
    ('argument of another type', re.compile(r'invalid conversion|cannot convert')),
    ('ambiguous name', re.compile(r'is ambiguous|ambiguating new declaration')),
    ('public macro hides a name', re.compile(r'expected unqualified-id|expected identifier')),
]


def library_commands(build, ninja):
    """(source, argv) for each C and C++ source of the library objects."""
    out = subprocess.run([ninja, '-C', build, '-t', 'commands', TARGET], check=True,
                         capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        if OBJECT_DIR not in line:
            continue
        argv = shlex.split(line)
        source = argv[-1]
        if not source.endswith(('.cc', '.c', '.cpp')):
            continue  # assembly defines no C types or prototypes
        kept = []
        skip_next = False
        for arg in argv:
            if skip_next:
                skip_next = False
                continue
            if arg in ('-MF', '-MT', '-MQ', '-o'):
                skip_next = True
                continue
            if arg in ('-MD', '-MMD'):
                continue
            kept.append(arg)
        kept[1:1] = ['-include', 'kelto/all.h', '-fsyntax-only']
        result.append((source, kept))
    return result


def relative(source, root):
    return os.path.relpath(os.path.realpath(source), os.path.realpath(root))


def selected(rel, paths):
    for p in paths:
        p = p.rstrip('/')
        if rel == p or rel.startswith(p + '/'):
            return True
    return False


def error_kinds(stderr):
    kinds = []
    first = []
    for line in stderr.splitlines():
        m = re.search(r': error: (.*)', line)
        if not m:
            continue
        text = m.group(1)
        if len(first) < 3:
            first.append(line.strip())
        kind = 'other error'
        for name, pattern in KINDS:
            if pattern.search(text):
                kind = name
                break
        if kind not in kinds:
            kinds.append(kind)
    if not kinds:
        kinds = ['compiler failed']
        first = stderr.strip().splitlines()[:3]
    return kinds, first, len(re.findall(r': error: ', stderr))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--build', required=True, help='the build directory')
    ap.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'),
                    help='the source root (default: this script\'s tree)')
    ap.add_argument('--ninja', default='ninja')
    ap.add_argument('--skip', action='append', default=[], help='a folder or file left out')
    ap.add_argument('--jobs', type=int, default=os.cpu_count() or 4)
    ap.add_argument('--verbose', action='store_true', help='print each failure\'s whole output')
    ap.add_argument('--list', action='store_true', help='print the sources checked and stop')
    ap.add_argument('paths', nargs='*', help='folders or files to check (default: all)')
    args = ap.parse_args()

    commands = []
    for source, argv in library_commands(args.build, args.ninja):
        rel = relative(source, args.root)
        if args.paths and not selected(rel, args.paths):
            continue
        if selected(rel, args.skip):
            continue
        commands.append((rel, argv))
    for p in args.paths:
        if not any(selected(rel, [p]) for rel, _ in commands) and not selected(p, args.skip):
            print(f'check_contract: no library source under {p}', file=sys.stderr)
            return 2
    if not commands:
        print('check_contract: no library source to check', file=sys.stderr)
        return 2
    if args.list:
        for rel, _ in commands:
            print(rel)
        return 0

    def run(item):
        rel, argv = item
        r = subprocess.run(argv, cwd=args.build, capture_output=True, text=True)
        return rel, r.returncode, r.stderr

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for rel, rc, stderr in pool.map(run, commands):
            if rc != 0:
                failures.append((rel, stderr))

    for rel, stderr in sorted(failures):
        kinds, first, count = error_kinds(stderr)
        print(f'FAIL {rel}: {count} error(s): {", ".join(kinds)}')
        for line in (stderr.rstrip().splitlines() if args.verbose else first):
            print(f'    {line}')
    print(f'{len(commands) - len(failures)} of {len(commands)} library sources compile '
          f'with the public headers in view; {len(failures)} fail')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
