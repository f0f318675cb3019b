#!/usr/bin/env python3
"""Generators over the one slot table, include/kelto/slots.list.

  slots.py vector --nm NM --out FILE.S --status FILE OBJECT...
      the library's main vector: every slot points at its function when the
      library's objects define it, at a trap that names the slot otherwise;
      a second slot of the same function passes control to the first one.
  slots.py stubs --out FILE.S
      the program stubs: one jump through the slot per name.
  slots.py iface --out FILE.h
      the typed description of the main interface.
  slots.py status FILE
      prints the report of built and unbuilt slots.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, '..', 'include', 'kelto', 'slots.list')
HEADER_SIZE = 64  # bytes of the interface header before slot 0
SLOT_COUNT = 1101


class Slot:
    def __init__(self, number, name, target):
        self.number = number
        self.name = name      # None for an empty slot
        self.target = target  # the function whose slot this one passes to


def read_slots(path=LIST):
    slots = []
    with open(path) as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            number = int(parts[0])
            if number != len(slots):
                sys.exit(f'slots.list: slot {number} out of order')
            if parts[1] == '-':
                slots.append(Slot(number, None, None))
            elif len(parts) == 4 and parts[2] == '=':
                slots.append(Slot(number, parts[1], parts[3]))
            elif len(parts) == 2:
                slots.append(Slot(number, parts[1], None))
            else:
                sys.exit(f'slots.list: bad line: {line}')
    if len(slots) != SLOT_COUNT:
        sys.exit(f'slots.list: {len(slots)} slots, want {SLOT_COUNT}')
    by_name = {}
    for s in slots:
        if s.name and s.name != '__not_implemented':
            if s.name in by_name:
                sys.exit(f'slots.list: {s.name} stands twice')
            by_name[s.name] = s
    # Resolve chains of aliases to the function that really stands.
    for s in slots:
        seen = set()
        while s.target and s.target in by_name and by_name[s.target].target:
            if s.target in seen:
                sys.exit(f'slots.list: alias loop at {s.name}')
            seen.add(s.target)
            s.target = by_name[s.target].target
    return slots


def defined_symbols(nm, objects):
    names = set()
    for chunk in range(0, len(objects), 200):
        out = subprocess.run([nm, '--defined-only', '-g'] + objects[chunk:chunk + 200],
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in 'TWDRBVi':
                names.add(parts[2])
    return names


def weak_references(nm, objects):
    """The functions the objects call only when present (weak references)."""
    names = set()
    for chunk in range(0, len(objects), 200):
        out = subprocess.run([nm, '--undefined-only'] + objects[chunk:chunk + 200],
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 2 and parts[0] == 'w':
                names.add(parts[1])
    return names


def cmd_vector(args):
    slots = read_slots()
    have = defined_symbols(args.nm, args.objects)
    out = ['/* Generated from include/kelto/slots.list: the main interface vector. */',
           '\t.section .data.rel.ro,"aw"', '\t.align 2',
           '\t.globl library_vectors_main', '\t.hidden library_vectors_main',
           'library_vectors_main:']
    traps, aliases, status = [], [], []
    for s in slots:
        if s.name is None:
            out.append('\t.long 0')
            status.append(f'{s.number} - empty')
            continue
        func = s.target or s.name
        if func in have:
            if s.target:
                aliases.append(s)
                out.append(f'\t.long __slot_alias_{s.number}')
            else:
                out.append(f'\t.long {func}')
            status.append(f'{s.number} {s.name} built')
        else:
            traps.append(s)
            out.append(f'\t.long __slot_trap_{s.number}')
            status.append(f'{s.number} {s.name} unbuilt')
    out.append('\t.long -1')
    out += ['', '\t.section .rodata', '\t.globl __slot_names', '\t.hidden __slot_names',
            '\t.align 2', '__slot_names:']
    for s in slots:
        out.append(f'\t.long .Lname{s.number}')
    for s in slots:
        out.append(f'.Lname{s.number}: .asciz "{s.name or "-"}"')
    # Each alias branch has a section of its own, so that the hot-function
    # layout (tools/hot_layout.py) can put it beside its target.
    for s in aliases:
        out += [f'\t.section .text.__slot_alias_{s.number},"ax",@progbits', '\t.align 2',
                f'\t.type __slot_alias_{s.number},@function',
                f'__slot_alias_{s.number}:', f'\tb {s.target}',
                f'\t.size __slot_alias_{s.number},4']
    out += ['', '\t.text', '\t.align 2']
    for s in traps:
        out += [f'\t.type __slot_trap_{s.number},@function', f'__slot_trap_{s.number}:',
                f'\tli 3,{s.number}', '\tb __slot_not_built']
    out.append('\t.section .note.GNU-stack,"",@progbits')
    with open(args.out, 'w') as f:
        f.write('\n'.join(out) + '\n')
    # The processor variants that Open installs into the vector.
    for table in ('__string_variants_4xx', '__string_variants_altivec',
                  '__setjmp_altivec', '__longjmp_altivec'):
        status.append(f'variant {table} {"built" if table in have else "unbuilt"}')
    # A function called only when present that no object defines is a
    # missing piece as much as an unbuilt slot.
    weak = weak_references(args.nm, args.objects)
    status.append(f'weak {len(weak)} references')
    for name in sorted(weak - have):
        status.append(f'weak {name} unbuilt')
    with open(args.status, 'w') as f:
        f.write('\n'.join(status) + '\n')


def stub_names(slots):
    seen = set()
    for s in slots:
        if s.number < 4 or s.name is None or s.name in seen:
            continue
        seen.add(s.name)
        yield s


def cmd_stubs(args):
    slots = read_slots()
    out = ['/* Generated from include/kelto/slots.list: one stub per function of the',
           '   main interface. Each loads the program\'s interface pointer and jumps',
           '   through the slot, leaving every argument register (and the',
           '   floating-point-arguments bit of a variadic call) as the caller set it. */',
           '\t.text', '\t.align 2']
    for s in stub_names(slots):
        off = HEADER_SIZE + 4 * s.number
        label = f'.Lpc{s.number}'
        out += [f'\t.globl {s.name}', f'\t.hidden {s.name}', f'\t.type {s.name},@function',
                f'{s.name}:',
                '\tmflr 0',
                f'\tbcl 20,31,{label}',
                f'{label}:',
                '\tmflr 11',
                '\tmtlr 0',
                f'\taddis 11,11,(IKelto-{label})@ha',
                f'\tlwz 11,(IKelto-{label})@l(11)',
                f'\tlwz 11,{off}(11)',
                '\tmtctr 11',
                '\tbctr',
                f'\t.size {s.name},.-{s.name}']
    out.append('\t.section .note.GNU-stack,"",@progbits')
    with open(args.out, 'w') as f:
        f.write('\n'.join(out) + '\n')


def cmd_iface(args):
    slots = read_slots()
    out = ['/* The main interface of kelto.library, typed: one field per slot, in slot',
           ' * order. Generated from include/kelto/slots.list by tools/slots.py; a test',
           ' * checks that it stays in step. Programs normally call the functions by',
           ' * name (the stubs do this for them); IKelto->strlen(s) works as well. */',
           '#ifndef INTERFACES_KELTO_H', '#define INTERFACES_KELTO_H', '',
           '#include <kelto/all.h>', '',
           '#ifdef __cplusplus', 'extern "C" {',
           '/* The global function, before the member of the same name exists. */',
           '#define KELTO_SLOT_TYPE(name) __typeof__(::name)', '#else',
           '#define KELTO_SLOT_TYPE(name) __typeof__(name)', '#endif', '',
           '/* The 64-byte header every interface of the system starts with. */',
           'struct kelto_interface_data {',
           '    void *node[4];',
           '    void *lib_base;',
           '    unsigned long ref_count;',
           '    unsigned long version;',
           '    unsigned long flags;',
           '    unsigned long method_count;',
           '    void *environment;',
           '    unsigned long reserved[6];',
           '};', '',
           'struct KeltoIFace {',
           '    struct kelto_interface_data data;',
           '    unsigned long (*Obtain)(struct KeltoIFace *self);',
           '    unsigned long (*Release)(struct KeltoIFace *self);']
    for s in slots[2:]:
        if s.name is None:
            out.append(f'    void *slot_{s.number};')
        elif s.name == '__not_implemented':
            out.append(f'    KELTO_SLOT_TYPE(__not_implemented) *reserved_{s.number};')
        else:
            out.append(f'    KELTO_SLOT_TYPE({s.name}) *{s.name};')
    out += ['};', '',
            '/* The program\'s main interface, set by the start code. */',
            'extern struct KeltoIFace *IKelto;', '',
            '#ifdef __cplusplus', '}', '#endif', '', '#endif', '']
    with open(args.out, 'w') as f:
        f.write('\n'.join(out))


def cmd_status(args):
    built, unbuilt, empty, variants, weak_missing, weak_count = [], [], 0, [], [], 0
    with open(args.file) as f:
        for line in f:
            number, name, state = line.split()
            if number == 'variant':
                variants.append((name, state))
                continue
            if number == 'weak':
                if state == 'references':
                    weak_count = int(name)
                else:
                    weak_missing.append(name)
                continue
            if state == 'built':
                built.append((int(number), name))
            elif state == 'unbuilt':
                unbuilt.append((int(number), name))
            else:
                empty += 1
    total = len(built) + len(unbuilt) + empty
    print(f'{len(built)} of {total} slots built, {len(unbuilt)} not built, {empty} empty')
    for name, state in variants:
        print(f'processor variants {name}: {"installed by Open" if state == "built" else "not built (nothing installed)"}')
    if weak_missing:
        print(f'{len(weak_missing)} of the {weak_count} functions the library calls only when present '
              f'are not built: {", ".join(weak_missing)}')
    elif weak_count:
        print(f'all {weak_count} functions the library calls only when present are built')
    else:
        print('the library calls every function it uses unconditionally (no weak references)')
    if not unbuilt and not weak_missing:
        print('the library is built whole')
    if args.verbose or unbuilt:
        print('not built:')
        line = ''
        for number, name in unbuilt:
            item = f'{number} {name}'
            if len(line) + len(item) > 100:
                print('  ' + line.rstrip(', '))
                line = ''
            line += item + ', '
        if line:
            print('  ' + line.rstrip(', '))
    if args.require_whole and (unbuilt or weak_missing):
        sys.exit(1)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest='cmd', required=True)
    v = sub.add_parser('vector')
    v.add_argument('--nm', required=True)
    v.add_argument('--out', required=True)
    v.add_argument('--status', required=True)
    v.add_argument('objects', nargs='+')
    s = sub.add_parser('stubs')
    s.add_argument('--out', required=True)
    i = sub.add_parser('iface')
    i.add_argument('--out', required=True)
    st = sub.add_parser('status')
    st.add_argument('file')
    st.add_argument('--verbose', action='store_true')
    st.add_argument('--require-whole', action='store_true',
                    help='fail unless every slot and every function called when present is built')
    args = p.parse_args()
    {'vector': cmd_vector, 'stubs': cmd_stubs, 'iface': cmd_iface,
     'status': cmd_status}[args.cmd](args)


if __name__ == '__main__':
    main()
