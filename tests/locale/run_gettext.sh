#!/bin/sh
# Runs the message catalog test over a fresh host directory assigned as
# HOSTDIR:, holding language/category/shop.mo catalogs:
#   run_gettext.sh QEMU_PREFIX KELTO_RUN PROGRAM CATALOG_SOURCES
# The .po sources are compiled with GNU gettext's msgfmt (ru in the other
# byte order); damaged copies of the German catalog and catalogs with
# chosen plural expressions are made by the Python below.
set -u
prefix=$1 run=$2 program=$3 sources=$4
if ! command -v msgfmt >/dev/null 2>&1; then
    echo "msgfmt is missing: install Debian's gettext package (./kelto setup)"
    exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
host=$tmp/host
for lang in de ru cs ja fr; do
    mkdir -p "$host/$lang/LC_MESSAGES"
    endian=little
    [ "$lang" = ru ] && endian=big
    msgfmt --endianness=$endian -o "$host/$lang/LC_MESSAGES/shop.mo" "$sources/$lang.po" || exit 1
done
mkdir -p "$host/de/LC_TIME"
cp "$host/ja/LC_MESSAGES/shop.mo" "$host/de/LC_TIME/shop.mo"

python3 - "$host" <<'PY' || exit 1
import os, struct, sys
host = sys.argv[1]
good = open(os.path.join(host, "de/LC_MESSAGES/shop.mo"), "rb").read()

def put(lang, data):
    d = os.path.join(host, lang, "LC_MESSAGES")
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, "shop.mo"), "wb").write(data)

def words(data, at, *values):
    b = bytearray(data)
    for i, v in enumerate(values):
        if v is not None:
            struct.pack_into("<I", b, at + 4 * i, v & 0xFFFFFFFF)
    return bytes(b)

n, keys, values = struct.unpack_from("<III", good, 8)
put("badmagic", b"\x95\x04\x12\xdf" + good[4:])
put("truncated", good[:30])
put("empty", b"")
put("hugecount", words(good, 8, 0x7FFFFFFF))
put("keysout", words(good, 12, len(good)))
put("oddoffset", words(good, 12, keys + 2))
# Every key string pointed past the end of the file.
bad = good
for i in range(n):
    bad = words(bad, keys + 8 * i + 4, 0xFFFFFF00)
put("stringout", bad)
# Every key one byte longer: none ends in NUL any more.
bad = good
for i in range(n):
    length = struct.unpack_from("<I", good, keys + 8 * i)[0]
    bad = words(bad, keys + 8 * i, length + 1)
put("nonul", bad)
# The translation of the header reaching past the end.
bad = words(good, values + 4, len(good) - 4)
put("headerout", words(bad, values, 1000))
for lang, expr in (("pluralbig", b"(n!=1)*2"), ("pluraldiv", b"n/0;    "),
                   ("pluraleq", b"n =1    ")):
    assert good.count(b"(n != 1)") == 1
    put(lang, good.replace(b"(n != 1)", expr))

def mo(header, entries):
    entries = sorted([(b"", header)] + entries)
    count = len(entries)
    keys_at = 28
    values_at = keys_at + 8 * count
    data_at = values_at + 8 * count
    blob = b""
    tables = [b"", b""]
    for side in (0, 1):
        for e in entries:
            s = e[side]
            tables[side] += struct.pack("<II", len(s), data_at + len(blob))
            blob += s + b"\0"
    return (struct.pack("<IIIIIII", 0x950412DE, 0, count, keys_at, values_at, 0, 0)
            + tables[0] + tables[1] + blob)

forms = b"\0".join(b"f%d" % k for k in range(6))
for lang, nplurals, expr in (
        ("e_sub", 6, "10-4-3"), ("e_orand", 6, "2||0&&0"),
        ("e_paren32", 6, "(" * 32 + "n" + ")" * 32), ("e_paren33", 6, "(" * 33 + "n" + ")" * 33),
        ("e_not97", 6, "!" * 97 + "0"), ("e_not98", 6, "!" * 98 + "0"),
        ("e_lazy", 6, "n==0 ? 0 : 10/n"), ("e_mod", 6, "n%3"),
        ("e_nested", 6, "n<=2 ? 0 : n>=5 ? 2 : 1"), ("e_bar", 6, "n|1"),
        ("e_prec", 6, "1+2*2-n"), ("e_noend", 6, "n")):
    end = "" if lang == "e_noend" else ";"
    header = ("Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=%d; plural=%s%s\n"
              % (nplurals, expr, end)).encode()
    put(lang, mo(header, [(b"x\0xs", forms)]))
PY

status=0
qemu-ppc -L "$prefix" "$run" --check-memory --debug "$tmp/debug" --assign "HOSTDIR=$host" \
    -- "$program" </dev/null >"$tmp/out" 2>"$tmp/err" || status=$?
tail -n 1 "$tmp/debug"
if [ "$status" -ne 0 ]; then
    head -150 "$tmp/debug"
    exit 1
fi
exit 0
