// Complex inverse circular and hyperbolic functions.
//
// casin, cacos, casinh and cacosh share one evaluation for the first
// quadrant (the method of Hull, Fairgrieve and Tang): for z = x + iy with
// x, y >= 0, the half-sum A = (|z + 1| + |z - 1|)/2 gives
//     casin z = asin(x/A) + i log(A + sqrt(A^2 - 1)),
// and where x/A is close to 1 or A close to 1 the real part is an arctangent
// and the imaginary part a log1p of forms that do not cancel. The other
// quadrants follow by symmetry, and
//     casinh z = i casin(-iz),  cacosh z = +-i cacos z (real part >= 0).
// catanh is (log1p(4x/((1-x)^2 + y^2))/4, atan2(2y, 1 - |z|^2)/2) with
// 1 - |z|^2 evaluated exactly near the unit circle; catan z = -i catanh(iz).
// Special values and branch cuts are those of ISO C Annex G.
#include <complex.h>
#include <math.h>

#include "math/complex_internal.h"

using namespace kelto::math;
using namespace kelto::math::cx;

namespace {

constexpr double large = double_from_bits(0x5F30000000000000ull);  // 2^500
constexpr double small = double_from_bits(0x20B0000000000000ull);  // 2^-500
constexpr double ln2 = double_from_bits(0x3FE62E42FEFA39EFull);

// The first-quadrant evaluation: casin(x + iy) = asin_re + i im and
// cacos(x + iy) = acos_re - i im, for x, y >= 0 or NaN.
struct quadrant {
    double asin_re, acos_re, im;
};

quadrant inverse_sine(double x, double y)
{
    if (is_inf(x) || is_inf(y)) {
        double inf = double_from_bits(0x7FF0000000000000ull);
        if (is_nan(x) || is_nan(y))
            return {x + y, x + y, inf};
        if (is_inf(x) && is_inf(y))
            return {pi_4, pi_4, inf};
        if (is_inf(x))
            return {pi_2, 0.0, inf};
        return {0.0, pi_2, inf};
    }
    if (is_nan(x) || is_nan(y)) {
        if (x == 0.0)
            return {x, pi_2, y};
        return {x + y, x + y, x + y};
    }
    if (y == 0.0) {
        if (x <= 1.0)
            return {asin(x), acos(x), 0.0};
        return {pi_2, 0.0, acosh(x)};
    }
    if (x > large || y > large) {
        // |z| so large that casin z = -i log(2iz) to the precision.
        double h = hypot(x * 0.5, y * 0.5);
        return {atan2(x, y), atan2(y, x), log(h) + 2.0 * ln2};
    }
    if (x < 1.0 && y < small) {
        // y negligible beside 1 - x: the first term of the series in y.
        return {asin(x), acos(x), y / sqrt((1.0 - x) * (1.0 + x))};
    }
    double r = hypot(x + 1.0, y), s = hypot(x - 1.0, y);
    double a = 0.5 * (r + s);
    double b = x / a;
    double yy = y * y;
    quadrant q;
    if (b <= 0.6417) {
        q.asin_re = asin(b);
        q.acos_re = acos(b);
    } else {
        // tan(asin_re) = x / d with d = sqrt(A^2 - x^2) in a form without
        // cancellation.
        double d;
        if (x <= 1.0)
            d = sqrt(0.5 * (a + x) * (yy / (r + (x + 1.0)) + (s + (1.0 - x))));
        else
            d = y * sqrt(0.5 * ((a + x) / (r + (x + 1.0)) + (a + x) / (s + (x - 1.0))));
        q.asin_re = atan(x / d);
        q.acos_re = atan(d / x);
    }
    if (a <= 1.5) {
        double am1;  // A - 1
        if (x < 1.0)
            am1 = 0.5 * (yy / (r + (x + 1.0)) + yy / (s + (1.0 - x)));
        else
            am1 = 0.5 * (yy / (r + (x + 1.0)) + (s + (x - 1.0)));
        q.im = log1p(am1 + sqrt(am1 * (a + 1.0)));
    } else {
        q.im = log(a + sqrt(a * a - 1.0));
    }
    return q;
}

// catanh in the first quadrant (x, y >= 0 or NaN).
dcomplex inverse_tanh(double x, double y)
{
    if (is_inf(x) || is_inf(y))
        return make(0.0, is_nan(y) ? y : pi_2);
    if (is_nan(x) || is_nan(y)) {
        if (x == 0.0)
            return make(x, y);
        return make(x + y, x + y);
    }
    if (x > large || y > large) {
        // 1/z to the precision: the real part x/|z|^2, the imaginary pi/2.
        double h = hypot(x * 0.5, y * 0.5);
        return make(((x * 0.25) / h) / h, pi_2);
    }
    if (x < double_from_bits(0x3E30000000000000ull) && y < double_from_bits(0x3E30000000000000ull))
        return make(x, y);  // |z| < 2^-28: catanh z = z + z^3/3 + ...

    double re;
    double u = abs(1.0 - x);
    if (u < small && y < small) {
        // (1 - x)^2 + y^2 would underflow: the logarithms apart.
        double h = hypot(u * two600, y * two600);
        re = 0.5 * (log(4.0 * x) * 0.5 - log(h) + 600.0 * ln2);
    } else {
        re = 0.25 * log1p(4.0 * x / (u * u + y * y));
    }
    if (y == 0.0)  // on the real axis: 0 inside, pi/2 on the cut beyond 1
        return make(re, x <= 1.0 ? 0.0 : pi_2);
    double a = x > y ? x : y, b = x > y ? y : x;
    double d;  // 1 - x^2 - y^2
    if (a >= 0.5 && a < 2.0)
        d = -norm_minus_one(a, b);
    else
        d = (1.0 - x) * (1.0 + x) - y * y;
    return make(re, 0.5 * atan2(2.0 * y, d));
}

}  // namespace

extern "C" {

dcomplex casin(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    quadrant q = inverse_sine(abs(x), abs(y));
    return make(with_sign(q.asin_re, x), with_sign(q.im, y));
}

dcomplex cacos(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    quadrant q = inverse_sine(abs(x), abs(y));
    double re = __signbit(x) ? pi - q.acos_re : q.acos_re;
    return make(re, -with_sign(q.im, y));
}

// casinh(x + iy) = i casin(y - ix).
dcomplex casinh(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    quadrant q = inverse_sine(abs(y), abs(x));
    return make(with_sign(q.im, x), with_sign(q.asin_re, y));
}

// The sign of i or -i that makes the real part non-negative: the
// imaginary part takes the sign of y.
dcomplex cacosh(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    if (is_nan(y) && is_finite(x))
        return make(y, y);
    quadrant q = inverse_sine(abs(x), abs(y));
    double re = __signbit(x) ? pi - q.acos_re : q.acos_re;
    return make(q.im, with_sign(re, y));
}

dcomplex catanh(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    dcomplex w = inverse_tanh(abs(x), abs(y));
    return make(with_sign(__real__ w, x), with_sign(__imag__ w, y));
}

// catan(x + iy) = -i catanh(-y + ix).
dcomplex catan(dcomplex z)
{
    double x = __real__ z, y = __imag__ z;
    dcomplex w = inverse_tanh(abs(y), abs(x));
    return make(with_sign(__imag__ w, x), with_sign(__real__ w, y));
}

fcomplex casinf(fcomplex z) { return narrow(casin(widen(z))); }
fcomplex cacosf(fcomplex z) { return narrow(cacos(widen(z))); }
fcomplex catanf(fcomplex z) { return narrow(catan(widen(z))); }
fcomplex casinhf(fcomplex z) { return narrow(casinh(widen(z))); }
fcomplex cacoshf(fcomplex z) { return narrow(cacosh(widen(z))); }
fcomplex catanhf(fcomplex z) { return narrow(catanh(widen(z))); }

}  // extern "C"
