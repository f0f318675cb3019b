#!/bin/sh
# Two simulated systems at once, each binding the same Unix-domain name in
# its own registry and serving itself over the loopback interface while the
# other does the same: both must work. The second starts once the first
# listens, so that its first choice of port is held.
# Usage: run_unix_systems.sh QEMU_PREFIX KELTO_RUN TEST_PROGRAM
set -u
prefix=$1 run=$2 program=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
qemu-ppc -L "$prefix" "$run" --check-memory -- "$program" system "$dir" 1 2 &
first=$!
i=0
while [ ! -f "$dir/ready1" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
qemu-ppc -L "$prefix" "$run" --check-memory -- "$program" system "$dir" 2 1
second=$?
wait "$first"
first=$?
if [ "$first" -ne 0 ] || [ "$second" -ne 0 ]; then
    echo "run_unix_systems.sh: the systems ended with $first and $second" >&2
    exit 1
fi
echo "2 passed, 0 failed"
