#!/usr/bin/env python3
"""Checks that the library's ground floor (ground/) stands on nothing above it.

Every folder of the library stands on ground/; the ground itself may read
only its own headers, the operating system's (platform/include/os/), the
public headers (include/) and the compiler's own, and its objects may call
only functions of the ground and the operating system's interfaces. Its one
way up is the record of calls that the roof fills (ground/upcalls.h), which
its objects reach as data of the ground.

The check reads, for every ground object of the build, the headers it was
compiled with (`ninja -t deps`) and its undefined symbols (`nm -u`), and
names each header and each symbol outside those bounds.

  check_ground.py --build DIR [--ninja NINJA] [--nm NM] [--compiler-include DIR]
"""
import argparse
import os
import subprocess
import sys

OBJECT_DIR = 'CMakeFiles/kelto_objs.dir/'
GROUND = 'ground'


def ground_objects(build, ninja, root):
    """{object path: [headers read]} for every object compiled from ground/."""
    out = subprocess.run([ninja, '-C', build, '-t', 'deps'], check=True, capture_output=True,
                         text=True).stdout
    objects = {}
    current = None
    for line in out.splitlines():
        if line and not line.startswith(' '):
            current = None
            name = line.split(':', 1)[0]
            if name.startswith(OBJECT_DIR + GROUND + '/') and name.endswith('.o'):
                current = name
                objects[current] = []
        elif current and line.strip():
            objects[current].append(os.path.realpath(os.path.join(build, line.strip())))
    return objects


def allowed_header(path, root, compiler_dirs):
    bounds = [os.path.join(root, GROUND), os.path.join(root, 'platform', 'include', 'os'),
              os.path.join(root, 'include')] + compiler_dirs
    return any(path == b or path.startswith(b + os.sep) for b in bounds)


def symbols(nm, path, undefined):
    args = [nm, '-u', path] if undefined else [nm, '--defined-only', '-g', path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--build', required=True, help='the build directory')
    ap.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'),
                    help='the source root (default: this script\'s tree)')
    ap.add_argument('--ninja', default='ninja')
    ap.add_argument('--nm', default='powerpc-linux-gnu-nm')
    ap.add_argument('--compiler-include', action='append', default=[],
                    help='the compiler\'s own header directory (stddef.h, stdarg.h)')
    args = ap.parse_args()
    root = os.path.realpath(args.root)

    objects = ground_objects(args.build, args.ninja, root)
    if not objects:
        print('check_ground: no object of ground/ in the build', file=sys.stderr)
        return 2
    compiler_dirs = [os.path.realpath(d) for d in args.compiler_include]

    defined = set()
    for obj in objects:
        defined |= symbols(args.nm, os.path.join(args.build, obj), undefined=False)
    failures = []
    for obj, headers in sorted(objects.items()):
        source = obj[len(OBJECT_DIR):-len('.o')]
        for header in headers[1:]:  # the first is the source itself
            if not allowed_header(header, root, compiler_dirs):
                failures.append(f'{source}: includes {os.path.relpath(header, root)}')
        for symbol in sorted(symbols(args.nm, os.path.join(args.build, obj), undefined=True)):
            if symbol not in defined:
                failures.append(f'{source}: calls or reads {symbol}, which the ground does not define')

    for line in failures:
        print(f'FAIL {line}')
    print(f'{len(objects)} ground objects: {len(failures)} reference(s) above the ground')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
