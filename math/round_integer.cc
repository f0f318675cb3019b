// Rounding to integers: lrint, llrint (current rounding mode) and lround,
// llround (halfway cases away from zero), in float and double; long is 32
// bits, long long 64.
//
// lrint and llrint run inside an environment bracket: the caller's register
// is saved, the flags and trap enables are cleared for the conversion, and
// afterwards the caller's word comes back with the flags the conversion
// raised added. An invalid conversion reports no inexact.

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

constexpr double two52[2] = {4503599627370496.0, -4503599627370496.0};
constexpr float two23[2] = {8388608.0f, -8388608.0f};

// Every flag bit of the register: the summaries, the sticky flags and the
// invalid-operation details. The invalid summary VX cannot be written
// directly (the processor derives it from the details), so the details are
// saved and restored with it.
constexpr uint32 flag_bits = fpscr_fx | fpscr_sticky | fpscr_vx_details;

// Hold: saves the caller's word and clears flags and enables for the
// conversion. The value x is tied to the access so that no arithmetic on it
// moves before it.
template <typename T> inline uint32 environment_hold(T &x)
{
    uint32 saved = fpscr_read_before(x);
    fpscr_write_after(saved & ~(flag_bits | fpscr_enables), x);
    return saved;
}

// Update: drops inexact when the conversion was invalid, then writes the
// caller's word back with the conversion's flags added.
template <typename T> inline void environment_update(uint32 saved, T &r)
{
    uint32 now = fpscr_read_before(r);
    if (now & fpscr_vx)
        now &= ~fpscr_xx;
    fpscr_write_after(saved | (now & flag_bits), r);
}

// The processor's conversion to a 32-bit integer with truncation: saturated
// (0x7FFFFFFF above, 0x80000000 below and for a NaN), invalid raised when
// out of range.
inline int32 convert_truncating(double x)
{
    double image;
    __asm__ volatile("fctiwz %0,%1" : "=f"(image) : "f"(x));
    return int32(low_word(image));
}

// The value of a 64-bit conversion beyond its range (|x| >= 2^63,
// infinities, NaN), made without arithmetic so that it raises no flag: the
// saturated value of the sign, and the smallest value for a NaN, as the
// processor's own 64-bit conversion gives.
inline int64 convert_64_out_of_range(double x)
{
    if (__isnan(x) || __signbit(x))
        return int64(0x8000000000000000ull);
    return int64(0x7FFFFFFFFFFFFFFFull);
}
inline int64 convert_64_out_of_range(float x) { return convert_64_out_of_range(double(x)); }

}  // namespace

// ---------------------------------------------------------------------------
// lrint, lrintf

KELTO_MATH_EXTERN long lrint(double x)
{
    uint32 saved = environment_hold(x);
    // The conversion and the register accesses are volatile asm statements,
    // which keep their order; the rounding feeds the conversion.
    int32 r = convert_truncating(rint(x));
    double none = 0.0;
    environment_update(saved, none);
    return r;
}

KELTO_MATH_EXTERN long lrintf(float x)
{
    uint32 saved = environment_hold(x);
    int32 r = convert_truncating(double(rintf(x)));
    double none = 0.0;
    environment_update(saved, none);
    return r;
}

// ---------------------------------------------------------------------------
// llrint, llrintf

KELTO_MATH_EXTERN long long llrint(double x)
{
    int32 i0;
    uint32 i1;
    extract_words(i0, i1, x);
    uint32 sx = uint32(i0) >> 31;
    int32 j0 = ((i0 >> 20) & 0x7FF) - 0x3FF;
    if (j0 > 62) {
        // |x| >= 2^63, infinities and NaN: no rounding, no flag
        return convert_64_out_of_range(x);
    }
    uint32 saved = environment_hold(x);
    uint64 result;
    if (j0 < 52) {
        double t = (two52[sx] + x) - two52[sx];
        uint32 th, tl;
        extract_words(th, tl, t);
        int32 tj = int32((th >> 20) & 0x7FFu) - 0x3FF;
        uint32 hs = (th & 0x000FFFFFu) | 0x00100000u;
        if (tj < 0)
            result = 0;
        else if (tj < 20)
            result = hs >> (20 - tj);
        else if (tj == 20)
            result = hs;
        else
            result = (uint64(hs) << (tj - 20)) | (tj < 52 ? tl >> (52 - tj) : 0u);
        environment_update(saved, t);
    } else {
        // 52 <= j0 <= 62: integral, exact
        uint64 hs = (i0 & 0x000FFFFF) | 0x00100000;
        result = (hs << (j0 - 20)) | (uint64(i1) << (j0 - 52));
        environment_update(saved, x);
    }
    return int64(sx ? 0ull - result : result);
}

KELTO_MATH_EXTERN long long llrintf(float x)
{
    int32 i0 = float_bits_signed(x);
    uint32 sx = uint32(i0) >> 31;
    int32 j0 = ((i0 >> 23) & 0xFF) - 0x7F;
    if (j0 > 62)
        return convert_64_out_of_range(x);
    uint32 saved = environment_hold(x);
    uint64 result;
    if (j0 >= 23) {
        result = uint64((uint32(i0) & 0x007FFFFFu) | 0x00800000u) << (j0 - 23);
        environment_update(saved, x);
    } else {
        float t = (two23[sx] + x) - two23[sx];
        uint32 ti = float_bits(t);
        int32 tj = int32((ti >> 23) & 0xFFu) - 0x7F;
        if (tj < 0)
            result = 0;
        else
            result = ((ti & 0x007FFFFFu) | 0x00800000u) >> (23 - tj);
        environment_update(saved, t);
    }
    return int64(sx ? 0ull - result : result);
}

// ---------------------------------------------------------------------------
// lround, lroundf, llround, llroundf

KELTO_MATH_EXTERN long lround(double x)
{
    int32 i0;
    uint32 i1;
    extract_words(i0, i1, x);
    int32 sign = i0 < 0 ? -1 : 1;
    int32 j0 = ((i0 >> 20) & 0x7FF) - 0x3FF;
    uint32 h = (uint32(i0) & 0x000FFFFFu) | 0x00100000u;
    uint32 result;
    if (j0 < 20) {
        if (j0 < 0)
            return j0 == -1 ? sign : 0;
        result = (h + (0x00080000u >> j0)) >> (20 - j0);
    } else if (j0 <= 30) {
        uint32 t = i1 + (0x80000000u >> (j0 - 20));
        if (t < i1)
            h += 1;
        result = h << (j0 - 20);
        if (j0 > 20)
            result |= t >> (52 - j0);
    } else {
        // |x| >= 2^31, infinities, NaN: invalid, then the saturating
        // conversion
        fpscr_raise_invalid_soft();
        return convert_truncating(x);
    }
    return long(int32(sign < 0 ? 0u - result : result));
}

KELTO_MATH_EXTERN long lroundf(float x)
{
    int32 i = float_bits_signed(x);
    int32 sign = i < 0 ? -1 : 1;
    int32 j0 = ((i >> 23) & 0xFF) - 0x7F;
    uint32 sig = (uint32(i) & 0x007FFFFFu) | 0x00800000u;
    uint32 result;
    if (j0 < 0)
        return j0 == -1 ? sign : 0;
    if (j0 <= 22)
        result = (sig + (0x00400000u >> j0)) >> (23 - j0);
    else if (j0 <= 30)
        result = sig << (j0 - 23);
    else {
        fpscr_raise_invalid_soft();
        return convert_truncating(double(x));
    }
    return long(int32(sign < 0 ? 0u - result : result));
}

KELTO_MATH_EXTERN long long llround(double x)
{
    int32 i0;
    uint32 i1;
    extract_words(i0, i1, x);
    int64 sign = i0 < 0 ? -1 : 1;
    int32 j0 = ((i0 >> 20) & 0x7FF) - 0x3FF;
    uint32 h = (uint32(i0) & 0x000FFFFFu) | 0x00100000u;
    uint64 result;
    if (j0 < 20) {
        if (j0 < 0)
            return j0 == -1 ? sign : 0;
        result = (h + (0x00080000u >> j0)) >> (20 - j0);
    } else if (j0 <= 51) {
        uint32 t = i1 + (0x80000000u >> (j0 - 20));
        if (t < i1)
            h += 1;  // the half carries into the high word
        result = uint64(h) << (j0 - 20);
        if (j0 > 20)
            result |= t >> (52 - j0);
    } else if (j0 <= 62) {
        result = ((uint64(h) << 32) | i1) << (j0 - 52);
    } else {
        fpscr_raise_invalid_soft();
        return convert_64_out_of_range(x);
    }
    return int64(sign < 0 ? 0ull - result : result);
}

KELTO_MATH_EXTERN long long llroundf(float x)
{
    int32 i = float_bits_signed(x);
    int64 sign = i < 0 ? -1 : 1;
    int32 j0 = ((i >> 23) & 0xFF) - 0x7F;
    uint32 sig = (uint32(i) & 0x007FFFFFu) | 0x00800000u;
    uint64 result;
    if (j0 < 0)
        return j0 == -1 ? sign : 0;
    if (j0 <= 22)
        result = (sig + (0x00400000u >> j0)) >> (23 - j0);
    else if (j0 <= 62)
        result = uint64(sig) << (j0 - 23);
    else {
        fpscr_raise_invalid_soft();
        return convert_64_out_of_range(x);
    }
    return int64(sign < 0 ? 0ull - result : result);
}
