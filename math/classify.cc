// Classification of floating-point values, the sign bit, the NaN builders
// and the mathematics words of the program's record. Everything here works
// on bit patterns only: no floating-point arithmetic, so no exception flag
// is ever raised, and errno is never touched.

#include <ieeefp.h>
#include <kelto/library.h>
#include <math.h>

#include "ground/context.h"
#include "math/math_internal.h"

// <math.h> makes `signgam` a macro over the program's variable; here the
// name is the context's field.
#undef signgam

using namespace kelto::math;

namespace {

// Exponent and fraction of a double, as the tests below need them.
struct double_parts {
    uint32 exponent;     // biased, 0 to 2047
    bool fraction_zero;  // all 52 fraction bits clear
};

inline double_parts split(double x)
{
    uint32 hi, lo;
    extract_words(hi, lo, x);
    return {(hi >> 20) & 0x7FFu, ((hi & 0x000FFFFFu) | lo) == 0};
}

inline int classify_double(double x)
{
    double_parts p = split(x);
    if (p.exponent == 0x7FF)
        return p.fraction_zero ? fp_infinite : fp_nan;
    if (p.exponent != 0)
        return fp_normal;
    return p.fraction_zero ? fp_zero : fp_subnormal;
}

inline int classify_float(float x)
{
    uint32 i = float_bits(x);
    uint32 e = (i >> 23) & 0xFFu;
    uint32 f = i & 0x007FFFFFu;
    if (e == 0xFF)
        return f == 0 ? fp_infinite : fp_nan;
    if (e != 0)
        return fp_normal;
    return f == 0 ? fp_zero : fp_subnormal;
}

// A hexadecimal digit's value, or -1.
inline int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Skips an optional "0x" or "0X" and returns the start and length of the run
// of hexadecimal digits that follows.
inline const char *payload_digits(const char *s, uint32 &count)
{
    count = 0;
    if (s == nullptr)
        return s;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s += 2;
    while (hex_value(s[count]) >= 0)
        ++count;
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The library constructor of the mathematics words.

KELTO_MATH_EXTERN void __math_context_init(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx == nullptr)
        return;
    ctx->float_inf = 0x7F800000u;
    ctx->float_nan = 0x7FC00001u;
}

KELTO_MATH_EXTERN int *__signgam(void)
{
    runtime_context *ctx = get_runtime_context();
    return ctx == nullptr ? nullptr : &ctx->signgam;
}

// ---------------------------------------------------------------------------
// fpclassify

KELTO_MATH_EXTERN int __fpclassifyf(float x) { return classify_float(x); }
KELTO_MATH_EXTERN int __fpclassifyd(double x) { return classify_double(x); }
KELTO_MATH_EXTERN int __fpclassifyl(long double x) { return classify_double(double(x)); }

// ---------------------------------------------------------------------------
// signbit

KELTO_MATH_EXTERN int __signbitf(float x) { return int(float_bits(x) >> 31); }
KELTO_MATH_EXTERN int __signbit(double x) { return int(high_word(x) >> 31); }
KELTO_MATH_EXTERN int __signbitl(long double x) { return int(high_word(double(x)) >> 31); }

// ---------------------------------------------------------------------------
// isnan, isinf, isnormal, isfinite

KELTO_MATH_EXTERN int __isnan(double x)
{
    double_parts p = split(x);
    return p.exponent == 0x7FF && !p.fraction_zero;
}
KELTO_MATH_EXTERN int __isnanf(float x) { return (float_bits(x) & 0x7FFFFFFFu) > 0x7F800000u; }
KELTO_MATH_EXTERN int __isnanl(long double x) { return __isnan(double(x)); }

KELTO_MATH_EXTERN int __isinf(double x)
{
    double_parts p = split(x);
    return p.exponent == 0x7FF && p.fraction_zero;
}
KELTO_MATH_EXTERN int __isinff(float x) { return (float_bits(x) & 0x7FFFFFFFu) == 0x7F800000u; }
KELTO_MATH_EXTERN int __isinfl(long double x) { return __isinf(double(x)); }

KELTO_MATH_EXTERN int __isnormal(double x)
{
    uint32 e = split(x).exponent;
    return e != 0 && e != 0x7FF;
}
KELTO_MATH_EXTERN int __isnormalf(float x)
{
    uint32 e = (float_bits(x) >> 23) & 0xFFu;
    return e != 0 && e != 0xFF;
}
KELTO_MATH_EXTERN int __isnormall(long double x) { return __isnormal(double(x)); }

KELTO_MATH_EXTERN int __isfinite(double x) { return split(x).exponent != 0x7FF; }
KELTO_MATH_EXTERN int __isfinitef(float x) { return ((float_bits(x) >> 23) & 0xFFu) != 0xFF; }
KELTO_MATH_EXTERN int __isfinitel(long double x) { return __isfinite(double(x)); }

// The BSD predicate: the high word alone decides.
KELTO_MATH_EXTERN int finite(double x) { return (high_word(x) & 0x7FFFFFFFu) < 0x7FF00000u; }

// ---------------------------------------------------------------------------
// nan and nanf: a quiet NaN whose payload comes from the hexadecimal digits
// of the text. Digit k counted from the end lands at bits 28 - 4k (modulo 32)
// of the low word for k below 8, of the high word for k from 8 to 15.

KELTO_MATH_EXTERN double nan(const char *tag)
{
    uint32 count;
    const char *digits = payload_digits(tag, count);
    uint32 hi = 0, lo = 0;
    uint32 used = count < 16 ? count : 16;
    for (uint32 k = 0; k < used; ++k) {
        uint32 v = uint32(hex_value(digits[count - 1 - k]));
        if (k < 8)
            lo |= v << (28 - 4 * k);
        else
            hi |= v << (28 - 4 * (k - 8));
    }
    return double_from_words(hi | 0x7FF80000u, lo);
}

KELTO_MATH_EXTERN float nanf(const char *tag)
{
    uint32 count;
    const char *digits = payload_digits(tag, count);
    uint32 word = 0;
    uint32 used = count < 8 ? count : 8;
    for (uint32 k = 0; k < used; ++k)
        word |= uint32(hex_value(digits[count - 1 - k])) << (28 - 4 * k);
    return float_from_bits(word | 0x7FC00000u);
}
