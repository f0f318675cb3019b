/* strtod of hexadecimal constants against exact rounding done here, in all
 * four rounding modes: 250,000 seeded texts per mode, of 1 to 48 digits
 * (with leading zeros, the point anywhere or absent, either letter case),
 * values in the normal range, near and below the smallest subnormal, near
 * and above the largest double, values exactly half way between two
 * doubles or subnormals and one unit of their last bit away, and exponents
 * beyond what the parser keeps. Each result must be the text's value
 * rounded in the current mode (infinity past the largest exponent in every
 * mode), with ERANGE for subnormal and infinite results, errno untouched
 * otherwise (an underflow to zero included), and the end pointer after the
 * number, before any text that cannot continue it. */
#include <errno.h>
#include <stdlib.h>

#include "fp_rounding.h"
#include "kelto_test.h"

#define MAX_DIGITS 48
#define WORDS 8 /* room for 48 hexadecimal digits */

static unsigned long long rng_state = 0x9E3779B97F4A7C15ull;
static unsigned int rnd(void) { return kt_random(&rng_state); }
static unsigned int below(unsigned int n) { return rnd() % n; }

/* The significand as an integer, least significant word first. */
struct bits {
    unsigned int w[WORDS];
};

static int bit_at(const struct bits *n, int i)
{
    return i < 0 || i >= 32 * WORDS ? 0 : (int)((n->w[i >> 5] >> (i & 31)) & 1);
}

static int bit_length(const struct bits *n)
{
    for (int i = WORDS - 1; i >= 0; i--)
        if (n->w[i] != 0) return 32 * i + 32 - __builtin_clz(n->w[i]);
    return 0;
}

/* n = n * 2^k + low for a small k and low below 2^k. */
static void shift_in(struct bits *n, int k, unsigned int low)
{
    for (int i = WORDS - 1; i > 0; i--) n->w[i] = (n->w[i] << k) | (n->w[i - 1] >> (32 - k));
    n->w[0] = (n->w[0] << k) | low;
}

/* One text and what it must give: the value is n * 2^e. */
struct text {
    char s[MAX_DIGITS + 48];
    int length;    /* the part strtod must take */
    struct bits n; /* the digits as an integer */
    int e;
    int negative;
};

/* Writes the digits of n (nd of them, leading zeros included) with the
   point after `point` digits (none when point == nd) and the exponent the
   text must then carry, then text that cannot continue the number. */
static void write_text(struct text *t, int nd, int point)
{
    static const char lower[] = "0123456789abcdef", upper[] = "0123456789ABCDEF";
    static const char *const tails[] = {"", "", "", "g", "p", "p+", "P-", "x", " 1", "q"};
    const char *digit = below(2) ? lower : upper;
    char *p = t->s;
    if (t->negative) *p++ = '-';
    else if (below(8) == 0) *p++ = '+';
    *p++ = '0';
    *p++ = below(2) ? 'x' : 'X';
    if (point == 0 && below(2)) *p++ = '0'; /* "0x0.8" as well as "0x.8" */
    for (int i = 0; i < nd; i++) {
        if (i == point) *p++ = '.';
        int at = 4 * (nd - 1 - i);
        *p++ = digit[bit_at(&t->n, at) | bit_at(&t->n, at + 1) << 1 | bit_at(&t->n, at + 2) << 2 |
                     bit_at(&t->n, at + 3) << 3];
    }
    if (point == nd && below(4) == 0) *p++ = '.'; /* a point with nothing after it */
    long written = (long)t->e + 4L * (nd - point);
    if (written > 19999 || written < -19999) {
        /* Beyond the parser's 19999: an exponent of many digits. */
        written = written > 0 ? 100000000 + below(900000000) : -(100000000L + below(900000000));
        t->e = written > 0 ? 19999 - 4 * (nd - point) : -19999 - 4 * (nd - point);
    }
    if (written != 0 || below(3) == 0) {
        *p++ = below(2) ? 'p' : 'P';
        long x = written;
        if (x < 0) {
            *p++ = '-';
            x = -x;
        } else if (below(3) == 0) {
            *p++ = '+';
        }
        if (below(8) == 0) *p++ = '0'; /* leading zeros of the exponent */
        char r[16];
        int k = 0;
        do r[k++] = (char)('0' + x % 10), x /= 10;
        while (x);
        while (k) *p++ = r[--k];
    }
    t->length = (int)(p - t->s);
    const char *tail = tails[below(KT_COUNT(tails))];
    while (*tail) *p++ = *tail++;
    *p = '\0';
}

/* The binary exponent of the value's top bit, weighted toward the ends of
   the range. */
static int top_exponent(void)
{
    switch (below(8)) {
    case 0: return -1030 + (int)below(20);   /* the smallest normals */
    case 1: return -1090 + (int)below(70);   /* subnormals */
    case 2: return -1140 + (int)below(70);   /* below the smallest subnormal */
    case 3: return 1015 + (int)below(15);    /* around the largest double */
    case 4: return below(2) ? 30000 : -30000; /* an exponent beyond 19999 */
    default: return -1022 + (int)below(2046);
    }
}

/* Places the point and the exponent for a value whose top bit has the
   weight 2^top, and writes the text with up to two leading zeros. */
static void finish_text(struct text *t, int top)
{
    int nb = bit_length(&t->n);
    int nd = (nb + 3) / 4 + (below(4) == 0 ? (int)below(3) : 0);
    if (nd > MAX_DIGITS) nd = MAX_DIGITS;
    t->e = top - (nb - 1);
    t->negative = below(2);
    write_text(t, nd, (int)below((unsigned int)nd + 1));
}

static void random_text(struct text *t)
{
    int nd = below(4) == 0 ? 15 + (int)below(MAX_DIGITS - 14) : 1 + (int)below(16);
    for (int i = 0; i < WORDS; i++) t->n.w[i] = 0;
    shift_in(&t->n, 4, 1 + below(15));
    for (int i = 1; i < nd; i++) shift_in(&t->n, 4, below(16));
    finish_text(t, top_exponent());
}

/* A value of `kept` bits and a half bit, then `zeros` zero bits, moved one
   unit of its last bit up or down or left on the half-way point. With a
   kept count below 53 and the value in the subnormal range it is a half-way
   point between subnormals. */
static void half_way_text(struct text *t)
{
    int kept = below(3) ? 53 : 1 + (int)below(53);
    int zeros = (int)below(130);
    for (int i = 0; i < WORDS; i++) t->n.w[i] = 0;
    shift_in(&t->n, 1, 1);
    for (int i = 1; i < kept; i++) shift_in(&t->n, 1, below(2));
    shift_in(&t->n, 1, 1);
    for (int i = 0; i < zeros; i++) shift_in(&t->n, 1, 0);
    int nudge = (int)below(3) - 1;
    if (nudge > 0) {
        for (int i = 0; i < WORDS && ++t->n.w[i] == 0; i++) {
        }
    } else if (nudge < 0 && zeros > 0) {
        for (int i = 0; i < WORDS && t->n.w[i]-- == 0; i++) {
        }
    }
    int top;
    if (kept == 53) {
        top = below(4) == 0 ? 1023 : -1022 + (int)below(2046);
    } else {
        top = -1075 + kept; /* the half bit weighs half the smallest subnormal */
    }
    finish_text(t, top);
}

/* What the text must give in the mode: its bits and whether ERANGE. */
static unsigned long long expected(const struct text *t, int mode, int *erange)
{
    int nb = bit_length(&t->n);
    *erange = 0;
    unsigned long long sign = t->negative ? 1ull << 63 : 0;
    if (nb == 0) return sign;
    long top = (long)t->e + nb - 1;
    long lsb = top >= -1022 ? top - 52 : -1074;
    if (top > 1023) {
        *erange = 1;
        return sign | 0x7FF0000000000000ull;
    }
    long shift = lsb - t->e;
    unsigned long long q = 0;
    int half = 0, rest = 0;
    for (long i = nb - 1; i >= shift && i >= 0; i--) q = (q << 1) | (unsigned long long)bit_at(&t->n, (int)i);
    if (shift < 0) {
        q <<= -shift;
    } else if (shift > 0) {
        half = shift - 1 < nb ? bit_at(&t->n, (int)(shift - 1)) : 0;
        for (long i = 0; i < shift - 1 && i < nb && !rest; i++) rest = bit_at(&t->n, (int)i);
    }
    int inexact = half || rest;
    int up = 0;
    switch (mode) {
    case 0: up = half && (rest || (q & 1)); break;
    case 1: up = 0; break;
    case 2: up = inexact && !t->negative; break;
    default: up = inexact && t->negative; break;
    }
    q += (unsigned long long)up;
    if (q == 1ull << 53) {
        q >>= 1;
        lsb++;
    }
    if (q == 0) return sign; /* underflow to zero: errno stays */
    if (q < 1ull << 52) {
        *erange = 1;
        return sign | q;
    }
    long field = lsb + 1075;
    if (field >= 2047) {
        *erange = 1;
        return sign | 0x7FF0000000000000ull;
    }
    return sign | (unsigned long long)field << 52 | (q & 0xFFFFFFFFFFFFFull);
}

static const char *const mode_names[4] = {"to nearest", "toward zero", "upward", "downward"};
static unsigned long shown, subnormals, half_ways, infinities;

static void check(const struct text *t, int mode, int line)
{
    int erange;
    unsigned long long want = expected(t, mode, &erange);
    char *end = 0;
    union {
        double d;
        unsigned long long u;
    } got;
    errno = 0;
    set_rounding(mode);
    got.d = strtod(t->s, &end);
    int err = errno;
    set_rounding(0);
    int field = (int)((want >> 52) & 0x7FF);
    if (field == 0 && (want << 1) != 0) subnormals++;
    if (field == 0x7FF) infinities++;
    if (got.u == want && end == t->s + t->length && err == (erange ? ERANGE : 0)) {
        kt_state.passed++;
        return;
    }
    if (shown++ < 20) {
        kt_fail_begin(__FILE__, line, mode_names[mode]);
        kt_put(" ");
        kt_put_str(t->s);
        kt_put(" got ");
        kt_put_hex(got.u);
        kt_put(" want ");
        kt_put_hex(want);
        kt_put(" errno ");
        kt_put_int(err);
        kt_put(" end +");
        kt_put_int(end ? end - t->s : -1);
        kt_put(" want +");
        kt_put_int(t->length);
        kt_fail_end();
    } else {
        kt_state.failed++;
        kt_state.test_failed = 1;
    }
}

KT_TEST(random_texts_in_every_mode)
{
    struct text t;
    for (int mode = 0; mode < 4; mode++)
        for (unsigned long i = 0; i < 150000; i++) {
            random_text(&t);
            check(&t, mode, __LINE__);
        }
    KT_CHECK(subnormals > 50000);
    KT_CHECK(infinities > 20000);
}

KT_TEST(half_way_points_in_every_mode)
{
    struct text t;
    for (int mode = 0; mode < 4; mode++)
        for (unsigned long i = 0; i < 100000; i++) {
            half_way_text(&t);
            check(&t, mode, __LINE__);
            half_ways++;
        }
    KT_CHECK(half_ways == 400000);
}

KT_MAIN(random_texts_in_every_mode, half_way_points_in_every_mode)
