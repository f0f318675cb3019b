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
#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"

extern "C" {
extern ExecIFace *__sdk_IExec;
void *get_runtime_context(void);
}

namespace {

constexpr int worker_count = 3;
constexpr int lines_per_worker = 2000;
constexpr int line_length = 20; /* "w1:0123456789abcdef\n" and so on */
const char *const worker_names[worker_count] = {"stream worker 1", "stream worker 2",
                                                "stream worker 3"};
const char *const lines[worker_count] = {"w1:0123456789abcdef\n", "w2:ghijklmnopqrstuv\n",
                                         "w3:wxyzABCDEFGHIJKL\n"};

void *program_context;
Library *dos_base;
DosIFace *idos;
int next_worker;
int done_count;
int failures;
int go; /* the workers start writing together */

void worker_entry(void)
{
    int index = __atomic_fetch_add(&next_worker, 1, __ATOMIC_SEQ_CST);
    Process *self = reinterpret_cast<Process *>(__sdk_IExec->FindTask(__sdk_IExec, nullptr));
    APTR saved = self->library_context;
    self->library_context = program_context;
    while (!__atomic_load_n(&go, __ATOMIC_SEQ_CST)) idos->Delay(idos, 1);
    for (int i = 0; i < lines_per_worker; i++)
        if (fputs(lines[index], stdout) != 0) __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);
    self->library_context = saved;
    __atomic_add_fetch(&done_count, 1, __ATOMIC_SEQ_CST);
}

bool open_dos()
{
    dos_base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
    if (dos_base)
        idos = reinterpret_cast<DosIFace *>(
            __sdk_IExec->GetInterface(__sdk_IExec, dos_base, "main", 1, nullptr));
    return idos != nullptr;
}

void close_dos()
{
    if (idos) __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    if (dos_base) __sdk_IExec->CloseLibrary(__sdk_IExec, dos_base);
}

// Waits up to five seconds for the workers; false when they did not finish
// (a stream lock was never given back).
bool wait_for_workers(int started)
{
    for (int tick = 0; tick < 250; tick++) {
        if (__atomic_load_n(&done_count, __ATOMIC_SEQ_CST) >= started) break;
        idos->Delay(idos, 1);
    }
    if (__atomic_load_n(&done_count, __ATOMIC_SEQ_CST) < started) return false;
    for (int i = 0; i < worker_count; i++)
        while (__sdk_IExec->FindTask(__sdk_IExec, worker_names[i])) idos->Delay(idos, 1);
    return true;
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
    KT_EQ_INT(ungetc('x', stdin), EOF);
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
    KT_CHECK(open_dos());
    if (!idos) return;
    program_context = get_runtime_context();
    /* Room for all the workers' strings (a full buffer would be written). */
    KT_EQ_INT(setvbuf(stdout, NULL, _IOFBF, (worker_count * lines_per_worker + 1) * line_length), 0);
    long long pending = stdout->write_count;
    int started = 0;
    for (int i = 0; i < worker_count; i++) {
        Process *p = idos->CreateNewProcTags(idos, NP_Entry, (uint32)(uintptr_t)worker_entry,
                                             NP_Name, (uint32)(uintptr_t)worker_names[i], TAG_DONE);
        KT_CHECK(p != nullptr);
        if (p) started++;
    }
    KT_EQ_INT(started, worker_count);
    for (int w = 0; w < worker_count; w++) KT_EQ_UINT(strlen(lines[w]), line_length);
    __atomic_store_n(&go, 1, __ATOMIC_SEQ_CST);
    bool finished = wait_for_workers(started);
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
    close_dos();
}

KT_MAIN(operations_give_the_lock_back, workers_share_the_stream)
