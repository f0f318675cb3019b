/* The writes that formatted output into a fully buffered stream makes:
 * run_printf_writes.sh runs this program under the emulator's log of
 * system calls and compares the sizes of the writes to standard output
 * with what byte after byte through the buffer gives (a full buffer is
 * written when the next byte comes, and every call ends with a flush).
 * Standard output is fully buffered over 64 bytes here. With the argument
 * "full" standard output is /dev/full: a failed write is made once and
 * ends the call's output, nothing of it left pending. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kelto_test.h"

static char buffer[64];
static char text[301];

static const char *run(int n)
{
    return text + sizeof text - 1 - n;
}

KT_TEST(runs_into_a_full_buffer)
{
    memset(text, 'a', sizeof text - 1);
    KT_EQ_INT(setvbuf(stdout, buffer, _IOFBF, sizeof buffer), 0);
    /* writes 64 64 64 8 */
    KT_EQ_INT(fprintf(stdout, "%s", run(200)), 200);
    /* exactly two buffers: 64 64 */
    KT_EQ_INT(fprintf(stdout, "%s", run(128)), 128);
    /* exactly one: 64 */
    KT_EQ_INT(fprintf(stdout, "%s", run(64)), 64);
    /* pending bytes first, then a long run: 64 64 64 23 */
    KT_EQ_INT(fputs("abc", stdout), 0);
    KT_EQ_INT(fprintf(stdout, "%s", run(212)), 212);
    /* a literal run of 70, a number and a field of 150: 64 64 64 30 */
    KT_EQ_INT(fprintf(stdout,
                      "0123456789012345678901234567890123456789012345678901234567890123456789"
                      "%d-%150s",
                      7, "x"),
              222);
    /* runs that each fit, one after another: 64 36 */
    KT_EQ_INT(fprintf(stdout, "%s%s%s%s", run(25), run(25), run(25), run(25)), 100);
    KT_EQ_INT(fflush(stdout), 0);
    KT_EQ_INT(stdout->write_count, 0);
}

KT_TEST(a_failed_write_ends_the_output)
{
    memset(text, 'b', sizeof text - 1);
    KT_EQ_INT(setvbuf(stdout, buffer, _IOFBF, sizeof buffer), 0);
    /* one failed write of 64 */
    errno = 0;
    KT_EQ_INT(fprintf(stdout, "%s", run(200)), -1);
    KT_EQ_INT(errno, ENOSPC);
    KT_CHECK(ferror(stdout));
    KT_EQ_INT(stdout->write_count, 0);
    clearerr(stdout);
    /* a whole buffer written from the run fails: one failed write of 64 */
    errno = 0;
    KT_EQ_INT(fprintf(stdout, "%s", run(300)), -1);
    KT_EQ_INT(errno, ENOSPC);
    KT_EQ_INT(stdout->write_count, 0);
    clearerr(stdout);
    /* nothing left to write: no write */
    KT_EQ_INT(fflush(stdout), 0);
}

int main(int argc, char **argv)
{
    static const kt_fn normal[] = {runs_into_a_full_buffer};
    static const kt_fn full[] = {a_failed_write_ends_the_output};
    if (argc > 1 && strcmp(argv[1], "full") == 0)
        return kt_run(full, 1, "a_failed_write_ends_the_output");
    return kt_run(normal, 1, "runs_into_a_full_buffer");
}
