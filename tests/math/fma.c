/* Fused multiply-add: fma (double-double in software), fmaf (double with
 * the halfway correction) and fmal (the processor's instruction). One
 * rounding in the caller's mode: special values, the cases the algorithm
 * treats apart, and sweeps in all four rounding modes against exact
 * rational results. */
#include <ieeefp.h>
#include <math.h>

#include "math2_support.h"

#include "fma_ref.inc"
#include "fmaf_ref.inc"

static double (*volatile p_fma)(double, double, double) = fma;
static float (*volatile p_fmaf)(float, float, float) = fmaf;
static long double (*volatile p_fmal)(long double, long double, long double) = fmal;

/* The sweep tables give the mode as the range index, in this order. */
static const int sweep_modes[4] = {FP_RN, FP_RZ, FP_RP, FP_RM};

KT_TEST(exact_residue)
{
    /* 0.1 * 10 - 1 is the rounding error of 0.1, not 0 */
    KT_EQ_DBITS(p_fma(opq(0.1), opq(10.0), opq(-1.0)), 0x3C90000000000000ull);
    KT_EQ_DBITS((double)p_fmal(opq(0.1), opq(10.0), opq(-1.0)), 0x3C90000000000000ull);
    KT_EQ_FBITS(p_fmaf(opqf(0.1f), opqf(10.0f), opqf(-1.0f)), 0x32800000u); /* 2^-26 */
}

KT_TEST(signed_zero_by_mode)
{
    KT_EQ_DBITS(p_fma(opq(1.0), opq(1.0), opq(-1.0)), 0x0000000000000000ull);
    KT_EQ_FBITS(p_fmaf(opqf(1.0f), opqf(1.0f), opqf(-1.0f)), 0x00000000u);
    fpsetround(FP_RM);
    KT_EQ_DBITS(p_fma(opq(1.0), opq(1.0), opq(-1.0)), 0x8000000000000000ull);
    KT_EQ_FBITS(p_fmaf(opqf(1.0f), opqf(1.0f), opqf(-1.0f)), 0x80000000u);
    KT_EQ_DBITS((double)p_fmal(opq(1.0), opq(1.0), opq(-1.0)), 0x8000000000000000ull);
    fpsetround(FP_RN);
}

KT_TEST(non_finite_operands)
{
    flags_clear();
    double r = p_fma(opq(2.0), opq(__builtin_inf()), opq(-__builtin_inf()));
    KT_CHECK(r != r);
    KT_EQ_INT(flags_get() & FX_INV, FX_INV);
    flags_clear();
    r = p_fma(opq(__builtin_inf()), opq(0.0), opq(1.0));
    KT_CHECK(r != r);
    KT_EQ_INT(flags_get() & FX_INV, FX_INV);
    KT_EQ_DBITS(p_fma(opq(1.0), opq(2.0), opq(__builtin_inf())), 0x7FF0000000000000ull);
    KT_EQ_DBITS(p_fma(opq(-1.0), opq(__builtin_inf()), opq(5.0)), 0xFFF0000000000000ull);
    KT_EQ_DBITS(p_fma(opq(dfrom(0x7FF8000000000011ull)), opq(1.0), opq(1.0)), 0x7FF8000000000011ull);
    KT_EQ_DBITS(p_fma(opq(0.0), opq(5.0), opq(-0.0)), 0x0000000000000000ull);
    KT_EQ_DBITS(p_fma(opq(-0.0), opq(5.0), opq(-0.0)), 0x8000000000000000ull);
    KT_EQ_DBITS(p_fma(opq(3.0), opq(5.0), opq(0.0)), 0x402E000000000000ull);
    flags_clear();
    float f = p_fmaf(opqf(__builtin_inff()), opqf(0.0f), opqf(1.0f));
    KT_CHECK(f != f);
    KT_EQ_INT(flags_get() & FX_INV, FX_INV);
    /* overflow of the product */
    flags_clear();
    KT_EQ_DBITS(p_fma(opq(1e300), opq(1e300), opq(-1.0)), 0x7FF0000000000000ull);
    KT_EQ_INT(flags_get() & FX_OFL, FX_OFL);
}

/* The product far below z: z or its neighbour, by the mode. */
KT_TEST(negligible_product)
{
    struct {
        int mode;
        double x, y, z;
        u64 want;
    } c[] = {
        {FP_RN, 1e-300, 1e-300, 1.0, 0x3FF0000000000000ull},
        {FP_RP, 1e-300, 1e-300, 1.0, 0x3FF0000000000001ull},
        {FP_RM, 1e-300, 1e-300, 1.0, 0x3FF0000000000000ull},
        {FP_RZ, 1e-300, 1e-300, 1.0, 0x3FF0000000000000ull},
        {FP_RM, -1e-300, 1e-300, 1.0, 0x3FEFFFFFFFFFFFFFull},
        {FP_RZ, -1e-300, 1e-300, 1.0, 0x3FEFFFFFFFFFFFFFull},
        {FP_RP, -1e-300, 1e-300, 1.0, 0x3FF0000000000000ull},
        {FP_RZ, 1e-300, 1e-300, -1.0, 0xBFEFFFFFFFFFFFFFull},
        {FP_RP, 1e-300, 1e-300, -1.0, 0xBFEFFFFFFFFFFFFFull},
        {FP_RM, 1e-300, 1e-300, -1.0, 0xBFF0000000000000ull},
        {FP_RZ, -1e-300, -1e-300, -1.0, 0xBFEFFFFFFFFFFFFFull},
    };
    for (unsigned i = 0; i < sizeof c / sizeof c[0]; i++) {
        kt_state.row = (long)i;
        fpsetround(c[i].mode);
        flags_clear();
        double r = p_fma(opq(c[i].x), opq(c[i].y), opq(c[i].z));
        int flags = flags_get();
        fpsetround(FP_RN);
        KT_EQ_DBITS(r, c[i].want);
        KT_EQ_INT(flags, FX_IMP);
    }
    kt_state.row = -1;
    /* a subnormal z also reports underflow */
    flags_clear();
    KT_EQ_DBITS(p_fma(opq(1e-300), opq(1e-300), opq(dfrom(0x000F000000000000ull))), 0x000F000000000000ull);
    KT_EQ_INT(flags_get(), FX_UFL | FX_IMP);
}

/* Subnormal results: rounded once from the exact value, ties to even, the
 * residue of the double-double sum breaking a tie of its head. */
static const struct { u64 x, y, z, want; } subnormal_cases[] = {
    {0x3FF8000000001000ull, 0x0000000000000001ull, 0x0000000000000000ull, 0x0000000000000002ull}, /* 1.5+ */
    {0x3FF7FFFFFFFFF000ull, 0x0000000000000001ull, 0x0000000000000000ull, 0x0000000000000001ull}, /* 1.5- */
    {0x4004000000000000ull, 0x0000000000000001ull, 0x0000000000000000ull, 0x0000000000000002ull}, /* 2.5: even */
    {0x4004000000000800ull, 0x0000000000000001ull, 0x0000000000000000ull, 0x0000000000000003ull}, /* 2.5+ */
    {0x4003FFFFFFFFF800ull, 0x0000000000000001ull, 0x0000000000000000ull, 0x0000000000000002ull}, /* 2.5- */
    {0x3FF8000000000000ull, 0x0000000000000003ull, 0x0000000000000000ull, 0x0000000000000004ull}, /* 4.5: even */
    {0x3FF0000000000001ull, 0x0008000000000000ull, 0x8000000000000001ull, 0x0008000000000000ull},
    {0x3FF0000000000001ull, 0x000C000000000000ull, 0x0000000000000001ull, 0x000C000000000002ull},
    {0x1A70000000000000ull, 0x2258000000000000ull, 0x0000000000000001ull, 0x0000000000000002ull},
    {0x1A70000000000000ull, 0x2250000000000001ull, 0x8000000000000001ull, 0x0000000000000000ull},
};

KT_TEST(subnormal_rounding)
{
    KT_FOR_CASES(i, subnormal_cases) {
        double x = opq(dfrom(subnormal_cases[i].x)), y = opq(dfrom(subnormal_cases[i].y));
        double z = opq(dfrom(subnormal_cases[i].z));
        KT_EQ_DBITS(p_fma(x, y, z), subnormal_cases[i].want);
        KT_EQ_DBITS((double)p_fmal(x, y, z), subnormal_cases[i].want);
    }
}

/* fmaf: where the double sum lands exactly halfway between two floats but
 * is itself inexact, the exact value decides. */
static const struct { u32 x, y, z, want; } fmaf_cases[] = {
    {0x3F800001u, 0x33800000u, 0x3F800000u, 0x3F800001u}, /* exact tie + 2^-47 */
    {0x3F800001u, 0xB3800000u, 0x3F800001u, 0x3F800000u},
    {0x3F800001u, 0x33800001u, 0x3F800000u, 0x3F800001u},
    {0x3F800800u, 0x337FF000u, 0x3F800000u, 0x3F800000u}, /* double sum a tie, exact below */
    {0x3F800001u, 0x337FFFFEu, 0x3F800000u, 0x3F800000u}, /* 1 + 2^-24 - 2^-70 */
    {0x3F7FFFFFu, 0x33800002u, 0x3F800000u, 0x3F800001u},
    {0xBF800001u, 0x32FFFFFEu, 0xBF800000u, 0xBF800000u},
    /* the product is far below z: result - xy gives z back although the
     * double sum is inexact, so only result - z shows it */
    {0xA4932927u, 0xC565BC34u, 0x316887AFu, 0x31688BCFu},
    {0x3F800001u, 0x337FFFFEu, 0x3F800001u, 0x3F800001u}, /* odd z + 2^-24 - 2^-70 */
    {0xBF800001u, 0x337FFFFEu, 0xBF800001u, 0xBF800001u},
    {0x3F800001u, 0xB37FFFFEu, 0xBF800001u, 0xBF800001u},
};

KT_TEST(fmaf_halfway)
{
    KT_FOR_CASES(i, fmaf_cases) {
        KT_EQ_FBITS(p_fmaf(opqf(ffrom(fmaf_cases[i].x)), opqf(ffrom(fmaf_cases[i].y)),
                           opqf(ffrom(fmaf_cases[i].z))), fmaf_cases[i].want);
    }
}

KT_TEST(double_sweep)
{
    struct sweep s;
    sweep_start(&s, "fma", fma_ref_ranges, 4, 0.0);
    for (unsigned long i = 0; i < KT_COUNT(fma_ref); i++) {
        const struct ref_d3 *c = &fma_ref[i];
        fpsetround(sweep_modes[c->range]);
        double got = p_fma(opq(dfrom(c->x)), opq(dfrom(c->y)), opq(dfrom(c->z)));
        double got_l = (double)p_fmal(opq(dfrom(c->x)), opq(dfrom(c->y)), opq(dfrom(c->z)));
        fpsetround(FP_RN);
        int same = dbits(got) == c->hi;
        sweep_row(&s, c->range, same ? 0.0 : 1e300, c->x, dbits(got), c->hi, __FILE__, __LINE__);
        /* the instruction agrees on every row */
        if (dbits(got_l) != c->hi) {
            kt_fail_begin(__FILE__, __LINE__, "fmal at x ");
            kt_put_hex(c->x);
            kt_put(" got ");
            kt_put_hex(dbits(got_l));
            kt_fail_end();
        }
    }
    sweep_report(&s);
}

KT_TEST(float_sweep)
{
    struct sweep s;
    sweep_start(&s, "fmaf", fmaf_ref_ranges, 4, 0.0);
    for (unsigned long i = 0; i < KT_COUNT(fmaf_ref); i++) {
        const struct ref_f3 *c = &fmaf_ref[i];
        fpsetround(sweep_modes[c->range]);
        float got = p_fmaf(opqf(ffrom(c->x)), opqf(ffrom(c->y)), opqf(ffrom(c->z)));
        fpsetround(FP_RN);
        sweep_row(&s, c->range, fbits(got) == c->hi ? 0.0 : 1e300, c->x, fbits(got), c->hi,
                  __FILE__, __LINE__);
    }
    sweep_report(&s);
}

KT_MAIN(exact_residue, signed_zero_by_mode, non_finite_operands, negligible_product,
        subnormal_rounding, fmaf_halfway, double_sweep, float_sweep)
