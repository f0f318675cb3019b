// Fused multiply-add: x*y + z with one rounding, in the caller's rounding
// mode. fma works on exact double-double arithmetic, fmaf computes in double
// and corrects the one case where rounding the double sum to float would
// round twice, fmal is the processor's fused multiply-add instruction.

// The double-double steps rely on every product and sum being rounded on
// its own: no contraction into fused operations.
#pragma GCC optimize("fp-contract=off")

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

constexpr double split = 134217729.0;  // 2^27 + 1
constexpr double dbl_min = double_from_bits(0x0010000000000000ull);

// A value as the exact sum of two doubles, hi holding the leading bits.
struct dd {
    double hi;
    double lo;
};

// The exact sum a + b.
inline dd dd_add(double a, double b)
{
    dd r;
    r.hi = a + b;
    double s = r.hi - a;
    r.lo = (a - (r.hi - s)) + (b - s);
    return r;
}

// The exact product a*b (Dekker's splitting into 26-bit halves).
inline dd dd_mul(double a, double b)
{
    double p = a * split;
    double ha = a - p;
    ha += p;
    double la = a - ha;
    p = b * split;
    double hb = b - p;
    hb += p;
    double lb = b - hb;
    p = ha * hb;
    double q = ha * lb + la * hb;
    dd r;
    r.hi = p + q;
    r.lo = p - r.hi + q + la * lb;
    return r;
}

// a + b where the sum is to be rounded once more later: when the sum is
// inexact and its lowest bit is 0, that bit is made a sticky bit by moving
// one unit toward the exact value.
inline double add_adjusted(double a, double b)
{
    dd s = dd_add(a, b);
    if (s.lo != 0.0) {
        uint64 hibits = double_bits(s.hi);
        if ((hibits & 1) == 0) {
            uint64 lobits = double_bits(s.lo);
            bool same_sign = ((hibits ^ lobits) >> 63) == 0;
            hibits = same_sign ? hibits + 1 : hibits - 1;
            s.hi = double_from_bits(hibits);
        }
    }
    return s.hi;
}

// a + b scaled by 2^scale where the result is subnormal: rounded before the
// scaling so that the scaling's own rounding is the only one.
inline double add_and_denormalize(double a, double b, int scale)
{
    dd s = dd_add(a, b);
    if (s.lo != 0.0) {
        uint64 hibits = double_bits(s.hi);
        int bits_lost = 1 - int((hibits >> 52) & 0x7FF) - scale;
        if ((bits_lost != 1) != ((hibits & 1) != 0)) {
            uint64 lobits = double_bits(s.lo);
            bool same_sign = ((hibits ^ lobits) >> 63) == 0;
            hibits = same_sign ? hibits + 1 : hibits - 1;
            s.hi = double_from_bits(hibits);
        }
    }
    return scalbn(s.hi, scale);
}

// Sets the rounding mode, ordered after the computation of a, b and c and
// before their later uses.
inline void set_rounding_tied(uint32 mode, double &a, double &b, double &c)
{
    double image;
    __asm__ volatile("mffs %0" : "=f"(image), "+f"(a), "+f"(b), "+f"(c));
    uint32 word = (low_word(image) & ~fpscr_rounding) | (mode & fpscr_rounding);
    image = double_from_words(0, word);
    __asm__ volatile("mtfsf 0xff,%3" : "+f"(a), "+f"(b), "+f"(c) : "f"(image) : "memory");
}

inline double fused(double x, double y, double z)
{
    double r;
    __asm__("fmadd %0,%1,%2,%3" : "=f"(r) : "f"(x), "f"(y), "f"(z));
    return r;
}

}  // namespace

// Scaling below uses scalbn, which is ldexp without the errno report: the
// fused multiply-add sets no errno.
KELTO_MATH_EXTERN double fma(double x, double y, double z)
{
    if (x == 0.0 || y == 0.0)
        return x * y + z;
    if (z == 0.0)
        return x * y;
    if (!__isfinite(x) || !__isfinite(y))
        return fused(x, y, z);
    if (!__isfinite(z))
        return z;

    int ex, ey, ez;
    double xs = frexp(x, &ex);
    double ys = frexp(y, &ey);
    double zs = frexp(z, &ez);
    uint32 mode = fpscr_rounding_mode();
    int spread = ex + ey - ez;

    // The product is negligible beside z: the result is z or its neighbour,
    // as the rounding mode decides.
    if (spread < -53) {
        fpscr_raise_inexact();
        if (!__isnormal(z))
            fpscr_raise_underflow();
        bool product_positive = (x > 0.0) != (y < 0.0);
        switch (mode) {
        case 0:  // to nearest
            return z;
        case 1:  // toward zero
            if (product_positive != (z < 0.0))
                return z;
            return nexttoward(z, 0.0L);
        case 3:  // downward
            return product_positive ? z : nexttoward(z, -__builtin_infl());
        default:  // upward
            return product_positive ? nexttoward(z, __builtin_infl()) : z;
        }
    }
    if (spread <= 106)
        zs = scalbn(zs, -spread);
    else
        zs = copysign(dbl_min, zs);  // z only contributes a sticky bit and its sign

    set_rounding_tied(0, xs, ys, zs);

    dd xy = dd_mul(xs, ys);
    dd r = dd_add(xy.hi, zs);
    spread = ex + ey;

    if (r.hi == 0.0) {
        // The sum cancelled exactly: the zero takes its sign from the
        // caller's mode, the product's tail gives the result.
        set_rounding_tied(mode, xy.hi, xy.lo, zs);
        return xy.hi + zs + scalbn(xy.lo, spread);
    }
    if (mode != 0) {
        // A directed mode cannot round twice.
        set_rounding_tied(mode, r.hi, r.lo, xy.lo);
        double adj = r.lo + xy.lo;
        return scalbn(r.hi + adj, spread);
    }
    double adj = add_adjusted(r.lo, xy.lo);
    if (spread + ilogb(r.hi) > -1023)
        return scalbn(r.hi + adj, spread);
    return add_and_denormalize(r.hi, adj, spread);
}

KELTO_MATH_EXTERN float fmaf(float x, float y, float z)
{
    double xy = double(x) * double(y);  // exact
    double result = xy + double(z);
    uint32 hr, lr;
    extract_words(hr, lr, result);
    if ((lr & 0x1FFFFFFFu) != 0x10000000u ||      // not halfway between two floats
        (hr & 0x7FF00000u) == 0x7FF00000u ||      // NaN or infinity
        (result - xy == double(z) &&               // the double sum was exact:
         result - double(z) == xy) ||              // both residuals must agree
        fpscr_rounding_mode() != 0)                // a directed mode rounds once
        return float(result);
    // Halfway and inexact: the sum rounded toward zero tells on which side
    // the exact value lies.
    double dz = z;
    set_rounding_tied(1, xy, dz, result);
    double adjusted = xy + dz;
    set_rounding_tied(0, adjusted, dz, result);
    if (adjusted == result)
        adjusted = with_low_word(adjusted, lr + 1);
    return float(adjusted);
}

KELTO_MATH_EXTERN long double fmal(long double x, long double y, long double z)
{
    return fused(double(x), double(y), double(z));
}
