// exp2 and exp2f, table driven: x = k + i/N + z with |z| <= 1/(2N), then
// 2^x = 2^k * 2^(i/N) * 2^z with 2^(i/N) from the table and 2^z from a short
// polynomial. exp2 uses N = 256 and Gal's accurate table (each entry exact
// to 2^-64 at a point shifted by a tiny eps_i, which is taken off z);
// exp2f uses N = 16 and plain nearest doubles, evaluated in double.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

constexpr double redux = bits(0x42B8000000000000ull);  // 1.5 * 2^52 / 256
constexpr double two1023 = bits(0x7FE0000000000000ull);
constexpr double P1 = bits(0x3FE62E42FEFA39EFull);  // ln2
constexpr double P2 = bits(0x3FCEBFBDFF82C575ull);
constexpr double P3 = bits(0x3FAC6B08D704A0A6ull);
constexpr double P4 = bits(0x3F83B2AB88F70400ull);
constexpr double P5 = bits(0x3F55D88003875C74ull);

constinit volatile double two1000 = bits(0x7E70000000000000ull);    // 2^1000
constinit volatile double twom1000 = bits(0x0170000000000000ull);   // 2^-1000

constexpr float f_redux = 786432.0f;  // 1.5 * 2^23 / 16
constexpr double f_P1 = double(fbits(0x3F317218u));
constexpr double f_P2 = double(fbits(0x3E75FDF0u));
constexpr double f_P3 = double(fbits(0x3D6359A4u));
constexpr double f_P4 = double(fbits(0x3C1D964Eu));
// The word of f_redux; the table index and power of two sit in the low bits
// of the word of x + f_redux.
constexpr int32 f_redux_word = 0x49400000;

constinit volatile float f_two100 = fbits(0x71800000u);    // 2^100
constinit volatile float f_twom100 = fbits(0x0D800000u);   // 2^-100

}  // namespace

extern "C" double exp2(double x)
{
    int32 hx = high_word_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x40900000) {  // |x| >= 1024
        if (ix >= 0x7FF00000) {
            if (((ix & 0xFFFFF) | low_word(x)) != 0 || hx >= 0)
                return x + x;  // NaN or +infinity
            return 0.0;        // -infinity
        }
        if (x >= 1024.0)
            return two1000 * two1000;
        if (x <= -1075.0)
            return twom1000 * twom1000;
    } else if (ix < 0x3C900000) {  // |x| < 2^-54
        return 1.0 + x;
    }

    // x rounded to a multiple of 1/256: its 256ths sit in the low word.
    double t = x + redux;
    int32 i0 = int32(low_word(t));
    t -= redux;
    double z = x - t;

    i0 += 128;
    int k = i0 >> 8;
    int i = i0 & 255;

    double T = exp2_accurate[2 * i];
    z -= exp2_accurate[2 * i + 1];
    double r = T + T * z * (P1 + z * (P2 + z * (P3 + z * (P4 + z * P5))));

    if (k >= -1021) {
        if (k == 1024)
            return r * 2.0 * two1023;
        return r * pow2_double(k);
    }
    return r * pow2_double(k + 1000) * twom1000;
}

extern "C" float exp2f(float x)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x43000000) {  // |x| >= 128
        if (ix >= 0x7F800000) {
            if ((ix & 0x7FFFFF) != 0 || hx >= 0)
                return x + x;
            return 0.0f;
        }
        if (x >= 128.0f)
            return f_two100 * f_two100;
        if (x <= -150.0f)
            return f_twom100 * f_twom100;
    } else if (ix <= 0x33000000) {  // |x| <= 2^-25
        return 1.0f + x;
    }

    float t = x + f_redux;
    int32 i0 = float_bits_signed(t) + 8;
    int k = (i0 >> 4) - (f_redux_word >> 4);
    int i = i0 & 15;
    t -= f_redux;
    float z = x - t;

    double dz = z;
    double T = exp2f_table[i];
    double u = T * dz;
    double z2 = dz * dz;
    double r = T + u * (f_P1 + dz * f_P2) + u * z2 * (f_P3 + dz * f_P4);
    return float(r * pow2_double(k));
}
