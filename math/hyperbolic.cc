// sinh, cosh, tanh, asinh, acosh and atanh in double (and acoshl). The
// direct functions are built on expm1 near zero, on exp further out and on
// the scaled exponential where e^|x| alone would overflow; the inverse
// functions on log, log1p and sqrt.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }

constexpr double ln2 = bits(0x3FE62E42FEFA39EFull);

// Read at run time: they are there to raise overflow, inexact (the tiny
// arguments) or divide-by-zero.
constinit volatile double huge = bits(0x7E37E43C8800759Cull);   // 1e300
constinit volatile double shuge = bits(0x7FAC7B1F3CAC7433ull);  // 1e307
constinit volatile double zero = 0.0;

}  // namespace

extern "C" double cosh(double x)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu;
    if (ix >= 0x7FF00000)
        return x * x;
    double ax = __builtin_fabs(x);
    if (ix < 0x3FD62E43) {  // |x| < ln2/2
        double t = expm1(ax);
        double w = 1.0 + t;
        if (ix < 0x3C800000)  // |x| < 2^-55
            return w;
        return 1.0 + (t * t) / (w + w);
    }
    if (ix < 0x40360000) {  // |x| < 22
        double t = exp(ax);
        return 0.5 * t + 0.5 / t;
    }
    if (ix < 0x40862E42)  // |x| < ln(DBL_MAX)
        return 0.5 * exp(ax);
    if (ix <= 0x408633CE)  // up to the overflow threshold
        return __ldexp_exp(ax, -1);
    return huge * huge;
}

extern "C" double sinh(double x)
{
    int32 jx = high_word_signed(x);
    uint32 ix = uint32(jx) & 0x7FFFFFFFu;
    if (ix >= 0x7FF00000)
        return x + x;
    double h = jx < 0 ? -0.5 : 0.5;
    double ax = __builtin_fabs(x);
    if (ix < 0x40360000) {  // |x| < 22
        if (ix < 0x3E300000) {  // |x| < 2^-28
            if (shuge + x > 1.0)
                return x;  // inexact unless zero
        }
        double t = expm1(ax);
        if (ix < 0x3FF00000)
            return h * (2.0 * t - (t * t) / (t + 1.0));
        return h * (t + t / (t + 1.0));
    }
    if (ix < 0x40862E42)
        return h * exp(ax);
    if (ix <= 0x408633CE)
        return h * 2.0 * __ldexp_exp(ax, -1);
    return x * shuge;
}

extern "C" double tanh(double x)
{
    int32 jx = high_word_signed(x);
    uint32 ix = uint32(jx) & 0x7FFFFFFFu;
    if (ix >= 0x7FF00000) {
        if (jx >= 0)
            return 1.0 / x + 1.0;
        return 1.0 / x - 1.0;
    }
    double z;
    if (ix < 0x40360000) {  // |x| < 22
        if (ix < 0x3E300000) {  // |x| < 2^-28
            if (huge + x > 1.0)
                return x;
        }
        double ax = __builtin_fabs(x);
        if (ix >= 0x3FF00000) {  // |x| >= 1
            double t = expm1(2.0 * ax);
            z = 1.0 - 2.0 / (t + 2.0);
        } else {
            double t = expm1(-2.0 * ax);
            z = -t / (t + 2.0);
        }
    } else {
        z = 1.0;
    }
    return jx >= 0 ? z : -z;
}

extern "C" double asinh(double x)
{
    int32 hx = high_word_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix >= 0x7FF00000)
        return x + x;
    if (ix < 0x3E300000) {  // |x| < 2^-28
        if (huge + x > 1.0)
            return x;
    }
    double w;
    if (ix > 0x41B00000) {  // |x| > 2^28
        w = log(__builtin_fabs(x)) + ln2;
    } else if (ix > 0x40000000) {  // 2 < |x| <= 2^28
        double t = __builtin_fabs(x);
        w = log(2.0 * t + 1.0 / (sqrt(x * x + 1.0) + t));
    } else {  // 2^-28 <= |x| <= 2
        double t = x * x;
        w = log1p(__builtin_fabs(x) + t / (1.0 + sqrt(1.0 + t)));
    }
    return hx < 0 ? -w : w;
}

extern "C" double acosh(double x)
{
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    if (hx < 0x3FF00000)  // x < 1
        return (x - x) / (x - x);
    if (hx >= 0x41B00000) {  // x >= 2^28
        if (hx >= 0x7FF00000)
            return x + x;
        return log(x) + ln2;
    }
    if (hx == 0x3FF00000 && lx == 0)
        return 0.0;
    if (hx > 0x40000000) {  // 2 < x < 2^28
        double t = x * x;
        return log(2.0 * x - 1.0 / (x + sqrt(t - 1.0)));
    }
    double t = x - 1.0;  // 1 < x <= 2
    return log1p(t + sqrt(2.0 * t + t * t));
}

extern "C" double atanh(double x)
{
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if ((ix | (lx != 0 ? 1u : 0u)) > 0x3FF00000)  // |x| > 1 or NaN
        return (x - x) / (x - x);
    if (ix == 0x3FF00000)
        return x / zero;  // +-infinity, divide-by-zero
    if (ix < 0x3E300000 && (huge + x) > 0.0)  // |x| < 2^-28
        return x;
    x = with_high_word(x, ix);  // |x|
    double t;
    if (ix < 0x3FE00000) {  // |x| < 0.5
        t = x + x;
        t = 0.5 * log1p(t + t * x / (1.0 - x));
    } else {
        t = 0.5 * log1p((x + x) / (1.0 - x));
    }
    return hx >= 0 ? t : -t;
}

extern "C" long double acoshl(long double x) { return acosh(double(x)); }
