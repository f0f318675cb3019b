#!/bin/sh
# expect_run.sh [OPTIONS] STATUS COMMAND [ARGS...]
#
# Runs COMMAND, shows its output (standard output and error together), and
# fails unless it ends with STATUS and its output passes the checks:
#   --match ERE          a line matches ERE, after the line the previous
#                        --match found (so several give an order)
#   --implies ERE1 ERE2  when a line matches ERE1, a later one matches ERE2
#   --interrupt-when TEXT
#                        COMMAND gets the host's SIGINT as soon as a line of
#                        its output holds TEXT, and must end soon after
#   --feed-stdin         COMMAND's standard input is a pipe that gets one
#                        byte every tenth of a second (with --interrupt-when)
out=$(mktemp) || exit 1
checks=$(mktemp) || exit 1
trap 'rm -f "$out" "$checks"' EXIT
interrupt=
feed=
while :; do
    case "$1" in
    --match) printf 'match\t%s\n' "$2" >>"$checks"; shift 2 ;;
    --implies) printf 'implies\t%s\t%s\n' "$2" "$3" >>"$checks"; shift 3 ;;
    --interrupt-when) interrupt=$2; shift 2 ;;
    --feed-stdin) feed=1; shift ;;
    *) break ;;
    esac
done
want=$1
shift

if [ -n "$interrupt" ]; then
    if [ -n "$feed" ]; then
        (while printf x 2>/dev/null; do sleep 0.1; done) | "$@" >"$out" 2>&1 &
    else
        "$@" >"$out" 2>&1 &
    fi
    pid=$!
    tries=0
    until grep -qF -- "$interrupt" "$out"; do
        if ! kill -0 "$pid" 2>/dev/null || [ $tries -ge 200 ]; then
            kill -KILL "$pid" 2>/dev/null
            cat "$out"
            echo "the program did not write: $interrupt"
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.05
    done
    kill -INT "$pid"
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 200 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        cat "$out"
        echo "the program did not end after SIGINT"
        exit 1
    fi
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

# The first line after line $2 that matches $1 (0 when none).
line_after() {
    tail -n +"$(($2 + 1))" "$out" | grep -nE -- "$1" | head -n 1 | cut -d: -f1 |
        { read -r n && echo $((n + $2)) || echo 0; }
}

at=0
tab=$(printf '\t')
while IFS="$tab" read -r kind a b; do
    case "$kind" in
    match)
        n=$(line_after "$a" "$at")
        if [ "$n" -eq 0 ]; then
            echo "no line (after line $at) matches: $a"
            exit 1
        fi
        at=$n
        ;;
    implies)
        n=$(line_after "$a" 0)
        if [ "$n" -ne 0 ] && [ "$(line_after "$b" "$n")" -eq 0 ]; then
            echo "line $n matches $a, but no later line matches: $b"
            exit 1
        fi
        ;;
    esac
done <"$checks"
exit 0
