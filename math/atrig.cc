// acos, asin, atan and atan2 in double, and their long double forms. The
// argument is brought by exact identities to an interval where a rational
// (asin, acos) or polynomial (atan) approximation holds, and the result is
// added to a constant split into head and tail (pi/2, pi/4, atan of the
// band's centre) so that the sum rounds well.

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

// Computes inverse trigonometric functions by sorting the argument on its high word into special
// cases and ranges, reducing it, evaluating one fitted function and undoing the reduction. acos
// and asin share R and switch to a half-angle identity from 0.5 up. atan moves its argument
// towards a tabulated centre, and atan2 settles zeros, infinities and extreme ratios itself before
// it calls atan on |y/x| and places the angle in a quadrant. Accuracy rests on the order of the
// sums, where small tails are combined before they meet a large head.
constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }

constexpr double pi = bits(0x400921FB54442D18ull);
constexpr double pio2_hi = bits(0x3FF921FB54442D18ull);
constexpr double pio2_lo_c = bits(0x3C91A62633145C07ull);
constexpr double pio4_hi = bits(0x3FE921FB54442D18ull);
constexpr double three_pio4 = bits(0x4002D97C7F3321D2ull);

constexpr double pS0 = bits(0x3FC5555555555555ull);
constexpr double pS1 = bits(0xBFD4D61203EB6F7Dull);
constexpr double pS2 = bits(0x3FC9C1550E884455ull);
constexpr double pS3 = bits(0xBFA48228B5688F3Bull);
constexpr double pS4 = bits(0x3F49EFE07501B288ull);
constexpr double pS5 = bits(0x3F023DE10DFDF709ull);
constexpr double qS1 = bits(0xC0033A271C8A2D4Bull);
constexpr double qS2 = bits(0x40002AE59C598AC8ull);
constexpr double qS3 = bits(0xBFE6066C1B8D0159ull);
constexpr double qS4 = bits(0x3FB3B8C5B12E9282ull);

// Indexed by id in atan: the arctangents of 0.5, 1, 1.5 and infinity. atanlo_c uses the same index
// and holds what rounding to double left out, so the two tables must change together.
constexpr double atanhi[4] = {
    bits(0x3FDDAC670561BB4Full), bits(0x3FE921FB54442D18ull),
    bits(0x3FEF730BD281F69Bull), bits(0x3FF921FB54442D18ull),
};
constexpr double atanlo_c[4] = {
    bits(0x3C7A2B7F222F65E2ull), bits(0x3C81A62633145C07ull),
    bits(0x3C7007887AF0CBBDull), bits(0x3C91A62633145C07ull),
};
constexpr double aT[11] = {
    bits(0x3FD555555555550Dull), bits(0xBFC999999998EBC4ull), bits(0x3FC24924920083FFull),
    bits(0xBFBC71C6FE231671ull), bits(0x3FB745CDC54C206Eull), bits(0xBFB3B0F2AF749A6Dull),
    bits(0x3FB10D66A0D03D51ull), bits(0xBFADDE2D52DEFD9Aull), bits(0x3FA97B4B24760DEBull),
    bits(0xBFA2B4442C6A6C2Full), bits(0x3F90AD3AE322DA11ull),
};


// Tails that only carry rounding information, read at run time so that the
// sums they enter are computed then and raise inexact.
constinit volatile double huge = bits(0x7E37E43C8800759Cull);  // 1e300: inexact for tiny x
constinit volatile double pio2_lo = bits(0x3C91A62633145C07ull);
// Too small to alter the constants it is added to; the addition just raises inexact.
constinit volatile double tiny = bits(0x01A56E1FC2F8F359ull);   // 1e-300
constinit volatile double pi_lo = bits(0x3CA1A62633145C07ull);  // pi - pi(double)
constinit volatile double atan_inf_lo = bits(0x3C91A62633145C07ull);

// asin(x) = x + x*R(x^2) on [0, 0.5]: R(t) = t*P(t)/Q(t).
inline double R(double t)
{
    double p = t * (pS0 + t * (pS1 + t * (pS2 + t * (pS3 + t * (pS4 + t * pS5)))));
    double q = 1.0 + t * (qS1 + t * (qS2 + t * (qS3 + t * qS4)));
    return p / q;
}

}  // namespace

extern "C" double acos(double x)
{
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x3FF00000) {  // |x| >= 1
        if (((ix - 0x3FF00000u) | lx) == 0) {
            if (hx > 0)
                return 0.0;
            return pi + 2.0 * pio2_lo;
        }
        // For finite |x| > 1 this is 0/0, which gives NaN and raises invalid; a NaN argument stays
        // NaN.
        return (x - x) / (x - x);
    }
    if (ix < 0x3FE00000) {  // |x| < 0.5
        if (ix <= 0x3C600000)  // |x| <= 2^-57
            return pio2_hi + pio2_lo;
        double z = x * x;
        double r = R(z);
        // The tail and x * r are joined first, since either could be rounded away if added to
        // pio2_hi alone.
        return pio2_hi - (x - (pio2_lo - x * r));
    }
    if (hx < 0) {  // x <= -0.5: pi - 2 asin(sqrt((1 + x)/2))
        double z = (1.0 + x) * 0.5;
        double s = sqrt(z);
        // Subtracting pio2_lo inside the part that is doubled supplies the tail of pi. For x =
        // -0.5, s is 0.5 and R(z) * s about 0.0236, so the result is pi - 1.0472 = 2.0944.
        double w = R(z) * s - pio2_lo;
        return pi - 2.0 * (s + w);
    }
    // x >= 0.5: 2 asin(sqrt((1 - x)/2)) with sqrt split into head and tail
    double z = (1.0 - x) * 0.5;
    double s = sqrt(z);
    // With the low word cleared, df * df is exact. c then recovers what df lacks, because (z -
    // df^2) / (sqrt(z) + df) equals sqrt(z) - df.
    double df = clear_low_word(s);
    double c = (z - df * df) / (s + df);
    double w = R(z) * s + c;
    return 2.0 * (df + w);
}

extern "C" double asin(double x)
{
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix >= 0x3FF00000) {
        if (((ix - 0x3FF00000u) | lx) == 0)  // x = +-1
            return x * pio2_hi + x * pio2_lo;
        return (x - x) / (x - x);
    }
    if (ix < 0x3FE00000) {  // |x| < 0.5
        if (ix < 0x3E500000) {  // |x| < 2^-26
            // True for every x that gets here; what counts is the addition, which raises inexact
            // unless x is zero.
            if (huge + x > 1.0)
                return x;
        }
        return x + x * R(x * x);
    }
    // |x| >= 0.5: pi/2 - 2 asin(sqrt((1 - |x|)/2))
    double w = 1.0 - __builtin_fabs(x);
    double t = w * 0.5;
    double s = sqrt(t);
    // This close to 1, s is below about 0.112, so its rounding error is small against a result
    // near pi/2 and the root needs no split.
    if (ix >= 0x3FEF3333) {  // |x| > 0.975
        t = pio2_hi - (2.0 * (s + s * R(t)) - pio2_lo_c);
    } else {
        w = clear_low_word(s);
        double c = (t - w * w) / (s + w);
        double r = R(t);
        // p gathers the small terms and q the large ones, and pi/4 - (p - q) comes to pi/2 - 2
        // asin(s). For x = 0.5, p is about 0.0472 and q about -0.2146, which gives 0.5236, or
        // pi/6.
        double p = 2.0 * s * r - (pio2_lo_c - 2.0 * c);
        double q = pio4_hi - 2.0 * w;
        t = pio4_hi - (p - q);
    }
    return hx > 0 ? t : -t;
}

extern "C" double atan(double x)
{
    int32 hx;
    uint32 lx;
    extract_words(hx, lx, x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    int id;

    if (ix >= 0x44100000) {  // |x| >= 2^66
        if (ix > 0x7FF00000 || (ix == 0x7FF00000 && lx != 0))
            return x + x;  // NaN
        if (hx > 0)
            return atanhi[3] + atan_inf_lo;
        return -atanhi[3] - atan_inf_lo;
    }
    if (ix < 0x3FDC0000) {  // |x| < 0.4375
        if (ix < 0x3E400000) {  // |x| < 2^-27
            if (huge + x > 1.0)
                return x;
        }
        id = -1;
    } else {
        // hx still holds the sign for the end. Each branch uses atan(x) = atan(c) + atan((x - c) /
        // (1 + c x)) with c = 0.5, 1, 1.5 or infinity, which leaves a magnitude below 0.4375,
        // where the polynomial holds. For x = 2, c is 1.5 and the new x is 0.5 / 4 = 0.125.
        x = __builtin_fabs(x);
        if (ix < 0x3FF30000) {  // |x| < 1.1875
            if (ix < 0x3FE60000) {  // 7/16 <= |x| < 11/16
                id = 0;
                x = (2.0 * x - 1.0) / (2.0 + x);
            } else {  // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        } else if (ix < 0x40038000) {  // |x| < 2.4375
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        } else {  // 2.4375 <= |x| < 2^66
            id = 3;
            x = -1.0 / x;
        }
    }
    double z = x * x;
    double w = z * z;
    // The series in z is split into two independent chains in w = z^2, one for the even-numbered
    // coefficients and one for the odd.
    double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0)
        return x - x * (s1 + s2);
    z = atanhi[id] - ((x * (s1 + s2) - atanlo_c[id]) - x);
    return hx < 0 ? -z : z;
}

extern "C" double atan2(double y, double x)
{
    int32 hx, hy;
    uint32 lx, ly;
    extract_words(hx, lx, x);
    extract_words(hy, ly, y);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    uint32 iy = uint32(hy) & 0x7FFFFFFFu;

    if (ix > 0x7FF00000 || (ix == 0x7FF00000 && lx != 0) || iy > 0x7FF00000 ||
        (iy == 0x7FF00000 && ly != 0))
        return x + y;  // NaN
    if (hx == 0x3FF00000 && lx == 0)  // x = 1
        return atan(y);
    int m = int((uint32(hy) >> 31) & 1) | int((uint32(hx) >> 30) & 2);  // 2*sign(x) + sign(y)

    // Must come before the test for x = 0, so that two zeros return y with its sign, or +-pi for a
    // negative zero x, and not pi/2.
    if ((iy | ly) == 0) {  // y = +-0
        switch (m) {
        case 0:
        case 1:
            return y;
        case 2:
            return pi + tiny;
        default:
            return -pi - tiny;
        }
    }
    if ((ix | lx) == 0)  // x = +-0
        return hy < 0 ? -pio2_hi - tiny : pio2_hi + tiny;
    if (ix == 0x7FF00000) {  // x = +-infinity
        if (iy == 0x7FF00000) {
            switch (m) {
            case 0:
                return pio4_hi + tiny;
            case 1:
                return -pio4_hi - tiny;
            case 2:
                return three_pio4 + tiny;
            default:
                return -three_pio4 - tiny;
            }
        }
        switch (m) {
        case 0:
            return 0.0;
        case 1:
            return -0.0;
        case 2:
            return pi + tiny;
        default:
            return -pi - tiny;
        }
    }
    if (iy == 0x7FF00000)  // y = +-infinity
        return hy < 0 ? -pio2_hi - tiny : pio2_hi + tiny;

    double z;
    // Shifting out the 20 fraction bits of the high word leaves the exponent difference, to within
    // one.
    int k = int(iy - ix) >> 20;
    if (k > 60) {  // |y/x| > 2^60
        z = pio2_hi + 0.5 * pi_lo;
        // z is already the final magnitude, so the sign bit of x is dropped and the switch below
        // skips the reflection about pi.
        m &= 1;
    } else if (hx < 0 && k < -60) {  // |y|/x tiny and x < 0
        // A quotient this small cannot move the result off pi, and leaving out the division avoids
        // underflow.
        z = 0.0;
    } else {
        z = atan(__builtin_fabs(y / x));
    }
    // For y = 1, x = -1, m is 2 and z is pi/4, giving 3 pi/4; for y = -1, m is 3 and the result is
    // -3 pi/4.
    switch (m) {
    case 0:
        return z;
    case 1:
        return -z;
    case 2:
        return pi - (z - pi_lo);
    default:
        return (z - pi_lo) - pi;
    }
}

// The long double forms are the double code.
extern "C" long double acosl(long double x) { return acos(double(x)); }
extern "C" long double asinl(long double x) { return asin(double(x)); }
extern "C" long double atanl(long double x) { return atan(double(x)); }
extern "C" long double atan2l(long double y, long double x) { return atan2(double(y), double(x)); }
