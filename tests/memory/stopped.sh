#!/bin/sh
# Runs a program that must be stopped by the allocator and checks how:
#   stopped.sh QEMU_PREFIX KELTO_RUN PROGRAM KIND MODE TEXT
# The program runs with KELTO_MEMORY_ALLOCATOR=KIND and argument MODE; it
# must end with status 20 (after its memory went back: kelto-run's memory
# check is on) and the debug output must contain TEXT.
set -u
prefix=$1 run=$2 program=$3 kind=$4 mode=$5 text=$6
debug=$(mktemp)
trap 'rm -f "$debug"' EXIT
status=0
qemu-ppc -L "$prefix" "$run" --check-memory --var "KELTO_MEMORY_ALLOCATOR=$kind" \
    --debug "$debug" -- "$program" "$mode" || status=$?
ok=1
if [ "$status" -ne 20 ]; then
    echo "exit status $status, want 20"
    ok=0
fi
if ! grep -qF -- "$text" "$debug"; then
    echo "debug output lacks: $text"
    ok=0
fi
if [ $ok -ne 1 ]; then
    echo "--- debug output"
    cat "$debug"
    exit 1
fi
exit 0
