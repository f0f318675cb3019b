/* hypot and hypotf: special values, scaling at the ends of the range, and
 * sweeps against correctly rounded references with the stated bound of
 * one ulp. */
#include <math.h>

#include "math2_support.h"

#include "hypot_ref.inc"
#include "hypotf_ref.inc"

#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull

/* Volatile pointers make the compiler load the address for each call, so it cannot treat the call
   as a builtin and fold or inline it. */
static double (*volatile p_hypot)(double, double) = hypot;
static long double (*volatile p_hypotl)(long double, long double) = hypotl;
static float (*volatile p_hypotf)(float, float) = hypotf;

/* Arguments and result are bit patterns, which state a signalling NaN, a signed zero or a
   subnormal exactly. */
struct hypot_case {
    u64 x, y;
    u64 want;
};

/* The 1e300 and 1e-300 rows fail a plain sqrt(x*x + y*y) in double: the squares overflow to
   infinity or vanish to zero. */
static const struct hypot_case cases[] = {
    {0x4008000000000000ull, 0x4010000000000000ull, 0x4014000000000000ull},  /* 3, 4 -> 5 */
    {0xC008000000000000ull, 0x4010000000000000ull, 0x4014000000000000ull},
    {0x4010000000000000ull, 0xC008000000000000ull, 0x4014000000000000ull},
    {PINF, QNAN, PINF},                                                     /* an infinity wins */
    {QNAN, NINF, PINF},
    {0x7FF0000000000001ull, NINF, PINF},                                    /* over a signalling NaN too */
    {0x7E37E43C8800759Cull, 0x7E37E43C8800759Cull, 0x7E40E4D50F99B211ull},  /* 1e300, 1e300: 1.4142135623730952e300 */
    {0x01A56E1FC2F8F359ull, 0x01A56E1FC2F8F359ull, 0x01AE4E8D12762225ull},  /* 1e-300, 1e-300 */
    {0xC05EC00000000000ull, 0x0000000000000000ull, 0x405EC00000000000ull},  /* |x| */
    {0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000000ull},
    {0x3FF0000000000000ull, 0x3BC79CA10C924223ull, 0x3FF0000000000000ull},  /* 1, 1e-20 */
    {0x0000000000000003ull, 0x0000000000000004ull, 0x0000000000000005ull},  /* subnormal 3, 4 */
    {0x000FFFFFFFFFFFFFull, 0x000FFFFFFFFFFFFFull, 0x0016A09E667F3BCBull},
    {0x7FE0000000000000ull, 0x7FE0000000000000ull, 0x7FE6A09E667F3BCDull},  /* 2^1023 * sqrt 2 */
};

KT_TEST(double_specials)
{
    KT_FOR_CASES(i, cases) {
        double x = opq(dfrom(cases[i].x)), y = opq(dfrom(cases[i].y));
        KT_EQ_DBITS(p_hypot(x, y), cases[i].want);
        /* The same bits serve hypotl, because long double has the double format here. */
        KT_EQ_DBITS((double)p_hypotl(x, y), cases[i].want);
    }
    /* A NaN without an infinity gives a NaN. */
    double r = p_hypot(opq(dfrom(QNAN)), opq(1.0));
    /* Only a NaN differs from itself, so its sign and payload stay unchecked. */
    KT_CHECK(r != r);
    r = p_hypot(opq(2.0), opq(dfrom(0xFFF8000000000000ull)));
    KT_CHECK(r != r);
    /* The true result beyond the range: infinity with overflow. */
    flags_clear();
    KT_EQ_DBITS(p_hypot(opq(dfrom(0x7FEFFFFFFFFFFFFFull)), opq(dfrom(0x7FEFFFFFFFFFFFFFull))), PINF);
    /* Only the overflow bit is compared, since an overflow raises inexact as well. */
    KT_EQ_INT(flags_get() & FX_OFL, FX_OFL);
    /* exact results raise no inexact */
    flags_clear();
    KT_EQ_DBITS(p_hypot(opq(5.0), opq(12.0)), 0x402A000000000000ull);
    /* All five sticky flags must be clear, so a spurious underflow or overflow from scaling fails
       here too. */
    KT_EQ_INT(flags_get(), 0);
}

KT_TEST(float_specials)
{
    KT_EQ_FBITS(p_hypotf(opqf(3.0f), opqf(4.0f)), 0x40A00000u);
    KT_EQ_FBITS(p_hypotf(opqf(-3.0f), opqf(-4.0f)), 0x40A00000u);
    KT_EQ_FBITS(p_hypotf(opqf(1e30f), opqf(1e30f)), 0x718ECC90u); /* 1.4142135e30 */
    KT_EQ_FBITS(p_hypotf(opqf(1e-30f), opqf(1e-30f)), 0x0DE57822u);
    KT_EQ_FBITS(p_hypotf(opqf(ffrom(0x7F800000u)), opqf(ffrom(0x7FC00000u))), 0x7F800000u);
    KT_EQ_FBITS(p_hypotf(opqf(ffrom(0x7FC00000u)), opqf(ffrom(0xFF800000u))), 0x7F800000u);
    /* ffrom takes bits, not values: these are 3 and 4 times 2^-149, and the result is 5 times
       2^-149. */
    KT_EQ_FBITS(p_hypotf(opqf(ffrom(3)), opqf(ffrom(4))), 0x00000005u);
    KT_EQ_FBITS(p_hypotf(opqf(1.0f), opqf(1e-10f)), 0x3F800000u);
    float r = p_hypotf(opqf(ffrom(0x7FC00000u)), opqf(1.0f));
    KT_CHECK(r != r);
    flags_clear();
    KT_EQ_FBITS(p_hypotf(opqf(ffrom(0x7F7FFFFFu)), opqf(ffrom(0x7F7FFFFFu))), 0x7F800000u);
    KT_EQ_INT(flags_get() & FX_OFL, FX_OFL);
}

KT_TEST(double_sweep)
{
    struct sweep s;
    /* The 5 must cover each range index in the table and stay within SWEEP_RANGES: sweep_row
       indexes its arrays unchecked, and sweep_report prints just that many ranges. */
    sweep_start(&s, "hypot", hypot_ref_ranges, 5, 1.0);
    for (unsigned long i = 0; i < KT_COUNT(hypot_ref); i++) {
        const struct ref_d2 *c = &hypot_ref[i];
        double got = p_hypot(opq(dfrom(c->x)), opq(dfrom(c->y)));
        /* The error is taken from hi + lo, not from hi alone. A result one ulp above hi passes
           with lo at +0.3 ulp (error 0.7) and fails with lo at -0.3 ulp (error 1.3). A failure
           message shows x but not y. */
        sweep_row(&s, c->range, err_ulp_d(got, c->hi, c->lo), c->x, dbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(&s);
}

KT_TEST(float_sweep)
{
    struct sweep s;
    sweep_start(&s, "hypotf", hypotf_ref_ranges, 5, 1.0);
    for (unsigned long i = 0; i < KT_COUNT(hypotf_ref); i++) {
        const struct ref_f2 *c = &hypotf_ref[i];
        float got = p_hypotf(opqf(ffrom(c->x)), opqf(ffrom(c->y)));
        /* The 32-bit patterns widen to u64 with zero upper halves, so floats share the recorder
           with doubles. */
        sweep_row(&s, c->range, err_ulp_f(got, c->hi, c->lo), c->x, fbits(got), c->hi, __FILE__, __LINE__);
    }
    sweep_report(&s);
}

KT_MAIN(double_specials, float_specials, double_sweep, float_sweep)
