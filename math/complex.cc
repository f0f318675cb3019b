// Complex values: the parts, conjugate and projection, modulus and
// argument, and the exponential, logarithm, power and square root. The long
// double complex functions have the double layout and are the double ones
// (their slots pass control there).
#include <complex.h>
#include <math.h>

#include "math/complex_internal.h"

using namespace kelto::math;
using namespace kelto::math::cx;

// ---------------------------------------------------------------------------
// Logarithm: log|z| + i arg z. Near the unit circle log|z| is
// log1p(|z|^2 - 1)/2 with |z|^2 - 1 evaluated exactly; far from 1 the
// modulus is rescaled so that it neither overflows nor loses bits as a
// subnormal.
namespace kelto::math::cx {
double log_modulus(double x, double y)
{
    double a = abs(x), b = abs(y);
    if (b > a) {
        double t = a;
        a = b;
        b = t;
    }
    if (!is_finite(a) || !is_finite(b))
        return log(hypot(x, y));  // +inf for an infinite part, else NaN
    if (a >= 0.5 && a < 2.0)
        return 0.5 * log1p(norm_minus_one(a, b));
    if (a > double_from_bits(0x5F30000000000000ull)) {  // a > 2^500
        double h = hypot(a * two_minus600, b * two_minus600);
        return (600.0 * ln2_hi + log(h)) + 600.0 * ln2_lo;
    }
    if (a < double_from_bits(0x20B0000000000000ull) && a != 0.0) {  // a < 2^-500
        double h = hypot(a * two600, b * two600);
        return (log(h) - 600.0 * ln2_hi) - 600.0 * ln2_lo;
    }
    return log(hypot(a, b));  // log(0) is -inf with division by zero
}
}  // namespace kelto::math::cx

extern "C" {

double creal(dcomplex z) { return __real__ z; }
float crealf(fcomplex z) { return __real__ z; }
double cimag(dcomplex z) { return __imag__ z; }
float cimagf(fcomplex z) { return __imag__ z; }

dcomplex conj(dcomplex z) { return make(__real__ z, -__imag__ z); }
fcomplex conjf(fcomplex z)
{
    return makef(__real__ z, float_from_bits(float_bits(__imag__ z) ^ 0x80000000u));
}

// Every value with an infinite part is the one point at infinity.
dcomplex cproj(dcomplex z)
{
    if (__isinf(__real__ z) || __isinf(__imag__ z))
        return make(double_from_bits(0x7FF0000000000000ull), with_sign(0.0, __imag__ z));
    return z;
}
fcomplex cprojf(fcomplex z)
{
    if (__isinff(__real__ z) || __isinff(__imag__ z))
        return makef(float_from_bits(0x7F800000u), __builtin_copysignf(0.0f, __imag__ z));
    return z;
}

double cabs(dcomplex z) { return hypot(__real__ z, __imag__ z); }
float cabsf(fcomplex z) { return hypotf(__real__ z, __imag__ z); }

// The argument is computed here; carg and cargf themselves (in
// complex_carg.S) deliver it both as the floating-point result and as the
// complex value (angle, +0).
double __carg_angle(dcomplex z) { return atan2(__imag__ z, __real__ z); }
float __cargf_angle(fcomplex z) { return atan2f(__imag__ z, __real__ z); }

// ---------------------------------------------------------------------------
// Exponential: the special arguments case by case, and near the overflow
// threshold of exp the scaled form, so that exp(x) may overflow while
// exp(x)*cos(y) does not.
dcomplex cexp(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    int32 hx;
    uint32 lx, hy, ly;
    extract_words(hx, lx, x);
    extract_words(hy, ly, y);
    if (((hy & 0x7FFFFFFFu) | ly) == 0)
        return make(exp(x), y);
    if (((uint32(hx) & 0x7FFFFFFFu) | lx) == 0)
        return make(cos(y), sin(y));
    if ((hy & 0x7FFFFFFFu) >= 0x7FF00000u) {
        if (lx != 0 || (uint32(hx) & 0x7FFFFFFFu) != 0x7FF00000u)
            return make(y - y, y - y);  // x finite or NaN: invalid for an infinite y
        if (hx < 0)
            return make(0.0, 0.0);  // e^-inf times anything bounded
        return make(x, y - y);
    }
    if (hx >= 0x40862E42 && hx <= 0x4096B8E4)
        return __ldexp_cexp(z, 0);
    double exp_x = exp(x);
    return make(exp_x * cos(y), exp_x * sin(y));
}

fcomplex cexpf(fcomplex z) { return narrow(cexp(widen(z))); }


dcomplex clog(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    return make(log_modulus(x, y), atan2(y, x));
}

fcomplex clogf(fcomplex z) { return narrow(clog(widen(z))); }

// ---------------------------------------------------------------------------
// Power a^z = |a|^x e^(-y arg a) (cos t + i sin t), t = x arg a + y log|a|.
// A zero base gives zero for every exponent.
dcomplex cpow(dcomplex a, dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    double absa = cabs(a);
    if (absa == 0.0)
        return make(0.0, 0.0);
    double arga = __carg_angle(a);
    double r = pow(absa, x);
    double theta = x * arga;
    if (y != 0.0) {
        double la = log_modulus(__real__ a, __imag__ a);
        double e = -y * arga;
        double scaled = r * exp(e);
        // The two factors may overflow or underflow on their own where
        // their product does not: then take the exponential of the sum.
        if ((!is_finite(r) || r == 0.0 || !is_finite(scaled) || scaled == 0.0) &&
            is_finite(x * la + e))
            scaled = exp(x * la + e);
        r = scaled;
        theta = theta + y * la;
    }
    return make(r * cos(theta), r * sin(theta));
}

fcomplex cpowf(fcomplex a, fcomplex z) { return narrow(cpow(widen(a), widen(z))); }

// ---------------------------------------------------------------------------
// Square root, principal branch (real part >= 0), by the half-angle
// formulas: for x > 0, t = sqrt((|z| + x)/2) and the imaginary part y/(2t);
// for x <= 0 the roles swap. The operands are rescaled first so that |z|
// neither overflows nor loses bits in the subnormal range. csqrt(conj z) is
// conj(csqrt z), also for a zero imaginary part of either sign.
dcomplex csqrt(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    if (is_inf(y))
        return make(double_from_bits(0x7FF0000000000000ull), y);
    if (is_nan(x))
        return make(x, x + y);
    if (is_inf(x)) {
        if (x < 0.0)
            return make(abs(y - y), with_sign(-x, y));
        return make(x, with_sign(y - y, y));
    }
    if (is_nan(y))
        return make(y, y);

    if (y == 0.0) {
        if (x == 0.0)
            return make(0.0, y);
        double r = sqrt(abs(x));
        if (x < 0.0)
            return make(0.0, with_sign(r, y));
        return make(r, y);
    }
    if (x == 0.0 && abs(y) >= double_from_bits(0x0020000000000000ull)) {
        double r = sqrt(0.5 * abs(y));
        return make(r, y > 0.0 ? r : -r);
    }

    double scale;
    if (abs(x) > 4.0 || abs(y) > 4.0) {
        x *= 0.25;
        y *= 0.25;
        scale = 2.0;
    } else {
        x *= 18014398509481984.0;  // 2^54
        y *= 18014398509481984.0;
        scale = 7.450580596923828125e-9;  // 2^-27
    }
    double r = hypot(x, y), t;
    if (x > 0.0) {
        t = sqrt(0.5 * r + 0.5 * x);
        r = scale * abs((0.5 * y) / t);
        t *= scale;
    } else {
        r = sqrt(0.5 * r - 0.5 * x);
        t = scale * abs((0.5 * y) / r);
        r *= scale;
    }
    return make(t, y < 0.0 ? -r : r);
}

fcomplex csqrtf(fcomplex z) { return narrow(csqrt(widen(z))); }

}  // extern "C"
