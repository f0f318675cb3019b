// String and memory routines for processors with an AltiVec vector unit.
// The open routine installs them in the main interface; nothing inside the
// library calls them. They test no pointers and set no errno.
//
// The vector routines only load aligned 16-byte blocks that hold at least
// one byte of their data, so they never touch a page that holds none of it;
// partial destination blocks are written with element stores, so no byte
// outside the destination is written. While they use vector registers they
// keep VRSAVE marked (saved on entry, restored on every return).
#include "string_internal.h"

#include <altivec.h>

namespace {

using uchar = unsigned char;
using vuc = __vector unsigned char;
using kelto::string::uaddr;

// VRSAVE for the lifetime of a vector routine: every register marked in
// use, the caller's value back on return.
class vrsave_guard {
public:
    vrsave_guard()
    {
        __asm__ volatile("mfspr %0,256" : "=r"(saved_));
        __asm__ volatile("mtspr 256,%0" : : "r"(0xFFFFFFFFu) : "memory");
    }
    ~vrsave_guard() { __asm__ volatile("mtspr 256,%0" : : "r"(saved_) : "memory"); }
    vrsave_guard(const vrsave_guard &) = delete;
    vrsave_guard &operator=(const vrsave_guard &) = delete;

private:
    uint32 saved_;
};

// Data-stream touch control: blocks of one vector, count blocks, stride
// bytes apart (negative strides walk down).
constexpr int stream(int count, int stride)
{
    return (1 << 24) | ((count & 0xFF) << 16) | (stride & 0xFFFF);
}

// Allocates a destination cache block (32 bytes) that is about to be
// written whole, without reading it from memory.
inline void allocate_block(void *p)
{
    __asm__ volatile("dcba 0,%0" : : "r"(p) : "memory");
}

inline vuc load(uaddr a) { return vec_ld(0, reinterpret_cast<const uchar *>(a)); }
inline void store(vuc v, uaddr a) { vec_st(v, 0, reinterpret_cast<uchar *>(a)); }
inline uaddr block_of(uaddr a) { return a & ~(uaddr)15; }
inline uaddr clamp(uaddr a, uaddr low, uaddr high) { return a < low ? low : a > high ? high : a; }

// The lane indices 0 to 15.
inline vuc lane_numbers()
{
    return vec_lvsl(0, static_cast<const uchar *>(nullptr));
}

// Writes the bytes [from, to) of one aligned block from v with byte,
// halfword and word element stores (each takes the lane of its address).
void store_partial(vuc v, uaddr from, uaddr to)
{
    uaddr p = from;
    if ((p & 1) != 0 && p < to) {
        vec_ste(v, 0, reinterpret_cast<uchar *>(p));
        p += 1;
    }
    if ((p & 2) != 0 && p + 2 <= to) {
        vec_ste((__vector unsigned short)v, 0, reinterpret_cast<unsigned short *>(p));
        p += 2;
    }
    for (; p + 4 <= to; p += 4)
        vec_ste((__vector unsigned int)v, 0, reinterpret_cast<unsigned int *>(p));
    if (p + 2 <= to) {
        vec_ste((__vector unsigned short)v, 0, reinterpret_cast<unsigned short *>(p));
        p += 2;
    }
    if (p < to) vec_ste(v, 0, reinterpret_cast<uchar *>(p));
}

// The 16 bytes of a block at address x, of which only those inside the
// range [first block, last block + 16) are meaningful: the loads are
// clamped to the blocks of the range.
inline vuc gather(uaddr x, uaddr first, uaddr last)
{
    const vuc lo = load(clamp(block_of(x), first, last));
    const vuc hi = load(clamp(block_of(x + 15), first, last));
    return vec_perm(lo, hi, vec_lvsl(0, reinterpret_cast<const uchar *>(x)));
}

// The source bytes for the aligned destination block at d of a copy whose
// source lies offset bytes from its destination. When source and
// destination have the same alignment (Same) every inner block is one
// aligned load and needs no permutation.
template <bool Same>
struct source_view {
    uaddr first, last; // the source's first and last aligned blocks
    uaddr offset;      // source address minus destination address (modulo 2^32)
    vuc perm;          // the realignment of every inner block

    vuc edge(uaddr d) const { return gather(d + offset, first, last); }
    // A destination block whose source bytes all lie inside the source.
    vuc inner(uaddr d) const
    {
        const uchar *s = reinterpret_cast<const uchar *>(d + offset);
        if (Same) return vec_ld(0, s);
        return vec_perm(vec_ld(0, s), vec_ld(15, s), perm);
    }
};

template <bool Same>
source_view<Same> view_of(uaddr d, uaddr s, size_t n)
{
    return {block_of(s), block_of(s + n - 1), s - d,
            vec_lvsl(0, reinterpret_cast<const uchar *>(s - d))};
}

template <bool Same>
void copy_forward(uaddr d, uaddr s, size_t n)
{
    const source_view<Same> src = view_of<Same>(d, s, n);
    const uaddr end = d + n;
    const uaddr distance = s > d ? s - d : d - s;
    vec_dst(reinterpret_cast<const uchar *>(s), stream(12, 32), 0);
    // The head up to the first block boundary.
    if ((d & 15) != 0) {
        const uaddr next = block_of(d) + 16;
        store_partial(src.edge(block_of(d)), d, next);
        d = next;
    }
    // One block to reach a cache-block boundary.
    if ((d & 16) != 0 && d + 16 <= end) {
        store(src.inner(d), d);
        d += 16;
    }
    if (end - d > 14 * 16 && distance >= 128) {
        // Long copies far enough apart: 8 vectors (128 bytes) per step.
        for (; end - d >= 128; d += 128) {
            vec_dst(reinterpret_cast<const uchar *>(d + src.offset + 256), stream(4, 32), 0);
            const vuc v0 = src.inner(d), v1 = src.inner(d + 16), v2 = src.inner(d + 32),
                      v3 = src.inner(d + 48), v4 = src.inner(d + 64), v5 = src.inner(d + 80),
                      v6 = src.inner(d + 96), v7 = src.inner(d + 112);
            for (uaddr c = d; c < d + 128; c += 32) allocate_block(reinterpret_cast<void *>(c));
            store(v0, d);
            store(v1, d + 16);
            store(v2, d + 32);
            store(v3, d + 48);
            store(v4, d + 64);
            store(v5, d + 80);
            store(v6, d + 96);
            store(v7, d + 112);
        }
    }
    // Two vectors per step; the whole cache block is written.
    for (; end - d >= 32; d += 32) {
        vec_dst(reinterpret_cast<const uchar *>(d + src.offset + 128), stream(2, 32), 0);
        const vuc v0 = src.inner(d), v1 = src.inner(d + 16);
        allocate_block(reinterpret_cast<void *>(d));
        store(v0, d);
        store(v1, d + 16);
    }
    if (end - d >= 16) {
        store(src.inner(d), d);
        d += 16;
    }
    if (d < end) store_partial(src.edge(d), d, end);
    vec_dss(0);
}

// Copies from the end down: for a destination that lies above its source
// and overlaps it.
template <bool Same>
void copy_backward(uaddr d, uaddr s, size_t n)
{
    const source_view<Same> src = view_of<Same>(d, s, n);
    uaddr e = d + n;
    vec_dst(reinterpret_cast<const uchar *>(s + n - 16), stream(12, -32), 0);
    // The tail after the last block boundary.
    if ((e & 15) != 0) {
        const uaddr below = block_of(e);
        store_partial(src.edge(below), below, e);
        e = below;
    }
    // One block to reach a cache-block boundary.
    if ((e & 16) != 0 && e - 16 >= d) {
        store(src.inner(e - 16), e - 16);
        e -= 16;
    }
    for (; e - d >= 32; e -= 32) {
        vec_dst(reinterpret_cast<const uchar *>(e + src.offset - 160), stream(2, -32), 0);
        const vuc v1 = src.inner(e - 16), v0 = src.inner(e - 32);
        allocate_block(reinterpret_cast<void *>(e - 32));
        store(v1, e - 16);
        store(v0, e - 32);
    }
    if (e - d >= 16) {
        store(src.inner(e - 16), e - 16);
        e -= 16;
    }
    if (e > d) store_partial(src.edge(block_of(d)), d, e);
    vec_dss(0);
}

// memcmp of more than 16 bytes: a is read in aligned blocks, b's bytes are
// brought to a's alignment; bytes outside the n bytes are made equal in the
// first and last blocks; the first differing byte decides (-1 when b's byte
// is greater, else 1).
template <bool Same>
int compare_blocks(const uchar *pa, const uchar *pb, size_t n)
{
    const uaddr first = block_of((uaddr)pa), last = block_of((uaddr)pa + n - 1);
    const source_view<Same> other = view_of<Same>((uaddr)pa, (uaddr)pb, n);
    const vuc lanes = lane_numbers();
    const vuc outside_first = (vuc)vec_cmplt(lanes, vec_splats((uchar)((uaddr)pa & 15)));
    const vuc outside_last = (vuc)vec_cmpgt(lanes, vec_splats((uchar)(((uaddr)pa + n - 1) & 15)));
    for (uaddr blk = first;; blk += 16) {
        vuc va = load(blk);
        vuc vb;
        if (blk == first || blk == last) {
            vb = other.edge(blk);
            if (blk == first) va = vec_sel(va, vb, outside_first);
            if (blk == last) va = vec_sel(va, vb, outside_last);
        } else {
            vb = other.inner(blk);
        }
        if (!vec_all_eq(va, vb)) {
            alignas(16) uchar x[16], y[16];
            vec_st(va, 0, x);
            vec_st(vb, 0, y);
            int i = 0;
            while (x[i] == y[i]) i++;
            return x[i] > y[i] ? 1 : -1;
        }
        if (blk == last) return 0;
    }
}

} // namespace

extern "C" {

void *__memmove_altivec(void *dst, const void *src, size_t n)
{
    if (dst == src || n == 0) return dst;
    uchar *d = static_cast<uchar *>(dst);
    const uchar *s = static_cast<const uchar *>(src);
    if (n <= 16) {
        if (d < s) {
            for (size_t i = 0; i < n; i++) d[i] = s[i];
        } else {
            for (size_t i = n; i-- > 0;) d[i] = s[i];
        }
        return dst;
    }
    vrsave_guard guard;
    const bool same = (((uaddr)d ^ (uaddr)s) & 15) == 0;
    if (d > s && d < s + n) {
        if (same) copy_backward<true>((uaddr)d, (uaddr)s, n);
        else copy_backward<false>((uaddr)d, (uaddr)s, n);
    } else {
        if (same) copy_forward<true>((uaddr)d, (uaddr)s, n);
        else copy_forward<false>((uaddr)d, (uaddr)s, n);
    }
    return dst;
}

void *__memset_altivec(void *p, int byte, size_t n)
{
    uchar *q = static_cast<uchar *>(p);
    const uchar b = (uchar)byte;
    if (n <= 16) {
        for (size_t i = 0; i < n; i++) q[i] = b;
        return p;
    }
    vrsave_guard guard;
    const vuc v = b == 0 ? vec_splat_u8(0) : vec_splats(b);
    uaddr d = (uaddr)q;
    const uaddr end = d + n;
    if ((d & 15) != 0) {
        const uaddr next = block_of(d) + 16;
        store_partial(v, d, next);
        d = next;
    }
    if ((d & 16) != 0 && end - d >= 16) {
        store(v, d);
        d += 16;
    }
    // Long runs allocate each cache block before writing it whole.
    const bool long_run = end - d >= 256;
    for (; end - d >= 32; d += 32) {
        if (long_run) allocate_block(reinterpret_cast<void *>(d));
        store(v, d);
        store(v, d + 16);
    }
    if (end - d >= 16) {
        store(v, d);
        d += 16;
    }
    if (d < end) store_partial(v, d, end);
    return p;
}

void __bcopy_altivec(const void *src, void *dst, size_t n)
{
    __memmove_altivec(dst, src, n);
}

void __bzero_altivec(void *p, size_t n)
{
    __memset_altivec(p, 0, n);
}

int __memcmp_altivec(const void *a, const void *b, size_t n)
{
    if (a == b || n == 0) return 0;
    const uchar *pa = static_cast<const uchar *>(a);
    const uchar *pb = static_cast<const uchar *>(b);
    if (n <= 16) {
        for (size_t i = 0; i < n; i++)
            if (pa[i] != pb[i]) return pa[i] - pb[i];
        return 0;
    }
    vrsave_guard guard;
    if ((((uaddr)pa ^ (uaddr)pb) & 15) == 0) return compare_blocks<true>(pa, pb, n);
    return compare_blocks<false>(pa, pb, n);
}

char *__strcpy_altivec(char *dst, const char *src)
{
    if (dst == src) return dst;
    uchar *d = reinterpret_cast<uchar *>(dst);
    const uchar *s = reinterpret_cast<const uchar *>(src);
    // Bytes up to a cache-block boundary of the destination.
    while (((uaddr)d & 31) != 0) {
        if ((*d++ = *s++) == 0) return dst;
    }
    const uaddr apart = (uaddr)d > (uaddr)s ? (uaddr)d - (uaddr)s : (uaddr)s - (uaddr)d;
    if (apart > 16) {
        vrsave_guard guard;
        const vuc zero = vec_splat_u8(0);
        const vuc perm = vec_lvsl(0, s);
        uaddr blk = block_of((uaddr)s);
        vuc lo = load(blk);
        // The bytes of the first block before s belong to no string.
        const vuc before = (vuc)vec_cmplt(lane_numbers(), vec_splats((uchar)((uaddr)s & 15)));
        if (!vec_any_eq(vec_or(lo, before), zero)) {
            // Each block is loaded only once the one before it is known to
            // hold no NUL, so that the string goes on into it.
            for (;;) {
                const vuc hi1 = load(blk + 16);
                const vuc piece1 = vec_perm(lo, hi1, perm);
                if (vec_any_eq(piece1, zero)) break;
                if (vec_any_eq(hi1, zero)) {
                    vec_st(piece1, 0, d);
                    d += 16;
                    s += 16;
                    break;
                }
                const vuc hi2 = load(blk + 32);
                const vuc piece2 = vec_perm(hi1, hi2, perm);
                if (vec_any_eq(piece2, zero)) {
                    vec_st(piece1, 0, d);
                    d += 16;
                    s += 16;
                    break;
                }
                allocate_block(d);
                vec_st(piece1, 0, d);
                vec_st(piece2, 16, d);
                d += 32;
                s += 32;
                blk += 32;
                lo = hi2;
                if (vec_any_eq(hi2, zero)) break;
            }
        }
    }
    // The rest, through the NUL.
    while ((*d++ = *s++) != 0) {
    }
    return dst;
}

char *__strchr_altivec(const char *s, int c)
{
    constexpr uint32 magic = 0x7EFEFEFFu;
    const uchar ch = (uchar)c;
    const uchar *p = reinterpret_cast<const uchar *>(s);
    for (; ((uaddr)p & 3) != 0; p++) {
        if (*p == ch) return reinterpret_cast<char *>(const_cast<uchar *>(p));
        if (*p == 0) return nullptr;
    }
    const uint32 pattern = kelto::string::replicate(ch);
    // Neither the byte nor a NUL in w: the quick test gives all ones.
    auto clear = [pattern](uint32 w) {
        const uint32 x = w ^ pattern;
        return ((((w + magic) ^ w) & ((x + magic) ^ x)) | magic) == 0xFFFFFFFFu;
    };
    for (;;) {
        // Two words per step while the first one passes the test: the
        // second word is read only when the string goes on into it.
        if (clear(kelto::string::load_word(p))) {
            p += 4;
            if (clear(kelto::string::load_word(p))) {
                p += 4;
                continue;
            }
        }
        // The byte comes before the NUL when both are in the word (and is
        // the NUL itself for c = 0); a word with neither was a false alarm.
        for (int i = 0; i < 4; i++) {
            if (p[i] == ch) return reinterpret_cast<char *>(const_cast<uchar *>(p + i));
            if (p[i] == 0) return nullptr;
        }
        p += 4;
    }
}

} // extern "C"
