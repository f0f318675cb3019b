// sin, cos, tan and sincos in double (and sincosl). Small arguments go to
// the kernels directly; the rest are reduced by pi/2 and the quadrant picks
// the kernel and the sign.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }

constexpr double S1 = bits(0xBFC5555555555549ull);
constexpr double S2 = bits(0x3F8111111110F8A6ull);
constexpr double S3 = bits(0xBF2A01A019C161D5ull);
constexpr double S4 = bits(0x3EC71DE357B1FE7Dull);
constexpr double S5 = bits(0xBE5AE5E68A2B9CEBull);
constexpr double S6 = bits(0x3DE5D93A5ACFD57Cull);

constexpr double C1 = bits(0x3FA555555555554Cull);
constexpr double C2 = bits(0xBF56C16C16C15177ull);
constexpr double C3 = bits(0x3EFA01A019CB1590ull);
constexpr double C4 = bits(0xBE927E4F809C52ADull);
constexpr double C5 = bits(0x3E21EE9EBDB4B1C4ull);
constexpr double C6 = bits(0xBDA8FAE9BE8838D4ull);

// Both kernels of sincos on one reduced argument x + y: the sine as the
// sine kernel computes it, the cosine in one form without the 0.3 split.
inline void sincos_kernels(double x, double y, int iy, double *s, double *c)
{
    double z = x * x;
    double w = z * z;
    double r = (S2 + z * (S3 + z * S4)) + z * w * (S5 + z * S6);
    double v = z * x;
    if (iy == 0)
        *s = x + v * (S1 + z * r);
    else
        *s = x - ((z * (0.5 * y - v * r) - y) - v * S1);

    double hz = 0.5 * z;
    double cw = 1.0 - hz;
    double cr = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    *c = cw + (((1.0 - cw) - hz) + (z * cr - x * y));
}

}  // namespace

extern "C" double sin(double x)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu;
    if (ix <= 0x3FE921FB) {  // |x| up to about pi/4
        if (ix < 0x3E500000) {  // |x| < 2^-26: x, inexact unless zero
            if (int32(x) == 0)
                return x;
        }
        return __kernel_sin(x, 0.0, 0);
    }
    if (ix >= 0x7FF00000)
        return x - x;
    double y[2];
    int n = __ieee754_rem_pio2(x, y);
    switch (n & 3) {
    case 0:
        return __kernel_sin(y[0], y[1], 1);
    case 1:
        return __kernel_cos(y[0], y[1]);
    case 2:
        return -__kernel_sin(y[0], y[1], 1);
    default:
        return -__kernel_cos(y[0], y[1]);
    }
}

extern "C" double cos(double x)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu;
    if (ix <= 0x3FE921FB) {
        if (ix < 0x3E46A09E) {  // |x| < 2^-27 * sqrt(2): 1, inexact unless zero
            if (int32(x) == 0)
                return 1.0;
        }
        return __kernel_cos(x, 0.0);
    }
    if (ix >= 0x7FF00000)
        return x - x;
    double y[2];
    int n = __ieee754_rem_pio2(x, y);
    switch (n & 3) {
    case 0:
        return __kernel_cos(y[0], y[1]);
    case 1:
        return -__kernel_sin(y[0], y[1], 1);
    case 2:
        return -__kernel_cos(y[0], y[1]);
    default:
        return __kernel_sin(y[0], y[1], 1);
    }
}

extern "C" double tan(double x)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu;
    if (ix <= 0x3FE921FB) {
        if (ix < 0x3E400000) {  // |x| < 2^-27
            if (int32(x) == 0)
                return x;
        }
        return __kernel_tan(x, 0.0, 1);
    }
    if (ix >= 0x7FF00000)
        return x - x;
    double y[2];
    int n = __ieee754_rem_pio2(x, y);
    return __kernel_tan(y[0], y[1], 1 - ((n & 1) << 1));
}

extern "C" void sincos(double x, double *s, double *c)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu;
    if (ix <= 0x3FE921FB) {
        if (ix < 0x3E46A09E) {
            if (int32(x) == 0) {
                *s = x;
                *c = 1.0;
                return;
            }
        }
        sincos_kernels(x, 0.0, 0, s, c);
        return;
    }
    if (ix >= 0x7FF00000) {
        *s = *c = x - x;
        return;
    }
    double y[2], sv, cv;
    int n = __ieee754_rem_pio2(x, y);
    sincos_kernels(y[0], y[1], 1, &sv, &cv);
    switch (n & 3) {
    case 0:
        *s = sv;
        *c = cv;
        break;
    case 1:
        *s = cv;
        *c = -sv;
        break;
    case 2:
        *s = -sv;
        *c = -cv;
        break;
    default:
        *s = -cv;
        *c = sv;
        break;
    }
}

// The long double form: the sine is stored before the cosine is computed.
extern "C" void sincosl(long double x, long double *s, long double *c)
{
    *s = sin(double(x));
    *c = cos(double(x));
}
