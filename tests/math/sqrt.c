/* Square and cube roots: special values with exact bits and flags, the
 * rounding-mode independence of sqrt, and sweeps against correctly rounded
 * references (sqrt must match exactly; cbrt within its stated 0.667 ulp). */
#include <ieeefp.h>
#include <math.h>

#include "math2_support.h"

#include "cbrt_ref.inc"
#include "cbrtf_ref.inc"
#include "sqrt_ref.inc"
#include "sqrtf_ref.inc"

/* Tests the roots in two ways: tables of chosen arguments compared bit for bit, and sweeps that
   feed reference rows to each function and collect the errors in a struct sweep. A sweep is
   started with its ranges and error bound, given one row per argument, and then reported. The
   square root must match its reference exactly, while the cube root is measured in ulps. The
   rounding mode and the exception flags are shared state, so a test that changes the mode has to
   set it back to FP_RN. */
static double (*volatile p_sqrt)(double) = sqrt;
static long double (*volatile p_sqrtl)(long double) = sqrtl;
static float (*volatile p_sqrtf)(float) = sqrtf;
static double (*volatile p_cbrt)(double) = cbrt;
static long double (*volatile p_cbrtl)(long double) = cbrtl;
static float (*volatile p_cbrtf)(float) = cbrtf;

/* Serves both roots, but only the square root test compares flags. */
struct root_case {
    u64 x;
    u64 want;
    int flags;
};

/* A subnormal argument still has a normal root, since halving the exponent brings it back into
   range: 2^-1074 gives 2^-537, whose exponent field is 1023 - 537 = 0x1E6. Flags are 0 throughout,
   also where the root is rounded. */
static const struct root_case sqrt_cases[] = {
    {0x8000000000000000ull, 0x8000000000000000ull, 0},       /* -0 */
    {0x0000000000000000ull, 0x0000000000000000ull, 0},
    {0x7FF0000000000000ull, 0x7FF0000000000000ull, 0},
    {0x4010000000000000ull, 0x4000000000000000ull, 0},       /* 4 -> 2 exactly */
    {0x4000000000000000ull, 0x3FF6A09E667F3BCDull, 0},       /* sqrt(2): no inexact either */
    {0x0000000000000001ull, 0x1E60000000000000ull, 0},       /* 2^-1074 -> 2^-537 */
    {0x0000000000000002ull, 0x1E66A09E667F3BCDull, 0},       /* 2^-1073 */
    {0x000FFFFFFFFFFFFFull, 0x1FFFFFFFFFFFFFFFull, 0},
    {0x7FEFFFFFFFFFFFFFull, 0x5FEFFFFFFFFFFFFFull, 0},       /* 1.3407807929942596e154 */
    {0x3FF0000000000001ull, 0x3FF0000000000000ull, 0},       /* rounds down */
    {0x3FEFFFFFFFFFFFFFull, 0x3FEFFFFFFFFFFFFFull, 0},       /* rounds up */
    {0x7FF8000000000009ull, 0x7FF8000000000009ull, 0},       /* a quiet NaN passes */
};

KT_TEST(sqrt_specials)
{
    KT_FOR_CASES(i, sqrt_cases) {
        double x = opq(dfrom(sqrt_cases[i].x));
        flags_clear();
        KT_EQ_DBITS(p_sqrt(x), sqrt_cases[i].want);
        KT_EQ_INT(flags_get(), sqrt_cases[i].flags);
        KT_EQ_DBITS((double)p_sqrtl(x), sqrt_cases[i].want);
    }
    /* Negative arguments and -infinity: NaN with invalid. */
    u64 negatives[] = {0xBFF0000000000000ull, 0xFFF0000000000000ull, 0x8000000000000001ull};
    /* The arguments are -1, -infinity and the smallest negative subnormal. -0 isn't among them
       because its root is -0, as the table expects. */
    for (unsigned k = 0; k < 3; k++) {
        flags_clear();
        double r = p_sqrt(opq(dfrom(negatives[k])));
        /* Only a NaN differs from itself, so this accepts one of either sign and with any payload. */
        KT_CHECK(r != r);
        KT_EQ_INT(flags_get(), FX_INV);
    }
}

/* The root is always the round-to-nearest one, whatever the mode. */
KT_TEST(sqrt_ignores_rounding_mode)
{
    int modes[] = {FP_RZ, FP_RP, FP_RM};
    for (unsigned m = 0; m < 3; m++) {
        fpsetround(modes[m]);
        /* The two roots catch opposite directions. The nearest double to sqrt(2) lies above the
           true root, so rounding toward zero or down would end in ...BCC. The one for sqrt(3) lies
           below it, so rounding up would end in ...CAB. */
        KT_EQ_DBITS(p_sqrt(opq(2.0)), 0x3FF6A09E667F3BCDull);
        KT_EQ_DBITS(p_sqrt(opq(3.0)), 0x3FFBB67AE8584CAAull);
        /* The true root lies just below the midpoint between this argument and 1.0, so the nearest
           double is the argument itself, while rounding up would give 1.0. */
        KT_EQ_DBITS(p_sqrt(opq(dfrom(0x3FEFFFFFFFFFFFFFull))), 0x3FEFFFFFFFFFFFFFull);
        KT_EQ_FBITS(p_sqrtf(opqf(2.0f)), 0x3FB504F3u);
        /* The mode outlives the test. Left as it was, it would also govern the conversions and
           cube roots of later tests. */
        fpsetround(FP_RN);
    }
}

KT_TEST(sqrtf_specials)
{
    flags_clear();
    KT_EQ_FBITS(p_sqrtf(opqf(2.0f)), 0x3FB504F3u);
    /* 2^-74.5 is sqrt(2) * 2^-75, so the fraction bits are those of sqrt(2) above, 0x3504F3, under
       the exponent field 127 - 75 = 52. */
    KT_EQ_FBITS(p_sqrtf(opqf(ffrom(0x00000001u))), 0x1A3504F3u); /* 2^-74.5 rounded */
    KT_EQ_FBITS(p_sqrtf(opqf(ffrom(0x80000000u))), 0x80000000u);
    KT_EQ_FBITS(p_sqrtf(opqf(ffrom(0x7F800000u))), 0x7F800000u);
    KT_EQ_FBITS(p_sqrtf(opqf(16.0f)), 0x40800000u);
    KT_EQ_FBITS(p_sqrtf(opqf(ffrom(0x7F7FFFFFu))), 0x5F7FFFFFu);
    KT_EQ_INT(flags_get(), 0);
    /* The flags are known to be 0 here, so the last check sees what this call alone has raised. */
    float r = p_sqrtf(opqf(-4.0f));
    KT_CHECK(r != r);
    KT_EQ_INT(flags_get(), FX_INV);
}

/* Arguments with an exact cube root must give exactly that root, which is stricter than the ulp
   bound used in the sweep. Signs pass through, as the cube root is odd: -2^-1071 gives -2^-357. */
static const struct root_case cbrt_cases[] = {
    {0x403B000000000000ull, 0x4008000000000000ull, 0},       /* 27 -> 3 */
    {0xC020000000000000ull, 0xC000000000000000ull, 0},       /* -8 -> -2 */
    {0x8000000000000000ull, 0x8000000000000000ull, 0},
    {0x0000000000000000ull, 0x0000000000000000ull, 0},
    {0x0000000000000001ull, 0x2990000000000000ull, 0},       /* 2^-1074 -> 2^-358 */
    {0x8000000000000008ull, 0xA9A0000000000000ull, 0},       /* -2^-1071 -> -2^-357 */
    {0x7FF0000000000000ull, 0x7FF0000000000000ull, 0},
    {0xFFF0000000000000ull, 0xFFF0000000000000ull, 0},
    {0x7FF8000000000001ull, 0x7FF8000000000001ull, 0},
    {0x3FF0000000000000ull, 0x3FF0000000000000ull, 0},
    {0x408F400000000000ull, 0x4024000000000000ull, 0},       /* 1000 -> 10 */
};

KT_TEST(cbrt_specials)
{
    KT_FOR_CASES(i, cbrt_cases) {
        double x = opq(dfrom(cbrt_cases[i].x));
        KT_EQ_DBITS(p_cbrt(x), cbrt_cases[i].want);
        KT_EQ_DBITS((double)p_cbrtl(x), cbrt_cases[i].want);
    }
    KT_EQ_FBITS(p_cbrtf(opqf(27.0f)), 0x40400000u);
    KT_EQ_FBITS(p_cbrtf(opqf(-0.125f)), 0xBF000000u);
    KT_EQ_FBITS(p_cbrtf(opqf(ffrom(0x80000000u))), 0x80000000u);
    KT_EQ_FBITS(p_cbrtf(opqf(ffrom(0x00000001u))), 0x26A14518u); /* 2^-49.67, through 2^24 */
    KT_EQ_FBITS(p_cbrtf(opqf(ffrom(0xFF800000u))), 0xFF800000u);
    KT_CHECK(p_cbrtf(opqf(ffrom(0x7FC00000u))) != 0.0f);
}

KT_TEST(sqrt_sweep)
{
    struct sweep s;
    /* The bound is 0.0, and a row scores either 0.0 or 1e300, so a single differing bit exceeds
       it. */
    sweep_start(&s, "sqrt", sqrt_ref_ranges, 3, 0.0);
    for (unsigned long i = 0; i < KT_COUNT(sqrt_ref); i++) {
        const struct ref_d1 *c = &sqrt_ref[i];
        double got = p_sqrt(opq(dfrom(c->x)));
        /* exact: the nearest value itself */
        sweep_row(&s, c->range, dbits(got) == c->hi ? 0.0 : 1e300, c->x, dbits(got), c->hi,
                  __FILE__, __LINE__);
    }
    sweep_report(&s);
    struct sweep f;
    sweep_start(&f, "sqrtf", sqrtf_ref_ranges, 3, 0.0);
    for (unsigned long i = 0; i < KT_COUNT(sqrtf_ref); i++) {
        const struct ref_f1 *c = &sqrtf_ref[i];
        float got = p_sqrtf(opqf(ffrom(c->x)));
        sweep_row(&f, c->range, fbits(got) == c->hi ? 0.0 : 1e300, c->x, fbits(got), c->hi,
                  __FILE__, __LINE__);
    }
    sweep_report(&f);
}

/* A dense run of consecutive floats over [1, 4): sqrtf against the double
 * root rounded to float (double rounding of a square root from 53 to 24
 * bits is exact), the double root being checked by the table above. */
KT_TEST(sqrtf_dense)
{
    unsigned long bad = 0;
    /* The range spans two powers of two because a root depends on whether the exponent is odd or
       even, and beyond that the fractions repeat. The step of 211 picks 79513 of the 16777216
       patterns. */
    for (u32 b = 0x3F800000u; b < 0x40800000u; b += 211) {
        float x = ffrom(b);
        /* Widening x is exact, so only the root and the narrowing round; both need
           round-to-nearest mode for the comparison to hold. */
        float want = (float)p_sqrt((double)x);
        float got = p_sqrtf(opqf(x));
        /* bad goes up only on a mismatch, since && skips the increment otherwise. The first five
           are printed, and the rest are just counted. */
        if (fbits(got) != fbits(want) && bad++ < 5) {
            kt_fail_begin(__FILE__, __LINE__, "sqrtf at ");
            kt_put_hex(b);
            kt_fail_end();
        }
    }
    KT_EQ_UINT(bad, 0);
}

KT_TEST(cbrt_sweep)
{
    struct sweep s;
    /* A fractional bound such as 0.667 needs a reference finer than a double, so each row passes
       both hi and lo to the error function. Against hi alone, errors would come out as whole
       steps. */
    sweep_start(&s, "cbrt", cbrt_ref_ranges, 3, 0.667);
    for (unsigned long i = 0; i < KT_COUNT(cbrt_ref); i++) {
        const struct ref_d1 *c = &cbrt_ref[i];
        double got = p_cbrt(opq(dfrom(c->x)));
        sweep_row(&s, c->range, err_ulp_d(got, c->hi, c->lo), c->x, dbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(&s);
    struct sweep f;
    /* The float version is held to a looser bound than the double one, 1.0 ulp. */
    sweep_start(&f, "cbrtf", cbrtf_ref_ranges, 3, 1.0);
    for (unsigned long i = 0; i < KT_COUNT(cbrtf_ref); i++) {
        const struct ref_f1 *c = &cbrtf_ref[i];
        float got = p_cbrtf(opqf(ffrom(c->x)));
        sweep_row(&f, c->range, err_ulp_f(got, c->hi, c->lo), c->x, fbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(&f);
}

KT_MAIN(sqrt_specials, sqrt_ignores_rounding_mode, sqrtf_specials, cbrt_specials, sqrt_sweep,
        sqrtf_dense, cbrt_sweep)
