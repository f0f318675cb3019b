// Memory primitives: copying, moving, filling and clearing go to exec's and
// utility.library's memory services; searching and comparing are done here,
// a 32-bit word at a time where the alignment allows. The whole library calls
// these routines directly, and the compiler emits calls to memcpy, memmove,
// memset and memcmp for structure copies, so none of them may call itself.
#include "string_internal.h"

namespace {

constexpr int32 efault = 14;

using uchar = unsigned char;

} // namespace

namespace ks = kelto::string;

extern "C" {

void *memcpy(void *dst, const void *src, size_t n)
{
    if (dst == nullptr || src == nullptr || n == 0 || dst == src) {
        __set_errno(efault);
        return dst;
    }
    IExec->CopyMem(IExec, src, dst, n);
    return dst;
}

void *memmove(void *dst, const void *src, size_t n)
{
    if (dst == nullptr || src == nullptr || n == 0 || dst == src) {
        __set_errno(efault);
        return dst;
    }
    IUtility->MoveMem(IUtility, src, dst, n);
    return dst;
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
        // believes cleared; errno reports the missing service.
        uchar *q = static_cast<uchar *>(p);
        for (size_t i = 0; i < n; i++) q[i] = (uchar)c;
        __set_errno(efault);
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

} // extern "C"
