/* The ieeefp controls against the real floating-point status and control
 * register: the rounding mode changes what rint and nearbyint return, the
 * sticky flags show what the arithmetic raised, the trap mask round-trips,
 * and each call leaves the other fields alone. */
#include <ieeefp.h>
#include <math.h>

#include "math2_support.h"

static volatile double big = 1e300;
static volatile double zero = 0.0;

KT_TEST(rounding_mode_round_trip)
{
    u32 before = fpscr_get();
    KT_EQ_INT(fpgetround(), FP_RN);
    KT_EQ_INT(fpsetround(FP_RZ), FP_RN);
    KT_EQ_INT(fpgetround(), FP_RZ);
    KT_EQ_HEX(fpscr_get() & 3u, 1u);
    KT_EQ_INT(fpsetround(FP_RP), FP_RZ);
    KT_EQ_INT(fpsetround(FP_RM), FP_RP);
    KT_EQ_INT(fpsetround(FP_RN), FP_RM);
    /* Nothing else in the register moved. */
    KT_EQ_HEX(fpscr_get(), before);
}

struct rint_case {
    int mode;
    u64 x;
    u64 want;
};

static const struct rint_case rint_cases[] = {
    {FP_RN, 0x4004000000000000ull, 0x4000000000000000ull}, /* 2.5 -> 2 */
    {FP_RN, 0x400C000000000000ull, 0x4010000000000000ull}, /* 3.5 -> 4 */
    {FP_RN, 0xBFD3333333333333ull, 0x8000000000000000ull}, /* -0.3 -> -0 */
    {FP_RZ, 0x4006666666666666ull, 0x4000000000000000ull}, /* 2.8 -> 2 */
    {FP_RZ, 0xC006666666666666ull, 0xC000000000000000ull}, /* -2.8 -> -2 */
    {FP_RP, 0x4000CCCCCCCCCCCDull, 0x4008000000000000ull}, /* 2.1 -> 3 */
    {FP_RP, 0xBFD3333333333333ull, 0x8000000000000000ull}, /* -0.3 -> -0 */
    {FP_RP, 0x3FB999999999999Aull, 0x3FF0000000000000ull}, /* 0.1 -> 1 */
    {FP_RM, 0x4000CCCCCCCCCCCDull, 0x4000000000000000ull}, /* 2.1 -> 2 */
    {FP_RM, 0xC000CCCCCCCCCCCDull, 0xC008000000000000ull}, /* -2.1 -> -3 */
    {FP_RM, 0x3FB999999999999Aull, 0x0000000000000000ull}, /* 0.1 -> +0 */
    {FP_RM, 0x4330000000000001ull, 0x4330000000000001ull}, /* 2^52 + 1: integral */
};

/* fpsetround decides the rounding of rint and nearbyint, in double and
 * float; rint raises inexact, nearbyint leaves the flags as they were. */
KT_TEST(rounding_mode_drives_rint)
{
    KT_FOR_CASES(i, rint_cases) {
        double x = opq(dfrom(rint_cases[i].x));
        float xf = (float)x;
        fpsetround(rint_cases[i].mode);
        flags_clear();
        double r = rint(x);
        int rint_flags = flags_get();
        double n = nearbyint(x);
        int nearby_flags = flags_get();
        float rf = rintf(xf);
        flags_clear();
        float nf = nearbyintf(xf);
        int nearbyf_flags = flags_get();
        long lr = lrint(x);
        fpsetround(FP_RN);
        KT_EQ_DBITS(r, rint_cases[i].want);
        KT_EQ_DBITS(n, rint_cases[i].want);
        KT_EQ_FBITS(rf, fbits((float)dfrom(rint_cases[i].want)));
        KT_EQ_FBITS(nf, fbits((float)dfrom(rint_cases[i].want)));
        if (__builtin_fabs(dfrom(rint_cases[i].want)) < 2147483647.0)
            KT_EQ_INT(lr, (long)dfrom(rint_cases[i].want));
        int changed = rint_cases[i].x != rint_cases[i].want && rint_cases[i].x != 0;
        KT_EQ_INT(rint_flags, changed ? FX_IMP : 0);
        KT_EQ_INT(nearby_flags, rint_flags); /* nothing new from nearbyint */
        KT_EQ_INT(nearbyf_flags, 0);
    }
}

/* The sticky flags report what the arithmetic raised, as exception bits. */
KT_TEST(sticky_flags_report)
{
    flags_clear();
    KT_EQ_INT(fpgetsticky(), 0);
    volatile double r = big * big; /* overflow, inexact */
    KT_EQ_INT(fpgetsticky(), FP_X_OFL | FP_X_IMP);
    flags_clear();
    r = zero / zero; /* invalid */
    KT_EQ_INT(fpgetsticky(), FP_X_INV);
    flags_clear();
    r = 1.0 / zero; /* division by zero */
    KT_EQ_INT(fpgetsticky(), FP_X_DZ);
    flags_clear();
    r = 1e-300 * (1.0 / big); /* underflow, inexact */
    KT_EQ_INT(fpgetsticky(), FP_X_UFL | FP_X_IMP);
    (void)r;
    /* Reading them does not clear them. */
    KT_EQ_INT(fpgetsticky(), FP_X_UFL | FP_X_IMP);
    flags_clear();
}

/* The mask round-trips. No arithmetic runs while traps are enabled, and no
 * trap is enabled whose flag is set (the processor would take it at once). */
KT_TEST(trap_mask_round_trip)
{
    flags_clear();
    KT_EQ_INT(fpgetmask(), 0);
    int masks[] = {FP_X_INV, FP_X_OFL | FP_X_DZ, FP_X_UFL | FP_X_IMP, 0x1F, 0};
    int previous = 0;
    for (unsigned i = 0; i < sizeof masks / sizeof masks[0]; i++) {
        KT_EQ_INT(fpsetmask(masks[i]), previous);
        KT_EQ_INT(fpgetmask(), masks[i]);
        KT_EQ_HEX(fpscr_get() & 0xF8u, (u32)masks[i] << 3);
        previous = masks[i];
    }
    KT_EQ_INT(fpsetmask(0x20 | FP_X_IMP), 0); /* bits above the five are ignored */
    KT_EQ_INT(fpgetmask(), FP_X_IMP);
    KT_EQ_INT(fpsetmask(0), FP_X_IMP);
    KT_EQ_INT(fpgetround(), FP_RN);
}

/* Setting the mask keeps the sticky flags and the rounding mode. */
KT_TEST(trap_mask_keeps_flags)
{
    flags_clear();
    volatile double r = 1.0 / zero; /* division by zero */
    (void)r;
    fpsetround(FP_RM);
    u32 flags_before = fpscr_get() & FPSCR_FLAGS;
    KT_EQ_INT(fpsetmask(FP_X_INV), 0);
    KT_EQ_INT(fpgetsticky(), FP_X_DZ);
    KT_EQ_INT(fpsetmask(0), FP_X_INV);
    KT_EQ_HEX(fpscr_get() & FPSCR_FLAGS, flags_before);
    KT_EQ_INT(fpsetround(FP_RN), FP_RM);
    flags_clear();
}

KT_MAIN(rounding_mode_round_trip, rounding_mode_drives_rint, sticky_flags_report, trap_mask_round_trip,
        trap_mask_keeps_flags)
