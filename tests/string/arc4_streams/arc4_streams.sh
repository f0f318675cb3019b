#!/bin/sh
# Two programs, with and without a "RANDOM:" device, get arc4random streams
# of their own:  arc4_streams.sh QEMU_PREFIX KELTO_RUN PROGRAM
set -u
for options in "" "--without RANDOM:"; do
    # shellcheck disable=SC2086
    one=$(qemu-ppc -L "$1" "$2" --check-memory $options -- "$3") || { echo "run failed"; exit 1; }
    # shellcheck disable=SC2086
    two=$(qemu-ppc -L "$1" "$2" --check-memory $options -- "$3") || { echo "run failed"; exit 1; }
    if [ ${#one} -ne 64 ] || [ "$one" = "$two" ]; then
        echo "streams ${options:-with the device}: '$one' and '$two'"
        exit 1
    fi
done
echo "arc4random: two programs, two streams"
