// The gamma function tgamma, in double; tgammaf goes through it.
//
// Values are carried as head-and-tail pairs whose head is truncated to 26
// significant bits, so that products of two heads are exact. Large
// arguments use Stirling's series through an extra-precision logarithm and
// exponential of their own, keeping the relative accuracy up to the
// overflow limit; small ones a rational approximation around the minimum of
// gamma and the recurrence gamma(x + 1) = x gamma(x); negative ones the
// reflection formula.

#pragma GCC optimize("fp-contract=off")

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

#include "math/tgamma_log_tables.inc"

// A head-and-tail pair: the value is a + b, a has at most 26 significant
// bits where the steps say "truncated".
struct dd {
    double a;
    double b;
};

// x with the low 27 bits of its pattern cleared: 26 significant bits.
inline double truncated(double x) { return with_low_word(x, low_word(x) & 0xF8000000u); }

constexpr double pi = double_from_bits(0x400921FB54442D18ull);

// The minimum of gamma lies at 1 + x0; left of it the approximation reaches
// down to 1 + left + x0.
constexpr double x0 = double_from_bits(0x3FDD8B618D5AF8FEull);  // 0.461632144968362356785
constexpr double left = -0.3955078125;
constexpr double a0_hi = double_from_bits(0x3FEC56DC82A74AEFull);  // gamma at the minimum
constexpr double a0_lo = double_from_bits(0xBC8CCD6CC4044288ull);  // -4.99642703646902e-17

// gamma(1 + x0 + z) = a0 + z^2 P(z)/Q(z)
constexpr double P0 = double_from_bits(0x3FE3E26C62219AF1ull);
constexpr double P1 = double_from_bits(0x3FD1022A7B38A264ull);
constexpr double P2 = double_from_bits(0x3F76AFA32170860Eull);
constexpr double P3 = double_from_bits(0x3F56AF4B7A527324ull);
constexpr double P4 = double_from_bits(0x3F63B70144C04E6Cull);
constexpr double Q0 = double_from_bits(0x3FF7340000000000ull);  // 1.4501953125
constexpr double Q1 = double_from_bits(0x3FF100595BEE159Dull);
constexpr double Q2 = double_from_bits(0xBFCA8E86C52680C4ull);
constexpr double Q3 = double_from_bits(0xBFC2C82F1C9AF727ull);
constexpr double Q4 = double_from_bits(0x3F9F86D77718DF80ull);
constexpr double Q5 = double_from_bits(0x3F74FD6BBE7827D2ull);
constexpr double Q6 = double_from_bits(0xBF5CD6826B9A2499ull);
constexpr double Q7 = double_from_bits(0x3F1882D1E30DC32Cull);
constexpr double Q8 = double_from_bits(0x3ED9B8FEE0F5224Full);

// Stirling's correction: log gamma(x) = (x - 1/2)(log x - 1) + ln(2 pi)/2
// - 1/2 + Pa(1/x^2)/x.
constexpr double Pa0 = double_from_bits(0x3FB5555555555554ull);  // 1/12
constexpr double Pa1 = double_from_bits(0xBF66C16C16C04930ull);
constexpr double Pa2 = double_from_bits(0x3F4A01A011D1263Eull);
constexpr double Pa3 = double_from_bits(0xBF4381319B4568EAull);
constexpr double Pa4 = double_from_bits(0x3F4B926A1305A0A9ull);
constexpr double Pa5 = double_from_bits(0xBF5F17ADB97A4C74ull);
constexpr double Pa6 = double_from_bits(0x3F7752889FD6DD94ull);
constexpr double Pa7 = double_from_bits(0xBF8DA2BD2E84FB44ull);
constexpr double lns2pi_hi = 0.4189453125;                  // a float constant
constexpr double lns2pi_lo = -6.779295327258219670263595e-6;

constexpr double overflow_limit = double_from_bits(0x40657428F5C28F5Cull);  // 171.63

// The extra-precision logarithm's polynomial.
constexpr double A1 = double_from_bits(0x3FB55555555554E6ull);
constexpr double A2 = double_from_bits(0x3F89999999BAC6D3ull);
constexpr double A3 = double_from_bits(0x3F62492307F1519Eull);
constexpr double A4 = double_from_bits(0x3F3C8034C85DFFF0ull);

// The extra-precision exponential: the reduction by ln 2 and the rational
// correction of exp.
constexpr double ln2_hi = double_from_bits(0x3FE62E42FEE00000ull);
constexpr double ln2_lo = double_from_bits(0x3DEA39EF35793C76ull);
constexpr double inv_ln2 = double_from_bits(0x3FF71547652B82FEull);
constexpr double E1 = double_from_bits(0x3FC555555555553Eull);
constexpr double E2 = double_from_bits(0xBF66C16C16BEBD93ull);
constexpr double E3 = double_from_bits(0x3F11566AAF25DE2Cull);
constexpr double E4 = double_from_bits(0xBEBBBD41C5D26BF1ull);
constexpr double E5 = double_from_bits(0x3E66376972BEA4D0ull);
constexpr double ln_huge = double_from_bits(0x4086602B15B7ECF2ull);  // 716.0210375184236
constexpr double ln_tiny = -751.37154372698;

// Read at each use: only there to raise underflow or overflow.
constinit volatile double tiny = 1e-300;
constinit volatile double huge = 1e300;
constinit volatile double zero = 0.0;

}  // namespace

// ---------------------------------------------------------------------------
// The internal steps.

namespace {

// log(x) as a head and a tail, for finite x > 0.
dd __log_d(double x)
{
    // x = g * 2^m with 1 <= g < 2, g = F + f with F = 1 + j/128, |f| <= 2^-8.
    int m = int(logb(x));
    double g = ldexp(x, -m);
    if (m == -1022) {
        int j = int(logb(g));
        m += j;
        g = ldexp(g, -j);
    }
    int j = int(128.0 * (g - 1.0) + 0.5);
    double F = double(j) / 128.0 + 1.0;
    double f = g - F;

    // log(g/F) = log((1 + u/2)/(1 - u/2)) with u = 2f/(2F + f).
    g = 1.0 / (2.0 * F + f);
    double u = 2.0 * f * g;
    double v = u * u;
    double q = u * v * (A1 + v * (A2 + v * (A3 + v * A4)));

    // u1 + u2 = u, u1 short enough that the sums below are exact.
    volatile double u1;
    if (m != 0 || j != 0) {
        u1 = u + 513.0;
        u1 = u1 - 513.0;
    } else {
        u1 = truncated(u);
    }
    double u1v = u1;
    double u2 = (2.0 * (f - F * u1v) - u1v * f) * g;

    u1v += double(m) * log_f_head[128] + log_f_head[j];
    u2 += log_f_tail[j];
    u2 += q;
    u2 += log_f_tail[128] * double(m);
    dd r;
    r.a = truncated(u1v + u2);
    r.b = (u1v - r.a) + u2;
    return r;
}

// exp(x + c) for a head-and-tail argument.
double __exp_d(double x, double c)
{
    if (x != x)
        return x;
    if (x > ln_huge)
        return __isinf(x) ? x : scalbn(1.0, 5000);
    if (x < ln_tiny)
        return __isinf(x) ? 0.0 : scalbn(1.0, -5000);
    int k = int(x * inv_ln2 + copysign(0.5, x));
    // (x + c) - k ln2 as hi - lo
    double hi = x - double(k) * ln2_hi;
    double lo = double(k) * ln2_lo - c;
    x = hi - lo;
    double z = x * x;
    c = x - z * (E1 + z * (E2 + z * (E3 + z * (E4 + z * E5))));
    c = (x * c) / (2.0 - c);
    return scalbn(1.0 + (hi - (lo - c)), k);
}

// log gamma(x) for x >= 6 by Stirling's series, as a head and a tail.
dd __tgamma_large(double x)
{
    double z = 1.0 / (x * x);
    double p = Pa0 + z * (Pa1 + z * (Pa2 + z * (Pa3 + z * (Pa4 + z * (Pa5 + z * (Pa6 + z * Pa7))))));
    p = p / x;

    dd u = __log_d(x);
    u.a -= 1.0;
    x -= 0.5;
    dd v;
    v.a = truncated(x);
    v.b = x - v.a;
    // t = (x - 1/2)(log x - 1)
    dd t;
    t.a = v.a * u.a;
    t.b = v.b * u.a + x * u.b;
    // t + ln(2 pi)/2 - 1/2 + p, normalised
    t.b += lns2pi_lo;
    t.b += p;
    dd r;
    r.a = lns2pi_hi + t.b;
    r.a += t.a;
    r.b = t.a - r.a;
    r.b += lns2pi_hi;
    r.b += t.b;
    return r;
}

// a0 + (z + c)^2 P(z)/Q(z): gamma(1 + x0 + z + c) near the minimum.
dd __tgamma_ratfun(double z, double c)
{
    double q = Q0 + z * (Q1 + z * (Q2 + z * (Q3 + z * (Q4 + z * (Q5 + z * (Q6 + z * (Q7 + z * Q8)))))));
    double p = P0 + z * (P1 + z * (P2 + z * (P3 + z * P4)));
    p = p / q;

    // t = (z + c)^2 with a truncated head
    dd t;
    t.a = truncated(z);
    t.b = (z - t.a) + c;
    t.b *= t.a + z;
    t.a *= t.a;  // exact: 26 bits squared
    double head = truncated(t.a);
    t.b += t.a - head;
    t.a = head;

    double p_head = truncated(p);
    double p_tail = p - p_head;
    double tp = t.a * p_head;  // exact
    dd r;
    r.a = truncated(a0_hi + tp);
    r.b = ((a0_hi - r.a) + tp) + t.b * p + t.a * p_tail + a0_lo;
    return r;
}

// 1 + left + x0 <= x < 6: the rational approximation, after the recurrence
// where x - 1 lies beyond its range.
double small_gamma(double x)
{
    double y = x - 1.0;
    if (y <= 1.0 + (left + x0)) {
        dd g = __tgamma_ratfun(y - x0, 0.0);
        return g.a + g.b;
    }
    // r = x - 1 and yy = x - 2 as heads and tails
    dd r, yy;
    r.a = truncated(y);
    yy.a = r.a - 1.0;
    y -= 1.0;
    r.b = y - yy.a;
    yy.b = r.b;
    // gamma(x) = (x - 1)(x - 2) ... (y + 1) gamma(y + 1)
    for (double ym1 = y - 1.0; ym1 > left + x0; y = ym1, ym1 -= 1.0, yy.a -= 1.0) {
        double t = r.a * yy.a;  // exact
        r.b = r.a * yy.b + y * r.b;
        r.a = truncated(t);
        r.b += t - r.a;
    }
    dd g = __tgamma_ratfun(y - x0, 0.0);
    double result = r.b * (g.a + g.b) + r.a * g.b;
    result += g.a * r.a;
    return result;
}

// 1e-17 < x < 1 + left + x0: gamma(x) = gamma(x + 1)/x, or for the smallest
// x gamma(x + 2)/(x + x^2).
double smaller_gamma(double x)
{
    dd h;
    double z, d;
    if (x < x0 + left) {
        double t = truncated(x);
        d = (t + x) * (x - t);
        t *= t;
        h.a = truncated(t + x);
        h.b = ((x - h.a) + t) + d;  // h.a + h.b = x + x^2
        z = (1.0 - x0) + x;
        d = ((1.0 - x0) - z) + x;
        x = h.a + h.b;
    } else {
        h.a = truncated(x);
        h.b = x - h.a;
        z = x - x0;
        d = (-x0 - z) + x;
    }
    dd r = __tgamma_ratfun(z, d);
    double q = truncated(r.a / x);
    r.a = ((r.a - q * h.a) - q * h.b) + r.b;
    return q + r.a / x;
}

// x < 0, not an integer: the reflection gamma(x) = pi / (sin(pi x) x gamma(-x)).
double negative_gamma(double x)
{
    double y = ceil(x);
    if (y == x)
        return (x - x) / zero;  // a negative integer: NaN, invalid
    double z = y - x;
    if (z > 0.5)
        z = 1.0 - z;
    y = 0.5 * y;
    double sgn = y == ceil(y) ? -1.0 : 1.0;
    z = z < 0.25 ? sin(pi * z) : cos(pi * (0.5 - z));

    if (x < -170.0) {
        // gamma(1 - x) overflows while gamma(x) may not underflow yet:
        // through the logarithms.
        if (x < -190.0)
            return sgn * tiny * tiny;
        y = 1.0 - x;  // exact
        dd lg = __tgamma_large(y);
        dd ls = __log_d(pi / z);
        lg.a -= ls.a;
        lg.b -= ls.b;
        // exp(-(lg.a + lg.b)): the head rounded, the rounding error taken
        // back in the tail.
        y = -(lg.a + lg.b);
        double tail = -((y + lg.a) + lg.b);
        y = __exp_d(y, tail);
        return sgn < 0 ? -y : y;
    }
    y = 1.0 - x;
    if (1.0 - y == x)
        y = tgamma(y);
    else
        y = -x * tgamma(-x);  // 1 - x is inexact
    if (sgn < 0)
        y = -y;
    return pi / (y * z);
}

}  // namespace

// ---------------------------------------------------------------------------

KELTO_MATH_EXTERN double tgamma(double x)
{
    if (x >= 6.0) {
        if (x > overflow_limit)
            return __isinf(x) ? x : huge * huge;  // +infinity, overflow for finite x
        dd u = __tgamma_large(x);
        return __exp_d(u.a, u.b);
    }
    if (x >= 1.0 + left + x0)
        return small_gamma(x);
    if (x > 1e-17)
        return smaller_gamma(x);
    if (x > -1e-17)
        return 1.0 / x;  // +-infinity with divide-by-zero for +-0
    if (!__isfinite(x))
        return x - x;  // NaN or -infinity: NaN
    return negative_gamma(x);
}

KELTO_MATH_EXTERN float tgammaf(float x) { return float(tgamma(double(x))); }
