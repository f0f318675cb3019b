/* Floating-point parsing: strtod's texts, end pointers and errno rules,
 * hexadecimal constants in every rounding mode, NaN payloads, texts of
 * hundreds of digits, and the narrowing of strtof, strtold and the
 * shorthands atof and atoff. */
#include <errno.h>
#include <stdlib.h>

#include "fp_rounding.h"
#include "kelto_test.h"

/* Checks strtod and its relatives by comparing the raw bits of each result, the end pointer and
   errno with stored constants. Short texts sit in tables walked by a loop, with errno set to a
   sentinel before each conversion so that "left alone" can be told from "set". The half-way texts
   are too long for a table, so they are computed: big_digits writes an exact decimal integer into
   the shared long_text, insert_point and append_exponent shape it in place, and check_long
   converts it. That order matters, since insert_point counts digits and append_exponent adds after
   the terminator's position. */
#define NO_CHANGE (-1)
/* A value that differs from ERANGE and EFAULT, so an errno still holding it after a call proves
   the call did not write errno. Zero would not tell an untouched errno from one that was cleared. */
#define SENTINEL 12345

/* The rounding field of the floating-point status and control register:
   0 to nearest, 1 toward zero, 2 upward, 3 downward. */
static unsigned long long bits_of(double d)
{
    /* The representation is compared instead of the value because == treats -0 and 0 as equal and
       no NaN as equal to itself. The tables depend on both: "-0" must give NEG, and "nan(12)" must
       give its exact payload. */
    union {
        double d;
        unsigned long long u;
    } v;
    v.d = d;
    return v.u;
}

struct fp_case {
    const char *text;
    unsigned long long want;
    int end; /* offset of the end pointer */
    /* Expected errno, or NO_CHANGE when the conversion must leave the sentinel in place. */
    int err;
};

/* Bit patterns of doubles. NEG is the sign bit alone and is or-ed onto the others: NEG | INF is
   0xFFF0000000000000, minus infinity. */
#define INF 0x7FF0000000000000ull
#define NEG 0x8000000000000000ull
#define QNAN 0x7FF8000000000000ull
/* Largest finite double, one below INF as an integer, so a wrong rounding at the top of the range
   shows up as the neighbouring pattern. */
#define DMAX 0x7FEFFFFFFFFFFFFFull

/* Decimal texts, to nearest. */
static const struct fp_case decimal_cases[] = {
    {"0", 0, 1, NO_CHANGE},
    {"-0", NEG, 2, NO_CHANGE},
    {"0.000", 0, 5, NO_CHANGE},
    {"-00.00e-5", NEG, 9, NO_CHANGE},
    {"0e99999", 0, 7, NO_CHANGE},
    {"1", 0x3FF0000000000000ull, 1, NO_CHANGE},
    {"  \t\n+1.5x", 0x3FF8000000000000ull, 8, NO_CHANGE},
    {"-.5", 0xBFE0000000000000ull, 3, NO_CHANGE},
    {"5.", 0x4014000000000000ull, 2, NO_CHANGE},
    {"0.1", 0x3FB999999999999Aull, 3, NO_CHANGE},
    {"1e", 0x3FF0000000000000ull, 1, NO_CHANGE},
    {"1e+", 0x3FF0000000000000ull, 1, NO_CHANGE},
    {"1E-x", 0x3FF0000000000000ull, 1, NO_CHANGE},
    {"1e0000000000005", 0x40F86A0000000000ull, 15, NO_CHANGE},
    {"1e123456789", INF, 11, ERANGE},  /* more than 8 digits: 19999 */
    {"1e-123456789", 0, 12, ERANGE},
    {"123.456e-2", 0x3FF3C0C1FC8F3238ull, 10, NO_CHANGE},
    {"9007199254740993", 0x4340000000000000ull, 16, NO_CHANGE},  /* tie to even */
    {"9007199254740995", 0x4340000000000002ull, 16, NO_CHANGE},
    {"1.7976931348623157e308", DMAX, 22, NO_CHANGE},
    {"1.7976931348623158e308", DMAX, 22, NO_CHANGE},
    {"-1.7976931348623159e308", NEG | INF, 23, ERANGE},
    {"1e309", INF, 5, ERANGE},
    {"1e400", INF, 5, ERANGE},
    {"1e-400", 0, 6, ERANGE},
    {"-1e-400", NEG, 7, ERANGE},
    {"2.2250738585072014e-308", 0x0010000000000000ull, 23, NO_CHANGE},
    {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFull, 23, ERANGE},
    {"2.2250738585072012e-308", 0x0010000000000000ull, 23, NO_CHANGE}, /* rounds up to normal */
    {"4.9e-324", 1, 8, ERANGE},
    {"2.4703282292062328e-324", 1, 23, ERANGE},
    {"2.4703282292062327e-324", 0, 23, ERANGE},
    {"1e-511", 0, 6, ERANGE},
    {"1e-600", 0, 6, ERANGE},
    {"123456789012345678901234567890e-330", 0x01752A64E34BA0D3ull, 35, NO_CHANGE},
    {"0.000000000000000000000000000000000000000000001e45", 0x3FF0000000000000ull, 50, NO_CHANGE},
    {"100000000000000000000000000000000000000000000e-43", 0x4024000000000000ull, 49, NO_CHANGE},
    {"", 0, 0, NO_CHANGE},
    {"   ", 0, 0, NO_CHANGE},
    {"-", 0, 0, NO_CHANGE},
    {"+", 0, 0, NO_CHANGE},
    {".", 0, 0, NO_CHANGE},
    {"-.", 0, 0, NO_CHANGE},
    {"e5", 0, 0, NO_CHANGE},
    {".e5", 0, 0, NO_CHANGE},
    {"-x", 0, 0, NO_CHANGE},  /* nothing taken: the sign is dropped */
    {"\xa0" "1", 0, 0, NO_CHANGE},
};

/* Infinity and NaN. */
static const struct fp_case special_cases[] = {
    {"inf", INF, 3, NO_CHANGE},
    {"INF", INF, 3, NO_CHANGE},
    {"-Inf", NEG | INF, 4, NO_CHANGE},
    {"infinity", INF, 8, NO_CHANGE},
    {"InFiNiTyx", INF, 8, NO_CHANGE},
    {"infinit", INF, 3, NO_CHANGE},
    {"in", 0, 0, NO_CHANGE},
    {".inf", 0, 0, NO_CHANGE},
    {"nan", QNAN, 3, NO_CHANGE},
    {"NaN", QNAN, 3, NO_CHANGE},
    {"-nan", NEG | QNAN, 4, NO_CHANGE},
    {"na", 0, 0, NO_CHANGE},
    /* Payloads: hexadecimal digits between the parentheses. */
    {"nan()", QNAN, 3, NO_CHANGE},
    {"nan(0x1)", QNAN, 3, NO_CHANGE},
    {"nan(x1)", QNAN, 3, NO_CHANGE},
    {"nan(12", QNAN, 3, NO_CHANGE},
    {"nan(12)", 0x7FF0000000000012ull, 7, NO_CHANGE},
    {"-nan(12)", 0xFFF0000000000012ull, 8, NO_CHANGE},
    {"nan(0)", 0x7FF0000000000001ull, 6, NO_CHANGE},
    {"nan(0000000000000000)", 0x7FF0000000000001ull, 21, NO_CHANGE},
    {"NAN(ABCDEF)x", 0x7FF0000000ABCDEFull, 11, NO_CHANGE},
    {"nan(123456789abcdef01)", 0x7FF456789ABCDEF0ull, 22, NO_CHANGE},
    {"nan(8000000000000)", 0x7FF8000000000000ull, 18, NO_CHANGE},
    {"nan(123456789)", 0x7FF0000123456789ull, 14, NO_CHANGE},  /* one group, aligned */
    {"nan(12 34)", 0x7FF0001200000034ull, 10, NO_CHANGE},      /* two groups, two words */
    {"nan( 5 )", 0x7FF0000000000005ull, 8, NO_CHANGE},
    /* digits past the two words are ignored and do not align the last
     * group again */
    {"nan(123456789 )", 0x7FF0000123456789ull, 15, NO_CHANGE},
    {"nan(123456789 a)", 0x7FF0000123456789ull, 16, NO_CHANGE},
    {"nan(123456789 abc)", 0x7FF0000123456789ull, 18, NO_CHANGE},
    {"nan(123456789 abc )", 0x7FF0000123456789ull, 19, NO_CHANGE},
    {"nan(12345678 9a bc)", 0x7FF456780000009Aull, 19, NO_CHANGE},
};

/* Hexadecimal constants, to nearest. */
static const struct fp_case hex_cases[] = {
    {"  -0x1.8p1", 0xC008000000000000ull, 10, NO_CHANGE},
    {"0x1p0", 0x3FF0000000000000ull, 5, NO_CHANGE},
    {"0X1P+4", 0x4030000000000000ull, 6, NO_CHANGE},
    {"0x.8", 0x3FE0000000000000ull, 4, NO_CHANGE},
    {"0x10.0p-4", 0x3FF0000000000000ull, 9, NO_CHANGE},
    {"0x0.00001p20", 0x3FF0000000000000ull, 12, NO_CHANGE},
    {"0x1.0000000000001p0", 0x3FF0000000000001ull, 19, NO_CHANGE},
    {"0x1.fffffffffffff8p0", 0x4000000000000000ull, 20, NO_CHANGE},  /* carries into 2 */
    {"0x1.00000000000008p0", 0x3FF0000000000000ull, 20, NO_CHANGE},  /* tie to even */
    {"0x1.00000000000018p0", 0x3FF0000000000002ull, 20, NO_CHANGE},
    {"0x1.000000000000080000001p0", 0x3FF0000000000001ull, 27, NO_CHANGE},
    {"0x1p", 0x3FF0000000000000ull, 3, NO_CHANGE},
    {"0x1p+", 0x3FF0000000000000ull, 3, NO_CHANGE},
    {"0x0p5", 0, 5, NO_CHANGE},
    {"-0x0.0", NEG, 6, NO_CHANGE},
    {"0x", 0, 1, NO_CHANGE},
    {"-0x", 0, 2, NO_CHANGE},  /* no number: +0 after the '0' */
    {"0xp3", 0, 1, NO_CHANGE},
    {"0x.p1", 0, 1, NO_CHANGE},
    {"0x1p-1022", 0x0010000000000000ull, 9, NO_CHANGE},
    {"0x1p-1074", 1, 9, ERANGE},       /* every subnormal result is a range error */
    {"0x.8p-1073", 1, 10, ERANGE},
    {"0x1.8p-1074", 2, 11, ERANGE},
    {"0x1p-1075", 0, 9, NO_CHANGE},    /* half the smallest: ties to zero, no errno */
    {"0x1.8p-1075", 1, 11, ERANGE},
    {"0x1.00000000000001p-1075", 1, 24, ERANGE},
    {"0x1p-1076", 0, 9, NO_CHANGE},
    {"0xd1efa9a89100e.cp-1074", 0x000D1EFA9A89100Full, 23, ERANGE},
    {"0x1.fffffffffffffp1023", DMAX, 22, NO_CHANGE},
    {"0x1.fffffffffffff7p1023", DMAX, 23, NO_CHANGE},
    {"0x1.fffffffffffff8p1023", INF, 23, ERANGE},
    {"0x1p1024", INF, 8, ERANGE},
    {"-0x1p99999999999", NEG | INF, 16, ERANGE},
    {"0x1p-99999999999", 0, 16, NO_CHANGE},
    {"0x1p000000000000000001", 0x4000000000000000ull, 22, NO_CHANGE},
};

/* Converts each text twice, with strtod and with strtod_l, and expects the same bits and errno
   from both. Only the first call has an end pointer to check. */
static void run_cases(const struct fp_case *cases, unsigned long n)
{
    for (unsigned long i = 0; i < n; i++) {
        const struct fp_case *c = &cases[i];
        /* A dummy that is not the text's address: if strtod failed to store the end pointer, the
           offset below would not match, even for texts where nothing is taken and the offset is 0. */
        char *end = (char *)1;
        kt_state.row = (long)i;
        /* Set again before every call, because an earlier case may have left ERANGE behind and a
           successful conversion does not clear it. */
        errno = SENTINEL;
        double d = strtod(c->text, &end);
        KT_EQ_HEX(bits_of(d), c->want);
        KT_EQ_INT(end - c->text, c->end);
        /* "1e309" needs ERANGE, while "1" needs the 12345 put there before the call. */
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
        /* strtod_l ignores its locale argument; a null endptr is fine. */
        errno = SENTINEL;
        KT_EQ_HEX(bits_of(strtod_l(c->text, NULL, (locale_t)0)), c->want);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
    }
    /* Outside the loop no table row is current, so the index of the last case must not stay behind
       for later checks. */
    kt_state.row = -1;
}

KT_TEST(decimal_texts) { run_cases(decimal_cases, KT_COUNT(decimal_cases)); }
KT_TEST(infinity_and_nan) { run_cases(special_cases, KT_COUNT(special_cases)); }
KT_TEST(hexadecimal_texts) { run_cases(hex_cases, KT_COUNT(hex_cases)); }

/* Hexadecimal constants round in the processor's current mode; overflow
   gives infinity in every mode. */
struct mode_case {
    const char *text;
    /* The index is the number passed to set_rounding, so the order of the four columns must not
       change. */
    unsigned long long want[4]; /* nearest, toward zero, upward, downward */
};

/* Worked example: 0x1.00000000000008p0 is 1 + 2^-53, half a unit above 1. To nearest it ties to
   the even 1, toward zero and downward drop the half, and only upward gives ...0001. With a minus
   sign upward and downward swap roles, which is why most texts appear with both signs. */
static const struct mode_case hex_mode_cases[] = {
    {"0x1.00000000000008p0",
     {0x3FF0000000000000ull, 0x3FF0000000000000ull, 0x3FF0000000000001ull, 0x3FF0000000000000ull}},
    {"-0x1.00000000000008p0",
     {0xBFF0000000000000ull, 0xBFF0000000000000ull, 0xBFF0000000000000ull, 0xBFF0000000000001ull}},
    {"0x1.00000000000018p0",
     {0x3FF0000000000002ull, 0x3FF0000000000001ull, 0x3FF0000000000002ull, 0x3FF0000000000001ull}},
    {"0x1.fffffffffffff8p0",
     {0x4000000000000000ull, 0x3FFFFFFFFFFFFFFFull, 0x4000000000000000ull, 0x3FFFFFFFFFFFFFFFull}},
    {"0x1.8p-1074", {2, 1, 2, 1}},
    {"-0x1.8p-1074", {NEG | 2, NEG | 1, NEG | 1, NEG | 2}},
    {"0x1p-1075", {0, 0, 1, 0}},
    {"-0x1p-1075", {NEG, NEG, NEG, NEG | 1}},
    {"0x1p-1200", {0, 0, 1, 0}},
    {"0x1.fffffffffffff8p1023", {INF, DMAX, INF, DMAX}},
    {"-0x1.fffffffffffff8p1023", {NEG | INF, NEG | DMAX, NEG | DMAX, NEG | INF}},
    {"0x1p1024", {INF, INF, INF, INF}},
    {"-0x1p1024", {NEG | INF, NEG | INF, NEG | INF, NEG | INF}},
};

KT_TEST(hexadecimal_rounding_modes)
{
    KT_FOR_CASES(i, hex_mode_cases)
    {
        const struct mode_case *c = &hex_mode_cases[i];
        for (int mode = 0; mode < 4; mode++) {
            /* Starts null and is dereferenced after the call, so strtod must have stored it; each
               of these texts has to be consumed to its terminator. */
            char *end = 0;
            errno = SENTINEL;
            set_rounding(mode);
            double d = strtod(c->text, &end);
            /* Saved before the mode is switched back, so that nothing done in between can alter
               the errno being tested. */
            int err = errno;
            /* Back to nearest before the checks, so that only the conversion itself runs in the
               mode under test. */
            set_rounding(0);
            KT_EQ_HEX(bits_of(d), c->want[mode]);
            KT_CHECK(*end == '\0');
            /* ERANGE exactly for infinite and subnormal results. */
            unsigned long long mag = c->want[mode] & ~NEG;
            /* Derived from the expected bits, so one text may need ERANGE in one mode and not in
               another. 0x1p-1075 gives 1 upward, a subnormal, hence ERANGE, but 0 in the other
               modes, where errno stays. 0x1.fffffffffffff8p1023 toward zero gives DMAX and also
               leaves errno alone. */
            int want_err = mag == INF || (mag != 0 && mag < 0x0010000000000000ull);
            KT_EQ_INT(err, want_err ? ERANGE : SENTINEL);
        }
    }
}

/* Decimal digits of m * 2^twos * 5^fives, most significant first. */
static int big_digits(unsigned long long m, int twos, int fives, char *out)
{
    /* One decimal digit per byte, least significant first, so a carry is appended at the end. The
       product must stay within 1200 digits; the longest one built here has fewer than 800. The
       array is reused by every call, but n restarts at 0, so old digits are never read. */
    static unsigned char d[1200];
    int n = 0;
    /* For m = 0 no digit is produced and the result is an empty string with length 0, not "0". */
    while (m != 0) {
        d[n++] = (unsigned char)(m % 10);
        m /= 10;
    }
    /* Multiplies by one factor at a time, the twos first. Example with m = 25 and one five: the
       digits 5,2 become 5 (carry 2), then 2*5 + 2 = 12 gives 2 (carry 1), and the carry is
       appended: 5,2,1, written out as "125". */
    for (int step = 0; step < twos + fives; step++) {
        int factor = step < twos ? 2 : 5, carry = 0;
        for (int i = 0; i < n; i++) {
            int v = d[i] * factor + carry;
            d[i] = (unsigned char)(v % 10);
            carry = v / 10;
        }
        /* The largest step is 9*5 + 4 = 49, so the carry is at most 4 and the number grows by at
           most one digit per factor. */
        while (carry) {
            d[n++] = (unsigned char)(carry % 10);
            carry /= 10;
        }
    }
    /* Reverses into reading order. The returned count excludes the terminator, so out[n - 1] is
       the last digit, which callers edit directly. */
    for (int i = 0; i < n; i++) out[i] = (char)('0' + d[n - 1 - i]);
    out[n] = '\0';
    return n;
}

/* Working buffer for one long text at a time. Each big_digits call overwrites it from the start,
   so a text has to be checked before the next is built. */
static char long_text[2400];

static void check_long(const char *what, unsigned long long want, int err)
{
    char *end = 0;
    errno = SENTINEL;
    double d = strtod(long_text, &end);
    /* Names the failing text, as there is no row index here. The note appears for a wrong value or
       end pointer; a wrong errno alone is reported without it. */
    if (bits_of(d) != want || *end != '\0') kt_note(what);
    KT_EQ_HEX(bits_of(d), want);
    KT_CHECK(*end == '\0');
    KT_EQ_INT(errno, err == NO_CHANGE ? SENTINEL : err);
}

/* Appends the decimal exponent e to long_text. */
static void append_exponent(int e)
{
    char *p = long_text;
    char tmp[12];
    int n = 0;
    /* The magnitude is handled as unsigned, with the sign written separately. */
    unsigned u = e < 0 ? (unsigned)-e : (unsigned)e;
    while (*p) p++;
    *p++ = 'e';
    if (e < 0) *p++ = '-';
    /* The loop body runs at least once, so an exponent of 0 is written as "e0". Digits come out
       lowest first and are then copied backwards: -1075 is collected as 5, 7, 0, 1 and appended as
       "e-1075". */
    do {
        tmp[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    while (n) *p++ = tmp[--n];
    *p = '\0';
}

/* Puts a decimal point before digit k of long_text's n digits (k = 0:
   "0." in front). */
static void insert_point(int n, int k)
{
    /* Number of characters to make room for: "0." or just ".". */
    int lead = k == 0 ? 2 : 1;
    /* Starts at n so that the terminator moves too, and runs downward so that no character is
       overwritten before it is copied. "123" with k = 1 becomes "1.23", with k = 0 "0.123". Any
       exponent must be appended afterwards, since n covers digits only. */
    for (int i = n; i >= k; i--) long_text[i + lead] = long_text[i];
    if (k == 0) {
        long_text[0] = '0';
        long_text[1] = '.';
    } else {
        long_text[k] = '.';
    }
}

/* Texts of hundreds of significant digits exactly at, just above and just
   below the half-way points that decide the rounding. */
KT_TEST(long_texts_round_correctly)
{
    /* 1 + 2^-53 = (2^53 + 1) * 5^53 * 10^-53: half way between 1 and the
       next double. 800 significant digits in all. */
    int n = big_digits((1ull << 53) + 1, 0, 53, long_text);
    /* Zeros after the last digit do not change the value once the point is fixed behind the first
       digit, but the text is still an exact tie at its 800th digit. */
    for (int i = n; i < 800; i++) long_text[i] = '0';
    long_text[800] = '\0';
    insert_point(800, 1);
    append_exponent(0);
    check_long("1 + 2^-53 exactly: ties to even", 0x3FF0000000000000ull, NO_CHANGE);
    /* The point moved the digits up by one, so index 800 now holds the last of the 800 digits,
       just before "e0". Making it 1 lifts the value off the tie by 10^-799, which a parser that
       drops late digits would miss. */
    long_text[800] = '1';
    check_long("1 + 2^-53 and a little", 0x3FF0000000000001ull, NO_CHANGE);
    n = big_digits((1ull << 53) + 1, 0, 53, long_text);
    /* An odd multiple of 5 ends in 5, so replacing that digit by 4 and continuing with nines gives
       ...4999..., just below the tie. */
    long_text[n - 1] = '4';
    for (int i = n; i < 800; i++) long_text[i] = '9';
    long_text[800] = '\0';
    /* Each added nine makes the integer ten times larger, so the exponent falls by the same count.
       Here n is 54, giving -53 - 746 = -799. */
    append_exponent(-53 - (800 - n));
    check_long("1 + 2^-53 less a little", 0x3FF0000000000000ull, NO_CHANGE);

    /* 2^-1075 = 5^1075 * 10^-1075 (752 digits): half the smallest
       subnormal, ties to zero. */
    n = big_digits(1, 0, 1075, long_text);
    /* The digits form an integer without a point, so the exponent is simply that of the power of
       ten. */
    append_exponent(-1075);
    check_long("2^-1075 exactly: zero", 0, ERANGE);
    n = big_digits(1, 0, 1075, long_text);
    /* Written over the terminator as one more digit, which needs the exponent one lower: the value
       is 2^-1075 + 10^-1076. */
    long_text[n] = '1';
    long_text[n + 1] = '\0';
    append_exponent(-1076);
    check_long("2^-1075 and a little: the smallest subnormal", 1, ERANGE);
    /* 3 * 2^-1075 lies half way between 1 and 2 units: even is 2. */
    n = big_digits(3, 0, 1075, long_text);
    insert_point(n, 0);
    /* With "0." in front the digits count as integer * 10^-n, so n is added back: 752 digits give
       an exponent of -323. */
    append_exponent(n - 1075);
    check_long("0.ddd form of 3 * 2^-1075: two units", 2, ERANGE);
    n = big_digits(3, 0, 1075, long_text);
    insert_point(n, 300);
    /* Only the n - 300 digits behind the point are made up for here: 752 - 300 - 1075 = -623. */
    append_exponent(n - 300 - 1075);
    check_long("point inside the digits of 3 * 2^-1075", 2, ERANGE);
    /* 5 * 2^-1075: half way between 2 and 3 units: even is 2. */
    n = big_digits(5, 0, 1075, long_text);
    append_exponent(-1075);
    check_long("5 * 2^-1075: two units", 2, ERANGE);

    /* 2^-1022 - 2^-1075: half way between the largest subnormal and the
       smallest normal, which is even. */
    n = big_digits((1ull << 53) - 1, 0, 1075, long_text);
    /* The tie rounds up into the normal range, so errno must stay unchanged although the exact
       value lies below the smallest normal. */
    append_exponent(-1075);
    check_long("largest subnormal + half a unit: the smallest normal", 0x0010000000000000ull,
               NO_CHANGE);

    /* 2^1024 - 2^970 = (2^54 - 1) * 2^970: half way between the largest
       double and 2^1024, which is even: overflow. One less: the largest. */
    n = big_digits((1ull << 54) - 1, 970, 0, long_text);
    /* A plain integer of 309 digits, with neither point nor exponent. */
    check_long("largest + half a unit: overflow", INF, ERANGE);
    /* Subtracts one in decimal, borrowing through trailing zeros as in 200 to 199. Since 2^54 - 1
       is no multiple of 5, the last digit here is not 0 and the first pass already ends the loop. */
    for (int i = n - 1; i >= 0; i--) {
        if (long_text[i] != '0') {
            long_text[i]--;
            break;
        }
        long_text[i] = '9';
    }
    check_long("largest + half a unit - 1: the largest", DMAX, NO_CHANGE);
}

/* Sends each text through strtof, strtof_l and atoff, which must agree in bits and errno. 1e39 and
   1e-40 are ordinary normal doubles, so their ERANGE has to come from the step down to float, not
   from parsing. */
KT_TEST(strtof_narrowing)
{
    static const struct {
        const char *text;
        unsigned int want;
        int err;
    } cases[] = {
        {"1.5", 0x3FC00000u, NO_CHANGE},
        {"-0", 0x80000000u, NO_CHANGE},
        {"0.1", 0x3DCCCCCDu, NO_CHANGE},
        {"3.4028235e38", 0x7F7FFFFFu, NO_CHANGE},
        {"3.5e38", 0x7F800000u, ERANGE},
        {"1e39", 0x7F800000u, ERANGE},
        {"-1e39", 0xFF800000u, ERANGE},
        {"1e400", 0x7F800000u, ERANGE},   /* errno from the double parse */
        {"inf", 0x7F800000u, NO_CHANGE},
        {"1.17549435e-38", 0x00800000u, NO_CHANGE},
        {"1e-40", 0x000116C2u, ERANGE},   /* float subnormal */
        {"1e-46", 0, ERANGE},
        {"1.4e-45", 1, ERANGE},
        {"nan", 0x7FC00000u, NO_CHANGE},
        {"-nan", 0xFFC00000u, NO_CHANGE},
        {"nan(12)", 0x7FC00000u, NO_CHANGE},  /* the payload is not carried */
        {"0x1.fffffep127", 0x7F7FFFFFu, NO_CHANGE},
    };
    KT_FOR_CASES(i, cases)
    {
        char *end = 0;
        errno = SENTINEL;
        KT_EQ_FBITS(strtof(cases[i].text, &end), cases[i].want);
        KT_CHECK(*end == '\0');
        KT_EQ_INT(errno, cases[i].err == NO_CHANGE ? SENTINEL : cases[i].err);
        errno = SENTINEL;
        KT_EQ_FBITS(strtof_l(cases[i].text, NULL, (locale_t)0), cases[i].want);
        KT_EQ_INT(errno, cases[i].err == NO_CHANGE ? SENTINEL : cases[i].err);
        errno = SENTINEL;
        KT_EQ_FBITS(atoff(cases[i].text), cases[i].want);
        KT_EQ_INT(errno, cases[i].err == NO_CHANGE ? SENTINEL : cases[i].err);
    }
    char *end = 0;
    /* Nothing can be converted: the result is +0 and the end pointer goes back to the start of the
       text. */
    KT_EQ_FBITS(strtof("x", &end), 0);
    KT_EQ_STR(end, "x");
}

/* long double is double: strtold converts as strtod, and refuses a null
   text without touching the end pointer. */
KT_TEST(strtold_and_atof)
{
    static const struct fp_case cases[] = {
        {"1e64", 0x4D384F03E93FF9F5ull, 4, NO_CHANGE},
        {"-1e-400", NEG, 7, ERANGE},
        {"5.", 0x4014000000000000ull, 2, NO_CHANGE},
        {".", 0, 0, NO_CHANGE},
        {"-", 0, 0, NO_CHANGE},
        {"0.1", 0x3FB999999999999Aull, 3, NO_CHANGE},
        {"1.5e-307", 0x003AF72442612914ull, 8, NO_CHANGE},
        {"1e-310", 0x000012688B70E62Bull, 6, ERANGE},
        {"0x10", 0x4030000000000000ull, 4, NO_CHANGE},
        {"inf", INF, 3, NO_CHANGE},
    };
    KT_FOR_CASES(i, cases)
    {
        char *end = 0;
        errno = SENTINEL;
        long double v = strtold(cases[i].text, &end);
        /* The cast loses nothing, because long double has the format of double here. */
        KT_EQ_HEX(bits_of((double)v), cases[i].want);
        KT_EQ_INT(end - cases[i].text, cases[i].end);
        KT_EQ_INT(errno, cases[i].err == NO_CHANGE ? SENTINEL : cases[i].err);
        errno = SENTINEL;
        /* atof has no end pointer, so only its value and errno can be compared; it must set ERANGE
           just as strtold does. */
        KT_EQ_HEX(bits_of(atof(cases[i].text)), cases[i].want);
        KT_EQ_INT(errno, cases[i].err == NO_CHANGE ? SENTINEL : cases[i].err);
    }

    /* A recognisable non-null dummy, compared again after the call to prove that it was not
       written. */
    char *end = (char *)1;
    /* Zero is enough as a starting value here, since the call must set EFAULT and the check is for
       that exact code. */
    errno = 0;
    KT_EQ_HEX(bits_of((double)strtold(NULL, &end)), 0);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(end, (char *)1);
    errno = 0;
    KT_EQ_HEX(bits_of(atof(NULL)), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    /* The float shorthand must refuse a null text in the same way: +0 and EFAULT. */
    KT_EQ_FBITS(atoff(NULL), 0);
    KT_EQ_INT(errno, EFAULT);
}

KT_MAIN(decimal_texts, infinity_and_nan, hexadecimal_texts, hexadecimal_rounding_modes,
        long_texts_round_correctly, strtof_narrowing, strtold_and_atof)
