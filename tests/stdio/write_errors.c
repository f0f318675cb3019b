/* Output to a device that takes nothing: the runner points standard output
 * at the host's /dev/full, so every write fails with a full disk, which the
 * descriptor layer reports as ENOSPC. A failed write is reported by the call
 * whose write failed, and the bytes the device refused are dropped then, so
 * that no later call reports them again. */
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
       the buffer ends the call, and drops them. */
    KT_EQ_UINT(fwrite("ab", 1, 2, stdout), 2);
    KT_EQ_INT(stdout->write_count, 2);
    errno = 0;
    KT_EQ_UINT(fwrite("cdef", 1, 4, stdout), 2);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(ferror(stdout), 1);
    KT_EQ_INT(stdout->write_count, 0);
    clearerr(stdout);
    KT_EQ_INT(fflush(stdout), 0);
}

KT_TEST(a_failed_flush_is_reported_once)
{
    KT_EQ_INT(fputs("ab", stdout), 0);
    errno = 0;
    KT_EQ_INT(fflush(stdout), EOF);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(ferror(stdout), 1);
    KT_EQ_INT(stdout->write_count, 0);
    /* Nothing is left to fail again; the error flag stays. */
    KT_EQ_INT(fflush(stdout), 0);
    KT_EQ_INT(ferror(stdout), 1);
    clearerr(stdout);
    KT_EQ_INT(ferror(stdout), 0);
    /* __putc_flush reports the failure of the write it makes. */
    KT_EQ_INT(fputs("xyz", stdout), 0);
    KT_EQ_INT(__putc_flush(stdout), -1);
    KT_EQ_INT(stdout->write_count, 0);
    clearerr(stdout);
    /* A buffer change must write the pending output first: it fails, and
       the stream keeps its buffer. */
    KT_EQ_INT(fputs("ab", stdout), 0);
    errno = 0;
    KT_EQ_INT(setvbuf(stdout, NULL, _IONBF, 0), -1);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(stdout->buffer_size, 4);
    KT_EQ_INT(stdout->flags & 3, _IOFBF);
    clearerr(stdout);
    KT_EQ_INT(fputs("ab", stdout), 0);
    errno = 0;
    KT_EQ_INT(fflush(NULL), EOF);
    KT_EQ_INT(errno, ENOSPC);
    clearerr(stdout);
}

KT_TEST(a_byte_that_cannot_leave)
{
    /* The buffer is full: fputc must write it before storing, and fails;
       the next byte finds the buffer empty. */
    static const char four[] = "abcd";
    for (int i = 0; i < 4; i++) KT_EQ_INT(fputc(four[i], stdout), four[i]);
    KT_EQ_INT(stdout->write_count, 4);
    errno = 0;
    KT_EQ_INT(fputc('y', stdout), EOF);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(ferror(stdout), 1);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_INT(fputc('z', stdout), 'z');
    KT_EQ_INT(stdout->write_count, 1);
    clearerr(stdout);
    /* The program's exit cannot write it either; nothing else is lost. */
}

KT_MAIN(a_direct_write_fails, a_failed_flush_is_reported_once, a_byte_that_cannot_leave)
