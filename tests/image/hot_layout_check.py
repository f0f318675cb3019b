#!/usr/bin/env python3
"""Checks the placement of the hot functions in the final library image.

  hot_layout_check.py --nm NM --readelf READELF --cxxfilt CXXFILT --list FILE IMAGE

Every function the list names (and every alias branch of a listed slot name)
must lie in the image's hot section, and none of them may cross a 4 KiB page
unless it is longer than a page, which then starts on a page. The check
fails naming every function that does not, and every name of the list that
matches no function of the image.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import hot_layout  # noqa: E402

PAGE = hot_layout.PAGE


def hot_section(readelf, image):
    out = subprocess.run([readelf, '-SW', image], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.replace('[ ', '[').split()
        if len(fields) > 5 and fields[1] == hot_layout.SECTION_NAME:
            return int(fields[3], 16), int(fields[5], 16)
    return None


def functions(nm, image):
    out = subprocess.run([nm, '-S', '--defined-only', image], check=True, capture_output=True,
                         text=True).stdout
    found = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in 'tTwW':
            found.append((fields[3], int(fields[0], 16), int(fields[1], 16)))
    return found


def main():
    p = argparse.ArgumentParser()
    for option in ('--nm', '--readelf', '--cxxfilt', '--list'):
        p.add_argument(option, required=True)
    p.add_argument('image')
    args = p.parse_args()

    region = hot_section(args.readelf, args.image)
    if region is None:
        print(f'FAIL: {args.image} has no {hot_layout.SECTION_NAME} section')
        return 1
    start, size = region
    if start % PAGE:
        print(f'FAIL: {hot_layout.SECTION_NAME} starts at 0x{start:x}, not on a page')
        return 1
    image_functions = functions(args.nm, args.image)
    names = hot_layout.Names(args.cxxfilt, [f for f, _, _ in image_functions])
    stubs = hot_layout.alias_stubs()

    failures, checked = [], 0
    for name, line, _ in hot_layout.read_list(args.list):
        found = [(f, a, s) for f, a, s in image_functions
                 if names.match(name, f) or f in stubs.get(name, ())]
        if not found:
            failures.append(f'{name} (list line {line}): no such function in the image')
        for f, addr, length in found:
            checked += 1
            where = f'{name} ({f}, 0x{addr:x}, {length} bytes)'
            if not start <= addr < start + size:
                failures.append(f'{where}: outside the hot section 0x{start:x}-0x{start + size:x}')
            elif length > PAGE:
                if addr % PAGE:
                    failures.append(f'{where}: longer than a page but starts at +0x{addr % PAGE:x} '
                                    'in its page')
            elif length and addr // PAGE != (addr + length - 1) // PAGE:
                failures.append(f'{where}: crosses the page boundary at '
                                f'0x{(addr // PAGE + 1) * PAGE:x}')
    for f in failures:
        print('FAIL: ' + f)
    print(f'{checked} functions checked in {hot_layout.SECTION_NAME} '
          f'(0x{start:x}, {size} bytes), {len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
