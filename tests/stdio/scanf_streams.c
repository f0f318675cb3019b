/* scanf on standard input (a data file): conversions across lines, the
 * byte that ends a field stays in the stream for the next read, a literal
 * that does not match leaves its byte, the end of input gives -1 and sets
 * the end-of-file indicator, and a stream not open for reading is refused. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include "kelto_test.h"

static int call_vscanf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vscanf(fmt, ap);
    va_end(ap);
    return n;
}

KT_TEST(reads_standard_input)
{
    int a = 0, b = 0, c = 0;
    char s[32], t[32];
    double d = 0;
    float f = 0;
    KT_EQ_INT(scanf("%d %d %i", &a, &b, &c), 3);
    KT_EQ_INT(a, 42);
    KT_EQ_INT(b, -7);
    KT_EQ_INT(c, 31);
    KT_EQ_INT(scanf("%s", s), 1);
    KT_EQ_STR(s, "hello");
    KT_EQ_INT(getchar(), ' '); /* the byte that ended the field */
    KT_EQ_INT(call_vscanf("%s\n", t), 1);
    KT_EQ_STR(t, "world");
    KT_EQ_INT(scanf("%[^,],%s", s, t), 2);
    KT_EQ_STR(s, "abc");
    KT_EQ_STR(t, "def");
    KT_EQ_INT(fscanf(stdin, "%lf %f", &d, &f), 2);
    KT_CHECK(d == 3.25);
    KT_CHECK(f == 1000.0f);
    KT_EQ_INT(scanf(" %d", &a), 0); /* '#' does not start a number */
    KT_EQ_INT(getchar(), '#');
    KT_EQ_INT(scanf("%4s", s), 1);
    KT_EQ_STR(s, "rest");
    KT_EQ_INT(scanf("%d", &a), -1);
    KT_CHECK(feof(stdin));
    KT_EQ_INT(scanf("%d", &a), -1);
}

KT_TEST(not_readable)
{
    int a;
    errno = 0;
    KT_EQ_INT(fscanf(stdout, "%d", &a), -1);
    KT_EQ_INT(errno, EBADF);
    clearerr(stdout);
    errno = 0;
    KT_EQ_INT(fscanf(NULL, "%d", &a), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_MAIN(reads_standard_input, not_readable)
