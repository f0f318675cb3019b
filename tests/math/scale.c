/* Scaling by powers of two, sign transfer, decomposition, neighbours and
 * the simple comparisons: ldexp (the one that reports ERANGE), scalbn,
 * frexp, ilogb, logb, modf, copysign, fabs, nextafter and nexttoward, fdim,
 * fmax, fmin, in double, float and the long double slots. */
#include <errno.h>
#include <math.h>

#include "math2_support.h"

/* Checks scaling, decomposition, sign, neighbour and min/max functions by comparing result bits,
   so that -0, NaN payloads and a last-bit error show up where == would hide them. Tables pair
   input patterns with expected ones, and a loop turns each row into floating values, calls the
   double form and then its relatives, whose long double results are narrowed to double for the
   comparison. errno and the exception flags are state shared between calls and stay set until
   cleared. Tests that judge them therefore reset them first and read them before unrelated calls
   can add to them. */
#define DMIN_SUB 0x0000000000000001ull
#define DBL_MAX_BITS 0x7FEFFFFFFFFFFFFFull
#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull

/* Through pointers: several of these are compiler built-ins. */
static double (*volatile p_ldexp)(double, int) = ldexp;
static float (*volatile p_ldexpf)(float, int) = ldexpf;
static long double (*volatile p_ldexpl)(long double, int) = ldexpl;
static double (*volatile p_scalbn)(double, int) = scalbn;
static float (*volatile p_scalbnf)(float, int) = scalbnf;
static double (*volatile p_scalbln)(double, long) = scalbln;
static double (*volatile p_copysign)(double, double) = copysign;
static float (*volatile p_copysignf)(float, float) = copysignf;
static long double (*volatile p_copysignl)(long double, long double) = copysignl;
static double (*volatile p_fabs)(double) = fabs;
static float (*volatile p_fabsf)(float) = fabsf;
static long double (*volatile p_fabsl)(long double) = fabsl;
static double (*volatile p_fmax)(double, double) = fmax;
static double (*volatile p_fmin)(double, double) = fmin;
static float (*volatile p_fmaxf)(float, float) = fmaxf;
static float (*volatile p_fminf)(float, float) = fminf;
static double (*volatile p_fdim)(double, double) = fdim;
static double (*volatile p_nextafter)(double, double) = nextafter;
static double (*volatile p_logb)(double) = logb;
static int (*volatile p_ilogb)(double) = ilogb;

struct ldexp_case {
    u64 x;
    int n;
    u64 want;
    int erange; /* 1 when ldexp sets ERANGE */
    int flags;  /* FX_* raised */
};

/* The rows sit on both sides of the range limits. 1 * 2^-1075 lies halfway between 0 and the
   smallest subnormal 2^-1074, and the tie goes to the even pattern, 0. 1.5 * 2^-1074 is halfway
   between patterns 1 and 2 and becomes 2. ERANGE follows the result, not the input: a subnormal x
   scaled up to a normal number expects none. */
static const struct ldexp_case ldexp_cases[] = {
    {0x3FF0000000000000ull, 1, 0x4000000000000000ull, 0, 0},      /* 1 * 2 */
    {0xC008000000000000ull, 4, 0xC048000000000000ull, 0, 0},      /* -3 * 16 = -48 */
    {0x3FF0000000000000ull, 1024, PINF, 1, FX_OFL | FX_IMP},
    {0x3FF0000000000000ull, -1074, DMIN_SUB, 1, 0},               /* exact subnormal: ERANGE, no flag */
    {0x3FF0000000000000ull, -1022, 0x0010000000000000ull, 0, 0},  /* DBL_MIN */
    {0x3FF0000000000000ull, -1080, 0x0000000000000000ull, 1, FX_UFL | FX_IMP},
    {0x3FF0000000000000ull, -1075, 0x0000000000000000ull, 1, FX_UFL | FX_IMP},
    {0x3FF8000000000000ull, -1074, 0x0000000000000002ull, 1, FX_UFL | FX_IMP}, /* 1.5 * 2^-1074 rounds to even */
    {PINF, -5000, PINF, 0, 0},
    {0x8000000000000000ull, 7, 0x8000000000000000ull, 0, 0},
    {QNAN, 3, QNAN, 0, 0},
    {0xBFF0000000000000ull, 2147483647, NINF, 1, FX_OFL | FX_IMP}, /* no wrap-around */
    {0x3FF0000000000000ull, -2147483647 - 1, 0x0000000000000000ull, 1, FX_UFL | FX_IMP},
    {DMIN_SUB, 1074, 0x3FF0000000000000ull, 0, 0},               /* subnormal scaled up */
    {DMIN_SUB, -60000, 0x0000000000000000ull, 1, FX_UFL | FX_IMP}, /* tiny times the scaled value */
    {0x000FFFFFFFFFFFFFull, 1, 0x001FFFFFFFFFFFFEull, 0, 0},
    {DBL_MAX_BITS, -1, 0x7FDFFFFFFFFFFFFFull, 0, 0},
};

KT_TEST(ldexp_and_scalbn)
{
    KT_FOR_CASES(i, ldexp_cases) {
        double x = opq(dfrom(ldexp_cases[i].x));
        int n = ldexp_cases[i].n;
        /* A successful call doesn't reset errno, so without this an ERANGE from the previous row
           would be read as this row's. */
        errno = 0;
        flags_clear();
        KT_EQ_DBITS(p_ldexp(x, n), ldexp_cases[i].want);
        KT_EQ_INT(flags_get(), ldexp_cases[i].flags);
        KT_EQ_INT(errno, ldexp_cases[i].erange ? ERANGE : 0);
        /* scalbn, scalbln and ldexpl: the same value, errno untouched */
        errno = 0;
        /* The flags are sticky: without a second clear, scalbn would pass on the ones ldexp has
           just raised. */
        flags_clear();
        KT_EQ_DBITS(p_scalbn(x, n), ldexp_cases[i].want);
        KT_EQ_INT(flags_get(), ldexp_cases[i].flags);
        /* The flags have already been read, so from here on the row checks just the values and
           errno of scalbln and ldexpl. */
        KT_EQ_DBITS(p_scalbln(x, n), ldexp_cases[i].want);
        KT_EQ_DBITS((double)p_ldexpl(x, n), ldexp_cases[i].want);
        /* One check after three calls is enough, because an ERANGE set by scalbn, scalbln or
           ldexpl would still be standing here. */
        KT_EQ_INT(errno, 0);
    }
}

/* A successful call leaves an earlier errno as it was. */
KT_TEST(ldexp_keeps_errno)
{
    /* A nonzero start value tells an errno left alone from one reset to 0, which the table test
       can't do because it starts from 0. */
    errno = 33;
    KT_EQ_DBITS(p_ldexp(opq(1.0), 3), 0x4020000000000000ull);
    KT_EQ_INT(errno, 33);
    errno = 0;
}

/* Has no flags field: the float test judges only the value and errno. */
struct ldexpf_case {
    u32 x;
    int n;
    u32 want;
    int erange;
};

/* The float limits mirror the double ones: 2^-149 is the smallest subnormal, 2^-126 the smallest
   normal number, and 2^-150 is a tie that goes to 0. An infinity or a zero stays as it is for any
   n and expects no ERANGE. */
static const struct ldexpf_case ldexpf_cases[] = {
    {0x3F800000u, 128, 0x7F800000u, 1},
    {0x3F800000u, -149, 0x00000001u, 1},
    {0x3F800000u, -126, 0x00800000u, 0},
    {0x3F800000u, -150, 0x00000000u, 1},
    {0xBFC00000u, 3, 0xC1400000u, 0},
    {0x00000001u, 149, 0x3F800000u, 0},
    {0x00000001u, -60000, 0x00000000u, 1},
    {0x7F800000u, -300, 0x7F800000u, 0},
    {0x80000000u, 300, 0x80000000u, 0},
    {0xBF800000u, 2147483647, 0xFF800000u, 1},
};

KT_TEST(ldexpf_and_scalbnf)
{
    KT_FOR_CASES(i, ldexpf_cases) {
        float x = opqf(ffrom(ldexpf_cases[i].x));
        errno = 0;
        KT_EQ_FBITS(p_ldexpf(x, ldexpf_cases[i].n), ldexpf_cases[i].want);
        KT_EQ_INT(errno, ldexpf_cases[i].erange ? ERANGE : 0);
        errno = 0;
        KT_EQ_FBITS(p_scalbnf(x, ldexpf_cases[i].n), ldexpf_cases[i].want);
        /* scalblnf shares the errno check below with scalbnf, so neither may report the range
           error that ldexpf does on the same row. */
        KT_EQ_FBITS(scalblnf(x, ldexpf_cases[i].n), ldexpf_cases[i].want);
        KT_EQ_INT(errno, 0);
    }
}

KT_TEST(copysign_and_fabs)
{
    /* This single clear and the check at the end span the whole test. Some inputs are signalling
       NaNs, on which ordinary arithmetic would raise invalid and set the quiet bit, so the
       functions have to work on the sign bit alone. */
    flags_clear();
    /* The sign of a zero counts: 3.0 with the sign of -0.0 is -3.0, which an implementation
       testing y < 0 would miss. */
    KT_EQ_DBITS(p_copysign(opq(3.0), opq(-0.0)), 0xC008000000000000ull);
    KT_EQ_DBITS(p_copysign(opq(0.0), opq(-1.0)), 0x8000000000000000ull);
    /* A NaN keeps its payload, signalling or not, with the new sign. */
    KT_EQ_DBITS(p_copysign(opq(dfrom(0xFFF0000000000001ull)), opq(1.0)), 0x7FF0000000000001ull);
    /* The long double form gets a quiet NaN, since a conversion between floating formats may quiet
       a signalling one before copysignl sees it. */
    KT_EQ_DBITS((double)p_copysignl(opq(dfrom(0xFFF8000000000005ull)), opq(2.0)), 0x7FF8000000000005ull);
    KT_EQ_FBITS(p_copysignf(opqf(ffrom(0x7F800001u)), opqf(-1.0f)), 0xFF800001u);
    KT_EQ_DBITS(p_fabs(opq(-0.0)), 0x0000000000000000ull);
    KT_EQ_DBITS(p_fabs(opq(dfrom(0xFFF0000000000001ull))), 0x7FF0000000000001ull);
    KT_EQ_DBITS((double)p_fabsl(opq(-2.5)), 0x4004000000000000ull);
    KT_EQ_FBITS(p_fabsf(opqf(ffrom(0xFFC00001u))), 0x7FC00001u);
    KT_EQ_INT(flags_get(), 0);
}

/* For finite nonzero x, x = mant * 2^exp with the magnitude of mant in [0.5, 1). */
struct frexp_case {
    u64 x;
    u64 mant;
    int exp;
};

/* Subnormals have to be normalised first: 2^-1074 is 0.5 * 2^-1073, so exp goes below the exponent
   of any normal double. Zeros, infinities and NaN come back unchanged with exp 0. For infinity and
   NaN the C standard leaves the stored exponent unspecified, so these rows pin down this library's
   choice. */
static const struct frexp_case frexp_cases[] = {
    {0x4020000000000000ull, 0x3FE0000000000000ull, 4},      /* 8 -> 0.5 * 2^4 */
    {DMIN_SUB, 0x3FE0000000000000ull, -1073},
    {0x800FFFFFFFFFFFFFull, 0xBFEFFFFFFFFFFFFEull, -1022},
    {0x0000000000000000ull, 0x0000000000000000ull, 0},
    {0x8000000000000000ull, 0x8000000000000000ull, 0},
    {PINF, PINF, 0},
    {QNAN, QNAN, 0},
    {DBL_MAX_BITS, 0x3FEFFFFFFFFFFFFFull, 1024},
    {0xBFF8000000000000ull, 0xBFE8000000000000ull, 1},      /* -1.5 */
};

KT_TEST(frexp_values)
{
    KT_FOR_CASES(i, frexp_cases) {
        /* No row expects 12345, so a call that forgets to store the exponent fails the check. */
        int e = 12345;
        KT_EQ_DBITS(frexp(opq(dfrom(frexp_cases[i].x)), &e), frexp_cases[i].mant);
        KT_EQ_INT(e, frexp_cases[i].exp);
        /* Seeded again, or frexpl could pass on the exponent frexp has left in e. */
        e = 12345;
        KT_EQ_DBITS((double)frexpl(opq(dfrom(frexp_cases[i].x)), &e), frexp_cases[i].mant);
        KT_EQ_INT(e, frexp_cases[i].exp);
    }
    int e;
    KT_EQ_FBITS(frexpf(opqf(8.0f), &e), 0x3F000000u);
    KT_EQ_INT(e, 4);
    KT_EQ_FBITS(frexpf(opqf(ffrom(0x00000001u)), &e), 0x3F000000u);
    /* 2^-149, the smallest float, is 0.5 * 2^-148. */
    KT_EQ_INT(e, -148);
    KT_EQ_FBITS(frexpf(opqf(ffrom(0xFF800000u)), &e), 0xFF800000u);
    KT_EQ_INT(e, 0);
}

struct ilogb_case {
    u64 x;
    int ilogb_;
    u64 logb_;
};

/* The exponent of a subnormal comes from its highest set bit: 0x80000000 is bit 31, so the value
   is 2^(31 - 1074) = 2^-1043. With no exponent to give, ilogb returns -2147483647 for zero and
   2147483647 for infinity and NaN, while logb returns -infinity, +infinity and NaN. */
static const struct ilogb_case ilogb_cases[] = {
    {0x3FF0000000000000ull, 0, 0x0000000000000000ull},
    {0x4090000000000000ull, 10, 0x4024000000000000ull},         /* 1024 */
    {0x0000000000000000ull, -2147483647, NINF},
    {0x8000000000000000ull, -2147483647, NINF},
    {DMIN_SUB, -1074, 0xC090C80000000000ull},
    {0x0008000000000000ull, -1023, 0xC08FF80000000000ull},      /* high fraction bit */
    {0x0000000080000000ull, -1043, 0xC0904C0000000000ull},      /* top of the low word */
    {QNAN, 2147483647, QNAN},
    {NINF, 2147483647, PINF},
    {0xBFE0000000000000ull, -1, 0xBFF0000000000000ull},
};

KT_TEST(ilogb_and_logb)
{
    KT_FOR_CASES(i, ilogb_cases) {
        double x = opq(dfrom(ilogb_cases[i].x));
        KT_EQ_INT(p_ilogb(x), ilogb_cases[i].ilogb_);
        KT_EQ_INT(ilogbl(x), ilogb_cases[i].ilogb_);
        /* Cleared after the ilogb calls, so that a flag they may raise for zero, infinity or NaN
           isn't charged to logb. The check below shifts the sign bit out of x, which makes +0 and
           -0 both count as zero. */
        flags_clear();
        KT_EQ_DBITS(p_logb(x), ilogb_cases[i].logb_);
        KT_EQ_DBITS((double)logbl(x), ilogb_cases[i].logb_);
        /* logb(0) divides by zero; nothing else raises a flag */
        KT_EQ_INT(flags_get(), (ilogb_cases[i].x << 1) == 0 ? FX_DZ : 0);
    }
    KT_EQ_INT(ilogbf(opqf(ffrom(0x00000001u))), -149);
    /* Bit 22 alone is the top fraction bit of a subnormal: 2^(22 - 149) = 2^-127. */
    KT_EQ_INT(ilogbf(opqf(ffrom(0x00400000u))), -127);
    KT_EQ_INT(ilogbf(opqf(0.0f)), -2147483647);
    KT_EQ_INT(ilogbf(opqf(ffrom(0x7F800000u))), 2147483647);
    KT_EQ_FBITS(logbf(opqf(ffrom(0x00000001u))), 0xC3150000u); /* -149 */
    KT_EQ_FBITS(logbf(opqf(ffrom(0x80000000u))), 0xFF800000u);
    KT_EQ_FBITS(logbf(opqf(ffrom(0x44800000u))), 0x41200000u); /* 1024 -> 10 */
}

/* Both parts carry the sign of x, even when one of them is zero, and for finite x they add up to
   x. */
struct modf_case {
    u64 x;
    u64 frac;
    u64 whole;
};

/* -0.25 has the whole part -0, and an infinity leaves a zero fraction with its own sign. The last
   rows put the binary point inside the low 32 bits: -(2^21 + 2 - 2^-31) splits into -(2^21 + 1)
   and -(1 - 2^-31), so bits there must go to the right part. */
static const struct modf_case modf_cases[] = {
    {0xC00C000000000000ull, 0xBFE0000000000000ull, 0xC008000000000000ull},  /* -3.5 */
    {0xBFD0000000000000ull, 0xBFD0000000000000ull, 0x8000000000000000ull},  /* -0.25 */
    {NINF, 0x8000000000000000ull, NINF},
    {0x4000000000000000ull, 0x0000000000000000ull, 0x4000000000000000ull},  /* 2.0 */
    {QNAN, QNAN, QNAN},
    {0x4330000000000001ull, 0x0000000000000000ull, 0x4330000000000001ull},  /* 2^52 + 1 */
    {0x4130000080000000ull, 0x3FE0000000000000ull, 0x4130000000000000ull},  /* 2^20 + 0.5 */
    {0xC1400000FFFFFFFFull, 0xBFEFFFFFFFC00000ull, 0xC140000080000000ull},  /* -(2^21 + 2 - 2^-31) */
};

KT_TEST(modf_values)
{
    KT_FOR_CASES(i, modf_cases) {
        /* No row has 99 as its whole part, so a missing store is caught. */
        double w = 99.0;
        KT_EQ_DBITS(modf(opq(dfrom(modf_cases[i].x)), &w), modf_cases[i].frac);
        KT_EQ_DBITS(w, modf_cases[i].whole);
        long double lw = 99.0;
        KT_EQ_DBITS((double)modfl(opq(dfrom(modf_cases[i].x)), &lw), modf_cases[i].frac);
        KT_EQ_DBITS((double)lw, modf_cases[i].whole);
    }
    float fw;
    KT_EQ_FBITS(modff(opqf(-3.5f), &fw), 0xBF000000u);
    KT_EQ_FBITS(fw, 0xC0400000u);
    KT_EQ_FBITS(modff(opqf(ffrom(0xFF800000u)), &fw), 0x80000000u);
    KT_EQ_FBITS(fw, 0xFF800000u);
    /* A NaN goes to both results with its payload, here 3. */
    KT_EQ_FBITS(modff(opqf(ffrom(0x7FC00003u)), &fw), 0x7FC00003u);
    KT_EQ_FBITS(fw, 0x7FC00003u);
    KT_EQ_FBITS(modff(opqf(-0.75f), &fw), 0xBF400000u);
    KT_EQ_FBITS(fw, 0x80000000u);
}

struct next_case {
    u64 x, y;
    u64 want;
    int flags;
};

/* Between values of one sign a step is plus or minus 1 on the bit pattern: 1.0 toward 2.0 ends in
   ...1, toward 0 it becomes 0x3FEFFFFFFFFFFFFF. Underflow and inexact are expected when a step
   ends on a subnormal or zero, overflow and inexact when it leaves the finite range. Equal
   arguments raise nothing, and a step from the smallest negative subnormal toward 1 stops at -0. */
static const struct next_case next_cases[] = {
    {0x0000000000000000ull, 0xBFF0000000000000ull, 0x8000000000000001ull, FX_UFL | FX_IMP},
    {0x3FF0000000000000ull, 0x4000000000000000ull, 0x3FF0000000000001ull, 0},
    {0x3FF0000000000000ull, 0x0000000000000000ull, 0x3FEFFFFFFFFFFFFFull, 0},
    {0xBFF0000000000000ull, 0x0000000000000000ull, 0xBFEFFFFFFFFFFFFFull, 0},
    {0xBFF0000000000000ull, NINF, 0xBFF0000000000001ull, 0},
    {DBL_MAX_BITS, PINF, PINF, FX_OFL | FX_IMP},
    {0x0000000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, 0}, /* x = y: y */
    {0x0010000000000000ull, 0x0000000000000000ull, 0x000FFFFFFFFFFFFFull, FX_UFL | FX_IMP},
    {0x8000000000000001ull, 0x3FF0000000000000ull, 0x8000000000000000ull, FX_UFL | FX_IMP},
    {0x0000000100000000ull, 0x0000000000000000ull, 0x00000000FFFFFFFFull, FX_UFL | FX_IMP}, /* borrow */
    {0x3FEFFFFFFFFFFFFFull, 0x3FF0000000000000ull, 0x3FF0000000000000ull, 0},
    {PINF, 0x0000000000000000ull, DBL_MAX_BITS, 0},
    {QNAN, 0x0000000000000000ull, QNAN, 0},
    {0x0000000000000000ull, QNAN, QNAN, 0},
};

KT_TEST(nextafter_and_nexttoward)
{
    KT_FOR_CASES(i, next_cases) {
        double x = opq(dfrom(next_cases[i].x)), y = opq(dfrom(next_cases[i].y));
        flags_clear();
        KT_EQ_DBITS(p_nextafter(x, y), next_cases[i].want);
        /* Read straight after nextafter; the three calls that follow are checked for their values
           only. */
        KT_EQ_INT(flags_get(), next_cases[i].flags);
        KT_EQ_DBITS(nexttoward(x, y), next_cases[i].want);
        KT_EQ_DBITS((double)nextafterl(x, y), next_cases[i].want);
        KT_EQ_DBITS((double)nexttowardl(x, y), next_cases[i].want);
    }
}

KT_TEST(nextafterf_and_nexttowardf)
{
    flags_clear();
    KT_EQ_FBITS(nextafterf(opqf(0.0f), opqf(-1.0f)), 0x80000001u);
    KT_EQ_INT(flags_get(), FX_UFL | FX_IMP);
    KT_EQ_FBITS(nextafterf(opqf(1.0f), opqf(2.0f)), 0x3F800001u);
    KT_EQ_FBITS(nextafterf(opqf(-1.0f), opqf(0.0f)), 0xBF7FFFFFu);
    /* Without this clear the underflow from the first call would still be set and the overflow
       check below would fail. */
    flags_clear();
    KT_EQ_FBITS(nextafterf(opqf(ffrom(0x7F7FFFFFu)), opqf(ffrom(0x7F800000u))), 0x7F800000u);
    KT_EQ_INT(flags_get(), FX_OFL | FX_IMP);
    KT_EQ_FBITS(nextafterf(opqf(0.0f), opqf(-0.0f)), 0x80000000u);
    KT_EQ_FBITS(nexttowardf(opqf(1.0f), opq(2.0)), 0x3F800001u);
    KT_EQ_FBITS(nexttowardf(opqf(1.0f), opq(1.0)), 0x3F800000u);
    /* A y between 1 and the next float up still lies above x: the step goes
     * up (the direction is taken from y itself, not y rounded to float). */
    KT_EQ_FBITS(nexttowardf(opqf(1.0f), opq(dfrom(0x3FF0000000000001ull))), 0x3F800001u);
    KT_EQ_FBITS(nexttowardf(opqf(1.0f), opq(dfrom(0x3FEFFFFFFFFFFFFFull))), 0x3F7FFFFFu);
    /* As a float, -1e-300 would round to -0 and compare equal to x, giving 0x80000000. The
       expected 0x80000001 shows that y was used at its full precision. */
    KT_EQ_FBITS(nexttowardf(opqf(0.0f), opq(-1e-300)), 0x80000001u);
    KT_EQ_FBITS(nexttowardf(opqf(ffrom(0x7FC00000u)), opq(1.0)), 0x7FC00000u);
}

struct minmax_case {
    u64 x, y;
    u64 max_, min_, dim_;
};

/* The zeros compare equal, yet +0 must win fmax and -0 must win fmin in either argument order. A
   single NaN is ignored by fmax and fmin but passed on by fdim. fdim is x - y when x is greater,
   else +0: fdim(-2, -5) is 3 and fdim(2, 5) is 0. */
static const struct minmax_case minmax_cases[] = {
    {0x8000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000000ull},
    {0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000000ull},
    {QNAN, 0x4000000000000000ull, 0x4000000000000000ull, 0x4000000000000000ull, QNAN},
    {0x4000000000000000ull, QNAN, 0x4000000000000000ull, 0x4000000000000000ull, QNAN},
    {0x4000000000000000ull, 0x4014000000000000ull, 0x4014000000000000ull, 0x4000000000000000ull, 0x0000000000000000ull},
    {0x4014000000000000ull, 0x4000000000000000ull, 0x4014000000000000ull, 0x4000000000000000ull, 0x4008000000000000ull},
    {0xC000000000000000ull, 0xC014000000000000ull, 0xC000000000000000ull, 0xC014000000000000ull, 0x4008000000000000ull},
    {NINF, PINF, PINF, NINF, 0x0000000000000000ull},
    {PINF, NINF, PINF, NINF, PINF},
};

KT_TEST(fmax_fmin_fdim)
{
    KT_FOR_CASES(i, minmax_cases) {
        double x = opq(dfrom(minmax_cases[i].x)), y = opq(dfrom(minmax_cases[i].y));
        flags_clear();
        KT_EQ_DBITS(p_fmax(x, y), minmax_cases[i].max_);
        KT_EQ_DBITS(p_fmin(x, y), minmax_cases[i].min_);
        KT_EQ_DBITS((double)fmaxl(x, y), minmax_cases[i].max_);
        KT_EQ_DBITS((double)fminl(x, y), minmax_cases[i].min_);
        /* no comparison with a NaN: no invalid */
        KT_EQ_INT(flags_get(), 0);
        /* fdim comes after the flag check, so its flags are not judged. */
        KT_EQ_DBITS(p_fdim(x, y), minmax_cases[i].dim_);
        KT_EQ_DBITS((double)fdiml(x, y), minmax_cases[i].dim_);
        /* The numbers in the table (0, 2, 3, 5 and infinity) are exact as floats, so the float
           expectations can be had by narrowing the double ones. A new row must keep to such
           values, or x, y and the expected result would be rounded separately. */
        float fx = (float)x, fy = (float)y;
        KT_EQ_FBITS(p_fmaxf(fx, fy), fbits((float)dfrom(minmax_cases[i].max_)));
        KT_EQ_FBITS(p_fminf(fx, fy), fbits((float)dfrom(minmax_cases[i].min_)));
        KT_EQ_FBITS(fdimf(fx, fy), fbits((float)dfrom(minmax_cases[i].dim_)));
    }
    /* Both NaN: fmax gives y. */
    KT_EQ_DBITS(p_fmax(opq(dfrom(0x7FF8000000000001ull)), opq(dfrom(0x7FF8000000000002ull))),
                0x7FF8000000000002ull);
}

KT_MAIN(ldexp_and_scalbn, ldexp_keeps_errno, ldexpf_and_scalbnf, copysign_and_fabs, frexp_values,
        ilogb_and_logb, modf_values, nextafter_and_nexttoward, nextafterf_and_nexttowardf, fmax_fmin_fdim)
