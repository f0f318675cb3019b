// Block fill and copy of the memory services. The host's memset clears
// with dcbz and its memcpy touches destination lines with it; the emulator
// runs dcbz several times slower than plain stores, so the services fill
// and copy with plain word loads and stores, in steps of 8 bytes where both
// ends share an alignment modulo 8, and merge words where source and
// destination lie on different alignments.
// The loops are kept from being turned back into calls of the host's
// routines.
#include <cstring>

#include "internal.h"

namespace plat {
namespace {

using uchar = unsigned char;
using uaddr = std::uintptr_t;
typedef double __attribute__((may_alias)) dword;
typedef uint32 __attribute__((may_alias)) word;

// Each routine with a loop starts on a page of its own: the emulator chains
// a translated block to the next only within one 4 KiB page, and a loop that
// crosses a page looks its next block up on every pass (several times the
// cost of the stores).
#define PLAT_PLAIN_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#define PLAT_LOOP_ROUTINE PLAT_PLAIN_LOOPS __attribute__((noinline, aligned(4096)))

// Forward copy of the whole units of type T (dword or word) in n bytes at
// d and s, both aligned for T; d, s and n are advanced past them.
template <typename T, typename V>
PLAT_PLAIN_LOOPS inline void forward_units(uchar *&d, const uchar *&s, std::size_t &n)
{
    T *q = reinterpret_cast<T *>(d);
    const T *r = reinterpret_cast<const T *>(s);
    for (; n >= 4 * sizeof(T); n -= 4 * sizeof(T), q += 4, r += 4) {
        const V a = r[0], b = r[1], c = r[2], e = r[3];
        q[0] = a;
        q[1] = b;
        q[2] = c;
        q[3] = e;
    }
    for (; n >= sizeof(T); n -= sizeof(T)) *q++ = *r++;
    d = reinterpret_cast<uchar *>(q);
    s = reinterpret_cast<const uchar *>(r);
}

// Forward copy of n bytes, dst and src on the same alignment modulo 8.
PLAT_LOOP_ROUTINE void forward_dwords(uchar *d, const uchar *s, std::size_t n)
{
    for (; n != 0 && (reinterpret_cast<uaddr>(d) & 7) != 0; n--) *d++ = *s++;
    forward_units<dword, double>(d, s, n);
    for (; n != 0; n--) *d++ = *s++;
}

// Backward copy of n bytes ending at d and s, on the same alignment modulo 8.
PLAT_LOOP_ROUTINE void backward_dwords(uchar *d, const uchar *s, std::size_t n)
{
    for (; n != 0 && (reinterpret_cast<uaddr>(d) & 7) != 0; n--) *--d = *--s;
    dword *q = reinterpret_cast<dword *>(d);
    const dword *r = reinterpret_cast<const dword *>(s);
    for (; n >= 32; n -= 32) {
        q -= 4;
        r -= 4;
        const double a = r[0], b = r[1], c = r[2], e = r[3];
        q[0] = a;
        q[1] = b;
        q[2] = c;
        q[3] = e;
    }
    for (; n >= 8; n -= 8) *--q = *--r;
    d = reinterpret_cast<uchar *>(q);
    s = reinterpret_cast<const uchar *>(r);
    for (; n != 0; n--) *--d = *--s;
}

// Forward copy where src is not on dst's alignment modulo 8: dst is word
// aligned, and where src is then not, each stored word is merged from the two aligned source words
// it straddles (big-endian). The aligned words read may hold bytes outside
// the source block, never outside the words that hold its first and last
// byte. dst lies before src or past its end, so no store reaches a source
// word still to be loaded.
PLAT_LOOP_ROUTINE void forward_merged(uchar *d, const uchar *s, std::size_t n)
{
    for (; n != 0 && (reinterpret_cast<uaddr>(d) & 3) != 0; n--) *d++ = *s++;
    if (n >= 8 && (reinterpret_cast<uaddr>(s) & 3) == 0) {
        // The same alignment modulo 4 after all: whole words.
        forward_units<word, uint32>(d, s, n);
    } else if (n >= 8) {
        const unsigned left = (reinterpret_cast<uaddr>(s) & 3) * 8;
        const unsigned right = 32 - left;
        word *q = reinterpret_cast<word *>(d);
        const word *r = reinterpret_cast<const word *>(reinterpret_cast<uaddr>(s) & ~uaddr(3));
        const std::size_t words = n & ~std::size_t(3);
        std::size_t k = words;
        uint32 w = *r++;
        for (; k >= 16; k -= 16, q += 4, r += 4) {
            const uint32 a = r[0], b = r[1], c = r[2], e = r[3];
            q[0] = (w << left) | (a >> right);
            q[1] = (a << left) | (b >> right);
            q[2] = (b << left) | (c >> right);
            q[3] = (c << left) | (e >> right);
            w = e;
        }
        for (; k != 0; k -= 4, q++, r++) {
            const uint32 a = *r;
            *q = (w << left) | (a >> right);
            w = a;
        }
        d += words;
        s += words;
        n -= words;
    }
    for (; n != 0; n--) *d++ = *s++;
}

} // namespace

PLAT_LOOP_ROUTINE void fill_block(void *dst, uint8 value, std::size_t size)
{
    uchar *d = static_cast<uchar *>(dst);
    for (; size != 0 && (reinterpret_cast<uaddr>(d) & 7) != 0; size--) *d++ = value;
    const uint64_t pattern = 0x0101010101010101ull * value;
    double v;
    std::memcpy(&v, &pattern, sizeof v);
    dword *q = reinterpret_cast<dword *>(d);
    for (; size >= 32; size -= 32, q += 4) q[0] = q[1] = q[2] = q[3] = v;
    for (; size >= 8; size -= 8) *q++ = v;
    d = reinterpret_cast<uchar *>(q);
    for (; size != 0; size--) *d++ = value;
}

void copy_block(void *dst, const void *src, std::size_t size)
{
    uchar *d = static_cast<uchar *>(dst);
    const uchar *s = static_cast<const uchar *>(src);
    if (d == s || size == 0) return;
    const uaddr apart = reinterpret_cast<uaddr>(d) - reinterpret_cast<uaddr>(s);
    const bool forward = apart >= size; // dst before src, or past its end
    if (((reinterpret_cast<uaddr>(d) ^ reinterpret_cast<uaddr>(s)) & 7) == 0) {
        if (forward) forward_dwords(d, s, size);
        else backward_dwords(d + size, s + size, size);
    } else if (forward) {
        forward_merged(d, s, size);
    } else {
        std::memmove(d, s, size);
    }
}

} // namespace plat
