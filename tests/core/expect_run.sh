#!/bin/sh
# expect_run.sh [--interrupt-when TEXT] STATUS PATTERN COMMAND [ARGS...]
#
# Runs COMMAND, shows its output, and fails unless it ends with STATUS and a
# line of its output (standard output and error together) matches the
# extended regular expression PATTERN (an empty PATTERN matches anything).
# With --interrupt-when, COMMAND gets the host's SIGINT as soon as a line of
# its output holds TEXT.
interrupt=
if [ "$1" = "--interrupt-when" ]; then
    interrupt=$2
    shift 2
fi
want=$1
pattern=$2
shift 2
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
if [ -n "$interrupt" ]; then
    "$@" >"$out" 2>&1 &
    pid=$!
    tries=0
    until grep -qF -- "$interrupt" "$out"; do
        if ! kill -0 "$pid" 2>/dev/null || [ $tries -ge 200 ]; then
            echo "the program did not write: $interrupt"
            kill -KILL "$pid" 2>/dev/null
            cat "$out"
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.05
    done
    kill -INT "$pid"
    wait "$pid"
    status=$?
else
    "$@" >"$out" 2>&1
    status=$?
fi
cat "$out"
if [ "$status" -ne "$want" ]; then
    echo "status $status, want $want"
    exit 1
fi
if [ -n "$pattern" ] && ! grep -Eq -- "$pattern" "$out"; then
    echo "no line matches: $pattern"
    exit 1
fi
exit 0
