// pow and powf. Special operands are settled first by exact tests on the
// bit patterns. In general x^y = 2^(y*log2|x|): log2|x| is formed in extra
// precision as a head t1 (with a short significand) and a tail t2, y is
// split likewise, and the product, kept as p_h + p_l, goes through an
// exp-style kernel for 2^z; the integer part of z is added to the exponent
// at the end (through scalbn when the result is subnormal).

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }
constexpr float fbits(uint32 u) { return __builtin_bit_cast(float, u); }

// k picks one entry from bp, dp_h and dp_l together: the significand is compared with 1 or 1.5,
// and log2 of that point is added back as dp_h + dp_l. The three arrays must stay in step.
constexpr double bp[2] = {1.0, 1.5};
constexpr double dp_h[2] = {0.0, bits(0x3FE2B80340000000ull)};  // log2(1.5) head
constexpr double dp_l[2] = {0.0, bits(0x3E4CFDEB43CFD006ull)};  // log2(1.5) tail
constexpr double two53 = bits(0x4340000000000000ull);
constexpr double L1 = bits(0x3FE3333333333303ull);
constexpr double L2 = bits(0x3FDB6DB6DB6FABFFull);
constexpr double L3 = bits(0x3FD55555518F264Dull);
constexpr double L4 = bits(0x3FD17460A91D4101ull);
constexpr double L5 = bits(0x3FCD864A93C9DB65ull);
constexpr double L6 = bits(0x3FCA7E284A454EEFull);
constexpr double P1 = bits(0x3FC555555555553Eull);
constexpr double P2 = bits(0xBF66C16C16BEBD93ull);
constexpr double P3 = bits(0x3F11566AAF25DE2Cull);
constexpr double P4 = bits(0xBEBBBD41C5D26BF1ull);
constexpr double P5 = bits(0x3E66376972BEA4D0ull);
constexpr double lg2 = bits(0x3FE62E42FEFA39EFull);
constexpr double lg2_h = bits(0x3FE62E4300000000ull);
constexpr double lg2_l = bits(0xBE205C610CA86C39ull);
// 2^-54/ln2, the distance from 1024 down to log2 of the point halfway between the largest double
// and 2^1024. Exponents closer to 1024 than this already round to infinity.
constexpr double ovt = bits(0x3C971547652B82FEull);
constexpr double cp = bits(0x3FEEC709DC3A03FDull);
// cp_h has 24 significant bits, so its product with a 21-bit head fits in 53 bits and is exact;
// cp_l carries the remainder of cp.
constexpr double cp_h = bits(0x3FEEC709E0000000ull);
constexpr double cp_l = bits(0xBE3E2FE0145B01F5ull);
constexpr double ivln2 = bits(0x3FF71547652B82FEull);
constexpr double ivln2_h = bits(0x3FF7154760000000ull);
constexpr double ivln2_l = bits(0x3E54AE0BF85DDF44ull);
constexpr double one_third = bits(0x3FD5555555555555ull);

// Volatile keeps huge * huge and tiny * tiny from being folded at compile time, so the
// multiplications happen at run time and raise the overflow and underflow flags.
constinit volatile double huge = bits(0x7E37E43C8800759Cull);  // 1e300
constinit volatile double tiny = bits(0x01A56E1FC2F8F359ull);  // 1e-300

constexpr float f_bp[2] = {1.0f, 1.5f};
constexpr float f_dp_h[2] = {0.0f, fbits(0x3F15C000u)};
constexpr float f_dp_l[2] = {0.0f, fbits(0x35D1CFDCu)};
constexpr float f_two24 = 16777216.0f;
constexpr float f_L1 = fbits(0x3F19999Au);
constexpr float f_L2 = fbits(0x3EDB6DB7u);
constexpr float f_L3 = fbits(0x3EAAAAABu);
constexpr float f_L4 = fbits(0x3E8BA305u);
constexpr float f_L5 = fbits(0x3E6C3255u);
constexpr float f_L6 = fbits(0x3E53F142u);
constexpr float f_P1 = fbits(0x3E2AAAABu);
constexpr float f_P2 = fbits(0xBB360B61u);
constexpr float f_P3 = fbits(0x388AB355u);
constexpr float f_P4 = fbits(0xB5DDEA0Eu);
constexpr float f_P5 = fbits(0x3331BB4Cu);
constexpr float f_lg2 = fbits(0x3F317218u);
constexpr float f_lg2_h = fbits(0x3F317200u);
constexpr float f_lg2_l = fbits(0x35BFBE8Cu);
constexpr float f_ovt = fbits(0x3338AA3Cu);
constexpr float f_cp = fbits(0x3F76384Fu);  // 2/(3 ln2)
constexpr float f_cp_h = fbits(0x3F764000u);
constexpr float f_cp_l = fbits(0xB8F623C6u);
constexpr float f_ivln2 = fbits(0x3FB8AA3Bu);
constexpr float f_ivln2_h = fbits(0x3FB8AA00u);
constexpr float f_ivln2_l = fbits(0x36ECA570u);
constexpr float f_one_third = fbits(0x3EAAAAABu);

constinit volatile float f_huge = fbits(0x7149F2CAu);  // 1e30
constinit volatile float f_tiny = fbits(0x0DA24260u);  // 1e-30

// ix must already have its sign bit cleared, otherwise a negative number would compare as a NaN.
inline bool is_nan_words(uint32 ix, uint32 lx) { return ix > 0x7FF00000u || (ix == 0x7FF00000u && lx != 0); }

}  // namespace

// The order of the early exits matters. y = 0 and x = 1 must be settled before the NaN test, and
// yisint must be known before the block for zero, infinite and unit x. Past those exits x is
// finite, nonzero and not +-1, and the work is done on |x| with the sign kept in sn.
extern "C" double pow(double x, double y)
{
    int32 hx, hy;
    uint32 lx, ly;
    extract_words(hx, lx, x);
    extract_words(hy, ly, y);
    int32 ix = hx & 0x7FFFFFFF;
    int32 iy = hy & 0x7FFFFFFF;

    if ((uint32(iy) | ly) == 0)  // y = +-0: 1, even for NaN x
        return 1.0;
    if (hx == 0x3FF00000 && lx == 0)  // x = +1: 1, even for NaN y
        return 1.0;
    if (is_nan_words(uint32(ix), lx) || is_nan_words(uint32(iy), ly))
        return (x + 0.0) + (y + 0.0);

    // For negative x: is y an integer, and is it odd (1) or even (2)?
    int yisint = 0;
    if (hx < 0) {
        // From 2^53 on, neighbouring doubles are at least 2 apart, so each one is an even integer.
        // Infinity lands here too.
        if (iy >= 0x43400000) {  // |y| >= 2^53: even
            yisint = 2;
        } else if (iy >= 0x3FF00000) {
            int e = (iy >> 20) - 0x3FF;
            // For e > 20 the units bit of y lies in the low word, otherwise in the high word.
            // Shifting the fraction bits out and back changes the word exactly when y is not an
            // integer, and the lowest bit left gives the parity.
            if (e > 20) {
                uint32 j = ly >> (52 - e);
                if ((j << (52 - e)) == ly)
                    yisint = 2 - int(j & 1);
            } else if (ly == 0) {
                // For y = 3, e = 1 and 0x40080000 >> 19 = 0x801, which is odd, so yisint = 1. For
                // y = 2.5 the shift back gives 0x40000000 instead of 0x40040000, so yisint stays
                // 0. For |y| = 1 the bit tested is the lowest exponent bit, which is set in 0x3FF.
                int32 j = iy >> (20 - e);
                if ((j << (20 - e)) == iy)
                    yisint = 2 - int(j & 1);
            }
        }
    }

    if (ly == 0) {
        if (iy == 0x7FF00000) {  // y = +-infinity
            if (((ix - 0x3FF00000) | int32(lx)) == 0)
                return 1.0;  // (+-1)^+-inf
            if (ix >= 0x3FF00000)  // |x| > 1
                return hy >= 0 ? y : 0.0;
            return hy < 0 ? -y : 0.0;  // |x| < 1
        }
        if (iy == 0x3FF00000)  // y = +-1
            return hy < 0 ? 1.0 / x : x;
        if (hy == 0x40000000)  // y = 2
            return x * x;
        if (hy == 0x40080000)  // y = 3
            return (x * x) * x;
        if (hy == 0x40100000) {  // y = 4
            double u = x * x;
            return u * u;
        }
        // Negative x is kept out because sqrt differs from pow there: sqrt(-0) is -0 and
        // sqrt(-inf) is NaN, while pow gives +0 and +inf.
        if (hy == 0x3FE00000 && hx >= 0)  // y = 0.5, x >= +0
            return sqrt(x);
    }

    double ax = __builtin_fabs(x);
    if (lx == 0) {
        if (ix == 0x7FF00000 || ix == 0 || ix == 0x3FF00000) {  // x is +-0, +-inf or +-1
            double z = ax;
            // For x = +-0 this division gives infinity and raises divide-by-zero. With x = -0 and
            // y = -3, z becomes +inf here and then -inf because yisint is 1.
            if (hy < 0)
                z = 1.0 / z;
            if (hx < 0) {
                if (((ix - 0x3FF00000) | yisint) == 0)
                    z = (z - z) / (z - z);  // (-1)^non-integer
                else if (yisint == 1)
                    z = -z;
            }
            return z;
        }
    }

    // x is finite here, so this is 0/0: NaN with the invalid flag.
    if (hx < 0 && yisint == 0)  // negative x, non-integral y
        return (x - x) / (x - x);
    double sn = (hx < 0 && yisint == 1) ? -1.0 : 1.0;

    double t1, t2;
    if (iy > 0x41E00000) {  // |y| > 2^31
        // Even the double nearest to one, 1 - 2^-53, gives |y*log2|x|| above 2^11 here, past both
        // ends of the range. sn is not needed, since a y this large is even.
        if (iy > 0x43F00000) {  // |y| > 2^64: overflow or underflow unless |x| is 1
            if (ix <= 0x3FEFFFFF)
                return hy < 0 ? huge * huge : tiny * tiny;
            if (ix >= 0x3FF00000)
                return hy > 0 ? huge * huge : tiny * tiny;
        }
        // Here |x| < 1 - 2^-21, so |y*log2|x|| exceeds 2^31 * 2^-21 * 1.44, about 1477, which is
        // beyond both 1024 and 1075. y can still be odd at this size, so sn is applied.
        if (ix < 0x3FEFFFFF)
            return hy < 0 ? sn * huge * huge : sn * tiny * tiny;
        if (ix > 0x3FF00000)
            return hy > 0 ? sn * huge * huge : sn * tiny * tiny;
        // |1 - x| <= 2^-20: log2(x) from the series in t = x - 1
        double t = ax - 1.0;
        // w is t^2/2 - t^3/3 + t^4/4, so log(1 + t) is t - w. With |t| <= 2^-20 the first omitted
        // term, t^5/5, is negligible next to t.
        double w = (t * t) * (0.5 - t * (one_third - t * 0.25));
        // t has up to 33 significant bits and ivln2_h 24: only the product
        // with the leading 21 bits of t is exact, the rest joins the tail.
        double t_h = clear_low_word(t);
        double t_l = t - t_h;
        double u = ivln2_h * t_h;
        double v = t_l * ivln2_h + (t * ivln2_l - w * ivln2);
        t1 = clear_low_word(u + v);
        // Recovers what clearing the low word of t1 dropped, so that t1 + t2 still stands for u +
        // v. The parentheses fix the order of the subtractions and must stay.
        t2 = v - (t1 - u);
    } else {
        int n = 0;
        if (ix < 0x00100000) {  // subnormal x
            // Scaling by 2^53 is exact and makes the number normal; n takes the factor back, and
            // ix must be read again from the scaled value.
            ax *= two53;
            n -= 53;
            ix = high_word_signed(ax);
        }
        n += (ix >> 20) - 0x3FF;
        int32 j = ix & 0x000FFFFF;
        ix = j | 0x3FF00000;  // 1 <= ax < 2
        int k;
        // The cut points keep ax close to bp[k], so that |ss| stays at about 0.1 or less and the
        // short series suffices. From sqrt(3) up, ax is halved and n raised: 1.8 becomes 0.9 * 2^1
        // and is compared with 1.
        if (j <= 0x3988E) {  // ax < sqrt(3/2)
            k = 0;
        } else if (j < 0xBB67A) {  // ax < sqrt(3)
            k = 1;
        } else {
            k = 0;
            n += 1;
            ix -= 0x00100000;
        }
        ax = with_high_word(ax, uint32(ix));

        // ss = s_h + s_l = (ax - bp)/(ax + bp)
        double u = ax - bp[k];
        double v = 1.0 / (ax + bp[k]);
        double ss = u * v;
        double s_h = clear_low_word(ss);
        // Builds the head of ax + bp[k] by integer arithmetic: halving the significand field and
        // raising the exponent adds 1, and k << 18 adds another 0.5. For ax = 1.5 and k = 1,
        // 0x3FF80000 turns into 0x40080000, which is 3.0. t_l is then what this head misses of the
        // sum.
        double t_h = double_from_words(uint32(((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18)), 0);
        double t_l = ax - (t_h - bp[k]);
        // The remainder of the division, u - s_h * (t_h + t_l), times the reciprocal v: the part
        // of the quotient that s_h lacks.
        double s_l = v * ((u - s_h * t_h) - s_h * t_l);

        // log(ax) / (2/(3 ln2)) as 3*s + (the series), in head and tail
        double s2 = ss * ss;
        double r = s2 * s2 * (L1 + s2 * (L2 + s2 * (L3 + s2 * (L4 + s2 * (L5 + s2 * L6)))));
        // Accounts for using s_h^2 below in place of the full square: (s_h + s_l)^2 - s_h^2 is s_l
        // * (s_h + ss).
        r += s_l * (s_h + ss);
        s2 = s_h * s_h;
        t_h = clear_low_word(3.0 + s2 + r);
        t_l = r - ((t_h - 3.0) - s2);
        u = s_h * t_h;
        // u + v is now ss * (3 + ss^2 + ...), which is 1.5 * log(ax/bp[k]). Multiplying by cp =
        // 2/(3 ln2) turns it into log2.
        v = s_l * t_h + t_l * ss;
        double p_h = clear_low_word(u + v);
        double p_l = v - (p_h - u);
        double z_h = cp_h * p_h;
        double z_l = cp_l * p_h + p_l * cp + dp_l[k];

        // log2(ax) = n + dp + z
        double t = n;
        t1 = clear_low_word(((z_h + z_l) + dp_h[k]) + t);
        // Takes the terms off again in the reverse of the order in which they were added, leaving
        // the rounding error of t1 to be merged into the tail.
        t2 = z_l - (((t1 - t) - dp_h[k]) - z_h);
    }

    // y * log2|x| as p_h + p_l
    double y1 = clear_low_word(y);
    // y1 and t1 have at most 21 significant bits each, so y1 * t1 fits in a double without
    // rounding; the other partial products go to p_l.
    double p_l = (y - y1) * t1 + y * t2;
    double p_h = y1 * t1;
    double z = p_l + p_h;
    int32 j;
    uint32 i;
    extract_words(j, i, z);
    if (j >= 0x40900000) {  // z >= 1024
        if (((j - 0x40900000) | int32(i)) != 0)
            return sn * huge * huge;
        // z is exactly 1024 after rounding, so p_l is compared with z - p_h to see on which side
        // the unrounded sum lies. The result overflows once that sum is above 1024 - ovt.
        if (p_l + ovt > z - p_h)
            return sn * huge * huge;
    } else if ((j & 0x7FFFFFFF) >= 0x4090CC00) {  // z <= -1075
        if (((uint32(j) - 0xC090CC00u) | i) != 0)
            return sn * tiny * tiny;
        if (p_l <= z - p_h)
            return sn * tiny * tiny;
    }

    // 2^(p_h + p_l) with the integer part n nearest z taken out
    int32 iz = j & 0x7FFFFFFF;
    int k = (iz >> 20) - 0x3FF;
    int32 n = 0;
    if (iz > 0x3FE00000) {  // |z| > 0.5
        // Adds one half at the scale of z and then cuts off the fraction bits. For z = 2.75,
        // 0x40060000 with k = 1 becomes 0x400A0000 (3.25), t is 3.0 and n is 3. k is computed
        // again because the addition can carry into the exponent, as it does for |z| between 0.5
        // and 1.
        n = j + (0x00100000 >> (k + 1));
        k = ((n & 0x7FFFFFFF) >> 20) - 0x3FF;
        double t = double_from_words(uint32(n & ~(0x000FFFFF >> k)), 0);
        n = ((n & 0x000FFFFF) | 0x00100000) >> (20 - k);
        if (j < 0)
            n = -n;
        p_h -= t;
    }
    // With its low word cleared, t times the short lg2_h is exact. w below holds the rounding
    // error of z = u + v and enters the result through w + z * w.
    double t = clear_low_word(p_l + p_h);
    double u = t * lg2_h;
    double v = (p_l - (t - p_h)) * lg2 + t * lg2_l;
    z = u + v;
    double w = v - (z - u);
    t = z * z;
    // From here z is the reduced exponent times ln2, and e^z is computed as 1 - (z*tt/(tt - 2) -
    // z).
    double tt = z - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    double r = (z * tt) / (tt - 2.0) - (w + z * w);
    z = 1.0 - (r - z);
    j = high_word_signed(z);
    j += n << 20;
    // Adding n to the exponent field works only while the result is normal. At the top end z just
    // under 1024 gives n = 1024 with a factor below 1, and the field 0x3FE + 0x400 = 0x7FE is
    // still finite.
    if ((j >> 20) <= 0)  // subnormal result
        z = scalbn(z, n);
    else
        z = with_high_word(z, uint32(j));
    return sn * z;
}

// The same steps as pow, carried out in float arithmetic. Heads keep 12 significant bits, so the
// product of two heads fits in 24. A change to the order of the special cases has to be made in
// both functions.
extern "C" float powf(float x, float y)
{
    int32 hx = float_bits_signed(x);
    int32 hy = float_bits_signed(y);
    int32 ix = hx & 0x7FFFFFFF;
    int32 iy = hy & 0x7FFFFFFF;

    if (iy == 0)
        return 1.0f;
    if (hx == 0x3F800000)
        return 1.0f;
    if (ix > 0x7F800000 || iy > 0x7F800000)
        return (x + 0.0f) + (y + 0.0f);

    int yisint = 0;
    if (hx < 0) {
        // From 2^24 on, floats are at least 2 apart. Below that the whole significand is in one
        // word, so a single shift test replaces the two cases of pow.
        if (iy >= 0x4B800000) {  // |y| >= 2^24: even
            yisint = 2;
        } else if (iy >= 0x3F800000) {
            int e = (iy >> 23) - 0x7F;
            int32 j = iy >> (23 - e);
            if ((j << (23 - e)) == iy)
                yisint = 2 - int(j & 1);
        }
    }

    if (iy == 0x7F800000) {
        if (ix == 0x3F800000)
            return 1.0f;
        if (ix > 0x3F800000)
            return hy >= 0 ? y : 0.0f;
        return hy < 0 ? -y : 0.0f;
    }
    if (iy == 0x3F800000)
        return hy < 0 ? 1.0f / x : x;
    if (hy == 0x40000000)
        return x * x;
    // As in pow, -0 and -inf must not reach sqrtf.
    if (hy == 0x3F000000 && hx >= 0)
        return sqrtf(x);

    float ax = __builtin_fabsf(x);
    if (ix == 0x7F800000 || ix == 0 || ix == 0x3F800000) {
        float z = ax;
        if (hy < 0)
            z = 1.0f / z;
        if (hx < 0) {
            if (((ix - 0x3F800000) | yisint) == 0)
                z = (z - z) / (z - z);
            else if (yisint == 1)
                z = -z;
        }
        return z;
    }

    if (hx < 0 && yisint == 0)
        return (x - x) / (x - x);
    float sn = (hx < 0 && yisint == 1) ? -1.0f : 1.0f;

    float t1, t2;
    if (iy > 0x4D000000) {  // |y| > 2^27
        if (iy > 0x5F800000) {  // |y| > 2^64
            if (ix <= 0x3F7FFFFF)
                return hy < 0 ? f_huge * f_huge : f_tiny * f_tiny;
            if (ix >= 0x3F800000)
                return hy > 0 ? f_huge * f_huge : f_tiny * f_tiny;
        }
        // Below 1 - 14*2^-24 the result is beyond the float range for every
        // |y| > 2^27 (|y*ln x| > 120); nearer to one it may still be finite,
        // so those x take the series below and the range checks after it.
        if (ix < 0x3F7FFFF2)
            return hy < 0 ? sn * f_huge * f_huge : sn * f_tiny * f_tiny;
        if (ix > 0x3F800007)
            return hy > 0 ? sn * f_huge * f_huge : sn * f_tiny * f_tiny;
        // t is a small multiple of 2^-24, between -14 and 14 units, so it has at most 4
        // significant bits and its product with f_ivln2_h is exact without splitting t.
        float t = ax - 1.0f;
        float w = (t * t) * (0.5f - t * (f_one_third - t * 0.25f));
        float u = f_ivln2_h * t;
        float v = t * f_ivln2_l - w * f_ivln2;
        t1 = clear_low_12(u + v);
        t2 = v - (t1 - u);
    } else {
        int n = 0;
        if (ix < 0x00800000) {
            ax *= f_two24;
            n -= 24;
            ix = float_bits_signed(ax);
        }
        n += (ix >> 23) - 0x7F;
        int32 j = ix & 0x007FFFFF;
        ix = j | 0x3F800000;
        int k;
        if (j <= 0x1CC471) {
            k = 0;
        } else if (j < 0x5DB3D7) {
            k = 1;
        } else {
            k = 0;
            n += 1;
            ix -= 0x00800000;
        }
        ax = float_from_bits(uint32(ix));

        float u = ax - f_bp[k];
        float v = 1.0f / (ax + f_bp[k]);
        float ss = u * v;
        float s_h = clear_low_12(ss);
        // The integer construction of ax + f_bp[k] from pow, moved to the 23-bit significand
        // field; the mask shortens it to a 12-bit head.
        float t_h = float_from_bits(uint32((((ix >> 1) | 0x20000000) + 0x00400000 + (k << 21))) & 0xFFFFF000u);
        float t_l = ax - (t_h - f_bp[k]);
        float s_l = v * ((u - s_h * t_h) - s_h * t_l);

        float s2 = ss * ss;
        float r = s2 * s2 * (f_L1 + s2 * (f_L2 + s2 * (f_L3 + s2 * (f_L4 + s2 * (f_L5 + s2 * f_L6)))));
        r += s_l * (s_h + ss);
        s2 = s_h * s_h;
        t_h = clear_low_12(3.0f + s2 + r);
        t_l = r - ((t_h - 3.0f) - s2);
        u = s_h * t_h;
        v = s_l * t_h + t_l * ss;
        float p_h = clear_low_12(u + v);
        float p_l = v - (p_h - u);
        float z_h = f_cp_h * p_h;
        float z_l = f_cp_l * p_h + p_l * f_cp + f_dp_l[k];

        float t = float(n);
        t1 = clear_low_12(((z_h + z_l) + f_dp_h[k]) + t);
        t2 = z_l - (((t1 - t) - f_dp_h[k]) - z_h);
    }

    float y1 = clear_low_12(y);
    float p_l = (y - y1) * t1 + y * t2;
    float p_h = y1 * t1;
    float z = p_l + p_h;
    int32 j = float_bits_signed(z);
    if (j > 0x43000000) {  // z > 128
        return sn * f_huge * f_huge;
    } else if (j == 0x43000000) {
        // A rounded z of exactly 128 is settled by the tail, with f_ovt as the margin below 128
        // within which the result already rounds to infinity.
        if (p_l + f_ovt > z - p_h)
            return sn * f_huge * f_huge;
    } else if ((j & 0x7FFFFFFF) > 0x43160000) {  // z < -150
        return sn * f_tiny * f_tiny;
    } else if (uint32(j) == 0xC3160000u) {
        // 2^-150 is half the smallest subnormal float, so the result vanishes unless the unrounded
        // exponent lies above -150.
        if (p_l <= z - p_h)
            return sn * f_tiny * f_tiny;
    }

    int32 iz = j & 0x7FFFFFFF;
    int k = (iz >> 23) - 0x7F;
    int32 n = 0;
    if (iz > 0x3F000000) {  // |z| > 0.5
        // Works for negative z as well, because adding to the word raises the magnitude: -1.25
        // (0xBFA00000) becomes -1.75, is cut to -1.0, and n = 1 is then negated. That leaves about
        // -0.25 in p_h + p_l.
        n = j + (0x00800000 >> (k + 1));
        k = ((n & 0x7FFFFFFF) >> 23) - 0x7F;
        float t = float_from_bits(uint32(n & ~(0x007FFFFF >> k)));
        n = ((n & 0x007FFFFF) | 0x00800000) >> (23 - k);
        if (j < 0)
            n = -n;
        p_h -= t;
    }
    float t = clear_low_12(p_l + p_h);
    float u = t * f_lg2_h;
    float v = (p_l - (t - p_h)) * f_lg2 + t * f_lg2_l;
    z = u + v;
    float w = v - (z - u);
    t = z * z;
    float tt = z - t * (f_P1 + t * (f_P2 + t * (f_P3 + t * (f_P4 + t * f_P5))));
    float r = (z * tt) / (tt - 2.0f) - (w + z * w);
    z = 1.0f - (r - z);
    j = float_bits_signed(z);
    j += n << 23;
    // An exponent field of zero or below cannot be written directly, so scalbnf does the scaling
    // and rounds into the subnormal range.
    if ((j >> 23) <= 0)
        z = scalbnf(z, n);
    else
        z = float_from_bits(uint32(j));
    return sn * z;
}
