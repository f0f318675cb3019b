// Scaling by powers of two (scalbn, ldexp), sign transfer and magnitude
// (copysign, fabs), decomposition (frexp, ilogb, logb, modf), neighbours
// (nexttoward, nextafterf, nexttowardf) and the simple comparisons (fdim,
// fmax, fmin), in float, double and long double.
//
// All of these work on the bit pattern; arithmetic is used only to produce
// results that raise the right exception flags. Only ldexp and ldexpf set
// errno (ERANGE).

#include <math.h>

#include "ground/context.h"
#include "math/math_internal.h"

using namespace kelto::math;

namespace {

constexpr double two54 = 18014398509481984.0;      // 2^54
constexpr double twom54 = 5.55111512312578270212e-17;  // 2^-54
constexpr float two25 = 33554432.0f;               // 2^25
constexpr float twom25 = 2.9802322388e-08f;        // 2^-25

// Read at each use, so that the overflowing or underflowing products are
// made at run time and raise their flags.
constinit volatile double huge = 1.0e300;
constinit volatile double tiny = 1.0e-300;
constinit volatile float huge_f = 1.0e30f;
constinit volatile float tiny_f = 1.0e-30f;

constexpr int32 erange = 34;

inline uint32 leading_zeros(uint32 v) { return v == 0 ? 32u : uint32(__builtin_clz(v)); }

inline double copysign_bits(double x, double y)
{
    return with_high_word(x, (high_word(x) & 0x7FFFFFFFu) | (high_word(y) & 0x80000000u));
}
inline float copysign_bits(float x, float y)
{
    return float_from_bits((float_bits(x) & 0x7FFFFFFFu) | (float_bits(y) & 0x80000000u));
}

}  // namespace

// ---------------------------------------------------------------------------
// scalbn, scalbnf (scalbln and scalblnf are the same functions: long is 32
// bits here)

KELTO_MATH_EXTERN double scalbn(double x, int n)
{
    uint32 hx = high_word(x);
    int32 k = int32((hx >> 20) & 0x7FFu);
    if (k == 0) {
        if (((hx & 0x7FFFFFFFu) | low_word(x)) == 0)
            return x;  // +-0
        x *= two54;    // subnormal: normalise first
        if (n < -50000)
            return tiny * x;
        hx = high_word(x);
        k = int32((hx >> 20) & 0x7FFu) - 54;
    }
    if (k == 0x7FF)
        return x + x;  // infinity or NaN
    // The sum in 64 bits cannot wrap around.
    int64 sum = int64(k) + int64(n);
    if (sum > 0x7FE)
        return huge * copysign_bits(read_volatile(huge), x);
    if (sum > 0)
        return with_high_word(x, (hx & 0x800FFFFFu) | (uint32(sum) << 20));
    if (sum <= -54)
        return tiny * copysign_bits(read_volatile(tiny), x);
    // Subnormal result: rounded by the final multiplication.
    x = with_high_word(x, (hx & 0x800FFFFFu) | (uint32(sum + 54) << 20));
    return x * twom54;
}

KELTO_MATH_EXTERN float scalbnf(float x, int n)
{
    uint32 ix = float_bits(x);
    int32 k = int32((ix >> 23) & 0xFFu);
    if (k == 0) {
        if ((ix & 0x7FFFFFFFu) == 0)
            return x;
        x *= two25;
        if (n < -50000)
            return tiny_f * x;
        ix = float_bits(x);
        k = int32((ix >> 23) & 0xFFu) - 25;
    }
    if (k == 0xFF)
        return x + x;
    int64 sum = int64(k) + int64(n);
    if (sum > 0xFE)
        return huge_f * copysign_bits(read_volatile(huge_f), x);
    if (sum > 0)
        return float_from_bits((ix & 0x807FFFFFu) | (uint32(sum) << 23));
    if (sum <= -25)
        return tiny_f * copysign_bits(read_volatile(tiny_f), x);
    x = float_from_bits((ix & 0x807FFFFFu) | (uint32(sum + 25) << 23));
    return x * twom25;
}

// ---------------------------------------------------------------------------
// ldexp and ldexpf: scalbn with range errors reported through errno
// (ldexpl is scalbn itself and leaves errno alone).

KELTO_MATH_EXTERN double ldexp(double x, int n)
{
    if (__isinf(x) || __fpclassifyd(x) == fp_zero)
        return x;
    double r = scalbn(x, n);
    if (__isinf(r) || (__isfinite(r) && (high_word(r) & 0x7FFFFFFFu) < 0x00100000u))
        __set_errno(erange);
    return r;
}

KELTO_MATH_EXTERN float ldexpf(float x, int n)
{
    if (__isinff(x) || __fpclassifyf(x) == fp_zero)
        return x;
    float r = scalbnf(x, n);
    if (__isinff(r) || (__isfinitef(r) && (float_bits(r) & 0x7FFFFFFFu) < 0x00800000u))
        __set_errno(erange);
    return r;
}

// ---------------------------------------------------------------------------
// copysign and fabs

KELTO_MATH_EXTERN double copysign(double x, double y) { return copysign_bits(x, y); }
KELTO_MATH_EXTERN float copysignf(float x, float y) { return copysign_bits(x, y); }
KELTO_MATH_EXTERN long double copysignl(long double x, long double y)
{
    return copysign_bits(double(x), double(y));
}

// The processor's absolute-value instruction (fabs) for double; the float
// form clears the sign bit of its word.
KELTO_MATH_EXTERN double fabs(double x) { return __builtin_fabs(x); }
KELTO_MATH_EXTERN float fabsf(float x) { return float_from_bits(float_bits(x) & 0x7FFFFFFFu); }

// ---------------------------------------------------------------------------
// frexp: x = mantissa * 2^exponent with the mantissa in [0.5, 1)

KELTO_MATH_EXTERN double frexp(double x, int *e)
{
    uint32 hx, lx;
    extract_words(hx, lx, x);
    uint32 ix = hx & 0x7FFFFFFFu;
    *e = 0;
    if (ix >= 0x7FF00000u || (ix | lx) == 0)
        return x;  // zero, infinity or NaN
    if (ix < 0x00100000u) {
        x *= two54;
        hx = high_word(x);
        ix = hx & 0x7FFFFFFFu;
        *e = -54;
    }
    *e += int(ix >> 20) - 1022;
    return with_high_word(x, (hx & 0x800FFFFFu) | 0x3FE00000u);
}

KELTO_MATH_EXTERN float frexpf(float x, int *e)
{
    uint32 hx = float_bits(x);
    uint32 ix = hx & 0x7FFFFFFFu;
    *e = 0;
    if (ix >= 0x7F800000u || ix == 0)
        return x;
    if (ix < 0x00800000u) {
        x *= two25;
        hx = float_bits(x);
        ix = hx & 0x7FFFFFFFu;
        *e = -25;
    }
    *e += int(ix >> 23) - 126;
    return float_from_bits((hx & 0x807FFFFFu) | 0x3F000000u);
}

// ---------------------------------------------------------------------------
// ilogb: the unbiased exponent as an int

KELTO_MATH_EXTERN int ilogb(double x)
{
    uint32 hx, lx;
    extract_words(hx, lx, x);
    hx &= 0x7FFFFFFFu;
    if (hx < 0x00100000u) {
        if ((hx | lx) == 0)
            return -2147483647;  // FP_ILOGB0
        if (hx == 0)
            return -1043 - int(leading_zeros(lx));
        return -1022 - int(leading_zeros(hx << 11));
    }
    if (hx < 0x7FF00000u)
        return int(hx >> 20) - 1023;
    return 2147483647;  // FP_ILOGBNAN, and infinities
}

KELTO_MATH_EXTERN int ilogbf(float x)
{
    uint32 ix = float_bits(x) & 0x7FFFFFFFu;
    if (ix < 0x00800000u) {
        if (ix == 0)
            return -2147483647;
        return -126 - int(leading_zeros(ix << 8));
    }
    if (ix < 0x7F800000u)
        return int(ix >> 23) - 127;
    return 2147483647;
}

// ---------------------------------------------------------------------------
// logb: the unbiased exponent as a double

KELTO_MATH_EXTERN double logb(double x)
{
    uint32 ix, lx;
    extract_words(ix, lx, x);
    ix &= 0x7FFFFFFFu;
    if ((ix | lx) == 0)
        return -1.0 / __builtin_fabs(x);  // -infinity, division by zero
    if (ix >= 0x7FF00000u)
        return x * x;
    if (ix < 0x00100000u) {
        double s = x * two54;
        return double(int((high_word(s) & 0x7FFFFFFFu) >> 20) - 1077);
    }
    return double(int(ix >> 20) - 1023);
}

KELTO_MATH_EXTERN float logbf(float x)
{
    uint32 ix = float_bits(x) & 0x7FFFFFFFu;
    if (ix == 0)
        return -1.0f / fabsf(x);
    if (ix >= 0x7F800000u)
        return x * x;
    if (ix < 0x00800000u) {
        float s = x * two25;
        return float(int((float_bits(s) & 0x7FFFFFFFu) >> 23) - 152);
    }
    return float(int(ix >> 23) - 127);
}

// ---------------------------------------------------------------------------
// modf: the fraction is returned, the integral part stored

KELTO_MATH_EXTERN double modf(double x, double *ip)
{
    uint32 hx, lx;
    extract_words(hx, lx, x);
    int32 j = int32((hx >> 20) & 0x7FFu) - 1023;
    if (j < 0) {
        *ip = double_from_words(hx & 0x80000000u, 0);
        return x;
    }
    if (j < 20) {
        uint32 m = 0x000FFFFFu >> j;
        if (((hx & m) | lx) != 0) {
            double i = double_from_words(hx & ~m, 0);
            *ip = i;
            return x - i;
        }
    } else if (j <= 51) {
        uint32 m = 0xFFFFFFFFu >> (j - 20);
        if ((lx & m) != 0) {
            double i = double_from_words(hx, lx & ~m);
            *ip = i;
            return x - i;
        }
    } else if (j == 1024) {
        *ip = x;
        return 0.0 / x;  // zero with the sign of an infinity, or the NaN
    }
    // x is integral
    *ip = x;
    return double_from_words(hx & 0x80000000u, 0);
}

KELTO_MATH_EXTERN float modff(float x, float *ip)
{
    uint32 ix = float_bits(x);
    int32 j = int32((ix >> 23) & 0xFFu) - 127;
    if (j < 0) {
        *ip = float_from_bits(ix & 0x80000000u);
        return x;
    }
    if (j <= 22) {
        uint32 m = 0x007FFFFFu >> j;
        if ((ix & m) != 0) {
            float i = float_from_bits(ix & ~m);
            *ip = i;
            return x - i;
        }
    } else if ((ix & 0x7FFFFFFFu) > 0x7F800000u) {
        *ip = x;  // a NaN is stored and returned unchanged
        return x;
    }
    *ip = x;
    return float_from_bits(ix & 0x80000000u);
}

KELTO_MATH_EXTERN long double modfl(long double x, long double *ip)
{
    double i;
    double f = modf(double(x), &i);
    *ip = i;
    return f;
}

// ---------------------------------------------------------------------------
// nexttoward (also nextafter and their long double forms: long double is
// double), nextafterf and nexttowardf

KELTO_MATH_EXTERN double nexttoward(double x, long double ly)
{
    double y = double(ly);
    int32 hx, hy;
    uint32 lx, ly_word;
    extract_words(hx, lx, x);
    extract_words(hy, ly_word, y);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    uint32 iy = uint32(hy) & 0x7FFFFFFFu;
    if ((ix >= 0x7FF00000u && ((ix - 0x7FF00000u) | lx) != 0) ||
        (iy >= 0x7FF00000u && ((iy - 0x7FF00000u) | ly_word) != 0))
        return x + y;  // a NaN
    if (x == y)
        return y;
    if ((ix | lx) == 0) {
        // The smallest subnormal with the sign of y; squared for underflow
        // and inexact.
        volatile double t = double_from_words(uint32(hy) & 0x80000000u, 1);
        force_eval(t * t);
        return t;
    }
    // Move the pattern one unit toward y. For a positive x the pattern grows
    // with the value, for a negative one with the magnitude; the high words
    // compare signed, then the low words unsigned.
    bool x_beyond = hx > hy || (hx == hy && lx > ly_word);
    bool decrement = hx >= 0 ? x_beyond : (hy >= 0 || x_beyond);
    uint64 b = double_bits(x);
    b = decrement ? b - 1 : b + 1;
    double r = double_from_bits(b);
    uint32 e = (uint32(b >> 32) >> 20) & 0x7FFu;
    if (e == 0x7FF)
        return x + x;  // overflow to infinity
    if (e == 0)
        force_eval(x * x);  // subnormal or zero: underflow and inexact
    return r;
}

namespace {

// The neighbour of the float x toward the direction given by the signs of
// (y - x): up when up is true. x is not a NaN and not equal to the target.
inline float float_step(float x, bool toward_larger)
{
    uint32 ix = float_bits(x);
    if ((ix & 0x7FFFFFFFu) == 0) {
        volatile float t = float_from_bits((toward_larger ? 0u : 0x80000000u) | 1u);
        force_eval(t * t);
        return t;
    }
    bool positive = (ix & 0x80000000u) == 0;
    // The pattern grows with the magnitude.
    if (positive == toward_larger)
        ++ix;
    else
        --ix;
    uint32 e = (ix >> 23) & 0xFFu;
    if (e == 0xFF)
        return x + x;
    if (e == 0)
        force_eval(x * x);
    return float_from_bits(ix);
}

}  // namespace

KELTO_MATH_EXTERN float nextafterf(float x, float y)
{
    uint32 ix = float_bits(x) & 0x7FFFFFFFu;
    uint32 iy = float_bits(y) & 0x7FFFFFFFu;
    if (ix > 0x7F800000u || iy > 0x7F800000u)
        return x + y;
    if (x == y)
        return y;
    // For a zero x the direction is the sign of y (y is not zero here).
    return float_step(x, ix == 0 ? (float_bits(y) >> 31) == 0 : y > x);
}

// The direction is decided on the exact long double (here double) y: a y
// that is nearer to x than the next float still counts as lying beyond it.
KELTO_MATH_EXTERN float nexttowardf(float x, long double ly)
{
    double y = double(ly);
    uint32 ix = float_bits(x) & 0x7FFFFFFFu;
    if (ix > 0x7F800000u || __isnan(y))
        return float(double(x) + y);
    double dx = x;
    if (dx == y)
        return float(y);
    return float_step(x, ix == 0 ? __signbit(y) == 0 : y > dx);
}

// ---------------------------------------------------------------------------
// fdim, fmax, fmin

KELTO_MATH_EXTERN double fdim(double x, double y)
{
    if (__isnan(x))
        return x;
    if (__isnan(y))
        return y;
    return x > y ? x - y : 0.0;
}

KELTO_MATH_EXTERN float fdimf(float x, float y)
{
    if (__isnanf(x))
        return x;
    if (__isnanf(y))
        return y;
    return x > y ? x - y : 0.0f;
}

KELTO_MATH_EXTERN long double fdiml(long double x, long double y)
{
    if (__isnanl(x))
        return x;
    if (__isnanl(y))
        return y;
    return x > y ? x - y : 0.0L;
}

KELTO_MATH_EXTERN double fmax(double x, double y)
{
    if (__isnan(x))
        return y;
    if (__isnan(y))
        return x;
    if (__signbit(x) != __signbit(y))
        return __signbit(x) ? y : x;
    return x > y ? x : y;
}

KELTO_MATH_EXTERN float fmaxf(float x, float y)
{
    if (__isnanf(x))
        return y;
    if (__isnanf(y))
        return x;
    if (__signbitf(x) != __signbitf(y))
        return __signbitf(x) ? y : x;
    return x > y ? x : y;
}

KELTO_MATH_EXTERN double fmin(double x, double y)
{
    if (__isnan(x))
        return y;
    if (__isnan(y))
        return x;
    if (__signbit(x) != __signbit(y))
        return __signbit(x) ? x : y;
    return x < y ? x : y;
}

KELTO_MATH_EXTERN float fminf(float x, float y)
{
    if (__isnanf(x))
        return y;
    if (__isnanf(y))
        return x;
    if (__signbitf(x) != __signbitf(y))
        return __signbitf(x) ? x : y;
    return x < y ? x : y;
}
