/* Buffer control: setvbuf and setbuf in every mode, fflush of one stream and
 * of all, __putc_flush, the inline putc on line-buffered streams, and the
 * flush of line-buffered output before a read. Standard input is
 * "abcdef\n"; what reaches standard output and error is compared with the
 * expected files by the test's runner. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "kelto_test.h"

/* NULL that the compiler cannot see. */
static FILE *volatile no_stream;

#define MODE(f) ((f)->flags & 3)

KT_TEST(setvbuf_refuses)
{
    static const struct {
        int null_stream;
        int mode;
        size_t size;
        int want_errno; /* -1: errno left alone */
    } rows[] = {
        {1, _IOFBF, 0, EFAULT},
        {0, 3, 0, -1},
        {0, -1, 0, -1}, /* taken unsigned: above 2 */
        {0, _IOFBF, (size_t)-1, EINVAL},
        {0, _IONBF, (size_t)-5, EINVAL},
    };
    long long size_before = stdout->buffer_size;
    KT_FOR_CASES(i, rows)
    {
        errno = 1234;
        KT_EQ_INT(setvbuf(rows[i].null_stream ? no_stream : stdout, NULL, rows[i].mode, rows[i].size), -1);
        KT_EQ_INT(errno, rows[i].want_errno == -1 ? 1234 : rows[i].want_errno);
        /* Nothing about the stream changed. */
        KT_EQ_HEX(stdout->flags, 0x130);
        KT_EQ_INT(stdout->buffer_size, size_before);
        KT_EQ_PTR(stdout->buffer, stdout->owned_buffer);
    }
}

KT_TEST(unbuffered_output_leaves_at_once)
{
    KT_EQ_INT(fputs("A:", stdout), 0);
    KT_EQ_INT(stdout->write_count, 2);
    KT_EQ_INT(setvbuf(stdout, NULL, _IONBF, 0), 0); /* writes "A:" first */
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_PTR(stdout->buffer, stdout->single_byte);
    KT_EQ_INT(stdout->buffer_size, 1);
    KT_EQ_PTR(stdout->owned_buffer, NULL);
    KT_EQ_INT(MODE(stdout), _IONBF);
    KT_EQ_INT(fputc('u', stdout), 'u');
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(fputs("nb\n", stdout), 0);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_UINT(fwrite("wx", 1, 2, stdout), 2);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(putc_unlocked('y', stdout), 'y');
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(puts("z"), 0);
    KT_EQ_INT(stdout->write_count, 0);
}

KT_TEST(system_buffers)
{
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, 0), 0);
    KT_EQ_INT(stdout->buffer_size, BUFSIZ);
    KT_EQ_INT(stdout->buffer_from_system, 1);
    KT_EQ_PTR(stdout->owned_buffer, stdout->buffer);
    KT_EQ_INT((uintptr_t)stdout->buffer % 32, 0); /* aligned to the cache line */
    KT_EQ_INT(stdout->buffer[0], 0);             /* cleared */
    KT_EQ_INT(stdout->buffer[BUFSIZ - 1], 0);
    KT_EQ_INT(MODE(stdout), _IOFBF);
    KT_EQ_INT(fputs("F\n", stdout), 0);
    KT_EQ_INT(stdout->write_count, 2);
    /* A size without a buffer: a new system buffer of that size; the old
       one is freed (the memory check at the end would see it otherwise). */
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, 100), 0);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(stdout->buffer_size, 100);
    KT_EQ_INT(stdout->buffer_from_system, 1);
}

KT_TEST(caller_buffer_in_line_mode)
{
    static char mine[16];
    KT_EQ_INT(setvbuf(stdout, mine, _IOLBF, sizeof mine), 0);
    KT_EQ_PTR(stdout->buffer, mine);
    KT_EQ_PTR(stdout->owned_buffer, NULL);
    KT_EQ_INT(stdout->buffer_from_system, 0);
    KT_EQ_INT(stdout->buffer_size, 16);
    KT_EQ_INT(MODE(stdout), _IOLBF);
    KT_EQ_INT(fputs("L1\nrest", stdout), 0);
    KT_EQ_INT(stdout->write_count, 4);
    KT_EQ_MEM(mine, "rest", 4);
    KT_EQ_INT(fputc('\n', stdout), '\n');
    KT_EQ_INT(stdout->write_count, 0);
    /* The inline putc stores the byte itself and has a newline written. */
    KT_EQ_INT(putc_unlocked('p', stdout), 'p');
    KT_EQ_INT(stdout->write_count, 1);
    KT_EQ_INT(mine[0], 'p');
    KT_EQ_INT(putc_unlocked('\n', stdout), '\n');
    KT_EQ_INT(stdout->write_count, 0);
    /* A line longer than the buffer leaves in buffer-sized pieces. */
    KT_EQ_INT(fputs("0123456789abcdefghij\n", stdout), 0);
    KT_EQ_INT(stdout->write_count, 0);
}

KT_TEST(setbuf_modes)
{
    static char big[BUFSIZ];
    setbuf(stdout, big);
    KT_EQ_PTR(stdout->buffer, big);
    KT_EQ_INT(stdout->buffer_size, BUFSIZ);
    KT_EQ_INT(MODE(stdout), _IOFBF);
    KT_EQ_INT(fputs("S", stdout), 0);
    KT_EQ_INT(big[0], 'S');
    KT_EQ_INT(stdout->write_count, 1);
    setbuf(stdout, NULL);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(MODE(stdout), _IONBF);
    KT_EQ_PTR(stdout->buffer, stdout->single_byte);
    errno = 0;
    setbuf(no_stream, big);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, 0), 0);
}

KT_TEST(putc_flush_contract)
{
    errno = 0;
    KT_EQ_INT(__putc_flush(no_stream), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(fflush(stdout), 0);
    KT_EQ_INT(__putc_flush(stdout), -1); /* nothing pending */
    KT_EQ_INT(fputs("xy", stdout), 0);
    KT_EQ_INT(__putc_flush(stdout), 'y'); /* the last pending byte */
    KT_EQ_INT(stdout->write_count, 0);
}

KT_TEST(fflush_of_every_stream)
{
    KT_EQ_INT(fputs("e1", stderr), 0);
    KT_EQ_INT(fputs("o1", stdout), 0);
    KT_EQ_INT(fflush(NULL), 0);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(stderr->write_count, 0);
    KT_EQ_INT(fflush(NULL), 0); /* nothing pending at all */
}

KT_TEST(a_read_first_writes_line_buffered_output)
{
    KT_EQ_INT(setvbuf(stderr, NULL, _IOLBF, 0), 0);
    KT_EQ_INT(fputs("prompt> ", stderr), 0);
    KT_EQ_INT(fputs("kept", stdout), 0);
    KT_EQ_INT(stderr->write_count, 8);
    KT_EQ_INT(fgetc(stdin), 'a'); /* standard input is line buffered */
    KT_EQ_INT(stderr->write_count, 0);
    KT_EQ_INT(stdout->write_count, 4); /* fully buffered: it waits */
}

KT_TEST(fflush_keeps_unread_input)
{
    KT_EQ_INT(stdin->read_count - stdin->read_position, 6); /* "bcdef\n" */
    KT_EQ_INT(fflush(stdin), 0);
    KT_EQ_INT(stdin->read_count - stdin->read_position, 6);
    KT_EQ_INT(fflush(NULL), 0); /* writes "kept" */
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(stdin->read_count - stdin->read_position, 6);
}

KT_TEST(setvbuf_failure_keeps_the_stream)
{
    /* Giving unread input back takes a seek, which a console cannot do:
       the stream keeps its buffer, its mode and its input. */
    unsigned char *buffer = stdin->buffer;
    long long size = stdin->buffer_size;
    errno = 0;
    KT_EQ_INT(setvbuf(stdin, NULL, _IOFBF, 0), -1);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_PTR(stdin->buffer, buffer);
    KT_EQ_INT(stdin->buffer_size, size);
    KT_EQ_INT(MODE(stdin), _IOLBF);
    KT_EQ_INT(ferror(stdin), 1);
    clearerr(stdin);
    KT_EQ_INT(ferror(stdin), 0);
    KT_EQ_INT(fgetc(stdin), 'b');
}

KT_MAIN(setvbuf_refuses, unbuffered_output_leaves_at_once, system_buffers,
        caller_buffer_in_line_mode, setbuf_modes, putc_flush_contract, fflush_of_every_stream,
        a_read_first_writes_line_buffered_output, fflush_keeps_unread_input,
        setvbuf_failure_keeps_the_stream)
