// Argument reduction by pi/2 for the trigonometric functions.
//
// A finite x is written as n*(pi/2) + r with |r| about pi/4 at most. Small
// and medium arguments subtract n*(pi/2) with pi/2 split into pieces of 33
// bits (Cody-Waite), so that each n*piece is exact; huge arguments multiply
// by the needed stretch of the bits of 2/pi (Payne-Hanek) and keep only the
// fraction and n modulo 8.

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

constexpr double invpio2 = __builtin_bit_cast(double, 0x3FE45F306DC9C883ull);   // 2/pi
constexpr double pio2_1 = __builtin_bit_cast(double, 0x3FF921FB54400000ull);    // first 33 bits of pi/2
constexpr double pio2_1t = __builtin_bit_cast(double, 0x3DD0B4611A626331ull);   // pi/2 - pio2_1
constexpr double pio2_2 = __builtin_bit_cast(double, 0x3DD0B4611A600000ull);    // second 33 bits
constexpr double pio2_2t = __builtin_bit_cast(double, 0x3BA3198A2E037073ull);   // pi/2 - (pio2_1 + pio2_2)
constexpr double pio2_3 = __builtin_bit_cast(double, 0x3BA3198A2E000000ull);    // third 33 bits
constexpr double pio2_3t = __builtin_bit_cast(double, 0x397B839A252049C1ull);   // the rest
constexpr double two_pio2_1 = __builtin_bit_cast(double, 0x400921FB54400000ull);
constexpr double two_pio2_1t = __builtin_bit_cast(double, 0x3DE0B4611A626331ull);
constexpr double three_pio2_1 = __builtin_bit_cast(double, 0x4012D97C7F300000ull);
constexpr double three_pio2_1t = __builtin_bit_cast(double, 0x3DE90E91A79394CAull);
constexpr double four_pio2_1 = __builtin_bit_cast(double, 0x401921FB54400000ull);
constexpr double four_pio2_1t = __builtin_bit_cast(double, 0x3DF0B4611A626331ull);
constexpr double float_pio2_1 = __builtin_bit_cast(double, 0x3FF921FB50000000ull);  // pi/2 to 25 bits
constexpr double float_pio2_1t = __builtin_bit_cast(double, 0x3E5110B4611A6263ull);
constexpr double round_shifter = __builtin_bit_cast(double, 0x4338000000000000ull);  // 1.5 * 2^52

constexpr double two24 = 16777216.0;
constexpr double twon24 = 1.0 / 16777216.0;

// pi/2 in eight pieces of 24 bits each.
constexpr double pio2_pieces[8] = {
    __builtin_bit_cast(double, 0x3FF921FB40000000ull), __builtin_bit_cast(double, 0x3E74442D00000000ull),
    __builtin_bit_cast(double, 0x3CF8469880000000ull), __builtin_bit_cast(double, 0x3B78CC5160000000ull),
    __builtin_bit_cast(double, 0x39F01B8380000000ull), __builtin_bit_cast(double, 0x387A252040000000ull),
    __builtin_bit_cast(double, 0x36E3822280000000ull), __builtin_bit_cast(double, 0x3569F31D00000000ull),
};

// Terms of 2/pi taken beyond the input, by precision (24, 53, 64, 113 bits).
constexpr int term_count[4] = {3, 4, 4, 6};

// The biased exponent of a double.
inline int biased_exponent(double x) { return int((high_word(x) >> 20) & 0x7FF); }

// One quadrant step of the short path: x - n*pi/2 with the 33-bit head and
// its tail, for the fixed multiples n = +-1 ... +-4.
inline int near_multiple(double x, bool positive, int n, double head, double tail, double *y)
{
    if (positive) {
        double z = x - head;
        y[0] = z - tail;
        y[1] = (z - y[0]) - tail;
        return n;
    }
    double z = x + head;
    y[0] = z + tail;
    y[1] = (z - y[0]) + tail;
    return -n;
}

// The medium path: n = x*2/pi rounded to nearest, then up to three
// Cody-Waite steps, each taken only when cancellation ate the previous one.
inline int medium_path(double x, uint32 ix, double *y)
{
    double fn = (x * invpio2 + round_shifter) - round_shifter;
    int n = int(fn);
    double r = x - fn * pio2_1;
    double w = fn * pio2_1t;
    y[0] = r - w;
    int j = int(ix >> 20);
    if (j - biased_exponent(y[0]) > 16) {
        double t = r;
        w = fn * pio2_2;
        r = t - w;
        w = fn * pio2_2t - ((t - r) - w);
        y[0] = r - w;
        if (j - biased_exponent(y[0]) > 49) {
            t = r;
            w = fn * pio2_3;
            r = t - w;
            w = fn * pio2_3t - ((t - r) - w);
            y[0] = r - w;
        }
    }
    y[1] = (r - y[0]) - w;
    return n;
}

}  // namespace

extern "C" int __ieee754_rem_pio2(double x, double *y)
{
    int32 hx = high_word_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;
    bool positive = hx > 0;

    if (ix <= 0x400F6A7A) {  // |x| up to about 5pi/4
        if ((ix & 0xFFFFF) == 0x921FB)  // near pi/2 or pi: the one-piece step cancels
            return medium_path(x, ix, y);
        if (ix <= 0x4002D97C)  // up to about 3pi/4
            return near_multiple(x, positive, 1, pio2_1, pio2_1t, y);
        return near_multiple(x, positive, 2, two_pio2_1, two_pio2_1t, y);
    }
    if (ix <= 0x401C463B) {  // up to about 9pi/4
        if (ix <= 0x4015FDBC) {  // up to about 7pi/4
            if (ix == 0x4012D97C)  // 3pi/2
                return medium_path(x, ix, y);
            return near_multiple(x, positive, 3, three_pio2_1, three_pio2_1t, y);
        }
        if (ix == 0x401921FB)  // 2pi
            return medium_path(x, ix, y);
        return near_multiple(x, positive, 4, four_pio2_1, four_pio2_1t, y);
    }
    if (ix < 0x413921FB)  // below about 2^20 * pi/2
        return medium_path(x, ix, y);
    if (ix >= 0x7FF00000) {  // infinity or NaN
        y[0] = y[1] = x - x;
        return 0;
    }

    // Huge |x|: three 24-bit digits of its significand, scaled so that the
    // first lies in [2^23, 2^24).
    int e0 = int(ix >> 20) - 1046;
    double z = double_from_words(ix - (uint32(e0) << 20), low_word(x));
    double tx[3], ty[2];
    tx[0] = double(int32(z));
    z = (z - tx[0]) * two24;
    tx[1] = double(int32(z));
    tx[2] = (z - tx[1]) * two24;
    int nx = 3;
    while (nx > 1 && tx[nx - 1] == 0.0)
        --nx;
    int n = __kernel_rem_pio2(tx, ty, e0, nx, 1);
    if (hx < 0) {
        y[0] = -ty[0];
        y[1] = -ty[1];
        return -n;
    }
    y[0] = ty[0];
    y[1] = ty[1];
    return n;
}

extern "C" int __ieee754_rem_pio2f(float x, double *y)
{
    int32 hx = float_bits_signed(x);
    uint32 ix = uint32(hx) & 0x7FFFFFFFu;

    if (ix <= 0x4DC90FDA) {  // |x| up to about 2^28 * pi/2: one step in double
        double fn = (double(x) * invpio2 + round_shifter) - round_shifter;
        int n = int(fn);
        *y = (double(x) - fn * float_pio2_1) - fn * float_pio2_1t;
        return n;
    }
    if (ix >= 0x7F800000) {
        *y = x - x;
        return 0;
    }
    // One 24-bit digit: the significand as an integer in [2^23, 2^24).
    int e0 = int(ix >> 23) - 150;
    double tx[1] = {double(float_from_bits(ix - (uint32(e0) << 23)))};
    double ty[1];
    int n = __kernel_rem_pio2(tx, ty, e0, 1, 0);
    if (hx < 0) {
        *y = -ty[0];
        return -n;
    }
    *y = ty[0];
    return n;
}

// x[0 ... nx-1] are 24-bit integers with value sum x[i] * 2^(e0 - 24i).
// Returns n mod 8 and the remainder in y (one term for prec 0, head and
// tail for prec 1 and 2).
extern "C" int __kernel_rem_pio2(const double *x, double *y, int e0, int nx, int prec)
{
    int32 iq[20];
    double f[20], fq[20], q[20];
    for (int i = 0; i < 20; i++)  // the digits are cleared on entry
        iq[i] = 0;

    int jk = term_count[prec];
    int jp = jk;
    int jx = nx - 1;
    int jv = (e0 - 3) / 24;
    if (jv < 0)
        jv = 0;
    int q0 = e0 - 24 * (jv + 1);

    // The slice of 2/pi that meets the input.
    for (int i = 0, j = jv - jx; i <= jx + jk; i++, j++)
        f[i] = j < 0 ? 0.0 : double(two_over_pi_bits[j]);

    // Partial products.
    for (int i = 0; i <= jk; i++) {
        double fw = 0.0;
        for (int j = 0; j <= jx; j++)
            fw += x[j] * f[jx + i - j];
        q[i] = fw;
    }

    int jz = jk;
    int n, ih;
    double z;
    for (;;) {
        // Distill q[0 ... jz] into 24-bit digits, from the last.
        z = q[jz];
        for (int i = 0, j = jz; j > 0; i++, j--) {
            double fw = double(int32(twon24 * z));
            iq[i] = int32(z - two24 * fw);
            z = q[j - 1] + fw;
        }

        // Integer part modulo 8 and the fraction.
        z = scalbn(z, q0);
        z -= 8.0 * floor(z * 0.125);
        n = int32(z);
        z -= double(n);
        ih = 0;
        if (q0 > 0) {  // the last digit holds integer bits too
            int32 i = iq[jz - 1] >> (24 - q0);
            n += i;
            iq[jz - 1] -= i << (24 - q0);
            ih = iq[jz - 1] >> (23 - q0);
        } else if (q0 == 0) {
            ih = iq[jz - 1] >> 23;
        } else if (z >= 0.5) {
            ih = 2;
        }

        if (ih > 0) {  // fraction at least one half: take 1 - fraction
            n += 1;
            int32 carry = 0;
            for (int i = 0; i < jz; i++) {
                int32 j = iq[i];
                if (carry == 0) {
                    if (j != 0) {
                        carry = 1;
                        iq[i] = 0x1000000 - j;
                    }
                } else {
                    iq[i] = 0xFFFFFF - j;
                }
            }
            if (q0 == 1)
                iq[jz - 1] &= 0x7FFFFF;
            else if (q0 == 2)
                iq[jz - 1] &= 0x3FFFFF;
            if (ih == 2) {
                z = 1.0 - z;
                if (carry != 0)
                    z -= scalbn(1.0, q0);
            }
        }

        // All digits zero: cancellation; take more terms of 2/pi and redo.
        if (z == 0.0) {
            int32 j = 0;
            for (int i = jz - 1; i >= jk; i--)
                j |= iq[i];
            if (j == 0) {
                int k = 1;
                while (iq[jk - k] == 0)
                    k++;
                for (int i = jz + 1; i <= jz + k; i++) {
                    f[jx + i] = double(two_over_pi_bits[jv + i]);
                    double fw = 0.0;
                    for (int jj = 0; jj <= jx; jj++)
                        fw += x[jj] * f[jx + i - jj];
                    q[i] = fw;
                }
                jz += k;
                continue;
            }
        }
        break;
    }

    // Drop zero digits at the top, or store the last partial digit.
    if (z == 0.0) {
        jz -= 1;
        q0 -= 24;
        while (iq[jz] == 0) {
            jz--;
            q0 -= 24;
        }
    } else {
        z = scalbn(z, -q0);
        if (z >= two24) {
            double fw = double(int32(twon24 * z));
            iq[jz] = int32(z - two24 * fw);
            jz += 1;
            q0 += 24;
            iq[jz] = int32(fw);
        } else {
            iq[jz] = int32(z);
        }
    }

    // Digits back to doubles, then multiplied by pi/2 (jz >= 0 here, so
    // fq[0] is always written).
    fq[0] = 0.0;
    double fw = scalbn(1.0, q0);
    for (int i = jz; i >= 0; i--) {
        q[i] = fw * double(iq[i]);
        fw *= twon24;
    }
    for (int i = jz; i >= 0; i--) {
        fw = 0.0;
        for (int k = 0; k <= jp && k <= jz - i; k++)
            fw += pio2_pieces[k] * q[i + k];
        fq[jz - i] = fw;
    }

    // Compress into one or two doubles, summing from the smallest term.
    if (prec == 0) {
        fw = 0.0;
        for (int i = jz; i >= 0; i--)
            fw += fq[i];
        y[0] = ih == 0 ? fw : -fw;
    } else {
        fw = 0.0;
        for (int i = jz; i >= 0; i--)
            fw += fq[i];
        y[0] = ih == 0 ? fw : -fw;
        fw = fq[0] - fw;
        for (int i = 1; i <= jz; i++)
            fw += fq[i];
        y[1] = ih == 0 ? fw : -fw;
    }
    return n & 7;
}
