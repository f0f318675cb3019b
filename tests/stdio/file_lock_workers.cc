/* Two processes of one program write one file stream: each line goes out
 * as one fputs, one fwrite, or several fputc calls under flockfile. The
 * stream's buffer is small, so it is written many times while they run;
 * the file must hold every line whole and nothing else. */
#include <stdio.h>
#include <string.h>

#include "kelto_test.h"
#include "workers.h"

namespace {

constexpr int worker_count = 2;
constexpr int lines_per_worker = 1500;
constexpr int line_length = 24;
const char *const worker_names[worker_count] = {"file worker 1", "file worker 2"};
const char *const lines[worker_count] = {"first-worker-0123456789\n", "second-worker-abcdefghi\n"};

FILE *shared;
int failures;

void worker_entry(void)
{
    APTR saved;
    int index = workers::enter(&saved);
    const char *line = lines[index];
    for (int i = 0; i < lines_per_worker; i++) {
        bool ok = true;
        switch (i % 3) {
        case 0: ok = fputs(line, shared) == 0; break;
        case 1: ok = fwrite(line, 1, line_length, shared) == line_length; break;
        default:
            flockfile(shared);
            for (int k = 0; k < line_length; k++) ok = ok && fputc(line[k], shared) == line[k];
            funlockfile(shared);
        }
        if (!ok) __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);
    }
    workers::leave(saved);
}

} // namespace

KT_TEST(whole_lines_only)
{
    KT_CHECK(workers::open_dos());
    if (!workers::idos) return;
    shared = fopen("T:shared", "w");
    KT_CHECK(shared != nullptr);
    if (!shared) return;
    /* Not a multiple of the line length: lines straddle every write. */
    KT_EQ_INT(setvbuf(shared, nullptr, _IOFBF, 100), 0);
    int started = workers::start(worker_names, worker_count, worker_entry);
    KT_EQ_INT(started, worker_count);
    __atomic_store_n(&workers::go, 1, __ATOMIC_SEQ_CST);
    bool finished = workers::wait(worker_names, worker_count, started, 500);
    KT_CHECK(finished);
    if (!finished) return;
    KT_EQ_INT(failures, 0);
    KT_EQ_INT(fclose(shared), 0);

    FILE *f = fopen("T:shared", "r");
    char line[64];
    int counts[worker_count] = {};
    int mixed = 0;
    while (fgets(line, sizeof line, f)) {
        int which = -1;
        for (int w = 0; w < worker_count; w++)
            if (strcmp(line, lines[w]) == 0) which = w;
        if (which < 0) mixed++;
        else counts[which]++;
    }
    KT_EQ_INT(mixed, 0);
    for (int w = 0; w < worker_count; w++) KT_EQ_INT(counts[w], lines_per_worker);
    KT_EQ_INT(fclose(f), 0);
    workers::close_dos();
}

KT_MAIN(whole_lines_only)
