// log and logf: x = 2^k * (1 + f) with 1 + f in [sqrt(2)/2, sqrt(2)), then
// log(1 + f) = 2s + R(s^2) with s = f/(2 + f), and k*ln2 added in two parts
// so that k*ln2_hi is exact.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

// Natural logarithm in double and single precision, each computed on its own with no call to the
// other. The bit pattern is compared as a signed integer first, which sorts out zeros, negatives,
// subnormals, infinities and NaNs before any arithmetic. The exponent then goes into k and the
// fraction into f, and the size of the fraction picks one of three formulas. logf takes the same
// steps with one 32-bit word and a shorter polynomial.
constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

// The low 21 bits of this pattern are zero and |k| is at most 1074, below 2^11, so dk * ln2_hi
// fits a double without rounding.
constexpr double ln2_hi = bits(0x3FE62E42FEE00000ull);
constexpr double ln2_lo = bits(0x3DEA39EF35793C76ull);
constexpr double two54 = bits(0x4350000000000000ull);
constexpr double one_third = bits(0x3FD5555555555555ull);
constexpr double Lg1 = bits(0x3FE5555555555593ull);
constexpr double Lg2 = bits(0x3FD999999997FA04ull);
constexpr double Lg3 = bits(0x3FD2492494229359ull);
constexpr double Lg4 = bits(0x3FCC71C51D8E78AFull);
constexpr double Lg5 = bits(0x3FC7466496CB03DEull);
constexpr double Lg6 = bits(0x3FC39A09D078C69Full);
constexpr double Lg7 = bits(0x3FC2F112DF3E5244ull);

constexpr float f_ln2_hi = fbits(0x3F317180u);
constexpr float f_ln2_lo = fbits(0x3717F7D1u);
constexpr float f_two25 = 33554432.0f;
constexpr float f_one_third = fbits(0x3EAAAAABu);
constexpr float f_Lg1 = fbits(0x3F2AAAAAu);
constexpr float f_Lg2 = fbits(0x3ECCCE13u);
constexpr float f_Lg3 = fbits(0x3E91E9EEu);
constexpr float f_Lg4 = fbits(0x3E789E26u);

// Divisors of the pole and the domain error, read at run time so that the
// divisions raise divide-by-zero and invalid.
constinit volatile double zero = 0.0;
constinit volatile float f_zero = 0.0f;

}  // namespace

extern "C" double log(double x)
{
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    int k = 0;
    // The compare is signed, so every x with the sign bit set lands here too, including -0,
    // -infinity and such NaNs.
    if (hx < 0x00100000) {  // below 2^-1022, negative or zero
        if (((uint32(hx) & 0x7FFFFFFFu) | lx) == 0)
            return -two54 / zero;  // -infinity, divide-by-zero
        if (hx < 0)
            return (x - x) / zero;  // NaN, invalid
        k -= 54;  // subnormal: scale up
        x *= two54;
        // The tests and the exponent below need the scaled word. For 2^-1074 the product is
        // 2^-1020, and k ends as -54 - 1020 = -1074.
        hx = high_word_signed(x);
    }
    if (hx >= 0x7FF00000)
        return x + x;
    k += (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    int32 i = (hx + 0x95F64) & 0x100000;  // non-zero when the mantissa is at least sqrt(2)
    // The xor gives exponent 0x3FF, or 0x3FE when i is set, which halves the value while k goes up
    // by one. For x = 3, the fraction 1.5 becomes 0.75, k becomes 2 and f is -0.25.
    x = with_high_word(x, uint32(hx) | (uint32(i) ^ 0x3FF00000u));
    k += i >> 20;
    double f = x - 1.0;

    // Adding 2 wraps 0xFFFFE and 0xFFFFF round to 0 and 1, so one compare catches fractions just
    // above 1 and those just below 2, which were halved to just below 1.
    if ((0x000FFFFF & (2 + hx)) < 3) {  // |f| < 2^-20
        if (f == 0.0) {
            if (k == 0)
                return 0.0;
            double dk = k;
            return dk * ln2_hi + dk * ln2_lo;
        }
        double R = f * f * (0.5 - one_third * f);
        if (k == 0)
            return f - R;
        double dk = k;
        return dk * ln2_hi - ((R - dk * ln2_lo) - f);
    }
    double s = f / (2.0 + f);
    double dk = k;
    double z = s * s;
    i = hx - 0x6147A;
    double w = z * z;
    int32 j = 0x6B851 - hx;
    double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    i |= j;
    double R = t1 + t2;
    // Positive only if neither difference is negative, that is for hx from 0x6147A to 0x6B851,
    // fractions of about 1.38 to 1.42. Both formulas are equal algebraically, since hfsq - s *
    // hfsq = s * f; they differ in rounding.
    if (i > 0) {
        double hfsq = 0.5 * f * f;
        if (k == 0)
            return f - (hfsq - s * (hfsq + R));
        return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
    }
    if (k == 0)
        return f - s * (f - R);
    return dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
}

extern "C" float logf(float x)
{
    int32 ix = float_bits_signed(x);
    int k = 0;
    if (ix < 0x00800000) {
        if ((uint32(ix) & 0x7FFFFFFFu) == 0)
            return -f_two25 / f_zero;
        if (ix < 0)
            return (x - x) / f_zero;
        k -= 25;
        x *= f_two25;
        ix = float_bits_signed(x);
    }
    if (ix >= 0x7F800000)
        return x + x;
    k += (ix >> 23) - 127;
    ix &= 0x007FFFFF;
    // The shifts by 3 widen 20-bit fraction constants of log to the 23-bit fraction of a float.
    int32 i = (ix + (0x95F64 << 3)) & 0x800000;
    x = float_from_bits(uint32(ix) | (uint32(i) ^ 0x3F800000u));
    k += i >> 23;
    float f = x - 1.0f;

    if ((0x007FFFFF & (0x8000 + ix)) < 0xC000) {  // |f| < 2^-9
        if (f == 0.0f) {
            if (k == 0)
                return 0.0f;
            float dk = float(k);
            return dk * f_ln2_hi + dk * f_ln2_lo;
        }
        float R = f * f * (0.5f - f * f_one_third);
        if (k == 0)
            return f - R;
        float dk = float(k);
        return dk * f_ln2_hi - ((R - dk * f_ln2_lo) - f);
    }
    float s = f / (2.0f + f);
    float dk = float(k);
    float z = s * s;
    i = ix - (0x6147A << 3);
    float w = z * z;
    int32 j = (0x6B851 << 3) - ix;
    float t1 = w * (f_Lg2 + w * f_Lg4);
    float t2 = z * (f_Lg1 + w * f_Lg3);
    i |= j;
    float R = t1 + t2;
    if (i > 0) {
        float hfsq = 0.5f * f * f;
        if (k == 0)
            return f - (hfsq - s * (hfsq + R));
        return dk * f_ln2_hi - ((hfsq - (s * (hfsq + R) + dk * f_ln2_lo)) - f);
    }
    if (k == 0)
        return f - s * (f - R);
    return dk * f_ln2_hi - ((s * (f - R) - dk * f_ln2_lo) - f);
}
