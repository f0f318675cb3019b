#!/bin/sh
# Runs a stream test program with its standard handles on host files and
# checks what it wrote:
#   run_stream_test.sh QEMU_PREFIX KELTO_RUN PROGRAM STATUS INPUT STDOUT STDERR [OUTPUT]
# INPUT is the file the program reads as its standard input. STDOUT and
# STDERR name files with the exact bytes the program must write to its
# standard output and error output, or "-" where nothing is compared; a
# STDOUT of "sorted:FILE" compares the lines of the output, sorted, with
# FILE (for output whose lines come in an order of their own).
# OUTPUT, when given, receives the standard output instead (/dev/full for a
# disk that is full). The program must end with STATUS, and kelto-run's
# memory check is on. The harness reports through the debug output, which is
# shown when anything is wrong.
set -u
prefix=$1 run=$2 program=$3 want_status=$4 input=$5 want_out=$6 want_err=$7
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=${8:-$tmp/out}
status=0
qemu-ppc -L "$prefix" "$run" --check-memory --debug "$tmp/debug" -- "$program" \
    <"$input" >"$out" 2>"$tmp/err" || status=$?
ok=1
if [ "$status" -ne "$want_status" ]; then
    echo "exit status $status, want $want_status"
    ok=0
fi
case $want_out in
sorted:*)
    LC_ALL=C sort "$tmp/out" >"$tmp/out.sorted"
    mv "$tmp/out.sorted" "$tmp/out"
    want_out=${want_out#sorted:}
    ;;
esac
if [ "$want_out" != "-" ] && ! cmp -s "$tmp/out" "$want_out"; then
    echo "--- standard output differs (want, got):"
    od -c "$want_out" | head -40
    od -c "$tmp/out" | head -40
    ok=0
fi
if [ "$want_err" != "-" ] && ! cmp -s "$tmp/err" "$want_err"; then
    echo "--- error output differs (want, got):"
    od -c "$want_err" | head -40
    od -c "$tmp/err" | head -40
    ok=0
fi
if [ $ok -ne 1 ]; then
    echo "--- debug output"
    cat "$tmp/debug"
    exit 1
fi
exit 0
