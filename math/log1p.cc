// log1p and log1pf: log(1 + x) without forming 1 + x where that loses
// bits. Near zero x itself is the argument of the series; otherwise 1 + x
// is decomposed as in log and the rounding error of 1 + x is carried as a
// correction c (relative to 1 + x) into the result.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

// Logarithm of 1 + x in double and single precision, written so that small x keeps its digits.
// Tiny x returns from a short series, and moderate x goes straight to the polynomial with f = x
// and k = 0. Other finite x above -1 is added to 1, split into k and f, and given the correction
// c. All but the tiny arguments meet at the shared evaluation, where hu tells whether f is small
// enough for the short series.
constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

constexpr double ln2_hi = bits(0x3FE62E42FEE00000ull);
constexpr double ln2_lo = bits(0x3DEA39EF35793C76ull);
constexpr double two54 = bits(0x4350000000000000ull);
constexpr double two_thirds = bits(0x3FE5555555555555ull);
constexpr double Lp1 = bits(0x3FE5555555555593ull);
constexpr double Lp2 = bits(0x3FD999999997FA04ull);
constexpr double Lp3 = bits(0x3FD2492494229359ull);
constexpr double Lp4 = bits(0x3FCC71C51D8E78AFull);
constexpr double Lp5 = bits(0x3FC7466496CB03DEull);
constexpr double Lp6 = bits(0x3FC39A09D078C69Full);
constexpr double Lp7 = bits(0x3FC2F112DF3E5244ull);

constexpr float f_ln2_hi = fbits(0x3F317180u);
constexpr float f_ln2_lo = fbits(0x3717F7D1u);
constexpr float f_two25 = 33554432.0f;
constexpr float f_two_thirds = fbits(0x3F2AAAABu);
constexpr float f_Lp1 = fbits(0x3F2AAAABu);
constexpr float f_Lp2 = fbits(0x3ECCCCCDu);
constexpr float f_Lp3 = fbits(0x3E924925u);
constexpr float f_Lp4 = fbits(0x3E638E29u);
constexpr float f_Lp5 = fbits(0x3E3A3325u);
constexpr float f_Lp6 = fbits(0x3E1CD04Fu);
constexpr float f_Lp7 = fbits(0x3E178897u);

constinit volatile double zero = 0.0;
constinit volatile float f_zero = 0.0f;

}  // namespace

extern "C" double log1p(double x)
{
    int32 hx = high_word_signed(x);
    uint32 ax = uint32(hx) & 0x7FFFFFFFu;
    // Non-zero k means that 1 + x must still be decomposed; the direct path clears it.
    int k = 1;
    double f = 0.0, c = 0.0;
    uint32 hu = 0;

    if (hx < 0x3FDA827A) {  // x < sqrt(2) - 1
        if (ax >= 0x3FF00000) {  // x <= -1
            if (x == -1.0)
                return -two54 / zero;  // -infinity, divide-by-zero
            return (x - x) / (x - x);  // NaN, invalid
        }
        if (ax < 0x3E200000) {  // |x| < 2^-29
            // The sum is always positive here; it is formed for its inexact flag. Returning x
            // itself keeps the sign of a zero.
            if (two54 + x > 0.0 && ax < 0x3C900000)  // |x| < 2^-54, inexact unless zero
                return x;
            return x - x * x * 0.5;
        }
        // For negative x a smaller signed word means a larger exponent field is not reached: the
        // bound admits x down to about -0.2929.
        if (hx > 0 || hx <= int32(0xBFD2BEC4)) {  // 1 + x in [sqrt(2)/2, sqrt(2))
            k = 0;
            f = x;
            // Any non-zero value will do; it keeps the short series for hu == 0 from being chosen.
            hu = 1;
        }
    }
    if (hx >= 0x7FF00000)
        return x + x;
    if (k != 0) {
        double u;
        if (hx < 0x43400000) {  // x < 2^53: 1 + x is rounded, keep the error
            u = 1.0 + x;
            hu = high_word(u);
            k = int(hu >> 20) - 1023;
            // The larger of 1 and x is taken from u first, so the lost part comes back. For x =
            // 2^52 - 0.5, 1 + x rounds to u = 2^52 in round-to-nearest, u - x is 0.5 and c is 0.5.
            c = k > 0 ? 1.0 - (u - x) : x - (u - 1.0);
            // log(u + c) is close to log(u) + c/u, so the quotient can simply be added to the
            // result. It must be taken before u is rescaled below.
            c /= u;
        } else {
            // From 2^53 on, the added 1 changes the logarithm by less than 2^-53, so it is
            // dropped.
            u = x;
            hu = high_word(u);
            k = int(hu >> 20) - 1023;
            c = 0.0;
        }
        hu &= 0x000FFFFF;
        if (hu < 0x6A09E) {  // mantissa below sqrt(2): u in [1, sqrt(2))
            u = with_high_word(u, hu | 0x3FF00000u);
        } else {  // u/2 in [sqrt(2)/2, 1)
            k += 1;
            u = with_high_word(u, hu | 0x3FE00000u);
            // Turns hu into a distance from the top of the fraction range, so that zero again
            // means f close to 0. For x = 2, u = 3 has hu = 0x80000, which becomes 0x20000, with f
            // = -0.25 and k = 2.
            hu = (0x00100000u - hu) >> 2;
        }
        f = u - 1.0;
    }

    double hfsq = 0.5 * f * f;
    double dk = k;
    if (hu == 0) {  // |f| < 2^-20
        if (f == 0.0) {
            if (k == 0)
                return 0.0;
            // A power of two in u does not make 1 + x one, so c still counts.
            c += dk * ln2_lo;
            return dk * ln2_hi + c;
        }
        double R = hfsq * (1.0 - two_thirds * f);
        if (k == 0)
            return f - R;
        return dk * ln2_hi - ((R - (dk * ln2_lo + c)) - f);
    }
    double s = f / (2.0 + f);
    double z = s * s;
    double R = z * (Lp1 + z * (Lp2 + z * (Lp3 + z * (Lp4 + z * (Lp5 + z * (Lp6 + z * Lp7))))));
    // k is 0 only where f is x itself, and c is 0 there, so leaving it out loses nothing.
    if (k == 0)
        return f - (hfsq - s * (hfsq + R));
    // The small terms dk * ln2_lo and c are gathered first and the large dk * ln2_hi comes last,
    // so they are not rounded away one by one.
    return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + (dk * ln2_lo + c))) - f);
}

extern "C" float log1pf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ax = uint32(hx) & 0x7FFFFFFFu;
    int k = 1;
    float f = 0.0f, c = 0.0f;
    uint32 hu = 0;

    if (hx < 0x3ED413D0) {  // x < sqrt(2) - 1
        if (ax >= 0x3F800000) {  // x <= -1
            if (x == -1.0f)
                return -f_two25 / f_zero;
            return (x - x) / (x - x);
        }
        if (ax < 0x38000000) {  // |x| < 2^-15
            if (f_two25 + x > 0.0f && ax < 0x33800000)  // |x| < 2^-24
                return x;
            return x - x * x * 0.5f;
        }
        if (hx > 0 || hx <= int32(0xBE95F619)) {
            k = 0;
            f = x;
            hu = 1;
        }
    }
    if (hx >= 0x7F800000)
        return x + x;
    if (k != 0) {
        float u;
        // Well past 2^24 the sum may simply round to x. For x = 2^30, u - x is 0 and c is 1, so
        // the whole addend survives in c / u.
        if (hx < 0x5A000000) {  // x < 2^53
            u = 1.0f + x;
            hu = float_bits(u);
            k = int(hu >> 23) - 127;
            c = k > 0 ? 1.0f - (u - x) : x - (u - 1.0f);
            c /= u;
        } else {
            u = x;
            hu = float_bits(u);
            k = int(hu >> 23) - 127;
            c = 0.0f;
        }
        hu &= 0x007FFFFF;
        if (hu < 0x3504F4) {
            u = float_from_bits(hu | 0x3F800000u);
        } else {
            k += 1;
            u = float_from_bits(hu | 0x3F000000u);
            hu = (0x00800000u - hu) >> 2;
        }
        f = u - 1.0f;
    }

    float hfsq = 0.5f * f * f;
    float dk = float(k);
    // hu holds all 23 fraction bits, so zero means f is exactly 0 or, after halving, at most 3 *
    // 2^-24 below it.
    if (hu == 0) {
        if (f == 0.0f) {
            if (k == 0)
                return 0.0f;
            c += dk * f_ln2_lo;
            return dk * f_ln2_hi + c;
        }
        float R = hfsq * (1.0f - f_two_thirds * f);
        if (k == 0)
            return f - R;
        return dk * f_ln2_hi - ((R - (dk * f_ln2_lo + c)) - f);
    }
    float s = f / (2.0f + f);
    float z = s * s;
    float R = z * (f_Lp1 + z * (f_Lp2 + z * (f_Lp3 + z * (f_Lp4 + z * (f_Lp5 + z * (f_Lp6 + z * f_Lp7))))));
    if (k == 0)
        return f - (hfsq - s * (hfsq + R));
    return dk * f_ln2_hi - ((hfsq - (s * (hfsq + R) + (dk * f_ln2_lo + c))) - f);
}
