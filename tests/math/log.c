/* log, log2, log10 and log1p in double and float, and log2l: poles with
 * divide-by-zero, domain errors with invalid, exact results (log(1),
 * log2 of every power of two), subnormal arguments, and sweeps against
 * correctly rounded values. */
#include <math.h>

#include "elementary_sweep.h"
#include "log_ref.inc"

#define PZ 0x0000000000000000ull
#define NZ 0x8000000000000000ull
#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull
#define ONE 0x3FF0000000000000ull
#define MONE 0xBFF0000000000000ull
#define FPZ 0x00000000u
#define FNZ 0x80000000u
#define FPINF 0x7F800000u
#define FNINF 0xFF800000u
#define FQNAN 0x7FC00000u
#define FONE 0x3F800000u
#define FMONE 0xBF800000u

#define POLE FL_DIVBYZERO
#define DOMAIN FL_INVALID

/* Rows shared by log, log2 and log10: the same poles and domain errors. */
#define LOG_COMMON_ROWS                                                                               \
    {PZ, NINF, POLE}, {NZ, NINF, POLE}, {MONE, QNAN, DOMAIN}, {NINF, QNAN, DOMAIN},                 \
        {0x8000000000000001ull, QNAN, DOMAIN}, {PINF, PINF, FL_NONE}, {QNAN, QNAN, FL_NONE},        \
        {ONE, PZ, FL_NONE}
#define LOGF_COMMON_ROWS                                                                              \
    {FPZ, FNINF, POLE}, {FNZ, FNINF, POLE}, {FMONE, FQNAN, DOMAIN}, {FNINF, FQNAN, DOMAIN},         \
        {0x80000001u, FQNAN, DOMAIN}, {FPINF, FPINF, FL_NONE}, {FQNAN, FQNAN, FL_NONE},             \
        {FONE, FPZ, FL_NONE}

static const struct drow1 log_rows[] = {
    LOG_COMMON_ROWS,
    {0x4000000000000000ull, 0x3FE62E42FEFA39EFull, FL_INEXACT}, /* ln 2 */
    {0x0000000000000001ull, 0xC0874385446D71C3ull, FL_INEXACT}, /* 2^-1074: -744.44... */
    {0x0010000000000000ull, 0xC086232BDD7ABCD2ull, FL_INEXACT}, /* 2^-1022 */
    {0x4005BF0A8B145769ull, ONE, FL_INEXACT},                   /* log of the double nearest e */
    {0x3FF0000000000001ull, 0x3CAFFFFFFFFFFFFFull, FL_INEXACT}, /* 1 + 2^-52: |f| < 2^-20 */
};

static const struct frow1 logf_rows[] = {
    LOGF_COMMON_ROWS,
    {0x40000000u, 0x3F317218u, FL_INEXACT},
    {0x00000001u, 0xC2CE8ED0u, FL_INEXACT}, /* 2^-149 */
    {0x3F000000u, 0xBF317218u, FL_INEXACT}, /* 0.5: k = -1, f = 0 */
};

static const struct drow1 log2_rows[] = {
    LOG_COMMON_ROWS,
    {0x4008000000000000ull, 0x3FF95C01A39FBD68ull, FL_INEXACT}, /* 3 */
    {0x000FFFFFFFFFFFFFull, 0xC08FF00000000000ull, FL_INEXACT}, /* largest subnormal: -1022 */
};

static const struct frow1 log2f_rows[] = {
    LOGF_COMMON_ROWS,
    {0x40400000u, 0x3FCAE00Du, FL_INEXACT}, /* 3 */
};

static const struct drow1 log10_rows[] = {
    LOG_COMMON_ROWS,
    {0x4024000000000000ull, ONE, FL_ANY},                       /* 10 */
    {0x4059000000000000ull, 0x4000000000000000ull, FL_ANY},     /* 100 */
    {0x4000000000000000ull, 0x3FD34413509F79FFull, FL_INEXACT}, /* 2 */
    {0x01A56E1FC2F8F359ull, 0xC072C00000000000ull, FL_INEXACT}, /* 1e-300 */
};

static const struct frow1 log10f_rows[] = {
    LOGF_COMMON_ROWS,
    {0x41200000u, FONE, FL_ANY},
    {0x40000000u, 0x3E9A209Bu, FL_INEXACT},
    {0x00000001u, 0xC23369F4u, FL_INEXACT}, /* 2^-149 */
};

static const struct drow1 log1p_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {MONE, NINF, POLE},
    {0xC000000000000000ull, QNAN, DOMAIN}, /* -2 */
    {NINF, QNAN, DOMAIN},
    {PINF, PINF, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {0x01A56E1FC2F8F359ull, 0x01A56E1FC2F8F359ull, FL_INEXACT}, /* 1e-300 */
    {0x4340000000000000ull, 0x40425E4F7B2737FAull, FL_INEXACT}, /* 2^53: no correction term */
    {0x7FEFFFFFFFFFFFFFull, 0x40862E42FEFA39EFull, FL_INEXACT}, /* largest double */
    {ONE, 0x3FE62E42FEFA39EFull, FL_INEXACT},                   /* ln 2 */
};

static const struct frow1 log1pf_rows[] = {
    {FPZ, FPZ, FL_NONE},
    {FNZ, FNZ, FL_NONE},
    {FMONE, FNINF, POLE},
    {0xC0000000u, FQNAN, DOMAIN},
    {FNINF, FQNAN, DOMAIN},
    {FPINF, FPINF, FL_NONE},
    {FQNAN, FQNAN, FL_NONE},
    {0x0DA24260u, 0x0DA24260u, FL_INEXACT}, /* 1e-30 */
    {FONE, 0x3F317218u, FL_INEXACT},
};

static const struct drow1 log2l_rows[] = {
    {0x4020000000000000ull, 0x4008000000000000ull, FL_ANY}, /* log2l(8) = 3 */
    /* log2l(2^29) is 29.000000000000004: log divided by ln 2, not log2 */
    {0x41C0000000000000ull, 0x403D000000000001ull, FL_ANY},
    {PZ, NINF, POLE},
    {MONE, QNAN, DOMAIN},
    {ONE, PZ, FL_NONE},
};

/* log2l with the double signature (long double has the double format). */
static double log2l_as_double(double x) { return (double)log2l(x); }

KT_TEST(log_special)
{
    CHECK_ROWS_D1(log, log_rows);
    CHECK_ROWS_F1(logf, logf_rows);
}

KT_TEST(log2_special)
{
    CHECK_ROWS_D1(log2, log2_rows);
    CHECK_ROWS_F1(log2f, log2f_rows);
    CHECK_ROWS_D1(log2l_as_double, log2l_rows);
}

KT_TEST(log10_special)
{
    CHECK_ROWS_D1(log10, log10_rows);
    CHECK_ROWS_F1(log10f, log10f_rows);
}

KT_TEST(log1p_special)
{
    CHECK_ROWS_D1(log1p, log1p_rows);
    CHECK_ROWS_F1(log1pf, log1pf_rows);
}

/* log2 of every power of two is that exponent, exactly and without
   inexact; so is log of 2^k equal to k*ln2_hi + k*ln2_lo. */
KT_TEST(log2_powers_of_two)
{
    unsigned long bad = 0, inexact = 0;
    int first_bad = 0;
    for (int k = -1074; k <= 1023; k++) {
        u64 bits = k >= -1022 ? (u64)(k + 1023) << 52 : 1ull << (k + 1074);
        volatile double x = dfrom(bits);
        flags_clear();
        double r = log2(x);
        if (flags_get() & FL_INEXACT)
            inexact++;
        if (r != (double)k) {
            if (!bad)
                first_bad = k;
            bad++;
        }
    }
    KT_EQ_UINT(bad, 0);
    KT_EQ_INT(first_bad, 0);
    KT_EQ_UINT(inexact, 0);

    bad = 0;
    for (int k = -149; k <= 127; k++) {
        u32 bits = k >= -126 ? (u32)(k + 127) << 23 : 1u << (k + 149);
        volatile float x = ffrom(bits);
        if (log2f(x) != (float)k)
            bad++;
    }
    KT_EQ_UINT(bad, 0);
}

/* The long double slots with code of their own are checked above (log2l);
   the others are the double code. */
KT_TEST(long_double_forms)
{
    static const u64 args[] = {0x3FF8000000000000ull, 0x0000000000012345ull, 0x7FE1234567890ABCull,
                               0x3FEFFFFFFFFFFFFFull, 0x4024000000000000ull};
    for (unsigned long i = 0; i < KT_COUNT(args); i++) {
        volatile double x = dfrom(args[i]);
        volatile long double lx = x;
        KT_EQ_HEX(dbits((double)logl(lx)), dbits(log(x)));
        KT_EQ_HEX(dbits((double)log10l(lx)), dbits(log10(x)));
        KT_EQ_HEX(dbits((double)log1pl(lx)), dbits(log1p(x)));
    }
}

/* Bounds: one ulp, except log2l, which rounds twice (the logarithm, then
   the division by ln 2) and stays below two ulps. */
KT_TEST(log_sweeps)
{
    SWEEP_D1(log, ULP1);
    SWEEP_F1(logf, ULP1);
    SWEEP_D1(log2, ULP1);
    SWEEP_F1(log2f, ULP1);
    SWEEP_D1(log10, ULP1);
    SWEEP_F1(log10f, ULP1);
    SWEEP_D1(log1p, ULP1);
    SWEEP_F1(log1pf, ULP1);
    SWEEP_D1_AS(log2l, log2l_as_double, 2 * ULP1);
}

KT_MAIN(log_special, log2_special, log10_special, log1p_special, log2_powers_of_two, long_double_forms,
        log_sweeps)
