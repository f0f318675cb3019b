/* The log-gamma functions with signgam, and the gamma function: poles,
 * signs, the branches the algorithms name, and sweeps against correctly
 * rounded references with the worst error per argument range. */
#include <math.h>

#include "math2_support.h"

#include "lgamma_ref.inc"
#include "lgammaf_ref.inc"
#include "tgamma_ref.inc"
#include "tgammaf_ref.inc"
#include "lgamma_dense_ref.inc"
#include "lgammaf_dense_ref.inc"

#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull

static double (*volatile p_lgamma)(double) = lgamma;
static long double (*volatile p_lgammal)(long double) = lgammal;
static float (*volatile p_lgammaf)(float) = lgammaf;
static double (*volatile p_tgamma)(double) = tgamma;
static long double (*volatile p_tgammal)(long double) = tgammal;
static float (*volatile p_tgammaf)(float) = tgammaf;

static int within_one(u64 a, u64 b) { return a == b || a + 1 == b || b + 1 == a; }

struct lgamma_case {
    u64 x;
    u64 want;   /* nearest value; exact where flags say so */
    int sign;   /* signgam afterwards */
    int exact;  /* 1: bit for bit, 0: within one ulp, n > 1: within n ulps */
    int flags;  /* FX_DZ for the poles */
};

static const struct lgamma_case lgamma_cases[] = {
    {0x3FF0000000000000ull, 0x0000000000000000ull, 1, 1, 0},   /* lgamma(1) = +0 */
    {0x4000000000000000ull, 0x0000000000000000ull, 1, 1, 0},   /* lgamma(2) = +0 */
    {0x3FE0000000000000ull, 0x3FE250D048E7A1BDull, 1, 0, 0},   /* log(sqrt(pi)) */
    {0xBFE0000000000000ull, 0x3FF43F89A3F0EDD6ull, -1, 0, 0},  /* log(2 sqrt(pi)) */
    /* -2.5, near the zero of lgamma at -2.457: the reflection cancels */
    {0xC004000000000000ull, 0xBFACCBF9F5ED0F16ull, -1, 16, 0},
    {0xC00C000000000000ull, 0xBFF4F1B0FE64A5D8ull, 1, 0, 0},   /* -3.5 */
    {0x4024000000000000ull, 0x40299A8921A7F7CFull, 1, 0, 0},   /* 10: Stirling */
    {0x7E37E43C8800759Cull, 0x7ED017F38E7A1AB5ull, 1, 0, 0},   /* 1e300: x (log x - 1) */
    {0x3AF0000000000000ull, 0x404BB9D3BEB8C86Bull, 1, 0, 0},   /* 2^-80: -log x */
    {0xBAF0000000000000ull, 0x404BB9D3BEB8C86Bull, -1, 0, 0},
    {0x0000000000000000ull, PINF, 1, 1, FX_DZ},
    {0x8000000000000000ull, PINF, 1, 1, FX_DZ},                /* signgam stays 1 for -0 */
    {0xBFF0000000000000ull, PINF, 1, 1, FX_DZ},                /* -1 */
    {0xC059000000000000ull, PINF, 1, 1, FX_DZ},                /* -100 */
    {0xC330000000000001ull, PINF, 1, 1, FX_DZ},                /* beyond 2^52 */
    {PINF, PINF, 1, 1, 0},
    {NINF, PINF, 1, 1, 0},
};

KT_TEST(lgamma_specials)
{
    KT_FOR_CASES(i, lgamma_cases) {
        double x = opq(dfrom(lgamma_cases[i].x));
        signgam = 77;
        flags_clear();
        double r = p_lgamma(x);
        int flags = flags_get();
        if (lgamma_cases[i].exact == 1)
            KT_EQ_DBITS(r, lgamma_cases[i].want);
        else if (lgamma_cases[i].exact > 1) {
            long long d = (long long)(dbits(r) - lgamma_cases[i].want);
            KT_CHECK(d <= lgamma_cases[i].exact && d >= -lgamma_cases[i].exact);
        } else
            KT_CHECK(within_one(dbits(r) & 0x7FFFFFFFFFFFFFFFull, lgamma_cases[i].want & 0x7FFFFFFFFFFFFFFFull) &&
                     (dbits(r) >> 63) == (lgamma_cases[i].want >> 63));
        KT_EQ_INT(signgam, lgamma_cases[i].sign);
        if (lgamma_cases[i].flags)
            KT_EQ_INT(flags, lgamma_cases[i].flags);
        signgam = 77;
        KT_EQ_DBITS((double)p_lgammal(x), dbits(r));
        KT_EQ_INT(signgam, lgamma_cases[i].sign);
    }
    double n = p_lgamma(opq(dfrom(0x7FF8000000000000ull)));
    KT_CHECK(n != n);
    KT_EQ_INT(signgam, 1);
}

/* lgamma_r's sign lives in the program's signgam, written on every call. */
KT_TEST(signgam_follows_each_call)
{
    (void)p_lgamma(opq(-0.5));
    KT_EQ_INT(*__signgam(), -1);
    (void)p_lgammaf(opqf(-1.5f));
    KT_EQ_INT(*__signgam(), 1);
    (void)p_lgammaf(opqf(-2.5f));
    KT_EQ_INT(*__signgam(), -1);
    (void)p_lgamma(opq(5.0));
    KT_EQ_INT(*__signgam(), 1);
}

KT_TEST(lgammaf_specials)
{
    KT_EQ_FBITS(p_lgammaf(opqf(1.0f)), 0x00000000u);
    KT_EQ_FBITS(p_lgammaf(opqf(2.0f)), 0x00000000u);
    KT_CHECK(within_one(fbits(p_lgammaf(opqf(0.5f))), 0x3F128682u));
    KT_CHECK(within_one(fbits(p_lgammaf(opqf(-0.5f))), 0x3FA1FC4Du));
    KT_EQ_INT(signgam, -1);
    flags_clear();
    KT_EQ_FBITS(p_lgammaf(opqf(-2.0f)), 0x7F800000u);
    KT_EQ_INT(flags_get(), FX_DZ);
    KT_EQ_FBITS(p_lgammaf(opqf(-0.0f)), 0x7F800000u);
    KT_EQ_INT(signgam, 1);
    KT_EQ_FBITS(p_lgammaf(opqf(ffrom(0xCB000001u))), 0x7F800000u); /* beyond 2^23 */
    KT_EQ_FBITS(p_lgammaf(opqf(ffrom(0xFF800000u))), 0x7F800000u);
}

struct tgamma_case {
    u64 x;
    u64 want;
    int exact;
};

static const struct tgamma_case tgamma_cases[] = {
    {0x3FF0000000000000ull, 0x3FF0000000000000ull, 0},  /* 1 */
    {0x4000000000000000ull, 0x3FF0000000000000ull, 0},  /* 2 */
    {0x4008000000000000ull, 0x4000000000000000ull, 0},  /* 3 */
    {0x4014000000000000ull, 0x4038000000000000ull, 0},  /* 5: 24 */
    {0x3FE0000000000000ull, 0x3FFC5BF891B4EF6Bull, 0},  /* sqrt(pi) */
    {0xBFE0000000000000ull, 0xC00C5BF891B4EF6Bull, 0},  /* -2 sqrt(pi), through pi/(y z) */
    {0xC004000000000000ull, 0xBFEE3FF812E32183ull, 0},  /* -2.5 */
    {0x4065733333333333ull, 0x7FEC3ADADC5107B1ull, 0},  /* 171.6: finite, 1.6e308 */
    {0xC065500000000000ull, 0x8017D2374DFCDA7Aull, 0},  /* -170.5: the extra-precision branch */
    {0x3C32725DD1D243ACull, 0x43ABC16D674EC7FFull, 1},  /* 1e-18: 1/x */
    {0x0000000000000000ull, PINF, 1},
    {0x8000000000000000ull, NINF, 1},
    {PINF, PINF, 1},
    {0xC069100000000000ull, 0x8000000000000000ull, 1},  /* -200.5: a zero of sign -1 */
    {0xC069300000000000ull, 0x0000000000000000ull, 1},  /* -201.5: a zero of sign +1 */
};

KT_TEST(tgamma_specials)
{
    KT_FOR_CASES(i, tgamma_cases) {
        double x = opq(dfrom(tgamma_cases[i].x));
        double r = p_tgamma(x);
        if (tgamma_cases[i].exact)
            KT_EQ_DBITS(r, tgamma_cases[i].want);
        else
            KT_CHECK(within_one(dbits(r), tgamma_cases[i].want));
        KT_EQ_DBITS((double)p_tgammal(x), dbits(r));
    }
    /* poles and the domain's edges */
    u64 nans[] = {0xBFF0000000000000ull, 0xC069000000000000ull, NINF};  /* -1, -200, -inf */
    for (unsigned k = 0; k < 3; k++) {
        flags_clear();
        double r = p_tgamma(opq(dfrom(nans[k])));
        KT_CHECK(r != r);
        KT_EQ_INT(flags_get() & FX_INV, FX_INV);
    }
    double r = p_tgamma(opq(dfrom(0x7FF8000000000000ull)));
    KT_CHECK(r != r);
    flags_clear();
    KT_EQ_DBITS(p_tgamma(opq(171.64)), PINF);
    KT_EQ_INT(flags_get() & FX_OFL, FX_OFL);
    flags_clear();
    KT_EQ_DBITS(p_tgamma(opq(0.0)), PINF);
    KT_EQ_INT(flags_get(), FX_DZ);
    flags_clear();
    KT_EQ_DBITS(p_tgamma(opq(-200.5)), 0x8000000000000000ull);
    KT_EQ_INT(flags_get() & FX_UFL, FX_UFL);
    KT_EQ_FBITS(p_tgammaf(opqf(10.0f)), 0x48B13000u); /* 362880 */
    KT_EQ_FBITS(p_tgammaf(opqf(-0.0f)), 0xFF800000u);
    KT_EQ_FBITS(p_tgammaf(opqf(40.0f)), 0x7F800000u);
}

/* Bounds, in ulps. The log-gamma sums (rational approximation or Stirling's
 * series plus a logarithm) each add their own rounding: 1.5 ulps below 8 (2
 * in float, whose sums are made in float). From 8 on, Stirling's series is
 * added to (x - 1/2)(log x - 1) with both terms rounded: the dense sweep over
 * [8, 16) measures 2.356 ulps (2.344 in float), and these are the bounds
 * of the range from 8. For a negative argument the reflection
 * log(pi/|x sin(pi x)|) - lgamma(-x) cancels near the zeros of lgamma
 * (-2.457, -2.747, -3.144, ... and, ever closer to them, next to every
 * negative integer), so there the error is bounded in ulps of 1, not of the
 * result; the dense sweep next to -1 ... -30 measures 30.91 (float: 12.80)
 * ulps of 1, at -14.9999999999976 (float: -9.0000076), and that is the bound of
 * every negative range. tgamma keeps one
 * ulp for positive arguments; for negative ones the reflection
 * pi/(x sin(pi x) gamma(-x)) adds the errors of its factors (3 ulps), and
 * results in the subnormal range are rounded twice (1.5 ulps). */
#define LGAMMA_BOUND 1.5
#define LGAMMAF_BOUND 2.0
#define LGAMMA_FROM_8_BOUND 2.36
#define LGAMMAF_FROM_8_BOUND 2.35
#define LGAMMA_NEGATIVE_BOUND 30.92
#define LGAMMAF_NEGATIVE_BOUND 12.80
#define TGAMMA_BOUND 1.0
#define TGAMMA_NEGATIVE_BOUND 3.0
#define TGAMMA_SUBNORMAL_BOUND 1.5

/* Runs the rows of an lgamma (or lgammaf) table into a started sweep; the
 * rows of range negative_range are measured in ulps of 1 below 1. */
static void lgamma_rows(struct sweep *s, const struct ref_d1 *t, unsigned long n, int negative_range)
{
    for (unsigned long i = 0; i < n; i++) {
        const struct ref_d1 *c = &t[i];
        double got = p_lgamma(opq(dfrom(c->x)));
        double err = c->range == negative_range ? err_ulp_floor_d(got, c->hi, c->lo, 1.0)
                                                : err_ulp_d(got, c->hi, c->lo);
        sweep_row(s, c->range, err, c->x, dbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(s);
}

static void lgammaf_rows(struct sweep *s, const struct ref_f1 *t, unsigned long n, int negative_range)
{
    for (unsigned long i = 0; i < n; i++) {
        const struct ref_f1 *c = &t[i];
        float got = p_lgammaf(opqf(ffrom(c->x)));
        double err = c->range == negative_range ? err_ulp_floor_f(got, c->hi, c->lo, 1.0f)
                                                : err_ulp_f(got, c->hi, c->lo);
        sweep_row(s, c->range, err, c->x, fbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(s);
}

KT_TEST(lgamma_sweep)
{
    struct sweep s;
    sweep_start(&s, "lgamma", lgamma_ref_ranges, 5, LGAMMA_BOUND);
    s.bound[2] = LGAMMA_FROM_8_BOUND;
    s.bound[4] = LGAMMA_NEGATIVE_BOUND;
    lgamma_rows(&s, lgamma_ref, KT_COUNT(lgamma_ref), 4);
    struct sweep f;
    sweep_start(&f, "lgammaf", lgammaf_ref_ranges, 5, LGAMMAF_BOUND);
    f.bound[2] = LGAMMAF_FROM_8_BOUND;
    f.bound[4] = LGAMMAF_NEGATIVE_BOUND;
    lgammaf_rows(&f, lgammaf_ref, KT_COUNT(lgammaf_ref), 4);
}

/* Dense sweeps near every negative integer down to -30 (errors in ulps of 1
 * where the result is below 1, as for the negative range above) and over
 * [8, 16). */
KT_TEST(lgamma_dense_sweep)
{
    struct sweep s;
    sweep_start(&s, "lgamma", lgamma_dense_ref_ranges, 2, LGAMMA_FROM_8_BOUND);
    s.bound[0] = LGAMMA_NEGATIVE_BOUND;
    lgamma_rows(&s, lgamma_dense_ref, KT_COUNT(lgamma_dense_ref), 0);
    struct sweep f;
    sweep_start(&f, "lgammaf", lgammaf_dense_ref_ranges, 2, LGAMMAF_FROM_8_BOUND);
    f.bound[0] = LGAMMAF_NEGATIVE_BOUND;
    lgammaf_rows(&f, lgammaf_dense_ref, KT_COUNT(lgammaf_dense_ref), 0);
}

KT_TEST(tgamma_sweep)
{
    struct sweep s;
    sweep_start(&s, "tgamma", tgamma_ref_ranges, 6, TGAMMA_BOUND);
    s.bound[3] = TGAMMA_NEGATIVE_BOUND;
    s.bound[4] = TGAMMA_NEGATIVE_BOUND;  /* through the logarithms */
    s.bound[5] = TGAMMA_SUBNORMAL_BOUND;
    for (unsigned long i = 0; i < KT_COUNT(tgamma_ref); i++) {
        const struct ref_d1 *c = &tgamma_ref[i];
        double got = p_tgamma(opq(dfrom(c->x)));
        sweep_row(&s, c->range, err_ulp_d(got, c->hi, c->lo), c->x, dbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(&s);
    struct sweep f;
    sweep_start(&f, "tgammaf", tgammaf_ref_ranges, 4, TGAMMA_BOUND);
    for (unsigned long i = 0; i < KT_COUNT(tgammaf_ref); i++) {
        const struct ref_f1 *c = &tgammaf_ref[i];
        float got = p_tgammaf(opqf(ffrom(c->x)));
        sweep_row(&f, c->range, err_ulp_f(got, c->hi, c->lo), c->x, fbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(&f);
}

KT_MAIN(lgamma_specials, signgam_follows_each_call, lgammaf_specials, tgamma_specials, lgamma_sweep,
        tgamma_sweep, lgamma_dense_sweep)
