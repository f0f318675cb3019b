/* Elementary functions: exp, log, pow, sin, cos, tan and atan2 in double
 * and float, each called on a cycle of 256 arguments spread over a typical
 * range (for the trigonometric functions, |x| up to 10: the short
 * reduction path).
 *
 * Debian's PowerPC C library runs sin, cos, tan and atan2 in double through
 * an instruction (mffsl) that the emulator rejects on these processor
 * models; the host build catches the illegal-instruction signal for each
 * case and prints "trapped" in place of a time. */
#include <math.h>
#include <stdint.h>

#include "bench.h"

#ifdef BENCH_GLIBC
#include <setjmp.h>
#include <signal.h>
#endif

/* The index mask N - 1 in the case macros works only for a power of two; with 256, calls 0, 256
   and 512 all use element 0. */
#define N 256

/* dx serves sin, cos and tan, and is also the second argument of atan2. Changing its range
   therefore changes four double cases and, through fx, four float ones. */
static double dx[N], dy[N], dlog[N], dexp[N], dpx[N], dpy[N];
static float fx[N], fy[N], flog[N], fexp[N], fpx[N], fpy[N];
static int ready;

/* A fixed sequence in [0, 1). */
static double unit(uint32_t *state)
{
    *state = *state * 1664525u + 1013904223u;
    /* The upper 24 bits of the state become a fraction with denominator 2^24, so the conversion is
       exact and 1.0 is never reached. */
    return (double)(*state >> 8) / 16777216.0;
}

static void setup(void)
{
    /* The fixed seed makes the arguments repeat from run to run. Each table entry takes the next
       value of this one sequence, so adding, removing or moving a draw changes the entries filled
       after it. */
    uint32_t s = 12345;
    for (int i = 0; i < N; i++) {
        /* The first state after the seed is 87628868, which unit turns into about 0.0204, so dx[0]
           is about -9.592. */
        dx[i] = 20.0 * unit(&s) - 10.0;             /* trigonometric, atan2 */
        dy[i] = 20.0 * unit(&s) - 10.0;
        /* Results for [-20, 20) run from about 2e-9 to 4.9e8, so neither the double nor the float
           version overflows or underflows. */
        dexp[i] = 40.0 * unit(&s) - 20.0;           /* exp */
        /* Taking exp of an even spread over [-6.9, 6.9) spreads the arguments evenly by magnitude,
           with about as many below 1 as above it. It also keeps them positive, as log needs. This
           calls the library's own exp, so the table's last bits may depend on the library in use. */
        dlog[i] = exp(13.8 * unit(&s) - 6.9);       /* log: 1e-3 ... 1e3 */
        /* The base stays at 0.1 or more, because a negative base with a fractional exponent would
           give NaN. With exponents in [-5, 5) the results stay within about 1e-5 ... 1e5. */
        dpx[i] = 0.1 + 9.9 * unit(&s);              /* pow */
        dpy[i] = 10.0 * unit(&s) - 5.0;
        /* The float tables are rounded from the doubles and not drawn anew, so both precisions
           work on the same points. */
        fx[i] = (float)dx[i];
        fy[i] = (float)dy[i];
        fexp[i] = (float)dexp[i];
        flog[i] = (float)dlog[i];
        fpx[i] = (float)dpx[i];
        fpy[i] = (float)dpy[i];
    }
    /* Set only once the tables are full, and before the calling case reaches its first measured
       call. A case cut short there by a signal leaves complete tables for the cases after it. */
    ready = 1;
}

/* The four macros differ only in the type of acc and in the number of arguments. Adding each
   result to acc makes the value given to BENCH_KEEP depend on every call. */
#define CASE_D1(name, fn, in)                                                                  \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        double acc = 0;                                                                        \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(in[i & (N - 1)]);                                                        \
        BENCH_KEEP(acc);                                                                       \
    }
/* Both tables are read at the same index, so the cycle has 256 fixed pairs and not all
   combinations. */
#define CASE_D2(name, fn, a, b)                                                                \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        double acc = 0;                                                                        \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(a[i & (N - 1)], b[i & (N - 1)]);                                         \
        BENCH_KEEP(acc);                                                                       \
    }
/* acc is a float here so that the loop adds in single precision and does not widen each result to
   double. */
#define CASE_F1(name, fn, in)                                                                  \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        float acc = 0;                                                                         \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(in[i & (N - 1)]);                                                        \
        BENCH_KEEP(acc);                                                                       \
    }
#define CASE_F2(name, fn, a, b)                                                                \
    static void name(uint32_t calls)                                                           \
    {                                                                                          \
        if (!ready)                                                                            \
            setup();                                                                           \
        float acc = 0;                                                                         \
        for (uint32_t i = 0; i < calls; i++)                                                   \
            acc += fn(a[i & (N - 1)], b[i & (N - 1)]);                                         \
        BENCH_KEEP(acc);                                                                       \
    }

/* The table order follows the function's parameters: pow takes base then exponent, while atan2
   takes y first, hence dy before dx. */
CASE_D1(bench_exp, exp, dexp)
CASE_D1(bench_log, log, dlog)
CASE_D2(bench_pow, pow, dpx, dpy)
CASE_D1(bench_sin, sin, dx)
CASE_D1(bench_cos, cos, dx)
CASE_D1(bench_tan, tan, dx)
CASE_D2(bench_atan2, atan2, dy, dx)
CASE_F1(bench_expf, expf, fexp)
CASE_F1(bench_logf, logf, flog)
CASE_F2(bench_powf, powf, fpx, fpy)
CASE_F1(bench_sinf, sinf, fx)
CASE_F1(bench_cosf, cosf, fx)
CASE_F1(bench_tanf, tanf, fx)
CASE_F2(bench_atan2f, atan2f, fy, fx)

static const struct bench_case cases[] = {
    {"exp", bench_exp, 1, 0},     {"log", bench_log, 1, 0},     {"pow", bench_pow, 1, 0},
    {"sin", bench_sin, 1, 0},     {"cos", bench_cos, 1, 0},     {"tan", bench_tan, 1, 0},
    {"atan2", bench_atan2, 1, 0}, {"expf", bench_expf, 1, 0},   {"logf", bench_logf, 1, 0},
    {"powf", bench_powf, 1, 0},   {"sinf", bench_sinf, 1, 0},   {"cosf", bench_cosf, 1, 0},
    {"tanf", bench_tanf, 1, 0},   {"atan2f", bench_atan2f, 1, 0},
};

/* This variant of the main macro goes with the signal handling described at the top; plain
   BENCH_MAIN serves programs whose cases are not expected to trap. */
BENCH_MAIN_TRAPPING(cases)
