#!/bin/sh
# Runs the resolver test against a name server that lies (crafted_dns.py on
# 127.0.54.1 port 53), for the length of the test; the server also ends by
# itself after two minutes.
# Usage: run_crafted_dns.sh QEMU_PREFIX KELTO_RUN TEST_PROGRAM
set -u
prefix=$1 run=$2 program=$3
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
python3 "$here/crafted_dns.py" 127.0.54.1 "$dir/ready" 120 2>"$dir/err" &
pid=$!
i=0
while [ ! -f "$dir/ready" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ $i -ge 50 ]; then
        echo "run_crafted_dns.sh: the name server did not start:" >&2
        cat "$dir/err" >&2
        exit 1
    fi
    sleep 0.1
    i=$((i + 1))
done
qemu-ppc -L "$prefix" "$run" --check-memory -- "$program"
