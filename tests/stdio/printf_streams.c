/* The printf family on the standard streams and on descriptors: every call
 * writes its stream out before it returns, puts no NUL into a file stream,
 * fails cleanly on a stream not open for writing, and dprintf writes its
 * text in one call from the stack or from an allocated block. The runner
 * compares standard output and error byte for byte. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "kelto_test.h"

static const char *volatile bad_format = "%y";

static int call_vprintf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

static int call_vfprintf(FILE *f, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

static int call_vdprintf(int fd, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vdprintf(fd, fmt, ap);
    va_end(ap);
    return n;
}

KT_TEST(standard_streams)
{
    KT_EQ_INT(printf("printf %d %s %.3f\n", 1, "two", 3.0), 19);
    KT_EQ_INT(stdout->write_count, 0); /* written out at once */
    KT_EQ_INT(fprintf(stdout, "fprintf %05x|%-4c|\n", 0xbeef, 'q'), 20);
    KT_EQ_INT(call_vprintf("vprintf %+d %e\n", 7, 0.5), 24);
    KT_EQ_INT(call_vfprintf(stderr, "vfprintf to stderr %s\n", "ok"), 22);
    KT_EQ_INT(fprintf(stderr, "%s", ""), 0);
    KT_EQ_INT(stderr->write_count, 0);
    /* A text longer than the stream buffer passes through it in pieces. */
    KT_EQ_INT(printf("%100000d\n", 5), 100001);
}

KT_TEST(buffer_modes)
{
    /* Unbuffered and line-buffered streams get the same bytes. */
    KT_EQ_INT(setvbuf(stdout, NULL, _IONBF, 0), 0);
    KT_EQ_INT(printf("unbuffered %s\n", "line"), 16);
    KT_EQ_INT(setvbuf(stdout, NULL, _IOLBF, 0), 0);
    KT_EQ_INT(printf("line buffered\nsecond %d\n", 2), 23);
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, 0), 0);
}

KT_TEST(not_writable)
{
    errno = 0;
    KT_EQ_INT(fprintf(stdin, "x"), -1);
    KT_EQ_INT(errno, EBADF);
    KT_CHECK(ferror(stdin));
    clearerr(stdin);
}

KT_TEST(descriptors)
{
    static char text[700];
    KT_EQ_INT(dprintf(1, "dprintf %d\n", 1), 10);
    KT_EQ_INT(dprintf(2, "dprintf to 2\n"), 13);
    KT_EQ_INT(call_vdprintf(1, "vdprintf %s\n", "x"), 11);
    /* 511 bytes come from the stack buffer, 512 and 600 from a block. */
    memset(text, 'a', sizeof text);
    text[510] = 0;
    KT_EQ_INT(dprintf(1, "%s\n", text), 511);
    text[510] = 'b';
    text[511] = 0;
    KT_EQ_INT(dprintf(1, "%s\n", text), 512);
    text[511] = 'c';
    text[599] = 0;
    KT_EQ_INT(dprintf(1, "%s\n", text), 600);
    errno = 0;
    KT_EQ_INT(dprintf(57, "nowhere\n"), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(dprintf(1, bad_format), -1);
    KT_EQ_INT(errno, EINVAL);
}

KT_MAIN(standard_streams, buffer_modes, not_writable, descriptors)
