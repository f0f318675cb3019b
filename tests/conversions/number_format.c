/* The legacy number formatting: ecvt, fcvt and gcvt (digits, decimal point
 * position and sign), itoa and lltoa in every base with their refusals,
 * and the radix-64 pair l64a and a64l with round trips over the whole
 * 32-bit range. */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

KT_TEST(ecvt_and_fcvt)
{
    static const struct {
        int f; /* 1: fcvt */
        double v;
        int ndigit;
        const char *digits;
        int decpt, sign;
    } cases[] = {
        {0, 3.14159, 3, "314", 1, 0},
        {0, -0.00123, 2, "12", -2, 1},
        {0, 0.0, 4, "0000", 1, 0},
        {0, 1.0 / 3, 16, "3333333333333333", 0, 0},
        {0, 1.0 / 3, 17, "333333333333333", 0, 0},
        {0, 1.0 / 3, 0, "333333333333333", 0, 0},
        {0, 9.99, 2, "10", 2, 0},
        {0, 12345.0, 1, "1", 5, 0},
        {0, 1e300, 3, "100", 301, 0},
        {0, -2.5e-300, 2, "25", -299, 1},
        {1, 1234.5678, 2, "123457", 4, 0},
        {1, 0.00123, 5, "123", -2, 0},
        {1, 0.0001, 3, "0000", 1, 0},
        {1, 0.0, 20, "000000000000000", 1, 0},
        {1, -0.0001, 2, "000", 1, 1},
        {1, 0.5, 0, "0", 1, 0}, /* 0.5 to no places is 0 (ties to even) */
        {1, 1.5, 0, "2", 1, 0},
        {1, 12.0, 0, "12", 2, 0},
    };
    KT_FOR_CASES(i, cases)
    {
        int decpt = -99, sign = -99;
        char *s = cases[i].f ? fcvt(cases[i].v, cases[i].ndigit, &decpt, &sign)
                             : ecvt(cases[i].v, cases[i].ndigit, &decpt, &sign);
        KT_EQ_STR(s, cases[i].digits);
        KT_EQ_INT(decpt, cases[i].decpt);
        KT_EQ_INT(sign, cases[i].sign);
    }
    /* Infinity and NaN: their letters, and no exponent. */
    int decpt, sign;
    KT_EQ_STR(ecvt(-__builtin_inf(), 5, &decpt, &sign), "inf");
    KT_EQ_INT(sign, 1);
    KT_EQ_STR(ecvt(__builtin_nan(""), 5, &decpt, &sign), "nan");
}

KT_TEST(gcvt_text)
{
    char buf[64];
    KT_EQ_PTR(gcvt(0.5, 3, buf), buf);
    KT_EQ_STR(buf, "0.5");
    gcvt(1234567.0, 3, buf);
    KT_EQ_STR(buf, "1.23e+06");
    gcvt(-0.000123456, 2, buf);
    KT_EQ_STR(buf, "-0.00012");
    gcvt(100.0, 17, buf);
    KT_EQ_STR(buf, "100");
}

KT_TEST(integers_in_a_base)
{
    char buf[80];
    KT_EQ_STR(itoa(255, buf, 16), "ff");
    KT_EQ_STR(itoa(1000, buf, 10), "1000");
    KT_EQ_STR(itoa(-7, buf, 10), "-7");
    KT_EQ_STR(itoa(0, buf, 2), "0");
    KT_EQ_STR(itoa(INT_MIN, buf, 10), "-2147483648");
    KT_EQ_STR(itoa(INT_MAX, buf, 2), "1111111111111111111111111111111");
    KT_EQ_STR(itoa(35, buf, 36), "z");
    strcpy(buf, "untouched");
    KT_EQ_PTR(itoa(-7, buf, 2), NULL);
    KT_EQ_STR(buf, "untouched");
    KT_EQ_PTR(itoa(5, buf, 1), NULL);
    KT_EQ_PTR(itoa(5, buf, 37), NULL);

    KT_EQ_STR(lltoa(-1, buf, 16), "ffffffffffffffff");
    KT_EQ_STR(lltoa(-255, buf, 10), "-255");
    KT_EQ_STR(lltoa(LLONG_MIN, buf, 10), "-9223372036854775808");
    KT_EQ_STR(lltoa(LLONG_MIN, buf, 2),
              "1000000000000000000000000000000000000000000000000000000000000000");
    KT_EQ_STR(lltoa(123456789012345LL, buf, 36), "17rf9km92x");
    errno = 0;
    KT_EQ_PTR(lltoa(5, buf, 37), NULL);
    KT_EQ_INT(errno, EDOM);
    errno = 0;
    KT_EQ_PTR(lltoa(5, buf, 1), NULL);
    KT_EQ_INT(errno, EDOM);
    char *block = lltoa(0, NULL, 2);
    KT_CHECK(block != NULL);
    if (block) KT_EQ_STR(block, "0");
    free(block);
    block = lltoa(-42, NULL, 10);
    KT_CHECK(block != NULL);
    if (block) KT_EQ_STR(block, "-42");
    free(block);
}

KT_TEST(radix_64)
{
    KT_EQ_STR(l64a(0), "");
    KT_EQ_STR(l64a(1), "/");
    KT_EQ_STR(l64a(64), "./");
    KT_EQ_STR(l64a(-1), "zzzzz1");
    KT_EQ_INT(a64l(""), 0);
    KT_EQ_INT(a64l("/"), 1);
    KT_EQ_INT(a64l("./"), 64);
    KT_EQ_INT(a64l("zzzzz1"), -1);
    KT_EQ_INT(a64l("zzzzzz"), -1); /* the sixth character gives only two bits */
    KT_EQ_INT(a64l("/!/"), 1);     /* stops at a character outside the alphabet */
    KT_EQ_INT(a64l("//////////"), a64l("//////"));
    /* Round trips over the whole range, in steps that visit every digit. */
    unsigned long bad = 0;
    for (unsigned long long x = 0; x <= 0xFFFFFFFFull; x += 65521) {
        long v = (long)(unsigned long)x;
        if (a64l(l64a(v)) != v) bad++;
    }
    KT_EQ_INT(bad, 0);
}

KT_MAIN(ecvt_and_fcvt, gcvt_text, integers_in_a_base, radix_64)
