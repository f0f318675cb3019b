// exp10 and exp10f (also reached under the names pow10 and pow10f). For a
// small integral part n the power 10^n comes from a table of exact nearest
// values and the fraction through exp2; large arguments go to pow (double)
// or to exp2 in double (float).

#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double log2_10 = __builtin_bit_cast(double, 0x400A934F0979A371ull);
constexpr float f_log2_10 = __builtin_bit_cast(float, 0x40549A78u);

}  // namespace

extern "C" double exp10(double x)
{
    double n;
    double y = modf(x, &n);
    if (((high_word(n) >> 20) & 0x7FF) <= 0x402) {  // |n| < 16
        int m = int(n);
        if (y == 0.0)
            return exp10_powers[m + 15];
        return exp2(y * log2_10) * exp10_powers[m + 15];
    }
    return pow(10.0, x);
}

extern "C" float exp10f(float x)
{
    float n;
    float y = modff(x, &n);
    if (((float_bits(n) >> 23) & 0xFF) <= 0x81) {  // |n| < 8
        int m = int(n);
        if (y == 0.0f)
            return exp10f_powers[m + 7];
        return exp2f(y * f_log2_10) * exp10f_powers[m + 7];
    }
    return float(exp2(double(x) * log2_10));
}
