/* Classification of floating-point values, the sign bit, nan and nanf, and
 * signgam's accessor: special patterns with their exact answers, and the
 * rule that none of them raises a flag. */
#include <math.h>

#include "math2_support.h"

/* finite, nan and nanf are also compiler built-ins (a constant tag would be
 * folded at compile time): called through pointers so that the library's
 * functions run. */
static int (*volatile finite_fn)(double) = finite;
static double (*volatile nan_fn)(const char *) = nan;
static float (*volatile nanf_fn)(const char *) = nanf;

struct dclass {
    u64 bits;
    int fpclass, isnan_, isinf_, isnormal_, isfinite_, signbit_;
};

static const struct dclass dcases[] = {
    {0x0000000000000000ull, FP_ZERO, 0, 0, 0, 1, 0},
    {0x8000000000000000ull, FP_ZERO, 0, 0, 0, 1, 1},
    {0x0000000000000001ull, FP_SUBNORMAL, 0, 0, 0, 1, 0},      /* smallest subnormal */
    {0x800FFFFFFFFFFFFFull, FP_SUBNORMAL, 0, 0, 0, 1, 1},      /* largest, negative */
    {0x0010000000000000ull, FP_NORMAL, 0, 0, 1, 1, 0},         /* DBL_MIN */
    {0x3FF0000000000000ull, FP_NORMAL, 0, 0, 1, 1, 0},
    {0xFFEFFFFFFFFFFFFFull, FP_NORMAL, 0, 0, 1, 1, 1},         /* -DBL_MAX */
    {0x7FF0000000000000ull, FP_INFINITE, 0, 1, 0, 0, 0},
    {0xFFF0000000000000ull, FP_INFINITE, 0, 1, 0, 0, 1},
    {0x7FF8000000000000ull, FP_NAN, 1, 0, 0, 0, 0},
    {0x7FF0000000000001ull, FP_NAN, 1, 0, 0, 0, 0},            /* signalling, payload in the low word */
    {0x7FF0000100000000ull, FP_NAN, 1, 0, 0, 0, 0},            /* payload in the high word only */
    {0xFFF8000000000000ull, FP_NAN, 1, 0, 0, 0, 1},            /* NaN with the sign bit */
};

struct fclass {
    u32 bits;
    int fpclass, isnan_, isinf_, isnormal_, isfinite_, signbit_;
};

static const struct fclass fcases[] = {
    {0x00000000u, FP_ZERO, 0, 0, 0, 1, 0},
    {0x80000000u, FP_ZERO, 0, 0, 0, 1, 1},
    {0x00000001u, FP_SUBNORMAL, 0, 0, 0, 1, 0},
    {0x007FFFFFu, FP_SUBNORMAL, 0, 0, 0, 1, 0},
    {0x00800000u, FP_NORMAL, 0, 0, 1, 1, 0},
    {0xFF7FFFFFu, FP_NORMAL, 0, 0, 1, 1, 1},
    {0x7F800000u, FP_INFINITE, 0, 1, 0, 0, 0},
    {0xFF800000u, FP_INFINITE, 0, 1, 0, 0, 1},
    {0x7FC00000u, FP_NAN, 1, 0, 0, 0, 0},
    {0x7F800001u, FP_NAN, 1, 0, 0, 0, 0},
    {0xFFC00001u, FP_NAN, 1, 0, 0, 0, 1},
};

KT_TEST(double_classes)
{
    KT_FOR_CASES(i, dcases) {
        double x = opq(dfrom(dcases[i].bits));
        flags_clear();
        KT_EQ_INT(__fpclassifyd(x), dcases[i].fpclass);
        KT_EQ_INT(__fpclassifyl(x), dcases[i].fpclass);
        KT_EQ_INT(__isnan(x), dcases[i].isnan_);
        KT_EQ_INT(__isnanl(x), dcases[i].isnan_);
        KT_EQ_INT(__isinf(x), dcases[i].isinf_);
        KT_EQ_INT(__isinfl(x), dcases[i].isinf_);
        KT_EQ_INT(__isnormal(x), dcases[i].isnormal_);
        KT_EQ_INT(__isnormall(x), dcases[i].isnormal_);
        KT_EQ_INT(__isfinite(x), dcases[i].isfinite_);
        KT_EQ_INT(__isfinitel(x), dcases[i].isfinite_);
        KT_EQ_INT(finite_fn(x), dcases[i].isfinite_);
        KT_EQ_INT(__signbit(x), dcases[i].signbit_);
        KT_EQ_INT(__signbitl(x), dcases[i].signbit_);
        /* Pure bit tests: not even a signalling NaN raises invalid. */
        KT_EQ_INT(flags_get(), 0);
    }
}

KT_TEST(float_classes)
{
    KT_FOR_CASES(i, fcases) {
        float x = opqf(ffrom(fcases[i].bits));
        flags_clear();
        KT_EQ_INT(__fpclassifyf(x), fcases[i].fpclass);
        KT_EQ_INT(__isnanf(x), fcases[i].isnan_);
        KT_EQ_INT(__isinff(x), fcases[i].isinf_);
        KT_EQ_INT(__isnormalf(x), fcases[i].isnormal_);
        KT_EQ_INT(__isfinitef(x), fcases[i].isfinite_);
        KT_EQ_INT(__signbitf(x), fcases[i].signbit_);
        KT_EQ_INT(flags_get(), 0);
    }
}

/* finite looks at the high word alone. */
KT_TEST(finite_high_word)
{
    KT_EQ_INT(finite_fn(opq(dfrom(0x7FEFFFFFFFFFFFFFull))), 1);
    KT_EQ_INT(finite_fn(opq(dfrom(0xFFF0000000000000ull))), 0);
    KT_EQ_INT(finite_fn(opq(dfrom(0x7FF0000000000001ull))), 0);
}

/* The macros of math.h reach the same entry points by type. */
KT_TEST(macros_by_type)
{
    float f = opqf(ffrom(0x007FFFFFu));
    double d = opq(dfrom(0x000FFFFF00000000ull));
    KT_EQ_INT(fpclassify(f), FP_SUBNORMAL);
    KT_EQ_INT(fpclassify(d), FP_SUBNORMAL);
    KT_EQ_INT(signbit(opq(-0.0)), 1);
    KT_EQ_INT(isinf(opqf(ffrom(0xFF800000u))), 1);
    KT_EQ_INT(isnan(opq(dfrom(0x7FF0000000000001ull))), 1);
}

struct nan_case {
    const char *tag;
    u64 want;
};

static const struct nan_case nan_cases[] = {
    {"", 0x7FF8000000000000ull},
    {"xyz", 0x7FF8000000000000ull},
    {"0x", 0x7FF8000000000000ull},
    {"1", 0x7FF8000010000000ull},
    {"0x12", 0x7FF8000021000000ull},
    {"0X12", 0x7FF8000021000000ull},
    {"12g", 0x7FF8000021000000ull},        /* the digits end at the first non-digit */
    {"aBcD", 0x7FF80000DCBA0000ull},
    {"912345678", 0xFFF8000087654321ull},  /* the ninth digit from the end in the high word */
    {"1000000000000", 0x7FF8100000000000ull},
    /* 17 digits: the first one is dropped, the 16th from the end lands on
       the sign bit's nibble */
    {"f0000000000000001", 0x7FF8000010000000ull},
    {"8000000000000000", 0x7FF8000800000000ull},
    {"800000000", 0xFFF8000000000000ull},  /* digits that fall on the sign bit set it */
};

KT_TEST(nan_payloads)
{
    KT_FOR_CASES(i, nan_cases) {
        KT_EQ_DBITS(nan_fn(nan_cases[i].tag), nan_cases[i].want);
    }
}

struct nanf_case {
    const char *tag;
    u32 want;
};

static const struct nanf_case nanf_cases[] = {
    {"", 0x7FC00000u},
    {"zz", 0x7FC00000u},
    {"123", 0x7FD00000u},   /* 0x32100000 | 0x7FC00000 */
    {"8", 0xFFC00000u},     /* the last digit's top bit is the sign */
    {"0x100", 0x7FD00000u},
    {"123456789", 0xFFF65432u},  /* the last 8 digits */
};

KT_TEST(nanf_payloads)
{
    KT_FOR_CASES(i, nanf_cases) {
        KT_EQ_FBITS(nanf_fn(nanf_cases[i].tag), nanf_cases[i].want);
    }
}

/* signgam is the program's own word; it starts as 0 and lgamma writes it. */
KT_TEST(signgam_accessor)
{
    int *p = __signgam();
    KT_CHECK(p != 0);
    KT_CHECK(p == __signgam());
    KT_EQ_INT(signgam, 0);
    volatile double r = lgamma(opq(-0.5));
    (void)r;
    KT_EQ_INT(*p, -1);
    r = lgamma(opq(3.0));
    KT_EQ_INT(signgam, 1);
}

KT_MAIN(double_classes, float_classes, finite_high_word, macros_by_type, nan_payloads,
        nanf_payloads, signgam_accessor)
