#!/bin/sh
# Runs the printf differential test: the reference program, built against
# the host's C library, writes the expected lines, which the test program
# reads as its standard input and compares with its own results.
#   run_printf_differential.sh QEMU_PREFIX KELTO_RUN PROGRAM REFERENCE
set -u
prefix=$1 run=$2 program=$3 reference=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! qemu-ppc -L "$prefix" "$reference" >"$tmp/reference" 2>"$tmp/counts"; then
    echo "the reference program failed:"
    cat "$tmp/counts"
    exit 1
fi
cat "$tmp/counts"
status=0
qemu-ppc -L "$prefix" "$run" --check-memory --debug "$tmp/debug" -- "$program" \
    <"$tmp/reference" || status=$?
tail -n 1 "$tmp/debug"
if [ "$status" -ne 0 ]; then
    cat "$tmp/debug" | head -150
    exit 1
fi
exit 0
