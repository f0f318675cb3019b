// Bessel functions of the first and second kind, j0, j1, jn, y0, y1, yn,
// and their float forms. Below 2 the functions are rational approximations
// in x^2 (with the logarithmic term for the second kind); from 2 on they are
// the asymptotic form
//     j0(x) = sqrt(2/(pi x)) (P0(x) cos(x - pi/4) - Q0(x) sin(x - pi/4))
// with the auxiliary functions P and Q as rational functions of 1/x^2 on four
// argument ranges. cos(x - pi/4) and sin(x - pi/4) are formed from sin x and
// cos x, the one of the two that cancels being recomputed from cos 2x.
// jn and yn run the three-term recurrence: forward for y and for j with
// n <= x, backward (with the start found from the continued fraction) for j
// with n > x.
//
// One template serves both precisions; the thresholds are compared on the
// high word of a double or the word of a float.
#include <math.h>

#include "math/math_kernel.h"

using namespace kelto::math;

namespace {

// The coefficient sets of one precision.
template <typename T> struct bessel_sets;
#include "math/bessel_coefficients.inc"

struct bessel_double_traits {
    using T = double;
    static uint32 word(double x) { return high_word(x); }
    static constexpr uint32 not_finite = 0x7FF00000u;
    static constexpr uint32 two = 0x40000000u;          // x >= 2
    static constexpr uint32 double_fits = 0x7FE00000u;  // x + x does not overflow
    static constexpr uint32 asymptotic = 0x48000000u;   // P = 1, Q = 0 beyond
    static constexpr uint32 j0_small = 0x3F200000u;     // 2^-13
    static constexpr uint32 j0_tiny = 0x3E400000u;      // 2^-27
    static constexpr uint32 one = 0x3FF00000u;
    static constexpr uint32 y0_tiny = 0x3E400000u;
    static constexpr uint32 j1_tiny = 0x3E400000u;
    static constexpr uint32 y1_tiny = 0x3C900000u;      // 2^-54
    static constexpr uint32 range[3] = {0x40200000u, 0x40122E8Bu, 0x4006DB6Du};
    static constexpr uint32 jn_taylor = 0x3E100000u;    // 2^-29
    static constexpr uint32 jn_huge = 0x52D00000u;      // 2^302: direct asymptotic form
    static constexpr bool has_huge_branch = true;
    static constexpr double log_bound = 7.09782712893383973096e+02;
    static constexpr double rescale = 1e100;
    static constexpr uint32 minus_infinity = 0xFFF00000u;
    static double sin(double x) { return ::sin(x); }
    static double cos(double x) { return ::cos(x); }
    static double sqrt(double x) { return ::sqrt(x); }
    static double log(double x) { return ::log(x); }
    static double fabs(double x) { return __builtin_fabs(x); }
    static double with_abs(double x) { return with_high_word(x, high_word(x) & 0x7FFFFFFFu); }
    static bool sign(double x) { return high_word(x) >> 31; }
    static bool is_zero(double x) { return ((high_word(x) & 0x7FFFFFFFu) | low_word(x)) == 0; }
    static bool is_nan(double x) { return (high_word(x) & 0x7FFFFFFFu) + (low_word(x) != 0) > 0x7FF00000u; }
};

struct bessel_float_traits {
    using T = float;
    static uint32 word(float x) { return float_bits(x); }
    static constexpr uint32 not_finite = 0x7F800000u;
    static constexpr uint32 two = 0x40000000u;
    static constexpr uint32 double_fits = 0x7F000000u;
    static constexpr uint32 asymptotic = 0x58000000u;
    static constexpr uint32 j0_small = 0x3B000000u;     // 2^-9
    static constexpr uint32 j0_tiny = 0x39800000u;      // 2^-12
    static constexpr uint32 one = 0x3F800000u;
    static constexpr uint32 y0_tiny = 0x39000000u;
    static constexpr uint32 j1_tiny = 0x39000000u;
    static constexpr uint32 y1_tiny = 0x33000000u;      // 2^-25
    // The float ranges are "above" their bounds: the next word is the first
    // one of the range.
    static constexpr uint32 range[3] = {0x41000000u, 0x409173EBu, 0x4036D917u};
    static constexpr uint32 jn_taylor = 0x30800000u;    // 2^-30
    static constexpr uint32 jn_huge = 0xFFFFFFFFu;
    static constexpr bool has_huge_branch = false;
    static constexpr float log_bound = 88.721679688f;
    static constexpr float rescale = 1e10f;
    static constexpr uint32 minus_infinity = 0xFF800000u;
    static float sin(float x) { return sinf(x); }
    static float cos(float x) { return cosf(x); }
    static float sqrt(float x) { return sqrtf(x); }
    static float log(float x) { return logf(x); }
    static float fabs(float x) { return __builtin_fabsf(x); }
    static float with_abs(float x) { return float_from_bits(float_bits(x) & 0x7FFFFFFFu); }
    static bool sign(float x) { return float_bits(x) >> 31; }
    static bool is_zero(float x) { return (float_bits(x) & 0x7FFFFFFFu) == 0; }
    static bool is_nan(float x) { return (float_bits(x) & 0x7FFFFFFFu) > 0x7F800000u; }
};

// Writable, so that the arithmetic with them happens at run time.
constinit volatile double huge_d = 1.0e300;
constinit volatile double zero_d = 0.0;
constinit volatile float huge_f = 1.0e30f;
constinit volatile float zero_f = 0.0f;
inline double huge_value(double) { return read_volatile(huge_d); }
inline float huge_value(float) { return read_volatile(huge_f); }
inline double zero_value(double) { return read_volatile(zero_d); }
inline float zero_value(float) { return read_volatile(zero_f); }

// Horner evaluation of c[0] + z*(c[1] + ... + z*c[N-1]).
template <typename T, int N> inline T poly(const T (&c)[N], T z)
{
    T r = c[N - 1];
    for (int i = N - 2; i >= 0; i--)
        r = c[i] + z * r;
    return r;
}
// 1 + z*(c[0] + z*(c[1] + ...)).
template <typename T, int N> inline T poly1(const T (&c)[N], T z) { return T(1) + z * poly(c, z); }

template <typename Tr> int aux_range(typename Tr::T x)
{
    uint32 ix = Tr::word(x) & 0x7FFFFFFFu;
    if (ix >= Tr::range[0])
        return 0;
    if (ix >= Tr::range[1])
        return 1;
    if (ix >= Tr::range[2])
        return 2;
    return 3;
}

// P and Q of orders 0 and 1, for x >= 2.
template <typename Tr, int NQ>
inline typename Tr::T aux_ratio(typename Tr::T x, const typename Tr::T (&p)[4][6],
                                const typename Tr::T (&q)[4][NQ])
{
    using T = typename Tr::T;
    int k = aux_range<Tr>(x);
    T z = T(1) / (x * x);
    T r = poly(p[k], z);
    T s = poly1(q[k], z);
    return r / s;
}

template <typename Tr> typename Tr::T pzero(typename Tr::T x)
{
    using S = bessel_sets<typename Tr::T>;
    return 1 + aux_ratio<Tr>(x, S::pzero_p, S::pzero_q);
}
template <typename Tr> typename Tr::T qzero(typename Tr::T x)
{
    using S = bessel_sets<typename Tr::T>;
    using T = typename Tr::T;
    return (T(-0.125) + aux_ratio<Tr>(x, S::qzero_p, S::qzero_q)) / x;
}
template <typename Tr> typename Tr::T pone(typename Tr::T x)
{
    using S = bessel_sets<typename Tr::T>;
    return 1 + aux_ratio<Tr>(x, S::pone_p, S::pone_q);
}
template <typename Tr> typename Tr::T qone(typename Tr::T x)
{
    using S = bessel_sets<typename Tr::T>;
    using T = typename Tr::T;
    return (T(0.375) + aux_ratio<Tr>(x, S::qone_p, S::qone_q)) / x;
}

// The asymptotic form of order 0 for x >= 2: the first kind when second is
// false, the second kind when it is true.
template <typename Tr> typename Tr::T order0_large(typename Tr::T x, bool second)
{
    using T = typename Tr::T;
    using S = bessel_sets<T>;
    uint32 ix = Tr::word(x) & 0x7FFFFFFFu;
    T s = Tr::sin(x), c = Tr::cos(x);
    T ss = s - c, cc = s + c;
    if (ix < Tr::double_fits) {
        T z = -Tr::cos(x + x);
        if (s * c < T(0))
            cc = z / ss;
        else
            ss = z / cc;
    }
    if (ix > Tr::asymptotic)
        return (S::invsqrtpi * (second ? ss : cc)) / Tr::sqrt(x);
    T u = pzero<Tr>(x), v = qzero<Tr>(x);
    if (second)
        return S::invsqrtpi * (u * ss + v * cc) / Tr::sqrt(x);
    return S::invsqrtpi * (u * cc - v * ss) / Tr::sqrt(x);
}

// The same for order 1 (x > 0).
template <typename Tr> typename Tr::T order1_large(typename Tr::T y, bool second)
{
    using T = typename Tr::T;
    using S = bessel_sets<T>;
    uint32 ix = Tr::word(y) & 0x7FFFFFFFu;
    T s = Tr::sin(y), c = Tr::cos(y);
    T ss = -s - c, cc = s - c;
    if (ix < Tr::double_fits) {
        T z = Tr::cos(y + y);
        if (s * c > T(0))
            cc = z / ss;
        else
            ss = z / cc;
    }
    if (ix > Tr::asymptotic)
        return (S::invsqrtpi * (second ? ss : cc)) / Tr::sqrt(y);
    T u = pone<Tr>(y), v = qone<Tr>(y);
    if (second)
        return S::invsqrtpi * (u * ss + v * cc) / Tr::sqrt(y);
    return S::invsqrtpi * (u * cc - v * ss) / Tr::sqrt(y);
}

template <typename Tr> typename Tr::T j0_impl(typename Tr::T x)
{
    using T = typename Tr::T;
    using S = bessel_sets<T>;
    uint32 ix = Tr::word(x) & 0x7FFFFFFFu;
    if (ix >= Tr::not_finite)
        return T(1) / (x * x);
    x = Tr::with_abs(x);
    if (ix >= Tr::two)
        return order0_large<Tr>(x, false);
    if (ix < Tr::j0_small) {
        if (huge_value(x) + x > T(1)) {  // raises inexact unless x is 0
            if (ix < Tr::j0_tiny)
                return T(1);
            return T(1) - T(0.25) * x * x;
        }
    }
    T z = x * x;
    T r = z * poly(S::j0_r, z);
    T s = poly1(S::j0_s, z);
    if (ix < Tr::one)
        return T(1) + z * (T(-0.25) + r / s);
    T u = T(0.5) * x;
    return (T(1) + u) * (T(1) - u) + z * (r / s);
}

// The second kind outside (0, +inf): 0 at +infinity, NaN for NaN and
// -infinity, -infinity with division by zero at 0, NaN with invalid below 0.
// True when x is such a point, with the result in r.
template <typename Tr> bool second_kind_edge(typename Tr::T x, typename Tr::T &r)
{
    using T = typename Tr::T;
    uint32 hx = Tr::word(x);
    if ((hx & 0x7FFFFFFFu) >= Tr::not_finite)
        r = T(1) / (x + x * x);
    else if (Tr::is_zero(x))
        r = T(-1) / zero_value(x);
    else if (hx >> 31)
        r = zero_value(x) / zero_value(x);
    else
        return false;
    return true;
}

template <typename Tr> typename Tr::T y0_impl(typename Tr::T x)
{
    using T = typename Tr::T;
    using S = bessel_sets<T>;
    T edge;
    if (second_kind_edge<Tr>(x, edge))
        return edge;
    uint32 ix = Tr::word(x);
    if (ix >= Tr::two)
        return order0_large<Tr>(x, true);
    if (ix <= Tr::y0_tiny)
        return S::y0_u[0] + S::tpi * Tr::log(x);
    T z = x * x;
    T u = poly(S::y0_u, z);
    T v = poly1(S::y0_v, z);
    return u / v + S::tpi * (j0_impl<Tr>(x) * Tr::log(x));
}

template <typename Tr> typename Tr::T j1_impl(typename Tr::T x)
{
    using T = typename Tr::T;
    using S = bessel_sets<T>;
    uint32 ix = Tr::word(x) & 0x7FFFFFFFu;
    if (ix >= Tr::not_finite)
        return T(1) / x;
    T y = Tr::with_abs(x);
    if (ix >= Tr::two) {
        T z = order1_large<Tr>(y, false);
        return Tr::sign(x) ? -z : z;
    }
    if (ix < Tr::j1_tiny) {
        if (huge_value(x) + x > T(1))
            return T(0.5) * x;
    }
    T z = x * x;
    T r = z * poly(S::j1_r, z) * x;
    T s = poly1(S::j1_s, z);
    return x * T(0.5) + r / s;
}

template <typename Tr> typename Tr::T y1_impl(typename Tr::T x)
{
    using T = typename Tr::T;
    using S = bessel_sets<T>;
    T edge;
    if (second_kind_edge<Tr>(x, edge))
        return edge;
    uint32 ix = Tr::word(x);
    if (ix >= Tr::two)
        return order1_large<Tr>(x, true);
    if (ix <= Tr::y1_tiny)
        return -S::tpi / x;
    T z = x * x;
    T u = poly(S::y1_u, z);
    T v = poly1(S::y1_v, z);
    return x * (u / v) + S::tpi * (j1_impl<Tr>(x) * Tr::log(x) - T(1) / x);
}

// The direct asymptotic form for x beyond 2^302, where sin and cos of
// x - (2n + 1) pi/4 are sums of sin x and cos x by n mod 4.
template <typename Tr> typename Tr::T huge_form(int n, typename Tr::T x, bool second)
{
    using T = typename Tr::T;
    T s = Tr::sin(x), c = Tr::cos(x), temp;
    if (!second) {
        switch (n & 3) {
        case 0: temp = c + s; break;
        case 1: temp = -c + s; break;
        case 2: temp = -c - s; break;
        default: temp = c - s; break;
        }
    } else {
        switch (n & 3) {
        case 0: temp = s - c; break;
        case 1: temp = -s - c; break;
        case 2: temp = -s + c; break;
        default: temp = s + c; break;
        }
    }
    return bessel_sets<T>::invsqrtpi * temp / Tr::sqrt(x);
}

template <typename Tr> typename Tr::T jn_impl(int n, typename Tr::T x)
{
    using T = typename Tr::T;
    if (Tr::is_nan(x))
        return x + x;
    if (n < 0) {
        // -n as unsigned, so that the most negative int is handled
        n = int(0u - uint32(n));
        x = -x;
    }
    if (n == 0)
        return j0_impl<Tr>(x);
    if (n == 1)
        return j1_impl<Tr>(x);
    bool negative = (n & 1) && Tr::sign(x);
    x = Tr::with_abs(x);
    uint32 ix = Tr::word(x);
    T b;
    if (Tr::is_zero(x) || ix >= Tr::not_finite) {
        b = T(0);
    } else if (T(n) <= x) {
        if (Tr::has_huge_branch && ix >= Tr::jn_huge) {
            b = huge_form<Tr>(n, x, false);
        } else {
            T a = j0_impl<Tr>(x);
            b = j1_impl<Tr>(x);
            for (int i = 1; i < n; i++) {
                T temp = b;
                b = b * (T(i + i) / x) - a;
                a = temp;
            }
        }
    } else if (ix < Tr::jn_taylor) {
        // (x/2)^n / n!, which underflows to zero for large n anyway.
        if (n > 33) {
            b = T(0);
        } else {
            T temp = x * T(0.5);
            b = temp;
            T a = T(1);
            for (int i = 2; i <= n; i++) {
                a *= T(i);
                b *= temp;
            }
            b = b / a;
        }
    } else {
        // Backward recurrence from an order n + k far enough above n that the
        // ratio j(n)/j(n-1) is found by the continued fraction.
        T w = T(n + n) / x, h = T(2) / x;
        T q0 = w, z = w + h, q1 = w * z - T(1);
        int k = 1;
        while (q1 < T(1.0e9)) {
            k += 1;
            z += h;
            T tmp = z * q1 - q0;
            q0 = q1;
            q1 = tmp;
        }
        T t = T(0);
        for (int i = 2 * (n + k); i >= n + n; i -= 2)
            t = T(1) / (T(i) / x - t);
        T a = t;
        b = T(1);
        T tmp = T(n);
        T v = T(2) / x;
        tmp = tmp * Tr::log(Tr::fabs(v * tmp));
        T di = T(2 * (n - 1));
        if (tmp < Tr::log_bound) {
            for (int i = n - 1; i > 0; i--) {
                T temp = b;
                b *= di;
                b = b / x - a;
                a = temp;
                di -= T(2);
            }
        } else {
            for (int i = n - 1; i > 0; i--) {
                T temp = b;
                b *= di;
                b = b / x - a;
                a = temp;
                di -= T(2);
                // Rescale so that b cannot overflow.
                if (b > Tr::rescale) {
                    a /= b;
                    t /= b;
                    b = T(1);
                }
            }
        }
        T zz = j0_impl<Tr>(x), ww = j1_impl<Tr>(x);
        if (Tr::fabs(zz) >= Tr::fabs(ww))
            b = t * zz / b;
        else
            b = t * ww / a;
    }
    return negative ? -b : b;
}

template <typename Tr> typename Tr::T yn_impl(int n, typename Tr::T x)
{
    using T = typename Tr::T;
    if (Tr::is_nan(x))
        return x + x;
    if (Tr::is_zero(x))
        return T(-1) / zero_value(x);
    if (Tr::sign(x))
        return zero_value(x) / zero_value(x);
    int sign = 1;
    if (n < 0) {
        n = int(0u - uint32(n));
        if (n & 1)
            sign = -1;
    }
    if (n == 0)
        return y0_impl<Tr>(x);
    if (n == 1)
        return T(sign) * y1_impl<Tr>(x);
    uint32 ix = Tr::word(x);
    if (ix >= Tr::not_finite)  // +infinity (NaN has been handled)
        return T(0);
    T b;
    if (Tr::has_huge_branch && ix >= Tr::jn_huge) {
        b = huge_form<Tr>(n, x, true);
    } else {
        T a = y0_impl<Tr>(x);
        b = y1_impl<Tr>(x);
        for (int i = 1; i < n && Tr::word(b) != Tr::minus_infinity; i++) {
            T temp = b;
            b = (T(i + i) / x) * b - a;
            a = temp;
        }
    }
    return sign > 0 ? b : -b;
}

using D = bessel_double_traits;
using F = bessel_float_traits;

}  // namespace

extern "C" double j0(double x) { return j0_impl<D>(x); }
extern "C" double y0(double x) { return y0_impl<D>(x); }
extern "C" double j1(double x) { return j1_impl<D>(x); }
extern "C" double y1(double x) { return y1_impl<D>(x); }
extern "C" double jn(int n, double x) { return jn_impl<D>(n, x); }
extern "C" double yn(int n, double x) { return yn_impl<D>(n, x); }
extern "C" float j0f(float x) { return j0_impl<F>(x); }
extern "C" float y0f(float x) { return y0_impl<F>(x); }
extern "C" float j1f(float x) { return j1_impl<F>(x); }
extern "C" float y1f(float x) { return y1_impl<F>(x); }
extern "C" float jnf(int n, float x) { return jn_impl<F>(n, x); }
extern "C" float ynf(int n, float x) { return yn_impl<F>(n, x); }
