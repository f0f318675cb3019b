#!/bin/sh
# Runs growing_input with standard input on a fresh host file holding "ab"
# and GROW: assigned to the file's directory, so that the program can make
# its own input grow:
#   run_growing_input.sh QEMU_PREFIX KELTO_RUN PROGRAM
set -u
prefix=$1 run=$2 program=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'ab' >"$tmp/input"
qemu-ppc -L "$prefix" "$run" --check-memory --assign "GROW=$tmp" -- "$program" <"$tmp/input"
