/* The three standard streams as the library sets them up at open: their
 * records, buffers and flag words, and what becomes of output that a
 * program leaves in them (standard output's written at exit, standard
 * error's at once). */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "kelto_test.h"
#include "platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

namespace {

// The buffer of a standard stream: 81919 bytes beyond the stream buffer
// alignment, which is the processor's cache line and at least 32.
uint32_t expected_buffer_size()
{
    uint32 line = 0;
    __sdk_IExec->GetCPUInfoTags(__sdk_IExec, GCIT_CacheLineSize, &line, TAG_DONE);
    return 81919 + (line > 32 ? line : 32);
}

} // namespace

KT_TEST(records_of_the_standard_streams)
{
    struct row {
        FILE *stream;
        unsigned flags;
    };
    const row rows[] = {{stdin, 0x129}, {stdout, 0x130}, {stderr, 0x132}};
    KT_CHECK(stdin != stdout && stdout != stderr && stdin != stderr);
    KT_FOR_CASES(i, rows)
    {
        FILE *f = rows[i].stream;
        KT_CHECK(f != nullptr);
        if (!f) continue;
        KT_EQ_HEX(f->flags, rows[i].flags);
        KT_EQ_HEX(f->flags2, 0);
        KT_EQ_INT(f->fd, (int)i);
        KT_EQ_INT(f->slot, (int)i);
        KT_EQ_INT(f->buffer_size, expected_buffer_size());
        KT_CHECK(f->buffer != nullptr);
        KT_EQ_PTR(f->owned_buffer, f->buffer);
        KT_EQ_INT(f->buffer_from_system, 0);
        KT_EQ_INT(f->read_position, 0);
        KT_EQ_INT(f->read_count, 0);
        KT_EQ_INT(f->write_count, 0);
        KT_CHECK(f->mutex != nullptr);
        KT_EQ_PTR(f->lock_owner, nullptr);
        KT_CHECK(f->action_hook != nullptr);
        KT_EQ_PTR(f->action_hook, stdin->action_hook); /* one forwarding hook */
        KT_EQ_PTR(f->temp_name, nullptr);
    }
    /* Each stream has a buffer and a lock of its own. */
    KT_CHECK(stdin->buffer != stdout->buffer && stdout->buffer != stderr->buffer);
    KT_CHECK(stdin->mutex != stdout->mutex && stdout->mutex != stderr->mutex);
}

KT_TEST(accessors_are_stable)
{
    KT_EQ_PTR(__get_stdin(), stdin);
    KT_EQ_PTR(__get_stdout(), __get_stdout());
    KT_EQ_PTR(__get_stderr(), stderr);
}

KT_TEST(full_buffering_holds_output)
{
    /* A newline does not flush a fully buffered stream. */
    KT_EQ_INT(fputs("first\n", stdout), 0);
    KT_EQ_INT(stdout->write_count, 6);
    KT_EQ_MEM(stdout->buffer, "first\n", 6);
    KT_EQ_INT(fflush(stdout), 0);
    KT_EQ_INT(stdout->write_count, 0);
    /* Standard error is unbuffered: its text is out at once, a text of
       fprintf in one piece. */
    KT_EQ_INT(fputs("to stderr\n", stderr), 0);
    KT_EQ_INT(stderr->write_count, 0);
    KT_EQ_INT(fprintf(stderr, "%s %d\n", "then", 2), 7);
    KT_EQ_INT(stderr->write_count, 0);
    /* Left pending: the exit writes both. */
    KT_EQ_INT(fputs("tail", stdout), 0);
    KT_EQ_INT(stdout->write_count, 4);
}

KT_MAIN(records_of_the_standard_streams, accessors_are_stable, full_buffering_holds_output)
