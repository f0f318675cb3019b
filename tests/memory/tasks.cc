/* Several tasks of one program allocating and freeing at the same time.
 *
 * Worker processes take over the program's runtime context (the context is
 * found through the calling process's context word, so a process whose word
 * points at the program's record works on the program's pool and lock) and
 * churn checksummed blocks while the main process does the same. Any lost
 * update in the pool shows up as two live blocks sharing bytes, and so as a
 * checksum that no longer matches.
 *
 * Plain exec tasks are no processes: they are served by the shared context,
 * which has no pool, so their blocks come straight from exec and their
 * realloc returns NULL. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include "kelto_test.h"
#include "shared_context.h"
#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"

extern "C" {
extern ExecIFace *__sdk_IExec;
void *get_runtime_context(void);
}

namespace {

constexpr int worker_count = 4;
constexpr int task_count = 3;
constexpr int rounds = 2500;
constexpr int live_max = 48;

struct tracked {
    unsigned char *p;
    uint32_t size;
    uint32_t sum;
};

struct worker_state {
    int index;
    uint32_t rng;
    int allocations;
    int errors;
    int realloc_errors;
    void *context_seen;
};

worker_state workers[worker_count + 1];  // the last one is the main process
worker_state tasks[task_count];
void *program_context;
Task *main_task;
uint32_t done_signal;
int done_count;
Library *dos_base;
DosIFace *idos;

uint32_t next_random(worker_state *w)
{
    w->rng = w->rng * 1664525u + 1013904223u;
    return w->rng >> 8;
}

uint32_t random_size(worker_state *w)
{
    uint32_t r = next_random(w) % 100;
    if (r < 70) return next_random(w) % 48;
    if (r < 95) return next_random(w) % 600;
    if (r < 99) return next_random(w) % 20000;
    return 0x100000 + next_random(w) % 0x100000;
}

/* Fills a block with bytes of the worker's own sequence and returns their
   sum, mixed with the worker's index so that blocks of different workers
   differ even for the same sizes. */
uint32_t fill(worker_state *w, unsigned char *p, uint32_t size)
{
    uint32_t sum = (uint32_t)w->index * 0x9E3779B9u;
    uint32_t step = size > 4096 ? 97 : 1;
    for (uint32_t i = 0; i < size; i += step) {
        p[i] = (unsigned char)next_random(w);
        sum = sum * 31u + p[i] + i;
    }
    return sum;
}

uint32_t checksum(const worker_state *w, const unsigned char *p, uint32_t size)
{
    uint32_t sum = (uint32_t)w->index * 0x9E3779B9u;
    uint32_t step = size > 4096 ? 97 : 1;
    for (uint32_t i = 0; i < size; i += step) sum = sum * 31u + p[i] + i;
    return sum;
}

/* The churn of one task: allocate, check and free, with realloc when the
   context has a pool. */
void churn(worker_state *w, bool with_realloc)
{
    tracked live[live_max] = {};
    int count = 0;
    for (int round = 0; round < rounds; round++) {
        uint32_t op = next_random(w) % 8;
        if (count == 0 || (op < 4 && count < live_max)) {
            uint32_t size = random_size(w);
            unsigned char *p = static_cast<unsigned char *>(malloc(size));
            if (!p || ((uintptr_t)p & 15)) {
                w->errors++;
                continue;
            }
            live[count].p = p;
            live[count].size = size;
            live[count].sum = fill(w, p, size);
            count++;
            w->allocations++;
        } else if (op < 7 || !with_realloc) {
            int i = (int)(next_random(w) % (uint32_t)count);
            if (checksum(w, live[i].p, live[i].size) != live[i].sum) w->errors++;
            free(live[i].p);
            live[i] = live[--count];
        } else {
            int i = (int)(next_random(w) % (uint32_t)count);
            uint32_t size = live[i].size + next_random(w) % 300;
            if (checksum(w, live[i].p, live[i].size) != live[i].sum) w->errors++;
            unsigned char *q = static_cast<unsigned char *>(realloc(live[i].p, size));
            if (!q) {
                w->realloc_errors++;
                continue;
            }
            if (checksum(w, q, live[i].size) != live[i].sum) w->errors++;
            live[i].p = q;
            live[i].size = size;
            live[i].sum = fill(w, q, size);
        }
    }
    for (int i = 0; i < count; i++) {
        if (checksum(w, live[i].p, live[i].size) != live[i].sum) w->errors++;
        free(live[i].p);
    }
}

void report_done()
{
    __atomic_add_fetch(&done_count, 1, __ATOMIC_SEQ_CST);
    __sdk_IExec->Signal(__sdk_IExec, main_task, done_signal);
}

void wait_for(int count)
{
    while (__atomic_load_n(&done_count, __ATOMIC_SEQ_CST) < count)
        __sdk_IExec->Wait(__sdk_IExec, done_signal);
}

/* A task that has signalled still returns through this program's code; the
   program must not end (and be unloaded) before the task is gone. */
void wait_until_gone(const char *name)
{
    while (__sdk_IExec->FindTask(__sdk_IExec, name)) idos->Delay(idos, 1);
}

const char *const worker_names[worker_count] = {"memory worker 1", "memory worker 2",
                                                "memory worker 3", "memory worker 4"};
const char *const task_names[task_count] = {"memory task 1", "memory task 2", "memory task 3"};

int next_worker;
void (*worker_body)(int index);

/* A worker process takes over the program's context for `worker_body`. */
void worker_entry(void)
{
    int index = __atomic_fetch_add(&next_worker, 1, __ATOMIC_SEQ_CST);
    Process *self = reinterpret_cast<Process *>(__sdk_IExec->FindTask(__sdk_IExec, nullptr));
    APTR saved = self->library_context;
    self->library_context = program_context;
    worker_body(index);
    self->library_context = saved;
    report_done();
}

/* Starts worker_count workers running `body`; how many started. */
int start_workers(void (*body)(int index))
{
    next_worker = 0;
    worker_body = body;
    int started = 0;
    kt_share_context(program_context, worker_count);
    for (int i = 0; i < worker_count; i++) {
        Process *p = idos->CreateNewProcTags(idos, NP_Entry, (uint32)(uintptr_t)worker_entry,
                                             NP_Name, (uint32)(uintptr_t)worker_names[i], TAG_DONE);
        KT_CHECK(p != nullptr);
        if (p) started++;
    }
    return started;
}

void churn_worker(int index)
{
    workers[index].context_seen = get_runtime_context();
    churn(&workers[index], true);
}

void task_entry(APTR argument)
{
    worker_state *w = static_cast<worker_state *>(argument);
    w->context_seen = get_runtime_context();
    churn(w, false);
    report_done();
}

bool setup()
{
    main_task = __sdk_IExec->FindTask(__sdk_IExec, nullptr);
    program_context = get_runtime_context();
    int8 bit = __sdk_IExec->AllocSignal(__sdk_IExec, -1);
    if (bit < 0) return false;
    done_signal = 1u << bit;
    if (!idos) {
        dos_base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
        if (dos_base)
            idos = reinterpret_cast<DosIFace *>(
                __sdk_IExec->GetInterface(__sdk_IExec, dos_base, "main", 1, nullptr));
    }
    return idos != nullptr;
}

void teardown()
{
    for (int b = 0; b < 32; b++)
        if (done_signal == (1u << b)) __sdk_IExec->FreeSignal(__sdk_IExec, b);
    done_signal = 0;
    done_count = 0;
}

}  // namespace

KT_TEST(processes_sharing_the_program_context)
{
    KT_CHECK(setup());
    if (!done_signal || !idos) return;
    for (int i = 0; i < worker_count; i++) {
        workers[i].index = i + 1;
        workers[i].rng = 0x1234u + 77u * (uint32_t)i;
    }
    int started = start_workers(churn_worker);
    /* The main process churns at the same time. */
    worker_state *self = &workers[worker_count];
    self->index = 99;
    self->rng = 0xBEEF;
    churn(self, true);
    wait_for(started);
    for (int i = 0; i < worker_count; i++) wait_until_gone(worker_names[i]);
    KT_EQ_INT(started, worker_count);
    for (int i = 0; i <= worker_count; i++) {
        if (i < worker_count) KT_EQ_PTR(workers[i].context_seen, program_context);
        KT_EQ_INT(workers[i].errors, 0);
        KT_EQ_INT(workers[i].realloc_errors, 0);
        KT_CHECK(workers[i].allocations > rounds / 4);
    }
    teardown();
}

/* Tight pairs: each process keeps a ring of small blocks marked with its own
   tag and serial, and frees the oldest after checking its mark, as fast as
   it can. With the lock the allocator takes around the pool, no block is
   ever handed to two processes at once; without it the pool's lists are
   torn within a few thousand pairs, and a block shows another's mark.
   Under the kinds that take exec memory for every block (or every few) the
   processes meet in the allocator's lock most often, and so in exec's mutex
   that queues them: a release that misses a waiter leaves one process
   asleep for ever (seen on the 440ep model, whose full fence the emulator
   takes for a no-op). */
constexpr int pair_rounds = 20000;
constexpr int ring_size = 8;

struct pair_state {
    uint32_t tag;
    int errors;
    int done;
};
pair_state pairs[worker_count + 1];

void pair_churn(pair_state *w)
{
    uint32_t *ring[ring_size] = {};
    for (int round = 0; round < pair_rounds; round++) {
        int slot = round % ring_size;
        if (uint32_t *old = ring[slot]) {
            uint32_t serial = (uint32_t)(round - ring_size);
            if (old[0] != w->tag || old[1] != serial || old[2] != (w->tag ^ serial)) w->errors++;
            free(old);
        }
        uint32_t words = 3 + (uint32_t)round % 13;
        uint32_t *p = static_cast<uint32_t *>(malloc(words * 4));
        ring[slot] = p;
        if (!p) {
            w->errors++;
            continue;
        }
        p[0] = w->tag;
        p[1] = (uint32_t)round;
        p[2] = w->tag ^ (uint32_t)round;
    }
    for (int slot = 0; slot < ring_size; slot++) free(ring[slot]);
    w->done = 1;
}

void pair_worker(int index) { pair_churn(&pairs[index]); }

KT_TEST(processes_in_tight_malloc_free_pairs)
{
    KT_CHECK(setup());
    if (!done_signal || !idos) return;
    for (int i = 0; i <= worker_count; i++) pairs[i] = pair_state{0xA5000000u + (uint32_t)i, 0, 0};
    int started = start_workers(pair_worker);
    pair_churn(&pairs[worker_count]);
    wait_for(started);
    for (int i = 0; i < worker_count; i++) wait_until_gone(worker_names[i]);
    KT_EQ_INT(started, worker_count);
    for (int i = 0; i <= worker_count; i++) {
        KT_EQ_INT(pairs[i].done, 1);
        KT_EQ_INT(pairs[i].errors, 0);
    }
    teardown();
}

KT_TEST(plain_tasks_take_exec_memory)
{
    KT_CHECK(setup());
    if (!done_signal) return;
    int started = 0;
    for (int i = 0; i < task_count; i++) {
        tasks[i].index = 50 + i;
        tasks[i].rng = 0x4321u + 131u * (uint32_t)i;
        Task *t = __sdk_IExec->CreateTaskTags(__sdk_IExec, task_names[i], 0,
                                              reinterpret_cast<APTR>(task_entry), 65536,
                                              CTT_Argument, (uint32)(uintptr_t)&tasks[i], TAG_DONE);
        KT_CHECK(t != nullptr);
        if (t) started++;
    }
    wait_for(started);
    for (int i = 0; i < task_count; i++) wait_until_gone(task_names[i]);
    KT_EQ_INT(started, task_count);
    for (int i = 0; i < task_count; i++) {
        KT_CHECK(tasks[i].context_seen != nullptr);
        KT_CHECK(tasks[i].context_seen != program_context);
        KT_EQ_INT(tasks[i].errors, 0);
        KT_CHECK(tasks[i].allocations > rounds / 4);
    }
    teardown();
}

/* One task alone: its blocks are exec memory of their own, and realloc
   leaves them as they were and returns NULL. */
struct exec_probe {
    uint32 avail_before, avail_during, avail_after;
    void *realloc_result, *realloc_null_result;
    int intact;
};
exec_probe probe;

static void probe_entry(APTR)
{
    const uint32_t size = 300000;
    probe.avail_before = __sdk_IExec->AvailMem(__sdk_IExec, MEMF_ANY);
    unsigned char *p = static_cast<unsigned char *>(malloc(size));
    probe.avail_during = __sdk_IExec->AvailMem(__sdk_IExec, MEMF_ANY);
    if (p) {
        for (uint32_t i = 0; i < 64; i++) p[i] = (unsigned char)(i * 3);
        probe.realloc_result = realloc(p, size * 2);
        probe.realloc_null_result = realloc(nullptr, 64);
        probe.intact = 1;
        for (uint32_t i = 0; i < 64; i++) probe.intact &= p[i] == (unsigned char)(i * 3);
        free(p);
    }
    probe.avail_after = __sdk_IExec->AvailMem(__sdk_IExec, MEMF_ANY);
    report_done();
}

KT_TEST(shared_context_blocks_are_exec_memory)
{
    KT_CHECK(setup());
    if (!done_signal) return;
    probe.realloc_result = probe.realloc_null_result = (void *)1;
    Task *t = __sdk_IExec->CreateTaskTags(__sdk_IExec, "memory probe", 0,
                                          reinterpret_cast<APTR>(probe_entry), 65536, TAG_DONE);
    KT_CHECK(t != nullptr);
    if (!t) return;
    wait_for(1);
    wait_until_gone("memory probe");
    KT_CHECK(probe.avail_before - probe.avail_during >= 300000);
    KT_EQ_UINT(probe.avail_after, probe.avail_before);
    KT_EQ_PTR(probe.realloc_result, nullptr);
    KT_EQ_PTR(probe.realloc_null_result, nullptr);
    KT_EQ_INT(probe.intact, 1);
    teardown();
}

int main(void)
{
    static const kt_fn tests[] = {processes_sharing_the_program_context,
                                  processes_in_tight_malloc_free_pairs,
                                  plain_tasks_take_exec_memory,
                                  shared_context_blocks_are_exec_memory};
    int status = kt_run(tests, KT_COUNT(tests),
                        "processes_sharing_the_program_context, processes_in_tight_malloc_free_pairs, "
                        "plain_tasks_take_exec_memory, "
                        "shared_context_blocks_are_exec_memory");
    if (idos) __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    if (dos_base) __sdk_IExec->CloseLibrary(__sdk_IExec, dos_base);
    return status;
}
