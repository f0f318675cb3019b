/* Roots, hypotenuse, floor and fmod in double and float, each called on a
 * cycle of 256 arguments: sqrt over 1e-6 ... 1e6, cbrt over -1e6 ... 1e6,
 * hypot on pairs of mixed size, floor on |x| < 1e6 with a fraction, fmod
 * with quotients up to about 2^20 (the shift-and-subtract loop's length). */
#include <math.h>
#include <stdint.h>

#include "bench.h"

/* N must stay a power of two, because the cases wrap their index with i & (N - 1). With 256 the
   mask is 255, so call 257 uses element 1 again. */
#define N 256

/* dha pairs with dhb and dmx with dmy by index. The float tables below hold the same arguments
   rounded to float. */
static double dsq[N], dcb[N], dha[N], dhb[N], dfl[N], dmx[N], dmy[N];
static float fsq[N], fcb[N], fha[N], fhb[N], ffl[N], fmx[N], fmy[N];
static int ready;

/* A fixed sequence in [0, 1). */
static double unit(uint32_t *state)
{
    *state = *state * 1664525u + 1013904223u;
    /* Dropping the low 8 bits leaves 24, which a double holds exactly, so the largest result is 1
       - 2^-24 and never 1.0. A state that becomes 1015568748 gives 3967065 / 16777216, about
       0.2365. */
    return (double)(*state >> 8) / 16777216.0;
}

/* 10^e for an integral e in [-6, 6], without the library. */
static double power10(int e)
{
    double r = 1.0;
    for (int i = 0; i < (e < 0 ? -e : e); i++)
        r *= 10.0;
    /* A negative exponent takes the reciprocal of the positive power, so -3 builds 1000 and
       returns 1.0 / 1000. Powers up to 10^6 are exact in a double, which leaves a single rounding,
       in this division. */
    return e < 0 ? 1.0 / r : r;
}

static void setup(void)
{
    uint32_t s = 424242;
    for (int i = 0; i < N; i++) {
        /* The cast truncates 13 * unit to 0 ... 12, so the exponent is -6 ... 6. The factor in [1,
           10) keeps each argument positive. */
        dsq[i] = (1.0 + 9.0 * unit(&s)) * power10((int)(13.0 * unit(&s)) - 6);
        dcb[i] = (2.0 * unit(&s) - 1.0) * power10((int)(7.0 * unit(&s)));
        /* The two sides draw their exponents (-3 ... 3) separately, so one may dwarf the other or
           be close to it. */
        dha[i] = (unit(&s) - 0.5) * power10((int)(7.0 * unit(&s)) - 3);
        dhb[i] = (unit(&s) - 0.5) * power10((int)(7.0 * unit(&s)) - 3);
        dfl[i] = (2.0 * unit(&s) - 1.0) * 1e6;
        /* The divisor lies in [0.5, 10.5), so it is never zero. It must be set before dmx, which
           is a multiple of it. */
        dmy[i] = 0.5 + 10.0 * unit(&s);
        dmx[i] = dmy[i] * (1.0 + 1048576.0 * unit(&s)) * (unit(&s) < 0.5 ? -1.0 : 1.0);
        fsq[i] = (float)dsq[i];
        fcb[i] = (float)dcb[i];
        fha[i] = (float)dha[i];
        fhb[i] = (float)dhb[i];
        ffl[i] = (float)dfl[i];
        fmx[i] = (float)dmx[i];
        fmy[i] = (float)dmy[i];
    }
    ready = 1;
}

/* Each case fills the tables if no earlier one has, so the cases can run in any order. Every
   result goes into acc, so the one BENCH_KEEP after the loop depends on all the calls. type should
   match what fn returns, to keep a float case free of conversions to double. */
#define CASE_1(name, type, fn, in)                                                             \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        type acc = 0;                                                                          \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(in[i & (N - 1)]);                                                        \
        BENCH_KEEP(acc);                                                                       \
    }

#define CASE_2(name, type, fn, a, b)                                                           \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        type acc = 0;                                                                          \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(a[i & (N - 1)], b[i & (N - 1)]);                                         \
        BENCH_KEEP(acc);                                                                       \
    }

/* For fmod the first table is the dividend and the second the divisor; swapped, most quotients
   would be below 1 and the long reduction would not run. */
CASE_1(bench_sqrt, double, sqrt, dsq)
CASE_1(bench_sqrtf, float, sqrtf, fsq)
CASE_1(bench_cbrt, double, cbrt, dcb)
CASE_1(bench_cbrtf, float, cbrtf, fcb)
CASE_2(bench_hypot, double, hypot, dha, dhb)
CASE_2(bench_hypotf, float, hypotf, fha, fhb)
CASE_1(bench_floor, double, floor, dfl)
CASE_1(bench_floorf, float, floorf, ffl)
CASE_2(bench_fmod, double, fmod, dmx, dmy)
CASE_2(bench_fmodf, float, fmodf, fmx, fmy)

static const struct bench_case cases[] = {
    {"sqrt", bench_sqrt, 1, 0},
    {"sqrtf", bench_sqrtf, 1, 0},
    {"cbrt", bench_cbrt, 1, 0},
    {"cbrtf", bench_cbrtf, 1, 0},
    {"hypot", bench_hypot, 1, 0},
    {"hypotf", bench_hypotf, 1, 0},
    {"floor", bench_floor, 1, 0},
    {"floorf", bench_floorf, 1, 0},
    {"fmod", bench_fmod, 1, 0},
    {"fmodf", bench_fmodf, 1, 0},
};
BENCH_MAIN(cases)
