/* Complex functions and Bessel functions, each called on a cycle of 256
 * arguments: cexp, csin and csqrt over |re|, |im| < 4, clog over moduli
 * from 1e-3 to 1e3, cpow with bases in the same square and exponents with
 * parts in (-2, 2); j0 and y0 over (0, 40) (both the rational and the
 * asymptotic ranges), jn for orders 2 to 17 over (0, 40). The host build
 * prints "trapped" for a case whose glibc function the emulator cannot run. */
#include <complex.h>
#include <math.h>
#include <stdint.h>

#ifdef BENCH_GLIBC
#include <setjmp.h>
#include <signal.h>
#endif

#include "bench.h"

/* Fills shared argument tables once from a fixed seed, then times one function per case over them.
   Each case calls setup while ready is still 0, so the cases do not depend on their order in the
   table. The first call pays for the filling; the harness measures again afterwards and keeps the
   fastest run. N must stay a power of two, because the cases wrap their index with N - 1 as a
   mask. */
#define N 256

static double complex zs[N], zl[N], zp[N];
static double xb[N];
static int nb[N];
static int ready;

/* Advances the 32-bit state, which wraps modulo 2^32, and drops its low 8 bits. The remaining 24
   bits divided by 2^24 give a value from 0 up to but not including 1, exact in a double. */
static double unit(uint32_t *state)
{
    *state = *state * 1664525u + 1013904223u;
    return (double)(*state >> 8) / 16777216.0;
}

static void setup(void)
{
    uint32_t s = 18181;
    for (int i = 0; i < N; i++) {
        zs[i] = CMPLX(8.0 * unit(&s) - 4.0, 8.0 * unit(&s) - 4.0);
        double m = 1e-3;
        /* k is 0 to 5, so m is a power of ten from 1e-3 to 1e2: a draw of 0.5 gives k = 3 and m =
           1. */
        for (int k = (int)(6.0 * unit(&s)); k > 0; k--)
            m *= 10.0;
        zl[i] = CMPLX(m * (2.0 * unit(&s) - 1.0), m * (2.0 * unit(&s) - 1.0));
        zp[i] = CMPLX(4.0 * unit(&s) - 2.0, 4.0 * unit(&s) - 2.0);
        /* The offset keeps x above 0, where y0 goes to minus infinity and would swamp the sum. */
        xb[i] = 40.0 * unit(&s) + 1e-3;
        nb[i] = 2 + (int)(16.0 * unit(&s));
    }
    ready = 1;
}

/* Both parts of the sum go into the kept value, so the compiler cannot drop either half of the
   work. */
#define CASE_C(name, fn, in)                                                                   \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        double complex acc = 0;                                                                \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(in[i & (N - 1)]);                                                        \
        double keep = creal(acc) + cimag(acc);                                                 \
        BENCH_KEEP(keep);                                                                      \
    }

CASE_C(bench_cexp, cexp, zs)
CASE_C(bench_csin, csin, zs)
CASE_C(bench_csqrt, csqrt, zs)
CASE_C(bench_clog, clog, zl)

static void bench_cpow(uint32_t calls)
{
    if (!ready)
        setup();
    double complex acc = 0;
    /* 7 is odd, so i * 7 still reaches all 256 exponents but in another order than the bases: call
       37 takes base 37 and exponent 259 & 255 = 3. */
    for (uint32_t i = 0; i < calls; i++)
        acc += cpow(zs[i & (N - 1)], zp[(i * 7) & (N - 1)]);
    double keep = creal(acc) + cimag(acc);
    BENCH_KEEP(keep);
}

#define CASE_B(name, fn)                                                                       \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        double acc = 0;                                                                        \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(xb[i & (N - 1)]);                                                        \
        BENCH_KEEP(acc);                                                                       \
    }

CASE_B(bench_j0, j0)
CASE_B(bench_y0, y0)

static void bench_jn(uint32_t calls)
{
    if (!ready)
        setup();
    double acc = 0;
    for (uint32_t i = 0; i < calls; i++)
        acc += jn(nb[i & (N - 1)], xb[i & (N - 1)]);
    BENCH_KEEP(acc);
}

static const struct bench_case cases[] = {
    {"cexp", bench_cexp, 1, 0},
    {"clog", bench_clog, 1, 0},
    {"cpow", bench_cpow, 1, 0},
    {"csqrt", bench_csqrt, 1, 0},
    {"csin", bench_csin, 1, 0},
    {"j0", bench_j0, 1, 0},
    {"y0", bench_y0, 1, 0},
    {"jn", bench_jn, 1, 0},
};
BENCH_MAIN_TRAPPING(cases)
