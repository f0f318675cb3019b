/* pow and powf: the special operands settled by exact tests (in their
 * order: y = 0, x = 1, NaN, infinite y, the small integral shortcuts, zero,
 * infinite and unit x), the sign rules of negative x, huge exponents,
 * overflow and underflow at the thresholds, subnormal results, and sweeps
 * against correctly rounded values. */
#include <math.h>

#include "elementary_sweep.h"
#include "pow_ref.inc"

#define PZ 0x0000000000000000ull
#define NZ 0x8000000000000000ull
#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull
#define ONE 0x3FF0000000000000ull
#define MONE 0xBFF0000000000000ull
#define TWO 0x4000000000000000ull
#define MTWO 0xC000000000000000ull
#define HALF 0x3FE0000000000000ull
#define X11 0x3FF199999999999Aull /* 1.1 */
#define FPZ 0x00000000u
#define FNZ 0x80000000u
#define FPINF 0x7F800000u
#define FNINF 0xFF800000u
#define FQNAN 0x7FC00000u
#define FONE 0x3F800000u
#define FMONE 0xBF800000u
#define FTWO 0x40000000u
#define FHALF 0x3F000000u

#define OVF (FL_OVERFLOW | FL_INEXACT)
#define UNF (FL_UNDERFLOW | FL_INEXACT)

static const struct drow2 pow_rows[] = {
    /* y = +-0 gives 1 even for a NaN x; x = +1 gives 1 even for a NaN y */
    {QNAN, PZ, ONE, FL_NONE},
    {QNAN, NZ, ONE, FL_NONE},
    {ONE, QNAN, ONE, FL_NONE},
    {QNAN, ONE, QNAN, FL_NONE},
    {TWO, QNAN, QNAN, FL_NONE},
    /* infinite y */
    {MONE, PINF, ONE, FL_NONE},
    {MONE, NINF, ONE, FL_NONE},
    {HALF, PINF, PZ, FL_NONE},
    {HALF, NINF, PINF, FL_NONE},
    {TWO, NINF, PZ, FL_NONE},
    {TWO, PINF, PINF, FL_NONE},
    {0xBFE0000000000000ull, PINF, PZ, FL_NONE},  /* -0.5 */
    {MTWO, PINF, PINF, FL_NONE},
    {PZ, NINF, PINF, FL_NONE},
    /* y = 1, -1, 2, 3, 4 are these products exactly; 0.5 is sqrt */
    {X11, ONE, X11, FL_NONE},
    {TWO, MONE, HALF, FL_NONE},
    {X11, TWO, 0x3FF35C28F5C28F5Dull, FL_INEXACT},
    {X11, 0x4008000000000000ull, 0x3FF54BC6A7EF9DB4ull, FL_INEXACT},
    {X11, 0x4010000000000000ull, 0x3FF76CF41F212D79ull, FL_INEXACT},
    {0x4010000000000000ull, HALF, TWO, FL_NONE},
    {PINF, HALF, PINF, FL_NONE},
    {NZ, HALF, PZ, FL_NONE},                               /* -0 is not >= +0: step of the zeros */
    {0xC010000000000000ull, HALF, QNAN, FL_INVALID},       /* -4 */
    /* zeros, infinities and -1 as x */
    {NZ, MONE, NINF, FL_DIVBYZERO},
    {PZ, 0xC000000000000000ull, PINF, FL_DIVBYZERO},
    {NZ, 0x4008000000000000ull, NZ, FL_NONE},              /* (-0)^3 */
    {NZ, 0xC008000000000000ull, NINF, FL_DIVBYZERO},       /* (-0)^-3 */
    {NZ, 0xC004000000000000ull, PINF, FL_DIVBYZERO},       /* (-0)^-2.5 */
    {NINF, 0x4008000000000000ull, NINF, FL_NONE},          /* (-inf)^3 */
    {NINF, 0xC008000000000000ull, NZ, FL_NONE},            /* (-inf)^-3 */
    {NINF, 0x4004000000000000ull, PINF, FL_NONE},          /* (-inf)^2.5 */
    {MONE, 0x3FF8000000000000ull, QNAN, FL_INVALID},       /* (-1)^1.5 */
    {MONE, 0x4008000000000000ull, MONE, FL_NONE},
    /* negative x: integral y keeps the sign rule, other y is invalid */
    {0xC020000000000000ull, 0x3FD5555555555555ull, QNAN, FL_INVALID}, /* (-8)^(1/3) */
    {MTWO, 0x4008000000000000ull, 0xC020000000000000ull, FL_NONE},    /* (-2)^3 = -8 */
    {MTWO, 0x4340000000000000ull, PINF, OVF},                         /* (-2)^(2^53): even */
    {MTWO, 0x4014000000000000ull, 0xC040000000000000ull, FL_ANY},     /* (-2)^5 = -32 */
    /* range */
    {TWO, 0x4090000000000000ull, PINF, OVF},                          /* 2^1024 */
    {TWO, 0xC090C80000000000ull, 0x0000000000000001ull, FL_ANY},      /* 2^-1074 through scalbn */
    {TWO, 0xC090CC0000000000ull, PZ, UNF},                            /* 2^-1075 */
    {MTWO, 0xC090CC0000000000ull, NZ, UNF},                           /* (-2)^-1075: odd */
    {HALF, 0x4400000000000000ull, PZ, UNF},                           /* |y| > 2^64 */
    {HALF, 0xC400000000000000ull, PINF, OVF},
    {0x3FF0000000000001ull, 0x43B0000000000000ull, 0x57041C7A8814BE19ull, FL_INEXACT}, /* near one */
    {0x3FF8000000000000ull, 0x400C000000000000ull, 0x401088B7E0E7B3FFull, FL_INEXACT}, /* 1.5^3.5 */
    /* |1 - x| <= 2^-20, |y| > 2^31: the near-one series keeps its head
       product exact (this one was 673 ulps off) */
    {0x3FEFFFFFA72BA9F6ull, 0x41EEB6B1FACDB19Bull, 0x026F9B4C14FF9F0Full, FL_INEXACT},
};

static const struct frow2 powf_rows[] = {
    {FQNAN, FPZ, FONE, FL_NONE},
    {FONE, FQNAN, FONE, FL_NONE},
    {FQNAN, FONE, FQNAN, FL_NONE},
    {FMONE, FPINF, FONE, FL_NONE},
    {FHALF, FPINF, FPZ, FL_NONE},
    {FHALF, FNINF, FPINF, FL_NONE},
    {FTWO, FNINF, FPZ, FL_NONE},
    {0x3F8CCCCDu, FTWO, 0x3F9AE148u, FL_INEXACT}, /* 1.1f^2 = x*x */
    /* no shortcut for y = 3: the general path is correctly rounded here
       where (x*x)*x is not */
    {0x3FC164D8u, 0x40400000u, 0x405CBD1Du, FL_INEXACT},
    {0x40800000u, FHALF, FTWO, FL_NONE},
    {FNZ, FHALF, FPZ, FL_NONE},
    {0xC0800000u, FHALF, FQNAN, FL_INVALID},
    {FNZ, FMONE, FNINF, FL_DIVBYZERO},
    {FPZ, 0xC0000000u, FPINF, FL_DIVBYZERO},
    {0xC1000000u, 0x3EAAAAABu, FQNAN, FL_INVALID},   /* (-8)^(1/3) */
    {0xC0000000u, 0x40400000u, 0xC1000000u, FL_ANY}, /* (-2)^3 */
    {0xC0000000u, 0x4B800000u, FPINF, OVF},          /* (-2)^(2^24): even */
    {FTWO, 0x43000000u, FPINF, OVF},                 /* 2^128 */
    {FTWO, 0xC3150000u, 0x00000001u, FL_ANY},        /* 2^-149 */
    {FTWO, 0xC3160000u, FPZ, UNF},                   /* 2^-150 */
    /* |y| > 2^27 with x within 11 ulps below 1: a finite result (about
       e^88), not an overflow */
    {0x3F7FFFF5u, 0xCD002364u, 0x7F08A5F6u, FL_INEXACT},
    {0x3F7FFFF0u, 0xCD002364u, FPINF, OVF},
    {0x3F7FFFF0u, 0x4D002364u, FPZ, UNF},
};

KT_TEST(pow_special) { CHECK_ROWS_D2(pow, pow_rows); }

KT_TEST(powf_special) { CHECK_ROWS_F2(powf, powf_rows); }

/* Integral powers of two are exact over the whole range. */
KT_TEST(pow_of_two)
{
    unsigned long bad = 0;
    for (int k = -1074; k <= 1023; k++) {
        volatile double x = 2.0, y = (double)k;
        u64 want = k >= -1022 ? (u64)(k + 1023) << 52 : 1ull << (k + 1074);
        if (dbits(pow(x, y)) != want)
            bad++;
    }
    KT_EQ_UINT(bad, 0);
    bad = 0;
    for (int k = -149; k <= 127; k++) {
        volatile float x = 2.0f, y = (float)k;
        u32 want = k >= -126 ? (u32)(k + 127) << 23 : 1u << (k + 149);
        if (fbits(powf(x, y)) != want)
            bad++;
    }
    KT_EQ_UINT(bad, 0);
}

KT_TEST(long_double_form)
{
    static const u64 args[][2] = {{0x3FF8000000000000ull, 0x400C000000000000ull},
                                  {0xC000000000000000ull, 0x4014000000000000ull},
                                  {0x7FE0000000000000ull, 0x3FE8000000000000ull},
                                  {0x0000000000000123ull, 0x3FB0000000000000ull}};
    for (unsigned long i = 0; i < KT_COUNT(args); i++) {
        volatile double x = dfrom(args[i][0]), y = dfrom(args[i][1]);
        volatile long double lx = x, ly = y;
        KT_EQ_HEX(dbits((double)powl(lx, ly)), dbits(pow(x, y)));
    }
}

/* Bounds: pow's shortcuts for y = 3 and y = 4 round two products and can
   reach about 1.9 ulps (negative x with integral y samples them); the
   general path stays below one ulp. powf: one ulp. */
KT_TEST(pow_sweeps)
{
    SWEEP_D2(pow, 2 * ULP1);
    SWEEP_F2(powf, ULP1);
}

KT_MAIN(pow_special, powf_special, pow_of_two, long_double_form, pow_sweeps)
