#!/bin/sh
# Runs the statvfs comparison with the host's figures of "/":
#   statvfs_host.sh QEMU_PREFIX KELTO_RUN PROGRAM
set -u
figures=$(stat -f -c '%S %b %f' /) || exit 1
# shellcheck disable=SC2086
exec qemu-ppc -L "$1" "$2" --check-memory -- "$3" $figures
