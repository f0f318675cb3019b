// expm1 and expm1f: e^x - 1 without the cancellation of exp(x) - 1. The
// argument is reduced as in exp, keeping the rounding error of the reduced
// argument as a correction c; e^r - 1 comes from a rational form in r^2/2,
// and the scaling by 2^k is arranged for each range of k so that the final
// subtraction of 1 loses nothing.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

// Each function sorts its argument by the bits of |x| and leaves early for NaN, infinity,
// overflow, large negative and tiny values. Anything else becomes k ln2 + r, with x overwritten by
// the rounded r and c holding what the rounding dropped. One rational form then serves all k, and
// k picks the closing formula that puts 2^k and the -1 back. The volatile constants keep the
// flag-raising arithmetic at run time.
constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

constexpr double o_threshold = bits(0x40862E42FEFA39EFull);
// The last 21 bits are zero, so t * ln2_hi is exact for every k that occurs (at most 1024) and the
// reduction error comes from the ln2_lo part alone.
constexpr double ln2_hi = bits(0x3FE62E42FEE00000ull);
constexpr double ln2_lo = bits(0x3DEA39EF35793C76ull);
constexpr double invln2 = bits(0x3FF71547652B82FEull);
constexpr double two1023 = bits(0x7FE0000000000000ull);
constexpr double Q1 = bits(0xBFA11111111110F4ull);
constexpr double Q2 = bits(0x3F5A01A019FE5585ull);
constexpr double Q3 = bits(0xBF14CE199EAADBB7ull);
constexpr double Q4 = bits(0x3ED0CFCA86E65239ull);
constexpr double Q5 = bits(0xBE8AFDB76E09C32Dull);

constinit volatile double huge = bits(0x7E37E43C8800759Cull);  // 1e300
constinit volatile double tiny = bits(0x01A56E1FC2F8F359ull);  // 1e-300

constexpr float f_o_threshold = fbits(0x42B17180u);
constexpr float f_ln2_hi = fbits(0x3F317180u);
constexpr float f_ln2_lo = fbits(0x3717F7D1u);
constexpr float f_invln2 = fbits(0x3FB8AA3Bu);
constexpr float f_two127 = fbits(0x7F000000u);
constexpr float f_Q1 = fbits(0xBD088868u);
constexpr float f_Q2 = fbits(0x3ACF3010u);

constinit volatile float f_huge = fbits(0x7149F2CAu);  // 1e30
constinit volatile float f_tiny = fbits(0x0DA24260u);  // 1e-30

}  // namespace

extern "C" double expm1(double x)
{
    int32 hx = high_word_signed(x);
    bool negative = hx < 0;
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x4043687A) {  // |x| >= 56 ln2
        if (ix >= 0x40862E42) {  // |x| >= 709.78
            if (ix >= 0x7FF00000) {
                if (((ix & 0xFFFFF) | low_word(x)) != 0)
                    return x + x;
                return negative ? -1.0 : x;
            }
            // The high word 0x40862E42 is shared by values on both sides of the limit, so the full
            // double has to be compared.
            if (x > o_threshold)
                return huge * huge;
        }
        if (negative) {
            // e^x is below 2^-56 here, under half a unit beside 1, so the result is -1 up to the
            // rounding mode.
            if (x + tiny < 0.0)  // raises inexact
                return tiny - 1.0;
        }
    }

    double hi, lo, c = 0.0;
    int k;
    if (ix > 0x3FD62E42) {  // |x| > ln2/2
        if (ix < 0x3FF0A2B2) {  // |x| < 1.5 ln2
            if (!negative) {
                hi = x - ln2_hi;
                lo = ln2_lo;
                k = 1;
            } else {
                hi = x + ln2_hi;
                lo = -ln2_lo;
                k = -1;
            }
        } else {
            // Adding half with the sign of x before truncation rounds to the nearest integer: x =
            // 2 gives 2.885 + 0.5, so k = 3 and r is about -0.079.
            k = int32(invln2 * x + (negative ? -0.5 : 0.5));
            double t = k;
            hi = x - t * ln2_hi;
            lo = t * ln2_lo;
        }
        x = hi - lo;
        // The exact reduced argument is x + c; without c the rounding of hi - lo would be scaled
        // up by 2^k.
        c = (hi - x) - lo;
    } else if (ix < 0x3C900000) {  // |x| < 2^-54: x, inexact unless zero
        return x - ((huge + x) - (huge + x));
    } else {
        k = 0;
    }

    double hfx = 0.5 * x;
    double hxs = x * hfx;
    double r1 = 1.0 + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
    double t = 3.0 - r1 * hfx;
    double e = hxs * ((r1 - t) / (6.0 - x * t));
    if (k == 0)
        return x - (x * e - hxs);

    // After this step and the next, x - e is e^r - 1 with c folded in, so each branch below
    // computes 2^k (1 + (x - e)) - 1 in its own order.
    e = x * (e - c) - c;
    e -= hxs;
    if (k == -1)
        return 0.5 * (x - e) - 0.5;
    if (k == 1) {
        // Here 2(x - e) would largely cancel against 1. Adding 0.5 to an x between -0.5 and -0.25
        // is exact, so that order loses less.
        if (x < -0.25)
            return -2.0 * (e - (x + 0.5));
        return 1.0 + 2.0 * (x - e);
    }
    if (k <= -2 || k > 56) {  // e^x - 1 is dominated by one of its terms
        double y = 1.0 - (e - x);
        // 2^1024 is not a finite double, so the scaling is done in two factors.
        if (k == 1024)
            y = y * 2.0 * two1023;
        else
            y = y * pow2_double(k);
        return y - 1.0;
    }
    double y;
    if (k < 20) {
        // For k = 2 the word is 0x3FF00000 - 0x80000 = 0x3FE80000, which is 0.75. Taking 2^-k off
        // before the scaling replaces the subtraction of 1 after it.
        double t1 = double_from_words(0x3FF00000u - (0x200000u >> k), 0);  // 1 - 2^-k
        y = t1 - (e - x);
    } else {
        double t1 = double_from_words(uint32(0x3FF - k) << 20, 0);  // 2^-k
        // 2^-k is now small beside 1, so the small terms are gathered first and 1 is added last.
        y = x - (e + t1);
        y += 1.0;
    }
    return y * pow2_double(k);
}

extern "C" float expm1f(float x)
{
    int32 hx = float_bits_signed(x);
    bool negative = hx < 0;
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x4195B844) {  // |x| >= 27 ln2
        if (ix >= 0x42B17218) {  // |x| >= 88.72
            if (ix > 0x7F800000)
                return x + x;
            if (ix == 0x7F800000)
                return negative ? -1.0f : x;
            // A negative x falls through to the -1 return below.
            if (x > f_o_threshold)
                return f_huge * f_huge;
        }
        if (negative) {
            if (x + f_tiny < 0.0f)
                return f_tiny - 1.0f;
        }
    }

    float hi, lo, c = 0.0f;
    int k;
    if (ix > 0x3EB17218) {
        if (ix < 0x3F851592) {
            if (!negative) {
                hi = x - f_ln2_hi;
                lo = f_ln2_lo;
                k = 1;
            } else {
                hi = x + f_ln2_hi;
                lo = -f_ln2_lo;
                k = -1;
            }
        } else {
            k = int32(f_invln2 * x + (negative ? -0.5f : 0.5f));
            float t = float(k);
            // f_ln2_hi ends in seven zero bits, which keeps this product exact for k up to 128.
            hi = x - t * f_ln2_hi;
            lo = t * f_ln2_lo;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    } else if (ix < 0x33000000) {  // |x| < 2^-25
        return x - ((f_huge + x) - (f_huge + x));
    } else {
        k = 0;
    }

    float hfx = 0.5f * x;
    float hxs = x * hfx;
    float r1 = 1.0f + hxs * (f_Q1 + hxs * f_Q2);
    float t = 3.0f - r1 * hfx;
    float e = hxs * ((r1 - t) / (6.0f - x * t));
    if (k == 0)
        return x - (x * e - hxs);

    e = x * (e - c) - c;
    e -= hxs;
    if (k == -1)
        return 0.5f * (x - e) - 0.5f;
    if (k == 1) {
        if (x < -0.25f)
            return -2.0f * (e - (x + 0.5f));
        return 1.0f + 2.0f * (x - e);
    }
    if (k <= -2 || k > 56) {
        float y = 1.0f - (e - x);
        // As in expm1, 2^128 is not a finite float and is applied as 2 * 2^127.
        if (k == 128)
            y = y * 2.0f * f_two127;
        else
            y = y * pow2_float(k);
        return y - 1.0f;
    }
    float y;
    if (k < 23) {
        // For k = 2 this is 0x3F800000 - 0x400000 = 0x3F400000, again 0.75.
        float t1 = float_from_bits(0x3F800000u - (0x1000000u >> k));  // 1 - 2^-k
        y = t1 - (e - x);
    } else {
        float t1 = float_from_bits(uint32(0x7F - k) << 23);  // 2^-k
        y = x - (e + t1);
        y += 1.0f;
    }
    return y * pow2_float(k);
}
