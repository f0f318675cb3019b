// sinf, cosf, tanf and sincosf. Up to about 9pi/4 the argument is moved
// into [-pi/4, pi/4] by subtracting a multiple of pi/2 in double (exact
// enough for every float there); beyond, the float reduction gives the
// remainder as one double. The kernels compute in double.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }

// Pi and 2pi are exact doublings of the pi/2 constant, while 3pi/2 is rounded on its own.
constexpr double s1pio2 = bits(0x3FF921FB54442D18ull);  // pi/2
constexpr double s2pio2 = bits(0x400921FB54442D18ull);  // pi
constexpr double s3pio2 = bits(0x4012D97C7F3321D2ull);  // 3pi/2
constexpr double s4pio2 = bits(0x401921FB54442D18ull);  // 2pi

}  // namespace

// Picks the nearest multiple of pi/2 and evaluates the sine or cosine kernel on what is left, with
// the sign of that quadrant.
extern "C" float sinf(float x)
{
    int32 hx = float_bits_signed(x);
    // With the sign bit cleared, float bit patterns order as their magnitudes do, so integer
    // compares select the range and hx supplies the sign.
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    double dx = x;

    if (ix <= 0x3F490FDA) {  // |x| up to about pi/4
        // x^3/6 is below half an ulp here, so x itself is the result and -0 keeps its sign. The
        // conversion truncates to 0 for each such x; it is there to raise inexact when x is not
        // zero.
        if (ix < 0x39800000) {  // |x| < 2^-12
            if (int32(x) == 0)
                return x;
        }
        return __kernel_sindf(dx);
    }
    if (ix <= 0x407B53D1) {  // up to about 5pi/4
        if (ix <= 0x4016CBE3) {  // up to about 3pi/4
            if (hx > 0)
                return __kernel_cosdf(dx - s1pio2);
            return -__kernel_cosdf(dx + s1pio2);
        }
        // sin(x) = sin(pi - x), or sin(-pi - x) for negative x. For 3.0f this is sin(0.14159),
        // about 0.14112.
        return __kernel_sindf((hx > 0 ? s2pio2 : -s2pio2) - dx);
    }
    if (ix <= 0x40E231D5) {  // up to about 9pi/4
        if (ix <= 0x40AFEDDF) {  // up to about 7pi/4
            if (hx > 0)
                return -__kernel_cosdf(dx - s3pio2);
            return __kernel_cosdf(dx + s3pio2);
        }
        return __kernel_sindf(hx > 0 ? dx - s4pio2 : dx + s4pio2);
    }
    // Infinity and NaN both become NaN, and must leave before the reduction.
    if (ix >= 0x7F800000)
        return x - x;
    double y;
    int n = __ieee754_rem_pio2f(x, &y);
    // Masking also works for a negative n: -1 & 3 is 3, and sin(y - pi/2) is -cos(y).
    switch (n & 3) {
    case 0:
        return __kernel_sindf(y);
    case 1:
        return __kernel_cosdf(y);
    case 2:
        return __kernel_sindf(-y);
    default:
        return -__kernel_cosdf(y);
    }
}

extern "C" float cosf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    double dx = x;

    if (ix <= 0x3F490FDA) {
        // x^2/2 is below 2^-25 here, so the result rounds to 1.
        if (ix < 0x39800000) {
            if (int32(x) == 0)
                return 1.0f;
        }
        return __kernel_cosdf(dx);
    }
    if (ix <= 0x407B53D1) {
        if (ix <= 0x4016CBE3) {
            if (hx > 0)
                return __kernel_sindf(s1pio2 - dx);
            return __kernel_sindf(dx + s1pio2);
        }
        return -__kernel_cosdf(hx > 0 ? dx - s2pio2 : dx + s2pio2);
    }
    if (ix <= 0x40E231D5) {
        if (ix <= 0x40AFEDDF) {
            // Near 3pi/2 the cosine is a sine with no sign change: 5.0f gives sin(0.28761), about
            // 0.28366.
            if (hx > 0)
                return __kernel_sindf(dx - s3pio2);
            return __kernel_sindf(-s3pio2 - dx);
        }
        return __kernel_cosdf(hx > 0 ? dx - s4pio2 : dx + s4pio2);
    }
    if (ix >= 0x7F800000)
        return x - x;
    double y;
    int n = __ieee754_rem_pio2f(x, &y);
    // Quadrants 1 and 3 swap to the sine kernel; being odd, it takes the minus sign of quadrant 1
    // in its argument.
    switch (n & 3) {
    case 0:
        return __kernel_cosdf(y);
    case 1:
        return __kernel_sindf(-y);
    case 2:
        return -__kernel_cosdf(y);
    default:
        return __kernel_sindf(y);
    }
}

// Tangent repeats every pi, so only the parity of the multiple of pi/2 matters: even passes k = 1
// for tan, odd passes -1 for -1/tan. For 2.0f the kernel gets 0.42920 and returns about -2.18504.
extern "C" float tanf(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    double dx = x;

    if (ix <= 0x3F490FDA) {
        if (ix < 0x39800000) {
            if (int32(x) == 0)
                return x;
        }
        return __kernel_tandf(dx, 1);
    }
    if (ix <= 0x407B53D1) {
        if (ix <= 0x4016CBE3)
            return __kernel_tandf(hx > 0 ? dx - s1pio2 : dx + s1pio2, -1);
        return __kernel_tandf(hx > 0 ? dx - s2pio2 : dx + s2pio2, 1);
    }
    if (ix <= 0x40E231D5) {
        if (ix <= 0x40AFEDDF)
            return __kernel_tandf(hx > 0 ? dx - s3pio2 : dx + s3pio2, -1);
        return __kernel_tandf(hx > 0 ? dx - s4pio2 : dx + s4pio2, 1);
    }
    if (ix >= 0x7F800000)
        return x - x;
    double y;
    int n = __ieee754_rem_pio2f(x, &y);
    // Maps even n to 1 and odd n to -1.
    return __kernel_tandf(y, 1 - ((n & 1) << 1));
}

// Range limits match sinf and cosf, but one reduction serves both results. Both pointers are
// written on every path, so neither may be null.
extern "C" void sincosf(float x, float *s, float *c)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    double dx = x;

    if (ix <= 0x3F490FDA) {
        if (ix < 0x39800000) {
            if (int32(x) == 0) {
                *s = x;
                *c = 1.0f;
                return;
            }
        }
        *s = __kernel_sindf(dx);
        *c = __kernel_cosdf(dx);
        return;
    }
    if (ix <= 0x407B53D1) {
        if (ix <= 0x4016CBE3) {
            // The sign of x flips both results' signs relative to the kernels: around pi/2 they
            // are cos(r) and -sin(r), around -pi/2 they are -cos(r) and sin(r).
            if (hx > 0) {
                *s = __kernel_cosdf(dx - s1pio2);
                *c = -__kernel_sindf(dx - s1pio2);
            } else {
                *s = -__kernel_cosdf(dx + s1pio2);
                *c = __kernel_sindf(dx + s1pio2);
            }
            return;
        }
        // Half a turn away, both functions just change sign.
        double r = hx > 0 ? dx - s2pio2 : dx + s2pio2;
        *s = -__kernel_sindf(r);
        *c = -__kernel_cosdf(r);
        return;
    }
    if (ix <= 0x40E231D5) {
        if (ix <= 0x40AFEDDF) {
            if (hx > 0) {
                *s = -__kernel_cosdf(dx - s3pio2);
                *c = __kernel_sindf(dx - s3pio2);
            } else {
                *s = __kernel_cosdf(dx + s3pio2);
                *c = -__kernel_sindf(dx + s3pio2);
            }
            return;
        }
        double r = hx > 0 ? dx - s4pio2 : dx + s4pio2;
        *s = __kernel_sindf(r);
        *c = __kernel_cosdf(r);
        return;
    }
    if (ix >= 0x7F800000) {
        *s = *c = x - x;
        return;
    }
    double y;
    int n = __ieee754_rem_pio2f(x, &y);
    float sv = __kernel_sindf(y);
    float cv = __kernel_cosdf(y);
    // Each quarter turn maps the pair (s, c) to (c, -s), so both kernel values are needed whatever
    // n is.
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
