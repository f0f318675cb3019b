/* acos, asin, atan and atan2 in double, float and long double: the
 * endpoints and their split constants, domain errors, signed zeros, every
 * quadrant and infinity case of atan2, and sweeps against correctly
 * rounded values. */
#include <math.h>

#include "elementary_sweep.h"
#include "atrig_ref.inc"

/* Checks the inverse trigonometric functions in two ways: exact rows for special arguments and
   sweeps against reference values with an error bound. Constants and expected results are written
   as bit patterns, so the sign of a zero and the last bit of a result both count. Rows pair
   arguments with a result and the floating-point flags expected, and the special-value tests hand
   whole tables to the row-checking macros. Two further tests compare functions with each other:
   atan2 with atan, and the long double forms with the double ones. */
#define PZ 0x0000000000000000ull
#define NZ 0x8000000000000000ull
#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull
#define ONE 0x3FF0000000000000ull
#define MONE 0xBFF0000000000000ull
/* PI, PIO2 and PIO4 share one significand and differ only in the exponent, since halving is exact.
   Three quarters of pi needs a significand of its own. */
#define PI 0x400921FB54442D18ull
#define MPI 0xC00921FB54442D18ull
#define PIO2 0x3FF921FB54442D18ull
#define MPIO2 0xBFF921FB54442D18ull
#define PIO4 0x3FE921FB54442D18ull
#define MPIO4 0xBFE921FB54442D18ull
#define TPIO4 0x4002D97C7F3321D2ull
#define MTPIO4 0xC002D97C7F3321D2ull
#define TINY 0x3E10000000000000ull /* 2^-30 */
#define E300 0x7E37E43C8800759Cull
#define EM300 0x01A56E1FC2F8F359ull
#define FPZ 0x00000000u
#define FNZ 0x80000000u
#define FPINF 0x7F800000u
#define FNINF 0xFF800000u
#define FQNAN 0x7FC00000u
#define FONE 0x3F800000u
#define FMONE 0xBF800000u
#define FPI 0x40490FDBu
#define FMPI 0xC0490FDBu
#define FPIO2 0x3FC90FDBu
#define FMPIO2 0xBFC90FDBu
#define FPIO4 0x3F490FDBu
#define FTPIO4 0x4016CBE4u
#define FTINY 0x38800000u /* 2^-14 */

/* Pi and its fractions are irrational, so a row expecting one of them also expects inexact. Exact
   results such as acos(1) = 0 expect no flag. */
#define X FL_INEXACT
#define INV FL_INVALID

/* Both zeros give pi/2, so the sign of a zero argument is lost here, unlike in asin. The first
   invalid row is one ulp above 1, the closest argument outside the domain. A quiet NaN passes
   through without raising invalid. */
static const struct drow1 acos_rows[] = {
    {ONE, PZ, FL_NONE},
    {MONE, PI, X},                                /* pi + 2 pio2_lo */
    {PZ, PIO2, X},
    {NZ, PIO2, X},
    {0x3FF0000000000001ull, QNAN, INV},           /* 1.0000000000000002 */
    {0xC000000000000000ull, QNAN, INV},
    {PINF, QNAN, INV},
    {QNAN, QNAN, FL_NONE},
    {0x3FE0000000000000ull, 0x3FF0C152382D7366ull, X}, /* pi/3 */
    {0xBFE0000000000000ull, 0x4000C152382D7366ull, X}, /* 2pi/3 */
};

/* For TINY the next series term, x^3/6, is about 2^-62.6 of x, far below half an ulp. The result
   is therefore x itself, yet inexact is still expected. */
static const struct drow1 asin_rows[] = {
    {ONE, PIO2, X},
    {MONE, MPIO2, X},
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {0x3FF8000000000000ull, QNAN, INV},
    {NINF, QNAN, INV},
    {QNAN, QNAN, FL_NONE},
    {0x3FEF5C28F5C28F5Cull, 0x3FF5ED690583BE07ull, X}, /* 0.98: the branch above 0.975 */
    {0x3FE0000000000000ull, 0x3FE0C152382D7366ull, X}, /* pi/6 */
    {0xBFE6666666666666ull, 0xBFE8D00E692AFD95ull, X}, /* -0.7 */
};

/* There is no domain error here: infinities give pi/2 with their own sign. At 1e300 the distance
   from pi/2 is about 1e-300, so the rounded result is the same as at infinity. */
static const struct drow1 atan_rows[] = {
    {PINF, PIO2, X},
    {NINF, MPIO2, X},
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {QNAN, QNAN, FL_NONE},
    {ONE, PIO4, X},
    {E300, PIO2, X},
    {0x3FE0000000000000ull, 0x3FDDAC670561BB4Full, X}, /* the table's atan(0.5) */
    {0x4000000000000000ull, 0x3FF1B6E192EBBE44ull, X},
};

/* Columns are y, x, result, flags. A negative zero x counts as negative, so (+0, -0) gives pi
   while (+0, +0) gives +0. Pairs of zeros or of infinities need cases of their own because their
   quotient is NaN. In the last two rows the true quotients have magnitudes of 1e600 and 1e-600,
   beyond the range of double. */
static const struct drow2 atan2_rows[] = {
    {PZ, ONE, PZ, FL_NONE},
    {PZ, PZ, PZ, FL_NONE},
    {NZ, PZ, NZ, FL_NONE},
    {PZ, NZ, PI, X},
    {NZ, NZ, MPI, X},
    {PZ, MONE, PI, X},
    {NZ, MONE, MPI, X},
    {ONE, PZ, PIO2, X},
    {ONE, NZ, PIO2, X},
    {MONE, PZ, MPIO2, X},
    {PINF, PINF, PIO4, X},
    {NINF, PINF, MPIO4, X},
    {PINF, NINF, TPIO4, X},
    {NINF, NINF, MTPIO4, X},
    {ONE, PINF, PZ, FL_NONE},
    {MONE, PINF, NZ, FL_NONE},
    {ONE, NINF, PI, X},
    {MONE, NINF, MPI, X},
    {PINF, ONE, PIO2, X},
    {NINF, MONE, MPIO2, X},
    {QNAN, ONE, QNAN, FL_NONE},
    {ONE, QNAN, QNAN, FL_NONE},
    {ONE, ONE, PIO4, X},
    {ONE, MONE, TPIO4, X},
    {E300, EM300, PIO2, X},  /* |y/x| > 2^60 */
    {EM300, 0xFE37E43C8800759Cull, PI, X}, /* x < 0 and |y/x| < 2^-60 */
};

static const struct frow1 acosf_rows[] = {
    {FONE, FPZ, FL_NONE},
    {FMONE, FPI, X},  /* pi + 2 pio2_lo rounds to 0x40490FDB */
    {FPZ, FPIO2, X},
    {0x3F800001u, FQNAN, INV},
    {FQNAN, FQNAN, FL_NONE},
    {0x3F000000u, 0x3F860A92u, X},
    {0xBF000000u, 0x40060A92u, X},
};

/* FTINY plays the part of TINY: (2^-14)^2/6 is about 2^-30.6, below half a float ulp, so the
   argument comes back with inexact. */
static const struct frow1 asinf_rows[] = {
    {FONE, FPIO2, X},
    {FMONE, FMPIO2, X},
    {FPZ, FPZ, FL_NONE},
    {FNZ, FNZ, FL_NONE},
    {FTINY, FTINY, X},
    {0x3FC00000u, FQNAN, INV},
    {0x3F19999Au, 0x3F24BC7Eu, X}, /* 0.6: square root in double */
    {0x3F7AE148u, 0x3FAF6B49u, X}, /* 0.98 */
};

static const struct frow1 atanf_rows[] = {
    {FPINF, FPIO2, X},
    {FNINF, FMPIO2, X},
    {FPZ, FPZ, FL_NONE},
    {FNZ, FNZ, FL_NONE},
    {FTINY, FTINY, X},
    {FQNAN, FQNAN, FL_NONE},
    {FONE, FPIO4, X},
    {0x3F000000u, 0x3EED6338u, X},
    {0x40400000u, 0x3F9FE0BBu, X},
};

static const struct frow2 atan2f_rows[] = {
    {FPZ, FPZ, FPZ, FL_NONE},
    {FNZ, FPZ, FNZ, FL_NONE},
    {FPZ, FNZ, FPI, X},
    {FNZ, FNZ, FMPI, X},
    {FONE, FPZ, FPIO2, X},
    {FPINF, FPINF, FPIO4, X},
    {FPINF, FNINF, FTPIO4, X},
    {FONE, FPINF, FPZ, FL_NONE},
    {FMONE, FNINF, FMPI, X},
    {FQNAN, FONE, FQNAN, FL_NONE},
    {FONE, FONE, FPIO4, X},
};

KT_TEST(acos_asin_special)
{
    /* The suffix gives the precision and the number of arguments, and has to match the row struct
       of the table. */
    CHECK_ROWS_D1(acos, acos_rows);
    CHECK_ROWS_D1(asin, asin_rows);
    CHECK_ROWS_F1(acosf, acosf_rows);
    CHECK_ROWS_F1(asinf, asinf_rows);
}

KT_TEST(atan_special)
{
    CHECK_ROWS_D1(atan, atan_rows);
    CHECK_ROWS_F1(atanf, atanf_rows);
}

KT_TEST(atan2_special)
{
    CHECK_ROWS_D2(atan2, atan2_rows);
    CHECK_ROWS_F2(atan2f, atan2f_rows);
}

/* atan2(y, 1) is atan(y), bit for bit. */
KT_TEST(atan2_of_one)
{
    /* 0.1, -7, 2^1023, the subnormal 2^-1070 and 1.2. Narrowed to float, the third becomes
       infinity and the fourth zero, so the float check covers those ends as well. */
    static const u64 ys[] = {0x3FB999999999999Aull, 0xC01C000000000000ull, 0x7FE0000000000000ull,
                             0x0000000000000010ull, 0x3FF3333333333333ull};
    for (unsigned long i = 0; i < KT_COUNT(ys); i++) {
        /* Volatile operands are read at run time, which keeps the compiler from folding the calls
           into constants. */
        volatile double y = dfrom(ys[i]), one = 1.0;
        KT_EQ_HEX(dbits(atan2(y, one)), dbits(atan(y)));
        volatile float fy = (float)dfrom(ys[i]), fone = 1.0f;
        KT_EQ_HEX(fbits(atan2f(fy, fone)), fbits(atanf(fy)));
    }
}

/* The long double forms are the double code. */
KT_TEST(long_double_forms)
{
    /* 0.5, -0.98, 2^-10 and 1: all must stay within [-1, 1], because acos and asin receive them
       too. */
    static const u64 args[] = {0x3FE0000000000000ull, 0xBFEF5C28F5C28F5Cull, 0x3F50000000000000ull, ONE};
    for (unsigned long i = 0; i < KT_COUNT(args); i++) {
        volatile double x = dfrom(args[i]);
        /* Widening to long double is exact, so both forms see the same argument. */
        volatile long double lx = x;
        KT_EQ_HEX(dbits((double)acosl(lx)), dbits(acos(x)));
        KT_EQ_HEX(dbits((double)asinl(lx)), dbits(asin(x)));
        KT_EQ_HEX(dbits((double)atanl(lx)), dbits(atan(x)));
        KT_EQ_HEX(dbits((double)atan2l(lx, 3.0L)), dbits(atan2(x, 3.0)));
    }
    volatile long double one = 1.0L;
    /* These compare with a fixed constant, so they do not depend on the double functions being
       right. */
    KT_EQ_HEX(dbits((double)atanl(one)), PIO4);          /* 0.7853981633974483 */
    KT_EQ_HEX(dbits((double)atan2l(one, one)), PIO4);
}

/* Bounds: one ulp, except atan2 and atan2f, where the quotient y/x is
   rounded before atan sees it (about 1.4 ulps at most). */
KT_TEST(atrig_sweeps)
{
    SWEEP_D1(asin, ULP1);
    SWEEP_F1(asinf, ULP1);
    SWEEP_D1(acos, ULP1);
    SWEEP_F1(acosf, ULP1);
    SWEEP_D1(atan, ULP1);
    SWEEP_F1(atanf, ULP1);
    /* This is 1.5 ulps, leaving a little room above the 1.4 estimated for the rounded quotient. */
    SWEEP_D2(atan2, 3 * ULP1 / 2);
    SWEEP_F2(atan2f, 3 * ULP1 / 2);
}

KT_MAIN(acos_asin_special, atan_special, atan2_special, atan2_of_one, long_double_forms, atrig_sweeps)
