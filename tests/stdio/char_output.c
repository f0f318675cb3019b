/* Writing characters, strings and blocks in each buffer mode: what the calls
 * return, what stays in the buffer, and (compared by the test's runner) the
 * bytes that reach standard output and error, in order. */
#include <errno.h>
#include <stdio.h>

#include "kelto_test.h"

/* NULL that the compiler cannot see, so that it does not warn about the
   calls that must refuse it. */
static char *volatile no_text;

KT_TEST(characters)
{
    KT_EQ_INT(fputc('a', stdout), 'a');
    KT_EQ_INT(putc('b', stdout), 'b');
    KT_EQ_INT(putchar('c'), 'c');
    KT_EQ_INT(fputc(0x1A3, stdout), 0xA3); /* the byte, as an unsigned value */
    KT_EQ_INT(stdout->write_count, 4);
}

KT_TEST(strings)
{
    KT_EQ_INT(fputs("", stdout), 0);
    KT_EQ_INT(stdout->write_count, 4);
    KT_EQ_INT(fputs("-s1-", stdout), 0);
    KT_EQ_INT(puts(""), 0); /* just the newline */
    KT_EQ_INT(puts("p2"), 0);
    KT_EQ_INT(stdout->write_count, 4 + 4 + 1 + 3);
    errno = 0;
    KT_EQ_INT(puts(no_text), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(fputs(no_text, stdout), EOF);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(blocks)
{
    static char huge[4];
    KT_EQ_UINT(fwrite("abcdef", 2, 3, stdout), 3);
    KT_EQ_UINT(fwrite("zz", 0, 2, stdout), 0);
    KT_EQ_UINT(fwrite("zz", 2, 0, stdout), 0);
    long long pending = stdout->write_count;
    KT_EQ_UINT(fwrite(huge, 0x10000, 0x10001, stdout), 0); /* over 2^32 bytes */
    KT_EQ_INT(stdout->write_count, pending);
    errno = 0;
    KT_EQ_UINT(fwrite(no_text, 1, 1, stdout), 0);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(long_runs_bypass_an_empty_buffer)
{
    static char small[8];
    KT_EQ_INT(fflush(stdout), 0);
    KT_EQ_INT(setvbuf(stdout, small, _IOFBF, sizeof small), 0);
    /* Empty buffer and at least a buffer's worth: straight to the descriptor. */
    KT_EQ_UINT(fwrite("0123456789ABCDEF!", 1, 17, stdout), 17);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(small[0], 0);
    KT_EQ_UINT(fwrite("xyz", 1, 3, stdout), 3);
    KT_EQ_INT(stdout->write_count, 3);
    /* Fills the buffer (written), the rest starts the next one. */
    KT_EQ_UINT(fwrite("LMNOPQ", 1, 6, stdout), 6);
    KT_EQ_INT(stdout->write_count, 1);
    KT_EQ_INT(small[0], 'Q');
    KT_EQ_INT(fputs("0123456789", stdout), 0);
    KT_EQ_INT(stdout->write_count, 3);
    KT_EQ_MEM(small, "789", 3);
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, 0), 0);
}

KT_TEST(an_unbuffered_console_collects_lines)
{
    /* The standard descriptors are interactive: unbuffered output to them
       leaves at each newline and at the end of the call. */
    KT_EQ_INT(setvbuf(stderr, NULL, _IONBF, 0), 0);
    KT_EQ_INT(fputs("e1\ne2", stderr), 0);
    KT_EQ_INT(stderr->write_count, 0);
    KT_EQ_UINT(fwrite("w1\nw2", 1, 5, stderr), 5);
    KT_EQ_INT(stderr->write_count, 0);
    KT_EQ_INT(fputc('!', stderr), '!');
    KT_EQ_INT(stderr->write_count, 0);
}

KT_TEST(unlocked_writers)
{
    long long pending = stdout->write_count;
    KT_EQ_INT(putc_unlocked('u', stdout), 'u');
    KT_EQ_INT((putc_unlocked)('v', stdout), 'v');
    KT_EQ_INT(putchar_unlocked('w'), 'w');
    KT_EQ_INT((putchar_unlocked)('x'), 'x');
    KT_EQ_INT(stdout->write_count, pending + 4);
}

KT_TEST(line_buffered_output)
{
    KT_EQ_INT(setvbuf(stdout, NULL, _IOLBF, 0), 0);
    KT_EQ_INT(puts("lb"), 0);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(fputs("no newline", stdout), 0);
    KT_EQ_INT(stdout->write_count, 10);
    KT_EQ_INT(fputc('\n', stdout), '\n');
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_UINT(fwrite("a\nb", 1, 3, stdout), 3);
    KT_EQ_INT(stdout->write_count, 1);
    KT_EQ_INT((putc_unlocked)('\n', stdout), '\n');
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(fputs("end", stdout), 0); /* written at exit */
}

KT_MAIN(characters, strings, blocks, long_runs_bypass_an_empty_buffer,
        an_unbuffered_console_collects_lines, unlocked_writers, line_buffered_output)
