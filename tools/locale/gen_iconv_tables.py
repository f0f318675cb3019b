#!/usr/bin/env python3
"""Generates locale/charset_tables.inc: the mapping tables of the character-set
converters and of the JIS classes.

Source: Python's own codecs (euc_jp for JIS X 0208, gb18030, big5hkscs,
cp949 for KS X 1001 and its extended Hangul, and the 8-bit code pages), and the host's iconv for the
EBCDIC code page 1047, which Python lacks. The map of "amiga1251" is this
library's own: Latin-1 with the Cyrillic letters of windows-1251 (see
amiga1251() below).

Run: python3 tools/locale/gen_iconv_tables.py > locale/charset_tables.inc
"""
import subprocess
import sys

out = sys.stdout


def emit_u16(name, values, per_line=12):
    out.write(f"const uint16 {name}[{len(values)}] = {{\n")
    for i in range(0, len(values), per_line):
        out.write("    " + " ".join(f"0x{v:04X}," for v in values[i:i + per_line]) + "\n")
    out.write("};\n\n")


def emit_u32(name, values, per_line=8):
    out.write(f"const uint32 {name}[{len(values)}] = {{\n")
    for i in range(0, len(values), per_line):
        out.write("    " + " ".join(f"0x{v:X}," for v in values[i:i + per_line]) + "\n")
    out.write("};\n\n")


def emit_u8(name, values, per_line=16):
    out.write(f"const uint8 {name}[{len(values)}] = {{\n")
    for i in range(0, len(values), per_line):
        out.write("    " + " ".join(f"0x{v:02X}," for v in values[i:i + per_line]) + "\n")
    out.write("};\n\n")


def decode1(codec, b):
    try:
        s = b.decode(codec)
    except UnicodeDecodeError:
        return None
    return s


def jis0208():
    """84 rows of 94 cells, JIS X 0208 through EUC-JP."""
    table = []
    for row in range(84):
        for cell in range(94):
            s = decode1("euc_jp", bytes([0xA1 + row, 0xA1 + cell]))
            table.append(ord(s) if s and len(s) == 1 else 0)
    return table



def two_byte(codec, leads, trails):
    """The table of a two-byte codec: one entry per (lead, trail), 0 where
    the pair is no single BMP character."""
    table = []
    for lead in leads:
        for trail in trails:
            c = decode1(codec, bytes([lead, trail]))
            table.append(ord(c) if c and len(c) == 1 and ord(c) < 0x10000 else 0)
    return table


def gb18030_tables():
    trails = [t for t in range(0x40, 0xFF) if t != 0x7F]
    two = two_byte("gb18030", range(0x81, 0xFF), trails)
    # The four-byte codes of the BMP, as runs of (linear index, code point).
    runs = []
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        b = chr(cp).encode("gb18030")
        if len(b) != 4:
            continue
        lin = (((b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30)
        if runs and runs[-1][0] + runs[-1][2] == lin and runs[-1][1] + runs[-1][2] == cp:
            runs[-1][2] += 1
        else:
            runs.append([lin, cp, 1])
    assert bytes([0x90, 0x30, 0x81, 0x30]).decode("gb18030") == "\U00010000"
    return two, runs


def big5_tables():
    trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
    table, plane2, pairs = [], [], []
    for lead in range(0x87, 0xFF):
        for trail in trails:
            c = decode1("big5hkscs", bytes([lead, trail]))
            v = 0
            if c and len(c) == 1:
                v = ord(c)
                assert v < 0x10000 or 0x20000 <= v < 0x30000
            elif c:
                pairs.append((lead << 8 | trail, ord(c[0]), ord(c[1])))
            table.append(v & 0xFFFF)
            plane2.append(1 if v >= 0x20000 else 0)
    bits = [sum(plane2[i + k] << k for k in range(8) if i + k < len(plane2))
            for i in range(0, len(plane2), 8)]
    return table, bits, pairs


def ksc_tables():
    ksc = two_byte("cp949", range(0xA1, 0xFE), range(0xA1, 0xFF))
    used = set(ksc)
    extra = [c for c in range(0xAC00, 0xD7A4) if c not in used]
    # The extended Hangul of code page 949 in code order: these syllables.
    n = 0
    for lead in range(0x81, 0xC7):
        trails = list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + list(range(0x81, 0xFF if lead < 0xA1 else 0xA1))
        for trail in trails:
            c = decode1("cp949", bytes([lead, trail]))
            if n < len(extra):
                assert c == chr(extra[n]), (hex(lead), hex(trail))
            n += 1
    assert n >= len(extra)
    return ksc, extra


def amiga1251():
    """Latin-1 with the Cyrillic letters of windows-1251 in 0xC0 to 0xFF and
    Io, io and the numero sign at 0xA8, 0xB8 and 0xB9."""
    m = {b: b for b in range(256)}
    for b in range(0xC0, 0x100):
        m[b] = 0x0410 + b - 0xC0
    m[0xA8], m[0xB8], m[0xB9] = 0x0401, 0x0451, 0x2116
    return m


def host_iconv_map(name):
    raw = subprocess.run(["iconv", "-f", name, "-t", "UTF-32BE"], input=bytes(range(256)),
                         capture_output=True, check=True).stdout
    return {b: int.from_bytes(raw[4 * b:4 * b + 4], "big") for b in range(256)}


def codec_map(codec):
    m = {}
    for b in range(256):
        c = decode1(codec, bytes([b]))
        m[b] = ord(c) if c and len(c) == 1 else 0
    return m


# The charmap list: (aliases, type, map source) in the list's order.
CHARSETS = [
    (["utf8", "char"], 0xC8, None),
    (["wchart"], 0xC6, None),
    (["ucs2be"], 0xC4, None),
    (["ucs2le"], 0xC5, None),
    (["utf16be"], 0xC2, None),
    (["utf16le"], 0xC1, None),
    (["ucs4be", "utf32be"], 0xC0, None),
    (["ucs4le", "utf32le"], 0xC3, None),
    (["ascii", "usascii", "iso646", "iso646us"], 0xC7, None),
    (["utf16"], 0xCA, None),
    (["ucs4", "utf32"], 0xCB, None),
    (["ucs2"], 0xCC, None),
    (["eucjp"], 0xD0, None),
    (["shiftjis", "sjis"], 0xD1, None),
    (["iso2022jp"], 0xD2, None),
    (["gb18030"], 0xD8, None),
    (["gbk"], 0xD9, None),
    (["gb2312"], 0xDA, None),
    (["big5", "bigfive", "cp950", "big5hkscs"], 0xE0, None),
    (["euckr", "ksc5601", "ksx1001", "cp949"], 0xE8, None),
    (["iso88591", "latin1"], 0x40, "latin_1"),
] + [([f"iso8859{n}"], 0x28 if n != 9 else 0x34, f"iso8859_{n}") for n in range(2, 10)] + [
    (["iso885910"], 0x28, "iso8859_10"),
    (["iso885911", "tis620"], 0x28, "iso8859_11"),
    (["iso885913"], 0x28, "iso8859_13"),
    (["iso885914"], 0x28, "iso8859_14"),
    (["iso885916"], 0x28, "iso8859_16"),
    (["iso885915", "latin9"], 0x29, "iso8859_15"),
] + [([f"cp{n}", f"windows{n}"], 0x20, f"cp{n}") for n in range(1250, 1259)] + [
    (["koi8r"], 0x20, "koi8_r"),
    (["koi8u"], 0x20, "koi8_u"),
    (["cp437"], 0x20, "cp437"),
    (["cp850"], 0x20, "cp850"),
    (["cp866"], 0x20, "cp866"),
    (["ibm1047", "cp1047"], 0x01, "host:IBM1047"),
    (["amiga1251"], 0x29, "amiga"),
]


def charmap_list():
    data = bytearray()
    shared = []
    offsets = {}
    for aliases, typ, source in CHARSETS:
        for a in aliases:
            data += a.encode() + b"\0"
        data += b"\0"
        offsets[aliases[0]] = len(data)
        data.append(typ)
        if typ >= 0x80:
            continue
        if source == "amiga":
            m = amiga1251()
        elif source.startswith("host:"):
            m = host_iconv_map(source[5:])
        else:
            m = codec_map(source)
        first = 4 * typ
        for b in range(first):
            assert m[b] == b, (aliases[0], hex(b), hex(m[b]))
        entries = []
        for b in range(first, 256):
            u = m[b]
            if u < 256:
                entries.append(u)
            else:
                if u not in shared:
                    shared.append(u)
                entries.append(256 + shared.index(u))
        assert len(entries) == (64 - typ) * 4
        for i in range(0, len(entries), 4):
            v = sum(e << (10 * k) for k, e in enumerate(entries[i:i + 4]))
            data += v.to_bytes(5, "little")
    data += b"\0"
    assert len(data) < 0x8000 and 256 + len(shared) < 1024
    return data, shared, offsets


def main():
    out.write("// Generated by tools/locale/gen_iconv_tables.py from Python's codecs and\n")
    out.write("// the host's iconv. Do not edit.\n\n")
    jis = jis0208()
    emit_u16("jis0208_table", jis)
    by_unicode = sorted((u, i) for i, u in enumerate(jis) if u)
    assert len(set(u for u, i in by_unicode)) == len(by_unicode)
    emit_u16("jis0208_by_unicode", [i for u, i in by_unicode])
    two, runs = gb18030_tables()
    emit_u16("gb18030_two_byte", two)
    emit_u32("gb18030_run_index", [r[0] for r in runs])
    emit_u32("gb18030_run_code", [r[1] for r in runs])
    emit_u32("gb18030_run_length", [r[2] for r in runs])
    big5, plane2, pairs = big5_tables()
    emit_u16("big5_table", big5)
    emit_u8("big5_plane2", plane2)
    assert [p[0] for p in pairs] == [0x8862, 0x8864, 0x88A3, 0x88A5], pairs
    emit_u16("big5_pairs", [x for p in pairs for x in p])
    ksc, extra = ksc_tables()
    emit_u16("ksc5601_table", ksc)
    emit_u16("uhc_syllables", extra)
    data, shared, offsets = charmap_list()
    emit_u8("charmap_list", list(data))
    emit_u16("charmap_shared", shared)


main()
