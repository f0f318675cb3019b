// log2 and log2f: the same split evaluation as log10, with a split 1/ln2
// and the integer k added exactly, so powers of two give exact integers.
// log2l is the double logarithm divided by ln2.

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

constexpr double two54 = bits(0x4350000000000000ull);
constexpr double ivln2hi = bits(0x3FF7154765200000ull);
constexpr double ivln2lo = bits(0x3DE705FC2EEFA200ull);
constexpr double ln2 = bits(0x3FE62E42FEFA39EFull);

constexpr float f_two25 = 33554432.0f;
constexpr float f_ivln2hi = fbits(0x3FB8B000u);
constexpr float f_ivln2lo = fbits(0xB9389AD4u);

constinit volatile double zero = 0.0;
constinit volatile float f_zero = 0.0f;

}  // namespace

extern "C" double log2(double x)
{
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    int k = 0;
    if (hx < 0x00100000) {
        if (((uint32(hx) & 0x7FFFFFFFu) | lx) == 0)
            return -two54 / zero;
        if (hx < 0)
            return (x - x) / zero;
        k -= 54;
        x *= two54;
        hx = high_word_signed(x);
    }
    if (hx >= 0x7FF00000)
        return x + x;
    if (hx == 0x3FF00000 && lx == 0)
        return 0.0;
    k += (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    int32 i = (hx + 0x95F64) & 0x100000;
    x = with_high_word(x, uint32(hx) | (uint32(i) ^ 0x3FF00000u));
    k += i >> 20;
    double y = k;
    double f = x - 1.0;
    double hfsq = 0.5 * f * f;
    double r = log1p_kernel(f);

    double hi = clear_low_word(f - hfsq);
    double lo = (f - hi) - hfsq + r;
    double val_hi = hi * ivln2hi;
    double val_lo = (lo + hi) * ivln2lo + lo * ivln2hi;
    double w = y + val_hi;
    val_lo += (y - w) + val_hi;
    return val_lo + w;
}

extern "C" float log2f(float x)
{
    int32 ix = float_bits_signed(x);
    int k = 0;
    if (ix < 0x00800000) {
        if ((uint32(ix) & 0x7FFFFFFFu) == 0)
            return -f_two25 / f_zero;
        if (ix < 0)
            return (x - x) / f_zero;
        k -= 25;
        x *= f_two25;
        ix = float_bits_signed(x);
    }
    if (ix >= 0x7F800000)
        return x + x;
    if (ix == 0x3F800000)
        return 0.0f;
    k += (ix >> 23) - 127;
    ix &= 0x007FFFFF;
    int32 i = (ix + (0x95F64 << 3)) & 0x800000;
    x = float_from_bits(uint32(ix) | (uint32(i) ^ 0x3F800000u));
    k += i >> 23;
    float y = float(k);
    float f = x - 1.0f;
    float hfsq = 0.5f * f * f;
    float r = log1p_kernelf(f);

    float hi = clear_low_12(f - hfsq);
    float lo = (f - hi) - hfsq + r;
    float val_hi = hi * f_ivln2hi;
    float val_lo = (lo + hi) * f_ivln2lo + lo * f_ivln2hi;
    float w = y + val_hi;
    val_lo += (y - w) + val_hi;
    return val_lo + w;
}

extern "C" long double log2l(long double x)
{
    return log(double(x)) / ln2;
}
