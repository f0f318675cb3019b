// sinhf, coshf, tanhf, asinhf, acoshf and atanhf: the float forms, on the
// float exponential and logarithm functions.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

// The functions compare the bits of the argument, taken as an integer, with range limits, and each
// range has a formula that avoids cancellation or overflow there. The odd functions compute on |x|
// and put the sign back at the end, or carry it in a factor. Volatile constants make the overflow,
// inexact and divide-by-zero operations happen at run time.
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

constexpr float ln2 = fbits(0x3F317218u);

constinit volatile float huge = fbits(0x7149F2CAu);   // 1e30
constinit volatile float shuge = fbits(0x7CF0BDC2u);  // 1e37
constinit volatile float zero = 0.0f;

}  // namespace

extern "C" float coshf(float x)
{
    uint32 ix = float_bits(x) & 0x7FFFFFFFu;
    if (ix >= 0x7F800000)
        return x * x;
    float ax = __builtin_fabsf(x);
    if (ix < 0x3EB17218) {  // |x| < ln2/2
        float t = expm1f(ax);
        float w = 1.0f + t;
        if (ix < 0x39800000)  // |x| < 2^-12
            return 1.0f;
        // With t = e^|x| - 1, cosh is 1 + t^2 / (2(1 + t)), which keeps the small part apart from
        // the 1.
        return 1.0f + (t * t) / (w + w);
    }
    if (ix < 0x41100000) {  // |x| < 9
        float t = expf(ax);
        return 0.5f * t + 0.5f / t;
    }
    // From 9 on, e^-|x| is less than half a unit in the last place of e^|x| and is dropped.
    if (ix < 0x42B17217)  // |x| < ln(FLT_MAX)
        return 0.5f * expf(ax);
    // e^|x| alone would overflow in this narrow range although half of it still fits.
    if (ix <= 0x42B2D4FC)
        return __ldexp_expf(ax, -1);
    return huge * huge;
}

extern "C" float sinhf(float x)
{
    int32 jx = float_bits_signed(x);
    uint32 ix = uint32(jx) & 0x7FFFFFFFu;
    if (ix >= 0x7F800000)
        return x + x;
    float h = jx < 0 ? -0.5f : 0.5f;
    float ax = __builtin_fabsf(x);
    if (ix < 0x41100000) {  // |x| < 9
        if (ix < 0x39800000) {  // |x| < 2^-12
            if (shuge + x > 1.0f)
                return x;
        }
        float t = expm1f(ax);
        // Both forms equal (t^2 + 2t) / (t + 1); this one is for |x| < 1, where t is small.
        if (ix < 0x3F800000)
            return h * (2.0f * t - (t * t) / (t + 1.0f));
        return h * (t + t / (t + 1.0f));
    }
    if (ix < 0x42B17217)
        return h * expf(ax);
    // h * 2 is just the sign, since the -1 already supplies the half.
    if (ix <= 0x42B2D4FC)
        return h * 2.0f * __ldexp_expf(ax, -1);
    return x * shuge;
}

extern "C" float tanhf(float x)
{
    int32 jx = float_bits_signed(x);
    uint32 ix = uint32(jx) & 0x7FFFFFFFu;
    if (ix >= 0x7F800000) {
        // 1/x is a zero for an infinity, giving 1 or -1, and a NaN passes through.
        if (jx >= 0)
            return 1.0f / x + 1.0f;
        return 1.0f / x - 1.0f;
    }
    float z;
    if (ix < 0x41100000) {  // |x| < 9
        if (ix < 0x39800000) {
            if (huge + x > 1.0f)
                return x;
        }
        float ax = __builtin_fabsf(x);
        if (ix >= 0x3F800000) {
            float t = expm1f(2.0f * ax);
            z = 1.0f - 2.0f / (t + 2.0f);
        } else {
            // The negative exponent gives tanh as a quotient; 1 - 2/(t + 2) would cancel for small
            // |x|.
            float t = expm1f(-2.0f * ax);
            z = -t / (t + 2.0f);
        }
    } else {
        z = 1.0f;
    }
    return jx >= 0 ? z : -z;
}

extern "C" float asinhf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix >= 0x7F800000)
        return x + x;
    if (ix < 0x31800000) {  // |x| < 2^-28
        if (huge + x > 1.0f)
            return x;
    }
    float w;
    if (ix > 0x4D800000) {  // |x| > 2^28
        // asinh|x| is log(2|x|) to float precision here, and splitting off ln2 avoids squaring an
        // x that could overflow.
        w = logf(__builtin_fabsf(x)) + ln2;
    } else if (ix > 0x40000000) {  // 2 < |x| <= 2^28
        float t = __builtin_fabsf(x);
        w = logf(2.0f * t + 1.0f / (sqrtf(x * x + 1.0f) + t));
    } else {
        float t = x * x;
        w = log1pf(__builtin_fabsf(x) + t / (1.0f + sqrtf(1.0f + t)));
    }
    return hx < 0 ? -w : w;
}

extern "C" float acoshf(float x)
{
    int32 hx = float_bits_signed(x);
    // The signed comparison also sends every negative x here, and 0/0 yields the NaN with the
    // invalid flag.
    if (hx < 0x3F800000)
        return (x - x) / (x - x);
    if (hx >= 0x4D800000) {  // x >= 2^28
        if (hx >= 0x7F800000)
            return x + x;
        return logf(x) + ln2;
    }
    if (hx == 0x3F800000)
        return 0.0f;
    if (hx > 0x40000000) {
        float t = x * x;
        // This is log(x + sqrt(x^2 - 1)) rewritten with the reciprocal of that sum.
        return logf(2.0f * x - 1.0f / (x + sqrtf(t - 1.0f)));
    }
    float t = x - 1.0f;
    return log1pf(t + sqrtf(2.0f * t + t * t));
}

extern "C" float atanhf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix > 0x3F800000)
        return (x - x) / (x - x);
    if (ix == 0x3F800000)
        return x / zero;
    if (ix < 0x31800000 && (huge + x) > 0.0f)  // |x| < 2^-28
        return x;
    x = float_from_bits(ix);
    float t;
    if (ix < 0x3F000000) {  // |x| < 0.5
        t = x + x;
        // 2x/(1 - x) is split into 2x + 2x*x/(1 - x), so that the leading term carries no division
        // error.
        t = 0.5f * log1pf(t + t * x / (1.0f - x));
    } else {
        t = 0.5f * log1pf((x + x) / (1.0f - x));
    }
    return hx >= 0 ? t : -t;
}
