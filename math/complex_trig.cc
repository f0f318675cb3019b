// Complex hyperbolic and circular functions. ccosh, csinh and ctanh treat
// infinities and NaNs case by case (the special values of ISO C Annex G),
// rescale where exp(|x|) overflows but the result does not, and evaluate
// ctanh by Kahan's formulation, which stays accurate near the poles. The
// circular functions are the hyperbolic ones of i*z:
//     ccos(z) = ccosh(iz),  csin(z) = -i csinh(iz),  ctan(z) = -i ctanh(iz),
// so their special values follow from the same cases.
#include <complex.h>
#include <math.h>

#include "math/complex_internal.h"

using namespace kelto::math;
using namespace kelto::math::cx;

namespace {

// Thresholds on |x|'s high word.
constexpr uint32 below_22 = 0x40360000u;      // cosh and sinh directly below 22
constexpr uint32 exp_fits = 0x40862E42u;      // exp(|x|) finite below about 709.78
constexpr uint32 scaled_fits = 0x4096B8E4u;   // exp(|x|)/2 * (cos y, sin y) by the scaled form

constinit volatile double huge = 0x1p1023;

// ccosh and csinh share their structure; odd selects csinh.
dcomplex hyperbolic(double x, double y, bool odd)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu, iy = high_word(y) & 0x7FFFFFFFu;
    if (ix < 0x7FF00000u && iy < 0x7FF00000u) {
        if ((iy | low_word(y)) == 0)
            return odd ? make(sinh(x), y) : make(cosh(x), x * y);
        if (ix < below_22) {
            double c = cos(y), s = sin(y);
            return odd ? make(sinh(x) * c, cosh(x) * s) : make(cosh(x) * c, sinh(x) * s);
        }
        if (ix < exp_fits) {
            double h = exp(abs(x)) * 0.5;
            return odd ? make(with_sign(h, x) * cos(y), h * sin(y))
                       : make(h * cos(y), with_sign(h, x) * sin(y));
        }
        if (ix < scaled_fits) {
            dcomplex w = __ldexp_cexp(make(abs(x), y), -1);
            return odd ? make(__real__ w * with_sign(1.0, x), __imag__ w)
                       : make(__real__ w, __imag__ w * with_sign(1.0, x));
        }
        double h = read_volatile(huge) * x;  // overflows
        return odd ? make(h * cos(y), h * h * sin(y)) : make(h * h * cos(y), h * sin(y));
    }
    if ((ix | low_word(x)) == 0) {  // x = 0, y infinite or NaN
        double d = y - y;
        return odd ? make(with_sign(0.0, x * d), d) : make(d, with_sign(0.0, x * d));
    }
    if ((iy | low_word(y)) == 0) {  // y = 0, x infinite or NaN
        if (is_inf(x))
            return odd ? make(x, y) : make(x * x, with_sign(0.0, x) * y);
        return odd ? make(x, with_sign(0.0, y)) : make(x * x, with_sign(0.0, (x + x) * y));
    }
    if (ix < 0x7FF00000u)  // x finite, y infinite or NaN
        return make(y - y, x * (y - y));
    if (is_inf(x)) {
        if (iy >= 0x7FF00000u)
            return make(x * x, x * (y - y));
        double inf = double_from_bits(0x7FF0000000000000ull);
        return odd ? make(x * cos(y), inf * sin(y)) : make((x * x) * cos(y), x * sin(y));
    }
    return make((x * x) * (y - y), (x + x) * (y - y));  // x NaN
}

dcomplex tanh_parts(double x, double y)
{
    uint32 hx = high_word(x), ix = hx & 0x7FFFFFFFu;
    if (ix >= 0x7FF00000u) {
        if (is_nan(x))
            return make(x, is_zero(y) ? y : x * y);
        // tanh(+-inf + iy) = +-1 + i0 (the sign of the zero as sin 2y's).
        double s = is_inf(y) ? y : sin(y) * cos(y);
        return make(double_from_words(hx - 0x40000000u, 0), with_sign(0.0, s));
    }
    if (!is_finite(y))
        return make(y - y, y - y);
    if (ix >= below_22) {
        double m = exp(-abs(x));
        return make(with_sign(1.0, x), 4.0 * sin(y) * cos(y) * m * m);
    }
    double t = tan(y);
    double beta = 1.0 + t * t;
    double s = sinh(x);
    double rho = sqrt(1.0 + s * s);
    double denom = 1.0 + beta * s * s;
    return make((beta * rho * s) / denom, t / denom);
}

// -i * w.
inline dcomplex times_minus_i(dcomplex w) { return make(__imag__ w, -__real__ w); }

}  // namespace

extern "C" {

dcomplex ccosh(dcomplex z) { return hyperbolic(__real__ z, __imag__ z, false); }
dcomplex csinh(dcomplex z) { return hyperbolic(__real__ z, __imag__ z, true); }
dcomplex ctanh(dcomplex z) { return tanh_parts(__real__ z, __imag__ z); }

// i*z = (-y, x).
dcomplex ccos(dcomplex z) { return hyperbolic(-__imag__ z, __real__ z, false); }
dcomplex csin(dcomplex z) { return times_minus_i(hyperbolic(-__imag__ z, __real__ z, true)); }
dcomplex ctan(dcomplex z) { return times_minus_i(tanh_parts(-__imag__ z, __real__ z)); }

fcomplex ccoshf(fcomplex z) { return narrow(ccosh(widen(z))); }
fcomplex csinhf(fcomplex z) { return narrow(csinh(widen(z))); }
fcomplex ctanhf(fcomplex z) { return narrow(ctanh(widen(z))); }
fcomplex ccosf(fcomplex z) { return narrow(ccos(widen(z))); }
fcomplex csinf(fcomplex z) { return narrow(csin(widen(z))); }
fcomplex ctanf(fcomplex z) { return narrow(ctan(widen(z))); }

}  // extern "C"
