#!/bin/sh
# Runs a stream test program with the word MODE as its argument and a
# fresh host directory assigned as HOSTDIR:, then checks what the mode
# leaves behind against files and texts that this script makes itself:
#   run_file_test.sh QEMU_PREFIX KELTO_RUN PROGRAM MODE
# host_files modes: "write" (a pattern written with fwrite, compared byte
# for byte), "read" (host lines read with fgets; the program checks them),
# "exit" and "return" (output still buffered when the program ends),
# "sparse" (positions past 4 GiB in a sparse 5 GiB file), "append" (two
# programs appending through fdopen at once: every line kept) and "crash"
# (standard error's text is out before the program crashes).
# error_reports modes: "reports", "err", "errx", "verr", "verrx" (the exact
# texts on the error output, and the exit status).
set -u
prefix=$1 run=$2 program=$3 mode=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
host=$tmp/host
mkdir "$host"

# The pattern and the lines, as the programs make them.
make_pattern() {
    python3 -c '
import sys
n = 300000
sys.stdout.buffer.write(bytes(((i * 7 + i // 251) ^ (i >> 9)) & 0xFF for i in range(n)))'
}
make_lines() {
    python3 -c '
import sys
out = []
for k in range(200):
    n = 100000 if k == 50 else (k * 37) % 300
    out.append(chr(ord("a") + k % 26) * n)
sys.stdout.write("\n".join(out))'
}

[ "$mode" = read ] && make_lines >"$host/lines.txt"
# A sparse file of 5 GiB: no gigabytes are written.
[ "$mode" = sparse ] && truncate -s 5G "$host/sparse.bin"

status=0
# (In the "append" mode the program starts the second appending program.)
[ "$mode" = append ] && : >"$host/shared.log"
qemu-ppc -L "$prefix" "$run" --check-memory --debug "$tmp/debug" --assign "HOSTDIR=$host" \
    -- "$program" "$mode" </dev/null >"$tmp/out" 2>"$tmp/err" || status=$?

ok=1
fail() {
    echo "$*"
    ok=0
}
want_status=0
want_err=
want_out=
p=$program
enoent="No such file or directory"
eacces="Permission denied"
case $mode in
write)
    make_pattern >"$tmp/pattern"
    cmp "$tmp/pattern" "$host/pattern.bin" || fail "pattern.bin differs from the pattern"
    ;;
read) ;;
exit | return)
    printf 'first line\nno newline at the end' >"$tmp/want1"
    printf 'appended\n' >"$tmp/want2"
    cmp "$tmp/want1" "$host/ended.txt" || fail "ended.txt lost its buffered data"
    cmp "$tmp/want2" "$host/second.txt" || fail "second.txt lost its buffered data"
    ;;
sparse)
    python3 -c '
import os, sys
path = sys.argv[1]
with open(path, "rb") as f:
    f.seek(5); five = f.read(1)
    f.seek(0x100000005); far = f.read(1)
size = os.path.getsize(path)
sys.exit(0 if (five, far, size) == (b"\0", b"Z", 5 << 30) else 1)' "$host/sparse.bin" ||
        fail "sparse.bin does not hold Z at 2^32 + 5 alone"
    ;;
append)
    for t in A B; do
        i=0
        while [ $i -lt 300 ]; do
            printf '%s %03d\n' $t $i
            i=$((i + 1))
        done
    done >"$tmp/want_lines"
    LC_ALL=C sort "$host/shared.log" >"$tmp/got_lines"
    cmp -s "$tmp/want_lines" "$tmp/got_lines" ||
        fail "shared.log lost lines: $(wc -l <"$host/shared.log") of 600"
    ;;
crash)
    # The run ends as a crash does; the text came before it.
    want_status=20 want_err_prefix="line 1
line 2
line 3
!
"
    ;;
reports)
    want_err="$enoent
: $enoent
prefix: $enoent
big: Unknown error 9999
$p: file a.txt: $enoent
$p: $eacces
$p: count 3
$p: 
$p: va 1 two: $enoent
$p: vx 2
"
    ;;
err)
    want_status=4 want_out="atexit ran
" want_err="$p: open x: $enoent
"
    ;;
errx)
    want_status=3 want_out="atexit ran
" want_err="$p: bad 7
"
    ;;
verr)
    want_status=5 want_out="atexit ran
" want_err="$p: v y: $eacces
"
    ;;
verrx)
    want_status=6 want_out="atexit ran
" want_err="$p: 
"
    ;;
*) fail "unknown mode $mode" ;;
esac

[ "$status" -eq "$want_status" ] || fail "exit status $status, want $want_status"
if [ -n "${want_err_prefix:-}" ]; then
    printf '%s' "$want_err_prefix" >"$tmp/want_err"
    head -c "$(wc -c <"$tmp/want_err")" "$tmp/err" >"$tmp/err_head"
    cmp -s "$tmp/want_err" "$tmp/err_head" || fail "--- the error output lost standard error's text:
$(cat "$tmp/err")"
    cp "$tmp/want_err" "$tmp/err"
    want_err=$want_err_prefix
fi
printf '%s' "$want_err" >"$tmp/want_err"
printf '%s' "$want_out" >"$tmp/want_out"
if ! cmp -s "$tmp/want_err" "$tmp/err"; then
    fail "--- error output differs (want, got):"
    od -c "$tmp/want_err" | head -30
    od -c "$tmp/err" | head -30
fi
if ! cmp -s "$tmp/want_out" "$tmp/out"; then
    fail "--- standard output differs (want, got):"
    od -c "$tmp/want_out" | head -30
    od -c "$tmp/out" | head -30
fi
if [ $ok -ne 1 ]; then
    echo "--- debug output"
    cat "$tmp/debug"
    exit 1
fi
cat "$tmp/debug"
exit 0
