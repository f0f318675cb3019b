#!/bin/sh
# Differential test of glob: the same patterns over one fixture tree through
# the host's C library and through the system's library; the outputs must be
# the same line for line.
#   glob_diff.sh QEMU_PREFIX KELTO_RUN KELTO_PROGRAM HOST_PROGRAM
set -u
prefix=$1 run=$2 kelto=$3 host=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tree" "$tmp/out"
cd "$tmp/tree" || exit 1
: >a.c; : >b.c; : >c.h; : >.hidden.c; : >']x'; : >'a*b'; : >'a\b'; : >'sp ace'
: >"$(printf 'caf\351')"; : >"$(printf '\351t\351')"
mkdir dir1 dir2; : >dir1/x.c; : >dir1/y.o
ln -s dir1 lnk; ln -s nowhere dang
qemu-ppc -L "$prefix" "$host" >../out/host 2>../out/host.err || { echo "host program failed"; cat ../out/host.err; exit 1; }
qemu-ppc -L "$prefix" "$run" --check-memory -- "$kelto" >../out/kelto 2>../out/kelto.err ||
    { echo "kelto program failed"; cat ../out/kelto.err; exit 1; }
if ! cmp -s ../out/host ../out/kelto; then
    echo "glob differs from the host's (- host, + kelto):"
    diff -u ../out/host ../out/kelto
    exit 1
fi
echo "glob: $(wc -l <../out/host) patterns as the host gives them"
