/* Remainders: fmod, remainder and remquo in double and float (and the long
 * double slots). They are exact, so every result must match its reference
 * bit for bit: special values by hand, and sweeps against exact rational
 * results generated offline. */
#include <math.h>

#include "math2_support.h"

#include "fmod_ref.inc"
#include "fmodf_ref.inc"
#include "remainder_ref.inc"
#include "remainderf_ref.inc"

#define QNAN 0x7FF8000000000000ull
#define PINF 0x7FF0000000000000ull

/* A volatile pointer is read at run time, so the compiler can neither fold the call nor put a
   built-in in its place. */
static double (*volatile p_fmod)(double, double) = fmod;
static float (*volatile p_fmodf)(float, float) = fmodf;
static double (*volatile p_remainder)(double, double) = remainder;
static double (*volatile p_drem)(double, double) = remainder;

/* One operand pair with its expected results as bit patterns, because -0 and +0 compare equal as
   doubles but are different results here. A nonzero invalid asks for a NaN and the invalid flag
   instead of the two patterns. */
struct rem_case {
    u64 x, y;
    u64 fmod_, rem_;
    /* The quotient is rounded to nearest, ties to even, and carries the sign of x / y; the rows
       expect its low 31 bits. So 2^31 by 3 gives 715827883, since 3 * 715827883 = 2^31 + 1 leaves
       -1, while 2^31 by 1 gives 0. */
    int quo; /* remquo's quotient bits */
    int invalid;
};

/* fmod drops the fraction of the quotient and remainder rounds it: 5.5 / 2 is 2.75, so fmod takes
   2 * 2 away and leaves 1.5, and remainder takes 3 * 2 away and leaves -0.5. A zero result has the
   sign of x, which is why -4 by 2 expects -0. */
static const struct rem_case cases[] = {
    {0x4016000000000000ull, 0x4000000000000000ull, 0x3FF8000000000000ull, 0xBFE0000000000000ull, 3, 0}, /* 5.5, 2 */
    {0xC016000000000000ull, 0x4000000000000000ull, 0xBFF8000000000000ull, 0x3FE0000000000000ull, -3, 0},
    {0x4014000000000000ull, 0x4000000000000000ull, 0x3FF0000000000000ull, 0x3FF0000000000000ull, 2, 0}, /* 5, 2: tie to even 2 */
    {0x401C000000000000ull, 0x4000000000000000ull, 0x3FF0000000000000ull, 0xBFF0000000000000ull, 4, 0}, /* 7, 2: tie to 4 */
    {0xC010000000000000ull, 0x4000000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, -2, 0}, /* -4, 2 */
    {0x8000000000000000ull, 0x3FF0000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, 0, 0}, /* -0, 1 */
    {0x4008000000000000ull, PINF, 0x4008000000000000ull, 0x4008000000000000ull, 0, 0},                 /* 3, inf */
    {0xC008000000000000ull, 0xC008000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, 1, 0}, /* -3, -3 */
    {0xC008000000000000ull, 0x4008000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, -1, 0}, /* -3, 3 */
    {0x4008000000000000ull, 0xC008000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, -1, 0}, /* 3, -3 */
    {0x4008000000000000ull, 0x4008000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 1, 0},
    {0x43B0000000000000ull, 0x3FF0000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0, 0}, /* 2^60, 1 */
    {0x41E0000000000000ull, 0x3FF0000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0, 0}, /* 2^31, 1: low 31 bits */
    {0x41E0000000000000ull, 0x4008000000000000ull, 0x4000000000000000ull, 0xBFF0000000000000ull, 715827883, 0},
    {0x0000000000000007ull, 0x0000000000000002ull, 0x0000000000000001ull, 0x8000000000000001ull, 4, 0}, /* subnormals */
    {0x0000000000000003ull, 0x0000000000000002ull, 0x0000000000000001ull, 0x8000000000000001ull, 2, 0},
    {0x7FEFFFFFFFFFFFFFull, 0x0000000000000001ull, 0x0000000000000000ull, 0x0000000000000000ull, 0, 0}, /* DBL_MAX by the smallest */
    {0x7FEFFFFFFFFFFFFFull, 0x7FE0000000000000ull, 0x7FDFFFFFFFFFFFFEull, 0xFCA0000000000000ull, 2, 0}, /* 2y overflows */
    {0x3FF0000000000000ull, 0x0000000000000000ull, QNAN, QNAN, 99, 1},                                   /* y = 0 */
    {PINF, 0x3FF0000000000000ull, QNAN, QNAN, 99, 1},                                                    /* x = inf */
};

KT_TEST(double_specials)
{
    KT_FOR_CASES(i, cases) {
        double x = opq(dfrom(cases[i].x)), y = opq(dfrom(cases[i].y));
        /* Exception flags are sticky, so they are cleared before a call and saved right after it.
           The remquo call below comes after both readings and cannot disturb them. */
        flags_clear();
        double f = p_fmod(x, y);
        int fflags = flags_get();
        flags_clear();
        double r = p_remainder(x, y);
        int rflags = flags_get();
        /* 99 is also the quo column of the invalid rows, so the one comparison further down checks
           a right quotient and, for a NaN result, an untouched one. */
        int quo = 99;
        double rq = remquo(x, y, &quo);
        if (cases[i].invalid) {
            KT_CHECK(f != f);
            KT_CHECK(r != r);
            KT_CHECK(rq != rq);
            KT_EQ_INT(fflags, FX_INV);
            KT_EQ_INT(rflags, FX_INV);
        } else {
            KT_EQ_DBITS(f, cases[i].fmod_);
            KT_EQ_DBITS(r, cases[i].rem_);
            KT_EQ_DBITS(rq, cases[i].rem_);
            /* exact: no flag, not even inexact or underflow */
            KT_EQ_INT(fflags, 0);
            KT_EQ_INT(rflags, 0);
        }
        KT_EQ_INT(quo, cases[i].quo); /* not written for the NaN cases */
        /* The long double forms are held to the double results just obtained rather than to the
           table, so in the NaN rows they must give the very same NaN bits. */
        KT_EQ_DBITS((double)fmodl(x, y), dbits(f));
        KT_EQ_DBITS((double)remainderl(x, y), dbits(r));
        int lquo = 99;
        KT_EQ_DBITS((double)remquol(x, y, &lquo), dbits(rq));
        KT_EQ_INT(lquo, quo);
    }
    /* A NaN operand comes back as that NaN. */
    KT_EQ_DBITS(p_fmod(opq(dfrom(0x7FF8000000000042ull)), opq(1.0)), 0x7FF8000000000042ull);
    KT_EQ_DBITS(p_drem(opq(2.0), opq(dfrom(0x7FF8000000000042ull))), 0x7FF8000000000042ull);
}

/* A remainder whose magnitude lies in the low word alone keeps its sign
 * (-2^-1074 here, the nearest remainder of 3 by 2 smallest subnormals). */
KT_TEST(tiny_negative_remainder)
{
    /* 3 by 2 units is 1.5, a tie that goes to the even quotient 2, and 3 - 4 leaves -1 unit. The
       second check mirrors it with -3, which must give +1 unit. */
    KT_EQ_DBITS(p_remainder(opq(dfrom(3)), opq(dfrom(2))), 0x8000000000000001ull);
    KT_EQ_DBITS(p_remainder(opq(dfrom(0x8000000000000003ull)), opq(dfrom(2))), 0x0000000000000001ull);
}

KT_TEST(float_specials)
{
    int q;
    KT_EQ_FBITS(p_fmodf(opqf(5.5f), opqf(2.0f)), 0x3FC00000u);
    KT_EQ_FBITS(p_fmodf(opqf(-4.0f), opqf(2.0f)), 0x80000000u);
    KT_EQ_FBITS(p_fmodf(opqf(ffrom(7)), opqf(ffrom(2))), 0x00000001u);
    KT_EQ_FBITS(p_fmodf(opqf(3.0f), opqf(ffrom(0x7F800000u))), 0x40400000u);
    KT_EQ_FBITS(remainderf(opqf(7.0f), opqf(2.0f)), 0xBF800000u);
    KT_EQ_FBITS(remainderf(opqf(-0.0f), opqf(1.0f)), 0x80000000u);
    KT_EQ_FBITS(remainderf(opqf(ffrom(3)), opqf(ffrom(2))), 0x80000001u);
    KT_EQ_FBITS(remquof(opqf(7.0f), opqf(2.0f), &q), 0xBF800000u);
    KT_EQ_INT(q, 4);
    KT_EQ_FBITS(remquof(opqf(-3.0f), opqf(3.0f), &q), 0x80000000u);
    KT_EQ_INT(q, -1);
    KT_EQ_FBITS(remquof(opqf(2147483648.0f), opqf(1.0f), &q), 0x00000000u);
    KT_EQ_INT(q, 0);
    /* A NaN is unequal to every number, so it passes the next two checks. The flags of both calls
       add up before they are read, and the equality means that neither raised anything besides
       invalid. */
    flags_clear();
    KT_CHECK(p_fmodf(opqf(1.0f), opqf(0.0f)) != 0.0f);
    KT_CHECK(remainderf(opqf(ffrom(0xFF800000u)), opqf(1.0f)) != 0.0f);
    KT_EQ_INT(flags_get(), FX_INV);
    /* 77 must still be there after the call, because remquof leaves the quotient alone when y is
       0. */
    q = 77;
    KT_CHECK(remquof(opqf(1.0f), opqf(0.0f), &q) != 0.0f);
    KT_EQ_INT(q, 77);
}

/* Takes the quotient from the low half of a 64-bit reference field. The cast to u32 drops whatever
   the high half holds and the cast to int brings the sign back: 0xFFFFFFFD becomes -3. */
static int to_int(u64 v) { return (int)(u32)v; }

KT_TEST(double_sweep)
{
    struct sweep f, r;
    sweep_start(&f, "fmod", fmod_ref_ranges, 4, 0.0);
    sweep_start(&r, "remainder", remainder_ref_ranges, 4, 0.0);
    unsigned long bad_quo = 0;
    for (unsigned long i = 0; i < KT_COUNT(fmod_ref); i++) {
        const struct ref_d2 *c = &fmod_ref[i];
        double got = p_fmod(opq(dfrom(c->x)), opq(dfrom(c->y)));
        /* An exact function has no near misses: identical bits count as error 0.0 and any other
           result as 1e300. */
        sweep_row(&f, c->range, dbits(got) == c->hi ? 0.0 : 1e300, c->x, dbits(got), c->hi,
                  __FILE__, __LINE__);
    }
    for (unsigned long i = 0; i < KT_COUNT(remainder_ref); i++) {
        const struct ref_d2 *c = &remainder_ref[i];
        double got = p_remainder(opq(dfrom(c->x)), opq(dfrom(c->y)));
        int quo;
        double got_q = remquo(opq(dfrom(c->x)), opq(dfrom(c->y)), &quo);
        /* Both entry points must give the reference bits, yet the row is reported with remainder's
           result only. A failing row whose got and want agree therefore points to remquo. */
        int same = dbits(got) == c->hi && dbits(got_q) == c->hi;
        sweep_row(&r, c->range, same ? 0.0 : 1e300, c->x, dbits(got), c->hi, __FILE__, __LINE__);
        /* bad_quo grows only when the quotients differ, because && stops before the increment, and
           it goes on counting after the fifth mismatch, when the messages end. */
        if (quo != to_int(c->lo) && bad_quo++ < 5) {
            kt_fail_begin(__FILE__, __LINE__, "remquo quotient at x ");
            kt_put_hex(c->x);
            kt_put(" got ");
            kt_put_int(quo);
            kt_put(" want ");
            kt_put_int(to_int(c->lo));
            kt_fail_end();
        }
    }
    KT_EQ_UINT(bad_quo, 0);
    sweep_report(&f);
    sweep_report(&r);
}

KT_TEST(float_sweep)
{
    struct sweep f, r;
    sweep_start(&f, "fmodf", fmodf_ref_ranges, 4, 0.0);
    sweep_start(&r, "remainderf", remainderf_ref_ranges, 4, 0.0);
    unsigned long bad_quo = 0;
    for (unsigned long i = 0; i < KT_COUNT(fmodf_ref); i++) {
        const struct ref_f2 *c = &fmodf_ref[i];
        float got = p_fmodf(opqf(ffrom(c->x)), opqf(ffrom(c->y)));
        sweep_row(&f, c->range, fbits(got) == c->hi ? 0.0 : 1e300, c->x, fbits(got), c->hi,
                  __FILE__, __LINE__);
    }
    for (unsigned long i = 0; i < KT_COUNT(remainderf_ref); i++) {
        const struct ref_f2 *c = &remainderf_ref[i];
        float got = remainderf(opqf(ffrom(c->x)), opqf(ffrom(c->y)));
        int quo;
        float got_q = remquof(opqf(ffrom(c->x)), opqf(ffrom(c->y)), &quo);
        int same = fbits(got) == c->hi && fbits(got_q) == c->hi;
        sweep_row(&r, c->range, same ? 0.0 : 1e300, c->x, fbits(got), c->hi, __FILE__, __LINE__);
        if (quo != (int)c->lo && bad_quo++ < 5) {
            kt_fail_begin(__FILE__, __LINE__, "remquof quotient at x ");
            kt_put_hex(c->x);
            kt_put(" got ");
            kt_put_int(quo);
            kt_put(" want ");
            kt_put_int((int)c->lo);
            kt_fail_end();
        }
    }
    /* The total also covers the mismatches that printed no message, so the test fails on them as
       well. */
    KT_EQ_UINT(bad_quo, 0);
    sweep_report(&f);
    sweep_report(&r);
}

KT_MAIN(double_specials, tiny_negative_remainder, float_specials, double_sweep, float_sweep)
