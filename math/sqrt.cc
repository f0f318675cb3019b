// Square roots in integer arithmetic, one result bit per step, without the
// processor's square-root instruction (not every processor the library runs
// on has one). The result is always the correctly rounded root for
// round-to-nearest, whatever the current rounding mode; positive finite
// arguments make no floating-point operation, so no flag is raised.

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

KELTO_MATH_EXTERN double sqrt(double x)
{
    int32 ix0;
    uint32 ix1;
    extract_words(ix0, ix1, x);

    // Infinities and NaNs: sqrt(+inf) = +inf, sqrt(-inf) = NaN, NaN stays.
    if ((ix0 & 0x7FF00000) == 0x7FF00000)
        return x * x + x;
    // Zeros and negative numbers.
    if (ix0 <= 0) {
        if (((ix0 & 0x7FFFFFFF) | int32(ix1)) == 0)
            return x;  // sqrt(+-0) = +-0
        if (ix0 < 0)
            return (x - x) / (x - x);  // NaN, invalid
    }

    // Normalise: for a subnormal, shift the mantissa until bit 20 of the
    // high word is set.
    int32 m = ix0 >> 20;
    if (m == 0) {
        while (ix0 == 0) {
            m -= 21;
            ix0 |= int32(ix1 >> 11);
            ix1 <<= 21;
        }
        int32 i = 0;
        for (; (ix0 & 0x00100000) == 0; ++i)
            ix0 <<= 1;
        m -= i - 1;
        if (i != 0) {
            ix0 |= int32(ix1 >> (32 - i));
            ix1 <<= i;
        }
    }
    m -= 1023;
    ix0 = (ix0 & 0x000FFFFF) | 0x00100000;
    if (m & 1) {  // odd exponent: double the mantissa
        ix0 += ix0 + int32(ix1 >> 31);
        ix1 += ix1;
    }
    m >>= 1;

    // Generate the root bit by bit; the remainder is doubled each step.
    ix0 += ix0 + int32(ix1 >> 31);
    ix1 += ix1;
    int32 q = 0, s0 = 0;
    uint32 q1 = 0, s1 = 0;
    for (uint32 r = 0x00200000u; r != 0; r >>= 1) {
        int32 t = s0 + int32(r);
        if (t <= ix0) {
            s0 = t + int32(r);
            ix0 -= t;
            q += int32(r);
        }
        ix0 += ix0 + int32(ix1 >> 31);
        ix1 += ix1;
    }
    for (uint32 r = 0x80000000u; r != 0; r >>= 1) {
        uint32 t1 = s1 + r;
        int32 t = s0;
        if (t < ix0 || (t == ix0 && t1 <= ix1)) {
            s1 = t1 + r;
            if ((t1 & 0x80000000u) == 0x80000000u && (s1 & 0x80000000u) == 0)
                s0 += 1;
            ix0 -= t;
            if (ix1 < t1)
                ix0 -= 1;
            ix1 -= t1;
            q1 += r;
        }
        ix0 += ix0 + int32(ix1 >> 31);
        ix1 += ix1;
    }

    // Round to nearest on the extra bit; an exact root is never halfway.
    if ((uint32(ix0) | ix1) != 0) {
        if (q1 == 0xFFFFFFFFu) {
            q1 = 0;
            q += 1;
        } else {
            q1 += q1 & 1;
        }
    }
    uint32 hi = uint32((q >> 1) + 0x3FE00000 + (m << 20));
    uint32 lo = q1 >> 1;
    if (q & 1)
        lo |= 0x80000000u;
    return double_from_words(hi, lo);
}

KELTO_MATH_EXTERN float sqrtf(float x)
{
    int32 ix = float_bits_signed(x);
    if ((ix & 0x7F800000) == 0x7F800000)
        return x * x + x;
    if (ix <= 0) {
        if ((ix & 0x7FFFFFFF) == 0)
            return x;
        if (ix < 0)
            return (x - x) / (x - x);
    }
    int32 m = ix >> 23;
    if (m == 0) {
        int32 i = 0;
        for (; (ix & 0x00800000) == 0; ++i)
            ix <<= 1;
        m -= i - 1;
    }
    m -= 127;
    ix = (ix & 0x007FFFFF) | 0x00800000;
    if (m & 1)
        ix += ix;
    m >>= 1;

    ix += ix;
    int32 q = 0, s = 0;
    for (uint32 r = 0x01000000u; r != 0; r >>= 1) {
        int32 t = s + int32(r);
        if (t <= ix) {
            s = t + int32(r);
            ix -= t;
            q += int32(r);
        }
        ix += ix;
    }
    if (ix != 0)
        q += q & 1;
    return float_from_bits(uint32((q >> 1) + 0x3F000000 + (m << 23)));
}
