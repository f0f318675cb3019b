/* The stream lock between processes of one program. Worker processes work
 * on the program's context (its record is put on each of them), so they
 * share its streams: the main process's operations must leave the lock
 * free for them, and each fputs call must hold the lock for the whole
 * string, so that the strings of several workers never mix in the buffer. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kelto_test.h"
#include "workers.h"

namespace {

constexpr int worker_count = 3;
constexpr int lines_per_worker = 2000;
constexpr int line_length = 20; /* "w1:0123456789abcdef\n" and so on */
const char *const worker_names[worker_count] = {"stream worker 1", "stream worker 2",
                                                "stream worker 3"};
const char *const lines[worker_count] = {"w1:0123456789abcdef\n", "w2:ghijklmnopqrstuv\n",
                                         "w3:wxyzABCDEFGHIJKL\n"};

int failures;

void worker_entry(void)
{
    APTR saved;
    int index = workers::enter(&saved);
    for (int i = 0; i < lines_per_worker; i++)
        if (fputs(lines[index], stdout) != 0) __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);
    workers::leave(saved);
}

} // namespace

KT_TEST(operations_give_the_lock_back)
{
    char buf[8];
    KT_EQ_INT(fputc('a', stdout), 'a');
    KT_EQ_INT(fputs("bc", stdout), 0);
    KT_EQ_UINT(fwrite("de", 1, 2, stdout), 2);
    KT_EQ_INT(fflush(stdout), 0);
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, 0), 0);
    KT_EQ_INT(__putc_flush(stdout), -1);
    KT_EQ_INT(fgetc(stdin), EOF);
    KT_EQ_PTR(fgets(buf, sizeof buf, stdin), NULL);
    KT_EQ_INT(ungetc('x', stdin), 'x');
    KT_EQ_INT(feof(stdin), 0);
    KT_EQ_INT(fgetc(stdin), 'x');
    KT_EQ_INT(fgetc(stdin), EOF);
    KT_EQ_INT(feof(stdin), 1);
    KT_EQ_INT(ferror(stdout), 0);
    clearerr(stdin);
    FILE *const streams[] = {stdin, stdout, stderr};
    KT_FOR_CASES(i, streams)
    {
        KT_EQ_HEX(streams[i]->flags & 0x400, 0); /* stream_locked */
        KT_EQ_PTR(streams[i]->lock_owner, nullptr);
    }
}

KT_TEST(workers_share_the_stream)
{
    KT_CHECK(workers::open_dos());
    if (!workers::idos) return;
    /* Room for all the workers' strings (a full buffer would be written). */
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, (worker_count * lines_per_worker + 1) * line_length), 0);
    long long pending = stdout->write_count;
    int started = workers::start(worker_names, worker_count, worker_entry);
    KT_EQ_INT(started, worker_count);
    for (int w = 0; w < worker_count; w++) KT_EQ_UINT(strlen(lines[w]), line_length);
    __atomic_store_n(&workers::go, 1, __ATOMIC_SEQ_CST);
    bool finished = workers::wait(worker_names, worker_count, started, 250);
    KT_CHECK(finished);
    if (!finished) return;
    KT_EQ_INT(failures, 0);
    /* Everything is still in the buffer, each string whole. */
    KT_EQ_INT(stdout->write_count, pending + worker_count * lines_per_worker * line_length);
    int counts[worker_count] = {};
    int mixed = 0;
    for (long long at = pending; at + line_length <= stdout->write_count; at += line_length) {
        const char *record = reinterpret_cast<const char *>(stdout->buffer) + at;
        int which = -1;
        for (int w = 0; w < worker_count; w++)
            if (memcmp(record, lines[w], line_length) == 0) which = w;
        if (which < 0) mixed++;
        else counts[which]++;
    }
    KT_EQ_INT(mixed, 0);
    for (int w = 0; w < worker_count; w++) KT_EQ_INT(counts[w], lines_per_worker);
    KT_EQ_HEX(stdout->flags & 0x400, 0);
    KT_EQ_INT(fflush(stdout), 0);
    workers::close_dos();
}

/* Workers that write whole lines byte by byte under flockfile, so that
 * they wait for each other and for the main process on the lock. */
constexpr int held_lines = 300;
int held_stray_unlocks;

void held_worker_entry(void)
{
    APTR saved;
    int index = workers::enter(&saved);
    /* The main process holds the stream: a release by a task that does
     * not hold it changes nothing. */
    funlockfile(stdout);
    if ((stdout->flags & 0x400) == 0) __atomic_add_fetch(&held_stray_unlocks, 1, __ATOMIC_SEQ_CST);
    for (int i = 0; i < held_lines; i++) {
        flockfile(stdout);
        for (const char *p = lines[index]; *p; p++)
            if (fputc(*p, stdout) != *p) __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);
        funlockfile(stdout);
    }
    workers::leave(saved);
}

KT_TEST(a_held_stream_makes_the_other_tasks_wait)
{
    KT_CHECK(workers::open_dos());
    if (!workers::idos) return;
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, (worker_count * held_lines + 1) * line_length), 0);
    long long pending = stdout->write_count;
    failures = 0;
    workers::next_worker = 0;
    workers::done_count = 0;
    workers::go = 0;
    flockfile(stdout);
    flockfile(stdout); /* nested */
    int started = workers::start(worker_names, worker_count, held_worker_entry);
    KT_EQ_INT(started, worker_count);
    __atomic_store_n(&workers::go, 1, __ATOMIC_SEQ_CST);
    workers::idos->Delay(workers::idos, 10);
    /* Held twice here: the workers wait, and the holder's own attempt
     * finds the stream busy. */
    KT_EQ_INT(stdout->write_count, pending);
    errno = 0;
    KT_EQ_INT(ftrylockfile(stdout), -1);
    KT_EQ_INT(errno, EBADF);
    funlockfile(stdout);
    workers::idos->Delay(workers::idos, 5);
    KT_EQ_INT(stdout->write_count, pending);
    KT_EQ_INT(__atomic_load_n(&workers::done_count, __ATOMIC_SEQ_CST), 0);
    funlockfile(stdout);
    bool finished = workers::wait(worker_names, worker_count, started, 500);
    KT_CHECK(finished);
    if (!finished) return;
    KT_EQ_INT(failures, 0);
    KT_EQ_INT(held_stray_unlocks, 0);
    KT_EQ_INT(stdout->write_count, pending + worker_count * held_lines * line_length);
    int mixed = 0;
    for (long long at = pending; at + line_length <= stdout->write_count; at += line_length) {
        const char *record = reinterpret_cast<const char *>(stdout->buffer) + at;
        bool whole = false;
        for (int w = 0; w < worker_count; w++)
            if (memcmp(record, lines[w], line_length) == 0) whole = true;
        if (!whole) mixed++;
    }
    KT_EQ_INT(mixed, 0);
    KT_EQ_HEX(stdout->flags & 0x400, 0);
    KT_EQ_PTR(stdout->lock_owner, nullptr);
    /* Free again: taken at once. */
    KT_EQ_INT(ftrylockfile(stdout), 0);
    funlockfile(stdout);
    KT_EQ_INT(fflush(stdout), 0);
    workers::close_dos();
}

/* Workers that write and read single characters on shared streams without
 * flockfile: each fputc and fgetc holds the lock for its byte, so no byte
 * is lost, doubled or read twice. */
constexpr int char_count = 5000;
constexpr int read_size = 30000;
FILE *shared_input;
int read_counts[worker_count];
unsigned read_sums[worker_count];

void char_writer_entry(void)
{
    APTR saved;
    int index = workers::enter(&saved);
    for (int i = 0; i < char_count; i++)
        if (fputc('A' + index, stdout) != 'A' + index) __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);
    workers::leave(saved);
}

void char_reader_entry(void)
{
    APTR saved;
    int index = workers::enter(&saved);
    int c;
    while ((c = fgetc(shared_input)) != EOF) {
        read_counts[index]++;
        read_sums[index] += static_cast<unsigned>(c);
    }
    workers::leave(saved);
}

void start_workers(void (*entry)(void))
{
    failures = 0;
    workers::next_worker = 0;
    workers::done_count = 0;
    workers::go = 0;
    int started = workers::start(worker_names, worker_count, entry);
    KT_EQ_INT(started, worker_count);
    __atomic_store_n(&workers::go, 1, __ATOMIC_SEQ_CST);
    KT_CHECK(workers::wait(worker_names, worker_count, started, 500));
}

/* The readers of shared_input (with the bytes and sum read besides them)
 * got every byte once; the stream is free and closes. */
void check_shared_reads(int own_count, unsigned own_sum, unsigned want_sum)
{
    int total = own_count;
    unsigned sum = own_sum;
    for (int w = 0; w < worker_count; w++) {
        total += read_counts[w];
        sum += read_sums[w];
    }
    KT_EQ_INT(total, read_size);
    KT_EQ_UINT(sum, want_sum);
    KT_EQ_HEX(shared_input->flags & 0x400, 0);
    KT_EQ_INT(fclose(shared_input), 0);
}

KT_TEST(workers_share_characters)
{
    KT_CHECK(workers::open_dos());
    if (!workers::idos) return;
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, (worker_count + 1) * char_count), 0);
    long long pending = stdout->write_count;
    start_workers(char_writer_entry);
    KT_EQ_INT(failures, 0);
    KT_EQ_INT(stdout->write_count, pending + worker_count * char_count);
    int counts[worker_count] = {};
    for (long long at = pending; at < stdout->write_count; at++) {
        int w = stdout->buffer[at] - 'A';
        if (w >= 0 && w < worker_count) counts[w]++;
    }
    for (int w = 0; w < worker_count; w++) KT_EQ_INT(counts[w], char_count);
    KT_EQ_HEX(stdout->flags & 0x400, 0);
    /* Keeps the workers' bytes off the standard output the runner checks. */
    stdout->write_count = pending;
    KT_EQ_INT(fflush(stdout), 0);

    FILE *f = fopen("T:stream_lock_chars", "w");
    KT_CHECK(f != nullptr);
    if (!f) return;
    unsigned want_sum = 0;
    for (int i = 0; i < read_size; i++) {
        fputc(i % 251, f);
        want_sum += static_cast<unsigned>(i % 251);
    }
    KT_EQ_INT(fclose(f), 0);
    shared_input = fopen("T:stream_lock_chars", "r");
    KT_CHECK(shared_input != nullptr);
    if (!shared_input) return;
    /* A small buffer: the readers refill it many times under the lock. */
    KT_EQ_INT(setvbuf(shared_input, NULL, _IOFBF, 512), 0);
    start_workers(char_reader_entry);
    check_shared_reads(0, 0, want_sum);
    remove("T:stream_lock_chars");
    workers::close_dos();
}

/* The program's own process has used the streams on its own (the
 * character calls' straight path, which takes the lock with plain stores),
 * then works on them beside the workers: from the workers' start its calls
 * take the lock as theirs do, so no byte is lost or read twice. */
KT_TEST(the_owner_shares_characters_after_working_alone)
{
    KT_CHECK(workers::open_dos());
    if (!workers::idos) return;
    FILE *f = fopen("T:stream_lock_owner", "w");
    KT_CHECK(f != nullptr);
    if (!f) return;
    /* Alone (no worker has been started yet): the writes and a read learn
     * the stream's process and take the straight path. */
    unsigned want_sum = 0;
    for (int i = 0; i < read_size; i++) {
        KT_CHECK(fputc(i % 251, f) == i % 251);
        want_sum += static_cast<unsigned>(i % 251);
    }
    KT_EQ_INT(fclose(f), 0);
    shared_input = fopen("T:stream_lock_owner", "r");
    KT_CHECK(shared_input != nullptr);
    if (!shared_input) return;
    KT_EQ_INT(setvbuf(shared_input, NULL, _IOFBF, 512), 0);
    int first = fgetc(shared_input);
    KT_EQ_INT(first, 0);
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, (worker_count + 2) * char_count), 0);
    KT_EQ_INT(fputc('D', stdout), 'D');
    long long pending = stdout->write_count;

    int started = workers::start(worker_names, worker_count, char_writer_entry);
    KT_EQ_INT(started, worker_count);
    __atomic_store_n(&workers::go, 1, __ATOMIC_SEQ_CST);
    int own_failures = 0;
    for (int i = 0; i < char_count; i++)
        if (fputc('D', stdout) != 'D') own_failures++;
    KT_CHECK(workers::wait(worker_names, worker_count, started, 500));
    KT_EQ_INT(failures, 0);
    KT_EQ_INT(own_failures, 0);
    KT_EQ_INT(stdout->write_count, pending + (worker_count + 1) * char_count);
    int counts[worker_count + 1] = {};
    for (long long at = pending; at < stdout->write_count; at++) {
        int w = stdout->buffer[at] - 'A';
        if (w >= 0 && w <= worker_count) counts[w]++;
    }
    for (int w = 0; w <= worker_count; w++) KT_EQ_INT(counts[w], char_count);
    stdout->write_count = pending - 1;
    KT_EQ_INT(fflush(stdout), 0);

    failures = 0;
    workers::next_worker = 0;
    workers::done_count = 0;
    workers::go = 0;
    started = workers::start(worker_names, worker_count, char_reader_entry);
    KT_EQ_INT(started, worker_count);
    __atomic_store_n(&workers::go, 1, __ATOMIC_SEQ_CST);
    int own_count = 1;
    unsigned own_sum = static_cast<unsigned>(first);
    int c;
    while ((c = fgetc(shared_input)) != EOF) {
        own_count++;
        own_sum += static_cast<unsigned>(c);
    }
    KT_CHECK(workers::wait(worker_names, worker_count, started, 500));
    check_shared_reads(own_count, own_sum, want_sum);
    remove("T:stream_lock_owner");
    /* The later cases start from fresh workers' state. */
    for (int w = 0; w < worker_count; w++) {
        read_counts[w] = 0;
        read_sums[w] = 0;
    }
    failures = 0;
    workers::next_worker = 0;
    workers::done_count = 0;
    workers::go = 0;
    workers::close_dos();
}

/* The first case with workers runs while the program is still alone. */
KT_MAIN(the_owner_shares_characters_after_working_alone, operations_give_the_lock_back,
        workers_share_the_stream, a_held_stream_makes_the_other_tasks_wait, workers_share_characters)
