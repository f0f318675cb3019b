// Internal declarations of the elementary functions: argument reduction,
// the trigonometric kernels, the scaled exponentials and the generated
// tables, plus the few word helpers these files need beyond the shared
// ones of math_internal.h.
//
// Every file of the elementary functions includes this header first. The
// algorithms depend on each product and sum being rounded on its own (the
// split constants, the head/tail arithmetic and the exact-product steps
// would lose their meaning if the compiler fused a multiply and an add), so
// contraction into fused multiply-add is switched off here for the whole
// translation unit.
#pragma once
#pragma GCC optimize("fp-contract=off")

#include <math.h>

#include "math/math_internal.h"

namespace kelto::math {

// x with its low word cleared: the head of a head/tail split.
inline double clear_low_word(double x) { return double_from_words(high_word(x), 0); }

// A float with the low 12 bits of its word cleared: the float head.
inline float clear_low_12(float x) { return float_from_bits(float_bits(x) & 0xFFFFF000u); }

// The double 2^k for -1022 <= k <= 1023, built from its exponent field.
inline double pow2_double(int k) { return double_from_words(uint32(0x3FF + k) << 20, 0); }

// The float 2^k for -126 <= k <= 127.
inline float pow2_float(int k) { return float_from_bits(uint32(0x7F + k) << 23); }

// The core shared by log10 and log2 (and the same approximation as log):
// for 1 + f in [sqrt(2)/2, sqrt(2)), with s = f/(2 + f), returns
// s*(f^2/2 + R(s^2)) where R approximates log((1+s)/(1-s)) - 2s - (2/3)s^3...
// so that log(1 + f) = f - f^2/2 + the result.
inline double log1p_kernel(double f)
{
    constexpr double Lg1 = __builtin_bit_cast(double, 0x3FE5555555555593ull);
    constexpr double Lg2 = __builtin_bit_cast(double, 0x3FD999999997FA04ull);
    constexpr double Lg3 = __builtin_bit_cast(double, 0x3FD2492494229359ull);
    constexpr double Lg4 = __builtin_bit_cast(double, 0x3FCC71C51D8E78AFull);
    constexpr double Lg5 = __builtin_bit_cast(double, 0x3FC7466496CB03DEull);
    constexpr double Lg6 = __builtin_bit_cast(double, 0x3FC39A09D078C69Full);
    constexpr double Lg7 = __builtin_bit_cast(double, 0x3FC2F112DF3E5244ull);
    double hfsq = 0.5 * f * f;
    double s = f / (2.0 + f);
    double z = s * s;
    double w = z * z;
    double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    double R = t2 + t1;
    return s * (hfsq + R);
}

// The float form, with the four-term set.
inline float log1p_kernelf(float f)
{
    constexpr float Lg1 = __builtin_bit_cast(float, 0x3F2AAAAAu);
    constexpr float Lg2 = __builtin_bit_cast(float, 0x3ECCCE13u);
    constexpr float Lg3 = __builtin_bit_cast(float, 0x3E91E9EEu);
    constexpr float Lg4 = __builtin_bit_cast(float, 0x3E789E26u);
    float hfsq = 0.5f * f * f;
    float s = f / (2.0f + f);
    float z = s * s;
    float w = z * z;
    float t1 = w * (Lg2 + w * Lg4);
    float t2 = z * (Lg1 + w * Lg3);
    float R = t2 + t1;
    return s * (hfsq + R);
}

// The split evaluation of log2 and log10. For a positive finite x other than
// 1, x = 2^k * (1 + f) with 1 + f in [sqrt(2)/2, sqrt(2)) and
// log(1 + f) = hi + lo, hi being f - f^2/2 with its low word cleared; the
// result is false and k, hi and lo are set. For the special arguments the
// result is true and *special holds the answer: -inf with divide-by-zero
// for +-0, NaN with invalid for negative x, x itself for +inf and NaN, +0
// for 1.
struct log_split {
    double k, hi, lo;
};
struct log_splitf {
    float k, hi, lo;
};

inline constinit volatile double log_split_zero = 0.0;
inline constinit volatile float log_split_zerof = 0.0f;

inline bool split_log(double x, double *special, log_split *out)
{
    constexpr double two54 = __builtin_bit_cast(double, 0x4350000000000000ull);
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    int k = 0;
    if (hx < 0x00100000) {
        if (((uint32(hx) & 0x7FFFFFFFu) | lx) == 0) {
            *special = -two54 / log_split_zero;
            return true;
        }
        if (hx < 0) {
            *special = (x - x) / log_split_zero;
            return true;
        }
        k -= 54;
        x *= two54;
        hx = high_word_signed(x);
    }
    if (hx >= 0x7FF00000) {
        *special = x + x;
        return true;
    }
    if (hx == 0x3FF00000 && lx == 0) {
        *special = 0.0;
        return true;
    }
    k += (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    int32 i = (hx + 0x95F64) & 0x100000;
    x = with_high_word(x, uint32(hx) | (uint32(i) ^ 0x3FF00000u));
    k += i >> 20;
    double f = x - 1.0;
    double hfsq = 0.5 * f * f;
    double r = log1p_kernel(f);
    out->k = k;
    out->hi = clear_low_word(f - hfsq);
    out->lo = (f - out->hi) - hfsq + r;
    return false;
}

inline bool split_logf(float x, float *special, log_splitf *out)
{
    constexpr float two25 = 33554432.0f;
    int32 ix = float_bits_signed(x);
    int k = 0;
    if (ix < 0x00800000) {
        if ((uint32(ix) & 0x7FFFFFFFu) == 0) {
            *special = -two25 / log_split_zerof;
            return true;
        }
        if (ix < 0) {
            *special = (x - x) / log_split_zerof;
            return true;
        }
        k -= 25;
        x *= two25;
        ix = float_bits_signed(x);
    }
    if (ix >= 0x7F800000) {
        *special = x + x;
        return true;
    }
    if (ix == 0x3F800000) {
        *special = 0.0f;
        return true;
    }
    k += (ix >> 23) - 127;
    ix &= 0x007FFFFF;
    int32 i = (ix + (0x95F64 << 3)) & 0x800000;
    x = float_from_bits(uint32(ix) | (uint32(i) ^ 0x3F800000u));
    k += i >> 23;
    float f = x - 1.0f;
    float hfsq = 0.5f * f * f;
    float r = log1p_kernelf(f);
    out->k = float(k);
    out->hi = clear_low_12(f - hfsq);
    out->lo = (f - out->hi) - hfsq + r;
    return false;
}

// Tables written by tools/math/gen_tables.py (do not edit the generated
// files by hand; rerun the script).
extern const int32 two_over_pi_bits[66];  // 24-bit words of the fraction of 2/pi
extern const double exp2_accurate[512];   // (T_i, eps_i), i = 0 ... 255
extern const double exp2f_table[16];      // 2^((i - 8)/16)
extern const double exp10_powers[31];     // 1e-15 ... 1e15
extern const float exp10f_powers[15];     // 1e-7 ... 1e7

}  // namespace kelto::math

extern "C" {
// Argument reduction by pi/2 (rem_pio2.cc).
int __ieee754_rem_pio2(double x, double *y);
int __ieee754_rem_pio2f(float x, double *y);
int __kernel_rem_pio2(const double *x, double *y, int e0, int nx, int prec);

// Kernels on [-pi/4, pi/4] (trig_kernels.cc).
double __kernel_sin(double x, double y, int iy);
double __kernel_cos(double x, double y);
double __kernel_tan(double x, double y, int k);
float __kernel_sindf(double x);
float __kernel_cosdf(double x);
float __kernel_tandf(double x, int k);

// e^x * 2^k without intermediate overflow (exp_scaled.cc).
double __ldexp_exp(double x, int k);
float __ldexp_expf(float x, int k);
__complex__ double __ldexp_cexp(__complex__ double z, int k);
__complex__ float __ldexp_cexpf(__complex__ float z, int k);
}
