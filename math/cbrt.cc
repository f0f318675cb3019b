// Cube roots: an integer first guess from the exponent, a polynomial step
// to 23 bits, a rounding to 23 bits and one Newton step (cbrt), or two
// Newton steps in double (cbrtf).

// The steps are evaluated as written: no contraction into fused operations.
#pragma GCC optimize("fp-contract=off")

#include <math.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

// Biases of the first guess: the exponent divided by three, shifted so the
// guess is within 5 bits of the root, for normal (b1) and for scaled
// subnormal (b2) arguments.
constexpr uint32 b1 = 715094163u;  // 0x2A9F7893
constexpr uint32 b2 = 696219795u;  // 0x297F7893
constexpr uint32 b1_f = 709958130u;  // 0x2A5119F2
constexpr uint32 b2_f = 642849266u;  // 0x265119F2

// The polynomial of the refinement step, |1/cbrt(r) - p(r)| small near 1.
constexpr double p0 = double_from_bits(0x3FFE03E60F61E692ull);  //  1.87595182427177009643
constexpr double p1 = double_from_bits(0xBFFE28E092F02420ull);  // -1.88497979543377169875
constexpr double p2 = double_from_bits(0x3FF9F1604A49D6C2ull);  //  1.621429720105354466140
constexpr double p3 = double_from_bits(0xBFE844CBBEE751D9ull);  // -0.758397934778766047437
constexpr double p4 = double_from_bits(0x3FC2B000D4E4EDD7ull);  //  0.145996192886612446982

constexpr double two54 = 18014398509481984.0;

}  // namespace

KELTO_MATH_EXTERN double cbrt(double x)
{
    uint32 hx = high_word(x);
    uint32 sign = hx & 0x80000000u;
    hx &= 0x7FFFFFFFu;
    if (hx >= 0x7FF00000u)
        return x + x;  // infinity or NaN

    // First guess t, good to about 5 bits.
    double t;
    if (hx < 0x00100000u) {
        if ((hx | low_word(x)) == 0)
            return x;  // +-0
        double s = x * two54;
        t = double_from_words(sign | ((high_word(s) & 0x7FFFFFFFu) / 3 + b2), 0);
    } else {
        t = double_from_words(sign | (hx / 3 + b1), 0);
    }

    // Polynomial step to about 23 bits.
    double r = (t * t) * (t / x);
    t = t * ((p0 + r * (p1 + r * p2)) + ((r * r) * r) * (p3 + r * p4));

    // Round t away from zero to 23 bits, so that t*t below is exact and t is
    // slightly above the root.
    uint64 b = double_bits(t);
    b = (b + 0x80000000ull) & 0xFFFFFFFFC0000000ull;
    t = double_from_bits(b);

    // One Newton step to 53 bits.
    double s = t * t;
    r = x / s;
    double w = t + t;
    r = (r - t) / (w + r);
    return t + t * r;
}

KELTO_MATH_EXTERN float cbrtf(float x)
{
    uint32 hx = float_bits(x);
    uint32 sign = hx & 0x80000000u;
    hx &= 0x7FFFFFFFu;
    if (hx >= 0x7F800000u)
        return x + x;

    float t;
    if (hx < 0x00800000u) {
        if (hx == 0)
            return x;
        float s = x * float_from_bits(0x4B800000u);  // 2^24
        t = float_from_bits(sign | ((float_bits(s) & 0x7FFFFFFFu) / 3 + b2_f));
    } else {
        t = float_from_bits(sign | (hx / 3 + b1_f));
    }

    // Two Newton steps in double.
    double dx = x;
    double T = t;
    double r = T * T * T;
    T = T * (dx + dx + r) / (dx + r + r);
    r = T * T * T;
    T = T * (dx + dx + r) / (dx + r + r);
    return float(T);
}
