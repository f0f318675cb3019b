/* The Bessel functions j0, j1, jn, y0, y1, yn and their float forms: the
 * values at 0, at the infinities and NaNs with their flags, the symmetries
 * in n and x, the recurrences, and sweeps against mpmath references. Away
 * from the zeros of a function its error is measured relative to the value;
 * near a zero (where the method bounds the absolute error), in units of the
 * last place of max(|f(x)|, 1). */
#include <math.h>

#include "math2_support.h"

struct ref_bessel { int n; u64 x, hi, lo; int range; int near; };
struct ref_besself { int n; u32 x, hi, lo; int range; int near; };

#include "bessel_ref.inc"
#include "besself_ref.inc"

#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull

static double (*volatile p_j0)(double) = j0;
static double (*volatile p_y0)(double) = y0;
static double (*volatile p_j1)(double) = j1;
static double (*volatile p_y1)(double) = y1;
static double (*volatile p_jn)(int, double) = jn;
static double (*volatile p_yn)(int, double) = yn;
static float (*volatile p_j0f)(float) = j0f;
static float (*volatile p_y0f)(float) = y0f;
static float (*volatile p_j1f)(float) = j1f;
static float (*volatile p_y1f)(float) = y1f;
static float (*volatile p_jnf)(int, float) = jnf;
static float (*volatile p_ynf)(int, float) = ynf;

KT_TEST(double_specials)
{
    KT_EQ_DBITS(p_j0(opq(0.0)), 0x3FF0000000000000ull);
    flags_clear();
    KT_EQ_DBITS(p_j0(opq(1e-10)), 0x3FF0000000000000ull);
    KT_EQ_INT(flags_get() & FX_IMP, FX_IMP);
    KT_EQ_DBITS(p_j0(opq(dfrom(PINF))), 0);
    KT_EQ_DBITS(p_j0(opq(dfrom(NINF))), 0);
    KT_CHECK(p_j0(opq(dfrom(QNAN))) != p_j0(opq(dfrom(QNAN))));
    KT_CHECK(__builtin_fabs(p_j0(opq(2.404825557695773))) < 1e-15); /* the first zero */

    /* the second kind at 0, below 0 and at the infinities */
    double (*const second[])(double) = {y0, y1};
    for (int i = 0; i < 2; i++) {
        flags_clear();
        KT_EQ_DBITS(second[i](opq(0.0)), NINF);
        KT_EQ_INT(flags_get() & FX_DZ, FX_DZ);
        KT_EQ_DBITS(second[i](opq(-0.0)), NINF);
        flags_clear();
        double r = second[i](opq(-1.0));
        KT_CHECK(r != r);
        KT_EQ_INT(flags_get() & FX_INV, FX_INV);
        KT_EQ_DBITS(second[i](opq(dfrom(PINF))), 0);
        r = second[i](opq(dfrom(NINF)));
        KT_CHECK(r != r);
        r = second[i](opq(dfrom(QNAN)));
        KT_CHECK(r != r);
        flags_clear();
        KT_EQ_DBITS(p_yn(i + 2, opq(0.0)), NINF);
        KT_EQ_INT(flags_get() & FX_DZ, FX_DZ);
        flags_clear();
        r = p_yn(i + 2, opq(-3.0));
        KT_CHECK(r != r);
        KT_EQ_INT(flags_get() & FX_INV, FX_INV);
    }

    /* j1 is odd; its first term for tiny x */
    KT_EQ_DBITS(p_j1(opq(-3.5)), dbits(-p_j1(opq(3.5))));
    KT_EQ_DBITS(p_j1(opq(-0.75)), dbits(-p_j1(opq(0.75))));
    KT_EQ_DBITS(p_j1(opq(1e-30)), dbits(5e-31));
    KT_EQ_DBITS(p_j1(opq(dfrom(NINF))), 0x8000000000000000ull);

    /* orders: jn(0) and jn(1) are j0 and j1, negative orders and arguments */
    double xs[] = {0.3, 2.5, 7.0, 31.0, 1e5};
    for (unsigned i = 0; i < KT_COUNT(xs); i++) {
        double x = opq(xs[i]);
        KT_EQ_DBITS(p_jn(0, x), dbits(p_j0(x)));
        KT_EQ_DBITS(p_jn(1, x), dbits(p_j1(x)));
        KT_EQ_DBITS(p_jn(-3, x), dbits(-p_jn(3, x)));
        KT_EQ_DBITS(p_jn(3, -x), dbits(-p_jn(3, x)));
        KT_EQ_DBITS(p_jn(-4, x), dbits(p_jn(4, x)));
        KT_EQ_DBITS(p_jn(4, -x), dbits(p_jn(4, x)));
        KT_EQ_DBITS(p_yn(0, x), dbits(p_y0(x)));
        KT_EQ_DBITS(p_yn(1, x), dbits(p_y1(x)));
        KT_EQ_DBITS(p_yn(-1, x), dbits(-p_y1(x)));
        KT_EQ_DBITS(p_yn(-2, x), dbits(p_yn(2, x)));
        KT_EQ_DBITS(p_yn(-7, x), dbits(-p_yn(7, x)));
        /* the first step of the forward recurrence */
        volatile double q = 2.0 / x, p = q * p_y1(x);
        KT_EQ_DBITS(p_yn(2, x), dbits(p - p_y0(x)));
    }
    KT_EQ_DBITS(p_jn(3, opq(-0.0)), 0x8000000000000000ull);
    KT_EQ_DBITS(p_jn(4, opq(-0.0)), 0);
    KT_EQ_DBITS(p_jn(40, opq(1e-10)), 0);           /* past the Taylor term's orders */
    KT_EQ_DBITS(p_jn(5, opq(dfrom(PINF))), 0);
    KT_EQ_DBITS(p_yn(5, opq(dfrom(PINF))), 0);
    double r = p_jn(5, opq(dfrom(QNAN)));
    KT_CHECK(r != r);
    /* the second kind of high order at a small argument overflows to -inf
     * and the recurrence stops there */
    KT_EQ_DBITS(p_yn(200, opq(1.0)), NINF);
    KT_EQ_DBITS(p_yn(-201, opq(1.0)), PINF);
    /* arguments beyond 2^302 take the direct asymptotic form */
    double big = opq(1e300);
    KT_CHECK(__builtin_fabs(p_jn(7, big)) < 1e-150 && __builtin_fabs(p_yn(7, big)) < 1e-150);
}

KT_TEST(float_specials)
{
    KT_EQ_FBITS(p_j0f(opqf(0.0f)), 0x3F800000u);
    flags_clear();
    KT_EQ_FBITS(p_j0f(opqf(1e-10f)), 0x3F800000u);
    KT_EQ_INT(flags_get() & FX_IMP, FX_IMP);
    KT_EQ_FBITS(p_j0f(opqf(ffrom(0x7F800000u))), 0);
    flags_clear();
    KT_EQ_FBITS(p_y0f(opqf(0.0f)), 0xFF800000u);
    KT_EQ_INT(flags_get() & FX_DZ, FX_DZ);
    KT_EQ_FBITS(p_y1f(opqf(0.0f)), 0xFF800000u);
    flags_clear();
    float r = p_y0f(opqf(-1.0f));
    KT_CHECK(r != r);
    KT_EQ_INT(flags_get() & FX_INV, FX_INV);
    r = p_y1f(opqf(-1.0f));
    KT_CHECK(r != r);
    KT_EQ_FBITS(p_y0f(opqf(ffrom(0x7F800000u))), 0);
    KT_EQ_FBITS(p_ynf(3, opqf(0.0f)), 0xFF800000u);
    r = p_ynf(3, opqf(-2.0f));
    KT_CHECK(r != r);
    KT_EQ_FBITS(p_j1f(opqf(-2.5f)), fbits(-p_j1f(opqf(2.5f))));
    float xs[] = {0.3f, 2.5f, 7.0f, 31.0f};
    for (unsigned i = 0; i < KT_COUNT(xs); i++) {
        float x = opqf(xs[i]);
        KT_EQ_FBITS(p_jnf(0, x), fbits(p_j0f(x)));
        KT_EQ_FBITS(p_jnf(-3, x), fbits(-p_jnf(3, x)));
        KT_EQ_FBITS(p_jnf(3, -x), fbits(-p_jnf(3, x)));
        KT_EQ_FBITS(p_ynf(-1, x), fbits(-p_y1f(x)));
        volatile float q = 2.0f / x, p = q * p_y1f(x);
        KT_EQ_FBITS(p_ynf(2, x), fbits(p - p_y0f(x)));
    }
    KT_EQ_FBITS(p_jnf(40, opqf(1e-10f)), 0);
    KT_EQ_FBITS(p_ynf(100, opqf(1.0f)), 0xFF800000u);
}

/* One sweep function per precision, from one body. */
#define DEFINE_SWEEP(fname, REF, T, FROM, BITS, OPQ, ERR, ERR_FLOOR)                            \
    static void fname(const char *name, const struct REF *rows, unsigned long count,           \
                      const char *const *ranges, int nranges, T (*f1)(T), T (*fn)(int, T),     \
                      double away_bound, double near_bound)                                    \
    {                                                                                          \
        struct sweep away, near;                                                               \
        char an[24], nn[24];                                                                   \
        unsigned k = 0;                                                                        \
        for (; name[k] && k < 12; k++) an[k] = nn[k] = name[k];                                \
        const char *a = " away", *b = " near 0";                                               \
        for (unsigned i = 0; a[i]; i++) an[k + i] = a[i];                                      \
        an[k + 5] = 0;                                                                         \
        for (unsigned i = 0; b[i]; i++) nn[k + i] = b[i];                                      \
        nn[k + 7] = 0;                                                                         \
        sweep_start(&away, an, ranges, nranges, away_bound);                                   \
        sweep_start(&near, nn, ranges, nranges, near_bound);                                   \
        for (unsigned long i = 0; i < count; i++) {                                            \
            const struct REF *c = &rows[i];                                                    \
            T x = OPQ(FROM(c->x));                                                             \
            T got = fn ? fn(c->n, x) : f1(x);                                                  \
            if (c->near)                                                                       \
                sweep_row(&near, c->range, ERR_FLOOR(got, c->hi, c->lo, (T)1), c->x, BITS(got), \
                          c->hi, __FILE__, __LINE__);                                          \
            else                                                                               \
                sweep_row(&away, c->range, ERR(got, c->hi, c->lo), c->x, BITS(got), c->hi,     \
                          __FILE__, __LINE__);                                                 \
        }                                                                                      \
        sweep_report(&away);                                                                   \
        sweep_report(&near);                                                                   \
    }

DEFINE_SWEEP(bessel_sweep, ref_bessel, double, dfrom, dbits, opq, err_ulp_d, err_ulp_floor_d)
DEFINE_SWEEP(bessel_sweepf, ref_besself, float, ffrom, fbits, opqf, err_ulp_f, err_ulp_floor_f)

#define BS(n, f1, fn, a, b) bessel_sweep(#n, n##_ref, KT_COUNT(n##_ref), n##_ref_ranges, \
                                         (int)KT_COUNT(n##_ref_ranges), f1, fn, a, b)
#define BSF(n, f1, fn, a, b) bessel_sweepf(#n "f", n##f_ref, KT_COUNT(n##f_ref), n##f_ref_ranges, \
                                           (int)KT_COUNT(n##f_ref_ranges), f1, fn, a, b)

/* The bounds are the measured worst errors of the method, rounded up: a few
 * ulp for the orders 0 and 1 (the asymptotic form's P and Q and the sum
 * with sin and cos), and tens of ulp for jn and yn, whose recurrences add
 * up the rounding of each step over up to 200 orders. Near a zero every
 * function stays within an ulp of max(|f|, 1). */
KT_TEST(double_sweeps)
{
    BS(j0, j0, 0, 4, 1);
    BS(y0, y0, 0, 4, 1);
    BS(j1, j1, 0, 4, 1);
    BS(y1, y1, 0, 4, 1);
    BS(jn, 0, jn, 24, 1);
    BS(yn, 0, yn, 44, 1);
}

KT_TEST(float_sweeps)
{
    BSF(j0, j0f, 0, 4, 1);
    BSF(y0, y0f, 0, 4, 1);
    BSF(j1, j1f, 0, 4, 1);
    BSF(y1, y1f, 0, 4, 1);
    BSF(jn, 0, jnf, 32, 1);
    BSF(yn, 0, ynf, 36, 1);
}

KT_MAIN(double_specials, float_specials, double_sweeps, float_sweeps)
