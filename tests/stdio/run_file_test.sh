#!/bin/sh
# Runs a stream test program with the word MODE as its argument and a
# fresh host directory assigned as HOSTDIR:, then checks what the mode
# leaves behind against files and texts that this script makes itself:
#   run_file_test.sh QEMU_PREFIX KELTO_RUN PROGRAM MODE
# host_files modes: "write" (a pattern written with fwrite, compared byte
# for byte), "read" (host lines read with fgets; the program checks them),
# "exit" and "return" (output still buffered when the program ends).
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

status=0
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
