/* abs, labs, llabs, imaxabs and the division functions div, ldiv, lldiv,
 * imaxdiv: truncation toward zero, the remainder's sign, the extremes. */
#include <inttypes.h>
#include <limits.h>
#include <stdlib.h>

#include "kelto_test.h"

/* The expected value is computed by negating in the operand's own type, so the loop tables leave
   out that type's minimum, whose negation would overflow. The minima are checked apart, against
   constants. */
KT_TEST(absolute_values)
{
    static const int ints[] = {0, 1, -1, 7, -7, INT_MAX, -INT_MAX};
    KT_FOR_CASES(i, ints)
    {
        int v = ints[i], want = v < 0 ? -v : v;
        KT_EQ_INT(abs(v), want);
        KT_EQ_INT(labs((long)v), (long)want);
    }
    /* INT_MIN is an ordinary value here: in 64 bits it negates to 2147483648 without overflow. */
    static const long long wide[] = {0, 1, -1, -9000000000LL, 9000000000LL, LLONG_MAX,
                                     -LLONG_MAX, (long long)INT_MIN};
    KT_FOR_CASES(i, wide)
    {
        long long v = wide[i], want = v < 0 ? -v : v;
        KT_EQ_INT(llabs(v), want);
        KT_EQ_INT(imaxabs((intmax_t)v), want);
    }
    /* The most negative value comes back unchanged. */
    KT_EQ_INT(abs(INT_MIN), INT_MIN);
    KT_EQ_INT(labs(LONG_MIN), LONG_MIN);
    KT_EQ_INT(llabs(LLONG_MIN), LLONG_MIN);
    KT_EQ_INT(imaxabs(INTMAX_MIN), INTMAX_MIN);
}

KT_TEST(divisions)
{
    /* Each row satisfies quot * d + rem == n, with rem zero or of n's sign: -7 by 2 gives -3 and
       -1, since -3 * 2 - 1 = -7. Every n, d and quotient must fit an int, because the same row
       also goes through div; INT_MIN by -1 would break that, its quotient being 2147483648. */
    static const struct {
        long long n, d, quot, rem;
    } cases[] = {
        {7, 2, 3, 1},     {-7, 2, -3, -1},   {7, -2, -3, 1},   {-7, -2, 3, -1},
        {6, 3, 2, 0},     {0, 5, 0, 0},      {1, 7, 0, 1},     {-1, 7, 0, -1},
        {INT_MAX, 1, INT_MAX, 0},           {INT_MIN, 1, INT_MIN, 0},
        {INT_MIN, 2, INT_MIN / 2, 0},       {INT_MAX, -1, -INT_MAX, 0},
    };
    KT_FOR_CASES(i, cases)
    {
        div_t q = div((int)cases[i].n, (int)cases[i].d);
        KT_EQ_INT(q.quot, cases[i].quot);
        KT_EQ_INT(q.rem, cases[i].rem);
        ldiv_t l = ldiv((long)cases[i].n, (long)cases[i].d);
        KT_EQ_INT(l.quot, cases[i].quot);
        KT_EQ_INT(l.rem, cases[i].rem);
        lldiv_t ll = lldiv(cases[i].n, cases[i].d);
        KT_EQ_INT(ll.quot, cases[i].quot);
        KT_EQ_INT(ll.rem, cases[i].rem);
        imaxdiv_t m = imaxdiv(cases[i].n, cases[i].d);
        KT_EQ_INT(m.quot, cases[i].quot);
        KT_EQ_INT(m.rem, cases[i].rem);
    }
    /* These dividends need more than 32 bits, so only the long long and intmax_t functions take
       them. In the LLONG_MIN by LLONG_MAX row the magnitudes differ by one, which leaves quotient
       -1 and remainder -1. */
    static const struct {
        long long n, d, quot, rem;
    } wide[] = {
        {-9000000000LL, 7, -1285714285LL, -5},
        {9000000000LL, -7, -1285714285LL, 5},
        {LLONG_MAX, 1000000007LL, 9223371972LL, 291172003LL},
        {LLONG_MIN, 3, -3074457345618258602LL, -2},
        {LLONG_MIN, LLONG_MAX, -1, -1},
        {1LL << 40, 1LL << 20, 1LL << 20, 0},
    };
    KT_FOR_CASES(i, wide)
    {
        lldiv_t ll = lldiv(wide[i].n, wide[i].d);
        KT_EQ_INT(ll.quot, wide[i].quot);
        KT_EQ_INT(ll.rem, wide[i].rem);
        imaxdiv_t m = imaxdiv(wide[i].n, wide[i].d);
        KT_EQ_INT(m.quot, wide[i].quot);
        KT_EQ_INT(m.rem, wide[i].rem);
    }
}

KT_MAIN(absolute_values, divisions)
