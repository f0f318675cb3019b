// Remainders: fmod (quotient truncated), remainder (quotient rounded to
// nearest, ties to even) and remquo (remainder plus the low quotient bits),
// in float and double. The remainder is formed on the integer significands
// by shift and subtract, so it is exact: no rounding, no flag beyond the
// invalid operation of the NaN cases.

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

constexpr double zero_d[2] = {0.0, -0.0};
constexpr float zero_f[2] = {0.0f, -0.0f};

// The two formats as the shift-and-subtract engine sees them.
struct double_format {
    using bits = uint64;
    using value = double;
    static constexpr int fraction_bits = 52;
    static constexpr int min_exponent = -1022;
    static constexpr int bias = 1023;
    static constexpr bits sign_mask = 0x8000000000000000ull;
    static constexpr bits hidden_bit = bits(1) << fraction_bits;
    static bits to_bits(double x) { return double_bits(x); }
    static double from_bits(bits b) { return double_from_bits(b); }
};
struct float_format {
    using bits = uint32;
    using value = float;
    static constexpr int fraction_bits = 23;
    static constexpr int min_exponent = -126;
    static constexpr int bias = 127;
    static constexpr bits sign_mask = 0x80000000u;
    static constexpr bits hidden_bit = bits(1) << fraction_bits;
    static bits to_bits(float x) { return float_bits(x); }
    static float from_bits(bits b) { return float_from_bits(b); }
};

// Unbiased exponent of a finite non-zero magnitude (subnormals by counting
// leading zeros) and its significand with the leading 1 at the hidden bit.
template <typename F> inline int unpack(typename F::bits mag, typename F::bits &sig)
{
    using bits = typename F::bits;
    int e = int(mag >> F::fraction_bits);
    if (e != 0) {
        sig = (mag & (F::hidden_bit - 1)) | F::hidden_bit;
        return e - F::bias;
    }
    // Subnormal: shift the leading 1 up to the hidden bit.
    int lz = sizeof(bits) == 8 ? __builtin_clzll(uint64(mag)) : __builtin_clz(uint32(mag));
    int shift = lz - (int(sizeof(bits)) * 8 - 1 - F::fraction_bits);
    sig = bits(mag << shift);
    return F::min_exponent - shift;
}

// Rebuilds a magnitude from a significand with its leading 1 at or below
// the hidden bit and the exponent e of the hidden bit; exact.
template <typename F> inline typename F::bits pack(typename F::bits sig, int e)
{
    using bits = typename F::bits;
    while (sig < F::hidden_bit) {
        sig <<= 1;
        --e;
    }
    if (e >= F::min_exponent)
        return (sig - F::hidden_bit) | (bits(e + F::bias) << F::fraction_bits);
    return sig >> (F::min_exponent - e);  // subnormal: the dropped bits are 0
}

// True when the magnitude is not finite or the divisor is zero or a NaN:
// the cases that return (x*y)/(x*y).
template <typename F> inline bool invalid_operands(typename F::bits mx, typename F::bits my)
{
    typename F::bits inf = typename F::bits(2 * F::bias + 1) << F::fraction_bits;
    return my == 0 || mx >= inf || my > inf;
}

// fmod on magnitudes: the remainder of |x| by |y| with the quotient
// truncated, |x| > |y| > 0, both finite. Returns the remainder's magnitude.
template <typename F> inline typename F::bits fmod_magnitude(typename F::bits mx, typename F::bits my)
{
    using bits = typename F::bits;
    bits sx, sy;
    int ix = unpack<F>(mx, sx);
    int iy = unpack<F>(my, sy);
    for (int n = ix - iy; n > 0; --n) {
        if (sx < sy) {
            sx <<= 1;
        } else {
            bits z = sx - sy;
            if (z == 0)
                return 0;
            sx = z << 1;
        }
    }
    if (sx >= sy)
        sx -= sy;
    if (sx == 0)
        return 0;
    return pack<F>(sx, iy);
}

template <typename F> inline typename F::value fmod_engine(typename F::value x, typename F::value y)
{
    using bits = typename F::bits;
    bits bx = F::to_bits(x), by = F::to_bits(y);
    bits sign = bx & F::sign_mask;
    bits mx = bx & ~F::sign_mask, my = by & ~F::sign_mask;
    if (invalid_operands<F>(mx, my))
        return (x * y) / (x * y);
    if (mx < my)
        return x;
    if (mx == my)
        return sign ? -typename F::value(0) : typename F::value(0);
    return F::from_bits(fmod_magnitude<F>(mx, my) | sign);
}

// remquo: the fmod loop collecting the quotient bits, then the correction
// to the nearest remainder (ties to an even quotient). quo receives the low
// 31 quotient bits with the sign of x/y.
template <typename F>
inline typename F::value remquo_engine(typename F::value x, typename F::value y, int *quo)
{
    using bits = typename F::bits;
    using value = typename F::value;
    bits bx = F::to_bits(x), by = F::to_bits(y);
    bits sign = bx & F::sign_mask;
    bool negative_quotient = ((bx ^ by) & F::sign_mask) != 0;
    bits mx = bx & ~F::sign_mask, my = by & ~F::sign_mask;
    if (invalid_operands<F>(mx, my))
        return (x * y) / (x * y);  // quo not written
    uint32 q = 0;
    bits r;
    if (mx < my) {
        r = mx;
    } else if (mx == my) {
        *quo = negative_quotient ? -1 : 1;
        return sign ? -value(0) : value(0);
    } else {
        bits sx, sy;
        int ix = unpack<F>(mx, sx);
        int iy = unpack<F>(my, sy);
        for (int n = ix - iy; n > 0; --n) {
            if (sx < sy) {
                sx <<= 1;
            } else {
                sx = (sx - sy) << 1;
                ++q;
            }
            q <<= 1;
        }
        if (sx >= sy) {
            sx -= sy;
            ++q;
        }
        if (sx == 0) {
            q &= 0x7FFFFFFFu;
            *quo = negative_quotient ? -int(q) : int(q);
                return sign ? -value(0) : value(0);
        }
        r = pack<F>(sx, iy);
    }
    // Final correction to the nearest remainder, ties to an even quotient.
    value xr = F::from_bits(r);
    value yr = F::from_bits(my);
    value tiny_bound = F::from_bits(bits(2) << F::fraction_bits);  // 2^-1021, 2^-125
    if (yr < tiny_bound) {
        if (xr + xr > yr || (xr + xr == yr && (q & 1))) {
            ++q;
            xr -= yr;
        }
    } else {
        value half = value(0.5) * yr;
        if (xr > half || (xr == half && (q & 1))) {
            ++q;
            xr -= yr;
        }
    }
    q &= 0x7FFFFFFFu;
    *quo = negative_quotient ? -int(q) : int(q);
    return sign ? -xr : xr;
}

// remainder from fmod by 2p: |x| < 2|p| first, then at most two
// subtractions of p.
template <typename F>
inline typename F::value remainder_engine(typename F::value x, typename F::value p,
                                          typename F::bits no_overflow_bound,
                                          typename F::bits tiny_bound)
{
    using bits = typename F::bits;
    using value = typename F::value;
    bits bx = F::to_bits(x), bp = F::to_bits(p);
    bits sign = bx & F::sign_mask;
    bits mx = bx & ~F::sign_mask, mp = bp & ~F::sign_mask;
    if (mx == mp)
        return value(0) * x;  // a zero with the sign of x
    if (mp < no_overflow_bound)
        x = fmod_engine<F>(x, p + p);
    x = F::from_bits(F::to_bits(x) & ~F::sign_mask);
    p = F::from_bits(mp);
    if (mp < tiny_bound) {
        if (x + x > p) {
            x -= p;
            if (x + x >= p)
                x -= p;
        }
    } else {
        value p_half = value(0.5) * p;
        if (x > p_half) {
            x -= p;
            if (x >= p_half)
                x -= p;
        }
    }
    // The result takes the sign of x (a zero result exactly the sign of x).
    if (x == value(0))
        return F::from_bits(sign);
    return F::from_bits(F::to_bits(x) ^ sign);
}

}  // namespace

// ---------------------------------------------------------------------------

KELTO_MATH_EXTERN double fmod(double x, double y) { return fmod_engine<double_format>(x, y); }
KELTO_MATH_EXTERN float fmodf(float x, float y) { return fmod_engine<float_format>(x, y); }

KELTO_MATH_EXTERN double remainder(double x, double p)
{
    uint64 mx = double_bits(x) & 0x7FFFFFFFFFFFFFFFull;
    uint64 mp = double_bits(p) & 0x7FFFFFFFFFFFFFFFull;
    if (mp == 0 || mx >= 0x7FF0000000000000ull || mp > 0x7FF0000000000000ull)
        return (x * p) / (x * p);
    return remainder_engine<double_format>(x, p, 0x7FE0000000000000ull, 0x0020000000000000ull);
}

KELTO_MATH_EXTERN float remainderf(float x, float p)
{
    uint32 mx = float_bits(x) & 0x7FFFFFFFu;
    uint32 mp = float_bits(p) & 0x7FFFFFFFu;
    if (mp == 0)
        return (x * p) / (x * p);
    if (mx >= 0x7F800000u || mp > 0x7F800000u) {
        // In double, rounded to float.
        double dx = x, dp = p;
        return float((dx * dp) / (dx * dp));
    }
    return remainder_engine<float_format>(x, p, 0x7F000000u, 0x01000000u);
}

KELTO_MATH_EXTERN double remquo(double x, double y, int *quo)
{
    return remquo_engine<double_format>(x, y, quo);
}

KELTO_MATH_EXTERN float remquof(float x, float y, int *quo)
{
    return remquo_engine<float_format>(x, y, quo);
}
