// Sine, cosine and tangent on [-pi/4, pi/4]. The double kernels take the
// reduced argument as a head x and a tail y; the float kernels take one
// double and compute in double, rounding to float once at the end.

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double bits(uint64 u) { return __builtin_bit_cast(double, u); }

// sin(x)/x - 1 on [-pi/4, pi/4], minimax in x^2.
constexpr double S1 = bits(0xBFC5555555555549ull);
constexpr double S2 = bits(0x3F8111111110F8A6ull);
constexpr double S3 = bits(0xBF2A01A019C161D5ull);
constexpr double S4 = bits(0x3EC71DE357B1FE7Dull);
constexpr double S5 = bits(0xBE5AE5E68A2B9CEBull);
constexpr double S6 = bits(0x3DE5D93A5ACFD57Cull);

// cos(x) - (1 - x^2/2), minimax in x^2.
constexpr double C1 = bits(0x3FA555555555554Cull);
constexpr double C2 = bits(0xBF56C16C16C15177ull);
constexpr double C3 = bits(0x3EFA01A019CB1590ull);
constexpr double C4 = bits(0xBE927E4F809C52ADull);
constexpr double C5 = bits(0x3E21EE9EBDB4B1C4ull);
constexpr double C6 = bits(0xBDA8FAE9BE8838D4ull);

// tan(x) = x + T0 x^3 + T1 x^5 + ... on [0, 0.6744].
constexpr double T[13] = {
    bits(0x3FD5555555555563ull), bits(0x3FC111111110FE7Aull), bits(0x3FABA1BA1BB341FEull),
    bits(0x3F9664F48406D637ull), bits(0x3F8226E3E96E8493ull), bits(0x3F6D6D22C9560328ull),
    bits(0x3F57DBC8FEE08315ull), bits(0x3F4344D8F2F26501ull), bits(0x3F3026F71A8D1068ull),
    bits(0x3F147E88A03792A6ull), bits(0x3F12B80F32F0A7E9ull), bits(0xBEF375CBDB605373ull),
    bits(0x3EFB2A7074BF7AD4ull),
};
constexpr double pio4 = bits(0x3FE921FB54442D18ull);
constexpr double pio4lo = bits(0x3C81A62633145C07ull);

// Float kernels, evaluated in double.
constexpr double FS1 = bits(0xBFC5555554CBAC77ull);
constexpr double FS2 = bits(0x3F811110896EFBB2ull);
constexpr double FS3 = bits(0xBF2A00F9E2CAE774ull);
constexpr double FS4 = bits(0x3EC6CD878C3B46A7ull);

constexpr double FC0 = bits(0xBFDFFFFFFD0C5E81ull);
constexpr double FC1 = bits(0x3FA55553E1053A42ull);
constexpr double FC2 = bits(0xBF56C087E80F1E27ull);
constexpr double FC3 = bits(0x3EF99342E0EE5069ull);

constexpr double FT0 = bits(0x3FD5554D3418C99Full);
constexpr double FT1 = bits(0x3FC112FD38999F72ull);
constexpr double FT2 = bits(0x3FAB54C91D865AFEull);
constexpr double FT3 = bits(0x3F991DF3908C33CEull);
constexpr double FT4 = bits(0x3F685DADFCECF44Eull);
constexpr double FT5 = bits(0x3F8362B9BF971BCDull);

}  // namespace

extern "C" double __kernel_sin(double x, double y, int iy)
{
    double z = x * x;
    double w = z * z;
    double r = (S2 + z * (S3 + z * S4)) + z * w * (S5 + z * S6);
    double v = z * x;
    if (iy == 0)
        return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

extern "C" double __kernel_cos(double x, double y)
{
    uint32 ix = high_word(x) & 0x7FFFFFFFu;
    if (ix < 0x3E400000) {  // |x| < 2^-27: 1, inexact unless x is zero
        if (int32(x) == 0)
            return 1.0;
    }
    double z = x * x;
    double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    if (ix < 0x3FD33333)  // |x| < 0.3
        return 1.0 - (0.5 * z - (z * r - x * y));
    // 1 - x^2/2 would lose bits: take qx off both parts first.
    double qx = ix > 0x3FE90000 ? 0.28125 : double_from_words(ix - 0x00200000u, 0);
    double hz = 0.5 * z - qx;
    double a = 1.0 - qx;
    return a - (hz - (z * r - x * y));
}

extern "C" double __kernel_tan(double x, double y, int k)
{
    int32 hx = high_word_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    bool reflected = ix >= 0x3FE59428;  // |x| >= 0.6744: use tan(pi/4 - x)
    if (reflected) {
        if (hx < 0) {
            x = -x;
            y = -y;
        }
        double z = pio4 - x;
        double w = pio4lo - y;
        x = z + w;
        y = 0.0;
    }
    double z = x * x;
    double w = z * z;
    // Odd and even terms in w = x^4, for more parallel evaluation.
    double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    double s = z * x;
    r = y + z * (s * (r + v) + y) + T[0] * s;
    w = x + r;
    if (reflected) {
        v = double(k);
        double sigma = hx < 0 ? -1.0 : 1.0;
        return sigma * (v - 2.0 * (x - (w * w / (w + v) - r)));
    }
    if (k == 1)
        return w;
    // -1/(x + r) with the tail kept: split w and -1/w into heads.
    z = clear_low_word(w);
    v = r - (z - x);
    double a = -1.0 / w;
    double t = clear_low_word(a);
    s = 1.0 + t * z;
    return t + a * (s + t * v);
}

extern "C" float __kernel_sindf(double x)
{
    double z = x * x;
    double w = z * z;
    double r = FS3 + z * FS4;
    double s = z * x;
    return float((x + s * (FS1 + z * FS2)) + s * w * r);
}

extern "C" float __kernel_cosdf(double x)
{
    double z = x * x;
    double w = z * z;
    double r = FC2 + z * FC3;
    return float(((1.0 + z * FC0) + w * FC1) + (w * z) * r);
}

extern "C" float __kernel_tandf(double x, int k)
{
    double z = x * x;
    double r = FT4 + z * FT5;
    double t = FT2 + z * FT3;
    double w = z * z;
    double s = z * x;
    double u = FT0 + z * FT1;
    r = (x + s * u) + (s * w) * (t + w * r);
    return float(k == 1 ? r : -1.0 / r);
}
