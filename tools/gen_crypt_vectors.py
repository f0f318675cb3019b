#!/usr/bin/env python3
"""Reference values for the password hashes, from two independent
implementations on the host: the host's libcrypt (through ctypes, so that any
byte string can be a password) and Debian's python3-passlib. Every value
both can compute is computed by both and must agree.

  gen_crypt_vectors.py selftest   writes text/crypt_selftest.inc, the expected
                                  results of the library's built-in test vectors
  gen_crypt_vectors.py edges      writes tests/text/crypt_edges.inc, named edge cases
  gen_crypt_vectors.py des        writes tests/text/crypt_des_blocks.inc, DES blocks
  gen_crypt_vectors.py cases      writes tests/text/crypt_reference_*.inc, the
                                  random differential tables of every scheme

Run from the root of the tree. Needs python3-passlib (apt)."""
import ctypes
import random
import sys

from passlib.crypto._blowfish import BlowfishEngine, raw_bcrypt
from passlib.handlers.des_crypt import _raw_bsdi_crypt, _raw_des_crypt
from passlib.handlers.md5_crypt import _raw_md5_crypt
from passlib.handlers.sha2_crypt import _raw_sha2_crypt

_libcrypt = ctypes.CDLL("libcrypt.so.1")
_libcrypt.crypt.restype = ctypes.c_char_p
_libcrypt.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]

ALPHABET = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
BCRYPT_ALPHABET = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def libcrypt(key, setting):
    out = _libcrypt.crypt(key, setting)
    if out is None or out.startswith(b"*"):
        raise ValueError("libcrypt refused %r" % setting)
    return out


def agree(a, b, what):
    if a != b:
        raise SystemExit("references disagree on %s: %r %r" % (what, a, b))
    return a


# --- one reference per scheme ------------------------------------------------

def md5(key, salt, with_libcrypt=True):
    s = salt.decode("latin-1")
    ours = b"$1$" + salt + b"$" + _raw_md5_crypt(key, s).encode()
    if not with_libcrypt:  # past the key length the host's libcrypt takes
        return ours
    return agree(libcrypt(key, b"$1$" + salt + b"$"), ours, ("md5", key, salt))


def sha(key, salt, rounds, use_512, rounds_text):
    ident = b"$6$" if use_512 else b"$5$"
    body = _raw_sha2_crypt(key, salt.decode("latin-1"), rounds, use_512=use_512).encode()
    ours = ident + rounds_text + salt + b"$" + body
    if rounds >= 1000 and rounds_text in (b"", b"rounds=%d$" % rounds):
        agree(libcrypt(key, ident + rounds_text + salt + b"$"), ours, ("sha", key, salt))
    return ours


def bcrypt_words(key, sign_extend):
    """The 18 key words: the key and its NUL read cyclically, four bytes to a
    word; sign_extend ORs each byte in as a signed value."""
    data = key + b"\0"
    words = []
    pos = 0
    for _ in range(18):
        w = 0
        for _ in range(4):
            b = data[pos]
            if sign_extend and b > 127:
                b |= 0xFFFFFF00
            w = ((w << 8) | b) & 0xFFFFFFFF
            pos = (pos + 1) % len(data)
        words.append(w)
    return words


def bcrypt_engine(key, salt22, cost, sign_extend):
    """bcrypt's checksum through passlib's Blowfish engine, for any cost and
    for the sign-extended key packing, which its front end does not offer."""
    import struct
    from passlib.utils.binary import bcrypt64
    salt = bcrypt64.decode_bytes(salt22.encode())[:16]
    engine = BlowfishEngine()
    pass_words = bcrypt_words(key, sign_extend)
    salt_words = list(struct.unpack(">4I", salt))
    engine.eks_salted_expand(pass_words, salt_words)
    engine.eks_repeated_expand(pass_words, salt_words * 5, 1 << cost)
    data = list(struct.unpack(">6I", b"OrpheanBeholderScryDoubt"))
    for i in range(0, 6, 2):
        data[i], data[i + 1] = engine.repeat_encipher(data[i], data[i + 1], 64)
    return bcrypt64.encode_bytes(struct.pack(">6I", *data)[:-1]).decode()


def bcrypt(key, subtype, cost, salt22, check_engine=False):
    setting = ("$2%s$%02d$%s" % (subtype, cost, salt22)).encode()
    out = libcrypt(key, setting)
    if check_engine or subtype == "x":
        tail = bcrypt_engine(key, salt22, cost, subtype == "x")
        agree(out[29:], tail.encode(), ("bcrypt engine", key, setting))
    elif subtype != "x" and not _safety_differs(key, subtype):
        tail = raw_bcrypt(key, "2b", salt22.encode(), cost)
        agree(out[29:], tail if isinstance(tail, bytes) else tail.encode(), ("bcrypt", key, setting))
    return out


def _safety_differs(key, subtype):
    # passlib has no safety flag: only keys where it changes nothing are compared.
    if subtype != "a":
        return False
    return bcrypt_words(key, False) == bcrypt_words(key, True) and \
        any(b > 127 for i, b in enumerate(key + b"\0") if i % 4)


def des(key, salt2):
    out = libcrypt(key, salt2)
    theirs = _raw_des_crypt(key, salt2)
    theirs = theirs if isinstance(theirs, bytes) else theirs.encode()
    agree(out[2:], theirs, ("des", key, salt2))
    return out


def value(c):
    return ALPHABET.index(c)


def bsdi(key, count, salt4):
    setting = "_" + "".join(ALPHABET[(count >> (6 * i)) & 63] for i in range(4)) + salt4
    out = libcrypt(key, setting.encode())
    theirs = _raw_bsdi_crypt(key, count, salt4.encode())
    theirs = theirs if isinstance(theirs, bytes) else theirs.encode()
    agree(out[9:], theirs, ("bsdi", key, setting))
    return out


# --- the library's built-in test vectors ----------------------------------

TEST_KEY = b"Mw83$%\x03\x04\x90\x7e\xfe\x0b\x0c\x91\x0b ?"
BF_TEST_KEY = b"5q \xe3\xb4\xa7\xde\xb9\xc4"
DES_TEST_KEY = b"\x90\xfe\x90\x02 \x7e\x91\x90\x90\x0b\x0c\xfe\x7e \x91 demo"
BF_KEY_SCHEDULE_KEY = b"\xff\xb2\x37\x31\xff\xff\xff\xb2\x37\x31\x38"


def c_string(b):
    return '"' + "".join(chr(c) if 32 <= c < 127 and c not in (34, 92, 63) else "\\%03o" % c
                         for c in b) + '"'


def selftest(path):
    assert len(TEST_KEY) == 17 and len(BF_TEST_KEY) == 9 and len(DES_TEST_KEY) == 20
    md5_hash = md5(TEST_KEY, b"Wq5tRz84")
    sha256_hash = sha(TEST_KEY, b"Pxk7305918264", 1234, False, b"rounds=1234$")
    sha512_hash = sha(TEST_KEY, b"Pxk7305918264", 1234, True, b"rounds=1234$")
    bf_a = bcrypt_engine(BF_TEST_KEY, "Rk2Zw9mQx7Lp4Tn8Vc1Hbe", 0, False)
    bf_x = bcrypt_engine(BF_TEST_KEY, "Rk2Zw9mQx7Lp4Tn8Vc1Hbe", 0, True)
    # The engine at cost 0 is the same code as at cost 4, where libcrypt agrees.
    for st in "abxy":
        bcrypt(BF_TEST_KEY, st, 4, "Rk2Zw9mQx7Lp4Tn8Vc1Hbe", check_engine=True)
    ext = bsdi(DES_TEST_KEY, 2, "Kd3q")
    assert ext.startswith(b"_0...Kd3q")
    # 0xb6 maps to the value of '6' (as a signed byte, -74 - '.' = -120, low
    # six bits 8); the hash is that of the salt "6J" with the two bytes kept.
    trad = b"\xb6J" + des(DES_TEST_KEY, b"6J")[2:]
    # The key-schedule test: the words of the 'a' expansion (before the
    # safety flip is undone) and of the 'y' one.
    words = bcrypt_words(BF_KEY_SCHEDULE_KEY, False)
    assert words == bcrypt_words(BF_KEY_SCHEDULE_KEY, True), "the key must hit the safety flag"
    initial0 = 0x243F6A88 ^ words[0]
    lines = [
        "// Generated by tools/gen_crypt_vectors.py selftest: the expected results",
        "// of the built-in test vectors, computed by the host's libcrypt and passlib.",
        "constexpr char md5_expected[] = %s;" % c_string(md5_hash),
        "constexpr char sha256_expected[] = %s;" % c_string(sha256_hash),
        "constexpr char sha512_expected[] = %s;" % c_string(sha512_hash),
        "// The 31 hash characters, the NUL, the guard byte and the buffer's NUL.",
        "constexpr char bcrypt_tail_a[34] = %s;" % c_string(bf_a.encode() + b"\0\x55"),
        "constexpr char bcrypt_tail_x[34] = %s;" % c_string(bf_x.encode() + b"\0\x55"),
        "constexpr uint32 bcrypt_key_initial0 = 0x%08Xu;" % initial0,
        "constexpr uint32 bcrypt_key_word17 = 0x%08Xu;" % words[17],
        "constexpr char des_extended_expected[] = %s;" % c_string(ext),
        "constexpr char des_traditional_expected[] = %s;" % c_string(trad),
    ]
    assert len(md5_hash) == 34 and len(sha256_hash) == 72 and len(sha512_hash) == 115
    assert len(ext) == 20 and len(trad) == 13
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")



# --- the differential tables ---------------------------------------------------

CASES_PER_SCHEME = 2000


def random_key(rng, longest):
    """Empty, printable, 8-bit and long keys (never with a NUL inside)."""
    kind = rng.random()
    if kind < 0.04:
        return b""
    if kind < 0.40:
        return bytes(rng.randrange(32, 127) for _ in range(rng.randint(1, 16)))
    if kind < 0.70:
        return bytes(rng.randrange(1, 256) for _ in range(rng.randint(1, 32)))
    if kind < 0.93:
        return bytes(rng.randrange(1, 256) for _ in range(rng.randint(1, min(72, longest))))
    return bytes(rng.randrange(1, 256) for _ in range(rng.randint(min(72, longest), longest)))


def random_text(rng, alphabet, n):
    return "".join(rng.choice(alphabet) for _ in range(n)).encode()


def md5_cases(rng):
    for i in range(CASES_PER_SCHEME):
        key = random_key(rng, 300)
        salt = random_text(rng, ALPHABET, rng.randint(0, 8))
        yield key, b"$1$" + salt + b"$", md5(key, salt)


def sha_cases(rng, use_512):
    ident = b"$6$" if use_512 else b"$5$"
    for i in range(CASES_PER_SCHEME):
        key = random_key(rng, 256)
        salt = random_text(rng, ALPHABET, rng.randint(0, 16))
        kind = rng.random()
        if kind < 0.03:
            rounds, given, text = 5000, b"", b""
        elif kind < 0.06:
            rounds = 1000
            given = b"rounds=%d$" % rng.choice([0, 1, 10, 999])
            text = b"rounds=1000$"
        elif kind < 0.09:
            rounds = rng.randint(1001, 1100)
            given = text = b"rounds=%d$" % rounds
        elif kind < 0.11:
            rounds = 1000
            given, text = b"rounds=0001000$", b"rounds=1000$"
        else:
            rounds, given, text = 1000, b"rounds=1000$", b"rounds=1000$"
        yield key, ident + given + salt + b"$", sha(key, salt, rounds, use_512, text)


def bcrypt_cases(rng):
    for i in range(CASES_PER_SCHEME):
        key = random_key(rng, 100)
        subtype = "abxy"[i % 4]
        cost = 5 if rng.random() < 0.03 else 4
        salt22 = random_text(rng, BCRYPT_ALPHABET, 22).decode()
        out = bcrypt(key, subtype, cost, salt22, check_engine=(i % 50 == 0))
        setting = ("$2%s$%02d$%s" % (subtype, cost, salt22)).encode()
        assert out[:28] == setting[:28]
        assert out[28] == BCRYPT_ALPHABET.encode()[BCRYPT_ALPHABET.index(salt22[21]) & 0x30]
        yield key, setting, out


def des_cases(rng):
    for i in range(CASES_PER_SCHEME):
        key = random_key(rng, 20)
        salt2 = random_text(rng, ALPHABET, 2)
        yield key, salt2, des(key, salt2)


def bsdi_cases(rng):
    for i in range(CASES_PER_SCHEME):
        key = random_key(rng, 100)
        count = rng.randint(1, 64) if rng.random() < 0.97 else rng.randint(65, 1000)
        salt4 = random_text(rng, ALPHABET, 4).decode()
        out = bsdi(key, count, salt4)
        yield key, out[:9], out


SCHEMES = {
    "md5": md5_cases,
    "sha256": lambda rng: sha_cases(rng, False),
    "sha512": lambda rng: sha_cases(rng, True),
    "bcrypt": bcrypt_cases,
    "des": des_cases,
    "des_extended": bsdi_cases,
}


def cases(directory):
    for n, (name, make) in enumerate(SCHEMES.items()):
        rng = random.Random(2500 + n)
        lines = ["// Generated by tools/gen_crypt_vectors.py cases: %d random %s cases;" %
                 (CASES_PER_SCHEME, name),
                 "// each hash computed by the host's libcrypt and checked against passlib.",
                 "static const struct crypt_case crypt_cases[] = {"]
        for key, setting, out in make(rng):
            lines.append("    {%s, %s, %s}," % (c_string(key), c_string(setting), c_string(out)))
        lines.append("};")
        with open("%s/crypt_reference_%s.inc" % (directory, name), "w") as f:
            f.write("\n".join(lines) + "\n")



# --- named edge cases ------------------------------------------------------------

def pattern_key(length):
    """The long keys of the edge tests: 'a' to 'z' over and over."""
    return bytes(ord("a") + i % 26 for i in range(length))


def mapped_des(key, setting2):
    """Traditional DES with salt bytes outside the alphabet: each maps to the
    alphabet character of its value (signed byte, offsets of '.', 'A', 'a',
    low six bits), and the output keeps the original two bytes."""
    def v(b):
        b = b - 256 if b > 127 else b
        r = b - ord("a") + 38 if b >= ord("a") else b - ord("A") + 12 if b >= ord("A") else b - ord(".")
        return ALPHABET[r & 63]
    return setting2 + des(key, (v(setting2[0]) + v(setting2[1])).encode())[2:]


def edges(path):
    pw = b"password"
    long_md5 = pattern_key(30000)
    long_sha = pattern_key(256)
    safety_key = b"\xff\xa3" b"34" b"\xff\xff\xff\xa3" b"345"
    values = [
        ("md5_empty_salt", md5(pw, b"")),
        ("md5_long_salt", md5(pw, b"abcdefgh")),
        ("md5_key_30000", md5(long_md5, b"long", with_libcrypt=False)),
        ("sha256_key_256", sha(long_sha, b"long", 1000, False, b"rounds=1000$")),
        ("sha512_key_256", sha(long_sha, b"long", 1000, True, b"rounds=1000$")),
        ("sha256_long_salt", sha(pw, b"abcdefghijklmnop", 1000, False, b"rounds=1000$")),
        ("sha512_long_salt", sha(pw, b"abcdefghijklmnop", 1000, True, b"rounds=1000$")),
        ("sha256_default_rounds", sha(pw, b"saltsalt", 5000, False, b"")),
        ("sha256_rounds_raised", sha(pw, b"saltsalt", 1000, False, b"rounds=1000$")),
        ("sha512_rounds_raised", sha(pw, b"saltsalt", 1000, True, b"rounds=1000$")),
        ("des_bang_salt", mapped_des(pw, b"!!")),
        ("des_dollar_three", mapped_des(pw, b"$3")),
        ("des_high_salt", mapped_des(pw, b"\xff\xfe")),
        ("bcrypt_safety_a", bcrypt(safety_key, "a", 4, "abcdefghijklmnopqrstuu")),
        ("bcrypt_safety_b", bcrypt(safety_key, "b", 4, "abcdefghijklmnopqrstuu")),
        ("bcrypt_safety_x", bcrypt(safety_key, "x", 4, "abcdefghijklmnopqrstuu")),
        ("bcrypt_empty", bcrypt(b"", "b", 4, "abcdefghijklmnopqrstuu")),
        ("bcrypt_test_vector_cost4", bcrypt(BF_TEST_KEY, "a", 4, "Rk2Zw9mQx7Lp4Tn8Vc1Hbe")),
    ]
    lines = ["// Generated by tools/gen_crypt_vectors.py edges: named edge cases,",
             "// computed by the host's libcrypt and passlib. Long keys: see pattern_key."]
    for name, value in values:
        lines.append("static const char %s[] = %s;" % (name, c_string(value)))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def des_blocks(path):
    """setkey/encrypt references: DES of random keys and blocks by passlib."""
    from passlib.crypto.des import des_encrypt_int_block
    rng = random.Random(46)
    rows = [(0x133457799BBCDFF1, 0x0123456789ABCDEF)]
    rows += [(0x0101010101010101, 1 << (63 - i)) for i in range(0, 64, 9)]
    rows += [(rng.getrandbits(64), rng.getrandbits(64)) for _ in range(100)]
    lines = ["// Generated by tools/gen_crypt_vectors.py des: DES (FIPS 46) by passlib.",
             "static const struct des_row des_rows[] = {"]
    for key, block in rows:
        out = des_encrypt_int_block(key, block)
        lines.append("    {0x%016Xull, 0x%016Xull, 0x%016Xull}," % (key, block, out))
    lines.append("};")
    lines.append("static const unsigned long long des_zero_key_of_zero = 0x%016Xull;" %
                 des_encrypt_int_block(0, 0))
    assert des_encrypt_int_block(0x133457799BBCDFF1, 0x0123456789ABCDEF) == 0x85E813540F0AB405
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "selftest"
    if what == "selftest":
        selftest(sys.argv[2] if len(sys.argv) > 2 else "text/crypt_selftest.inc")
    elif what == "edges":
        edges(sys.argv[2] if len(sys.argv) > 2 else "tests/text/crypt_edges.inc")
    elif what == "des":
        des_blocks(sys.argv[2] if len(sys.argv) > 2 else "tests/text/crypt_des_blocks.inc")
    elif what == "cases":
        cases(sys.argv[2] if len(sys.argv) > 2 else "tests/text")
    else:
        raise SystemExit("usage: gen_crypt_vectors.py selftest|edges|des|cases [path]")
