/* sinh, cosh, tanh, asinh, acosh and atanh in double, float and long
 * double: signed zeros, infinities, NaN, the overflow thresholds reached
 * through the scaled exponential, the exact +-1 of tanh, the domain and
 * pole of acosh and atanh, the branch of each range, and sweeps against
 * correctly rounded values. */
#include <math.h>

#include "elementary_sweep.h"
#include "hyperbolic_ref.inc"

#define PZ 0x0000000000000000ull
#define NZ 0x8000000000000000ull
#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull
#define ONE 0x3FF0000000000000ull
#define MONE 0xBFF0000000000000ull
#define TINY 0x3E10000000000000ull /* 2^-30 */
#define FPZ 0x00000000u
#define FNZ 0x80000000u
#define FPINF 0x7F800000u
#define FNINF 0xFF800000u
#define FQNAN 0x7FC00000u
#define FONE 0x3F800000u
#define FMONE 0xBF800000u
#define FTINY 0x38800000u /* 2^-14 */

#define X FL_INEXACT
#define OVF (FL_OVERFLOW | FL_INEXACT)

/* Finite values are the results of the composition each function is made
   of, step by step (within an ulp or two of the nearest, see the sweeps). */
static const struct drow1 cosh_rows[] = {
    {PZ, ONE, FL_NONE},
    {NZ, ONE, FL_NONE},
    {PINF, PINF, FL_NONE},
    {NINF, PINF, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {ONE, 0x3FF8B07551D9F550ull, X},
    /* 710.4758600739439: finite through the scaled exponential */
    {0x408633CE8FB9F87Dull, 0x7FEFFFFFFFFFFD3Cull, X},
    {0x408633D70A3D70A4ull, PINF, OVF},  /* 710.48 */
    {0xC08633D70A3D70A4ull, PINF, OVF},
};

static const struct drow1 sinh_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {PINF, PINF, FL_NONE},
    {NINF, NINF, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {ONE, 0x3FF2CD9FC44EB982ull, X},
    {0xC08633C28F5C28F6ull, 0xFFEFD02278F9DF9Cull, X},  /* -710.47: finite */
    {0xC086380000000000ull, NINF, OVF},                 /* -711 */
};

static const struct drow1 tanh_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {PINF, ONE, FL_NONE},
    {NINF, MONE, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {0x4036000000000000ull, ONE, FL_NONE},   /* 22: exactly 1 */
    {0xC03E000000000000ull, MONE, FL_NONE},  /* -30 */
    {0x3FE0000000000000ull, 0x3FDD9353D7568AF3ull, X},
};

static const struct drow1 asinh_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {PINF, PINF, FL_NONE},
    {NINF, NINF, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {0x7E37E43C8800759Cull, 0x40859BBFD8B83E43ull, X},  /* 1e300: log(x) + ln2 */
    {0xFE37E43C8800759Cull, 0xC0859BBFD8B83E43ull, X},
    {ONE, 0x3FEC34366179D427ull, X},
};

static const struct drow1 acosh_rows[] = {
    {ONE, PZ, FL_NONE},
    {0x3FE0000000000000ull, QNAN, FL_INVALID},  /* 0.5 */
    {MONE, QNAN, FL_INVALID},
    {NINF, QNAN, FL_INVALID},
    {PINF, PINF, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {0x4000000000000000ull, 0x3FF5124271980434ull, X},  /* 2: the log1p branch */
    {0x4035000000000000ull, 0x400DE595DC406BD4ull, X},  /* 21: the log branch */
    {0x3FF8000000000000ull, 0x3FEECC2CAEC5160Aull, X},  /* 1.5 */
};

static const struct drow1 atanh_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {ONE, PINF, FL_DIVBYZERO},
    {MONE, NINF, FL_DIVBYZERO},
    {0x3FF8000000000000ull, QNAN, FL_INVALID},  /* 1.5 */
    {0x3FF0000000000001ull, QNAN, FL_INVALID},  /* just above 1: the low word counts */
    {PINF, QNAN, FL_INVALID},
    {QNAN, QNAN, FL_NONE},
    {0x3FE0000000000000ull, 0x3FE193EA7AAD030Aull, X},  /* 0.5: log1p(2x/(1 - x)) */
    {0xBFD0000000000000ull, 0xBFD058AEFA811452ull, X},  /* -0.25 */
};

static const struct frow1 coshf_rows[] = {
    {FPZ, FONE, FL_NONE},
    {FTINY, FONE, X},
    {FPINF, FPINF, FL_NONE},
    {FNINF, FPINF, FL_NONE},
    {FQNAN, FQNAN, FL_NONE},
    {FONE, 0x3FC583AAu, X},  /* expf(1)/2 + 0.5/expf(1), one ulp below the nearest */
    {0x42B2D4FCu, 0x7F7FFFEDu, X},  /* the overflow threshold: finite */
    {0x42B2D4FDu, FPINF, OVF},
};

static const struct frow1 sinhf_rows[] = {
    {FPZ, FPZ, FL_NONE},
    {FNZ, FNZ, FL_NONE},
    {FTINY, FTINY, X},
    {FNINF, FNINF, FL_NONE},
    {0xC2B2D4FCu, 0xFF7FFFEDu, X},
    {0xC2B2D4FDu, FNINF, OVF},
};

static const struct frow1 tanhf_rows[] = {
    {FNZ, FNZ, FL_NONE},
    {FTINY, FTINY, X},
    {FPINF, FONE, FL_NONE},
    {FNINF, FMONE, FL_NONE},
    {0x41100000u, FONE, FL_NONE},  /* 9: exactly 1 */
    {0x3F000000u, 0x3EEC9A9Fu, X},
};

static const struct frow1 asinhf_rows[] = {
    {FNZ, FNZ, FL_NONE},
    {FTINY, FTINY, X},
    {FPINF, FPINF, FL_NONE},
    {0x7E967699u, 0x42B061FCu, X},  /* 1e38: logf(x) + ln2 */
};

static const struct frow1 acoshf_rows[] = {
    {FONE, FPZ, FL_NONE},
    {0x3F000000u, FQNAN, FL_INVALID},
    {FPINF, FPINF, FL_NONE},
    {0x40000000u, 0x3FA89214u, X},
};

static const struct frow1 atanhf_rows[] = {
    {FNZ, FNZ, FL_NONE},
    {FONE, FPINF, FL_DIVBYZERO},
    {FMONE, FNINF, FL_DIVBYZERO},
    {0x3FC00000u, FQNAN, FL_INVALID},
    {0x3F000000u, 0x3F0C9F54u, X},
};

KT_TEST(cosh_sinh_tanh_special)
{
    CHECK_ROWS_D1(cosh, cosh_rows);
    CHECK_ROWS_D1(sinh, sinh_rows);
    CHECK_ROWS_D1(tanh, tanh_rows);
    CHECK_ROWS_F1(coshf, coshf_rows);
    CHECK_ROWS_F1(sinhf, sinhf_rows);
    CHECK_ROWS_F1(tanhf, tanhf_rows);
}

KT_TEST(inverse_special)
{
    CHECK_ROWS_D1(asinh, asinh_rows);
    CHECK_ROWS_D1(acosh, acosh_rows);
    CHECK_ROWS_D1(atanh, atanh_rows);
    CHECK_ROWS_F1(asinhf, asinhf_rows);
    CHECK_ROWS_F1(acoshf, acoshf_rows);
    CHECK_ROWS_F1(atanhf, atanhf_rows);
}

/* acoshl has a slot of its own; it and the other long double slots give the
   bits of the double code. */
KT_TEST(long_double_forms)
{
    static const u64 args[] = {0x3FF8000000000000ull, 0x4035000000000000ull, 0x3FE0000000000000ull,
                               0x4086300000000000ull, 0x3FC0000000000000ull};
    for (unsigned long i = 0; i < KT_COUNT(args); i++) {
        volatile double x = dfrom(args[i]);
        volatile long double lx = x;
        KT_CHECK(dsame(dbits((double)acoshl(lx)), dbits(acosh(x))));
        KT_EQ_HEX(dbits((double)sinhl(lx)), dbits(sinh(x)));
        KT_EQ_HEX(dbits((double)coshl(lx)), dbits(cosh(x)));
        KT_EQ_HEX(dbits((double)tanhl(lx)), dbits(tanh(x)));
        KT_EQ_HEX(dbits((double)asinhl(lx)), dbits(asinh(x)));
        KT_CHECK(dsame(dbits((double)atanhl(lx)), dbits(atanh(x))));
    }
}

/* Bounds: these functions are compositions (expm1 or exp, then a quotient
   or sum; log1p of a rounded argument), each step rounding once, so they
   reach 1.2 to 2 ulps: cosh 1.5, sinh and the inverses 2, tanh 2.5. */
KT_TEST(hyperbolic_sweeps)
{
    SWEEP_D1(sinh, 2 * ULP1);
    SWEEP_F1(sinhf, 2 * ULP1);
    SWEEP_D1(cosh, 3 * ULP1 / 2);
    SWEEP_F1(coshf, 3 * ULP1 / 2);
    SWEEP_D1(tanh, 5 * ULP1 / 2);
    SWEEP_F1(tanhf, 5 * ULP1 / 2);
    SWEEP_D1(asinh, 2 * ULP1);
    SWEEP_F1(asinhf, 2 * ULP1);
    SWEEP_D1(acosh, 2 * ULP1);
    SWEEP_F1(acoshf, 2 * ULP1);
    SWEEP_D1(atanh, 2 * ULP1);
    SWEEP_F1(atanhf, 2 * ULP1);
}

KT_MAIN(cosh_sinh_tanh_special, inverse_special, long_double_forms, hyperbolic_sweeps)
