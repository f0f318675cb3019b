/* The comparisons and the small block moves against byte-at-a-time
 * references, over seeded random inputs:
 *   - 1,000,000 pairs of strings at every alignment of each (0 to 7), of
 *     random lengths up to 80, from an alphabet with bytes above 127, both
 *     cases of letters and NULs, the second string a copy of the first
 *     changed at one random place (or not at all, or case-flipped): strcmp,
 *     strncmp, strcasecmp, strncasecmp, memcmp and bcmp with random counts
 *     must agree with the reference: strcmp, strncmp and memcmp in sign
 *     (their processor variants answer -1, 0 or 1), bcmp in whether the
 *     blocks differ, strcasecmp and strncasecmp in the very value;
 *   - 300,000 memcpy, memmove and memset calls of 1 to 96 bytes (on both
 *     sides of the size where the system's routines take over), memmove
 *     overlapping in both directions: the whole buffer must match the
 *     reference, and the returned pointer must be the destination. */
#include <string.h>
#include <strings.h>

#include "kelto_test.h"

static unsigned long long rng_state = 0x853C49E6748FEA9Bull;
static unsigned int rnd(void) { return kt_random(&rng_state); }
static unsigned int below(unsigned int n) { return rnd() % n; }

static const unsigned char alphabet[] = {'a', 'b', 'A', 'B', 'z', 'Z', '0', '@', '[', '`', '{',
                                         0x7F, 0x80, 0xC1, 0xE1, 0xFF, ' ', 0};

static unsigned char ref_fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

static int ref_strncmp(const unsigned char *a, const unsigned char *b, unsigned long n, int fold)
{
    for (; n != 0; n--, a++, b++) {
        unsigned char x = fold ? ref_fold(*a) : *a, y = fold ? ref_fold(*b) : *b;
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

static int ref_memcmp(const unsigned char *a, const unsigned char *b, unsigned long n)
{
    for (; n != 0; n--, a++, b++)
        if (*a != *b) return *a - *b;
    return 0;
}

static int sign(int v) { return (v > 0) - (v < 0); }

static unsigned long shown;

static void report(const char *what, int line, const unsigned char *a, const unsigned char *b,
                   unsigned long n, long got, long want)
{
    if (shown++ >= 20) {
        kt_state.failed++;
        kt_state.test_failed = 1;
        return;
    }
    kt_fail_begin(__FILE__, line, what);
    kt_put(" a+");
    kt_put_uint((unsigned long)a & 7);
    kt_put(" b+");
    kt_put_uint((unsigned long)b & 7);
    kt_put(" n ");
    kt_put_uint(n);
    kt_put(" a ");
    kt_put_mem(a, 24);
    kt_put(" b ");
    kt_put_mem(b, 24);
    kt_put(" got ");
    kt_put_int(got);
    kt_put(" want ");
    kt_put_int(want);
    kt_fail_end();
}

#define SAME(what, got, want, a, b, n)                                                    \
    do {                                                                                   \
        long g_ = (got), w_ = (want);                                                      \
        if (g_ == w_) kt_state.passed++;                                                   \
        else report(what, __LINE__, a, b, n, g_, w_);                                      \
    } while (0)

static unsigned char area_a[128] __attribute__((aligned(8)));
static unsigned char area_b[128] __attribute__((aligned(8)));

KT_TEST(comparisons_match_bytewise)
{
    for (unsigned long i = 0; i < 1000000; i++) {
        unsigned char *a = area_a + below(8), *b = area_b + below(8);
        unsigned int len = below(81);
        for (unsigned int k = 0; k < len; k++) {
            unsigned char c = alphabet[below(sizeof alphabet)];
            a[k] = c == 0 && below(4) != 0 ? 'a' : c; /* NULs, but not too many */
        }
        a[len] = 0;
        memcpy(b, a, len + 1);
        switch (below(4)) {
        case 0: break; /* equal */
        case 1:        /* case-flipped throughout */
            for (unsigned int k = 0; k < len; k++)
                if ((b[k] | 0x20) >= 'a' && (b[k] | 0x20) <= 'z') b[k] ^= 0x20;
            break;
        default: /* one byte changed */
            b[below(len + 1)] = alphabet[below(sizeof alphabet)];
            break;
        }
        b[len + 1] = 0;
        const char *s1 = (const char *)a, *s2 = (const char *)b;
        unsigned long n = below(90);
        SAME("strcmp", sign(strcmp(s1, s2)), sign(ref_strncmp(a, b, ~0ul, 0)), a, b, 0);
        SAME("strncmp", sign(strncmp(s1, s2, n)), sign(ref_strncmp(a, b, n, 0)), a, b, n);
        SAME("strcasecmp", strcasecmp(s1, s2), ref_strncmp(a, b, ~0ul, 1), a, b, 0);
        SAME("strncasecmp", strncasecmp(s1, s2, n), ref_strncmp(a, b, n, 1), a, b, n);
        if (n > len + 2) n = len + 2;
        if (n != 0) {
            SAME("memcmp", sign(memcmp(a, b, n)), sign(ref_memcmp(a, b, n)), a, b, n);
            SAME("bcmp", bcmp(a, b, n) != 0, ref_memcmp(a, b, n) != 0, a, b, n);
        }
    }
}

static unsigned char buf[192] __attribute__((aligned(8)));
static unsigned char want[192] __attribute__((aligned(8)));

static void ref_move(unsigned char *d, const unsigned char *s, unsigned long n)
{
    unsigned char tmp[192];
    for (unsigned long k = 0; k < n; k++) tmp[k] = s[k];
    for (unsigned long k = 0; k < n; k++) d[k] = tmp[k];
}

KT_TEST(small_moves_and_fills_match_bytewise)
{
    for (unsigned long i = 0; i < 300000; i++) {
        for (unsigned int k = 0; k < sizeof buf; k++) want[k] = buf[k] = (unsigned char)rnd();
        unsigned long n = 1 + below(96);
        unsigned int kind = below(3);
        unsigned char *d = buf + below(96), *w = want + (d - buf);
        void *ret;
        if (kind == 2) {
            int c = (int)rnd(); /* only the low byte counts */
            ret = memset(d, c, n);
            for (unsigned long k = 0; k < n; k++) w[k] = (unsigned char)c;
        } else {
            unsigned int from = kind == 0 ? below((unsigned)(sizeof buf - n) + 1) : below(96);
            /* memcpy of overlapping blocks is undefined: those move instead */
            if (kind == 0 && d + n > buf + from && buf + from + n > d) kind = 1;
            const unsigned char *s = buf + from;
            ret = kind == 0 ? memcpy(d, s, n) : memmove(d, s, n);
            ref_move(w, want + from, n);
        }
        if (ret != d) {
            report(kind == 2 ? "memset result" : "move result", __LINE__, buf, want, n, 0, 0);
            continue;
        }
        if (kt_memeq(buf, want, sizeof buf)) {
            kt_state.passed++;
            continue;
        }
        unsigned long at = 0;
        while (buf[at] == want[at]) at++;
        report(kind == 0 ? "memcpy" : kind == 1 ? "memmove" : "memset", __LINE__,
               buf + (at & ~7ul), want + (at & ~7ul), n, (long)(d - buf), (long)at);
    }
}

KT_MAIN(comparisons_match_bytewise, small_moves_and_fills_match_bytewise)
