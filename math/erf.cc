// The error function erf and its complement erfc, in double and float.
//
// The real line is split into five bands by |x|: below 0.84375 a rational
// function of x^2 (erf(x) = x + x*pp/qq), below 1.25 a rational function of
// |x| - 1 around erf(1), then two bands where
//   erfc(|x|) = exp(-x*x - 0.5625 + R(s)/S(s)) / |x|,  s = 1/x^2,
// and beyond that the saturated values. In the exponential bands -x*x is
// split into a head (x with its low bits cleared, squared exactly) and a
// tail, and the two exponentials are multiplied, so erfc keeps its full
// relative accuracy far into its tail.

#pragma GCC optimize("fp-contract=off")

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

#include "math/erf_coefficients.inc"

// Read at each use: only there to raise inexact (and underflow) at run time.
constinit volatile double tiny = 1e-300;
constinit volatile float tiny_f = 1e-30f;

// Tests x against the band limits; the bit patterns are those of the high
// word (float: the word) of |x|.
namespace limits_double {
constexpr uint32 small = 0x3FEB0000u;        // 0.84375
constexpr uint32 tiny_erf = 0x3E300000u;     // 2^-28
constexpr uint32 extra_tiny = 0x00800000u;   // 2^-1015: (8x + efx8*x)/8
constexpr uint32 tiny_erfc = 0x3C700000u;    // 2^-56
constexpr uint32 quarter = 0x3FD00000u;      // 1/4
constexpr uint32 middle = 0x3FF40000u;       // 1.25
constexpr uint32 band_erf = 0x4006DB6Eu;     // 1/0.35
constexpr uint32 band_erfc = 0x4006DB6Du;    // 1/0.35
constexpr uint32 six = 0x40180000u;          // 6
constexpr uint32 twenty_eight = 0x403C0000u; // 28
}  // namespace limits_double

namespace limits_float {
constexpr uint32 small = 0x3F580000u;        // 0.84375
constexpr uint32 tiny_erf = 0x38800000u;     // 2^-14
constexpr uint32 extra_tiny = 0x04000000u;   // 2^-119
constexpr uint32 tiny_erfc = 0x33800000u;    // 2^-24
constexpr uint32 quarter = 0x3E800000u;      // 1/4
constexpr uint32 middle = 0x3FA00000u;       // 1.25
constexpr uint32 band_erf = 0x4036DB6Eu;     // 1/0.35
constexpr uint32 band_erfc = 0x4036DB6Du;    // 1/0.35
constexpr uint32 four = 0x40800000u;         // 4
constexpr uint32 five = 0x40A00000u;         // 5
constexpr uint32 eleven = 0x41300000u;       // 11
constexpr float one_minus_erx = float_from_bits(0x3E211400u);
}  // namespace limits_float

// ---------------------------------------------------------------------------
// The rational approximations of the double bands.

// |x| < 0.84375: pp(z)/qq(z), z = x^2.
inline double small_ratio(double z)
{
    using namespace erf_double;
    double r = pp0 + z * (pp1 + z * (pp2 + z * (pp3 + z * pp4)));
    double s = 1.0 + z * (qq1 + z * (qq2 + z * (qq3 + z * (qq4 + z * qq5))));
    return r / s;
}

// 0.84375 <= |x| < 1.25: P/Q in s = |x| - 1.
inline double middle_p(double s)
{
    using namespace erf_double;
    return pa0 + s * (pa1 + s * (pa2 + s * (pa3 + s * (pa4 + s * (pa5 + s * pa6)))));
}
inline double middle_q(double s)
{
    using namespace erf_double;
    return 1.0 + s * (qa1 + s * (qa2 + s * (qa3 + s * (qa4 + s * (qa5 + s * qa6)))));
}

// The exponential bands: R/S in s = 1/x^2.
inline double tail_ratio_near(double s)
{
    using namespace erf_double;
    double r = ra0 + s * (ra1 + s * (ra2 + s * (ra3 + s * (ra4 + s * (ra5 + s * (ra6 + s * ra7))))));
    double q = 1.0 + s * (sa1 + s * (sa2 + s * (sa3 + s * (sa4 + s * (sa5 + s * (sa6 + s * (sa7 + s * sa8)))))));
    return r / q;
}
inline double tail_ratio_far(double s)
{
    using namespace erf_double;
    double r = rb0 + s * (rb1 + s * (rb2 + s * (rb3 + s * (rb4 + s * (rb5 + s * rb6)))));
    double q = 1.0 + s * (sb1 + s * (sb2 + s * (sb3 + s * (sb4 + s * (sb5 + s * (sb6 + s * sb7))))));
    return r / q;
}

// exp(-x*x - 0.5625 + R/S) for x = |x| >= 1.25, with -x*x split into an
// exact head and a tail.
inline double tail_exponential(double x, double ratio)
{
    double z = with_low_word(x, 0);
    return exp(-z * z - 0.5625) * exp((z - x) * (z + x) + ratio);
}

// ---------------------------------------------------------------------------
// The float bands.

inline float small_ratio_f(float z)
{
    using namespace erf_float;
    float r = pp0 + z * (pp1 + z * pp2);
    float s = 1.0f + z * (qq1 + z * (qq2 + z * qq3));
    return r / s;
}
inline float middle_p_f(float s)
{
    using namespace erf_float;
    return pa0 + s * (pa1 + s * (pa2 + s * pa3));
}
inline float middle_q_f(float s)
{
    using namespace erf_float;
    return 1.0f + s * (qa1 + s * (qa2 + s * (qa3 + s * qa4)));
}
inline float tail_ratio_near_f(float s)
{
    using namespace erf_float;
    float r = ra0 + s * (ra1 + s * (ra2 + s * ra3));
    float q = 1.0f + s * (sa1 + s * (sa2 + s * (sa3 + s * sa4)));
    return r / q;
}
inline float tail_ratio_far_f(float s)
{
    using namespace erf_float;
    float r = rb0 + s * (rb1 + s * (rb2 + s * (rb3 + s * rb4)));
    float q = 1.0f + s * (sb1 + s * (sb2 + s * (sb3 + s * sb4)));
    return r / q;
}
// hx is the word of the argument; x its magnitude.
inline float tail_exponential_f(uint32 hx, float x, float ratio)
{
    float z = float_from_bits(hx & 0xFFFFE000u);
    return expf(-z * z - 0.5625f) * expf((z - x) * (z + x) + ratio);
}

}  // namespace

// ---------------------------------------------------------------------------

KELTO_MATH_EXTERN double erf(double x)
{
    using namespace erf_double;
    using namespace limits_double;
    int32 hx = high_word_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix >= 0x7FF00000u) {
        // erf(+-inf) = +-1, erf(NaN) = NaN
        int32 i = int32((uint32(hx) >> 31) << 1);
        return double(1 - i) + 1.0 / x;
    }
    if (ix < small) {
        if (ix < tiny_erf) {
            if (ix < extra_tiny)
                return (8.0 * x + efx8 * x) / 8.0;  // no spurious underflow
            return x + efx * x;
        }
        double y = small_ratio(x * x);
        return x + x * y;
    }
    if (ix < middle) {
        double s = __builtin_fabs(x) - 1.0;
        double p = middle_p(s), q = middle_q(s);
        return hx >= 0 ? erx + p / q : -erx - p / q;
    }
    if (ix >= six)
        return hx >= 0 ? 1.0 - tiny : tiny - 1.0;
    x = __builtin_fabs(x);
    double s = 1.0 / (x * x);
    double ratio = ix < band_erf ? tail_ratio_near(s) : tail_ratio_far(s);
    double r = tail_exponential(x, ratio);
    return hx >= 0 ? 1.0 - r / x : r / x - 1.0;
}

KELTO_MATH_EXTERN double erfc(double x)
{
    using namespace erf_double;
    using namespace limits_double;
    int32 hx = high_word_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix >= 0x7FF00000u) {
        // erfc(+inf) = 0, erfc(-inf) = 2, erfc(NaN) = NaN
        return double(int32((uint32(hx) >> 31) << 1)) + 1.0 / x;
    }
    if (ix < small) {
        if (ix < tiny_erfc)
            return 1.0 - x;
        double y = small_ratio(x * x);
        if (hx < int32(quarter))
            return 1.0 - (x + x * y);
        double r = x * y;
        r += x - 0.5;
        return 0.5 - r;
    }
    if (ix < middle) {
        double s = __builtin_fabs(x) - 1.0;
        double p = middle_p(s), q = middle_q(s);
        if (hx >= 0)
            return (1.0 - erx) - p / q;
        return 1.0 + (erx + p / q);
    }
    if (ix < twenty_eight) {
        x = __builtin_fabs(x);
        double s = 1.0 / (x * x);
        double ratio;
        if (ix < band_erfc) {
            ratio = tail_ratio_near(s);
        } else {
            if (hx < 0 && ix >= six)
                return 2.0 - tiny;  // x <= -6
            ratio = tail_ratio_far(s);
        }
        double r = tail_exponential(x, ratio);
        return hx > 0 ? r / x : 2.0 - r / x;
    }
    return hx > 0 ? tiny * tiny : 2.0 - tiny;
}

KELTO_MATH_EXTERN float erff(float x)
{
    using namespace erf_float;
    using namespace limits_float;
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix >= 0x7F800000u) {
        int32 i = int32((uint32(hx) >> 31) << 1);
        return float(1 - i) + 1.0f / x;
    }
    if (ix < small) {
        if (ix < tiny_erf) {
            if (ix < extra_tiny)
                return (8.0f * x + efx8 * x) / 8.0f;
            return x + efx * x;
        }
        float y = small_ratio_f(x * x);
        return x + x * y;
    }
    if (ix < middle) {
        float s = fabsf(x) - 1.0f;
        float p = middle_p_f(s), q = middle_q_f(s);
        return hx >= 0 ? erx + p / q : -erx - p / q;
    }
    if (ix >= four)
        return hx >= 0 ? 1.0f - tiny_f : tiny_f - 1.0f;
    x = fabsf(x);
    float s = 1.0f / (x * x);
    float ratio = ix < band_erf ? tail_ratio_near_f(s) : tail_ratio_far_f(s);
    float r = tail_exponential_f(uint32(hx), x, ratio);
    return hx >= 0 ? 1.0f - r / x : r / x - 1.0f;
}

KELTO_MATH_EXTERN float erfcf(float x)
{
    using namespace erf_float;
    using namespace limits_float;
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    if (ix >= 0x7F800000u)
        return float(int32((uint32(hx) >> 31) << 1)) + 1.0f / x;
    if (ix < small) {
        if (ix < tiny_erfc)
            return 1.0f - x;
        float y = small_ratio_f(x * x);
        if (hx < int32(quarter))
            return 1.0f - (x + x * y);
        float r = x * y;
        r += x - 0.5f;
        return 0.5f - r;
    }
    if (ix < middle) {
        float s = fabsf(x) - 1.0f;
        float p = middle_p_f(s), q = middle_q_f(s);
        if (hx >= 0)
            return one_minus_erx - p / q;
        return 1.0f + (erx + p / q);
    }
    if (ix < eleven) {
        x = fabsf(x);
        float s = 1.0f / (x * x);
        float ratio;
        if (ix < band_erfc) {
            ratio = tail_ratio_near_f(s);
        } else {
            if (hx < 0 && ix >= five)
                return 2.0f - tiny_f;  // x <= -5
            ratio = tail_ratio_far_f(s);
        }
        float r = tail_exponential_f(uint32(hx), x, ratio);
        return hx > 0 ? r / x : 2.0f - r / x;
    }
    return hx > 0 ? tiny_f * tiny_f : 2.0f - tiny_f;
}
