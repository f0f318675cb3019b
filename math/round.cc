// Rounding to integral values returned as floating-point values: ceil,
// floor, trunc, round, roundeven, rint and nearbyint, in float and double
// (the long double forms are the double functions, roundevenl aside).
//
// They work on the bit pattern. Where the value changes, a comparison of
// huge + x with zero (always true for the values that reach it) raises the
// inexact flag as the arithmetic would.

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

constinit volatile double huge = 1.0e300;
constinit volatile float huge_f = 1.0e30f;

// The rounding pairs, indexed by the sign bit.
constexpr double two52[2] = {4503599627370496.0, -4503599627370496.0};
constexpr float two23[2] = {8388608.0f, -8388608.0f};

enum class direction { up, down, toward_zero };

// ceil, floor and trunc of a double: one engine, three directions.
inline double round_double(double x, direction dir)
{
    int32 i0;
    uint32 i1;
    extract_words(i0, i1, x);
    int32 j0 = ((i0 >> 20) & 0x7FF) - 0x3FF;
    // The value moves away from zero when rounding up a positive value or
    // down a negative one.
    bool away = (dir == direction::up && i0 > 0) || (dir == direction::down && i0 < 0);
    if (j0 < 20) {
        if (j0 < 0) {
            // |x| < 1
            if (huge + x > 0.0) {
                if (dir == direction::up) {
                    if (i0 < 0) {
                        i0 = int32(0x80000000u);
                        i1 = 0;
                    } else if ((i0 | int32(i1)) != 0) {
                        i0 = 0x3FF00000;
                        i1 = 0;
                    }
                } else if (dir == direction::down) {
                    if (i0 >= 0) {
                        i0 = 0;
                        i1 = 0;
                    } else if (((i0 & 0x7FFFFFFF) | int32(i1)) != 0) {
                        i0 = int32(0xBFF00000u);
                        i1 = 0;
                    }
                } else {
                    i0 &= int32(0x80000000u);
                    i1 = 0;
                }
            }
        } else {
            uint32 m = 0x000FFFFFu >> j0;
            if (((uint32(i0) & m) | i1) == 0)
                return x;  // integral
            if (huge + x > 0.0) {
                if (away)
                    i0 += 0x00100000 >> j0;
                i0 = int32(uint32(i0) & ~m);
                i1 = 0;
            }
        }
    } else if (j0 > 51) {
        if (j0 == 0x400)
            return x + x;  // infinity or NaN
        return x;          // integral
    } else {
        uint32 m = 0xFFFFFFFFu >> (j0 - 20);
        if ((i1 & m) == 0)
            return x;
        if (huge + x > 0.0) {
            if (away) {
                if (j0 == 20) {
                    i0 += 1;
                } else {
                    uint32 j = i1 + (1u << (52 - j0));
                    if (j < i1)
                        i0 += 1;  // carry into the high word
                    i1 = j;
                }
            }
            i1 &= ~m;
        }
    }
    return double_from_words(uint32(i0), i1);
}

inline float round_float(float x, direction dir)
{
    int32 i0 = float_bits_signed(x);
    int32 j0 = ((i0 >> 23) & 0xFF) - 0x7F;
    bool away = (dir == direction::up && i0 > 0) || (dir == direction::down && i0 < 0);
    if (j0 < 23) {
        if (j0 < 0) {
            if (huge_f + x > 0.0f) {
                if (dir == direction::up) {
                    if (i0 < 0)
                        i0 = int32(0x80000000u);
                    else if (i0 != 0)
                        i0 = 0x3F800000;
                } else if (dir == direction::down) {
                    if (i0 >= 0)
                        i0 = 0;
                    else if ((i0 & 0x7FFFFFFF) != 0)
                        i0 = int32(0xBF800000u);
                } else {
                    i0 &= int32(0x80000000u);
                }
            }
        } else {
            uint32 m = 0x007FFFFFu >> j0;
            if ((uint32(i0) & m) == 0)
                return x;
            if (huge_f + x > 0.0f) {
                if (away)
                    i0 += 0x00800000 >> j0;
                i0 = int32(uint32(i0) & ~m);
            }
        }
    } else {
        if (j0 == 0x80)
            return x + x;
        return x;
    }
    return float_from_bits(uint32(i0));
}

}  // namespace

// ---------------------------------------------------------------------------
// ceil, floor, trunc

KELTO_MATH_EXTERN double ceil(double x) { return round_double(x, direction::up); }
KELTO_MATH_EXTERN double floor(double x) { return round_double(x, direction::down); }
KELTO_MATH_EXTERN double trunc(double x) { return round_double(x, direction::toward_zero); }
KELTO_MATH_EXTERN float ceilf(float x) { return round_float(x, direction::up); }
KELTO_MATH_EXTERN float floorf(float x) { return round_float(x, direction::down); }
KELTO_MATH_EXTERN float truncf(float x) { return round_float(x, direction::toward_zero); }

// ---------------------------------------------------------------------------
// round: halfway cases away from zero

KELTO_MATH_EXTERN double round(double x)
{
    if ((high_word(x) & 0x7FFFFFFFu) == 0x7FF00000u)
        return x + x;
    double t;
    if ((high_word(x) & 0x80000000u) == 0) {
        t = floor(x);
        if (t - x <= -0.5)
            t += 1.0;
        return t;
    }
    t = floor(-x);
    if (t + x <= -0.5)
        t += 1.0;
    return -t;
}

KELTO_MATH_EXTERN float roundf(float x)
{
    if (!__isfinitef(x))
        return x;
    float t;
    if (x >= 0.0f) {
        t = floorf(x);
        if (t - x <= -0.5f)
            t += 1.0f;
        return t;
    }
    t = floorf(-x);
    if (t + x <= -0.5f)
        t += 1.0f;
    return -t;
}

// ---------------------------------------------------------------------------
// roundeven: halfway cases to even, on the integer bits alone (no flag)

KELTO_MATH_EXTERN double roundeven(double x)
{
    uint64 b = double_bits(x);
    uint32 e = uint32(b >> 52) & 0x7FFu;
    if (e > 1074)
        return e == 0x7FF ? x + x : x;
    if (e <= 1022) {
        uint64 sign = b & 0x8000000000000000ull;
        uint64 mag = b & 0x7FFFFFFFFFFFFFFFull;
        if (e == 1022 && mag > 0x3FE0000000000000ull)
            return double_from_bits(sign | 0x3FF0000000000000ull);
        return double_from_bits(sign);
    }
    uint32 f = 1075 - e;  // fraction bits below the units bit
    uint64 half = 1ull << (f - 1);
    uint64 one = 1ull << f;
    if ((b & ((half - 1) | one)) != 0)
        b += half;
    b &= ~(one - 1);
    return double_from_bits(b);
}

KELTO_MATH_EXTERN float roundevenf(float x)
{
    uint32 b = float_bits(x);
    uint32 e = (b >> 23) & 0xFFu;
    if (e > 149)
        return e == 0xFF ? x + x : x;
    if (e <= 126) {
        uint32 sign = b & 0x80000000u;
        if (e == 126 && (b & 0x7FFFFFFFu) > 0x3F000000u)
            return float_from_bits(sign | 0x3F800000u);
        return float_from_bits(sign);
    }
    uint32 f = 150 - e;
    uint32 half = 1u << (f - 1);
    uint32 one = 1u << f;
    if ((b & ((half - 1) | one)) != 0)
        b += half;
    b &= ~(one - 1);
    return float_from_bits(b);
}

KELTO_MATH_EXTERN long double roundevenl(long double x) { return roundeven(double(x)); }

// ---------------------------------------------------------------------------
// rint: in the current rounding mode, inexact when the value changes. Adding
// and subtracting 2^52 (2^23) with the sign of x makes the processor round;
// the bits below the rounding position are first reduced to a guard and a
// sticky bit so the one addition cannot round twice.

KELTO_MATH_EXTERN double rint(double x)
{
    int32 i0;
    uint32 i1;
    extract_words(i0, i1, x);
    uint32 sx = uint32(i0) >> 31;
    int32 j0 = ((i0 >> 20) & 0x7FF) - 0x3FF;
    if (j0 < 20) {
        if (j0 < 0) {
            if (((i0 & 0x7FFFFFFF) | int32(i1)) == 0)
                return x;  // +-0
            uint32 sticky = ((uint32(i0) & 0x000FFFFFu) | i1) != 0 ? 0x00080000u : 0u;
            i0 = int32((uint32(i0) & 0xFFFE0000u) | sticky);
            x = double_from_words(uint32(i0), i1);
            double w = two52[sx] + x;
            double t = w - two52[sx];
            return with_high_word(t, (high_word(t) & 0x7FFFFFFFu) | (sx << 31));
        }
        uint32 m = 0x000FFFFFu >> j0;
        if (((uint32(i0) & m) | i1) == 0)
            return x;
        m >>= 1;
        if (((uint32(i0) & m) | i1) != 0) {
            if (j0 == 19)
                i1 = 0x40000000u;
            else if (j0 == 18)
                i1 = 0x80000000u;
            else
                i0 = int32((uint32(i0) & ~m) | (0x00020000u >> j0));
        }
    } else if (j0 > 51) {
        if (j0 == 0x400)
            return x + x;
        return x;
    } else {
        uint32 m = 0xFFFFFFFFu >> (j0 - 20);
        if ((i1 & m) == 0)
            return x;
        m >>= 1;
        if ((i1 & m) != 0)
            i1 = (i1 & ~m) | (0x40000000u >> (j0 - 20));
    }
    x = double_from_words(uint32(i0), i1);
    double w = two52[sx] + x;
    return w - two52[sx];
}

KELTO_MATH_EXTERN float rintf(float x)
{
    int32 i0 = float_bits_signed(x);
    uint32 sx = uint32(i0) >> 31;
    int32 j0 = ((i0 >> 23) & 0xFF) - 0x7F;
    if (j0 > 22)
        return j0 == 0x80 ? x + x : x;
    if (j0 < 0) {
        if ((i0 & 0x7FFFFFFF) == 0)
            return x;
        float w = two23[sx] + x;
        float t = w - two23[sx];
        return float_from_bits((float_bits(t) & 0x7FFFFFFFu) | (sx << 31));
    }
    float w = two23[sx] + x;
    return w - two23[sx];
}

// ---------------------------------------------------------------------------
// nearbyint: rint with the whole register put back afterwards, so no flag
// raised by the rounding survives.

KELTO_MATH_EXTERN double nearbyint(double x)
{
    uint32 saved = fpscr_read_before(x);
    double r = rint(x);
    fpscr_write_after(saved, r);
    return r;
}

KELTO_MATH_EXTERN float nearbyintf(float x)
{
    uint32 saved = fpscr_read_before(x);
    float r = rintf(x);
    fpscr_write_after(saved, r);
    return r;
}
