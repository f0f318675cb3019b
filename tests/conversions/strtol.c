/* Integer conversions: the guarded parsers (strtol, strtoul, strtoll,
 * strtoull, strtoimax, strtoumax), the cutoff parsers (strtoq, strtouq) and
 * the shorthands atoi, atol, atoll: bases and prefixes, signs, overflow,
 * end pointers and errno. */
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdlib.h>

#include "kelto_test.h"

#define NO_CHANGE (-1) /* errno must keep its sentinel */
#define SENTINEL 12345

/* One conversion: the text, the base, the expected value (as the bits of
   the result type), the end offset and errno. */
struct int_case {
    const char *text;
    int base;
    unsigned long long want;
    int end;
    int err;
};

/* strtol (32-bit, guarded). */
static const struct int_case strtol_cases[] = {
    {"0", 10, 0, 1, NO_CHANGE},
    {"42", 10, 42, 2, NO_CHANGE},
    {"  -0x1F", 16, (unsigned long)-31L, 7, NO_CHANGE},
    {"  -0x1F", 0, (unsigned long)-31L, 7, NO_CHANGE},
    {"0x1F", 0, 31, 4, NO_CHANGE},
    {"0X1f", 16, 31, 4, NO_CHANGE},
    {"1F", 16, 31, 2, NO_CHANGE},
    {"017", 0, 15, 3, NO_CHANGE},
    {"08", 0, 0, 1, NO_CHANGE},       /* octal: the '8' ends the digits */
    {"0x", 0, 0, 0, NO_CHANGE},       /* no hexadecimal digit after 0x */
    {"0xg", 16, 0, 0, NO_CHANGE},
    {"0x1F", 10, 0, 1, NO_CHANGE},    /* base 10: only the '0' */
    {"\t\n\v\f\r +7z", 10, 7, 8, NO_CHANGE},
    {"+-1", 10, 0, 0, NO_CHANGE},     /* one sign only */
    {"-", 10, 0, 0, NO_CHANGE},
    {"", 10, 0, 0, NO_CHANGE},
    {"   ", 10, 0, 0, NO_CHANGE},
    {"zz", 36, 35 * 36 + 35, 2, NO_CHANGE},
    {"ZZ", 36, 35 * 36 + 35, 2, NO_CHANGE},
    {"101", 2, 5, 3, NO_CHANGE},
    {"102", 2, 2, 2, NO_CHANGE},
    {"777", 8, 511, 3, NO_CHANGE},
    {"000", 1, 0, 3, NO_CHANGE},      /* base 1 accepts only '0' */
    {"1", 1, 0, 0, NO_CHANGE},
    {"2147483647", 10, 0x7FFFFFFF, 10, NO_CHANGE},
    {"-2147483648", 10, 0x80000000u, 11, NO_CHANGE},
    {"2147483648", 10, 0x7FFFFFFF, 0, ERANGE},
    {"-2147483649", 10, 0x80000000u, 0, ERANGE},
    {"99999999999999999999", 10, 0x7FFFFFFF, 0, ERANGE},
    {"  7fffffff", 16, 0x7FFFFFFF, 10, NO_CHANGE},
    {"80000000", 16, 0x7FFFFFFF, 0, ERANGE},
    {"-80000000", 16, 0x80000000u, 9, NO_CHANGE},
    {"5", -2, 0, 0, ERANGE},          /* a negative base is a range error */
    {"5", 37, 0, 0, NO_CHANGE},       /* a base above 36 takes nothing */
    {"\xa0" "5", 10, 0, 0, NO_CHANGE}, /* bytes above 127 are no white space */
    {"5\xb9", 10, 5, 1, NO_CHANGE},   /* nor digits */
};

KT_TEST(strtol_table)
{
    KT_FOR_CASES(i, strtol_cases)
    {
        const struct int_case *c = &strtol_cases[i];
        char *end = (char *)1;
        errno = SENTINEL;
        long v = strtol(c->text, &end, c->base);
        KT_EQ_HEX((unsigned long)v, c->want);
        KT_EQ_INT(end - c->text, c->end);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
    }
}

/* strtoul (32-bit unsigned, guarded). */
static const struct int_case strtoul_cases[] = {
    {"4294967295", 10, 0xFFFFFFFFu, 10, NO_CHANGE},
    {"4294967296", 10, 0xFFFFFFFFu, 0, ERANGE},
    {"-1", 10, 0xFFFFFFFFu, 2, NO_CHANGE},      /* negated in the unsigned type */
    {"-4294967295", 10, 1, 11, NO_CHANGE},
    {"-4294967296", 10, 0xFFFFFFFFu, 0, ERANGE}, /* the sign plays no part */
    {"0xffffffff", 0, 0xFFFFFFFFu, 10, NO_CHANGE},
    {"0x100000000", 0, 0xFFFFFFFFu, 0, ERANGE},
    {"37777777777", 8, 0xFFFFFFFFu, 11, NO_CHANGE},
    {"1z141z3", 36, 0xFFFFFFFFu, 7, NO_CHANGE},
    {"1z141z4", 36, 0xFFFFFFFFu, 0, ERANGE},
};

KT_TEST(strtoul_table)
{
    KT_FOR_CASES(i, strtoul_cases)
    {
        const struct int_case *c = &strtoul_cases[i];
        char *end = (char *)1;
        errno = SENTINEL;
        unsigned long v = strtoul(c->text, &end, c->base);
        KT_EQ_HEX(v, c->want);
        KT_EQ_INT(end - c->text, c->end);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
    }
}

/* strtoll and strtoimax (64-bit, guarded): the same rules. */
static const struct int_case strtoll_cases[] = {
    {"9223372036854775807", 10, 0x7FFFFFFFFFFFFFFFull, 19, NO_CHANGE},
    {"9223372036854775808", 10, 0x7FFFFFFFFFFFFFFFull, 0, ERANGE},
    {"-9223372036854775808", 10, 0x8000000000000000ull, 20, NO_CHANGE},
    {"-9223372036854775809", 10, 0x8000000000000000ull, 0, ERANGE},
    {"0x7fffffffffffffff", 0, 0x7FFFFFFFFFFFFFFFull, 18, NO_CHANGE},
    {"-0x8000000000000000", 0, 0x8000000000000000ull, 19, NO_CHANGE},
    {"0x8000000000000000", 16, 0x7FFFFFFFFFFFFFFFull, 0, ERANGE},
    {"1y2p0ij32e8e7", 36, 0x7FFFFFFFFFFFFFFFull, 13, NO_CHANGE},
    {"1y2p0ij32e8e8", 36, 0x7FFFFFFFFFFFFFFFull, 0, ERANGE},
    {" -12345678901x", 10, (unsigned long long)-12345678901LL, 13, NO_CHANGE},
    {"1", -1, 0, 0, ERANGE},
    {"1", 40, 0, 0, NO_CHANGE},
};

KT_TEST(strtoll_and_strtoimax_table)
{
    KT_FOR_CASES(i, strtoll_cases)
    {
        const struct int_case *c = &strtoll_cases[i];
        char *end = (char *)1;
        errno = SENTINEL;
        long long v = strtoll(c->text, &end, c->base);
        KT_EQ_HEX((unsigned long long)v, c->want);
        KT_EQ_INT(end - c->text, c->end);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);

        end = (char *)1;
        errno = SENTINEL;
        intmax_t m = strtoimax(c->text, &end, c->base);
        KT_EQ_HEX((unsigned long long)m, c->want);
        KT_EQ_INT(end - c->text, c->end);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
    }
}

/* strtoull (64-bit unsigned, guarded). */
static const struct int_case strtoull_cases[] = {
    {"18446744073709551615", 10, 0xFFFFFFFFFFFFFFFFull, 20, NO_CHANGE},
    {"18446744073709551616", 10, 0xFFFFFFFFFFFFFFFFull, 0, ERANGE},
    {"18000000000000000", 16, 0xFFFFFFFFFFFFFFFFull, 0, ERANGE}, /* past 2^64 in one step */
    {"ffffffffffffffff", 16, 0xFFFFFFFFFFFFFFFFull, 16, NO_CHANGE},
    {"-1", 0, 0xFFFFFFFFFFFFFFFFull, 2, NO_CHANGE},
    {"-18446744073709551615", 10, 1, 21, NO_CHANGE},
    {"184467440737095516150", 10, 0xFFFFFFFFFFFFFFFFull, 0, ERANGE},
    {"01777777777777777777777", 0, 0xFFFFFFFFFFFFFFFFull, 23, NO_CHANGE},
};

KT_TEST(strtoull_table)
{
    KT_FOR_CASES(i, strtoull_cases)
    {
        const struct int_case *c = &strtoull_cases[i];
        char *end = (char *)1;
        errno = SENTINEL;
        unsigned long long v = strtoull(c->text, &end, c->base);
        KT_EQ_HEX(v, c->want);
        KT_EQ_INT(end - c->text, c->end);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
    }
}

/* strtoumax is strtoull except for the end pointer after an overflow: it
   lies at the digit whose addition overflowed. */
KT_TEST(strtoumax_overflow_end)
{
    static const char text[] = "184467440737095516150";
    char *end = 0;
    errno = SENTINEL;
    KT_EQ_HEX(strtoumax(text, &end, 10), 0xFFFFFFFFFFFFFFFFull);
    KT_EQ_INT(errno, ERANGE);
    KT_EQ_INT(end - text, 20); /* the final '0' */

    end = 0;
    KT_EQ_HEX(strtoull(text, &end, 10), 0xFFFFFFFFFFFFFFFFull);
    KT_EQ_PTR(end, text);

    static const char hex[] = "0x18000000000000000";
    end = 0;
    KT_EQ_HEX(strtoumax(hex, &end, 0), 0xFFFFFFFFFFFFFFFFull);
    KT_EQ_INT(end - hex, 18);

    end = 0;
    errno = SENTINEL;
    KT_EQ_HEX(strtoumax("  -0x10", &end, 16), (unsigned long long)-16LL);
    KT_EQ_INT(errno, SENTINEL);
}

/* The guarded parsers refuse a null text and store null through endptr;
   a null endptr is allowed everywhere. */
KT_TEST(guarded_argument_errors)
{
    char *end = (char *)1;
    errno = 0;
    KT_EQ_INT(strtol(NULL, &end, 10), 0);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(end, NULL);

    end = (char *)1;
    errno = 0;
    KT_EQ_UINT(strtoul(NULL, &end, 10), 0);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(end, NULL);

    end = (char *)1;
    errno = 0;
    KT_EQ_INT(strtoll(NULL, &end, 0), 0);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(end, NULL);

    end = (char *)1;
    errno = 0;
    KT_EQ_UINT(strtoull(NULL, &end, 0), 0);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(end, NULL);

    errno = 0;
    KT_EQ_INT(strtoimax(NULL, NULL, 10), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_UINT(strtoumax(NULL, NULL, 10), 0);
    KT_EQ_INT(errno, EFAULT);

    /* No endptr: the same values. */
    errno = SENTINEL;
    KT_EQ_INT(strtol("123", NULL, 10), 123);
    KT_EQ_INT(strtol("2147483648", NULL, 10), LONG_MAX);
    KT_EQ_INT(errno, ERANGE);
    errno = SENTINEL;
    KT_EQ_INT(strtol("9", NULL, -5), 0);
    KT_EQ_INT(errno, ERANGE);
}

/* strtoq and strtouq: after an overflow they consume the remaining digits
   and the end pointer lies after them. */
static const struct int_case strtoq_cases[] = {
    {"99999999999999999999xyz", 10, 0x7FFFFFFFFFFFFFFFull, 20, ERANGE},
    {"-99999999999999999999", 10, 0x8000000000000000ull, 21, ERANGE},
    {"9223372036854775807", 10, 0x7FFFFFFFFFFFFFFFull, 19, NO_CHANGE},
    {"9223372036854775808", 10, 0x7FFFFFFFFFFFFFFFull, 19, ERANGE},
    {"-9223372036854775808", 10, 0x8000000000000000ull, 20, NO_CHANGE},
    {"-9223372036854775809", 10, 0x8000000000000000ull, 20, ERANGE},
    {" +0x7fffffffffffffffg", 0, 0x7FFFFFFFFFFFFFFFull, 20, NO_CHANGE},
    {"0x", 16, 0, 0, NO_CHANGE},
    {"0755", 0, 493, 4, NO_CHANGE},
    {"12", -3, 0, 0, NO_CHANGE},      /* a negative base accepts no digit */
    {"000", 1, 0, 3, NO_CHANGE},
    {"zz", 40, 35 * 40 + 35, 2, NO_CHANGE}, /* above 36: all 36 digit characters */
    {"z!", 40, 35, 1, NO_CHANGE},
};

KT_TEST(strtoq_table)
{
    KT_FOR_CASES(i, strtoq_cases)
    {
        const struct int_case *c = &strtoq_cases[i];
        char *end = (char *)1;
        errno = SENTINEL;
        long long v = strtoq(c->text, &end, c->base);
        KT_EQ_HEX((unsigned long long)v, c->want);
        KT_EQ_INT(end - c->text, c->end);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
    }
}

static const struct int_case strtouq_cases[] = {
    {"18446744073709551615", 10, 0xFFFFFFFFFFFFFFFFull, 20, NO_CHANGE},
    {"18446744073709551616", 10, 0xFFFFFFFFFFFFFFFFull, 20, ERANGE},
    {"-18446744073709551616", 10, 0xFFFFFFFFFFFFFFFFull, 21, ERANGE},
    {"-1", 10, 0xFFFFFFFFFFFFFFFFull, 2, NO_CHANGE},
    {"18000000000000000", 16, 0xFFFFFFFFFFFFFFFFull, 17, ERANGE},
    {"fffffffffffffffff ", 16, 0xFFFFFFFFFFFFFFFFull, 17, ERANGE},
    {"  12abc", 10, 12, 4, NO_CHANGE},
};

KT_TEST(strtouq_table)
{
    KT_FOR_CASES(i, strtouq_cases)
    {
        const struct int_case *c = &strtouq_cases[i];
        char *end = (char *)1;
        errno = SENTINEL;
        unsigned long long v = strtouq(c->text, &end, c->base);
        KT_EQ_HEX(v, c->want);
        KT_EQ_INT(end - c->text, c->end);
        KT_EQ_INT(errno, c->err == NO_CHANGE ? SENTINEL : c->err);
    }
}

KT_TEST(shorthands)
{
    errno = SENTINEL;
    KT_EQ_INT(atoi("  -123abc"), -123);
    KT_EQ_INT(atoi("0x10"), 0); /* base 10 */
    KT_EQ_INT(atol("2147483647"), 2147483647L);
    KT_EQ_INT(atoll("-9223372036854775807"), -9223372036854775807LL);
    KT_EQ_INT(errno, SENTINEL);

    KT_EQ_INT(atoi("2147483648"), INT_MAX); /* the parser's overflow result */
    KT_EQ_INT(errno, ERANGE);
    errno = SENTINEL;
    KT_EQ_INT(atoll("9223372036854775808"), LLONG_MAX);
    KT_EQ_INT(errno, ERANGE);

    errno = 0;
    KT_EQ_INT(atoi(NULL), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(atol(NULL), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(atoll(NULL), 0);
    KT_EQ_INT(errno, EFAULT);
}

/* Every base from 2 to 36 on the digits of a known value, with both
   letter cases, against a value built here digit by digit. */
KT_TEST(every_base_round_trip)
{
    static const char lower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static const char upper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int base = 2; base <= 36; base++) {
        unsigned long long v = 0x0123456789ABCDEFull;
        char text[80], rev[80];
        int n = 0;
        do {
            rev[n++] = (base & 1 ? upper : lower)[v % (unsigned)base];
            v /= (unsigned)base;
        } while (v != 0);
        for (int i = 0; i < n; i++) text[i] = rev[n - 1 - i];
        text[n] = '!';
        text[n + 1] = '\0';
        char *end = 0;
        kt_state.row = base;
        KT_EQ_HEX(strtoull(text, &end, base), 0x0123456789ABCDEFull);
        KT_EQ_INT(end - text, n);
        KT_EQ_HEX(strtouq(text, &end, base), 0x0123456789ABCDEFull);
        KT_EQ_INT(end - text, n);
        KT_EQ_HEX((unsigned long long)strtoll(text, &end, base), 0x0123456789ABCDEFull);
        KT_EQ_HEX((unsigned long)strtoul(text + n - 3, &end, base),
                  (unsigned long)(strtoull(text + n - 3, NULL, base)));
    }
    kt_state.row = -1;
}

KT_MAIN(strtol_table, strtoul_table, strtoll_and_strtoimax_table, strtoull_table,
        strtoumax_overflow_end, guarded_argument_errors, strtoq_table, strtouq_table, shorthands,
        every_base_round_trip)
