// log10 and log10f: log(1 + f) as f - f^2/2 + kernel(f) with the leading
// part f - f^2/2 split into a short head and a tail, each multiplied by a
// split 1/ln10, and k*log10(2) added in two parts. The split keeps the
// rounding of the products out of the result; log10(1) is exactly +0.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

constexpr double ivln10hi = bits(0x3FDBCB7B15200000ull);
constexpr double ivln10lo = bits(0x3DBB9438CA9AADD5ull);
constexpr double log10_2hi = bits(0x3FD34413509F6000ull);
constexpr double log10_2lo = bits(0x3D59FEF311F12B36ull);

constexpr float f_ivln10hi = fbits(0x3EDE6000u);
constexpr float f_ivln10lo = fbits(0xB804EAD9u);
constexpr float f_log10_2hi = fbits(0x3E9A2080u);
constexpr float f_log10_2lo = fbits(0x355427DBu);


}  // namespace

extern "C" double log10(double x)
{
    double special;
    log_split s;
    if (split_log(x, &special, &s)) return special;
    double val_hi = s.hi * ivln10hi;
    double y2 = s.k * log10_2hi;
    double val_lo = s.k * log10_2lo + (s.lo + s.hi) * ivln10lo + s.lo * ivln10hi;
    double w = y2 + val_hi;
    val_lo += (y2 - w) + val_hi;
    return val_lo + w;
}

extern "C" float log10f(float x)
{
    float special;
    log_splitf s;
    if (split_logf(x, &special, &s)) return special;
    float val_hi = s.hi * f_ivln10hi;
    float y2 = s.k * f_log10_2hi;
    float val_lo = s.k * f_log10_2lo + (s.lo + s.hi) * f_ivln10lo + s.lo * f_ivln10hi;
    float w = y2 + val_hi;
    val_lo += (y2 - w) + val_hi;
    return val_lo + w;
}
