#!/bin/sh
# Runs examples/copy on host files and compares the copy byte for byte:
#   run_copy_example.sh QEMU_PREFIX KELTO_RUN COPY_PROGRAM
# A 1 MiB file of random bytes is copied (the program runs in the host
# directory of the files and takes relative names), then a missing input
# must give status 10 and the errno text on the error output.
set -u
prefix=$1 run=$2 program=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 1048576 /dev/urandom >"$tmp/in.bin"
printf 'tail' >>"$tmp/in.bin"
cd "$tmp" || exit 1
status=0
qemu-ppc -L "$prefix" "$run" --check-memory -- "$program" in.bin out.bin 2>"$tmp/err" || status=$?
if [ "$status" -ne 0 ] || ! cmp -s in.bin out.bin; then
    echo "copy failed: status $status"
    cat "$tmp/err"
    exit 1
fi
status=0
qemu-ppc -L "$prefix" "$run" --check-memory -- "$program" missing.bin out.bin 2>"$tmp/err" || status=$?
if [ "$status" -ne 10 ] || ! grep -q "missing.bin: No such file or directory" "$tmp/err"; then
    echo "missing input: status $status"
    cat "$tmp/err"
    exit 1
fi
echo "copy example: ok"
