/* The inputs of the strtod differential test, generated from a seed.
 *
 * Both the test program and the reference generator (built against the
 * host's C library) include this file, so they produce the very same texts
 * without storing them: the committed table holds only the expected bits.
 * Self-contained C: no library call.
 *
 *   strtod_input(cls, index, buffer) writes the text of case `index` of
 *   class `cls` into buffer (at least STRTOD_INPUT_MAX bytes).
 */
#ifndef STRTOD_INPUTS_H
#define STRTOD_INPUTS_H

#define STRTOD_INPUT_MAX 128

/* Classes of inputs. */
enum strtod_input_class {
    /* Random decimal texts of 1 to 40 digits, exponents across the whole
       range, with weight on the subnormal and overflow boundaries. */
    SI_DECIMAL = 0,
    /* Decimal texts the parser converts with one exact operation (at most
       15 digits, small exponents): correctly rounded in every mode. */
    SI_DECIMAL_SHORT = 1,
    /* Hexadecimal constants: 1 to 20 digits, binary exponents from far
       below the subnormals to past the overflow. */
    SI_HEX = 2,
    /* Integers exactly half way between two doubles (2^54 to 10^40), and
       their neighbours one unit of the last digit away. */
    SI_HALFWAY = 3,
};

static unsigned long long si_mix(unsigned long long x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct si_rng {
    unsigned long long state;
};

static unsigned int si_next(struct si_rng *r)
{
    r->state = si_mix(r->state);
    return (unsigned int)(r->state >> 32);
}

/* A value in [0, n). */
static unsigned int si_below(struct si_rng *r, unsigned int n) { return si_next(r) % n; }

/* A value in [lo, hi]. */
static int si_range(struct si_rng *r, int lo, int hi)
{
    return lo + (int)si_below(r, (unsigned int)(hi - lo + 1));
}

static char *si_put_int(char *p, int v)
{
    char tmp[12];
    int n = 0;
    unsigned int u = v < 0 ? (unsigned int)-v : (unsigned int)v;
    if (v < 0) *p++ = '-';
    do {
        tmp[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (n > 0) *p++ = tmp[--n];
    return p;
}

static char *si_sign_and_space(struct si_rng *r, char *p)
{
    unsigned int s = si_below(r, 100);
    if (s < 3) *p++ = ' ';
    else if (s == 3) *p++ = '\t';
    s = si_below(r, 100);
    if (s < 30) *p++ = '-';
    else if (s < 35) *p++ = '+';
    return p;
}

/* Writes nd digits as a decimal text with the point after `point` digits
   (0: before the first; nd: no point) and the written exponent x. */
static char *si_put_decimal(struct si_rng *r, char *p, const char *digits, int nd, int point,
                            int x, int leading_zeros)
{
    int i;
    if (point == 0) {
        if (si_below(r, 2)) *p++ = '0';
        *p++ = '.';
        for (i = 0; i < leading_zeros; i++) *p++ = '0';
    }
    for (i = 0; i < nd; i++) {
        if (i == point && point != 0) *p++ = '.';
        *p++ = digits[i];
    }
    if (x != 0 || si_below(r, 8) == 0) {
        *p++ = si_below(r, 2) ? 'e' : 'E';
        if (x >= 0 && si_below(r, 4) == 0) *p++ = '+';
        p = si_put_int(p, x);
    }
    *p = '\0';
    return p;
}

static void si_decimal(struct si_rng *r, char *buffer)
{
    char digits[48];
    char *p = si_sign_and_space(r, buffer);
    int nd = si_range(r, 1, 40);
    unsigned int pattern = si_below(r, 10);
    int i, e10, point, x, zeros = 0;

    /* Digit patterns: random, or long runs of 0 or 9 that sit next to a
       power of ten or a simple binary fraction. */
    for (i = 0; i < nd; i++) digits[i] = (char)('0' + si_below(r, 10));
    if (pattern == 8) {
        for (i = 1; i < nd - 1; i++) digits[i] = '0';
    } else if (pattern == 9) {
        for (i = 1; i < nd; i++) digits[i] = '9';
    }
    if (digits[0] == '0') digits[0] = (char)('1' + si_below(r, 9));

    /* Decimal exponent of the first digit. */
    switch (si_below(r, 8)) {
    case 0: e10 = si_range(r, -345, -300); break;  /* subnormals, underflow */
    case 1: e10 = si_range(r, 300, 310); break;    /* near the largest double */
    case 2: e10 = si_range(r, -25, 25); break;
    case 3: e10 = si_range(r, -310, -305); break;  /* the normal/subnormal edge */
    default: e10 = si_range(r, -330, 320); break;
    }
    point = si_range(r, 0, nd);
    if (point == 0 && si_below(r, 3) == 0) zeros = si_range(r, 1, 12);
    x = e10 - (point - 1) + zeros;
    if (point == 0) x = e10 + 1 + zeros;
    si_put_decimal(r, p, digits, nd, point, x, zeros);
}

static void si_decimal_short(struct si_rng *r, char *buffer)
{
    char digits[16];
    char *p = si_sign_and_space(r, buffer);
    int nd = si_range(r, 1, 15);
    int i, e, point, x;
    for (i = 0; i < nd; i++) digits[i] = (char)('0' + si_below(r, 10));
    if (digits[0] == '0') digits[0] = (char)('1' + si_below(r, 9));
    /* The value is digits * 10^e with -22 <= e <= 37 - nd. */
    e = si_range(r, -22, 37 - nd);
    point = si_range(r, 1, nd);
    /* Fraction digits lower the exponent: keep e = x - (nd - point). */
    x = e + (nd - point);
    si_put_decimal(r, p, digits, nd, point, x, 0);
}

static void si_hex(struct si_rng *r, char *buffer)
{
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    const char *set = si_below(r, 3) == 0 ? upper : lower;
    char *p = si_sign_and_space(r, buffer);
    int nd = si_range(r, 1, 20);
    int point = si_range(r, 0, nd);
    int i, x;
    *p++ = '0';
    *p++ = si_below(r, 4) == 0 ? 'X' : 'x';
    if (point == 0) *p++ = '.';
    for (i = 0; i < nd; i++) {
        if (i == point && point != 0 && point != nd) *p++ = '.';
        unsigned int d = si_below(r, 16);
        if (i == 0 && d == 0) d = 1 + si_below(r, 15);
        /* Runs of f and 0 reach the rounding boundaries. */
        if (i > 0 && si_below(r, 4) == 0) d = (i & 1) ? 15 : 0;
        *p++ = set[d];
    }
    switch (si_below(r, 4)) {
    case 0: x = si_range(r, -1160, -1000); break; /* subnormals and below */
    case 1: x = si_range(r, 950, 1030); break;    /* near and past the largest */
    default: x = si_range(r, -1100, 1030); break;
    }
    *p++ = si_below(r, 2) ? 'p' : 'P';
    if (x >= 0 && si_below(r, 3) == 0) *p++ = '+';
    p = si_put_int(p, x);
    *p = '\0';
}

/* Decimal digits (most significant first) of m * 2^k, m < 2^54, k < 80. */
static int si_integer_digits(unsigned long long m, int k, char *out)
{
    unsigned char d[48];
    int n = 0, i, j;
    while (m != 0) {
        d[n++] = (unsigned char)(m % 10);
        m /= 10;
    }
    for (j = 0; j < k; j++) {
        int carry = 0;
        for (i = 0; i < n; i++) {
            int v = d[i] * 2 + carry;
            d[i] = (unsigned char)(v % 10);
            carry = v / 10;
        }
        if (carry) d[n++] = (unsigned char)carry;
    }
    for (i = 0; i < n; i++) out[i] = (char)('0' + d[n - 1 - i]);
    return n;
}

static void si_halfway(struct si_rng *r, char *buffer)
{
    char digits[48];
    char *p = si_sign_and_space(r, buffer);
    /* A double m * 2^k (m with 53 bits, k >= 1); the half-way point above it
       is (2m + 1) * 2^(k - 1). */
    unsigned long long m = (1ull << 52) | ((((unsigned long long)si_next(r)) << 32 | si_next(r)) &
                                           ((1ull << 52) - 1));
    int k = si_range(r, 1, 79);
    int nd, i, adjust;
    if (si_below(r, 4) == 0) m = (1ull << 52) | (si_below(r, 2) ? (1ull << 52) - 1 : 0);
    nd = si_integer_digits(2 * m + 1, k - 1, digits);
    while (nd > 40) { /* keep to 40 digits: smaller exponent */
        k--;
        nd = si_integer_digits(2 * m + 1, k - 1, digits);
    }
    /* One unit of the last digit above or below, or exactly half way. */
    adjust = si_range(r, -1, 1);
    if (adjust > 0) {
        for (i = nd - 1; i >= 0 && digits[i] == '9'; i--) digits[i] = '0';
        if (i >= 0) digits[i]++;
    } else if (adjust < 0) {
        for (i = nd - 1; i >= 0 && digits[i] == '0'; i--) digits[i] = '9';
        if (i >= 0) digits[i]--;
    }
    if (si_below(r, 2)) {
        /* Scientific form: d.ddd e(nd - 1). */
        si_put_decimal(r, p, digits, nd, 1, nd - 1, 0);
    } else {
        for (i = 0; i < nd; i++) *p++ = digits[i];
        *p = '\0';
    }
}

static void strtod_input(int cls, unsigned int index, char *buffer)
{
    struct si_rng r;
    r.state = si_mix(((unsigned long long)cls << 32) ^ index ^ 0x5EED0F5754D0ull);
    switch (cls) {
    case SI_DECIMAL: si_decimal(&r, buffer); break;
    case SI_DECIMAL_SHORT: si_decimal_short(&r, buffer); break;
    case SI_HEX: si_hex(&r, buffer); break;
    default: si_halfway(&r, buffer); break;
    }
}

#endif
