// Memory primitives: copying, moving and filling of more than 64 bytes, and
// clearing, go to exec's and utility.library's memory services (smaller
// blocks are done here, where the call would cost more than the bytes);
// searching and comparing are done here, a 32-bit word at a time where the
// alignment allows. The whole library calls
// these routines directly, and the compiler emits calls to memcpy, memmove,
// memset and memcmp for structure copies, so none of them may call itself.
#include "string_internal.h"

namespace {

constexpr int32 efault = 14;

using uchar = unsigned char;
using kelto::string::alias_word;
using kelto::string::uaddr;

// Blocks up to this size are copied and filled here: below it the set-up of
// the system's block routines costs more than the bytes.
constexpr size_t small_block = 64;

// Forward copy of n bytes (16 or more) with dst before src or past its
// end: the destination is aligned, then whole words are stored, each merged
// from the two aligned source words it straddles when the source is on
// another alignment, then the last bytes. The aligned source words read
// may hold bytes outside the block, never outside the words that hold its
// first and last byte, and no store reaches a source word still to be
// loaded. A leaf of its own, so that its registers need no saving; it
// returns dst, so that its callers end with a jump to it.
__attribute__((noinline)) void *copy_forward(void *dst, const uchar *s, size_t n)
{
    uchar *d = static_cast<uchar *>(dst);
    for (; ((uaddr)d & 3) != 0; n--) *d++ = *s++;
    alias_word *q = reinterpret_cast<alias_word *>(d);
    const uint32 left = ((uaddr)s & 3) * 8; // bits of the first word to drop
    if (left == 0) {
        const alias_word *r = reinterpret_cast<const alias_word *>(s);
        for (; n >= 16; n -= 16, q += 4, r += 4) {
            // All four loaded before any is stored: the blocks may overlap.
            const uint32 a = r[0], b = r[1], c = r[2], e = r[3];
            q[0] = a;
            q[1] = b;
            q[2] = c;
            q[3] = e;
        }
        for (; n >= 4; n -= 4) *q++ = *r++;
        s = reinterpret_cast<const uchar *>(r);
    } else {
        const uint32 right = 32 - left;
        const alias_word *r = reinterpret_cast<const alias_word *>((uaddr)s & ~uaddr(3));
        uint32 w = *r;
        for (; n >= 16; n -= 16, q += 4, r += 4) {
            const uint32 a = r[1], b = r[2], c = r[3], e = r[4];
            q[0] = (w << left) | (a >> right);
            q[1] = (a << left) | (b >> right);
            q[2] = (b << left) | (c >> right);
            q[3] = (c << left) | (e >> right);
            w = e;
        }
        for (; n >= 4; n -= 4, q++, r++) {
            const uint32 a = r[1];
            *q = (w << left) | (a >> right);
            w = a;
        }
        s = reinterpret_cast<const uchar *>(r) + (left >> 3);
    }
    d = reinterpret_cast<uchar *>(q);
    for (; n != 0; n--) *d++ = *s++;
    return dst;
}

// Moves n bytes (1 to small_block) as memmove does and returns dst: forward
// unless dst starts inside the source. Forward, from 16 bytes on, as
// copy_forward does; shorter blocks, and backward moves, go by whole words
// when both ends are aligned and by bytes otherwise. memcpy and memmove
// reach it with a jump and no frame of their own.
void *move_small(void *dst, const void *src, size_t n)
{
    uchar *d = static_cast<uchar *>(dst);
    const uchar *s = static_cast<const uchar *>(src);
    if ((uaddr)d - (uaddr)s >= n) {
        if (n >= 16) return copy_forward(dst, s, n);
        if ((((uaddr)d | (uaddr)s) & 3) == 0) {
            alias_word *q = reinterpret_cast<alias_word *>(d);
            const alias_word *r = reinterpret_cast<const alias_word *>(s);
            for (; n >= 4; n -= 4) *q++ = *r++;
            d = reinterpret_cast<uchar *>(q);
            s = reinterpret_cast<const uchar *>(r);
        }
        for (; n != 0; n--) *d++ = *s++;
        return dst;
    }
    const bool words = (((uaddr)d | (uaddr)s) & 3) == 0;
    d += n;
    s += n;
    if (words) {
        for (; (n & 3) != 0; n--) *--d = *--s;
        for (; n != 0; n -= 4) {
            d -= 4;
            s -= 4;
            *reinterpret_cast<alias_word *>(d) = *reinterpret_cast<const alias_word *>(s);
        }
        return dst;
    }
    for (; n != 0; n--) *--d = *--s;
    return dst;
}

// The cases of memcpy and memmove that are not a small move: the refused
// arguments (EFAULT, nothing moved) and the blocks for the system's routine.
__attribute__((noinline)) void *move_large(void *dst, const void *src, size_t n, bool overlap)
{
    if (dst == nullptr || src == nullptr || n == 0 || dst == src) {
        __set_errno(efault);
        return dst;
    }
    if (n <= small_block) return move_small(dst, src, n);
    if (overlap) IUtility->MoveMem(IUtility, src, dst, n);
    else IExec->CopyMem(IExec, src, dst, n);
    return dst;
}

// Whether a move is a small one with arguments that are not refused.
inline bool small_move(void *dst, const void *src, size_t n)
{
    return n - 1 < small_block && dst != nullptr && src != nullptr && dst != src;
}

// Fills n bytes (at most small_block) with c, whole words once aligned.
void fill_small(uchar *d, uchar c, size_t n)
{
    for (; n != 0 && ((uaddr)d & 3) != 0; n--) *d++ = c;
    const uint32 w = kelto::string::replicate(c);
    alias_word *q = reinterpret_cast<alias_word *>(d);
    for (; n >= 16; n -= 16, q += 4) q[0] = q[1] = q[2] = q[3] = w;
    for (; n >= 4; n -= 4) *q++ = w;
    d = reinterpret_cast<uchar *>(q);
    for (; n != 0; n--) *d++ = c;
}

} // namespace

namespace ks = kelto::string;

extern "C" {

void *memcpy(void *dst, const void *src, size_t n)
{
    if (__builtin_expect(small_move(dst, src, n), 1)) return move_small(dst, src, n);
    return move_large(dst, src, n, false);
}

void *memmove(void *dst, const void *src, size_t n)
{
    if (__builtin_expect(small_move(dst, src, n), 1)) return move_small(dst, src, n);
    return move_large(dst, src, n, true);
}

void bcopy(const void *src, void *dst, size_t n)
{
    memmove(dst, src, n);
}

void *memset(void *p, int c, size_t n)
{
    if (p == nullptr) {
        __set_errno(efault);
        return nullptr;
    }
    if (IUtility == nullptr) {
        // Before utility.library is open (or after it is closed) the block
        // is still filled, here, so that no caller is left with memory it
        // believes cleared; errno reports the missing service once exec is
        // there to find the caller's record.
        uchar *q = static_cast<uchar *>(p);
        for (size_t i = 0; i < n; i++) q[i] = (uchar)c;
        if (IExec != nullptr) __set_errno(efault);
        return p;
    }
    if (n <= small_block) {
        fill_small(static_cast<uchar *>(p), (uchar)c, n);
        return p;
    }
    return IUtility->SetMem(IUtility, p, (uint8)(c & 0xFF), n);
}

void explicit_bzero(void *p, size_t n)
{
    // A call through a volatile pointer, so that the clearing is never
    // dropped as a dead store.
    void *(*volatile fill)(void *, int, size_t) = memset;
    fill(p, 0, n);
}

void bzero(void *p, size_t n)
{
    IUtility->ClearMem(IUtility, p, n);
}

void *memchr(const void *s, int c, size_t n)
{
    if (s == nullptr || n == 0) {
        __set_errno(efault);
        return nullptr;
    }
    const uchar *p = static_cast<const uchar *>(s);
    const uchar ch = (uchar)c;
    // Single bytes up to the first word boundary.
    while (((ks::uaddr)p & 3) != 0) {
        if (n == 0) return nullptr;
        if (*p == ch) return const_cast<uchar *>(p);
        p++;
        n--;
    }
    // Whole words that lie within the n bytes.
    if (n >= 4) {
        const uint32 pattern = ks::replicate(ch);
        while (n >= 4) {
            if (ks::has_zero(ks::load_word(p) ^ pattern)) break;
            p += 4;
            n -= 4;
        }
    }
    // The word that holds the byte, or the 0 to 3 bytes after the last word.
    for (; n != 0; p++, n--)
        if (*p == ch) return const_cast<uchar *>(p);
    return nullptr;
}

int memcmp(const void *a, const void *b, size_t n)
{
    if (a == b || n == 0) {
        __set_errno(efault);
        return 0;
    }
    const uchar *p = static_cast<const uchar *>(a);
    const uchar *q = static_cast<const uchar *>(b);
    if (n > 16) {
        if (((ks::uaddr)p & 1) && ((ks::uaddr)q & 1)) {
            if (*p != *q) return *p - *q;
            p++;
            q++;
            n--;
        }
        if (((ks::uaddr)p & 3) == 2 && ((ks::uaddr)q & 3) == 2) {
            if (ks::load_half(p) == ks::load_half(q)) {
                p += 2;
                q += 2;
                n -= 2;
            }
            // A differing halfword is finished by the byte loop below.
        }
        if ((((ks::uaddr)p | (ks::uaddr)q) & 3) == 0) {
            size_t words = n / 4;
            if (words & 1) {
                if (ks::load_word(p) != ks::load_word(q)) goto bytes;
                p += 4;
                q += 4;
                n -= 4;
                words--;
            }
            for (; words != 0; words -= 2) {
                if (ks::load_word(p) != ks::load_word(q)) break;
                if (ks::load_word(p + 4) != ks::load_word(q + 4)) {
                    p += 4;
                    q += 4;
                    n -= 4;
                    break;
                }
                p += 8;
                q += 8;
                n -= 8;
            }
        } else {
            // Different alignments: p is brought to a word boundary and each
            // word of q is put together from the two aligned words it spans
            // (both hold bytes that are compared, so none is read beyond).
            for (; ((ks::uaddr)p & 3) != 0; p++, q++, n--)
                if (*p != *q) return *p - *q;
            const unsigned shift = unsigned((ks::uaddr)q & 3) * 8;
            if (shift != 0) {
                const uchar *qa = q - shift / 8;
                uint32 prev = ks::load_word(qa);
                for (; n >= 4; p += 4, q += 4, n -= 4) {
                    qa += 4;
                    const uint32 next = ks::load_word(qa);
                    if (ks::load_word(p) != ((prev << shift) | (next >> (32 - shift)))) break;
                    prev = next;
                }
            }
        }
    }
bytes:
    for (; n != 0; p++, q++, n--)
        if (*p != *q) return *p - *q;
    return 0;
}

// bcmp is memcmp itself (its slot passes to memcmp as well).
int bcmp(const void *a, const void *b, size_t n) __attribute__((alias("memcmp")));

size_t strlen(const char *s)
{
    const ks::uaddr address = (ks::uaddr)s;
    const uchar *w = reinterpret_cast<const uchar *>(address & ~(ks::uaddr)3);
    uint32 x = ks::load_word(w);
    // The bytes of the first word that lie before s must not end the scan.
    const unsigned before = address & 3;
    if (before != 0) x |= ~(0xFFFFFFFFu >> (before * 8));
    while (!ks::has_zero(x)) {
        w += 4;
        x = ks::load_word(w);
    }
    const unsigned first = (unsigned)__builtin_clz(ks::zero_mask(x)) / 8;
    return (size_t)((w + first) - reinterpret_cast<const uchar *>(s));
}

void *memrchr(const void *s, int c, size_t n)
{
    const uchar *const start = static_cast<const uchar *>(s);
    const uchar *p = start + n;
    const uchar ch = (uchar)c;
    // Single bytes from the end down to a word boundary.
    while (p != start && ((ks::uaddr)p & 3) != 0) {
        if (*--p == ch) return const_cast<uchar *>(p);
    }
    // Whole words, backwards.
    const uint32 pattern = ks::replicate(ch);
    while ((size_t)(p - start) >= 4) {
        if (ks::has_zero(ks::load_word(p - 4) ^ pattern)) break;
        p -= 4;
    }
    while (p != start) {
        if (*--p == ch) return const_cast<uchar *>(p);
    }
    return nullptr;
}

void *memccpy(void *dst, const void *src, int c, size_t n)
{
    uchar *d = static_cast<uchar *>(dst);
    const uchar *s = static_cast<const uchar *>(src);
    const uchar ch = (uchar)c;
    for (; n != 0; n--) {
        const uchar b = *s++;
        *d++ = b;
        if (b == ch) return d;
    }
    return nullptr;
}

void *mempcpy(void *dst, const void *src, size_t n)
{
    uchar *d = static_cast<uchar *>(dst);
    const uchar *s = static_cast<const uchar *>(src);
    // Both word aligned: the distance is a multiple of 4, so copying whole
    // words front to back has the same effect as copying bytes.
    if ((((ks::uaddr)d | (ks::uaddr)s) & 3) == 0) {
        for (; n >= 4; n -= 4, d += 4, s += 4)
            *reinterpret_cast<ks::alias_word *>(d) = ks::load_word(s);
    }
    for (; n != 0; n--) *d++ = *s++;
    return d;
}

void *memmem(const void *h, size_t hlen, const void *nd, size_t nlen)
{
    const uchar *hay = static_cast<const uchar *>(h);
    const uchar *needle = static_cast<const uchar *>(nd);
    if (nlen == 0) return const_cast<void *>(h);
    if (hlen < nlen) return nullptr;
    const uchar *p = static_cast<const uchar *>(memchr(hay, needle[0], hlen));
    if (p == nullptr) return nullptr;
    if (nlen == 1) return const_cast<uchar *>(p);
    const size_t r = hlen - (size_t)(p - hay);
    if (r < nlen) return nullptr;
    if (nlen <= 4) {
        // The needle and a window of the same width as big-endian numbers;
        // the window slides one byte at a time.
        const uint32 mask = nlen == 4 ? 0xFFFFFFFFu : (1u << (nlen * 8)) - 1;
        uint32 want = 0, window = 0;
        for (size_t i = 0; i < nlen; i++) {
            want = (want << 8) | needle[i];
            window = (window << 8) | p[i];
        }
        for (size_t i = 0;; i++) {
            if (window == want) return const_cast<uchar *>(p + i);
            if (i + nlen >= r) return nullptr;
            window = ((window << 8) | p[i + nlen]) & mask;
        }
    }
    return __memmem_twoway(p, p + r, needle, nlen);
}

// The two-way search of Crochemore and Perrin, with a bad-character shift
// on the window's last byte.
void *__memmem_twoway(const unsigned char *h, const unsigned char *h_end,
                      const unsigned char *nd, size_t nlen)
{
    uint32 present[8] = {};
    size_t shift[256];
    for (size_t i = 0; i < 256; i++) shift[i] = 0;
    for (size_t i = 0; i < nlen; i++) {
        present[nd[i] >> 5] |= 1u << (nd[i] & 31);
        shift[nd[i]] = i + 1;
    }

    // Maximal suffix for one order (greater: true for the first pass).
    // Positions are signed: the start position is -1.
    auto maximal_suffix = [nd, nlen](bool greater, long &period) {
        long ip = -1, jp = 0, k = 1, p = 1;
        while ((size_t)(jp + k) < nlen) {
            const uchar a = nd[ip + k], b = nd[jp + k];
            if (a == b) {
                if (k == p) {
                    jp += p;
                    k = 1;
                } else {
                    k++;
                }
            } else if (greater ? a > b : a < b) {
                jp += k;
                k = 1;
                p = jp - ip;
            } else {
                ip = jp;
                jp = jp + 1;
                k = p = 1;
            }
        }
        period = p;
        return ip;
    };
    long p1, p2;
    const long ms1 = maximal_suffix(true, p1);
    const long ms2 = maximal_suffix(false, p2);
    const long ms = ms1 >= ms2 ? ms1 : ms2;
    size_t period = (size_t)(ms1 >= ms2 ? p1 : p2);

    size_t mem0;
    if (memcmp(nd, nd + period, (size_t)(ms + 1)) != 0) {
        // Not periodic: the larger of the two parts bounds the shift.
        const size_t left = (size_t)(ms < 0 ? 0 : ms);
        const size_t right = nlen - (size_t)ms - 1;
        period = (left > right ? left : right) + 1;
        mem0 = 0;
    } else {
        mem0 = nlen - period;
    }

    size_t mem = 0;
    const uchar *w = h;
    for (;;) {
        if ((size_t)(h_end - w) < nlen) return nullptr;
        const uchar last = w[nlen - 1];
        if ((present[last >> 5] & (1u << (last & 31))) == 0) {
            w += nlen;
            mem = 0;
            continue;
        }
        const size_t k = nlen - shift[last];
        if (k != 0) {
            w += k > mem ? k : mem;
            mem = 0;
            continue;
        }
        // The right part, from the critical position upwards.
        size_t i = (size_t)(ms + 1) > mem ? (size_t)(ms + 1) : mem;
        while (i < nlen && nd[i] == w[i]) i++;
        if (i < nlen) {
            w += (size_t)((long)i - ms);
            mem = 0;
            continue;
        }
        // The left part, from the critical position down to the bytes
        // already known to match.
        long j = ms;
        while (j >= (long)mem && nd[j] == w[j]) j--;
        if (j < (long)mem) return const_cast<uchar *>(w);
        w += period;
        mem = mem0;
    }
}

int strcasecmp(const char *s1, const char *s2)
{
    if (s1 == nullptr || s2 == nullptr) {
        __set_errno(efault);
        return 0;
    }
    if (s1 == s2) return 0;
    const uchar *a = reinterpret_cast<const uchar *>(s1);
    const uchar *b = reinterpret_cast<const uchar *>(s2);
    if ((((ks::uaddr)a ^ (ks::uaddr)b) & 3) == 0) {
        for (; ((ks::uaddr)a & 3) != 0; a++, b++) {
            const uchar x = ks::fold(*a), y = ks::fold(*b);
            if (x != y || x == 0) return x - y;
        }
        // Words equal as they stand are equal folded; a word that differs
        // or holds a NUL is compared folded, byte by byte, below.
        for (;; a += 4, b += 4) {
            const uint32 x = ks::load_word(a);
            if (x != ks::load_word(b) || ks::has_zero(x)) break;
        }
    }
    for (;; a++, b++) {
        const uchar x = ks::fold(*a), y = ks::fold(*b);
        if (x != y || x == 0) return x - y;
    }
}

int strncasecmp(const char *s1, const char *s2, size_t n)
{
    if (s1 == nullptr || s2 == nullptr) {
        __set_errno(efault);
        return 0;
    }
    if (s1 == s2 || n == 0) return 0;
    const uchar *a = reinterpret_cast<const uchar *>(s1);
    const uchar *b = reinterpret_cast<const uchar *>(s2);
    if ((((ks::uaddr)a ^ (ks::uaddr)b) & 3) == 0) {
        for (; n != 0 && ((ks::uaddr)a & 3) != 0; a++, b++, n--) {
            const uchar x = ks::fold(*a), y = ks::fold(*b);
            if (x != y || x == 0) return x - y;
        }
        for (; n >= 4; n -= 4, a += 4, b += 4) {
            const uint32 x = ks::load_word(a);
            if (x != ks::load_word(b) || ks::has_zero(x)) break;
        }
    }
    for (; n != 0; a++, b++, n--) {
        const uchar x = ks::fold(*a), y = ks::fold(*b);
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

int ffs(int i)
{
    const uint32 v = (uint32)i;
    return v == 0 ? 0 : __builtin_ctz(v) + 1;
}

int ffsl(long l)
{
    return ffs((int)l);
}

int ffsll(long long ll)
{
    const uint32 low = (uint32)(unsigned long long)ll;
    const uint32 high = (uint32)((unsigned long long)ll >> 32);
    if (low != 0) return __builtin_ctz(low) + 1;
    if (high != 0) return __builtin_ctz(high) + 33;
    return 0;
}

} // extern "C"
