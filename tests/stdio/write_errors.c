/* Output to a device that takes nothing: the runner points standard output
 * at the host's /dev/full, so every write fails with a full disk, which the
 * descriptor layer reports as ENOSPC. */
#include <errno.h>
#include <stdio.h>

#include "kelto_test.h"

KT_TEST(a_direct_write_fails)
{
    static char small[4];
    KT_EQ_INT(setvbuf(stdout, small, _IOFBF, sizeof small), 0);
    errno = 0;
    KT_EQ_UINT(fwrite("abcdefgh", 1, 8, stdout), 0);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(ferror(stdout), 1);
    clearerr(stdout);
    errno = 0;
    KT_EQ_INT(fputs("abcdefgh", stdout), EOF);
    KT_EQ_INT(errno, ENOSPC);
    clearerr(stdout);
    /* Bytes that fill the buffer are counted as taken: the failed write of
       the buffer ends the call. */
    KT_EQ_UINT(fwrite("ab", 1, 2, stdout), 2);
    KT_EQ_INT(stdout->write_count, 2);
    errno = 0;
    KT_EQ_UINT(fwrite("cdef", 1, 4, stdout), 2);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(stdout->write_count, 4);
    clearerr(stdout);
}

KT_TEST(a_failed_flush_keeps_the_output)
{
    errno = 0;
    KT_EQ_INT(fflush(stdout), EOF);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(ferror(stdout), 1);
    KT_EQ_INT(stdout->write_count, 4); /* kept for another try */
    clearerr(stdout);
    KT_EQ_INT(ferror(stdout), 0);
    /* __putc_flush takes its byte back. */
    KT_EQ_INT(__putc_flush(stdout), -1);
    KT_EQ_INT(stdout->write_count, 3);
    clearerr(stdout);
    /* A buffer change must write the pending output first: it fails, and
       the stream keeps its buffer. */
    errno = 0;
    KT_EQ_INT(setvbuf(stdout, NULL, _IONBF, 0), -1);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(stdout->buffer_size, 4);
    KT_EQ_INT(stdout->flags & 3, _IOFBF);
    clearerr(stdout);
    errno = 0;
    KT_EQ_INT(fflush(NULL), EOF);
    KT_EQ_INT(errno, ENOSPC);
}

KT_TEST(a_byte_that_cannot_leave)
{
    /* The buffer is full: fputc must write it before storing, and fails. */
    KT_EQ_INT(fputc('z', stdout), 'z');
    KT_EQ_INT(stdout->write_count, 4);
    errno = 0;
    KT_EQ_INT(fputc('y', stdout), EOF);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(stdout->write_count, 4);
    clearerr(stdout);
}

KT_MAIN(a_direct_write_fails, a_failed_flush_keeps_the_output, a_byte_that_cannot_leave)
