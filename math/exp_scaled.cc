// e^x * 2^k for arguments where e^x alone would overflow: cosh and sinh
// near their overflow threshold and the complex exponentials. exp is taken
// of x - 1799*ln2 (float: 235*ln2), which stays finite; its exponent is moved
// into an integer and the scale is applied at the end, in one or two
// factors, so that only the final product can overflow or underflow.

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr int k_double = 1799;
constexpr double kln2 = __builtin_bit_cast(double, 0x40937BE319BA0DA4ull);  // 1799 ln2
constexpr int k_float = 235;
constexpr float kln2f = __builtin_bit_cast(float, 0x4322E3BCu);  // 235 ln2

// exp(x - k ln2) with its exponent replaced by that of 2^1023, and in *expt
// the power of two that was taken out.
inline double frexp_exp(double x, int *expt)
{
    double exp_x = exp(x - kln2);
    uint32 hx = high_word(exp_x);
    *expt = int(hx >> 20) - (0x3FF + 1023) + k_double;
    return double_from_words((hx & 0xFFFFFu) | (uint32(0x3FF + 1023) << 20), low_word(exp_x));
}

inline float frexp_expf(float x, int *expt)
{
    float exp_x = expf(x - kln2f);
    uint32 hx = float_bits(exp_x);
    *expt = int(hx >> 23) - (0x7F + 127) + k_float;
    return float_from_bits((hx & 0x7FFFFFu) | (uint32(0x7F + 127) << 23));
}

}  // namespace

extern "C" double __ldexp_exp(double x, int k)
{
    int ex;
    double exp_x = frexp_exp(x, &ex);
    k += ex;
    double scale = double_from_words(uint32(0x3FF + k) << 20, 0);
    return exp_x * scale;
}

extern "C" float __ldexp_expf(float x, int k)
{
    int ex;
    float exp_x = frexp_expf(x, &ex);
    k += ex;
    float scale = float_from_bits(uint32(0x7F + k) << 23);
    return exp_x * scale;
}

extern "C" __complex__ double __ldexp_cexp(__complex__ double z, int k)
{
    double x = __real__ z;
    double y = __imag__ z;
    int ex;
    double exp_x = frexp_exp(x, &ex);
    int expt = k + ex;
    // The scale in two halves, each representable.
    int half = expt / 2;
    double scale1 = double_from_words(uint32(0x3FF + half) << 20, 0);
    double scale2 = double_from_words(uint32(0x3FF + (expt - half)) << 20, 0);
    __complex__ double result;
    __real__ result = cos(y) * exp_x * scale1 * scale2;
    __imag__ result = sin(y) * exp_x * scale1 * scale2;
    return result;
}

extern "C" __complex__ float __ldexp_cexpf(__complex__ float z, int k)
{
    float x = __real__ z;
    float y = __imag__ z;
    int ex;
    float exp_x = frexp_expf(x, &ex);
    int expt = k + ex;
    int half = expt / 2;
    float scale1 = float_from_bits(uint32(0x7F + half) << 23);
    float scale2 = float_from_bits(uint32(0x7F + (expt - half)) << 23);
    __complex__ float result;
    __real__ result = cosf(y) * exp_x * scale1 * scale2;
    __imag__ result = sinf(y) * exp_x * scale1 * scale2;
    return result;
}
