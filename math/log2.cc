// log2 and log2f: the same split evaluation as log10, with a split 1/ln2
// and the integer k added exactly, so powers of two give exact integers.
// log2l is the double logarithm divided by ln2.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

constexpr double ivln2hi = bits(0x3FF7154765200000ull);
constexpr double ivln2lo = bits(0x3DE705FC2EEFA200ull);
constexpr double ln2 = bits(0x3FE62E42FEFA39EFull);

constexpr float f_ivln2hi = fbits(0x3FB8B000u);
constexpr float f_ivln2lo = fbits(0xB9389AD4u);


}  // namespace

extern "C" double log2(double x)
{
    double special;
    log_split s;
    if (split_log(x, &special, &s)) return special;
    double val_hi = s.hi * ivln2hi;
    double val_lo = (s.lo + s.hi) * ivln2lo + s.lo * ivln2hi;
    double w = s.k + val_hi;
    val_lo += (s.k - w) + val_hi;
    return val_lo + w;
}

extern "C" float log2f(float x)
{
    float special;
    log_splitf s;
    if (split_logf(x, &special, &s)) return special;
    float val_hi = s.hi * f_ivln2hi;
    float val_lo = (s.lo + s.hi) * f_ivln2lo + s.lo * f_ivln2hi;
    float w = s.k + val_hi;
    val_lo += (s.k - w) + val_hi;
    return val_lo + w;
}

extern "C" long double log2l(long double x)
{
    return log(double(x)) / ln2;
}
