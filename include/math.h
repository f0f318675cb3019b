/* Mathematics. long double has the format of double. */
#ifndef _MATH_H
#define _MATH_H

#include <kelto/cdefs.h>

/* Declares the floating-point functions, mostly in three forms: no suffix for double, f for float
   and l for long double. Classification goes through one function per type, which C selects with a
   macro built on compiler built-ins and C++ by overloading. Besides its return value, lgamma
   leaves a sign in per-program storage, read through signgam. */
typedef float float_t;
typedef double double_t;

/* The built-ins are constant expressions, so these values can initialise static objects. */
#define HUGE_VAL (__builtin_huge_val())
#define HUGE_VALF (__builtin_huge_valf())
#define HUGE_VALL (__builtin_huge_vall())
#define INFINITY (__builtin_inff())
/* A NaN compares unequal even to itself, so x == NAN is never true; use isnan(x). */
#define NAN (__builtin_nanf(""))
/* HUGE and MAXFLOAT are the largest finite float, unlike HUGE_VAL, which is infinity. */
#define HUGE 3.40282347e+38F
#define MAXFLOAT 3.40282347e+38F

/* Classes of fpclassify, one bit each. */
#define FP_INFINITE 1
/* Separate bits allow one test for several classes: fpclassify(x) & (FP_SUBNORMAL | FP_ZERO) is
   nonzero for 8 and for 16. */
#define FP_NAN 2
#define FP_NORMAL 4
#define FP_SUBNORMAL 8
#define FP_ZERO 16

/* How the functions report domain, pole and range errors: by raising the
 * floating-point exceptions (invalid, division by zero, overflow,
 * underflow), which fpgetsticky of <ieeefp.h> reads. They leave errno
 * alone; ldexp and ldexpf alone also set ERANGE. */
#define MATH_ERRNO 1
#define MATH_ERREXCEPT 2
/* math_errhandling & MATH_ERRNO is 0, which tells portable code not to rely on errno. */
#define math_errhandling MATH_ERREXCEPT

/* Results of ilogb for zero and NaN, far outside the exponents of a double (-1074 to 1023). ISO C
   also gives INT_MAX for infinity, so FP_ILOGBNAN alone does not prove a NaN. */
#define FP_ILOGB0 (-2147483647)
#define FP_ILOGBNAN 2147483647

/* The constants carry more digits than the 17 that identify a double, so the compiler rounds to
   the nearest one. */
#define M_E 2.7182818284590452354
#define M_LOG2E 1.4426950408889634074
#define M_LOG10E 0.43429448190325182765
#define M_LN2 0.69314718055994530942
#define M_LN10 2.30258509299404568402
#define M_PI 3.14159265358979323846
#define M_PI_2 1.57079632679489661923
#define M_PI_4 0.78539816339744830962
#define M_1_PI 0.31830988618379067154
#define M_2_PI 0.63661977236758134308
/* This is 2 / sqrt(pi), the factor in the definition of erf, not sqrt(2 / pi). */
#define M_2_SQRTPI 1.12837916709551257390
#define M_SQRT2 1.41421356237309504880
#define M_SQRT1_2 0.70710678118654752440

__KELTO_BEGIN_DECLS

double acos(double x);
float acosf(float x);
long double acosl(long double x);
double asin(double x);
float asinf(float x);
long double asinl(long double x);
double atan(double x);
float atanf(float x);
long double atanl(long double x);
double ceil(double x);
float ceilf(float x);
long double ceill(long double x);
double cos(double x);
float cosf(float x);
long double cosl(long double x);
double cosh(double x);
float coshf(float x);
long double coshl(long double x);
double exp(double x);
float expf(float x);
long double expl(long double x);
double fabs(double x);
float fabsf(float x);
long double fabsl(long double x);
double floor(double x);
float floorf(float x);
long double floorl(long double x);
double log(double x);
float logf(float x);
long double logl(long double x);
double log10(double x);
float log10f(float x);
long double log10l(long double x);
double sin(double x);
float sinf(float x);
long double sinl(long double x);
double sinh(double x);
float sinhf(float x);
long double sinhl(long double x);
double sqrt(double x);
float sqrtf(float x);
long double sqrtl(long double x);
double tan(double x);
float tanf(float x);
long double tanl(long double x);
double tanh(double x);
float tanhf(float x);
long double tanhl(long double x);
double acosh(double x);
float acoshf(float x);
long double acoshl(long double x);
double asinh(double x);
float asinhf(float x);
long double asinhl(long double x);
double atanh(double x);
float atanhf(float x);
long double atanhl(long double x);
double cbrt(double x);
float cbrtf(float x);
long double cbrtl(long double x);
double erf(double x);
float erff(float x);
long double erfl(long double x);
/* Computes 1 - erf(x) without cancellation: at x = 10 erf rounds to 1 and the subtraction would
   give 0, while erfc is about 2e-45. */
double erfc(double x);
float erfcf(float x);
long double erfcl(long double x);
/* Computes exp(x) - 1 accurately near zero: for x = 1e-20 exp(x) rounds to 1 and the subtraction
   would lose the whole result. */
double expm1(double x);
float expm1f(float x);
long double expm1l(long double x);
/* Gives the logarithm of the absolute value of gamma; read signgam before the next lgamma call
   replaces the sign. */
double lgamma(double x);
float lgammaf(float x);
long double lgammal(long double x);
/* Computes log(1 + x); with x = 1e-20 the sum itself would round to 1 and the logarithm to 0. */
double log1p(double x);
float log1pf(float x);
long double log1pl(long double x);
double logb(double x);
float logbf(float x);
long double logbl(long double x);
/* Both nearbyint and rint follow the current rounding mode, but nearbyint does not raise the
   inexact exception. */
double nearbyint(double x);
float nearbyintf(float x);
long double nearbyintl(long double x);
double rint(double x);
float rintf(float x);
long double rintl(long double x);
/* Independent of the rounding mode, round takes halves away from zero and roundeven to the even
   neighbour: 2.5 gives 3 and 2. */
double round(double x);
float roundf(float x);
long double roundl(long double x);
double roundeven(double x);
float roundevenf(float x);
long double roundevenl(long double x);
double tgamma(double x);
float tgammaf(float x);
long double tgammal(long double x);
double trunc(double x);
float truncf(float x);
long double truncl(long double x);
double exp2(double x);
float exp2f(float x);
long double exp2l(long double x);
double log2(double x);
float log2f(float x);
long double log2l(long double x);
double exp10(double x);
float exp10f(float x);
long double exp10l(long double x);
double pow10(double x);
float pow10f(float x);
long double pow10l(long double x);
/* The first argument is the ordinate and the second the abscissa: atan2(1, 0) is pi/2. */
double atan2(double x, double y);
float atan2f(float x, float y);
long double atan2l(long double x, long double y);
double fmod(double x, double y);
float fmodf(float x, float y);
long double fmodl(long double x, long double y);
double pow(double x, double y);
float powf(float x, float y);
long double powl(long double x, long double y);
double copysign(double x, double y);
float copysignf(float x, float y);
long double copysignl(long double x, long double y);
double fdim(double x, double y);
float fdimf(float x, float y);
long double fdiml(long double x, long double y);
/* When just one argument is a NaN, fmax and fmin return the other one. */
double fmax(double x, double y);
float fmaxf(float x, float y);
long double fmaxl(long double x, long double y);
double fmin(double x, double y);
float fminf(float x, float y);
long double fminl(long double x, long double y);
/* Avoids overflow in the squares: hypot(3e200, 4e200) is 5e200, although 9e400 exceeds a double. */
double hypot(double x, double y);
float hypotf(float x, float y);
long double hypotl(long double x, long double y);
double nextafter(double x, double y);
float nextafterf(float x, float y);
long double nextafterl(long double x, long double y);
/* Rounds the quotient to nearest where fmod truncates it: for 5 and 3 fmod gives 2 and remainder
   gives -1. */
double remainder(double x, double y);
float remainderf(float x, float y);
long double remainderl(long double x, long double y);

void sincos(double x, double *sinp, double *cosp);
void sincosf(float x, float *sinp, float *cosp);
void sincosl(long double x, long double *sinp, long double *cosp);
/* The fraction lies in [0.5, 1), so 8 yields 0.5 and exponent 4, one more than the 3 of ilogb. */
double frexp(double x, int *exp);
float frexpf(float x, int *exp);
long double frexpl(long double x, int *exp);
double ldexp(double x, int n);
float ldexpf(float x, int n);
long double ldexpl(long double x, int n);
/* Both parts take the sign of x: -3.75 splits into -3 and -0.75. */
double modf(double x, double *iptr);
float modff(float x, float *iptr);
long double modfl(long double x, long double *iptr);
double scalbn(double x, int n);
float scalbnf(float x, int n);
long double scalbnl(long double x, int n);
double scalbln(double x, long n);
float scalblnf(float x, long n);
long double scalblnl(long double x, long n);
int ilogb(double x);
int ilogbf(float x);
int ilogbl(long double x);
double nexttoward(double x, long double y);
/* The long double y keeps the direction right even when y differs from x by less than a float can
   show. */
float nexttowardf(float x, long double y);
long double nexttowardl(long double x, long double y);
/* ISO C promises only the sign and at least the low three bits of the quotient in *quo. */
double remquo(double x, double y, int *quo);
float remquof(float x, float y, int *quo);
long double remquol(long double x, long double y, int *quo);
/* Rounds once, after the addition, so it can differ from x * y + z. */
double fma(double x, double y, double z);
float fmaf(float x, float y, float z);
long double fmal(long double x, long double y, long double z);
/* lrint follows the rounding mode, while lround takes halves away from zero: 2.5 gives 2 in mode
   FP_RN and 3. long has 32 bits here, so larger results need the ll forms. */
long lrint(double x);
long lrintf(float x);
long lrintl(long double x);
long long llrint(double x);
long long llrintf(float x);
long long llrintl(long double x);
long lround(double x);
long lroundf(float x);
long lroundl(long double x);
long long llround(double x);
long long llroundf(float x);
long long llroundl(long double x);
double nan(const char *tag);
float nanf(const char *tag);
long double nanl(const char *tag);

/* Bessel functions. */
double j0(double x);
double j1(double x);
double jn(int n, double x);
/* The second-kind functions go to minus infinity as x falls to 0 and are undefined for negative x. */
double y0(double x);
double y1(double x);
double yn(int n, double x);
float j0f(float x);
float j1f(float x);
float jnf(int n, float x);
float y0f(float x);
float y1f(float x);
float ynf(int n, float x);

/* 1 when x is finite, else 0. */
int finite(double x);

/* Classification; the macros below choose the form by the argument type. */
int __fpclassifyf(float x);
int __fpclassifyd(double x);
int __fpclassifyl(long double x);
int __signbitf(float x);
int __signbit(double x);
int __signbitl(long double x);
int __isnanf(float x);
int __isnan(double x);
int __isnanl(long double x);
int __isinff(float x);
int __isinf(double x);
int __isinfl(long double x);
int __isnormalf(float x);
int __isnormal(double x);
int __isnormall(long double x);
int __isfinitef(float x);
int __isfinite(double x);
int __isfinitel(long double x);

/* The sign of the last lgamma result of the program. */
int *__signgam(void);
#define signgam (*__signgam())

__KELTO_END_DECLS

#ifndef __cplusplus

#define __KELTO_FP_CHOOSE(x, f, d, l)                                                          \
    __builtin_choose_expr(                                                                     \
        __builtin_types_compatible_p(__typeof__(x), float), f(x),                              \
        __builtin_choose_expr(__builtin_types_compatible_p(__typeof__(x), long double), l(x), \
                              d(x)))

#define fpclassify(x) __KELTO_FP_CHOOSE(x, __fpclassifyf, __fpclassifyd, __fpclassifyl)
#define signbit(x) __KELTO_FP_CHOOSE(x, __signbitf, __signbit, __signbitl)
#define isnan(x) __KELTO_FP_CHOOSE(x, __isnanf, __isnan, __isnanl)
#define isinf(x) __KELTO_FP_CHOOSE(x, __isinff, __isinf, __isinfl)
#define isnormal(x) __KELTO_FP_CHOOSE(x, __isnormalf, __isnormal, __isnormall)
#define isfinite(x) __KELTO_FP_CHOOSE(x, __isfinitef, __isfinite, __isfinitel)

#define isgreater(x, y) __builtin_isgreater(x, y)
#define isgreaterequal(x, y) __builtin_isgreaterequal(x, y)
#define isless(x, y) __builtin_isless(x, y)
#define islessequal(x, y) __builtin_islessequal(x, y)
#define islessgreater(x, y) __builtin_islessgreater(x, y)
#define isunordered(x, y) __builtin_isunordered(x, y)

#else /* __cplusplus */

/* C++: overloads by argument type; integers classify as double. */
extern "C++" {
/* The float overload must not widen its argument: 1e-40f is subnormal as a float but normal as a
   double. */
inline int fpclassify(float x) { return __fpclassifyf(x); }
inline int fpclassify(double x) { return __fpclassifyd(x); }
inline int fpclassify(long double x) { return __fpclassifyl(x); }
inline int signbit(float x) { return __signbitf(x); }
inline int signbit(double x) { return __signbit(x); }
inline int signbit(long double x) { return __signbitl(x); }
inline int isnan(float x) { return __isnanf(x); }
inline int isnan(double x) { return __isnan(x); }
inline int isnan(long double x) { return __isnanl(x); }
inline int isinf(float x) { return __isinff(x); }
inline int isinf(double x) { return __isinf(x); }
inline int isinf(long double x) { return __isinfl(x); }
inline int isnormal(float x) { return __isnormalf(x); }
inline int isnormal(double x) { return __isnormal(x); }
inline int isnormal(long double x) { return __isnormall(x); }
inline int isfinite(float x) { return __isfinitef(x); }
inline int isfinite(double x) { return __isfinite(x); }
inline int isfinite(long double x) { return __isfinitel(x); }
/* Without these templates isnan(1) would be ambiguous, since int converts equally well to all
   three floating types. Floating arguments still reach the overloads above, because a non-template
   wins an equal match. */
template <typename T> inline int fpclassify(T x) { return __fpclassifyd(double(x)); }
template <typename T> inline int signbit(T x) { return __signbit(double(x)); }
template <typename T> inline int isnan(T x) { return __isnan(double(x)); }
template <typename T> inline int isinf(T x) { return __isinf(double(x)); }
template <typename T> inline int isnormal(T x) { return __isnormal(double(x)); }
template <typename T> inline int isfinite(T x) { return __isfinite(double(x)); }
/* Two type parameters allow mixed arguments. With a NaN the result is false, and a quiet NaN does
   not raise the invalid exception as the > operator would. */
template <typename T, typename U> inline bool isgreater(T x, U y) { return __builtin_isgreater(x, y); }
template <typename T, typename U> inline bool isgreaterequal(T x, U y) { return __builtin_isgreaterequal(x, y); }
template <typename T, typename U> inline bool isless(T x, U y) { return __builtin_isless(x, y); }
template <typename T, typename U> inline bool islessequal(T x, U y) { return __builtin_islessequal(x, y); }
template <typename T, typename U> inline bool islessgreater(T x, U y) { return __builtin_islessgreater(x, y); }
template <typename T, typename U> inline bool isunordered(T x, U y) { return __builtin_isunordered(x, y); }
}

#endif

#endif
