/* math_errhandling says how the functions report errors: through the
 * floating-point exceptions. Each domain error raises invalid, each pole
 * error division by zero, each overflow and underflow its flag, and errno
 * stays as it was. */
#include <errno.h>
#include <math.h>

#include "math2_support.h"

KT_TEST(reports_through_exceptions)
{
    KT_EQ_INT(math_errhandling, MATH_ERREXCEPT);
    KT_EQ_INT(math_errhandling & MATH_ERRNO, 0);
    KT_CHECK((math_errhandling & MATH_ERREXCEPT) != 0);
}

/* Before a call: errno and the sticky flags cleared. */
static void start_call(void)
{
    errno = 0;
    flags_clear();
}

/* After it: the flag of its error raised, errno untouched. */
static void expect_flag(int flag)
{
    KT_EQ_HEX(flags_get() & flag, flag);
    KT_EQ_INT(errno, 0);
}

struct error_case {
    double (*fn)(double);
    double x;
    int flag; /* the FX_* flag the error raises */
};

static const struct error_case unary_cases[] = {
    /* domain errors */
    {sqrt, -1.0, FX_INV},
    {log, -1.0, FX_INV},
    {log2, -1.0, FX_INV},
    {log10, -1.0, FX_INV},
    {log1p, -2.0, FX_INV},
    {acos, 2.0, FX_INV},
    {asin, -2.0, FX_INV},
    {acosh, 0.5, FX_INV},
    {atanh, 2.0, FX_INV},
    {sin, __builtin_inf(), FX_INV},
    {cos, -__builtin_inf(), FX_INV},
    {tan, __builtin_inf(), FX_INV},
    {tgamma, -1.0, FX_INV},
    /* pole errors */
    {log, 0.0, FX_DZ},
    {log2, -0.0, FX_DZ},
    {log10, 0.0, FX_DZ},
    {log1p, -1.0, FX_DZ},
    {atanh, 1.0, FX_DZ},
    {lgamma, 0.0, FX_DZ},
    {tgamma, 0.0, FX_DZ},
    /* range errors */
    {exp, 1000.0, FX_OFL},
    {exp2, 2000.0, FX_OFL},
    {expm1, 1000.0, FX_OFL},
    {cosh, 1000.0, FX_OFL},
    {sinh, -1000.0, FX_OFL},
    {exp, -1000.0, FX_UFL},
    {exp2, -2000.0, FX_UFL},
};

KT_TEST(unary_errors_raise_their_flag)
{
    KT_FOR_CASES(i, unary_cases) {
        start_call();
        volatile double r = unary_cases[i].fn(opq(unary_cases[i].x));
        (void)r;
        expect_flag(unary_cases[i].flag);
    }
    flags_clear();
}

struct binary_case {
    double (*fn)(double, double);
    double x, y;
    int flag;
};

static const struct binary_case binary_cases[] = {
    {pow, -2.0, 0.5, FX_INV},
    {pow, 0.0, -1.0, FX_DZ},
    {pow, 10.0, 400.0, FX_OFL},
    {pow, 10.0, -400.0, FX_UFL},
    {fmod, 1.0, 0.0, FX_INV},
    {remainder, __builtin_inf(), 1.0, FX_INV},
    {hypot, 1.5e308, 1.5e308, FX_OFL},
};

KT_TEST(binary_errors_raise_their_flag)
{
    KT_FOR_CASES(i, binary_cases) {
        start_call();
        volatile double r = binary_cases[i].fn(opq(binary_cases[i].x), opq(binary_cases[i].y));
        (void)r;
        expect_flag(binary_cases[i].flag);
    }
    flags_clear();
}

struct float_case {
    float (*fn)(float);
    float x;
    int flag;
};

static const struct float_case float_cases[] = {
    {sqrtf, -1.0f, FX_INV},
    {logf, -1.0f, FX_INV},
    {logf, 0.0f, FX_DZ},
    {expf, 200.0f, FX_OFL},
    {expf, -200.0f, FX_UFL},
};

KT_TEST(float_errors_raise_their_flag)
{
    KT_FOR_CASES(i, float_cases) {
        start_call();
        volatile float r = float_cases[i].fn(opqf(float_cases[i].x));
        (void)r;
        expect_flag(float_cases[i].flag);
    }
    flags_clear();
}

KT_MAIN(reports_through_exceptions, unary_errors_raise_their_flag, binary_errors_raise_their_flag,
        float_errors_raise_their_flag)
