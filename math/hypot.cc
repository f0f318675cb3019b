// hypot: sqrt(x*x + y*y) without undue overflow or underflow, with an error
// below one unit in the last place. The operands are rescaled by powers of
// two, and the sum of squares is evaluated in pieces whose products are
// exact, so that the cancellation stays exact.

// The pieces rely on each product being rounded on its own.
#pragma GCC optimize("fp-contract=off")

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

constexpr double two1022 = double_from_words(0x7FD00000u, 0);
constexpr float two126 = float_from_bits(0x7E800000u);

}  // namespace

KELTO_MATH_EXTERN double hypot(double x, double y)
{
    uint32 ha = high_word(x) & 0x7FFFFFFFu;
    uint32 hb = high_word(y) & 0x7FFFFFFFu;
    double a, b;
    if (hb > ha) {
        a = y;
        b = x;
        uint32 t = ha;
        ha = hb;
        hb = t;
    } else {
        a = x;
        b = y;
    }
    a = with_high_word(a, ha);  // |a|
    b = with_high_word(b, hb);  // |b|
    if (ha - hb > 0x03C00000u)
        return a + b;  // a/b > 2^60: b is negligible

    int32 k = 0;
    if (ha > 0x5F300000u) {  // a > 2^500
        if (ha >= 0x7FF00000u) {
            // Infinity or NaN: an infinity wins over a NaN.
            if (hb == 0x7FF00000u && low_word(b) == 0)
                return b;
            if (ha == 0x7FF00000u && low_word(a) == 0)
                return a;
            return __builtin_fabs(x + 0.0) - __builtin_fabs(y + 0.0);  // the NaN, quieted
        }
        // Scale a and b by 2^-600.
        ha -= 0x25800000u;
        hb -= 0x25800000u;
        k += 600;
        a = with_high_word(a, ha);
        b = with_high_word(b, hb);
    }
    if (hb < 0x20B00000u) {  // b < 2^-500
        if (hb <= 0x000FFFFFu) {
            // b subnormal or zero
            if ((hb | low_word(b)) == 0)
                return a;
            b *= two1022;
            a *= two1022;
            k -= 1022;
            // The split below takes its heads from the scaled values.
            ha = high_word(a);
            hb = high_word(b);
        } else {
            // Scale a and b by 2^600.
            ha += 0x25800000u;
            hb += 0x25800000u;
            k -= 600;
            a = with_high_word(a, ha);
            b = with_high_word(b, hb);
        }
    }

    // Medium size a and b.
    double w = a - b;
    if (w > b) {
        double t1 = double_from_words(ha, 0);
        double t2 = a - t1;
        w = sqrt(t1 * t1 - (b * (-b) - t2 * (a + t1)));
    } else {
        a = a + a;
        double y1 = double_from_words(hb, 0);
        double y2 = b - y1;
        double t1 = double_from_words(ha + 0x00100000u, 0);  // head of 2a
        double t2 = a - t1;
        w = sqrt(t1 * y1 - (w * (-w) - (t1 * y2 + t2 * b)));
    }
    if (k != 0)
        return w * double_from_words(uint32(0x3FF00000 + (k << 20)), 0);
    return w;
}

KELTO_MATH_EXTERN float hypotf(float x, float y)
{
    uint32 ha = float_bits(x) & 0x7FFFFFFFu;
    uint32 hb = float_bits(y) & 0x7FFFFFFFu;
    if (hb > ha) {
        uint32 t = ha;
        ha = hb;
        hb = t;
    }
    float a = float_from_bits(ha);
    float b = float_from_bits(hb);
    if (ha - hb > 0x0F000000u)
        return a + b;  // a/b > 2^30

    int32 k = 0;
    if (ha > 0x58800000u) {  // a > 2^50
        if (ha >= 0x7F800000u) {
            if (hb == 0x7F800000u)
                return b;
            if (ha == 0x7F800000u)
                return a;
            return fabsf(x + 0.0f) - fabsf(y + 0.0f);
        }
        ha -= 0x22000000u;  // 2^-68
        hb -= 0x22000000u;
        k += 68;
        a = float_from_bits(ha);
        b = float_from_bits(hb);
    }
    if (hb < 0x26800000u) {  // b < 2^-50
        if (hb <= 0x007FFFFFu) {
            if (hb == 0)
                return a;
            b *= two126;
            a *= two126;
            k -= 126;
            ha = float_bits(a);
            hb = float_bits(b);
        } else {
            ha += 0x22000000u;  // 2^68
            hb += 0x22000000u;
            k -= 68;
            a = float_from_bits(ha);
            b = float_from_bits(hb);
        }
    }

    float w = a - b;
    if (w > b) {
        float t1 = float_from_bits(ha & 0xFFFFF000u);
        float t2 = a - t1;
        w = sqrtf(t1 * t1 - (b * (-b) - t2 * (a + t1)));
    } else {
        a = a + a;
        float y1 = float_from_bits(hb & 0xFFFFF000u);
        float y2 = b - y1;
        float t1 = float_from_bits((ha + 0x00800000u) & 0xFFFFF000u);
        float t2 = a - t1;
        w = sqrtf(t1 * y1 - (w * (-w) - (t1 * y2 + t2 * b)));
    }
    if (k != 0)
        return w * float_from_bits(uint32(0x3F800000 + (k << 23)));
    return w;
}
