/* sin, cos, tan and sincos in double, float and long double: signed zeros,
 * tiny arguments, infinities and NaN, the remainders of the doubles nearest
 * pi/2 and pi (which exercise the exact reduction near the multiples), the
 * band boundaries of the float functions, huge arguments through the
 * Payne-Hanek reduction, and sweeps against correctly rounded values. */
#include <math.h>

#include "elementary_sweep.h"
#include "trig_ref.inc"

#define PZ 0x0000000000000000ull
#define NZ 0x8000000000000000ull
#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull
#define ONE 0x3FF0000000000000ull
#define MONE 0xBFF0000000000000ull
#define PIO2 0x3FF921FB54442D18ull
#define PI 0x400921FB54442D18ull
#define PIO4 0x3FE921FB54442D18ull
#define THREEPIO2 0x4012D97C7F3321D2ull
#define TWOPI 0x401921FB54442D18ull
#define E22 0x4480F0CF064DD592ull /* 1e22 */
#define DMAX 0x7FEFFFFFFFFFFFFFull
#define E300 0x7E37E43C8800759Cull
#define TINY 0x3E10000000000000ull /* 2^-30 */
/* 6381956970095103 * 2^797: the double nearest a multiple of pi/2 (the
   remainder is about 4.7e-19), where the reduction cancels most digits and
   has to take more terms of 2/pi */
#define HARD 0x7506AC5B262CA1FFull
#define FPZ 0x00000000u
#define FNZ 0x80000000u
#define FPINF 0x7F800000u
#define FNINF 0xFF800000u
#define FQNAN 0x7FC00000u
#define FONE 0x3F800000u
#define FTINY 0x38800000u /* 2^-14 */

#define X FL_INEXACT
#define INV FL_INVALID

static const struct drow1 sin_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {PINF, QNAN, INV},
    {NINF, QNAN, INV},
    {QNAN, QNAN, FL_NONE},
    {PI, 0x3CA1A62633145C07ull, X},          /* 1.2246467991473532e-16 */
    {PIO2, ONE, X},
    {PIO4, 0x3FE6A09E667F3BCCull, X},
    {THREEPIO2, MONE, X},
    {TWOPI, 0xBCB1A62633145C07ull, X},
    {0x4008000000000000ull, 0x3FC210386DB6D55Bull, X}, /* 3 */
    {E22, 0xBFEB453AB76BF397ull, X},          /* -0.8522008497671888 */
    {E300, 0xBFEA2C16B010E385ull, X},
    {DMAX, 0x3F7452FC98B34E97ull, X},
    {HARD, ONE, X},
};

static const struct drow1 cos_rows[] = {
    {PZ, ONE, FL_NONE},
    {NZ, ONE, FL_NONE},
    {TINY, ONE, X},
    {PINF, QNAN, INV},
    {QNAN, QNAN, FL_NONE},
    {PIO2, 0x3C91A62633145C07ull, X},         /* 6.123233995736766e-17 */
    {PI, MONE, X},
    {PIO4, 0x3FE6A09E667F3BCDull, X},
    {THREEPIO2, 0xBCAA79394C9E8A0Aull, X},
    {TWOPI, ONE, X},
    {0x4008000000000000ull, 0xBFEFAE04BE85E5D2ull, X},
    {E22, 0x3FE0BE2CEF01C8F4ull, X},
    {E300, 0xBFE2699022ADC4C1ull, X},
    {DMAX, 0xBFEFFFE62ECFAB75ull, X},
    {HARD, 0xBC214AE72E6BA22Full, X},
};

static const struct drow1 tan_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {TINY, TINY, X},
    {PINF, QNAN, INV},
    {QNAN, QNAN, FL_NONE},
    {PIO2, 0x434D02967C31CDB5ull, X},         /* 1.633123935319537e16, finite */
    {PIO4, 0x3FEFFFFFFFFFFFFFull, X},
    {PI, 0xBCA1A62633145C07ull, X},
    {THREEPIO2, 0x4333570EFD768923ull, X},
    {0x4008000000000000ull, 0xBFC23EF71254B86Full, X},
    {E22, 0xBFFA0F79C1B6B258ull, X}, /* the kernel on the exact remainder: one ulp from the nearest */
    {E300, 0x3FF6BE411F37AC77ull, X},
    {DMAX, 0xBF74530CFE729484ull, X},
    {HARD, 0xC3BD9BA9A7975636ull, X},
};

static const struct frow1 sinf_rows[] = {
    {FPZ, FPZ, FL_NONE},
    {FNZ, FNZ, FL_NONE},
    {FTINY, FTINY, X},
    {FPINF, FQNAN, INV},
    {FNINF, FQNAN, INV},
    {FQNAN, FQNAN, FL_NONE},
    {0x40400000u, 0x3E1081C3u, X},   /* 3: band (3pi/4, 5pi/4], pi - 3 in double */
    {0x3FC90FDBu, FONE, X},
    {0x40490FDBu, 0xB3BBBD2Eu, X},
    {0x4DC90FDAu, 0xBF7CF804u, X},   /* the last float on the one-step reduction */
    {0x4DC90FDBu, 0xBF3D5F98u, X},   /* the first on Payne-Hanek */
    {0x7F7FFFFFu, 0xBF0599B3u, X},
};

static const struct frow1 cosf_rows[] = {
    {FPZ, FONE, FL_NONE},
    {FNZ, FONE, FL_NONE},
    {FTINY, FONE, X},
    {FPINF, FQNAN, INV},
    {FQNAN, FQNAN, FL_NONE},
    {0x40400000u, 0xBF7D7026u, X},
    {0x3FC90FDBu, 0xB33BBD2Eu, X},
    {0x40490FDBu, 0xBF800000u, X},
    {0x4DC90FDAu, 0x3E1D1CF0u, X},
    {0x4DC90FDBu, 0x3F2C42B6u, X},
    {0x7F7FFFFFu, 0x3F5A5F96u, X},
};

static const struct frow1 tanf_rows[] = {
    {FPZ, FPZ, FL_NONE},
    {FNZ, FNZ, FL_NONE},
    {FTINY, FTINY, X},
    {FPINF, FQNAN, INV},
    {FQNAN, FQNAN, FL_NONE},
    /* 3 and the float nearest pi: the float kernel's result, one ulp from
       the nearest */
    {0x40400000u, 0xBE11F7B8u, X},
    {0x3FC90FDBu, 0xCBAE8A4Au, X},
    {0x40490FDBu, 0x33BBBD2Fu, X},
    {0x4DC90FDAu, 0xC0CE17FDu, X},
    {0x4DC90FDBu, 0xBF8CB742u, X},
    {0x7F7FFFFFu, 0xBF1C9ECAu, X},
};

KT_TEST(sin_cos_tan_special)
{
    CHECK_ROWS_D1(sin, sin_rows);
    CHECK_ROWS_D1(cos, cos_rows);
    CHECK_ROWS_D1(tan, tan_rows);
    CHECK_ROWS_F1(sinf, sinf_rows);
    CHECK_ROWS_F1(cosf, cosf_rows);
    CHECK_ROWS_F1(tanf, tanf_rows);
}

/* Symmetry: sin and tan are odd, cos is even, bit for bit, across the
   reduction paths. */
KT_TEST(symmetry)
{
    static const u64 args[] = {0x3FD0000000000000ull, PIO2, 0x400F6A7A2955385Eull, 0x4015FDBBE9BBA775ull,
                               0x401C463ABECCB2BBull, 0x412E848000000000ull, 0x413921FB54442D18ull, E22,
                               DMAX};
    for (unsigned long i = 0; i < KT_COUNT(args); i++) {
        kt_state.row = (long)i;
        volatile double x = dfrom(args[i]), mx = -dfrom(args[i]);
        KT_EQ_HEX(dbits(sin(mx)), dbits(-sin(x)));
        KT_EQ_HEX(dbits(tan(mx)), dbits(-tan(x)));
        KT_EQ_HEX(dbits(cos(mx)), dbits(cos(x)));
        if (args[i] >= 0x47F0000000000000ull)
            continue; /* not a float */
        volatile float fx = (float)dfrom(args[i]), mfx = -(float)dfrom(args[i]);
        KT_EQ_HEX(fbits(sinf(mfx)), fbits(-sinf(fx)));
        KT_EQ_HEX(fbits(cosf(mfx)), fbits(cosf(fx)));
        KT_EQ_HEX(fbits(tanf(mfx)), fbits(-tanf(fx)));
    }
    kt_state.row = -1;
}

static void sincos_special_rows(void)
{
    static const struct {
        u64 x, s, c;
        u32 flags;
    } rows[] = {
        {PZ, PZ, ONE, FL_NONE},
        {NZ, NZ, ONE, FL_NONE},
        {TINY, TINY, ONE, X},
        {PINF, QNAN, QNAN, INV},
        {QNAN, QNAN, QNAN, FL_NONE},
        {PIO2, ONE, 0x3C91A62633145C07ull, X},
        {E22, 0xBFEB453AB76BF397ull, 0x3FE0BE2CEF01C8F4ull, X},
    };
    KT_FOR_CASES(i, rows) {
        volatile double x = dfrom(rows[i].x);
        double s, c;
        flags_clear();
        sincos(x, &s, &c);
        u32 fl = flags_get();
        KT_CHECK(dsame(dbits(s), rows[i].s));
        KT_CHECK(dsame(dbits(c), rows[i].c));
        KT_EQ_HEX(fl, rows[i].flags);
    }
    static const struct {
        u32 x, s, c;
        u32 flags;
    } frows[] = {
        {FPZ, FPZ, FONE, FL_NONE},
        {FNZ, FNZ, FONE, FL_NONE},
        {FTINY, FTINY, FONE, X},
        {FPINF, FQNAN, FQNAN, INV},
        {0x40400000u, 0x3E1081C3u, 0xBF7D7026u, X},
        {0x4DC90FDBu, 0xBF3D5F98u, 0x3F2C42B6u, X},
    };
    KT_FOR_CASES(i, frows) {
        volatile float x = ffrom(frows[i].x);
        float s, c;
        flags_clear();
        sincosf(x, &s, &c);
        u32 fl = flags_get();
        KT_CHECK(fsame(fbits(s), frows[i].s));
        KT_CHECK(fsame(fbits(c), frows[i].c));
        KT_EQ_HEX(fl, frows[i].flags);
    }
}

KT_TEST(sincos_special) { sincos_special_rows(); }

/* sincos computes its sine with the sine kernel's formula: the same bits as
   sin for every argument (sincosf likewise); its cosine is checked against
   the reference below. */
KT_TEST(sincos_sine_is_sin)
{
    unsigned long bad = 0, fbad = 0;
    for (unsigned long r = 0; r < KT_COUNT(sweep_sin_ranges); r++) {
        const struct sweep_range *rg = &sweep_sin_ranges[r];
        u64 state = rg->seed;
        for (unsigned i = 0; i < rg->count; i++) {
            volatile double x = dfrom(sweep_draw(&state, rg->xlo, rg->xhi, rg->xsign, 1, rg->mode));
            double s, c;
            sincos(x, &s, &c);
            if (dbits(s) != dbits(sin(x)))
                bad++;
        }
    }
    for (unsigned long r = 0; r < KT_COUNT(sweep_sinf_ranges); r++) {
        const struct sweep_range *rg = &sweep_sinf_ranges[r];
        u64 state = rg->seed;
        for (unsigned i = 0; i < rg->count; i++) {
            volatile float x = ffrom((u32)sweep_draw(&state, rg->xlo, rg->xhi, rg->xsign, 0, rg->mode));
            float s, c;
            sincosf(x, &s, &c);
            if (fbits(s) != fbits(sinf(x)) || fbits(c) != fbits(cosf(x)))
                fbad++;
        }
    }
    KT_EQ_UINT(bad, 0);
    KT_EQ_UINT(fbad, 0);
}

/* The cosine of sincos, against the cos reference. */
static double sincos_cos(double x)
{
    double s, c;
    sincos(x, &s, &c);
    return c;
}

/* sincosl stores the sine first, then the cosine: with both pointers on one
   object the cosine stays. */
KT_TEST(sincosl_order)
{
    volatile long double x = 0.5;
    long double a, b;
    sincosl(x, &a, &b);
    KT_EQ_HEX(dbits((double)a), dbits(sin(0.5)));
    KT_EQ_HEX(dbits((double)b), dbits(cos(0.5)));
    long double same = 0;
    sincosl(x, &same, &same);
    KT_EQ_HEX(dbits((double)same), dbits(cos(0.5)));
}

KT_TEST(long_double_forms)
{
    static const u64 args[] = {0x3FD0000000000000ull, PIO2, 0x4012000000000000ull, E22};
    for (unsigned long i = 0; i < KT_COUNT(args); i++) {
        volatile double x = dfrom(args[i]);
        volatile long double lx = x;
        KT_EQ_HEX(dbits((double)sinl(lx)), dbits(sin(x)));
        KT_EQ_HEX(dbits((double)cosl(lx)), dbits(cos(x)));
        KT_EQ_HEX(dbits((double)tanl(lx)), dbits(tan(x)));
    }
}

KT_TEST(trig_sweeps)
{
    SWEEP_D1(sin, ULP1);
    SWEEP_F1(sinf, ULP1);
    SWEEP_D1(cos, ULP1);
    SWEEP_F1(cosf, ULP1);
    SWEEP_D1(tan, ULP1);
    SWEEP_F1(tanf, ULP1);
    SWEEP_D1_AS(cos, sincos_cos, ULP1);
}

KT_MAIN(sin_cos_tan_special, symmetry, sincos_special, sincos_sine_is_sin, sincosl_order, long_double_forms,
        trig_sweeps)
