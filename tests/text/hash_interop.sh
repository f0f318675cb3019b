#!/usr/bin/env bash
# Interoperability of the hash files with the 4.4BSD implementation of
# Debian's libdb1-compat: the peer (a host program built here) writes files
# in both byte orders, the library reads them and writes its own, and the
# peer reads those. Every pair must be equal on both sides.
#   hash_interop.sh QEMU_PREFIX KELTO_RUN PROGRAM SOURCE_DIR WORK_DIR
set -euo pipefail
prefix=$1 run=$2 program=$3 src=$4 work=$5
lib=""
for candidate in /lib/libdb1.so.2 /usr/lib/libdb1.so.2 /lib/x86_64-linux-gnu/libdb1.so.2 \
                 /usr/lib/x86_64-linux-gnu/libdb1.so.2; do
    if [ -e "$candidate" ]; then lib=$candidate; break; fi
done
if [ -z "$lib" ]; then
    echo "hash_interop: libdb1-compat is not installed (run ./kelto setup)" >&2
    echo "0 passed, 1 failed"
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
cc -O2 -o "$work/hash_peer" "$src/peer/hash_peer.c" "$lib"
count=20000
"$work/hash_peer" write "$work/peer_big.db" 4321 4096 $count
"$work/hash_peer" write "$work/peer_little.db" 1234 4096 $count
"$work/hash_peer" write "$work/peer_small_pages.db" 1234 1024 $count
edge=1200
for bsize in 256 512 1024 4096; do
    for order in 4321 1234; do
        "$work/hash_peer" edge-write "$work/peer_edge_${bsize}_$order.db" $order $bsize $edge
    done
done
"$work/hash_peer" ndbm-write "$work/peer_ndbm" $edge
qemu-ppc -L "$prefix" "$run" --check-memory --assign "WORK=$work" -- "$program"
for f in ours_big ours_little ours_small_pages; do
    "$work/hash_peer" check "$work/$f.db" $count
done
for bsize in 256 512 1024 4096; do
    for order in 4321 1234; do
        "$work/hash_peer" edge-check "$work/ours_edge_${bsize}_$order.db" $bsize $edge
    done
done
"$work/hash_peer" ndbm-check "$work/ours_ndbm" $edge
echo "peer read every pair of the library's files"
echo "file size for the same $count pairs (4096-byte pages): library $(stat -c %s "$work/ours_big.db")," \
     "peer $(stat -c %s "$work/peer_big.db") bytes"
