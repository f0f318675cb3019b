#!/bin/sh
# Runs filling_disk on a 64 KiB tmpfs, first built against the host's C
# library, then as the test of this library with glibc's lines as its
# standard input:
#   run_filling_disk.sh QEMU_PREFIX KELTO_RUN PROGRAM REFERENCE
# The tmpfs is mounted here (as root, or in a user and mount namespace of
# its own when that is allowed) and unmounted at the end; where neither is
# possible the test is skipped (exit 77) with a message saying so.
set -u
prefix=$1 run=$2 program=$3 reference=$4

if [ "${KELTO_FILLING_DISK_INSIDE:-}" != 1 ]; then
    probe=$(mktemp -d)
    if mount -t tmpfs -o size=64k tmpfs "$probe" 2>/dev/null; then
        umount "$probe"
        rmdir "$probe"
    else
        rmdir "$probe"
        # Not allowed to mount here: a namespace of our own may be.
        if unshare -rm true 2>/dev/null; then
            KELTO_FILLING_DISK_INSIDE=1 exec unshare -rm sh "$0" "$@"
        fi
        echo "skipped: this machine lets the test mount no tmpfs (not root, no user namespaces)"
        exit 77
    fi
fi

tmp=$(mktemp -d)
mnt=$tmp/full
mkdir "$mnt"
cleanup() {
    umount "$mnt" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fresh_tmpfs() {
    umount "$mnt" 2>/dev/null
    if ! mount -t tmpfs -o size=64k tmpfs "$mnt"; then
        echo "skipped: mounting the tmpfs failed"
        exit 77
    fi
}

fresh_tmpfs
qemu-ppc -L "$prefix" "$reference" "$mnt/" >"$tmp/reference.txt" || {
    echo "the reference program failed"
    exit 1
}
fresh_tmpfs
status=0
qemu-ppc -L "$prefix" "$run" --check-memory --debug "$tmp/debug" --assign "FULL=$mnt" \
    -- "$program" <"$tmp/reference.txt" >"$tmp/out" 2>"$tmp/err" || status=$?
if [ "$status" -ne 0 ]; then
    echo "exit status $status; glibc's lines:"
    cat "$tmp/reference.txt"
    echo "--- debug output"
    cat "$tmp/debug"
    cat "$tmp/err"
    exit 1
fi
exit 0
