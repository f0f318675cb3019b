#!/usr/bin/env python3
"""Places the library's hot functions so that none of them crosses a page.

  hot_layout.py --list FILE --cxxfilt CXXFILT --out FILE.ld [--vector-object NAME] OBJECT...
      reads the list of hot functions and the function sections of the
      library's objects (their sizes and alignments), and writes a linker
      script fragment that gathers the listed functions, in list order, in
      one output section before .text. The section starts on a page; a
      function that would cross the next page boundary starts on that
      boundary instead, and a function longer than a page starts on a page.
      A paragraph of the list (names between blank lines) is a call chain:
      when it fits in a page but not in what is left of the current one, it
      starts on the next page.

The emulator chains a direct branch to the next block of code only when both
lie in the same 4 KiB page of the guest; any other branch goes through a
hash look-up. A hot loop that crosses a page pays that look-up on every
iteration, and a call from one page to another pays it on every call, so the
list keeps callers next to their callees.

A name of the list is a C name, a mangled name or a C++ name without its
parameter list ("kelto::stdio::format_engine<char>"); it also takes the
compiler's clones of the function (name.constprop.0, name.isra.0,
name.part.0) but never its cold part. A slot of the interface that passes
control to another slot's function ("index = strchr" in slots.list) has a
branch of its own in the vector object; listing the slot's name places that
branch too. A name that matches nothing (renamed, or inlined everywhere) is
reported as a warning: the library still links, and the image test names it.

Also a module: tests/image/hot_layout_check.py reads the list and matches
names with the functions below.
"""
import argparse
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import slots  # noqa: E402  (the slot table: which slots pass control to another)

PAGE = 4096
SECTION_NAME = '.text.hot'
SHF_ALLOC, SHF_EXECINSTR, SHF_GROUP = 0x2, 0x4, 0x200
SHT_SYMTAB = 2
STT_FUNC = 2
ALIAS_STUB_SIZE = 4  # slots.py writes one branch instruction per alias slot
ALIAS_STUB_ALIGN = 4


def read_list(path):
    """The names of the list with their line numbers, in list order, and the
    number of the paragraph each stands in (a blank line ends a paragraph;
    comment lines do not)."""
    names, paragraph, blank = [], 0, False
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                blank = True
                continue
            line = line.split('#', 1)[0].strip()
            if line:
                if blank and names:
                    paragraph += 1
                blank = False
                names.append((line, number, paragraph))
    return names


def qualified_name(demangled):
    """'int ns::f<char>(int*) const [clone .part.0]' -> 'ns::f<char>'."""
    text = demangled
    cut = text.find(' [clone ')
    if cut >= 0:
        text = text[:cut]
    # The parameter list is the last parenthesised group at nesting depth 0.
    depth, end = 0, None
    for i in range(len(text) - 1, -1, -1):
        c = text[i]
        if c == ')':
            if depth == 0 and end is None:
                end = i
            depth += 1
        elif c == '(':
            depth -= 1
            if depth == 0 and end is not None:
                text = text[:i]
                break
    else:
        return demangled
    # A template function's return type stands before its name.
    depth = 0
    for i in range(len(text) - 1, -1, -1):
        c = text[i]
        if c in ')>':
            depth += 1
        elif c in '(<':
            depth -= 1
        elif c == ' ' and depth == 0:
            return text[i + 1:]
    return text


def base_name(symbol):
    """The function a clone was made from, or None for a cold part."""
    base, dot, suffix = symbol.partition('.')
    if dot and 'cold' in suffix.split('.'):
        return None
    return base


class Names:
    """Matches names of the list with symbol names (mangled or not)."""

    def __init__(self, cxxfilt, symbols):
        self.keys = {}
        mangled = sorted({s for s in symbols if s.startswith('_Z')})
        demangled = {}
        if mangled:
            out = subprocess.run([cxxfilt], input='\n'.join(mangled) + '\n', check=True,
                                 capture_output=True, text=True).stdout.splitlines()
            demangled = dict(zip(mangled, out))
        for s in symbols:
            keys = set()
            base = base_name(s)
            if base is None:
                self.keys[s] = keys
                continue
            keys.update((s, base))
            if s in demangled:
                keys.add(qualified_name(demangled[s]))
            self.keys[s] = keys

    def match(self, name, symbol):
        return name in self.keys.get(symbol, ())


class Section:
    def __init__(self, obj, name, size, align, group):
        self.obj, self.name, self.size, self.align, self.group = obj, name, size, align, group

    def key(self):
        # One copy of a group's section (an inline or template function
        # made in several objects) survives the link: match it anywhere.
        return (None if self.group else self.obj, self.name)

    def pattern(self):
        if self.group:
            return f'*({self.name})'
        parts = os.path.normpath(self.obj).split(os.sep)
        return f'*/{"/".join(parts[-2:])}({self.name})'


def read_object(path):
    """The executable sections of one ELF32 big-endian object and its functions."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'\x7fELF' or data[4] != 1 or data[5] != 2:
        sys.exit(f'hot_layout.py: {path}: not a 32-bit big-endian ELF object')
    shoff, = struct.unpack_from('>I', data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from('>HHH', data, 46)
    headers = [struct.unpack_from('>IIIIIIIIII', data, shoff + i * shentsize) for i in range(shnum)]

    def string(table, offset):
        start = headers[table][4] + offset
        return data[start:data.index(b'\0', start)].decode()

    sections = {}
    for i, (name, type_, flags, _, _, size, _, _, align, _) in enumerate(headers):
        if flags & SHF_ALLOC and flags & SHF_EXECINSTR:
            sname = string(shstrndx, name)
            if not sname.startswith('.text.unlikely'):
                sections[i] = Section(path, sname, size, max(align, 1), bool(flags & SHF_GROUP))
    functions = []
    for name, type_, _, _, offset, size, link, _, _, entsize in headers:
        if type_ != SHT_SYMTAB:
            continue
        for at in range(offset + entsize, offset + size, entsize):
            st_name, _, _, info, _, shndx = struct.unpack_from('>IIIBBH', data, at)
            if info & 0xf == STT_FUNC and shndx in sections:
                functions.append((string(link, st_name), sections[shndx]))
    return functions


def alias_stubs():
    """Slot name -> the branch symbols of the slots of that name that pass control on."""
    stubs = {}
    for s in slots.read_slots():
        if s.name and s.target:
            stubs.setdefault(s.name, []).append(f'__slot_alias_{s.number}')
    return stubs


def next_page(at):
    return -(-at // PAGE) * PAGE


def start_of(section, at):
    """Where the linker puts the section when the previous one ends at at:
    on its alignment, or on the next page when it would cross one."""
    at = -(-at // section.align) * section.align
    if at % PAGE and at % PAGE + section.size > PAGE:
        at = next_page(at)
    return at


def end_of(sections, at):
    for s in sections:
        at = start_of(s, at) + s.size
    return at


def place(chains):
    """The offset of each section of each chain, and whether the chain
    starts on a new page because it fits in a page but not in the rest of
    the current one."""
    at, placed = 0, []
    for chain in chains:
        new_page = bool(at % PAGE) and end_of(chain, 0) <= PAGE and end_of(chain, at) > next_page(at)
        if new_page:
            at = next_page(at)
        offsets = []
        for s in chain:
            at = start_of(s, at)
            offsets.append(at)
            at += s.size
        placed.append((new_page, offsets))
    return placed, at


def cmd_generate(args):
    functions = []
    for obj in args.objects:
        functions += read_object(obj)
    names = Names(args.cxxfilt, [f for f, _ in functions])
    stubs = alias_stubs()
    vector_object = os.path.join('gen', args.vector_object)

    chains, seen, warnings = [], set(), []
    for name, line, paragraph in read_list(args.list):
        while len(chains) <= paragraph:
            chains.append([])
        found = [s for f, s in functions if names.match(name, f)]
        for stub in stubs.get(name, ()):
            found.append(Section(vector_object, f'.text.{stub}', ALIAS_STUB_SIZE,
                                 ALIAS_STUB_ALIGN, False))
        if not found:
            warnings.append(f'{args.list}:{line}: warning: {name} is not a function of the '
                            'library objects (renamed or inlined?); not placed')
        for s in found:
            if s.key() in seen:
                continue
            seen.add(s.key())
            chains[paragraph].append((name, s))
    for w in warnings:
        print(w, file=sys.stderr)

    chains = [c for c in chains if c]
    placed, end = place([[s for _, s in chain] for chain in chains])
    count = sum(len(c) for c in chains)
    used = sum(s.size for c in chains for _, s in c)
    out = [f'/* Generated by tools/hot_layout.py from {os.path.basename(args.list)}: the hot',
           '   functions in list order, none crossing a page (the padding before a',
           '   function that would cross the next boundary moves it onto that boundary),',
           '   each paragraph of the list on one page where it fits.',
           f'   {count} sections, {end} bytes on {-(-end // PAGE)} pages, '
           f'{end - used} bytes of padding. */',
           'SECTIONS', '{', f'  {SECTION_NAME} ALIGN(0x{PAGE:x}) :', '  {']
    for chain, (new_page, offsets) in zip(chains, placed):
        if new_page:
            out += ['    /* a chain that fits in a page */', f'    . = ALIGN(0x{PAGE:x});']
        for (name, s), at in zip(chain, offsets):
            out += [f'    /* {name}: 0x{s.size:x} bytes at +0x{at:x} */',
                    f'    . = ALIGN(0x{s.align:x});',
                    f'    . = (. & 0x{PAGE - 1:x}) + 0x{s.size:x} > 0x{PAGE:x} ? ALIGN(0x{PAGE:x}) : .;',
                    f'    {s.pattern()}']
    out += ['  }', '}', 'INSERT BEFORE .text;', '']
    with open(args.out, 'w') as f:
        f.write('\n'.join(out))


def main():
    p = argparse.ArgumentParser(description='linker script fragment for the hot functions')
    p.add_argument('--list', required=True)
    p.add_argument('--cxxfilt', required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--vector-object', default='library_vectors_main.S.o')
    p.add_argument('objects', nargs='+')
    cmd_generate(p.parse_args())


if __name__ == '__main__':
    main()
