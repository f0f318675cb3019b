/* Rounding to integral values: ceil, floor, trunc, round, roundeven, rint
 * and nearbyint in double and float (and the long double slots), and the
 * integer forms lrint, llrint, lround, llround. Special values with exact
 * bits and flags, and a sweep checked against the compiler's own integer
 * conversions. */
#include <ieeefp.h>
#include <math.h>

#include "math2_support.h"

/* Results of ceil, floor, trunc, round, roundeven and rint (to nearest). */
struct dround {
    u64 x;
    /* round_ takes a half away from zero; even_ and rint_ take it to the even neighbour and agree
       in every row, because rint runs in round-to-nearest here. 2.5 gives 3, 2 and 2. */
    u64 ceil_, floor_, trunc_, round_, even_, rint_;
};

#define P0 0x0000000000000000ull
#define N0 0x8000000000000000ull
#define P1 0x3FF0000000000000ull
#define N1 0xBFF0000000000000ull
#define P2 0x4000000000000000ull
#define N2 0xC000000000000000ull
#define P3 0x4008000000000000ull
#define N3 0xC008000000000000ull

/* For -0.5, ceil, trunc, roundeven and rint must give -0, not +0, while floor and round give -1.
   0.49999999999999994 must round to 0, although adding 0.5 to it in double already yields 1.0. In
   the carry row, 2^21 + 2 - 2^-31, the low word is all ones, so rounding up has to reach into the
   high word. */
static const struct dround dcases[] = {
    {P0, P0, P0, P0, P0, P0, P0},
    {N0, N0, N0, N0, N0, N0, N0},
    {0x3FE0000000000000ull, P1, P0, P0, P1, P0, P0},         /* 0.5 */
    {0xBFE0000000000000ull, N0, N1, N0, N1, N0, N0},         /* -0.5 */
    {0x3FF8000000000000ull, P2, P1, P1, P2, P2, P2},         /* 1.5 */
    {0x4004000000000000ull, P3, P2, P2, P3, P2, P2},         /* 2.5 */
    {0xC004000000000000ull, N2, N3, N2, N3, N2, N2},         /* -2.5 */
    {0xBFE6666666666666ull, N0, N1, N0, N1, N1, N1},         /* -0.7 */
    {0x3FDFFFFFFFFFFFFFull, P1, P0, P0, P0, P0, P0},         /* 0.49999999999999994 */
    {0x3FE0000000000001ull, P1, P0, P0, P1, P1, P1},         /* just above one half */
    {P2, P2, P2, P2, P2, P2, P2},                            /* integral: no flag */
    {0x0000000000000001ull, P1, P0, P0, P0, P0, P0},         /* smallest subnormal */
    {0x8000000000000001ull, N0, N1, N0, N0, N0, N0},
    {0x4130000080000000ull, 0x4130000100000000ull, 0x4130000000000000ull, 0x4130000000000000ull,
     0x4130000100000000ull, 0x4130000000000000ull, 0x4130000000000000ull},   /* 2^20 + 0.5 */
    {0x41400000FFFFFFFFull, 0x4140000100000000ull, 0x4140000080000000ull, 0x4140000080000000ull,
     0x4140000100000000ull, 0x4140000100000000ull, 0x4140000100000000ull},   /* carry into the high word */
    {0x4320000000000001ull, 0x4320000000000002ull, 0x4320000000000000ull, 0x4320000000000000ull,
     0x4320000000000002ull, 0x4320000000000000ull, 0x4320000000000000ull},   /* 2^51 + 0.5 */
    {0xC320000000000003ull, 0xC320000000000002ull, 0xC320000000000004ull, 0xC320000000000002ull,
     0xC320000000000004ull, 0xC320000000000004ull, 0xC320000000000004ull},   /* -(2^51 + 1.5) */
    {0x432FFFFFFFFFFFFFull, 0x4330000000000000ull, 0x432FFFFFFFFFFFFEull, 0x432FFFFFFFFFFFFEull,
     0x4330000000000000ull, 0x4330000000000000ull, 0x4330000000000000ull},   /* 2^52 - 0.5 */
    {0x4330000000000001ull, 0x4330000000000001ull, 0x4330000000000001ull, 0x4330000000000001ull,
     0x4330000000000001ull, 0x4330000000000001ull, 0x4330000000000001ull},   /* 2^52 + 1 */
    {0x7E37E43C8800759Cull, 0x7E37E43C8800759Cull, 0x7E37E43C8800759Cull, 0x7E37E43C8800759Cull,
     0x7E37E43C8800759Cull, 0x7E37E43C8800759Cull, 0x7E37E43C8800759Cull},   /* 1e300 */
    {0x7FF0000000000000ull, 0x7FF0000000000000ull, 0x7FF0000000000000ull, 0x7FF0000000000000ull,
     0x7FF0000000000000ull, 0x7FF0000000000000ull, 0x7FF0000000000000ull},
    {0xFFF0000000000000ull, 0xFFF0000000000000ull, 0xFFF0000000000000ull, 0xFFF0000000000000ull,
     0xFFF0000000000000ull, 0xFFF0000000000000ull, 0xFFF0000000000000ull},
    {0x7FF8000000000123ull, 0x7FF8000000000123ull, 0x7FF8000000000123ull, 0x7FF8000000000123ull,
     0x7FF8000000000123ull, 0x7FF8000000000123ull, 0x7FF8000000000123ull},   /* quiet NaN */
    {0x7FF0000000000001ull, 0x7FF8000000000001ull, 0x7FF8000000000001ull, 0x7FF8000000000001ull,
     0x7FF8000000000001ull, 0x7FF8000000000001ull, 0x7FF8000000000001ull},   /* signalling: quieted */
};

/* The flags a case must raise: invalid for a signalling NaN, inexact when a
 * finite value changes (none from roundeven, which works on the bits). */
static int expected_flags(u64 x, u64 result, int is_roundeven)
{
    /* Without the sign bit the encodings order as finite, infinity, NaN, so integer comparisons
       with the infinity pattern sort the argument out. A floating comparison of a signalling NaN
       would raise invalid by itself. */
    u64 mag = x & 0x7FFFFFFFFFFFFFFFull;
    /* Bit 51 is the quiet bit: a quiet NaN passes through with no flag. This test comes before the
       roundeven exemption, so a signalling NaN must raise invalid there too. */
    if (mag > 0x7FF0000000000000ull)
        return (x & 0x0008000000000000ull) ? 0 : FX_INV;
    if (mag == 0x7FF0000000000000ull || x == result || is_roundeven)
        return 0;
    return FX_IMP;
}

typedef double (*dfn)(double);
typedef long double (*lfn)(long double);
typedef float (*ffn)(float);

/* The functions through pointers, so that no compiler built-in stands in
 * for the library's code. */
static dfn volatile d_ceil = ceil, d_floor = floor, d_trunc = trunc, d_round = round,
                    d_even = roundeven, d_rint = rint, d_nearby = nearbyint;
static lfn volatile l_ceil = ceill, l_floor = floorl, l_trunc = truncl, l_round = roundl,
                    l_even = roundevenl, l_rint = rintl, l_nearby = nearbyintl;
static ffn volatile f_ceil = ceilf, f_floor = floorf, f_trunc = truncf, f_round = roundf,
                    f_even = roundevenf, f_rint = rintf, f_nearby = nearbyintf;

/* Uses x and i of the enclosing loop. The flags are read before the long double form is called, so
   only the double function is held to them. fn == d_even compares function pointers to find
   roundeven, whose rows expect no inexact. */
#define CHECK_D(fn, lfn_, field)                                                                   \
    do {                                                                                           \
        flags_clear();                                                                             \
        KT_EQ_DBITS(fn(x), dcases[i].field);                                                       \
        KT_EQ_INT(flags_get(), expected_flags(dcases[i].x, dcases[i].field, fn == d_even));        \
        KT_EQ_DBITS((double)lfn_(x), dcases[i].field);                                             \
    } while (0)

KT_TEST(double_specials)
{
    KT_FOR_CASES(i, dcases) {
        double x = opq(dfrom(dcases[i].x));
        CHECK_D(d_ceil, l_ceil, ceil_);
        CHECK_D(d_floor, l_floor, floor_);
        CHECK_D(d_trunc, l_trunc, trunc_);
        CHECK_D(d_round, l_round, round_);
        CHECK_D(d_even, l_even, even_);
        CHECK_D(d_rint, l_rint, rint_);
        /* nearbyint: the same value, and no flag at all. */
        flags_clear();
        /* Both calls fall between the clearing and the reading of the flags, so nearbyintl must be
           silent as well. That includes the signalling NaN row, for which the six functions above
           have to raise invalid. */
        KT_EQ_DBITS(d_nearby(x), dcases[i].rint_);
        KT_EQ_DBITS((double)l_nearby(x), dcases[i].rint_);
        KT_EQ_INT(flags_get(), 0);
    }
}

struct fround {
    u32 x;
    u32 ceil_, floor_, trunc_, round_, even_, rint_;
};

/* From 2^23 on a float has no fraction bits, so 2^23 + 1 comes back unchanged. Just below,
   8388607.5 goes to 8388608 under both tie rules, while 2^22 + 0.5 goes up for round and down to
   the even 2^22 for roundeven and rint. */
static const struct fround fcases[] = {
    {0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u},
    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0x3F000000u, 0x3F800000u, 0x00000000u, 0x00000000u, 0x3F800000u, 0x00000000u, 0x00000000u}, /* 0.5 */
    {0xBF000000u, 0x80000000u, 0xBF800000u, 0x80000000u, 0xBF800000u, 0x80000000u, 0x80000000u}, /* -0.5 */
    {0x40200000u, 0x40400000u, 0x40000000u, 0x40000000u, 0x40400000u, 0x40000000u, 0x40000000u}, /* 2.5 */
    {0xC0200000u, 0xC0000000u, 0xC0400000u, 0xC0000000u, 0xC0400000u, 0xC0000000u, 0xC0000000u}, /* -2.5 */
    {0x3EFFFFFFu, 0x3F800000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u}, /* below 1/2 */
    {0x00000001u, 0x3F800000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u},
    {0x80000001u, 0x80000000u, 0xBF800000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0x4B000001u, 0x4B000001u, 0x4B000001u, 0x4B000001u, 0x4B000001u, 0x4B000001u, 0x4B000001u}, /* 2^23 + 1 */
    {0x4AFFFFFFu, 0x4B000000u, 0x4AFFFFFEu, 0x4AFFFFFEu, 0x4B000000u, 0x4B000000u, 0x4B000000u}, /* 2^23 - 0.5 */
    {0x4A800001u, 0x4A800002u, 0x4A800000u, 0x4A800000u, 0x4A800002u, 0x4A800000u, 0x4A800000u}, /* 2^22 + 0.5 */
    {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
    {0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u},
    {0x7FC00007u, 0x7FC00007u, 0x7FC00007u, 0x7FC00007u, 0x7FC00007u, 0x7FC00007u, 0x7FC00007u},
};

/* Only inexact is looked at: it is expected where the result bits differ from the argument and the
   function is not roundevenf. Infinities and the quiet NaN map to themselves, so they expect none. */
#define CHECK_F(fn, field)                                                                         \
    do {                                                                                           \
        flags_clear();                                                                             \
        KT_EQ_FBITS(fn(x), fcases[i].field);                                                       \
        KT_EQ_INT(flags_get() & FX_IMP, (fcases[i].x != fcases[i].field && fn != f_even) ? FX_IMP : 0); \
    } while (0)

KT_TEST(float_specials)
{
    KT_FOR_CASES(i, fcases) {
        float x = opqf(ffrom(fcases[i].x));
        CHECK_F(f_ceil, ceil_);
        CHECK_F(f_floor, floor_);
        CHECK_F(f_trunc, trunc_);
        CHECK_F(f_round, round_);
        CHECK_F(f_even, even_);
        CHECK_F(f_rint, rint_);
        flags_clear();
        KT_EQ_FBITS(f_nearby(x), fcases[i].rint_);
        KT_EQ_INT(flags_get(), 0);
    }
}

/* A signalling float NaN becomes quiet with invalid, as in double; roundf
 * returns a non-finite argument as it is. */
KT_TEST(float_signalling_nan)
{
    float s = opqf(ffrom(0x7F800001u));
    /* roundf is not in the list because its result differs: the others set the quiet bit
       0x00400000 and keep the payload, which turns 0x7F800001 into 0x7FC00001. */
    ffn fns[] = {f_ceil, f_floor, f_trunc, f_even, f_rint};
    for (unsigned k = 0; k < sizeof fns / sizeof fns[0]; k++) {
        flags_clear();
        KT_EQ_FBITS(fns[k](s), 0x7FC00001u);
        KT_EQ_INT(flags_get(), FX_INV);
    }
    flags_clear();
    KT_EQ_FBITS(f_round(s), 0x7F800001u);
    KT_EQ_INT(flags_get(), 0);
}

/* ------------------------------------------------------------------------
 * The integer forms. */

struct iround {
    u64 x;
    long long want;
    int flags; /* FX_* the call raises, in round-to-nearest */
};

/* The expected limits are those of a 32-bit long. The range applies to the rounded value:
   2147483647.4 is above the maximum but rounds to it, so it is only inexact, whereas 3.0e10 gives
   the maximum with invalid. A NaN gives the minimum. */
static const struct iround lrint_cases[] = {
    {0x400C000000000000ull, 4, FX_IMP},             /* 3.5 */
    {0x4004000000000000ull, 2, FX_IMP},             /* 2.5 */
    {0xC00C000000000000ull, -4, FX_IMP},            /* -3.5 */
    {0x4008000000000000ull, 3, 0},                  /* 3.0 */
    {0x41DFFFFFFFD9999Aull, 2147483647, FX_IMP},    /* 2147483647.4 */
    {0xC1E0000000000000ull, -2147483647 - 1, 0},    /* -2^31 */
    {0x421BF08EB0000000ull, 2147483647, FX_INV},    /* 3.0e10: invalid reports no inexact */
    {0xC21BF08EB0000000ull, -2147483647 - 1, FX_INV},
    {0x7FF8000000000000ull, -2147483647 - 1, FX_INV},
    {0x7FF0000000000000ull, 2147483647, FX_INV},
};

/* At 2^62 doubles are 2^10 apart, so the 0x100 in the low bits adds 2^18; the value is integral
   and raises nothing. */
static const struct iround llrint_cases[] = {
    {0x400C000000000000ull, 4, FX_IMP},
    {0xC004000000000000ull, -2, FX_IMP},            /* -2.5 */
    {0x3FD3333333333333ull, 0, FX_IMP},             /* 0.3 */
    {0xBFE6666666666666ull, -1, FX_IMP},            /* -0.7 */
    {0x4330000000000001ull, 4503599627370497ll, 0}, /* 2^52 + 1 */
    {0x432FFFFFFFFFFFFFull, 4503599627370496ll, FX_IMP}, /* 2^52 - 0.5 */
    {0x4320000000000003ull, 2251799813685250ll, FX_IMP}, /* 2^51 + 1.5 */
    {0x43D0000000000100ull, 4611686018427650048ll, 0},   /* 2^62 + 2^18 */
    {0xC3DFFFFFFFFFFFFFull, -9223372036854774784ll, 0},  /* -(2^63 - 2^10) */
    {0x4130000080000000ull, 1048576, FX_IMP},       /* 2^20 + 0.5 */
};

/* Unlike lrint, a fraction that is rounded off raises nothing here: -2.5 gives -3 with no flag.
   Invalid is expected only for the NaN and for the result outside long. */
static const struct iround lround_cases[] = {
    {0xC004000000000000ull, -3, 0},                 /* -2.5 */
    {0x3FDF5C28F5C28F5Cull, 0, 0},                  /* 0.49 */
    {0x3FE0000000000000ull, 1, 0},                  /* 0.5 */
    {0xBFE0000000000000ull, -1, 0},
    {0x3FDFFFFFFFFFFFFFull, 0, 0},
    {0x4130000080000000ull, 1048577, 0},            /* 2^20 + 0.5 */
    {0x41DFFFFFFFD9999Aull, 2147483647, 0},         /* 2147483647.4 */
    {0x41E65A0BC0000000ull, 2147483647, FX_INV},    /* 3.0e9 */
    {0x7FF8000000000000ull, -2147483647 - 1, FX_INV},
};

/* 4294967295.5 rounds up to 2^32, so the carry leaves a full low word and enters the high one. */
static const struct iround llround_cases[] = {
    {0x41EFFFFFFFF00000ull, 4294967296ll, 0},       /* 4294967295.5: the half carries */
    {0xC32FFFFFFFFFFFFFull, -4503599627370496ll, 0}, /* -(2^52 - 0.5) */
    {0x43D0000000000000ull, 4611686018427387904ll, 0}, /* 2^62 */
    {0xC004000000000000ull, -3, 0},
    {0x3FE0000000000000ull, 1, 0},
    {0x4330000000000001ull, 4503599627370497ll, 0},
    {0x43E158E460913D00ull, 9223372036854775807ll, FX_INV}, /* 1e19 */
};

/* long and long long are distinct types even where they have the same width, and a call through a
   pointer of the wrong function type is undefined. Hence two pointer types and two check loops. */
typedef long (*lfun)(double);
typedef long long (*llfun)(double);
static lfun volatile p_lrint = lrint, p_lround = lround;
static llfun volatile p_llrint = llrint, p_llround = llround;

/* The loop condition stores i in kt_state.row before comparing it with n, so the row is recorded
   ahead of every check. When the loop ends row equals n, and the -1 takes that back. */
static void check_long(const struct iround *c, unsigned long n, lfun f)
{
    for (unsigned long i = 0; (kt_state.row = (long)i) < (long)n; i++) {
        flags_clear();
        KT_EQ_INT(f(opq(dfrom(c[i].x))), c[i].want);
        KT_EQ_INT(flags_get(), c[i].flags);
    }
    kt_state.row = -1;
}

static void check_long_long(const struct iround *c, unsigned long n, llfun f)
{
    for (unsigned long i = 0; (kt_state.row = (long)i) < (long)n; i++) {
        flags_clear();
        KT_EQ_INT(f(opq(dfrom(c[i].x))), c[i].want);
        KT_EQ_INT(flags_get(), c[i].flags);
    }
    kt_state.row = -1;
}

KT_TEST(lrint_values)
{
    check_long(lrint_cases, KT_COUNT(lrint_cases), p_lrint);
}
KT_TEST(llrint_values)
{
    check_long_long(llrint_cases, KT_COUNT(llrint_cases), p_llrint);
}
KT_TEST(lround_values)
{
    check_long(lround_cases, KT_COUNT(lround_cases), p_lround);
}
KT_TEST(llround_values)
{
    check_long_long(llround_cases, KT_COUNT(llround_cases), p_llround);
}

KT_TEST(float_integer_forms)
{
    flags_clear();
    KT_EQ_INT(lrintf(opqf(3.5f)), 4);
    KT_EQ_INT(flags_get(), FX_IMP);
    flags_clear();
    KT_EQ_INT(lrintf(opqf(3.0e10f)), 2147483647);
    KT_EQ_INT(flags_get(), FX_INV);
    flags_clear();
    KT_EQ_INT(llrintf(opqf(-2.5f)), -2);
    KT_EQ_INT(llrintf(opqf(16777215.0f)), 16777215);
    /* 1.0e18f is not 10^18: floats are 2^36 apart there, the nearest one is 999999984306749440,
       and the conversion must return exactly that. */
    KT_EQ_INT(llrintf(opqf(1.0e18f)), 999999984306749440ll);
    KT_EQ_INT(lroundf(opqf(-2.5f)), -3);
    KT_EQ_INT(lroundf(opqf(0.49f)), 0);
    /* 8388607.5 is the largest float with a fraction, and its half goes away from zero to 2^23. */
    KT_EQ_INT(lroundf(opqf(8388607.5f)), 8388608);
    KT_EQ_INT(lroundf(opqf(1.0e9f)), 1000000000);
    flags_clear();
    KT_EQ_INT(lroundf(opqf(3.0e9f)), 2147483647);
    KT_EQ_INT(flags_get(), FX_INV);
    KT_EQ_INT(llroundf(opqf(-0.5f)), -1);
    KT_EQ_INT(llroundf(opqf(1.0e18f)), 999999984306749440ll);
    /* long double slots */
    KT_EQ_INT(lrintl(opq(2.5)), 2);
    KT_EQ_INT(llrintl(opq(-3.5)), -4);
    KT_EQ_INT(lroundl(opq(2.5)), 3);
    KT_EQ_INT(llroundl(opq(-2.5)), -3);
}

/* lrint and llrint put back the caller's rounding mode and trap enables,
 * and add the flags they raised to the caller's. */
KT_TEST(integer_rounding_environment)
{
    flags_clear();
    volatile double r = 1.0 / opq(0.0); /* the caller's own flag: division by zero */
    (void)r;
    fpsetround(FP_RP);
    /* A mask other than 0 is needed to see it put back. Underflow is not among the flags expected
       from the calls below, so enabling its trap does not interrupt them. */
    fpsetmask(FP_X_UFL);
    /* 3.2 gives 4 only if the caller's upward mode is in force; to nearest it would be 3. */
    KT_EQ_INT(lrint(opq(3.2)), 4);
    KT_EQ_INT(fpgetround(), FP_RP);
    KT_EQ_INT(fpgetmask(), FP_X_UFL);
    KT_EQ_INT(flags_get(), FX_DZ | FX_IMP);
    /* Values outside 64 bits saturate to the limit of their sign. The flags are not cleared before
       the final check, which expects no invalid, so these two calls must not leave that flag
       behind. */
    KT_EQ_INT(llrint(opq(1.0e19)), 9223372036854775807ll);
    KT_EQ_INT(llrintf(opqf(-1.0e19f)), -9223372036854775807ll - 1);
    KT_EQ_INT(llrint(opq(-2.5)), -2); /* toward +infinity */
    KT_EQ_INT(llrintf(opqf(2.25f)), 3);
    KT_EQ_INT(fpgetround(), FP_RP);
    KT_EQ_INT(fpgetmask(), FP_X_UFL);
    KT_EQ_INT(flags_get(), FX_DZ | FX_IMP);
    /* The environment outlives the test, and the sweeps listed after it count on round-to-nearest
       for rint, lrint and llrint. */
    fpsetmask(0);
    fpsetround(FP_RN);
    flags_clear();
}

/* ------------------------------------------------------------------------
 * Sweep: every function against the truncation of the compiler's own
 * conversion to a 64-bit integer, over random values below 2^52. */

static u64 lcg_state = 0x9E3779B97F4A7C15ull;
static u64 lcg(void)
{
    /* Unsigned arithmetic wraps modulo 2^64, which is the generator's modulus. Its low bits repeat
       quickly, bit 0 simply alternating, so the sweeps take the exponent from the top six bits. */
    lcg_state = lcg_state * 6364136223846793005ull + 1442695040888963407ull;
    return lcg_state;
}

/* x with the sign of s on a zero result. */
static double with_sign_of(double v, double x)
{
    /* An integer has no negative zero: for x = -0.3 the truncated value converts to +0, but the
       functions must return -0. A nonzero v is returned as it is. */
    if (v == 0.0)
        return (dbits(x) >> 63) ? -0.0 : 0.0;
    return v;
}

KT_TEST(double_sweep)
{
    unsigned long bad = 0;
    for (int n = 0; n < 4000; n++) {
        u64 r = lcg();
        /* exponents from 2^-3 to 2^52 and a random significand and sign */
        u64 e = 1020 + (r >> 58) % 56;
        /* The mask keeps the sign and the 52 significand bits of r and clears the exponent field
           for e. With e from 1020 to 1075, |x| stays below 2^53, so the conversion to long long
           cannot overflow and t is exact. */
        u64 bits = (r & 0x800FFFFFFFFFFFFFull) | (e << 52);
        double x = dfrom(bits);
        long long ti = (long long)x; /* truncation */
        double t = (double)ti;
        double frac = x - t;         /* exact */
        /* Truncation moves toward zero, so it is already the floor of a positive x and the ceiling
           of a negative one. For x = -2.5, ti is -2 and frac is -0.5, which gives fl = -3 and ce =
           -2. */
        long long fl = ti - (frac < 0), ce = ti + (frac > 0);
        double af = __builtin_fabs(frac);
        long long ro = ti + (af >= 0.5 ? (x < 0 ? -1 : 1) : 0);
        /* An exact half moves only from an odd ti: 2.5 stays at 2 and 3.5 goes to 4. ro above
           moves both, to 3 and 4. */
        long long ev = ti + ((af > 0.5 || (af == 0.5 && (ti & 1))) ? (x < 0 ? -1 : 1) : 0);
        double xo = opq(x);
        /* The chain stops at the first mismatch, so the message can name x but not the function.
           lround and lrint are compared only for |x| below 2147483647, where every rounded result
           fits a 32-bit long. */
        int ok = dbits(d_trunc(xo)) == dbits(with_sign_of(t, x)) &&
                 dbits(d_floor(xo)) == dbits(with_sign_of((double)fl, x)) &&
                 dbits(d_ceil(xo)) == dbits(with_sign_of((double)ce, x)) &&
                 dbits(d_round(xo)) == dbits(with_sign_of((double)ro, x)) &&
                 dbits(d_even(xo)) == dbits(with_sign_of((double)ev, x)) &&
                 dbits(d_rint(xo)) == dbits(with_sign_of((double)ev, x)) &&
                 p_llround(xo) == ro && p_llrint(xo) == ev &&
                 (__builtin_fabs(x) >= 2147483647.0 || (p_lround(xo) == ro && p_lrint(xo) == ev));
        if (!ok && bad++ < 5) {
            kt_fail_begin(__FILE__, __LINE__, "rounding of x ");
            kt_put_hex(bits);
            kt_fail_end();
        }
    }
    KT_EQ_UINT(bad, 0);
}

KT_TEST(float_sweep)
{
    unsigned long bad = 0;
    for (int n = 0; n < 4000; n++) {
        u64 r = lcg();
        /* e runs from 124 to 150, so |x| is below 2^24: ti converts to float exactly and all
           results fit a 32-bit long, which is why lroundf and lrintf need no range guard below. */
        u32 e = 124 + (u32)((r >> 58) % 27);
        u32 bits = ((u32)r & 0x807FFFFFu) | (e << 23);
        float x = ffrom(bits);
        long long ti = (long long)x;
        float t = (float)ti;
        float frac = x - t;
        long long fl = ti - (frac < 0), ce = ti + (frac > 0);
        float af = __builtin_fabsf(frac);
        long long ro = ti + (af >= 0.5f ? (x < 0 ? -1 : 1) : 0);
        long long ev = ti + ((af > 0.5f || (af == 0.5f && (ti & 1))) ? (x < 0 ? -1 : 1) : 0);
        float xo = opqf(x);
        float zs = (bits >> 31) ? -0.0f : 0.0f;
/* Does for floats what with_sign_of does for doubles, with the sign taken from bits. v can be
   evaluated twice, so pass it a plain variable. */
#define FS(v) ((v) == 0 ? zs : (float)(v))
        int ok = fbits(f_trunc(xo)) == fbits(FS(ti)) && fbits(f_floor(xo)) == fbits(FS(fl)) &&
                 fbits(f_ceil(xo)) == fbits(FS(ce)) && fbits(f_round(xo)) == fbits(FS(ro)) &&
                 fbits(f_even(xo)) == fbits(FS(ev)) && fbits(f_rint(xo)) == fbits(FS(ev)) &&
                 lroundf(xo) == ro && lrintf(xo) == ev && llroundf(xo) == ro && llrintf(xo) == ev;
#undef FS
        if (!ok && bad++ < 5) {
            kt_fail_begin(__FILE__, __LINE__, "rounding of x ");
            kt_put_hex(bits);
            kt_fail_end();
        }
    }
    KT_EQ_UINT(bad, 0);
}

KT_MAIN(double_specials, float_specials, float_signalling_nan, lrint_values, llrint_values,
        lround_values, llround_values, float_integer_forms, integer_rounding_environment,
        double_sweep, float_sweep)
