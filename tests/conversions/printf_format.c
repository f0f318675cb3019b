/* The printf engine through the string outputs: the library's own rules
 * where they go beyond or differ from the host library (%p, NULL strings,
 * %b, %m, positional arguments, %n of every size), the errors (EINVAL,
 * EOVERFLOW, EFAULT), snprintf's truncation and zero fill, sprintf's
 * terminator, asprintf's block, a va_list formatted twice, and the exact
 * floating conversions in the four rounding modes. Also registered to run
 * under the strict allocator (printf_format_strict), which catches any
 * access outside the blocks asprintf and dprintf allocate. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "fp_rounding.h"
#include "kelto_test.h"

/* Formats the compiler would rightly warn about are the point here. */
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"

enum { a_none, a_int, a_llong, a_double, a_ptr };

/* One row of the conversions table. kind decides which of i, d and p format1 passes, and the other
   two stay 0. The expected return value is not stored, because it is the length of want. */
struct fcase {
    const char *fmt;
    int kind;
    /* Holds the 64-bit rows in full; for a_int rows it is narrowed to int at the call, so -1
       printed with %hhu becomes 255. */
    long long i;
    double d;
    const void *p;
    const char *want;
};

/* Shared by most of the tests, each of which overwrites it. It must hold the longest result
   written here, the 5302 bytes and NUL of "%.5000f" with 1e300, and leave some room after it. */
static char buf[6000];

/* Passes the row's value with the type its conversion will read. A variadic call does no
   conversion to match the format, so one call with a fixed argument type could not serve all the
   rows. The return value is snprintf's own. */
static int format1(const struct fcase *c, char *out, size_t size)
{
    switch (c->kind) {
    case a_int: return snprintf(out, size, c->fmt, (int)c->i);
    case a_llong: return snprintf(out, size, c->fmt, c->i);
    case a_double: return snprintf(out, size, c->fmt, c->d);
    case a_ptr: return snprintf(out, size, c->fmt, c->p);
    /* Rows such as "%%" consume no argument; the extra 0 is evaluated and ignored. */
    default: return snprintf(out, size, c->fmt, 0);
    }
}

KT_TEST(conversions)
{
    /* The expected texts fix the type sizes: %ld and %zu rows are passed as int and -1 prints as
       4294967295, so long and size_t have 32 bits, and %Lf is given a plain double, so long double
       must have the same form. Narrow lengths wrap: 300 under %hhd is 300 - 256 = 44, and 40000
       under %hd is 40000 - 65536 = -25536. Ties go to even: 2.5 gives 2, and 1.5 under %.0a gives
       0x2p+0. */
    static const struct fcase cases[] = {
        {"%%", a_none, 0, 0, 0, "%"},
        {"a%%%%b", a_none, 0, 0, 0, "a%%b"},
        {"%5.0d|", a_int, 0, 0, 0, "     |"},
        {"%.0d|", a_int, 0, 0, 0, "|"},
        {"%#.0o", a_int, 0, 0, 0, "0"},
        {"%#o", a_int, 0, 0, 0, "0"},
        {"%#o", a_int, 8, 0, 0, "010"},
        {"%#.5o", a_int, 8, 0, 0, "00010"},
        {"%#x", a_int, 0, 0, 0, "0"},
        {"%#X", a_int, 255, 0, 0, "0XFF"},
        {"%#010x", a_int, 255, 0, 0, "0x000000ff"},
        {"%p", a_ptr, 0, 0, 0, "0"},
        {"%p", a_ptr, 0, 0, (const void *)0x1234, "0x1234"},
        {"%.1p", a_ptr, 0, 0, (const void *)0x1234, "0x00001234"},
        {"%.10p", a_ptr, 0, 0, (const void *)0x1234, "0x0000001234"},
        {"%12p|", a_ptr, 0, 0, (const void *)0xabc, "       0xabc|"},
        {"%-05d|", a_int, 42, 0, 0, "42   |"},
        {"%05d", a_int, -42, 0, 0, "-0042"},
        {"%05.3d", a_int, 7, 0, 0, "  007"},
        {"%+ d", a_int, 5, 0, 0, "+5"},
        {"% d", a_int, 5, 0, 0, " 5"},
        {"%+u", a_int, 5, 0, 0, "5"},
        {"%s", a_ptr, 0, 0, 0, "(null)"},
        {"%.3s", a_ptr, 0, 0, 0, "(nu"},
        {"%8s|", a_ptr, 0, 0, 0, "  (null)|"},
        {"%.2s", a_ptr, 0, 0, "abcdef", "ab"},
        {"%-6.2s|", a_ptr, 0, 0, "abcdef", "ab    |"},
        {"%05s", a_ptr, 0, 0, "ab", "   ab"},
        {"%hhd", a_int, 300, 0, 0, "44"},
        {"%hhu", a_int, -1, 0, 0, "255"},
        {"%hu", a_int, -1, 0, 0, "65535"},
        {"%hd", a_int, 40000, 0, 0, "-25536"},
        {"%b", a_int, 5, 0, 0, "101"},
        {"%b", a_int, -1, 0, 0, "11111111111111111111111111111111"},
        {"%#b", a_int, 5, 0, 0, "0b101"},
        {"%#b", a_int, 0, 0, 0, "0"},
        {"%c", a_int, 'x', 0, 0, "x"},
        {"%3c|", a_int, 'x', 0, 0, "  x|"},
        {"%-3c|", a_int, 'x', 0, 0, "x  |"},
        {"%03c", a_int, 'x', 0, 0, "  x"},
        {"%lld", a_llong, -9223372036854775807LL - 1, 0, 0, "-9223372036854775808"},
        {"%llu", a_llong, -1, 0, 0, "18446744073709551615"},
        {"%llo", a_llong, -1, 0, 0, "1777777777777777777777"},
        {"%jx", a_llong, 0x123456789abcdefLL, 0, 0, "123456789abcdef"},
        {"%ld", a_int, -2147483647 - 1, 0, 0, "-2147483648"},
        {"%zu", a_int, -1, 0, 0, "4294967295"},
        {"%td", a_int, -3, 0, 0, "-3"},
        {"%'d", a_int, 1234567, 0, 0, "1234567"},
        /* Floating conversions. */
        {"%f", a_double, 0, 0.1, 0, "0.100000"},
        {"%.20f", a_double, 0, 0.1, 0, "0.10000000000000000555"},
        {"%.0f", a_double, 0, 0.5, 0, "0"},
        {"%.0f", a_double, 0, 1.5, 0, "2"},
        {"%.0f", a_double, 0, 2.5, 0, "2"},
        {"%e", a_double, 0, 0.0, 0, "0.000000e+00"},
        {"%E", a_double, 0, 1e100, 0, "1.000000E+100"},
        {"%g", a_double, 0, 100000.0, 0, "100000"},
        {"%g", a_double, 0, 1000000.0, 0, "1e+06"},
        {"%g", a_double, 0, 0.0001, 0, "0.0001"},
        {"%g", a_double, 0, 0.00001, 0, "1e-05"},
        {"%#g", a_double, 0, 1.0, 0, "1.00000"},
        {"%.0g", a_double, 0, 0.0, 0, "0"},
        {"%#.0e", a_double, 0, 3.0, 0, "3.e+00"},
        {"%a", a_double, 0, 1.0, 0, "0x1p+0"},
        {"%a", a_double, 0, 0.5, 0, "0x1p-1"},
        {"%A", a_double, 0, 1.0, 0, "0X1P+0"},
        {"%.0a", a_double, 0, 1.5, 0, "0x2p+0"},
        {"%a", a_double, 0, 0.0, 0, "0x0p+0"},
        {"%.12a", a_double, 0, 1.0 + 0x1.8p-52, 0, "0x1.000000000000p+0"},
        {"%.13a", a_double, 0, 1.0 + 0x1p-52, 0, "0x1.0000000000001p+0"},
        {"%.14a", a_double, 0, 1.0 + 0x1p-52, 0, "0x1.00000000000010p+0"},
        {"%a", a_double, 0, 4.9406564584124654e-324, 0, "0x1p-1074"},
        {"%a", a_double, 0, 2.2250738585072009e-308, 0, "0x1.ffffffffffffep-1023"},
        {"%#a", a_double, 0, 1.0, 0, "0x1.p+0"},
        {"%f", a_double, 0, -0.0, 0, "-0.000000"},
        {"%+f", a_double, 0, __builtin_nan(""), 0, "+nan"},
        {"%F", a_double, 0, __builtin_inf(), 0, "INF"},
        {"%05f", a_double, 0, -__builtin_inf(), 0, " -inf"},
        {"%-6e|", a_double, 0, __builtin_inf(), 0, "inf   |"},
        {"%e", a_double, 0, -__builtin_nan(""), 0, "-nan"},
        {"%010.3f", a_double, 0, -3.14159, 0, "-00003.142"},
        {"%-10.3e|", a_double, 0, 31415.9, 0, "3.142e+04 |"},
        {"%Lf", a_double, 0, 2.5, 0, "2.500000"},
        {"%.3e", a_double, 0, 9.9996, 0, "1.000e+01"},
        {"%.2f", a_double, 0, 999.995, 0, "1000.00"}, /* 999.995 is above the tie */
        {"%.17g", a_double, 0, 0.1, 0, "0.10000000000000001"},
        {"%.40e", a_double, 0, 4.9406564584124654e-324, 0,
         "4.9406564584124654417656879286822137236506e-324"},
    };
    KT_FOR_CASES(i, cases)
    {
        int n = format1(&cases[i], buf, sizeof buf);
        KT_EQ_STR(buf, cases[i].want);
        /* Every row fits in buf, so the returned count must equal the length of the stored text. */
        KT_EQ_INT(n, strlen(cases[i].want));
    }
}

KT_TEST(largest_double)
{
    int n = snprintf(buf, sizeof buf, "%f", 1.7976931348623157e308);
    /* 309 digits before the point, then the point and six zeros. */
    KT_EQ_INT(n, 309 + 7);
    /* A double is identified by 17 digits; comparing 40 shows that the digits after them are the
       exact binary value and not zeros or noise. */
    KT_EQ_MEM(buf, "1797693134862315708145274237317043567980", 40);
    KT_EQ_STR(buf + 309, ".000000");
    /* The smallest subnormal, every digit of it. */
    n = snprintf(buf, sizeof buf, "%.1074f", 4.9406564584124654e-324);
    /* 2 to the power -1074 has exactly 1074 decimals, so "0." and the decimals make 1076
       characters and nothing is rounded away. */
    KT_EQ_INT(n, 1076);
    KT_EQ_MEM(buf, "0.000", 5);
    KT_EQ_STR(buf + 1076 - 20, "19718265533447265625"); /* the value's last digits */
}

KT_TEST(rounding_direction)
{
    /* mode: to nearest, toward zero, upward, downward */
    static const struct {
        const char *fmt;
        double v;
        /* Indexed by the number given to set_rounding, so the two orders must agree. The sign
           matters for the directed modes: -2.5 under %.0f gives -2 to nearest (the even
           neighbour), -2 toward zero, -2 upward and -3 downward. */
        const char *want[4];
    } cases[] = {
        {"%.0f", 1.9, {"2", "1", "2", "1"}},
        {"%.0f", -1.9, {"-2", "-1", "-1", "-2"}},
        {"%.0f", 2.5, {"2", "2", "3", "2"}},
        {"%.0f", -2.5, {"-2", "-2", "-2", "-3"}},
        {"%.1f", 0.25, {"0.2", "0.2", "0.3", "0.2"}},
        {"%.3f", 1e-300, {"0.000", "0.000", "0.001", "0.000"}},
        {"%.3f", -1e-300, {"-0.000", "-0.000", "-0.000", "-0.001"}},
        {"%.2e", 1.005, {"1.00e+00", "1.00e+00", "1.01e+00", "1.00e+00"}},
        {"%.1a", 1.03125, {"0x1.0p+0", "0x1.0p+0", "0x1.1p+0", "0x1.0p+0"}},
        {"%.1a", -1.03125, {"-0x1.0p+0", "-0x1.0p+0", "-0x1.0p+0", "-0x1.1p+0"}},
        {"%.0f", 999999999.5, {"1000000000", "999999999", "1000000000", "999999999"}},
    };
    KT_FOR_CASES(i, cases)
    {
        for (int mode = 0; mode < 4; mode++) {
            set_rounding(mode);
            snprintf(buf, sizeof buf, cases[i].fmt, cases[i].v);
            /* Back to nearest before the check, so that neither the test code nor the next row
               runs under a directed mode. */
            set_rounding(0);
            KT_EQ_STR(buf, cases[i].want[mode]);
        }
    }
}

KT_TEST(positional_arguments)
{
    KT_EQ_INT(snprintf(buf, sizeof buf, "%1$d %1$d", 7), 3);
    KT_EQ_STR(buf, "7 7");
    /* The list holds a double, a pointer and a long long, but the format asks for the second
       first, so the types of the earlier arguments must be known before any is fetched. 2.25 is a
       tie and becomes 2.2, padded to 002.2; the length is 1 + 1 + 5 + 1 + 13 = 21. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%2$s-%1$05.1f-%3$lld", 2.25, "x", 1LL << 40), 21);
    KT_EQ_STR(buf, "x-002.2-1099511627776");
    /* Widths and precisions from numbered arguments. */
    snprintf(buf, sizeof buf, "[%1$*2$d][%1$-*2$d][%3$.*4$s]", 42, 5, "abcdef", 3);
    /* Argument 2 gives the width 5 to both numbers, and argument 4 the precision 3 that cuts
       "abcdef" to "abc". */
    KT_EQ_STR(buf, "[   42][42   ][abc]");
    /* Widths from the list, the ordinary way. */
    snprintf(buf, sizeof buf, "[%*d][%-*.*f]", -4, 1, 8, 2, 3.14159);
    /* A negative width from the list means left-justified: -4 pads "1" on the right to four
       characters. */
    KT_EQ_STR(buf, "[1   ][3.14    ]");
    /* errno is cleared before each failing call, so that a value left by the previous one cannot
       satisfy the check. */
    errno = 0;
    /* The plain * takes the next argument in the list, which cannot be combined with numbered
       ones. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%1$d %*d", 1, 2, 3), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    /* With no conversion naming argument 2 its type is unknown, so the place of argument 3 in the
       list cannot be worked out. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%1$d %3$d", 1, 2, 3), -1); /* position 2 missing */
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(snprintf(buf, sizeof buf, "%1$d %d", 1, 2), -1); /* mixed */
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    /* Positions count from 1. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%0$d", 1), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    /* %m takes its text from errno and consumes no argument, so a position on it is refused. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%1$m"), -1);
    KT_EQ_INT(errno, EINVAL);
}

KT_TEST(count_stores)
{
    /* All the targets start at -1, every bit set, so a store narrower than its type would leave
       high bits behind and fail the check. */
    int n = -1;
    signed char c = -1;
    short h = -1;
    long long ll = -1;
    long l = -1;
    long double ld = 1.5;
    /* The first %n sees the 3 characters of "abc"; the others follow "de" and all see 5, since a
       count store prints nothing. The final "!" makes the return value 6. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "abc%nde%hhn%hn%lln%ln%Ln!", &n, &c, &h, &ll, &l, &ld), 6);
    KT_EQ_INT(n, 3);
    KT_EQ_INT(c, 5);
    KT_EQ_INT(h, 5);
    KT_EQ_INT(ll, 5);
    KT_EQ_INT(l, 5);
    KT_CHECK(ld == 1.5); /* %Ln stores nothing */
    /* A one-byte store leaves the neighbouring bytes alone. */
    unsigned char bytes[3] = {0xAA, 0xAA, 0xAA};
    snprintf(buf, sizeof buf, "%300s%hhn", "", (signed char *)&bytes[1]);
    KT_EQ_INT(bytes[0], 0xAA);
    /* 300 characters do not fit in one byte: 300 - 256 = 44 is stored. */
    KT_EQ_INT(bytes[1], 300 & 0xFF);
    KT_EQ_INT(bytes[2], 0xAA);
}

KT_TEST(error_text)
{
    /* %m reads errno during the call, so it is set directly before. */
    errno = EINVAL;
    snprintf(buf, sizeof buf, "<%m>");
    char want[200];
    snprintf(want, sizeof want, "<%s>", strerror(EINVAL));
    KT_EQ_STR(buf, want);
    errno = ENOENT;
    snprintf(buf, sizeof buf, "%.4m|%10.2m|");
    /* The expected text goes through %s with the same width and precision, so the test does not
       depend on the wording of the messages. */
    snprintf(want, sizeof want, "%.4s|%10.2s|", strerror(ENOENT), strerror(ENOENT));
    KT_EQ_STR(buf, want);
}

/* These two are never assigned and stay null. volatile makes the compiler load them at each call,
   so it cannot see a constant null and warn about the call or transform it. */
static const char *volatile no_format;
static char *volatile no_buffer;

KT_TEST(invalid_formats)
{
    /* Formats that end inside a conversion, name an unknown one, or join a length to a conversion
       that does not take it. In "%lld%" and "%lc%" a valid conversion comes first, and the call as
       a whole must still fail. */
    static const char *const invalid[] = {
        "%",     "abc%",  "%Ld",   "%qd", "%lp", "%hs",  "%hhf", "%lb", "%y",
        "%ll",   "%1$",   "%-",    "%.",  "%*",  "%Lc", "%jc",  "%zs",  "%B",  "%k",
        "%$d",   "%lld%", "%#-+ ", "%Z",  "%w",  "%I",  "%hhc", "%lc%", "%1",
    };
    KT_FOR_CASES(i, invalid)
    {
        errno = 0;
        memset(buf, 'x', 16);
        KT_EQ_INT(snprintf(buf, 16, invalid[i], 1, 2, 3), -1);
        KT_EQ_INT(errno, EINVAL);
    }
    /* A '%' with flags or a width is one '%' (as glibc prints it). */
    static const char *const percents[] = {"%5%", "%-5%", "%05%", "%.3%"};
    KT_FOR_CASES(i, percents)
    {
        KT_EQ_INT(snprintf(buf, 16, percents[i]), 1);
        KT_EQ_STR(buf, "%");
    }
    /* After "%3%" has printed its single '%', the b is ordinary text and not the binary
       conversion. */
    KT_EQ_INT(snprintf(buf, 16, "a%3%b%d", 7), 4);
    KT_EQ_STR(buf, "a%b7");
    /* Lengths beyond INT_MAX. */
    errno = 0;
    /* 2147483648 is INT_MAX + 1, so the width alone cannot be represented. */
    KT_EQ_INT(snprintf(buf, 16, "%2147483648d", 1), -1);
    KT_EQ_INT(errno, EOVERFLOW);
    errno = 0;
    KT_EQ_INT(snprintf(buf, 16, "%.2147483648d", 1), -1);
    KT_EQ_INT(errno, EOVERFLOW);
    errno = 0;
    KT_EQ_INT(snprintf(buf, 16, "%.2147483648f", 1.0), -1);
    KT_EQ_INT(errno, EOVERFLOW);
    errno = 0;
    /* For a string the precision is only an upper limit, so a value too large for int cuts nothing
       and is no error. */
    KT_EQ_INT(snprintf(buf, 16, "%.2147483648s|", "abc"), 4); /* no precision for s */
    KT_EQ_STR(buf, "abc|");
    errno = 0;
    /* The first field already brings the count to INT_MAX, and one more digit passes it. A null
       buffer with size 0 only measures, so no large block is needed. */
    KT_EQ_INT(snprintf(NULL, 0, "%2147483647d%d", 1, 2), -1);
    KT_EQ_INT(errno, EOVERFLOW);
    errno = 0;
    /* A negative width is negated to get the field size, and the negation of INT_MIN does not fit
       an int. */
    KT_EQ_INT(snprintf(NULL, 0, "%*d", -2147483647 - 1, 2), -1);
    KT_EQ_INT(errno, EOVERFLOW);
    errno = 0;
    /* The precision itself fits, but "1." before the decimals brings the total to INT_MAX + 2. */
    KT_EQ_INT(snprintf(NULL, 0, "%.2147483647f", 1.0), -1);
    KT_EQ_INT(errno, EOVERFLOW);
    /* The limit itself is accepted: a result of exactly INT_MAX characters is returned, not
       refused. */
    KT_EQ_INT(snprintf(NULL, 0, "%2147483647d", 1), 2147483647);
    /* NULL arguments. */
    errno = 0;
    KT_EQ_INT(snprintf(buf, 16, no_format), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    /* Null is an error here because the size is 5; with size 0, as above, it is allowed. */
    KT_EQ_INT(snprintf(no_buffer, 5, "abc"), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(sprintf(no_buffer, "abc"), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(asprintf(NULL, "abc"), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(fprintf(NULL, "abc"), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(printf(no_format), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(long_fields)
{
    /* A precision beyond any fixed buffer: every digit of 1e300, then zeros. */
    int n = snprintf(buf, sizeof buf, "%.5000f", 1e300);
    KT_EQ_INT(n, 301 + 1 + 5000);
    /* 307 bytes cover the 301 digits of the integer part, the point and the first five zeros. */
    KT_EQ_MEM(buf, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00000", 307);
    KT_EQ_INT(buf[5301], '0');
    KT_EQ_INT(buf[5302], 0);
    KT_EQ_INT(buf[sizeof buf - 1], 0); /* zeros up to the end of the buffer */
    char *s = NULL;
    n = asprintf(&s, "%.5000f", 1e300);
    KT_EQ_INT(n, 5302);
    KT_EQ_INT(strlen(s), 5302);
    KT_EQ_INT(s[5301], '0');
    /* Each successful asprintf hands over a new block, so s is freed before it is reused. */
    free(s);
    n = asprintf(&s, "%-3000d|%03000d", 5, -5);
    /* 3000 + 1 + 3000. The left field is '5' and then spaces; in the right one the sign comes
       before the zero fill, so '-' is at 3001, zeros start at 3002 and the 5 is at 6000. */
    KT_EQ_INT(n, 6001);
    KT_EQ_INT(s[0], '5');
    KT_EQ_INT(s[2999], ' ');
    KT_EQ_INT(s[3000], '|');
    KT_EQ_INT(s[3001], '-');
    KT_EQ_INT(s[6000], '5');
    KT_EQ_INT(s[3002], '0');
    KT_EQ_INT(s[6001], 0);
    free(s);
    n = asprintf(&s, "%.4000e", 0.1);
    /* One digit, the point, 4000 decimals and the four characters of "e-01". */
    KT_EQ_INT(n, 4006);
    KT_EQ_MEM(s, "1.000000000000000055511151231257827021181583404541015625000", 59);
    /* The decimals end at index 4001, so this covers the last two of them, the exponent and the
       terminator. */
    KT_EQ_STR(s + 4000, "00e-01");
    free(s);
}

KT_TEST(snprintf_truncation)
{
    /* Sizes around the 5 characters of "hello": 5 still loses the last one to the terminator, 6
       fits exactly, and 8 leaves room to see the zero fill. */
    static const size_t sizes[] = {0, 1, 2, 4, 5, 6, 8};
    KT_FOR_CASES(i, sizes)
    {
        char b[8];
        memset(b, 'x', sizeof b);
        size_t size = sizes[i];
        KT_EQ_INT(snprintf(size ? b : NULL, size, "%s", "hello"), 5);
        for (size_t k = 0; k < size; k++) {
            /* At most size - 1 characters are stored and the rest of size is zero: size 4 gives h,
               e, l, 0, and size 8 gives hello and three zeros. */
            char want = k + 1 < size && k < 5 ? "hello"[k] : 0;
            KT_EQ_INT(b[k], want);
        }
        /* Bytes at and beyond size must keep their 'x'. */
        for (size_t k = size; k < sizeof b; k++) KT_EQ_INT(b[k], 'x');
    }
    /* A fill longer than the buffer, cut in the middle. */
    char b[10];
    /* The field is 19 spaces and the 7; only the first 9 spaces fit, yet the return value is the
       full 20. */
    KT_EQ_INT(snprintf(b, sizeof b, "%20d", 7), 20);
    KT_EQ_STR(b, "         ");
    KT_EQ_INT(snprintf(b, sizeof b, "ab%.20f", 1.0), 24);
    KT_EQ_STR(b, "ab1.00000");
    /* sprintf of an empty format stores one NUL. */
    b[0] = 'x';
    KT_EQ_INT(sprintf(b, ""), 0);
    KT_EQ_INT(b[0], 0);
    /* Nine characters and the NUL fill b exactly. */
    KT_EQ_INT(sprintf(b, "%s%c", "12345678", 'z'), 9);
    KT_EQ_STR(b, "12345678z");
}

KT_TEST(asprintf_blocks)
{
    /* A non-null start value, so that the check after the call shows asprintf really wrote the
       pointer. */
    char *s = (char *)1;
    KT_EQ_INT(asprintf(&s, ""), 0);
    KT_CHECK(s != NULL);
    if (s) KT_EQ_INT(s[0], 0);
    free(s);
    KT_EQ_INT(asprintf(&s, "%s=%d", "key", 42), 6);
    KT_EQ_STR(s, "key=42");
    free(s);
    s = (char *)1;
    errno = 0;
    KT_EQ_INT(asprintf(&s, "%y"), -1);
    KT_EQ_INT(errno, EINVAL);
    /* On failure the pointer is set to null, replacing the 1 stored above, and there is no block
       to free. */
    KT_EQ_PTR(s, NULL);
}

KT_TEST(wide_strings)
{
    static const wchar_t abc[] = {'a', 'b', 'c', 0};
    static const wchar_t smile[] = {'x', 0x263A, 0};
    static const wchar_t surrogate[] = {'x', 0xD800, 0};
    /* 3 + 5 + 5 + 5 + 2 characters and four bars make 24. The 0 flag pads strings with spaces. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%ls|%5ls|%-5ls|%05ls|%.2ls", abc, abc, abc, abc, abc), 24);
    KT_EQ_STR(buf, "abc|  abc|abc  |  abc|ab");
    KT_EQ_INT(snprintf(buf, sizeof buf, "%lc%C|%3lc", (wint_t)'q', (wint_t)'r', (wint_t)'s'), 6);
    KT_EQ_STR(buf, "qr|  s");
    KT_EQ_INT(snprintf(buf, sizeof buf, "%S", (const wchar_t *)0), 6);
    KT_EQ_STR(buf, "(null)");
    /* Under the C-UTF-8 locale of the start a wide string becomes UTF-8. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%ls", smile), 4);
    /* One byte for x and three for U+263A. */
    KT_EQ_STR(buf, "x\xE2\x98\xBA");
    /* A character the locale cannot encode fails the whole call. */
    errno = 0;
    /* 0xD800 is a surrogate half, which has no UTF-8 encoding. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%ls", surrogate), -1);
    KT_EQ_INT(errno, EILSEQ);
    /* ... unless the precision stops before it. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%.1ls", surrogate), 1);
    /* The single byte allowed is used up by x, so the surrogate is never converted. */
    KT_EQ_STR(buf, "x");
    /* A precision in bytes does not cut a character. */
    KT_EQ_INT(snprintf(buf, sizeof buf, "%.3ls", smile), 1);
    /* x takes one of the three bytes, and the two left cannot hold the three-byte character, so it
       is dropped whole. */
    KT_EQ_STR(buf, "x");
}

/* Formats one argument list twice into out, the second text directly after the first one's NUL.
   Returns the common length, or -2 when the two lengths differ, which cannot be mistaken for
   snprintf's -1. The caller must give a valid format and room for both texts. */
static int twice(char *out, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int a = vsnprintf(out, size, fmt, ap);
    /* ap is used again without being restarted, so the outputs agree only if the first vsnprintf
       left the caller's list where it was. */
    int b = vsnprintf(out + a + 1, size - (size_t)a - 1, fmt, ap);
    va_end(ap);
    return a == b ? a : -2;
}

KT_TEST(list_formatted_twice)
{
    char b[64];
    KT_EQ_INT(twice(b, sizeof b, "%d-%s-%.1f", 3, "x", 2.5), 7);
    KT_EQ_STR(b, "3-x-2.5");
    /* The first text has 7 characters and a NUL, so the second starts at 8. */
    KT_EQ_STR(b + 8, "3-x-2.5");
}

KT_MAIN(conversions, largest_double, rounding_direction, positional_arguments, count_stores,
        error_text, invalid_formats, long_fields, snprintf_truncation, asprintf_blocks,
        wide_strings, list_formatted_twice)
