/* crypt_r keeps no state: processes that share the program's record hash at
 * the same time, each through two crypt_data records of its own, and every
 * hash equals the host's reference (tools/gen_crypt_vectors.py edges). */
#include <crypt.h>
#include <stdint.h>

#include "kelto_test.h"
#include "../../platform/include/os/dos.h"
#include "../../platform/include/os/exec.h"
#include "shared_context.h"

#include "crypt_edges.inc"

extern "C" {
// Three started processes and the main one run hash_jobs over one table, each from a different
// start, so that different hash methods overlap in time. Each counts into a workers slot of its
// own; next_worker and done_count are shared and change atomically. The main task, context and
// signal must be set before the first process starts. Results are read only after the started
// processes have finished.
extern ExecIFace *__sdk_IExec;
void *get_runtime_context(void);
}

namespace {

struct job {
    const char *key, *setting, *expected;
};

// The last key is split into pieces because a hex escape takes every hex digit after it: "\xa334"
// would be one escape, not the byte a3 and then "34".
const job jobs[] = {
    {"password", "$1$abcdefghij$", md5_long_salt},
    {"password", "$5$rounds=10$saltsalt$", sha256_rounds_raised},
    {"password", "$6$rounds=1$saltsalt$", sha512_rounds_raised},
    {"", "$2b$04$abcdefghijklmnopqrstuu", bcrypt_empty},
    {"password", "!!", des_bang_salt},
    {"\xff\xa3" "34" "\xff\xff\xff\xa3" "345", "$2a$04$abcdefghijklmnopqrstuu", bcrypt_safety_a},
};
constexpr int job_count = sizeof jobs / sizeof jobs[0];
constexpr int worker_count = 3;
// A multiple of the six jobs, so each process hashes every job four times.
constexpr int rounds = 24;

struct worker_state {
    int offset;
    int wrong;
    int done;
};

worker_state workers[worker_count + 1];  // the last one is the main process
void *program_context;
Task *main_task;
uint32_t done_signal;
int done_count;
int next_worker;
DosIFace *idos;

const char *const names[worker_count] = {"crypt worker 1", "crypt worker 2", "crypt worker 3"};

void hash_jobs(worker_state *w)
{
    struct crypt_data records[2];
    for (int n = 0; n < rounds; n++) {
        // With offset 3 and n = 4 this is job 7 % 6 = 1. Successive hashes alternate between the
        // two records.
        const job &j = jobs[(w->offset + n) % job_count];
        char *r = crypt_r(j.key, j.setting, &records[n & 1]);
        if (r != records[n & 1].output || !kt_streq(r, j.expected)) w->wrong++;
        w->done++;
    }
}

void worker_entry(void)
{
    // The fetch returns the old value, so the workers get 0, 1 and 2 in the order they run, not by
    // name.
    int index = __atomic_fetch_add(&next_worker, 1, __ATOMIC_SEQ_CST);
    Process *self = reinterpret_cast<Process *>(__sdk_IExec->FindTask(__sdk_IExec, nullptr));
    APTR saved = self->library_context;
    // The worker borrows the program's context for the hashes and puts its own back before it
    // ends.
    self->library_context = program_context;
    hash_jobs(&workers[index]);
    self->library_context = saved;
    // Counted before the signal, so that the woken main process finds the new count.
    __atomic_add_fetch(&done_count, 1, __ATOMIC_SEQ_CST);
    __sdk_IExec->Signal(__sdk_IExec, main_task, done_signal);
}

}  // namespace

KT_TEST(concurrent_crypt_r)
{
    main_task = __sdk_IExec->FindTask(__sdk_IExec, nullptr);
    program_context = get_runtime_context();
    int8 bit = __sdk_IExec->AllocSignal(__sdk_IExec, -1);
    KT_CHECK(bit >= 0);
    if (bit < 0) return;
    done_signal = 1u << bit;
    Library *dos_base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
    KT_CHECK(dos_base != nullptr);
    if (!dos_base) return;
    idos = reinterpret_cast<DosIFace *>(
        __sdk_IExec->GetInterface(__sdk_IExec, dos_base, "main", 1, nullptr));

    int started = 0;
    kt_share_context(program_context, worker_count);
    for (int i = 0; i < worker_count; i++) {
        workers[i].offset = i + 1;
        Process *p = idos->CreateNewProcTags(idos, NP_Entry, (uint32)(uintptr_t)worker_entry,
                                             NP_Name, (uint32)(uintptr_t)names[i], TAG_DONE);
        KT_CHECK(p != nullptr);
        if (p) started++;
    }
    workers[worker_count].offset = 0;
    hash_jobs(&workers[worker_count]);
    // Signals sent close together can merge into one bit, so the count decides, not the number of
    // wake-ups.
    while (__atomic_load_n(&done_count, __ATOMIC_SEQ_CST) < started)
        __sdk_IExec->Wait(__sdk_IExec, done_signal);
    /* A process that has signalled still returns through this program's code. */
    for (int i = 0; i < worker_count; i++)
        while (__sdk_IExec->FindTask(__sdk_IExec, names[i])) idos->Delay(idos, 1);
    KT_EQ_INT(started, worker_count);
    for (int i = 0; i <= worker_count; i++) {
        KT_EQ_INT(workers[i].done, rounds);
        KT_EQ_INT(workers[i].wrong, 0);
    }
    __sdk_IExec->FreeSignal(__sdk_IExec, bit);
    __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    __sdk_IExec->CloseLibrary(__sdk_IExec, dos_base);
}

KT_MAIN(concurrent_crypt_r)
