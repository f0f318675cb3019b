// exp and expf: x = k*ln2 + r with |r| <= ln2/2 (ln2 split so that k*ln2_hi
// is exact), e^r from a rational correction of r, then scaling by 2^k built
// in the exponent field.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

// Indexed by the sign bit of x. The low 21 bits of ln2HI are zero and k needs at most 11 bits, so
// t * ln2HI[0] is exact.
constexpr double ln2HI[2] = {bits(0x3FE62E42FEE00000ull), bits(0xBFE62E42FEE00000ull)};
constexpr double ln2LO[2] = {bits(0x3DEA39EF35793C76ull), bits(0xBDEA39EF35793C76ull)};
constexpr double halF[2] = {0.5, -0.5};
constexpr double invln2 = bits(0x3FF71547652B82FEull);
constexpr double o_threshold = bits(0x40862E42FEFA39EFull);
constexpr double u_threshold = bits(0xC0874910D52D3051ull);
constexpr double e_value = bits(0x4005BF0A8B145769ull);
constexpr double two1023 = bits(0x7FE0000000000000ull);

constexpr double P1 = bits(0x3FC555555555553Eull);
constexpr double P2 = bits(0xBF66C16C16BEBD93ull);
constexpr double P3 = bits(0x3F11566AAF25DE2Cull);
constexpr double P4 = bits(0xBEBBBD41C5D26BF1ull);
constexpr double P5 = bits(0x3E66376972BEA4D0ull);

// Read at each use so that the overflowing and underflowing products are
// computed at run time and raise their flags.
constinit volatile double huge = bits(0x7E37E43C8800759Cull);       // 1e300
constinit volatile double twom1000 = bits(0x0170000000000000ull);   // 2^-1000

constexpr float f_ln2HI[2] = {fbits(0x3F317200u), fbits(0xBF317200u)};
constexpr float f_ln2LO[2] = {fbits(0x35BFBE8Eu), fbits(0xB5BFBE8Eu)};
constexpr float f_halF[2] = {0.5f, -0.5f};
constexpr float f_invln2 = fbits(0x3FB8AA3Bu);
constexpr float f_o_threshold = fbits(0x42B17180u);
constexpr float f_u_threshold = fbits(0xC2CFF1B5u);
constexpr float f_two127 = fbits(0x7F000000u);
constexpr float f_P1 = fbits(0x3E2AAA8Fu);
constexpr float f_P2 = fbits(0xBB355215u);

constinit volatile float f_huge = fbits(0x7149F2CAu);      // 1e30
constinit volatile float f_twom100 = fbits(0x0D800000u);   // 2^-100

}  // namespace

extern "C" double exp(double x)
{
    int32 hx = high_word_signed(x);
    int xsb = int(uint32(hx) >> 31);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    // Only the high word is tested, so arguments just below the overflow limit, and negative ones
    // down to u_threshold, pass both comparisons and take the normal path.
    if (ix >= 0x40862E42) {  // |x| >= 709.78
        if (ix >= 0x7FF00000) {
            // A NaN may have its only set fraction bits in the low word, so both words are needed
            // to tell it from infinity.
            if (((ix & 0xFFFFF) | low_word(x)) != 0)
                return x + x;  // NaN
            return xsb == 0 ? x : 0.0;
        }
        if (x > o_threshold)
            return huge * huge;
        if (x < u_threshold)
            return twom1000 * twom1000;
    }

    double hi = 0.0, lo = 0.0;
    int k;
    if (ix > 0x3FD62E42) {  // |x| > ln2/2
        if (x == 1.0)
            return e_value;
        if (ix < 0x3FF0A2B2) {  // |x| < 1.5 ln2
            // Here k is 1 or -1, so the signed table entry replaces the multiplication: for x =
            // -1, hi = x + ln2 and k = 1 - 1 - 1 = -1.
            hi = x - ln2HI[xsb];
            lo = ln2LO[xsb];
            k = 1 - xsb - xsb;
        } else {
            // Adding a half with the sign of x makes the truncating cast round to nearest: x = 10
            // gives 14.43 + 0.5, so k = 14 and r is about 0.296.
            k = int32(invln2 * x + halF[xsb]);
            double t = k;
            hi = x - t * ln2HI[0];
            lo = t * ln2LO[0];
        }
        x = hi - lo;
    } else if (ix < 0x3E300000) {  // |x| < 2^-28
        return 1.0 + x;
    } else {
        k = 0;
    }

    double t = x * x;
    // e^r = 1 + r + r*c/(2 - c). For r = 0.1, c is about 0.09833 and the quotient 0.005171, giving
    // 1.105171.
    double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0)
        return 1.0 - ((x * c) / (c - 2.0) - x);
    // The same formula with r written as hi - lo, which keeps the bits lost when x was rounded.
    double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    if (k >= -1021) {
        // 2^1024 is not a finite double. For x = 709.7, k is 1024 and y about 0.92, so doubling y
        // first keeps the product finite.
        if (k == 1024)
            return y * 2.0 * two1023;
        return y * pow2_double(k);
    }
    // The result may be subnormal. The first factor stays in the normal range, so only the last
    // product can lose bits.
    return y * pow2_double(k + 1000) * twom1000;
}

extern "C" float expf(float x)
{
    int32 hx = float_bits_signed(x);
    int xsb = int(uint32(hx) >> 31);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x42B17218) {  // |x| >= 88.72
        if (ix > 0x7F800000)
            return x + x;
        if (ix == 0x7F800000)
            return xsb == 0 ? x : 0.0f;
        // Any positive x that reaches this test exceeds the threshold; negative ones down to
        // f_u_threshold go on to the reduction.
        if (x > f_o_threshold)
            return f_huge * f_huge;
        if (x < f_u_threshold)
            return f_twom100 * f_twom100;
    }

    float hi = 0.0f, lo = 0.0f;
    int k;
    if (ix > 0x3EB17218) {  // |x| > ln2/2
        if (ix < 0x3F851592) {  // |x| < 1.5 ln2
            hi = x - f_ln2HI[xsb];
            lo = f_ln2LO[xsb];
            k = 1 - xsb - xsb;
        } else {
            k = int32(f_invln2 * x + f_halF[xsb]);
            float t = float(k);
            hi = x - t * f_ln2HI[0];
            lo = t * f_ln2LO[0];
        }
        x = hi - lo;
    } else if (ix < 0x39000000) {  // |x| < 2^-14
        return 1.0f + x;
    } else {
        k = 0;
    }

    float t = x * x;
    float c = x - t * (f_P1 + t * f_P2);
    if (k == 0)
        return 1.0f - ((x * c) / (c - 2.0f) - x);
    float y = 1.0f - ((lo - (x * c) / (2.0f - c)) - hi);
    // Below -125 the scaling is again split, here by 2^100, so that a subnormal result is rounded
    // once.
    if (k >= -125) {
        if (k == 128)
            return y * 2.0f * f_two127;
        return y * pow2_float(k);
    }
    return y * pow2_float(k + 100) * f_twom100;
}
