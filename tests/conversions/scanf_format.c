/* sscanf: every conversion and store width, widths, scansets, %n,
 * assignment suppression, matching failures (the call ends with the count
 * so far) and input failures (-1 before the first conversion), special
 * floating values, and floating fields that give exactly strtod's double,
 * also for texts far longer than any buffer of the engine. */
#include <errno.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "kelto_test.h"

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"

KT_TEST(integers)
{
    static const struct {
        const char *text, *fmt;
        int ret;
        long long want;
        const char *rest; /* what %n then %s find after the field */
    } cases[] = {
        {"42", "%d", 1, 42, ""},
        {"  -17xyz", "%d", 1, -17, "xyz"},
        {"+5", "%d", 1, 5, ""},
        {"abc", "%d", 0, 0, "abc"},
        {"0x1A", "%i", 1, 26, ""},
        {"0X1a", "%i", 1, 26, ""},
        {"017", "%i", 1, 15, ""},
        {"-0", "%i", 1, 0, ""},
        {"08", "%i", 1, 0, "8"},
        {"-12", "%i", 1, -12, ""},
        {"ff", "%x", 1, 255, ""},
        {"FF", "%X", 1, 255, ""},
        {"0xff", "%x", 1, 255, ""},
        {"-1", "%x", 1, 0xFFFFFFFF, ""},
        {"777", "%o", 1, 511, ""},
        {"789", "%o", 1, 7, "89"},
        {"-1", "%u", 1, 0xFFFFFFFF, ""},
        {"4294967295", "%u", 1, 0xFFFFFFFF, ""},
        /* A number too large for its type is one field, its value the
           type's limit (as strtol and strtoul give it). */
        {"4294967296", "%d", 1, 2147483647, ""},
        {"2147483648", "%d", 1, 2147483647, ""},
        {"-2147483648", "%d", 1, -2147483647 - 1, ""},
        {"-3000000000x", "%i", 1, -2147483647 - 1, "x"},
        {"4294967296", "%u", 1, 0xFFFFFFFF, ""},
        {"-4294967295", "%u", 1, 1, ""},
        {"100000000", "%x", 1, 0xFFFFFFFF, ""},
        {"99999999999999999999 5", "%lld", 1, 9223372036854775807LL, "5"},
        {"-99999999999999999999", "%lld", 1, -9223372036854775807LL - 1, ""},
        {"99999999999999999999", "%llu", 1, -1, ""},
        {"12345", "%3d", 1, 123, "45"},
        {"-12345", "%3d", 1, -12, "345"},
        {"0x123", "%3x", 1, 1, "23"},
        {"9223372036854775807", "%lld", 1, 9223372036854775807LL, ""},
        {"-9223372036854775808", "%lld", 1, -9223372036854775807LL - 1, ""},
        {"18446744073709551615", "%llu", 1, -1, ""},
        {"ffffffffffffffff", "%jx", 1, -1, ""},
        {"123456789012", "%lld", 1, 123456789012LL, ""},
        {"- 5", "%d", 0, 0, " 5"},
    };
    KT_FOR_CASES(i, cases)
    {
        char fmt[32], rest[32] = "";
        long long v = 0x5555555555555555LL;
        int n = -1;
        int is_ll = strchr(cases[i].fmt, 'l') || strchr(cases[i].fmt, 'j');
        strcpy(fmt, cases[i].fmt);
        strcat(fmt, "%n");
        int r;
        if (is_ll) {
            r = sscanf(cases[i].text, fmt, &v, &n);
        } else {
            int v32 = 0x55555555;
            r = sscanf(cases[i].text, fmt, &v32, &n);
            v = cases[i].fmt[1] == 'd' || cases[i].fmt[1] == 'i' ||
                        (cases[i].fmt[1] >= '0' && cases[i].fmt[1] <= '9' && cases[i].fmt[2] == 'd')
                    ? (long long)v32
                    : (long long)(unsigned)v32;
        }
        KT_EQ_INT(r, cases[i].ret);
        /* A conversion that fails stores nothing. */
        if (r == 1) KT_EQ_INT(v, cases[i].want);
        else KT_EQ_INT(v, is_ll ? 0x5555555555555555LL : 0x55555555);
        if (r == 1) {
            sscanf(cases[i].text + n, "%31s", rest);
            KT_EQ_STR(rest, cases[i].rest);
        }
    }
}

KT_TEST(store_widths)
{
    unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    KT_EQ_INT(sscanf("300", "%hhd", (signed char *)&bytes[1]), 1);
    KT_EQ_INT(bytes[0], 0xAA);
    KT_EQ_INT(bytes[1], 300 & 0xFF);
    KT_EQ_INT(bytes[2], 0xAA);
    short h[3] = {0x1111, 0x1111, 0x1111};
    KT_EQ_INT(sscanf("-2", "%hd", &h[1]), 1);
    KT_EQ_INT(h[0], 0x1111);
    KT_EQ_INT(h[1], -2);
    KT_EQ_INT(h[2], 0x1111);
    void *p = 0;
    KT_EQ_INT(sscanf("0x1234", "%p", &p), 1);
    KT_EQ_PTR(p, (void *)0x1234);
    size_t z = 0;
    KT_EQ_INT(sscanf("77", "%zu", &z), 1);
    KT_EQ_INT(z, 77);
    /* %n of every width, never counted, and skipped with '*'. */
    signed char nc = 0;
    short nh = 0;
    long long nll = 0;
    int n = 0, a = 0;
    KT_EQ_INT(sscanf("abc 12", "%*s%hhn %hn%d%lln%*n", &nc, &nh, &a, &nll), 1);
    KT_EQ_INT(nc, 3);
    KT_EQ_INT(nh, 4);
    KT_EQ_INT(a, 12);
    KT_EQ_INT(nll, 6);
    KT_EQ_INT(sscanf("abc", "%s%n", (char[8]){0}, &n), 1);
    KT_EQ_INT(n, 3);
}

KT_TEST(strings_and_sets)
{
    char s[16], t[16];
    memset(s, 'x', sizeof s);
    KT_EQ_INT(sscanf("abcdefgh", "%5s", s), 1);
    KT_EQ_STR(s, "abcde");
    KT_EQ_INT(s[6], 'x'); /* nothing beyond the width and its NUL */
    KT_EQ_INT(sscanf(" x", "%c", s), 1);
    KT_EQ_INT(s[0], ' ');
    memset(s, 'x', sizeof s);
    KT_EQ_INT(sscanf("abcdef", "%3c", s), 1);
    KT_EQ_MEM(s, "abcx", 4); /* no terminator */
    KT_EQ_INT(sscanf("ab", "%3c", s), -1); /* the end before the width is full */
    KT_EQ_INT(sscanf("1 ab", "%d %3c", &(int){0}, s), 1);
    KT_EQ_INT(sscanf("abcd", "%[a-c]", s), 1);
    KT_EQ_STR(s, "abc");
    KT_EQ_INT(sscanf("ab,cd", "%[^,],%s", s, t), 2);
    KT_EQ_STR(s, "ab");
    KT_EQ_STR(t, "cd");
    KT_EQ_INT(sscanf("]a]b", "%[]a]", s), 1);
    KT_EQ_STR(s, "]a]");
    KT_EQ_INT(sscanf("a-b-c", "%[-a]", s), 1);
    KT_EQ_STR(s, "a-");
    KT_EQ_INT(sscanf("za-", "%[z-a-]", s), 1); /* z-a is no range: z, '-', a */
    KT_EQ_STR(s, "za-");
    KT_EQ_INT(sscanf("xyz", "%[a-c]", s), 0);
    KT_EQ_STR(s, "za-"); /* a failed conversion stores nothing */
    KT_EQ_INT(sscanf("", "%s", s), -1);
    KT_EQ_STR(s, "za-");
    KT_EQ_INT(sscanf("abcdef", "%2[a-f]", s), 1);
    KT_EQ_STR(s, "ab");
    KT_EQ_INT(sscanf("abc", "%[abc", s), 1); /* a set that the format ends */
    KT_EQ_STR(s, "abc");
    KT_EQ_INT(sscanf("\xe9\xe8 x", "%[\xe0-\xef]", s), 1); /* bytes as unsigned */
    KT_EQ_STR(s, "\xe9\xe8");
    KT_EQ_INT(sscanf("hello world", "%*s %s", s), 1);
    KT_EQ_STR(s, "world");
}

static const char *volatile empty_format = "";

KT_TEST(literals_and_failures)
{
    int a = 0, b = 0, c = 0;
    KT_EQ_INT(sscanf("1,2", "%d,%d", &a, &b), 2);
    KT_EQ_INT(sscanf("1;2", "%d,%d", &a, &b), 1); /* a literal that does not match */
    KT_EQ_INT(sscanf("", "%d", &a), -1);
    KT_EQ_INT(sscanf("   ", "%d", &a), -1);
    KT_EQ_INT(sscanf("", empty_format), 0);
    KT_EQ_INT(sscanf("5", "%d%d", &a, &b), 1); /* the end after one conversion */
    KT_EQ_INT(sscanf("5 x", "%d%d%d", &a, &b, &c), 1); /* a matching failure ends it */
    KT_EQ_INT(sscanf("x5", "%d%d", &a, &b), 0);
    KT_EQ_INT(sscanf("%5", "%%%d", &a), 1);
    KT_EQ_INT(a, 5);
    KT_EQ_INT(sscanf("5", "%%%d", &a), 0);
    KT_EQ_INT(sscanf("1 2", "%*d %d", &a), 1);
    KT_EQ_INT(a, 2);
    KT_EQ_INT(sscanf("7", "%*d"), 0);
    KT_EQ_INT(sscanf("7", "%*d%d", &a), 0); /* one conversion done, none assigned */
    KT_EQ_INT(sscanf("ab", "a%yb"), 0); /* no conversion "y": read as a literal */
    KT_EQ_INT(sscanf("ayb", "a%yb"), 0);
    KT_EQ_INT(sscanf("12", "%d%", &a), 1); /* a format ending inside a specification */
    KT_EQ_INT(sscanf("12", "%d%*", &a), 1);
    KT_EQ_INT(sscanf("12", "%d%5", &a), 1);
    KT_EQ_INT(sscanf("12", "%d%ll", &a), 1);
    KT_EQ_INT(sscanf("12", "%", &a), 0);
    /* A width too large for the counter: the digits that would wrap it are
       not part of the width. */
    KT_EQ_INT(sscanf("123", "%99999999999d", &a), 0);
    KT_EQ_INT(sscanf("123", "%4294967295d", &a), 1);
    KT_EQ_INT(a, 123);
    errno = 0;
    KT_EQ_INT(sscanf("12", "%d", (int *)0), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(sscanf((const char *)0, "%d", &a), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(floating)
{
    float f = 0;
    double d = 0;
    char s[16];
    f = 7;
    KT_EQ_INT(sscanf("abc", "%f", &f), 0); /* nothing stored */
    KT_CHECK(f == 7);
    d = 7;
    KT_EQ_INT(sscanf("1 x", "%*d %lf", &d), 0);
    KT_CHECK(d == 7);
    KT_EQ_INT(sscanf("1.5e3", "%f", &f), 1);
    KT_CHECK(f == 1500.0f);
    KT_EQ_INT(sscanf("-inf", "%lf", &d), 1);
    KT_CHECK(d == -__builtin_inf());
    KT_EQ_INT(sscanf("INFINITY", "%lf", &d), 1);
    KT_CHECK(d == __builtin_inf());
    KT_EQ_INT(sscanf("infx", "%lf%s", &d, s), 2);
    KT_EQ_STR(s, "x");
    KT_EQ_INT(sscanf("infinx", "%lf", &d), 0); /* four to seven letters, then another byte */
    KT_EQ_INT(sscanf("infin", "%lf", &d), 1);  /* ... or the end of the input */
    KT_CHECK(d == __builtin_inf());
    KT_EQ_INT(sscanf("infinity", "%4lf", &d), 1); /* ... or of the width */
    KT_EQ_INT(sscanf("NaN(123)x", "%f%s", &f, s), 2);
    KT_CHECK(f != f);
    KT_EQ_STR(s, "x");
    KT_EQ_INT(sscanf("nanq", "%lf%s", &d, s), 2);
    KT_CHECK(d != d);
    KT_EQ_STR(s, "q");
    KT_EQ_INT(sscanf("0x1p4", "%a", &f), 1);
    KT_CHECK(f == 16.0f);
    KT_EQ_INT(sscanf("0x1.8P-1", "%lg", &d), 1);
    KT_CHECK(d == 0.75);
    KT_EQ_INT(sscanf("-.5e1", "%le", &d), 1);
    KT_CHECK(d == -5.0);
    KT_EQ_INT(sscanf("1e", "%lf%s", &d, s), 1);
    KT_CHECK(d == 1.0);
    KT_EQ_INT(sscanf("12.5", "%3lf%s", &d, s), 2);
    KT_CHECK(d == 12.0);
    KT_EQ_STR(s, "5");
    KT_EQ_INT(sscanf(".", "%lf", &d), 0);
    KT_EQ_INT(sscanf("e5", "%lf", &d), 0);
    KT_EQ_INT(sscanf("-", "%lf", &d), 0);
    KT_EQ_INT(sscanf("1e99999999999", "%lf", &d), 1);
    KT_CHECK(d == __builtin_inf());
    KT_EQ_INT(sscanf("1e-99999999999", "%lf", &d), 1);
    KT_CHECK(d == 0.0);
}

/* Texts that strtod must get exactly right: sscanf must give its bits. */
KT_TEST(same_as_strtod)
{
    static const char *const texts[] = {
        "0.1", "2.2250738585072011e-308", "2.2250738585072012e-308", "4.9406564584124654e-324",
        "2.4703282292062327e-324", "2.4703282292062328e-324", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308", "9007199254740993",
        "9007199254740992.999999999999999999999999999", "0.500000000000000166533453693773481063544750213623046875",
        "3.00000000000000044408920985006261616945266723632812500000000000000000001",
        "123456789012345678901234567890e-20", "0x1.fffffffffffff8p1023", "0x1.0000000000000801p0",
        "0x0.0000000000001p-1022", "1e23", "8.589973e9", "7.038531e-26",
    };
    KT_FOR_CASES(i, texts)
    {
        double d = 0;
        KT_EQ_INT(sscanf(texts[i], "%lf", &d), 1);
        union {
            double d;
            unsigned long long u;
        } want;
        want.d = strtod(texts[i], 0);
        KT_EQ_DBITS(d, want.u);
    }
    /* A mantissa of 2,000 digits: the digits beyond what the engine keeps
       still decide the rounding. */
    static char text[2100];
    memcpy(text, "9007199254740993", 16); /* half way between two doubles */
    memset(text + 16, '0', 1990);
    strcpy(text + 2006, "1e-1991");
    double d = 0;
    KT_EQ_INT(sscanf(text, "%lf", &d), 1);
    KT_EQ_DBITS(d, 0x4340000000000001ull); /* above the tie: rounds up */
    text[2006] = '0';
    KT_EQ_INT(sscanf(text, "%lf", &d), 1);
    KT_EQ_DBITS(d, 0x4340000000000000ull); /* exactly the tie: to even */
    /* 1,500 leading zeros after the point. */
    memcpy(text, "0.", 2);
    memset(text + 2, '0', 1500);
    strcpy(text + 1502, "1e1500");
    KT_EQ_INT(sscanf(text, "%lf", &d), 1);
    KT_CHECK(d == 0.1);
}

/* "%ls", "%lc" and "%l[" of a narrow format: each multibyte character of
 * the field becomes one wide character, strings end with L'\0', and the
 * width counts characters (the rows are glibc's answers under C.UTF-8). */
KT_TEST(wide_targets)
{
    KT_CHECK(setlocale(LC_CTYPE, "C-UTF-8") != NULL);
    static const struct {
        const char *text, *fmt;
        int ret;
        const wchar_t *want; /* the stored characters, then L'\0' unless "c" */
        int consumed;        /* %n after the field */
    } cases[] = {
        {"wide", "%ls", 1, L"wide", 4},
        {"  d\xc3\xa9\xe2\x82\xacx y", "%ls", 1, L"d\u00e9\u20acx", 9},
        {"d\xc3\xa9\xe2\x82\xacx y", "%3ls", 1, L"d\u00e9\u20ac", 6},
        {"\xc3\xa9\xe2\x82\xacx", "%lc", 1, L"\u00e9", 2},
        {"\xc3\xa9\xe2\x82\xacx", "%2lc", 1, L"\u00e9\u20ac", 5},
        {"a\xc3\xa9\xe2\x82\xac,x", "%l[^,]", 1, L"a\u00e9\u20ac", 6},
        {"a\xc3\xa9\xe2\x82\xac,x", "%2l[^,]", 1, L"a\u00e9", 3},
        {"\xf0\x9f\x98\x80!", "%l[^!]", 1, L"\U0001F600", 4},
    };
    KT_FOR_CASES(i, cases)
    {
        wchar_t w[8];
        for (int k = 0; k < 8; k++) w[k] = 0x5555;
        char fmt[16];
        int n = -1;
        strcpy(fmt, cases[i].fmt);
        strcat(fmt, "%n");
        KT_EQ_INT(sscanf(cases[i].text, fmt, w, &n), cases[i].ret);
        KT_EQ_INT(n, cases[i].consumed);
        int exact = strchr(cases[i].fmt, 'c') != NULL;
        int k = 0;
        for (; cases[i].want[k]; k++) KT_EQ_HEX(w[k], cases[i].want[k]);
        KT_EQ_HEX(w[k], exact ? 0x5555 : 0);
    }
    /* Bytes that are no character: EILSEQ, nothing assigned (as glibc). */
    static const struct {
        const char *text, *fmt;
    } bad[] = {{"a\xff b", "%ls"}, {"\xc3(", "%lc"}, {"\xc3", "%lc"}, {"ab\xe2\x82", "%l[a-z\x80-\xff]"}};
    KT_FOR_CASES(i, bad)
    {
        wchar_t w[4] = {0x5555, 0x5555, 0x5555, 0x5555};
        errno = 0;
        KT_EQ_INT(sscanf(bad[i].text, bad[i].fmt, w), 0);
        KT_EQ_INT(errno, EILSEQ);
    }
    setlocale(LC_CTYPE, "C");
}

KT_MAIN(integers, store_widths, strings_and_sets, literals_and_failures, floating, same_as_strtod,
        wide_targets)
