// lgamma: the logarithm of |gamma(x)|, with the sign of gamma(x) left in the
// program's signgam; double and float.
//
// On [0, 8) the value comes from rational and polynomial approximations
// around 1, the minimum tc and 2, and the recurrence lgamma(x + 1) =
// lgamma(x) + log(x); above 8 from Stirling's series; negative arguments
// go through the reflection formula with an exact sin(pi x).

#pragma GCC optimize("fp-contract=off")

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

#include "math/lgamma_coefficients.inc"

// lgamma_r and lgammaf_r do the work and report the sign through a pointer; lgamma and lgammaf
// only choose where that pointer leads. The path is the same in both precisions: special and tiny
// values return early, a negative x leaves its reflection term in nadj and is replaced by |x|, and
// one range formula fills r. The saved hx, still holding the original sign, decides at the end
// whether r is subtracted from nadj. The sine helpers must give a true zero at integers, because
// that is how poles are recognised.
constexpr double pi = double_from_bits(0x400921FB54442D18ull);
constexpr double two52 = 4503599627370496.0;
constexpr float pi_f = float_from_bits(0x40490FDBu);
constexpr float two23 = 8388608.0f;

// Read at each use: the poles divide by it to raise divide-by-zero.
constinit volatile double zero = 0.0;
constinit volatile float zero_f = 0.0f;

// sin(pi x) for a negative x, exact at integers (where it is a zero).
double sin_pi(double x)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu;
    // Below 0.25 the kernel takes pi x directly, with no folding.
    if (ix < 0x3FD00000u)
        return __kernel_sin(pi * x, 0.0, 0);
    // The work is done on |x|; sine is odd, so the result is negated on return.
    double y = -x;
    double z = floor(y);
    int n;
    if (z != y) {
        // y = |x| mod 2
        y *= 0.5;
        // Sine of pi y has period 2, so only |x| mod 2 matters, and n numbers its quarter: x =
        // -3.25 gives y = 1.25 and n = 5, hence -cos(-pi/4), and the function returns about 0.707.
        y = 2.0 * (y - floor(y));
        n = int(y * 4.0);
    } else {
        if (ix >= 0x43400000u) {
            y = 0.0;  // |x| >= 2^53: even
            n = 0;
        } else {
            // Adding 2^52 moves the units bit into the last mantissa bit. From 2^52 up to 2^53 it
            // is already there, and z is used as it stands.
            if (ix < 0x43300000u)
                z = y + two52;  // the integer in the low word, exactly
            n = int(low_word(z) & 1);
            // Only parity counts for an integer: y becomes 0 or 1 and n 0 or 4, and both cases
            // hand the kernel an argument of exactly zero.
            y = n;
            n <<= 2;
        }
    }
    // Each case folds y about the nearest multiple of 0.5, so the kernels see at most pi/4 in
    // magnitude.
    switch (n) {
    case 0:
        y = __kernel_sin(pi * y, 0.0, 0);
        break;
    case 1:
    case 2:
        y = __kernel_cos(pi * (0.5 - y), 0.0);
        break;
    case 3:
    case 4:
        y = __kernel_sin(pi * (1.0 - y), 0.0, 0);
        break;
    case 5:
    case 6:
        y = -__kernel_cos(pi * (y - 1.5), 0.0);
        break;
    default:
        y = __kernel_sin(pi * (y - 2.0), 0.0, 0);
        break;
    }
    return -y;
}

// The float form; the kernels take their argument in double.
float sin_pi_f(float x)
{
    uint32 ix = float_bits(x) & 0x7FFFFFFFu;
    if (ix < 0x3E800000u)
        return __kernel_sindf(pi * double(x));
    float y = -x;
    float z = floorf(y);
    int n;
    if (z != y) {
        // Same folding as in sin_pi: x = -2.5 gives y = 0.5 and n = 2, so the cosine of zero, and
        // the function returns -1.
        y *= 0.5f;
        y = 2.0f * (y - floorf(y));
        n = int(y * 4.0f);
    } else {
        // From 2^24 on every float is an even integer; from 2^23 the last mantissa bit is the
        // units bit.
        if (ix >= 0x4B800000u) {
            y = 0.0f;
            n = 0;
        } else {
            if (ix < 0x4B000000u)
                z = y + two23;
            n = int(float_bits(z) & 1);
            y = float(n);
            n <<= 2;
        }
    }
    float r;
    switch (n) {
    case 0:
        r = __kernel_sindf(pi * double(y));
        break;
    case 1:
    case 2:
        r = __kernel_cosdf(pi * double(0.5f - y));
        break;
    case 3:
    case 4:
        r = __kernel_sindf(pi * double(1.0f - y));
        break;
    case 5:
    case 6:
        r = -__kernel_cosdf(pi * double(y - 1.5f));
        break;
    default:
        r = __kernel_sindf(pi * double(y - 2.0f));
        break;
    }
    return -r;
}

}  // namespace

// ---------------------------------------------------------------------------

KELTO_MATH_EXTERN double lgamma_r(double x, int *signgamp)
{
    using namespace lgamma_double;
    // hx must keep the original sign to the end, since x itself is replaced by |x| for negative
    // arguments.
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    *signgamp = 1;
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    // Squaring turns either infinity into +infinity and passes a NaN on.
    if (ix >= 0x7FF00000u)
        return x * x;
    if ((ix | lx) == 0)
        return 1.0 / zero;
    if (ix < 0x3B900000u) {
        // |x| < 2^-70: lgamma(x) = -log|x|
        if (hx < 0) {
            *signgamp = -1;
            return -log(-x);
        }
        return -log(x);
    }
    double nadj = 0.0;
    if (hx < 0) {
        if (ix >= 0x43300000u)
            return 1.0 / zero;  // |x| >= 2^52: a negative integer
        double t = sin_pi(x);
        if (t == 0.0)
            return 1.0 / zero;  // a negative integer
        // Reflection: gamma(x) gamma(-x) = -pi / (x sin(pi x)), so log|gamma(x)| is this term
        // minus lgamma(-x). As gamma(-x) is positive and x negative, gamma(x) has the sign of t.
        nadj = log(pi / __builtin_fabs(t * x));
        if (t < 0.0)
            *signgamp = -1;
        // ix already describes |x|, so the range tests below stay valid.
        x = -x;
    }

    double r;
    // Both words must match for the exact zeros at 1 and 2; neighbours with the same high word go
    // through the approximations.
    if (((ix - 0x3FF00000u) | lx) == 0 || ((ix - 0x40000000u) | lx) == 0) {
        r = 0.0;  // lgamma(1) = lgamma(2) = 0
    } else if (ix < 0x40000000u) {
        // 0 < x < 2
        double y;
        int i;
        if (ix <= 0x3FECCCCCu) {
            // lgamma(x) = lgamma(x + 1) - log(x)
            r = -log(x);
            // y is the distance of x + 1 from the centre of its approximation: 2 - (x + 1), (x +
            // 1) - tc or (x + 1) - 1. For x = 0.5 the middle branch applies, with y = 0.5 - (tc -
            // 1).
            if (ix >= 0x3FE76944u) {
                y = 1.0 - x;
                i = 0;
            } else if (ix >= 0x3FCDA661u) {
                y = x - (tc - 1.0);
                i = 1;
            } else {
                y = x;
                i = 2;
            }
        } else {
            r = 0.0;
            // Above about 0.9 x is used unshifted, so r starts at 0 and the same three centres are
            // measured from x itself.
            if (ix >= 0x3FFBB4C3u) {
                y = 2.0 - x;
                i = 0;
            } else if (ix >= 0x3FF3B4C4u) {
                y = x - tc;
                i = 1;
            } else {
                y = x - 1.0;
                i = 2;
            }
        }
        if (i == 0) {
            double z = y * y;
            // p1 and p2 hold the alternate coefficients of one polynomial in y, each evaluated in
            // y^2.
            double p1 = a0 + z * (a2 + z * (a4 + z * (a6 + z * (a8 + z * a10))));
            double p2 = z * (a1 + z * (a3 + z * (a5 + z * (a7 + z * (a9 + z * a11)))));
            double p = y * p1 + p2;
            r += p - 0.5 * y;
        } else if (i == 1) {
            double z = y * y;
            double w = z * y;
            // Here one polynomial is split three ways in w = y^3. The constant part is tf - tt; tf
            // is added last, after the smaller terms have been collected.
            double p1 = t0 + w * (t3 + w * (t6 + w * (t9 + w * t12)));
            double p2 = t1 + w * (t4 + w * (t7 + w * (t10 + w * t13)));
            double p3 = t2 + w * (t5 + w * (t8 + w * (t11 + w * t14)));
            double p = z * p1 - (tt - w * (p2 + y * p3));
            r += tf + p;
        } else {
            double p1 = y * (c0 + y * (c1 + y * (c2 + y * (c3 + y * (c4 + y * c5)))));
            double p2 = 1.0 + y * (d1 + y * (d2 + y * (d3 + y * (d4 + y * d5))));
            r += -0.5 * y + p1 / p2;
        }
    } else if (ix < 0x40200000u) {
        // 2 <= x < 8: lgamma(x) = lgamma(y + 2) + log((y + 2)...(y + i - 1))
        int i = int(x);
        // i is 2 to 7 and y the fraction in [0, 1); the rational form gives lgamma(y + 2).
        double y = x - double(i);
        double p = y * (s0 + y * (s1 + y * (s2 + y * (s3 + y * (s4 + y * (s5 + y * s6))))));
        double q = 1.0 + y * (r1 + y * (r2 + y * (r3 + y * (r4 + y * (r5 + y * r6)))));
        r = 0.5 * y + p / q;
        double z = 1.0;
        // The cases fall through to collect the factors, so one logarithm is enough: x = 4.5 has i
        // = 4 and y = 0.5, and z = 3.5 * 2.5 = 8.75. For i = 2 no case applies and r is already
        // complete.
        switch (i) {
        case 7:
            z *= y + 6.0;
            [[fallthrough]];
        case 6:
            z *= y + 5.0;
            [[fallthrough]];
        case 5:
            z *= y + 4.0;
            [[fallthrough]];
        case 4:
            z *= y + 3.0;
            [[fallthrough]];
        case 3:
            z *= y + 2.0;
            r += log(z);
            break;
        }
    } else if (ix < 0x43900000u) {
        // 8 <= x < 2^58: Stirling's series
        double t = log(x);
        double z = 1.0 / x;
        double y = z * z;
        double w = w0 + z * (w1 + y * (w2 + y * (w3 + y * (w4 + y * (w5 + y * w6)))));
        // The product expands to (x - 0.5) log x - x + 0.5; w adds the remaining constant and the
        // terms in 1/x.
        r = (x - 0.5) * (t - 1.0) + w;
    } else {
        // At this size the -0.5 log x and the constant are below the last bit of the result.
        r = x * (log(x) - 1.0);
    }
    // r is lgamma(|x|) here; for a negative x the reflection is completed.
    if (hx < 0)
        r = nadj - r;
    return r;
}

KELTO_MATH_EXTERN float lgammaf_r(float x, int *signgamp)
{
    using namespace lgamma_float;
    // A float fits one word, so the tests for zero, 1 and 2 below need no second half.
    int32 hx = float_bits_signed(x);
    *signgamp = 1;
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix >= 0x7F800000u)
        return x * x;
    if (ix == 0)
        return 1.0f / zero_f;
    if (ix < 0x35000000u) {
        // |x| < 2^-21
        if (hx < 0) {
            *signgamp = -1;
            return -logf(-x);
        }
        return -logf(x);
    }
    float nadj = 0.0f;
    if (hx < 0) {
        if (ix >= 0x4B000000u)
            return 1.0f / zero_f;  // |x| >= 2^23: a negative integer
        float t = sin_pi_f(x);
        // sin_pi_f returns a true zero at integers, so this catches the poles below 2^23 and keeps
        // the division below from seeing a zero.
        if (t == 0.0f)
            return 1.0f / zero_f;
        nadj = logf(pi_f / fabsf(t * x));
        if (t < 0.0f)
            *signgamp = -1;
        x = -x;
    }

    float r;
    if (ix == 0x3F800000u || ix == 0x40000000u) {
        r = 0.0f;
    } else if (ix < 0x40000000u) {
        float y;
        int i;
        // The ranges and centres are those of lgamma_r, with the limits rounded for float and the
        // coefficients taken from lgamma_float.
        if (ix <= 0x3F666666u) {
            r = -logf(x);
            if (ix >= 0x3F3B4A20u) {
                y = 1.0f - x;
                i = 0;
            } else if (ix >= 0x3E6D3308u) {
                y = x - (tc - 1.0f);
                i = 1;
            } else {
                y = x;
                i = 2;
            }
        } else {
            r = 0.0f;
            if (ix >= 0x3FDDA618u) {
                y = 2.0f - x;
                i = 0;
            } else if (ix >= 0x3F9DA620u) {
                y = x - tc;
                i = 1;
            } else {
                y = x - 1.0f;
                i = 2;
            }
        }
        if (i == 0) {
            float z = y * y;
            float p1 = a0 + z * (a2 + z * (a4 + z * (a6 + z * (a8 + z * a10))));
            float p2 = z * (a1 + z * (a3 + z * (a5 + z * (a7 + z * (a9 + z * a11)))));
            float p = y * p1 + p2;
            r += p - 0.5f * y;
        } else if (i == 1) {
            float z = y * y;
            float w = z * y;
            float p1 = t0 + w * (t3 + w * (t6 + w * (t9 + w * t12)));
            float p2 = t1 + w * (t4 + w * (t7 + w * (t10 + w * t13)));
            float p3 = t2 + w * (t5 + w * (t8 + w * (t11 + w * t14)));
            float p = z * p1 - (tt - w * (p2 + y * p3));
            r += tf + p;
        } else {
            float p1 = y * (c0 + y * (c1 + y * (c2 + y * (c3 + y * (c4 + y * c5)))));
            float p2 = 1.0f + y * (d1 + y * (d2 + y * (d3 + y * (d4 + y * d5))));
            r += -0.5f * y + p1 / p2;
        }
    } else if (ix < 0x41000000u) {
        int i = int(x);
        float y = x - float(i);
        float p = y * (s0 + y * (s1 + y * (s2 + y * (s3 + y * (s4 + y * (s5 + y * s6))))));
        float q = 1.0f + y * (r1 + y * (r2 + y * (r3 + y * (r4 + y * (r5 + y * r6)))));
        r = 0.5f * y + p / q;
        float z = 1.0f;
        // As in the double form: x = 3.25 enters at case 3 with y = 0.25 and adds log(2.25).
        switch (i) {
        case 7:
            z *= y + 6.0f;
            [[fallthrough]];
        case 6:
            z *= y + 5.0f;
            [[fallthrough]];
        case 5:
            z *= y + 4.0f;
            [[fallthrough]];
        case 4:
            z *= y + 3.0f;
            [[fallthrough]];
        case 3:
            z *= y + 2.0f;
            r += logf(z);
            break;
        }
    } else if (ix < 0x5C800000u) {
        float t = logf(x);
        float z = 1.0f / x;
        float y = z * z;
        float w = w0 + z * (w1 + y * (w2 + y * (w3 + y * (w4 + y * (w5 + y * w6)))));
        r = (x - 0.5f) * (t - 1.0f) + w;
    } else {
        r = x * (logf(x) - 1.0f);
    }
    if (hx < 0)
        r = nadj - r;
    return r;
}

// lgamma and lgammaf store the sign in the caller's signgam (a task without
// a record of its own or the shared one has nowhere to keep it).
KELTO_MATH_EXTERN double lgamma(double x)
{
    int unused;
    int *sign = __signgam();
    // lgamma_r stores through its pointer without testing it, so a null record is replaced by a
    // local whose value is discarded.
    return lgamma_r(x, sign != nullptr ? sign : &unused);
}

KELTO_MATH_EXTERN float lgammaf(float x)
{
    int unused;
    int *sign = __signgam();
    return lgammaf_r(x, sign != nullptr ? sign : &unused);
}
