// Internal helpers of the complex functions: building a value from its
// parts, the float forms evaluated through the double ones, and the exact
// evaluation of x*x + y*y - 1 near the unit circle that the logarithm and
// the inverse hyperbolic tangent need.
//
// A double complex is its real part followed by its imaginary part; GCC
// passes and returns it as the register images of the two parts, which is
// the calling convention of the slots.
#pragma once

#include <complex.h>
#include <math.h>

#include "math/math_kernel.h"

namespace kelto::math::cx {

using dcomplex = __complex__ double;
using fcomplex = __complex__ float;

inline dcomplex make(double re, double im)
{
    dcomplex z;
    __real__ z = re;
    __imag__ z = im;
    return z;
}
inline fcomplex makef(float re, float im)
{
    fcomplex z;
    __real__ z = re;
    __imag__ z = im;
    return z;
}

// The float forms of the transcendental functions are the double ones on
// the widened argument, each part rounded once to float at the end: the
// double evaluation keeps every special value (signed zeros, infinities,
// NaNs) and leaves an error of little more than half an ulp of float.
inline dcomplex widen(fcomplex z) { return make(double(__real__ z), double(__imag__ z)); }
inline fcomplex narrow(dcomplex z) { return makef(float(__real__ z), float(__imag__ z)); }

inline bool is_nan(double x) { return (high_word(x) & 0x7FFFFFFFu) + (low_word(x) != 0) > 0x7FF00000u; }
inline bool is_inf(double x) { return (high_word(x) & 0x7FFFFFFFu) == 0x7FF00000u && low_word(x) == 0; }
inline bool is_finite(double x) { return (high_word(x) & 0x7FFFFFFFu) < 0x7FF00000u; }
inline bool is_zero(double x) { return ((high_word(x) & 0x7FFFFFFFu) | low_word(x)) == 0; }
inline double abs(double x) { return __builtin_fabs(x); }
inline double with_sign(double x, double s) { return __builtin_copysign(x, s); }

constexpr double pi = double_from_bits(0x400921FB54442D18ull);
constexpr double pi_2 = double_from_bits(0x3FF921FB54442D18ull);
constexpr double pi_4 = double_from_bits(0x3FE921FB54442D18ull);
// ln 2 in two pieces, the first with its low 32 bits zero, so that it can
// be multiplied by a small integer exactly.
constexpr double ln2_hi = double_from_bits(0x3FE62E42FEE00000ull);
constexpr double ln2_lo = double_from_bits(0x3DEA39EF35793C76ull);
constexpr double two600 = double_from_bits(0x6570000000000000ull);
constexpr double two_minus600 = double_from_bits(0x1A70000000000000ull);

// a*a as hi + lo exactly (Dekker's product; the operands must be far
// enough from overflow and underflow for the split).
inline void square_exact(double a, double &hi, double &lo)
{
    constexpr double split = 134217729.0;  // 2^27 + 1
    double c = split * a;
    double ah = c - (c - a);
    double al = a - ah;
    hi = a * a;
    lo = ((ah * ah - hi) + 2.0 * ah * al) + al * al;
}

// a*a + b*b - 1 for 0.5 <= a < 2 and 0 <= b <= a, accurate even where the
// sum cancels: both squares are split exactly, a*a - 1 is exact, and the
// remaining terms are added with the rounding error of the one sum that
// can cancel kept.
inline double norm_minus_one(double a, double b)
{
    double ah, al, bh, bl;
    square_exact(a, ah, al);
    if (b < 1e-150) {
        bh = b * b;
        bl = 0.0;
    } else {
        square_exact(b, bh, bl);
    }
    double t = ah - 1.0;
    double s = t + bh;
    double e = (t - (s - (s - t))) + (bh - (s - t));  // s + e = t + bh exactly
    return s + (e + al + bl);
}

}  // namespace kelto::math::cx

namespace kelto::math::cx {
// log|x + iy| without overflow, underflow or cancellation (complex.cc).
double log_modulus(double x, double y);
}
extern "C" double __carg_angle(__complex__ double z);
