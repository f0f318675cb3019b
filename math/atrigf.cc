// acosf, asinf, atanf and atan2f: the float forms of the inverse
// trigonometric functions, with shorter approximations; asinf takes its
// square root and final sum in double.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

// Evaluates the functions in float, choosing a range from the bits of the argument, reducing it
// and adding the result to a constant. acosf and asinf share ratio, but acosf stays in float and
// therefore has to split its square root. atan2f settles NaN, zeros, infinities and extreme
// quotients, then calls atanf on |y/x| and moves the angle into its quadrant. Heads and tails must
// stay in their pairs, because two different roundings of pi are in use.
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

// One float step below the nearest float to pi, so its tail, 2 * pio2_lo, is positive. pi_atan2 is
// the next float up and lies above pi, which is why pi_lo is negative. Pairing a head with the
// other tail would spoil the last bit.
constexpr float pi_acos = fbits(0x40490FDAu);
constexpr float pio2_hi_acos = fbits(0x3FC90FDAu);
constexpr double pio2_double = __builtin_bit_cast(double, 0x3FF921FB54442D18ull);

constexpr float pS0 = fbits(0x3E2AAA75u);
constexpr float pS1 = fbits(0xBD2F13BAu);
constexpr float pS2 = fbits(0xBC0DD36Bu);
constexpr float qS1 = fbits(0xBF34E5AEu);

// Entry id belongs to the reduction atanf picks, with centres 0.5, 1, 1.5 and infinity; atanlo_c
// follows the same order.
constexpr float atanhi[4] = {fbits(0x3EED6338u), fbits(0x3F490FDAu), fbits(0x3F7B985Eu), fbits(0x3FC90FDAu)};
constexpr float atanlo_c[4] = {fbits(0x31AC3769u), fbits(0x33222168u), fbits(0x33140FB4u), fbits(0x33A22168u)};
// BEGIN atanf polynomial (tools/math/gen_coeffs.py)
// Minimax for atan(x) = x - x*S(x^2) on |x| <= 0.4375, relative error
// of the rounded set below 2^-28.16.
constexpr float aT[5] = {fbits(0x3EAAAAA1u), fbits(0xBE4CC6DFu), fbits(0x3E11B5FFu), fbits(0xBDD6DA0Cu), fbits(0x3D6E59B8u)};
// END atanf polynomial

constexpr float pi_atan2 = fbits(0x40490FDBu);
constexpr float pio2_atan2 = fbits(0x3FC90FDBu);
constexpr float pio4_atan2 = fbits(0x3F490FDBu);
constexpr float three_pio4 = fbits(0x4016CBE4u);


constinit volatile float huge = fbits(0x7149F2CAu);  // 1e30: inexact for tiny x
constinit volatile float pio2_lo = fbits(0x33A22168u);
constinit volatile float pi_lo = fbits(0xB3BBBD2Eu);
constinit volatile float tiny = fbits(0x0DA24260u);  // 1e-30
constinit volatile float atan_inf_lo = fbits(0x33A22168u);

// r(t) = p(t)/q(t), so that asin(x) = x + x*r(x^2) on [0, 0.5].
inline float ratio(float t)
{
    // The factor t makes ratio(0) zero, so the asin formula tends to x itself for small x.
    float p = t * (pS0 + t * (pS1 + t * pS2));
    float q = 1.0f + t * qS1;
    return p / q;
}

}  // namespace

extern "C" float acosf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x3F800000) {
        if (ix == 0x3F800000) {
            if (hx > 0)
                return 0.0f;
            return pi_acos + 2.0f * pio2_lo;
        }
        return (x - x) / (x - x);
    }
    if (ix < 0x3F000000) {
        if (ix <= 0x32800000)  // |x| <= 2^-26
            return pio2_hi_acos + pio2_lo;
        float z = x * x;
        float r = ratio(z);
        return pio2_hi_acos - (x - (pio2_lo - x * r));
    }
    if (hx < 0) {
        float z = (1.0f + x) * 0.5f;
        float s = sqrtf(z);
        // For x = -0.875, z is 0.0625 and s is 0.25, so ratio(z) * s + s is asin(0.25), about
        // 0.2527, and the result is pi - 0.5054 = 2.6362.
        float w = ratio(z) * s - pio2_lo;
        return pi_acos - 2.0f * (s + w);
    }
    float z = (1.0f - x) * 0.5f;
    float s = sqrtf(z);
    // Clearing 12 of the 24 significand bits makes df * df exact in float, and c adds back the
    // part of the root that df lacks.
    float df = clear_low_12(s);
    float c = (z - df * df) / (s + df);
    float w = ratio(z) * s + c;
    return 2.0f * (df + w);
}

extern "C" float asinf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x3F800000) {
        if (ix == 0x3F800000)
            return float(double(x) * pio2_double);
        return (x - x) / (x - x);
    }
    if (ix < 0x3F000000) {
        if (ix < 0x39800000) {  // |x| < 2^-12
            // Holds for every x in this range; the addition raises inexact unless x is zero.
            if (huge + x > 1.0f)
                return x;
        }
        float t = x * x;
        return x + x * ratio(t);
    }
    float t = (1.0f - __builtin_fabsf(x)) * 0.5f;
    float w = ratio(t);
    // w is a small correction to the root, so float is enough for it. The root and the sum need
    // double: the result is then rounded to float once, with no head and tail.
    double s = sqrt(double(t));
    float r = float(pio2_double - 2.0 * (s + s * double(w)));
    return hx > 0 ? r : -r;
}

extern "C" float atanf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    int id;

    // From here on 1/|x| is less than half a unit in the last place of pi/2, so the constant
    // serves for infinity too.
    if (ix >= 0x4C800000) {  // |x| >= 2^26
        if (ix > 0x7F800000)
            return x + x;
        if (hx > 0)
            return atanhi[3] + atan_inf_lo;
        return -atanhi[3] - atan_inf_lo;
    }
    if (ix < 0x3EE00000) {  // |x| < 0.4375
        if (ix < 0x39800000) {  // |x| < 2^-12
            if (huge + x > 1.0f)
                return x;
        }
        id = -1;
    } else {
        // The sign stays in hx. For x = 3 the last branch sets x to -1/3, and pi/2 + atan(-1/3)
        // gives 1.2490.
        x = __builtin_fabsf(x);
        if (ix < 0x3F980000) {  // |x| < 1.1875
            if (ix < 0x3F300000) {  // |x| < 0.6875
                id = 0;
                x = (2.0f * x - 1.0f) / (2.0f + x);
            } else {
                id = 1;
                x = (x - 1.0f) / (x + 1.0f);
            }
        } else if (ix < 0x401C0000) {  // |x| < 2.4375
            id = 2;
            x = (x - 1.5f) / (1.0f + 1.5f * x);
        } else {
            id = 3;
            x = -1.0f / x;
        }
    }
    float z = x * x;
    float w = z * z;
    float s1 = z * (aT[0] + w * (aT[2] + w * aT[4]));
    float s2 = w * (aT[1] + w * aT[3]);
    // No magnitude was taken on this path, so x still carries its sign.
    if (id < 0)
        return x - x * (s1 + s2);
    z = atanhi[id] - ((x * (s1 + s2) - atanlo_c[id]) - x);
    return hx < 0 ? -z : z;
}

extern "C" float atan2f(float y, float x)
{
    int32 hx = float_bits_signed(x);
    int32 hy = float_bits_signed(y);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    uint32 iy = uint32(hy) & 0x7FFFFFFFu;

    // One word holds the whole float, so anything above the pattern of infinity is a NaN.
    if (ix > 0x7F800000 || iy > 0x7F800000)
        return x + y;
    if (hx == 0x3F800000)
        return atanf(y);
    int m = int((uint32(hy) >> 31) & 1) | int((uint32(hx) >> 30) & 2);

    if (iy == 0) {
        switch (m) {
        case 0:
        case 1:
            return y;
        case 2:
            return pi_atan2 + tiny;
        default:
            return -pi_atan2 - tiny;
        }
    }
    if (ix == 0)
        return hy < 0 ? -pio2_atan2 - tiny : pio2_atan2 + tiny;
    // Infinite x is settled here because infinity over infinity would give NaN in the division
    // below.
    if (ix == 0x7F800000) {
        if (iy == 0x7F800000) {
            switch (m) {
            case 0:
                return pio4_atan2 + tiny;
            case 1:
                return -pio4_atan2 - tiny;
            case 2:
                return three_pio4 + tiny;
            default:
                return -three_pio4 - tiny;
            }
        }
        switch (m) {
        case 0:
            return 0.0f;
        case 1:
            return -0.0f;
        case 2:
            return pi_atan2 + tiny;
        default:
            return -pi_atan2 - tiny;
        }
    }
    if (iy == 0x7F800000)
        return hy < 0 ? -pio2_atan2 - tiny : pio2_atan2 + tiny;

    float z;
    // Drops the 23 fraction bits. For y = 1, x = -2 this gives k = -1, so z is atanf(0.5) = 0.4636
    // and, with m = 2, the result is pi - 0.4636 = 2.6780.
    int k = int(iy - ix) >> 23;
    if (k > 26) {
        z = pio2_atan2 + 0.5f * pi_lo;
        // Past this ratio the angle is pi/2 whichever sign x has, so only the sign of y is kept.
        m &= 1;
    } else if (hx < 0 && k < -26) {
        z = 0.0f;
    } else {
        z = atanf(__builtin_fabsf(y / x));
    }
    switch (m) {
    case 0:
        return z;
    case 1:
        return -z;
    case 2:
        // pi_lo is joined to z first; added to pi_atan2 by itself it would be rounded away.
        return pi_atan2 - (z - pi_lo);
    default:
        return (z - pi_lo) - pi_atan2;
    }
}
