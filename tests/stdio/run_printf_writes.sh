#!/bin/sh
# Runs printf_writes under the emulator's log of system calls and compares
# the sizes of the writes to standard output, in order, with a list:
#   run_printf_writes.sh QEMU_PREFIX KELTO_RUN PROGRAM DATA_DIR
# First with standard output on a file (its bytes compared with
# DATA_DIR/printf_writes.stdout, the sizes with printf_writes.sizes), then
# with the argument "full" and standard output on /dev/full (the sizes of
# the failed writes with printf_writes.full_sizes).
set -u
prefix=$1 run=$2 program=$3 data=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ok=1

# The sizes of the writes to descriptor 1 in the log, one a line.
sizes() {
    sed -n 's/^[0-9]* write(1,0x[0-9a-f]*,\([0-9]*\)) = .*/\1/p' "$1"
}

check() { # LABEL STATUS OUT ARG...
    label=$1 out=$2
    shift 2
    status=0
    qemu-ppc -L "$prefix" -d strace -D "$tmp/log.$label" "$run" --debug "$tmp/debug.$label" \
        -- "$program" "$@" </dev/null >"$out" 2>"$tmp/err.$label" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$label: exit status $status"
        cat "$tmp/debug.$label"
        ok=0
    fi
    sizes "$tmp/log.$label" >"$tmp/sizes.$label"
}

check normal "$tmp/out"
if ! cmp -s "$tmp/sizes.normal" "$data/printf_writes.sizes"; then
    echo "--- writes to a file (want, got):"
    tr '\n' ' ' <"$data/printf_writes.sizes"; echo
    tr '\n' ' ' <"$tmp/sizes.normal"; echo
    ok=0
fi
if ! cmp -s "$tmp/out" "$data/printf_writes.stdout"; then
    echo "--- standard output differs"
    ok=0
fi
check full /dev/full full
if ! cmp -s "$tmp/sizes.full" "$data/printf_writes.full_sizes"; then
    echo "--- writes to /dev/full (want, got):"
    tr '\n' ' ' <"$data/printf_writes.full_sizes"; echo
    tr '\n' ' ' <"$tmp/sizes.full"; echo
    ok=0
fi
[ $ok -eq 1 ] || exit 1
exit 0
