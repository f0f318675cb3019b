#!/usr/bin/env python3
"""Writes iconv_ref.h: for every charset of the converter, FNV-1a digests of
what iconv must give when it decodes every code of the charset to UTF-32BE,
and when it encodes every BMP code point (and a few beyond) from UTF-32BE.

The reference is Python's codecs (the same source as the converter's
tables); where the converter's own rules differ from a codec, the rule is
applied here and named. For the 8-bit charsets the host's iconv is asked as
well, and its disagreements with the reference are listed in comments.

Run: python3 tests/locale/gen_iconv_ref.py > tests/locale/iconv_ref.h
"""
import codecs
import subprocess

EILSEQ, EINVAL = 85, 22


class Fnv:
    def __init__(self):
        self.h = 0x811C9DC5

    def byte(self, b):
        self.h = ((self.h ^ b) * 0x01000193) & 0xFFFFFFFF

    def word(self, v):
        for b in (v & 0xFFFFFFFF).to_bytes(4, "big"):
            self.byte(b)


def record(d, out, err, consumed, ret):
    for b in out:
        d.byte(b)
    d.word(err), d.word(consumed), d.word(ret)


# --- decoding: (iconv name, codec, enumeration)
EIGHT_BIT = [("ISO-8859-1", "latin_1")] + [(f"ISO-8859-{n}", f"iso8859_{n}") for n in
                                              list(range(2, 12)) + [13, 14, 15, 16]] + \
    [(f"windows-{n}", f"cp{n}") for n in range(1250, 1259)] + \
    [("KOI8-R", "koi8_r"), ("KOI8-U", "koi8_u"), ("CP437", "cp437"), ("CP850", "cp850"),
     ("CP866", "cp866"), ("TIS-620", "iso8859_11")]
HOST_ONLY = [("IBM1047", "IBM1047")]


def pairs(l0, l1, t0, t1):
    return [bytes([a, b]) for a in range(l0, l1 + 1) for b in range(t0, t1 + 1)]


def gb4_bytes(lin):
    b3 = lin % 10
    lin //= 10
    b2 = lin % 126
    lin //= 126
    b1 = lin % 10
    b0 = lin // 10
    return bytes([0x81 + b0, 0x30 + b1, 0x81 + b2, 0x30 + b3])


GB4 = list(range(0, 39420 + 20)) + list(range(189000, 189000 + 0x100000 + 3000, 4099))


def enumerate_inputs(kind):
    if kind == "byte":
        return [bytes([b]) for b in range(256)]
    if kind == "sjis":
        return pairs(0x80, 0xFF, 0x40, 0xFF)
    if kind == "eucjp":
        return pairs(0x8E, 0x8E, 0x80, 0xFF) + pairs(0xA1, 0xFE, 0x80, 0xFF)
    if kind == "gb2":
        return pairs(0x81, 0xFE, 0x40, 0xFF)
    if kind == "gb4":
        return [gb4_bytes(x) for x in GB4]
    if kind == "big5":
        return pairs(0x87, 0xFE, 0x40, 0xFF)
    if kind == "euckr":
        return pairs(0x81, 0xFE, 0x41, 0xFF)
    if kind == "jis":
        return [b"\x1b$B" + p for p in pairs(0x21, 0x7E, 0x21, 0x7E)]
    raise ValueError(kind)


def python_decode(codec, b, rule):
    """(code points, error, bytes consumed) of iconv on b."""
    try:
        s = b.decode(codec)
        err, used = 0, len(b)
    except UnicodeDecodeError as e:
        s = b[:e.start].decode(codec)
        used = e.start
        incomplete = "incomplete" in e.reason or "end of data" in e.reason \
            or "truncated" in e.reason
        err = EINVAL if incomplete and e.end == len(b) else EILSEQ
    cps = [ord(c) for c in s]
    return rule(b, cps, err, used)


def plain(b, cps, err, used):
    return cps, err, used


def sjis_rule(b, cps, err, used):
    return cps, err, used


def eucjp_rule(b, cps, err, used):
    # JIS X 0212 (0x8F and two bytes) is not known here.
    return cps, err, used


def gb2312_rule(b, cps, err, used):
    # GB2312 decodes through the GB18030 table, with both bytes from 0xA1.
    if b[0] >= 0x80 and (b[0] < 0xA1 or b[1] < 0xA1 or b[1] == 0xFF):
        return [], EILSEQ, 0
    return cps, err, used


def jis_rule(b, cps, err, used):
    # The escape alone converts to nothing and is consumed.
    if err and used == 0:
        return [], err, 3
    return cps, err, used


def euckr_rule(b, cps, err, used):
    return cps, err, used


DECODES = [(name, codec, "byte", plain) for name, codec in EIGHT_BIT] + [
    ("US-ASCII", "ascii", "byte", plain),
    ("Shift_JIS", "shift_jis", "sjis", sjis_rule),
    ("EUC-JP", "euc_jp", "eucjp", eucjp_rule),
    ("ISO-2022-JP", "iso2022_jp", "jis", jis_rule),
    ("GB18030", "gb18030", "gb2", plain),
    ("GB18030", "gb18030", "gb4", plain),
    ("GBK", "gb18030", "gb2", plain),
    ("GB2312", "gb18030", "gb2", gb2312_rule),
    ("BIG5-HKSCS", "big5hkscs", "big5", plain),
    ("EUC-KR", "cp949", "euckr", euckr_rule),
]

# --- encoding: (iconv name, codec, rule)
CPS = [c for c in range(0x10000) if not 0xD800 <= c <= 0xDFFF] + [0x10000, 0x1F600, 0x10FFFF]


def encode_with(codec, c, fallback_star=True):
    try:
        return chr(c).encode(codec), 0
    except UnicodeEncodeError:
        return b"*", 1


def enc_8bit(codec):
    def f(c):
        if c == 0:
            return b"\0", 0
        return encode_with(codec, c)
    return f


def enc_sjis(c):
    if c in (0xA5, 0x203E):
        return (b"\\" if c == 0xA5 else b"~"), 1
    return encode_with("shift_jis", c)


def enc_eucjp(c):
    if c in (0xA5, 0x203E):
        return (b"\\" if c == 0xA5 else b"~"), 1
    out, subs = encode_with("euc_jp", c)
    if out[0] == 0x8F:  # JIS X 0212
        return b"*", 1
    return out, subs


def enc_iso2022jp(c):
    if c == 0x1B:  # an escape in the text would start an escape sequence
        return b"*", 1
    if 0xFF61 <= c <= 0xFF9F:  # half-width katakana under ESC ( I
        return b"\x1b(I" + bytes([0x21 + c - 0xFF61]) + b"\x1b(B", 0
    out, subs = encode_with("iso2022_jp", c)
    return out, subs


def enc_ucs2(little):
    def f(c):
        if c >= 0x10000:
            return "\ufffd".encode("utf-16-le" if little else "utf-16-be"), 1
        return chr(c).encode("utf-16-le" if little else "utf-16-be"), 0
    return f


def enc_plain(codec):
    return lambda c: (chr(c).encode(codec), 0)


ENCODES = [(name, enc_8bit(codec)) for name, codec in EIGHT_BIT] + [
    ("US-ASCII", enc_8bit("ascii")),
    ("Shift_JIS", enc_sjis),
    ("EUC-JP", enc_eucjp),
    ("ISO-2022-JP", enc_iso2022jp),
    ("UTF-8", enc_plain("utf-8")),
    ("UTF-16", enc_plain("utf-16-be")),
    ("UTF-16LE", enc_plain("utf-16-le")),
    ("UTF-16BE", enc_plain("utf-16-be")),
    ("UCS-2", enc_ucs2(False)),
    ("UCS-2LE", enc_ucs2(True)),
    ("UTF-32", enc_plain("utf-32-be")),
    ("UTF-32LE", enc_plain("utf-32-le")),
    ("WCHAR_T", enc_plain("utf-32-be")),
]


def host_disagreements(name, codec):
    raw = subprocess.run(["iconv", "-f", name, "-t", "UTF-32BE", "-c"],
                         input=bytes(range(1, 256)), capture_output=True).stdout
    host = {}
    try:
        # -c drops unmappable bytes: walk byte by byte instead.
        for b in range(1, 256):
            r = subprocess.run(["iconv", "-f", name, "-t", "UTF-32BE"], input=bytes([b]),
                               capture_output=True)
            host[b] = int.from_bytes(r.stdout, "big") if r.returncode == 0 and r.stdout else None
    except FileNotFoundError:
        return None
    out = []
    for b in range(1, 256):
        try:
            mine = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            mine = None
        if host[b] != mine:
            out.append(f"{b:02X}: host {host[b] if host[b] is None else hex(host[b])}, "
                       f"here {mine if mine is None else hex(mine)}")
    return out


def main():
    print("/* Generated by gen_iconv_ref.py. Do not edit. */")
    print("static const struct iconv_ref decode_refs[] = {")
    for name, codec, kind, rule in DECODES:
        d = Fnv()
        for b in enumerate_inputs(kind):
            cps, err, used = python_decode(codec, b, rule)
            out = b"".join(c.to_bytes(4, "big") for c in cps)
            record(d, out, err, used, -1 if err else 0)
        print(f'    {{"{name}", "{kind}", 0x{d.h:08X}u}},')
    for name, host in HOST_ONLY:
        d = Fnv()
        for b in range(256):
            r = subprocess.run(["iconv", "-f", host, "-t", "UTF-32BE"], input=bytes([b]),
                               capture_output=True, check=True)
            record(d, r.stdout, 0, 1, 0)
        print(f'    {{"{name}", "byte", 0x{d.h:08X}u}}, /* the host\'s iconv */')
    print("};")
    print("static const struct iconv_ref encode_refs[] = {")
    for name, f in ENCODES:
        d = Fnv()
        for c in CPS:
            out, subs = f(c)
            record(d, out, 0, 4, subs)
        print(f'    {{"{name}", "bmp", 0x{d.h:08X}u}},')
    print("};")
    for name, codec in EIGHT_BIT:
        diffs = host_disagreements(name, codec)
        if diffs:
            print(f"/* {name}: the host's iconv differs at " + "; ".join(diffs) + " */")


main()
