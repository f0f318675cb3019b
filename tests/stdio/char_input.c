/* Reading standard input byte by byte, by lines and by blocks, pushing bytes
 * back, the end of the input and the calls on the wrong stream. Standard
 * input is data/char_input.stdin; the tests run in order and consume it. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

static char buf[256];
/* NULL that the compiler cannot see, so that it does not warn about the
   calls that must refuse it. */
static FILE *volatile no_stream;
static char *volatile no_text;

KT_TEST(ungetc_at_the_start)
{
    /* Nothing read yet: one byte goes back all the same. */
    errno = 0;
    KT_EQ_INT(ungetc('q', stdin), 'q');
    KT_EQ_INT(errno, 0);
    KT_EQ_INT(fgetc(stdin), 'q');
    KT_EQ_INT(ferror(stdin), 0);
    /* EOF is no byte: the call fails and leaves the stream as it was. */
    KT_EQ_INT(ungetc(EOF, stdin), EOF);
    KT_EQ_INT(errno, 0);
    KT_EQ_INT(ferror(stdin), 0);
    KT_EQ_INT(feof(stdin), 0);
    errno = 0;
    KT_EQ_INT(ungetc('q', no_stream), EOF);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(ungetc('q', stdout), EOF);
    KT_EQ_INT(errno, EACCES);
    clearerr(stdout);
}

KT_TEST(pushed_back_bytes_are_read_again)
{
    KT_EQ_INT(fgetc(stdin), 'l');
    KT_EQ_INT(fgetc(stdin), 'i');
    KT_EQ_INT(getc(stdin), 'n');
    KT_EQ_INT(getchar(), 'e');
    /* Bytes go back into the space reading has passed, in any value, and
       then in front of the unread input while the buffer has room. */
    KT_EQ_INT(ungetc('e', stdin), 'e');
    KT_EQ_INT(ungetc('n', stdin), 'n');
    KT_EQ_INT(ungetc('i', stdin), 'i');
    KT_EQ_INT(ungetc(0x14C, stdin), 'L'); /* stored as a byte */
    KT_EQ_INT(ungetc('?', stdin), '?');
    KT_EQ_INT(ferror(stdin), 0);
    KT_EQ_PTR(fgets(buf, sizeof buf, stdin), buf);
    KT_EQ_STR(buf, "?Line one\n");
}

KT_TEST(fgets_limits)
{
    memset(buf, 'Q', sizeof buf);
    KT_EQ_PTR(fgets(buf, 1, stdin), buf); /* room for the NUL only */
    KT_EQ_INT(buf[0], 0);
    buf[0] = 'Q';
    KT_EQ_PTR(fgets(buf, 0, stdin), NULL);
    KT_EQ_INT(buf[0], 'Q'); /* nothing stored */
    KT_EQ_PTR(fgets(buf, -4, stdin), NULL);
    errno = 0;
    KT_EQ_PTR(fgets(no_text, 5, stdin), NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(fgets(buf, 5, no_stream), NULL);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(fgets(buf, 2, stdin), buf); /* one byte of "x\n" */
    KT_EQ_STR(buf, "x");
    KT_EQ_PTR(fgets(buf, 8, stdin), buf);
    KT_EQ_STR(buf, "\n");
}

KT_TEST(gets_drops_the_newline)
{
    memset(buf, 'Q', sizeof buf);
    KT_EQ_PTR(gets(buf), buf);
    KT_EQ_STR(buf, "abc");
    KT_EQ_INT(buf[4], 'Q');
    /* The newline was consumed: the next line follows. */
    KT_EQ_INT(getc_unlocked(stdin), 'z');
    KT_EQ_INT(ungetc('z', stdin), 'z');
    errno = 0;
    KT_EQ_PTR(gets(no_text), NULL);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(getline_and_getdelim)
{
    char *line = NULL;
    size_t capacity = 0;
    /* 1,000 bytes: the buffer doubles from 256 to 1,024. */
    KT_EQ_INT(getline(&line, &capacity, stdin), 1000);
    KT_EQ_UINT(capacity, 1024);
    KT_CHECK(line != NULL);
    if (!line) return;
    KT_EQ_UINT(strlen(line), 1000);
    KT_EQ_INT(line[0], 'z');
    KT_EQ_INT(line[998], 'z');
    KT_EQ_INT(line[999], '\n');
    char *same = line;
    KT_EQ_INT(getdelim(&line, &capacity, ';', stdin), 7);
    KT_EQ_STR(line, "field1;");
    KT_EQ_PTR(line, same); /* big enough: kept */
    KT_EQ_UINT(capacity, 1024);
    KT_EQ_INT(getdelim(&line, &capacity, ';', stdin), 7);
    KT_EQ_STR(line, "field2;");
    KT_EQ_INT(getline(&line, &capacity, stdin), 1);
    KT_EQ_STR(line, "\n");
    free(line);
    errno = 0;
    KT_EQ_INT(getline(NULL, &capacity, stdin), -1);
    KT_EQ_INT(errno, EINVAL);
}

KT_TEST(blocks)
{
    memset(buf, 0, sizeof buf);
    KT_EQ_UINT(fread(buf, 4, 2, stdin), 2);
    KT_EQ_STR(buf, "01234567");
    KT_EQ_UINT(fread(buf, 0, 5, stdin), 0);
    KT_EQ_UINT(fread(buf, 5, 0, stdin), 0);
    errno = 0;
    KT_EQ_UINT(fread(no_text, 1, 1, stdin), 0);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_UINT(fread(buf, 0x10000, 0x10001, stdin), 0); /* the product overflows */
    /* "89ABCDEF\n" is 9 bytes: three items of three. */
    memset(buf, 0, sizeof buf);
    KT_EQ_UINT(fread(buf, 3, 3, stdin), 3);
    KT_EQ_STR(buf, "89ABCDEF\n");
    KT_EQ_INT(feof(stdin), 0);
}

KT_TEST(the_end_of_the_input)
{
    memset(buf, 'Q', sizeof buf);
    KT_EQ_PTR(fgets(buf, sizeof buf, stdin), buf); /* a last line without a newline */
    KT_EQ_STR(buf, "tail-no-newline");
    KT_EQ_INT(feof(stdin), 1);
    KT_EQ_PTR(fgets(buf, sizeof buf, stdin), NULL);
    KT_EQ_INT(feof(stdin), 1);
    KT_EQ_INT(ferror(stdin), 0);
    KT_EQ_INT(fgetc(stdin), EOF);
    KT_EQ_INT(getc_unlocked(stdin), EOF);
    KT_EQ_UINT(fread(buf, 1, 4, stdin), 0);
    KT_EQ_INT(feof(stdin), 1);
    char *line = NULL;
    size_t capacity = 0;
    KT_EQ_INT(getline(&line, &capacity, stdin), -1);
    free(line);
    KT_EQ_PTR(gets(buf), NULL);
    clearerr(stdin);
    KT_EQ_INT(feof(stdin), 0);
}

KT_TEST(the_wrong_direction)
{
    errno = 0;
    KT_EQ_INT(fgetc(stdout), EOF);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(ferror(stdout), 1);
    clearerr(stdout);
    KT_EQ_INT(ferror(stdout), 0);
    errno = 0;
    KT_EQ_UINT(fread(buf, 1, 1, stderr), 0);
    KT_EQ_INT(errno, EBADF);
    clearerr(stderr);
    errno = 0;
    KT_EQ_INT(fputc('x', stdin), EOF);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(ferror(stdin), 1);
    clearerr(stdin);
    errno = 0;
    KT_EQ_INT(fputs("x", stdin), EOF);
    KT_EQ_INT(errno, EBADF);
    clearerr(stdin);
    errno = 0;
    KT_EQ_UINT(fwrite("x", 1, 1, stdin), 0);
    KT_EQ_INT(errno, EBADF);
    clearerr(stdin);
}

static int null_fgetc(void) { return fgetc(no_stream); }
static int null_getc(void) { return getc(no_stream); }
static int null_getc_unlocked(void) { return getc_unlocked(no_stream); }
static int null_fputc(void) { return fputc('a', no_stream); }
static int null_putc(void) { return putc('a', no_stream); }
static int null_putc_unlocked(void) { return putc_unlocked('a', no_stream); }
static int null_fputs(void) { return fputs("a", no_stream); }
static int null_feof(void) { return feof(no_stream); }
static int null_ferror(void) { return ferror(no_stream); }
static int null_fflush_line(void) { return __putc_flush(no_stream); }

KT_TEST(null_streams)
{
    static const struct {
        int (*call)(void);
        int want;
    } rows[] = {
        {null_fgetc, EOF}, {null_getc, EOF},  {null_getc_unlocked, EOF}, {null_fputc, EOF},
        {null_putc, EOF},  {null_putc_unlocked, EOF}, {null_fputs, EOF}, {null_feof, 0},
        {null_ferror, 0},  {null_fflush_line, -1},
    };
    KT_FOR_CASES(i, rows)
    {
        errno = 0;
        KT_EQ_INT(rows[i].call(), rows[i].want);
        KT_EQ_INT(errno, EFAULT);
    }
    errno = 0;
    clearerr(no_stream);
    KT_EQ_INT(errno, EFAULT);
}

KT_MAIN(ungetc_at_the_start, pushed_back_bytes_are_read_again, fgets_limits, gets_drops_the_newline,
        getline_and_getdelim, blocks, the_end_of_the_input, the_wrong_direction, null_streams)
