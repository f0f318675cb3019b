/* exp, exp2, exp10 (pow10) and expm1 in double and float: special values
 * with exact bits and flags, the thresholds, the scaling paths (k = 1024,
 * subnormal results), and sweeps against correctly rounded values. */
#include <math.h>

#include "elementary_sweep.h"
#include "exp_ref.inc"

#define PZ 0x0000000000000000ull
#define NZ 0x8000000000000000ull
#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull
#define ONE 0x3FF0000000000000ull
#define FPZ 0x00000000u
#define FNZ 0x80000000u
#define FPINF 0x7F800000u
#define FNINF 0xFF800000u
#define FQNAN 0x7FC00000u
#define FONE 0x3F800000u

#define OVF (FL_OVERFLOW | FL_INEXACT)
#define UNF (FL_UNDERFLOW | FL_INEXACT)

static const struct drow1 exp_rows[] = {
    {PZ, ONE, FL_NONE},
    {NZ, ONE, FL_NONE},
    {0x3FF0000000000000ull, 0x4005BF0A8B145769ull, FL_ANY}, /* e, the constant itself */
    {PINF, PINF, FL_NONE},
    {NINF, PZ, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    /* o_threshold: finite, through the k = 1024 scaling, no overflow */
    {0x40862E42FEFA39EFull, 0x7FEFFFFFFFFFFF2Aull, FL_INEXACT},
    {0x40862D999999999Aull, 0x7FED75AE7A50EE14ull, FL_INEXACT}, /* 709.7: k = 1024 */
    {0x40862E51EB851EB8ull, PINF, OVF},                      /* 709.79 */
    {0xC08748CCCCCCCCCDull, 0x0000000000000001ull, UNF},    /* -745.1: 2^-1074 */
    {0xC08749999999999Aull, PZ, UNF},                       /* -745.2: below u_threshold */
    {0xC0874910D52D3051ull, 0x0000000000000001ull, UNF},    /* u_threshold itself */
    {0xC086240000000000ull, 0x000E6CF6D08897ACull, UNF},    /* -708.5: subnormal through 2^-1000 */
    {0x0000000000000001ull, ONE, FL_INEXACT},               /* 1 + x */
    {0x3E10000000000000ull, 0x3FF0000000400000ull, FL_NONE}, /* 2^-30: 1 + x is exact */
    {0x3DDB7CDFD9D7BDBBull, 0x3FF000000006DF38ull, FL_INEXACT}, /* 1e-10 */
};

static const struct frow1 expf_rows[] = {
    {FPZ, FONE, FL_NONE},
    {FNZ, FONE, FL_NONE},
    {FPINF, FPINF, FL_NONE},
    {FNINF, FPZ, FL_NONE},
    {FQNAN, FQNAN, FL_NONE},
    {0x3F800000u, 0x402DF854u, FL_INEXACT},  /* no special case for 1 */
    {0x42B17180u, 0x7F7FB40Fu, FL_INEXACT},  /* o_threshold, k = 128 */
    {0x42B17218u, FPINF, OVF},
    {0xC2D00000u, FPZ, UNF},                 /* -104 */
    {0x35800000u, 0x3F800008u, FL_NONE},     /* 2^-20: 1 + x is exact */
};

static const struct drow1 exp2_rows[] = {
    {PZ, ONE, FL_NONE},
    {NZ, ONE, FL_NONE},
    {PINF, PINF, FL_NONE},
    {NINF, PZ, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {0x4090000000000000ull, PINF, OVF},                      /* 1024 */
    {0xC090CC0000000000ull, PZ, UNF},                        /* -1075 */
    {0xC090C80000000000ull, 0x0000000000000001ull, FL_NONE}, /* -1074: exact */
    {0x408FF80000000000ull, 0x7FE0000000000000ull, FL_NONE}, /* 1023: exact */
    {0x408FFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFD3Aull, FL_INEXACT}, /* k = 1024 */
    {0x3FE0000000000000ull, 0x3FF6A09E667F3BCDull, FL_INEXACT}, /* sqrt(2) */
    {0x3C30000000000000ull, ONE, FL_INEXACT},                 /* 2^-60: 1 + x */
    {0xBFF0000000000000ull, 0x3FE0000000000000ull, FL_NONE},  /* -1: exact 0.5 */
};

static const struct frow1 exp2f_rows[] = {
    {FPZ, FONE, FL_NONE},
    {FPINF, FPINF, FL_NONE},
    {FNINF, FPZ, FL_NONE},
    {FQNAN, FQNAN, FL_NONE},
    {0x43000000u, FPINF, OVF},             /* 128 */
    {0xC3160000u, FPZ, UNF},               /* -150 */
    {0xC3150000u, 0x00000001u, FL_NONE},   /* -149: exact */
    {0x42FE0000u, 0x7F000000u, FL_NONE},   /* 127: exact */
    {0x3F000000u, 0x3FB504F3u, FL_INEXACT}, /* sqrt(2) */
    {0x32800000u, FONE, FL_INEXACT},       /* 2^-26: 1 + x */
};

static const struct drow1 exp10_rows[] = {
    {PZ, ONE, FL_NONE},
    {NZ, ONE, FL_NONE},
    {0x4008000000000000ull, 0x408F400000000000ull, FL_NONE}, /* 3: 1000 from the table */
    {0x402E000000000000ull, 0x430C6BF526340000ull, FL_NONE}, /* 15: 1e15 */
    {0xC02E000000000000ull, 0x3CD203AF9EE75616ull, FL_NONE}, /* -15: the nearest 1e-15 */
    {0x4030000000000000ull, 0x4341C37937E08000ull, FL_ANY},  /* 16: through pow */
    /* 2.5: exp2(0.5 log2(10)) * 100, one ulp below the nearest */
    {0x4004000000000000ull, 0x4073C3A4EDFA9758ull, FL_INEXACT},
    {PINF, PINF, FL_NONE},
    {NINF, PZ, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {0x4079000000000000ull, PINF, OVF}, /* 400 */
    {0xC079000000000000ull, PZ, UNF},   /* -400 */
};

static const struct frow1 exp10f_rows[] = {
    {FPZ, FONE, FL_NONE},
    {0x40E00000u, 0x4B189680u, FL_NONE},   /* 7: 1e7 from the table */
    {0xC0E00000u, 0x33D6BF95u, FL_NONE},   /* -7 */
    {0x41000000u, 0x4CBEBC20u, FL_INEXACT}, /* 8: exp2 in double */
    {0x3F000000u, 0x404A62C2u, FL_INEXACT}, /* 0.5 */
    {FPINF, FPINF, FL_NONE},
    {FNINF, FPZ, FL_NONE},
    {FQNAN, FQNAN, FL_NONE},
    {0x42200000u, FPINF, OVF}, /* 40 */
    {0xC2400000u, FPZ, UNF},   /* -48 */
};

static const struct drow1 expm1_rows[] = {
    {PZ, PZ, FL_NONE},
    {NZ, NZ, FL_NONE},
    {PINF, PINF, FL_NONE},
    {NINF, 0xBFF0000000000000ull, FL_NONE},
    {QNAN, QNAN, FL_NONE},
    {0x01A56E1FC2F8F359ull, 0x01A56E1FC2F8F359ull, FL_INEXACT}, /* 1e-300 */
    {0xC044000000000000ull, 0xBFF0000000000000ull, FL_INEXACT}, /* -40 */
    {0xC08F400000000000ull, 0xBFF0000000000000ull, FL_INEXACT}, /* -1000 */
    {0x4086300000000000ull, PINF, OVF},                       /* 710 */
    {0x40862E42FEFA39EFull, 0x7FEFFFFFFFFFFF2Aull, FL_INEXACT}, /* o_threshold */
    {0x3C90000000000000ull, 0x3C90000000000000ull, FL_INEXACT}, /* 2^-54 */
};

static const struct frow1 expm1f_rows[] = {
    {FPZ, FPZ, FL_NONE},
    {FNZ, FNZ, FL_NONE},
    {FPINF, FPINF, FL_NONE},
    {FNINF, 0xBF800000u, FL_NONE},
    {FQNAN, FQNAN, FL_NONE},
    {0x0DA24260u, 0x0DA24260u, FL_INEXACT}, /* 1e-30 */
    {0xC1A00000u, 0xBF800000u, FL_INEXACT}, /* -20 */
    {0x42B20000u, FPINF, OVF},              /* 89 */
};

KT_TEST(exp_special)
{
    CHECK_ROWS_D1(exp, exp_rows);
    CHECK_ROWS_F1(expf, expf_rows);
}

KT_TEST(exp2_special)
{
    CHECK_ROWS_D1(exp2, exp2_rows);
    CHECK_ROWS_F1(exp2f, exp2f_rows);
}

KT_TEST(exp10_special)
{
    CHECK_ROWS_D1(exp10, exp10_rows);
    CHECK_ROWS_F1(exp10f, exp10f_rows);
    /* The older names are the same code. */
    CHECK_ROWS_D1(pow10, exp10_rows);
    CHECK_ROWS_F1(pow10f, exp10f_rows);
}

KT_TEST(expm1_special)
{
    CHECK_ROWS_D1(expm1, expm1_rows);
    CHECK_ROWS_F1(expm1f, expm1f_rows);
}

/* The long double slots are the double code. */
KT_TEST(long_double_forms)
{
    static const u64 args[] = {0x3FF8000000000000ull, 0xC02E000000000000ull, 0x4086200000000000ull,
                               0x3F50624DD2F1A9FCull, 0xBFE0000000000000ull};
    for (unsigned long i = 0; i < KT_COUNT(args); i++) {
        volatile double x = dfrom(args[i]);
        volatile long double lx = x;
        KT_EQ_HEX(dbits((double)expl(lx)), dbits(exp(x)));
        KT_EQ_HEX(dbits((double)exp2l(lx)), dbits(exp2(x)));
        KT_EQ_HEX(dbits((double)exp10l(lx)), dbits(exp10(x)));
        KT_EQ_HEX(dbits((double)pow10l(lx)), dbits(exp10(x)));
        KT_EQ_HEX(dbits((double)expm1l(lx)), dbits(expm1(x)));
    }
}

/* Bounds: one ulp, except exp10 and exp10f whose table path multiplies
   exp2(y*log2(10)) by 10^n: the rounding of y*log2(10) alone is worth up to
   about two ulps of the result, so these stay below 4 and 3.5 ulps. */
KT_TEST(exp_sweeps)
{
    SWEEP_D1(exp, ULP1);
    SWEEP_F1(expf, ULP1);
    SWEEP_D1(exp2, ULP1);
    SWEEP_F1(exp2f, ULP1);
    SWEEP_D1(exp10, 4 * ULP1);
    SWEEP_F1(exp10f, 7 * ULP1 / 2);
    SWEEP_D1(expm1, ULP1);
    SWEEP_F1(expm1f, ULP1);
}

KT_MAIN(exp_special, exp2_special, exp10_special, expm1_special, long_double_forms, exp_sweeps)
