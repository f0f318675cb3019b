/* fprintf and printf from several processes of one program on one stream:
 * each call holds the stream for its whole text, so the lines of different
 * workers never mix, whatever the widths and conversions in them. The
 * runner compares the sorted standard output, since the order of the
 * lines is the workers' own. */
#include <stdio.h>

#include "kelto_test.h"
#include "workers.h"

namespace {

constexpr int worker_count = 4;
constexpr int lines_per_worker = 500;
const char *const worker_names[worker_count] = {"printf worker 1", "printf worker 2",
                                                "printf worker 3", "printf worker 4"};
int failures;

void worker_entry(void)
{
    APTR saved;
    int index = workers::enter(&saved);
    for (int i = 0; i < lines_per_worker; i++) {
        // Two kinds of call: fprintf (the stream's lock) and printf (the
        // table lock as well), with fill long enough to be written in pieces.
        int n = (i & 1) ? fprintf(stdout, "w%d %04d %-300s|%08x %.3f\n", index, i, "fprintf",
                                  0xC0DE0000u + i, i / 8.0)
                        : printf("w%d %04d %300s|%08x %.3f\n", index, i, "printf",
                                 0xC0DE0000u + i, i / 8.0);
        if (n < 0) __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);
    }
    workers::leave(saved);
}

} // namespace

KT_TEST(workers_print_whole_lines)
{
    KT_CHECK(workers::open_dos());
    if (!workers::idos) return;
    /* A small buffer, so that one call's text is written out in several pieces. */
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, 64), 0);
    int started = workers::start(worker_names, worker_count, worker_entry);
    KT_EQ_INT(started, worker_count);
    __atomic_store_n(&workers::go, 1, __ATOMIC_SEQ_CST);
    bool finished = workers::wait(worker_names, worker_count, started, 1500);
    KT_CHECK(finished);
    if (!finished) return;
    KT_EQ_INT(failures, 0);
    KT_EQ_INT(stdout->write_count, 0);
    KT_EQ_HEX(stdout->flags & 0x400, 0); /* stream_locked */
    workers::close_dos();
}

KT_MAIN(workers_print_whole_lines)
