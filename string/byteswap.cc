// Byte-order reversal of single values and of arrays of 2, 3, 4 and 8-byte
// units. The machine is big-endian; these functions reverse bytes without
// asking which order anything is in. The array forms read each unit whole
// before writing it, so swapping in place works.
#include "string_internal.h"

#include <byteswap.h>

namespace {

// Unaligned, alias-free access to 32-bit words: the processor loads and
// stores words at any address.
typedef uint32 __attribute__((aligned(1), may_alias)) loose_word;

inline uint32 load(const uint8 *p) { return *reinterpret_cast<const loose_word *>(p); }
inline void store(uint8 *p, uint32 v) { *reinterpret_cast<loose_word *>(p) = v; }
// A byte-reversed load (the compiler emits the processor's lwbrx).
inline uint32 load_reversed(const uint8 *p) { return __builtin_bswap32(load(p)); }

// Prefetch of the source some way ahead of the copy.
inline void prefetch(const uint8 *p) { __builtin_prefetch(p + 64, 0, 0); }

} // namespace

extern "C" {

uint16_t bswap16(uint16_t x) { return __builtin_bswap16(x); }

uint32_t bswap24(uint32_t x)
{
    return ((x & 0xFF) << 16) | (x & 0xFF00) | ((x >> 16) & 0xFF);
}

uint32_t bswap32(uint32_t x) { return __builtin_bswap32(x); }

uint64_t bswap64(uint64_t x) { return __builtin_bswap64(x); }

void *swab(const void *src, void *dst, __kelto_ssize_t n)
{
    if (n <= 0) return dst;
    const uint8 *s = static_cast<const uint8 *>(src);
    uint8 *d = static_cast<uint8 *>(dst);
    size_t units = (size_t)n / 2;
    // One unit alone when the source is not on a word boundary.
    if (units != 0 && ((kelto::string::uaddr)s & 3) != 0) {
        const uint8 a = s[0], b = s[1];
        d[0] = b;
        d[1] = a;
        s += 2;
        d += 2;
        units--;
    }
    // Two units per step: a reversed word rotated by 16 bits exchanges the
    // bytes within each half.
    for (; units >= 2; units -= 2, s += 4, d += 4) {
        prefetch(s);
        const uint32 w = load_reversed(s);
        store(d, (w << 16) | (w >> 16));
    }
    if (units != 0) {
        const uint8 a = s[0], b = s[1];
        d[0] = b;
        d[1] = a;
    }
    return dst;
}

void *swab24(const void *src, void *dst, size_t n)
{
    const uint8 *s = static_cast<const uint8 *>(src);
    uint8 *d = static_cast<uint8 *>(dst);
    size_t units = n / 3;
    // Four units (12 bytes, three words) per step.
    for (; units >= 4; units -= 4, s += 12, d += 12) {
        prefetch(s);
        const uint32 w0 = load(s), w1 = load(s + 4), w2 = load(s + 8);
        // Bytes in: a0 a1 a2 b0 | b1 b2 c0 c1 | c2 d0 d1 d2
        // Bytes out: a2 a1 a0 b2 | b1 b0 c2 c1 | c0 d2 d1 d0
        const uint32 o0 = ((w0 << 16) & 0xFF000000u) | (w0 & 0x00FF0000u) |
                          ((w0 >> 16) & 0x0000FF00u) | ((w1 >> 16) & 0xFFu);
        const uint32 o1 = (w1 & 0xFF000000u) | ((w0 << 16) & 0x00FF0000u) |
                          ((w2 >> 16) & 0x0000FF00u) | (w1 & 0xFFu);
        const uint32 o2 = ((w1 << 16) & 0xFF000000u) | ((w2 << 16) & 0x00FF0000u) |
                          (w2 & 0x0000FF00u) | ((w2 >> 16) & 0xFFu);
        store(d, o0);
        store(d + 4, o1);
        store(d + 8, o2);
    }
    for (; units != 0; units--, s += 3, d += 3) {
        const uint8 a = s[0], b = s[1], c = s[2];
        d[0] = c;
        d[1] = b;
        d[2] = a;
    }
    return dst;
}

void *swab32(const void *src, void *dst, __kelto_ssize_t n)
{
    if (n <= 0) return dst;
    const uint8 *s = static_cast<const uint8 *>(src);
    uint8 *d = static_cast<uint8 *>(dst);
    for (size_t units = (size_t)n / 4; units != 0; units--, s += 4, d += 4) {
        prefetch(s);
        store(d, load_reversed(s));
    }
    return dst;
}

void *swab64(const void *src, void *dst, __kelto_ssize_t n)
{
    if (n <= 0) return dst;
    const uint8 *s = static_cast<const uint8 *>(src);
    uint8 *d = static_cast<uint8 *>(dst);
    size_t units = (size_t)n / 8;
    auto one = [](const uint8 *from, uint8 *to) {
        const uint32 high = load_reversed(from), low = load_reversed(from + 4);
        store(to, low);
        store(to + 4, high);
    };
    // The remainder modulo 4 first, then four units (32 bytes) per step.
    for (size_t rest = units % 4; rest != 0; rest--, s += 8, d += 8) one(s, d);
    for (units /= 4; units != 0; units--, s += 32, d += 32) {
        prefetch(s);
        one(s, d);
        one(s + 8, d + 8);
        one(s + 16, d + 16);
        one(s + 24, d + 24);
    }
    return dst;
}

} // extern "C"
