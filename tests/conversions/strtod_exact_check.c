/* strtod against exact arithmetic: 1,000,000 seeded decimal texts, most
 * giving normal doubles, the rest subnormals, each checked with big
 * integers in the test itself, and more in the directed rounding modes and
 * of hundreds of digits. For a result r = M * 2^k the text's exact value D * 10^e must lie
 * between the half-way points (2M - 1) * 2^(k-1) and (2M + 1) * 2^(k-1)
 * (the lower one a quarter unit away when M is a power of two), on a
 * half-way point only when M is even. The texts:
 *   - random texts of 1 to 40 digits, the point anywhere, exponents across
 *     the normal and subnormal ranges (most of 19 digits or fewer, the ones the parser
 *     decides from a 128-bit product; the longer ones from their first
 *     19 digits or by the exact comparison);
 *   - values exactly half way between two doubles, written in full, and
 *     their neighbours one unit of the last digit away;
 *   - in each directed rounding mode, texts of 16 to 40 significant digits
 *     (beyond the one-operation path, the only one that honours the mode):
 *     the correction steps then round in that mode, so the result must be
 *     the nearest double (checked to nearest first) or one of its two
 *     neighbours, with the same errno and end;
 *   - texts of 41 to 300 random digits, and half-way points of the lowest
 *     exponents written in full (up to about 770 digits, subnormal ones
 *     among them) with their neighbours: their big integers outgrow the
 *     parser's records on the stack.
 * Subnormal results are checked the same way with the subnormal unit, and
 * must carry ERANGE as zero and infinity must; every text must be taken
 * whole and the sign must be kept. */
#include <errno.h>
#include <stdlib.h>

#include "kelto_test.h"

#include "fp_rounding.h"

#define WORDS 120
#define MAX_POW5 1100
#define MAX_TEXT 1200

struct big {
    int used;
    unsigned int w[WORDS];
};

static struct big pow5[MAX_POW5 + 1];

static void big_set(struct big *b, unsigned long long v)
{
    b->w[0] = (unsigned int)v;
    b->w[1] = (unsigned int)(v >> 32);
    b->used = b->w[1] ? 2 : (b->w[0] ? 1 : 0);
}

static void big_mul_small(struct big *b, unsigned int m, unsigned int add)
{
    unsigned long long carry = add;
    for (int i = 0; i < b->used; i++) {
        unsigned long long t = (unsigned long long)b->w[i] * m + carry;
        b->w[i] = (unsigned int)t;
        carry = t >> 32;
    }
    if (carry) b->w[b->used++] = (unsigned int)carry;
}

static void big_mul(struct big *c, const struct big *a, const struct big *b)
{
    int n = a->used + b->used;
    for (int i = 0; i < n; i++) c->w[i] = 0;
    for (int i = 0; i < a->used; i++) {
        unsigned long long carry = 0;
        for (int j = 0; j < b->used; j++) {
            unsigned long long t = (unsigned long long)a->w[i] * b->w[j] + c->w[i + j] + carry;
            c->w[i + j] = (unsigned int)t;
            carry = t >> 32;
        }
        c->w[i + b->used] = (unsigned int)carry;
    }
    while (n > 0 && c->w[n - 1] == 0) n--;
    c->used = n;
}

static void big_shift(struct big *b, int k)
{
    if (b->used == 0 || k == 0) return;
    int words = k / 32, bits = k % 32;
    int n = b->used;
    b->w[n] = 0;
    if (bits) {
        for (int i = n; i > 0; i--) b->w[i] = (b->w[i] << bits) | (b->w[i - 1] >> (32 - bits));
        b->w[0] <<= bits;
    }
    n += 1;
    for (int i = n - 1; i >= 0; i--) b->w[i + words] = b->w[i];
    for (int i = 0; i < words; i++) b->w[i] = 0;
    n += words;
    while (n > 0 && b->w[n - 1] == 0) n--;
    b->used = n;
}

static int big_cmp(const struct big *a, const struct big *b)
{
    if (a->used != b->used) return a->used < b->used ? -1 : 1;
    for (int i = a->used - 1; i >= 0; i--)
        if (a->w[i] != b->w[i]) return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}

/* Remainder of b / m, b divided in place. */
static unsigned int big_div_small(struct big *b, unsigned int m)
{
    unsigned long long r = 0;
    for (int i = b->used - 1; i >= 0; i--) {
        unsigned long long t = (r << 32) | b->w[i];
        b->w[i] = (unsigned int)(t / m);
        r = t % m;
    }
    while (b->used > 0 && b->w[b->used - 1] == 0) b->used--;
    return (unsigned int)r;
}

/* The decimal digits of b (not zero) into out, returns their count. */
static int big_decimal(struct big b, char *out)
{
    char rev[MAX_TEXT];
    int n = 0;
    while (b.used > 0) rev[n++] = (char)('0' + big_div_small(&b, 10));
    for (int i = 0; i < n; i++) out[i] = rev[n - 1 - i];
    return n;
}

static unsigned long long rng_state = 0x2545F4914F6CDD1Dull;
static unsigned int rnd(void) { return kt_random(&rng_state); }
static unsigned int below(unsigned int n) { return rnd() % n; }

/* One text: its digits, where its point goes and its exponent. */
struct text {
    char s[MAX_TEXT];
    struct big digits; /* the significant digits as an integer */
    int e;             /* value = digits * 10^e */
};

/* Writes sign, the nd digits with the point after `point` of them (none
   when point == nd) and an exponent, so that the value is digits * 10^e. */
static void write_text(struct text *t, const char *dig, int nd, int point, int negative)
{
    char *p = t->s;
    if (negative) *p++ = '-';
    else if (below(8) == 0) *p++ = '+';
    int lead = below(4) == 0 ? (int)below(3) : 0; /* leading zeros */
    for (int i = 0; i < lead; i++) *p++ = '0';
    for (int i = 0; i < nd; i++) {
        if (i == point) *p++ = '.';
        *p++ = dig[i];
    }
    int written = t->e + (nd - point); /* exponent the text must carry */
    if (written != 0 || below(4) == 0) {
        *p++ = below(2) ? 'e' : 'E';
        int x = written;
        if (x < 0) {
            *p++ = '-';
            x = -x;
        } else if (below(2)) {
            *p++ = '+';
        }
        char r[12];
        int n = 0;
        do r[n++] = (char)('0' + x % 10), x /= 10;
        while (x);
        while (n) *p++ = r[--n];
    }
    *p = '\0';
}

/* A text of nd digits (the last one not zero when last_nonzero). */
static void random_text_of(struct text *t, int nd, int last_nonzero)
{
    char dig[MAX_TEXT];
    dig[0] = (char)('1' + below(9));
    for (int i = 1; i < nd; i++) dig[i] = (char)('0' + below(10));
    if (last_nonzero && nd > 1) dig[nd - 1] = (char)('1' + below(9));
    big_set(&t->digits, 0);
    for (int i = 0; i < nd; i++) big_mul_small(&t->digits, 10, (unsigned int)(dig[i] - '0'));
    /* The decimal exponent of the value, weighted toward the ends. */
    int mag;
    switch (below(5)) {
    case 0: mag = -307 + (int)below(12); break;
    case 1: mag = 297 + (int)below(12); break;
    case 2: mag = -324 + (int)below(17); break;
    default: mag = -300 + (int)below(600); break;
    }
    t->e = mag - (nd - 1);
    write_text(t, dig, nd, (int)below((unsigned int)nd + 1), below(2));
}

static void random_text(struct text *t)
{
    random_text_of(t, below(5) == 0 ? 20 + (int)below(21) : 1 + (int)below(19), 0);
}

/* (2M + 1) * 2^j for a 53-bit M (or, with subnormal set, a smaller one
   and j = -1075): j >= 0 an integer, j < 0 the same digits times 5^-j over
   10^-j. */
static void halfway_text_at(struct text *t, int j, int subnormal_m)
{
    unsigned long long m = (1ull << 52) | ((unsigned long long)rnd() << 21) | (rnd() >> 11);
    if (subnormal_m) m &= (1ull << (1 + below(52))) - 1;
    big_set(&t->digits, 2 * m + 1);
    if (j >= 0) {
        big_shift(&t->digits, j);
        t->e = 0;
    } else {
        struct big c;
        big_mul(&c, &t->digits, &pow5[-j]);
        t->digits = c;
        t->e = j;
    }
    int nudge = (int)below(3) - 1; /* one unit of the last digit */
    if (nudge > 0) big_mul_small(&t->digits, 1, 1);
    if (nudge < 0) {
        /* digits - 1: the lowest word is odd times a power of 5 or 2 */
        for (int i = 0;; i++)
            if (t->digits.w[i]-- != 0) break;
        while (t->digits.used > 0 && t->digits.w[t->digits.used - 1] == 0) t->digits.used--;
    }
    char dig[MAX_TEXT];
    int nd = big_decimal(t->digits, dig);
    write_text(t, dig, nd, (int)below((unsigned int)nd + 1), below(2));
}

static void halfway_text(struct text *t) { halfway_text_at(t, -30 + (int)below(44), 0); }

/* -1, 0, 1 as digits * 10^e is below, at or above x * 2^k. */
static int compare_exact(const struct big *digits, int e, unsigned long long x, int k)
{
    struct big left, right;
    if (e > 0) big_mul(&left, digits, &pow5[e]);
    else left = *digits;
    struct big xb;
    big_set(&xb, x);
    if (e < 0) big_mul(&right, &xb, &pow5[-e]);
    else right = xb;
    int low = e < k ? e : k;
    big_shift(&left, e - low);
    big_shift(&right, k - low);
    return big_cmp(&left, &right);
}

static unsigned long checked, subnormal, out_of_range, shown;

static void check(const struct text *t, int line)
{
    unsigned long len = 0;
    while (t->s[len]) len++;
    char *end = 0;
    errno = 0;
    union {
        double d;
        unsigned long long u;
    } got;
    got.d = strtod(t->s, &end);
    int err = errno;
    int negative = t->s[0] == '-';
    unsigned long long bits = got.u & 0x7FFFFFFFFFFFFFFFull;
    int field = (int)(bits >> 52);
    const char *fault = 0;
    if (end != t->s + len) {
        fault = "not taken whole";
    } else if ((got.u >> 63) != (unsigned long long)negative) {
        fault = "sign";
    } else if (field == 0 || field == 0x7FF) {
        out_of_range++;
        if (err != ERANGE) fault = "no ERANGE outside the normal range";
        /* the range itself: the value must be below the smallest normal
           or at least the largest finite's upper half-way point */
        else if (field == 0 && compare_exact(&t->digits, t->e, 1, -1022) >= 0)
            fault = "ERANGE on a normal value";
        else if (field == 0x7FF && compare_exact(&t->digits, t->e, (1ull << 54) - 1, 970) < 0)
            fault = "overflow below the largest double";
        else if (field == 0) {
            /* The nearest subnormal (or zero), ties to even. */
            unsigned long long m = bits;
            int lo = m == 0 ? 1 : compare_exact(&t->digits, t->e, 2 * m - 1, -1075);
            int hi = compare_exact(&t->digits, t->e, 2 * m + 1, -1075);
            subnormal++;
            if (lo < 0 || hi > 0) fault = "not the nearest subnormal";
            else if ((lo == 0 || hi == 0) && (m & 1)) fault = "half way not to even";
        }
    } else if (err != 0) {
        fault = "errno on a normal result";
    } else {
        unsigned long long m = (bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
        int k = field - 1075;
        int lo, hi;
        if (m == (1ull << 52) && field > 1)
            lo = compare_exact(&t->digits, t->e, 4 * m - 1, k - 2);
        else
            lo = compare_exact(&t->digits, t->e, 2 * m - 1, k - 1);
        hi = compare_exact(&t->digits, t->e, 2 * m + 1, k - 1);
        checked++;
        if (lo < 0 || hi > 0) fault = "not the nearest double";
        else if ((lo == 0 || hi == 0) && (m & 1)) fault = "half way not to even";
    }
    if (fault == 0) {
        kt_state.passed++;
        return;
    }
    if (shown++ < 20) {
        kt_fail_begin(__FILE__, line, fault);
        kt_put(" ");
        kt_put_str(t->s);
        kt_put(" got ");
        kt_put_hex(got.u);
        kt_put(" errno ");
        kt_put_int(err);
        kt_put(" end +");
        kt_put_int(end ? end - t->s : -1);
        kt_fail_end();
    } else {
        kt_state.failed++;
        kt_state.test_failed = 1;
    }
}

static void init_powers(void)
{
    if (pow5[0].used != 0) return;
    big_set(&pow5[0], 1);
    for (int i = 1; i <= MAX_POW5; i++) {
        pow5[i] = pow5[i - 1];
        big_mul_small(&pow5[i], 5, 0);
    }
}

KT_TEST(random_texts_are_nearest)
{
    struct text t;
    init_powers();
    for (unsigned long i = 0; i < 900000; i++) {
        random_text(&t);
        check(&t, __LINE__);
    }
}

KT_TEST(half_way_values_go_to_even)
{
    struct text t;
    init_powers();
    for (unsigned long i = 0; i < 100000; i++) {
        halfway_text(&t);
        check(&t, __LINE__);
    }
    /* Most texts must land in the normal range, or the check says little. */
    KT_CHECK(checked > 700000);
    KT_CHECK(subnormal > 100000);
}

KT_TEST(directed_modes_stay_next_to_the_nearest)
{
    struct text t;
    init_powers();
    for (int mode = 1; mode < 4; mode++) {
        for (unsigned long i = 0; i < 40000; i++) {
            random_text_of(&t, 16 + (int)below(25), 1);
            check(&t, __LINE__);
            char *near_end, *end;
            union {
                double d;
                unsigned long long u;
            } near, got;
            errno = 0;
            near.d = strtod(t.s, &near_end);
            int near_err = errno;
            errno = 0;
            set_rounding(mode);
            got.d = strtod(t.s, &end);
            set_rounding(0);
            unsigned long long gap = got.u > near.u ? got.u - near.u : near.u - got.u;
            if (gap <= 1 && (got.u >> 63) == (near.u >> 63) && end == near_end &&
                errno == near_err) {
                kt_state.passed++;
                continue;
            }
            if (shown++ < 20) {
                kt_fail_begin(__FILE__, __LINE__, "not next to the nearest double");
                kt_put(" ");
                kt_put_str(t.s);
                kt_put(" mode ");
                kt_put_int(mode);
                kt_put(" got ");
                kt_put_hex(got.u);
                kt_put(" nearest ");
                kt_put_hex(near.u);
                kt_fail_end();
            } else {
                kt_state.failed++;
                kt_state.test_failed = 1;
            }
        }
    }
}

KT_TEST(texts_of_hundreds_of_digits)
{
    struct text t;
    init_powers();
    for (unsigned long i = 0; i < 3000; i++) {
        random_text_of(&t, 41 + (int)below(260), 0);
        check(&t, __LINE__);
    }
    for (unsigned long i = 0; i < 1500; i++) {
        if (below(3) == 0)
            halfway_text_at(&t, -1075, 1);
        else
            halfway_text_at(&t, -1075 + (int)below(1045), 0);
        check(&t, __LINE__);
    }
}

KT_MAIN(random_texts_are_nearest, half_way_values_go_to_even,
        directed_modes_stay_next_to_the_nearest, texts_of_hundreds_of_digits)
