#!/bin/sh
# Runs the resolver test against a real name server: Debian's dnsmasq on
# 127.0.53.1 port 53, answering from its own records only (A, PTR, CNAME,
# MX, TXT, NXDOMAIN inside kelto.test), for the length of the test.
# Usage: run_dns.sh QEMU_PREFIX KELTO_RUN TEST_PROGRAM
set -u
prefix=$1 run=$2 program=$3
dnsmasq=/usr/sbin/dnsmasq
if [ ! -x "$dnsmasq" ]; then
    echo "run_dns.sh: $dnsmasq is missing: install dnsmasq-base (./kelto setup)" >&2
    exit 1
fi
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
"$dnsmasq" --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --no-poll \
    --listen-address=127.0.53.1 --bind-interfaces --port=53 --pid-file="$dir/pid" \
    --user=root --local=/kelto.test/ --local=/53.127.in-addr.arpa/ \
    --host-record=www.kelto.test,10.1.2.3 \
    --host-record=two.kelto.test,10.1.2.4 \
    --cname=alias.kelto.test,www.kelto.test \
    --mx-host=kelto.test,mail.kelto.test,10 \
    --txt-record=kelto.test,"hello from the name server" \
    --log-facility="$dir/log" 2>"$dir/err" &
pid=$!
# Wait until it answers on its port (at most about 5 seconds).
i=0
while [ $i -lt 50 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "run_dns.sh: dnsmasq did not start:" >&2
        cat "$dir/err" "$dir/log" >&2 2>/dev/null
        exit 1
    fi
    if grep -q "started" "$dir/log" 2>/dev/null; then break; fi
    sleep 0.1
    i=$((i + 1))
done
qemu-ppc -L "$prefix" "$run" --check-memory -- "$program"
