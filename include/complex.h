/* Complex arithmetic. A complex value is its real part followed by its
 * imaginary part; long double complex has the layout of double complex. */
#ifndef _COMPLEX_H
#define _COMPLEX_H

#include <kelto/cdefs.h>

#ifndef __cplusplus
/* Left out for C++, where a macro named complex would break std::complex. The prototypes below use
   the __complex__ spelling, so they don't depend on this macro. */
#define complex _Complex
/* The constant has type float complex, so multiplying a float by it doesn't widen the result to
   double. __extension__ keeps pedantic builds from warning about the GNU imaginary suffix. */
#define _Complex_I (__extension__ 1.0iF)
#define I _Complex_I
#define CMPLX(x, y) __builtin_complex((double)(x), (double)(y))
#define CMPLXF(x, y) __builtin_complex((float)(x), (float)(y))
#define CMPLXL(x, y) __builtin_complex((long double)(x), (long double)(y))
#endif

__KELTO_BEGIN_DECLS

double __complex__ cacos(double __complex__ z);
float __complex__ cacosf(float __complex__ z);
long double __complex__ cacosl(long double __complex__ z);
double __complex__ casin(double __complex__ z);
float __complex__ casinf(float __complex__ z);
long double __complex__ casinl(long double __complex__ z);
double __complex__ catan(double __complex__ z);
float __complex__ catanf(float __complex__ z);
long double __complex__ catanl(long double __complex__ z);
double __complex__ ccos(double __complex__ z);
float __complex__ ccosf(float __complex__ z);
long double __complex__ ccosl(long double __complex__ z);
double __complex__ csin(double __complex__ z);
float __complex__ csinf(float __complex__ z);
long double __complex__ csinl(long double __complex__ z);
double __complex__ ctan(double __complex__ z);
float __complex__ ctanf(float __complex__ z);
long double __complex__ ctanl(long double __complex__ z);
double __complex__ cacosh(double __complex__ z);
float __complex__ cacoshf(float __complex__ z);
long double __complex__ cacoshl(long double __complex__ z);
double __complex__ casinh(double __complex__ z);
float __complex__ casinhf(float __complex__ z);
long double __complex__ casinhl(long double __complex__ z);
double __complex__ catanh(double __complex__ z);
float __complex__ catanhf(float __complex__ z);
long double __complex__ catanhl(long double __complex__ z);
double __complex__ ccosh(double __complex__ z);
float __complex__ ccoshf(float __complex__ z);
long double __complex__ ccoshl(long double __complex__ z);
double __complex__ csinh(double __complex__ z);
float __complex__ csinhf(float __complex__ z);
long double __complex__ csinhl(long double __complex__ z);
double __complex__ ctanh(double __complex__ z);
float __complex__ ctanhf(float __complex__ z);
long double __complex__ ctanhl(long double __complex__ z);
double __complex__ cexp(double __complex__ z);
float __complex__ cexpf(float __complex__ z);
long double __complex__ cexpl(long double __complex__ z);
/* The imaginary part is the angle of z, so the cut runs along the negative real axis: -1+0i gives
   +pi, -1-0i gives -pi. */
double __complex__ clog(double __complex__ z);
float __complex__ clogf(float __complex__ z);
long double __complex__ clogl(long double __complex__ z);
/* The root with the non-negative real part. The sign of a zero imaginary part picks the side of
   the cut: -4+0i gives 0+2i, -4-0i gives 0-2i. */
double __complex__ csqrt(double __complex__ z);
float __complex__ csqrtf(float __complex__ z);
long double __complex__ csqrtl(long double __complex__ z);
/* Maps every infinity to one value, positive infinity with a zero imaginary part that keeps its
   sign; other values are returned unchanged. */
double __complex__ cproj(double __complex__ z);
float __complex__ cprojf(float __complex__ z);
long double __complex__ cprojl(long double __complex__ z);
double __complex__ conj(double __complex__ z);
float __complex__ conjf(float __complex__ z);
long double __complex__ conjl(long double __complex__ z);
/* Yields the principal value, so the cut of clog along the negative real axis applies to x. */
double __complex__ cpow(double __complex__ x, double __complex__ y);
float __complex__ cpowf(float __complex__ x, float __complex__ y);
long double __complex__ cpowl(long double __complex__ x, long double __complex__ y);
double cabs(double __complex__ z);
float cabsf(float __complex__ z);
long double cabsl(long double __complex__ z);
/* The angle in -pi to pi, as atan2(imaginary, real) gives it. */
double carg(double __complex__ z);
float cargf(float __complex__ z);
long double cargl(long double __complex__ z);
double cimag(double __complex__ z);
float cimagf(float __complex__ z);
long double cimagl(long double __complex__ z);
double creal(double __complex__ z);
float crealf(float __complex__ z);
long double creall(long double __complex__ z);

__KELTO_END_DECLS

#endif
