// Tasks and processes as host threads in one address space: their records,
// signals, Forbid/Permit, priorities and ending.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat {
namespace {

// Runs tasks and processes as detached host threads and can adopt a host thread as a task.
// spawn_task builds and lists a record, then starts task_thread, which runs the body under a
// setjmp and ends in finish_task; end_current_task, or a crash in a plain task, jumps back to that
// setjmp, so both ways out share one clean-up. Signals and the suspend and remove requests are set
// under the task's own lock and acted on in Wait, while the list and the recording of an end
// belong to registry_lock. Forbid is one mutex for all tasks, given up by wait_step while its
// holder sleeps.
std::mutex registry_lock;               // the task lists below
std::condition_variable task_ended;     // notified whenever a task ends
std::vector<TaskState *> live;          // tasks that have not ended
std::mutex forbid_mutex;                // held by the task that is in Forbid

// Ends an adopted task (a host thread that became a task on first use)
// when its thread ends.
struct AdoptedGuard {
    TaskState *ts = nullptr;
    ~AdoptedGuard();
};
thread_local AdoptedGuard adopted_guard;

constexpr uint32 SYSTEM_SIGNALS = 0x0000FFFFu; // bits 0..15 belong to the system

// Gives up a Forbid the task still holds, or no other task could enter one again, then records the
// end once. The record is unlinked but not deleted here, so wait_task_end can still read its exit
// code.
void finish_final(TaskState *ts)
{
    if (ts->forbid_nest > 0) {
        ts->forbid_nest = 0;
        ts->task->tdnest = 0;
        forbid_mutex.unlock();
    }
    std::lock_guard<std::mutex> g(registry_lock);
    if (ts->ended) return;
    ts->ended = true;
    ts->task->state = TS_REMOVED;
    live.erase(std::remove(live.begin(), live.end(), ts), live.end());
    task_ended.notify_all();
}

void finish_task(TaskState *ts)
{
    // If the end work below calls end_current_task, the flag sends that call to finish_final
    // instead of starting this work a second time.
    if (ts->finishing) return;
    ts->finishing = true;
    if (ts->process) dos_process_ended(*ts);
    Task *notify = ts->process ? dos_process_notify_task(*ts) : nullptr;
    if (ts->crashed && ts->owner && ts->owner != ts) {
        // The program that started the task ends its run with an error.
        TaskState *owner = ts->owner;
        std::lock_guard<std::mutex> g(owner->lock);
        // Wait on the owner takes this flag and calls abort_running_program; the notify reaches an
        // owner that is already asleep there.
        owner->abort_program = true;
        owner->wake.notify_all();
    }
    finish_final(ts);
    // After the end is recorded, so that a woken parent sees the child ended.
    if (notify) exec::Signal(&exec_iface, notify, SIGF_CHILD);
    release_program_segment(ts->program);
    ts->program = nullptr;
}

AdoptedGuard::~AdoptedGuard()
{
    if (ts) finish_task(ts);
}

TaskState *new_state(const char *name, bool process)
{
    TaskState *ts = new TaskState;
    ts->name = name ? name : "";
    Task *t;
    if (process) {
        Process *p = new Process;
        std::memset(p, 0, sizeof *p);
        t = &p->task;
        t->node.type = NT_PROCESS;
    } else {
        t = new Task;
        std::memset(t, 0, sizeof *t);
        t->node.type = NT_TASK;
    }
    // The node borrows the string's buffer, so ts->name must not change while the task's name can
    // be read.
    t->node.name = ts->name.c_str();
    t->sig_alloc = SYSTEM_SIGNALS;
    t->state = TS_RUN;
    t->platform_private = ts;
    ts->task = t;
    return ts;
}

// Carries the record and body to the new thread. task_thread deletes it, or spawn_task does when
// the thread could not be created.
struct StartInfo {
    TaskState *ts;
    TaskBody body;
};

constexpr std::size_t ALT_STACK_SIZE = 64 * 1024;

void *task_thread(void *arg)
{
    StartInfo *start = static_cast<StartInfo *>(arg);
    TaskState *ts = start->ts;
    tls_current_state = ts;
    // A stack of its own for the fault handler, so that a stack overflow can
    // be reported too.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0) {
            // The lowest address of the stack, which on_fault compares with a faulting address. It
            // is set only when the host reports the stack's bounds.
            ts->stack_low = reinterpret_cast<uintptr>(low);
            ts->task->sp_lower = low;
            ts->task->sp_upper = static_cast<char *>(low) + size;
        }
        pthread_attr_destroy(&attr);
    }
    // Without this memory the task still runs, but a fault handler would then have to run on the
    // task's own stack, where an overflow leaves no room for it.
    void *alt = std::malloc(ALT_STACK_SIZE);
    if (alt) {
        stack_t ss = {};
        ss.ss_sp = alt;
        ss.ss_size = ALT_STACK_SIZE;
        sigaltstack(&ss, nullptr);
    }
    ts->has_end_jump = true;
    // The first pass returns 0 and runs the body. A longjmp comes back here with 1, skips the body
    // and leaves the exit code that the jumping side stored.
    if (setjmp(ts->end_jump) == 0) {
        int32 rc = start->body(*ts);
        ts->exit_code = rc;
    }
    // From here on end_current_task must not jump back, or the clean-up below would run again.
    ts->has_end_jump = false;
    delete start;
    finish_task(ts);
    if (alt) {
        // The kernel must stop using the alternate stack before its memory is freed.
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(alt);
    }
    return nullptr;
}

const char *fault_name(int sig)
{
    switch (sig) {
    case SIGSEGV: return "an access to memory it may not use";
    case SIGBUS: return "a bus error";
    case SIGILL: return "an illegal instruction";
    case SIGFPE: return "an arithmetic exception";
    default: return "a fault";
    }
}

void on_fault(int sig, siginfo_t *info, void *)
{
    TaskState *ts = tls_current_state;
    // With the default action restored, returning repeats the faulting instruction and the host
    // ends the whole process.
    if (!ts || ts->adopted || !ts->has_end_jump || ts->finishing) {
        // Not a task of the system (or already ending): the host's default.
        signal(sig, SIG_DFL);
        return;
    }
    const uintptr addr = reinterpret_cast<uintptr>(info ? info->si_addr : nullptr);
    // An address within 64 KiB on either side of the stack's low end counts as an overflow: with
    // stack_low 0x10000000, that is 0x0FFF0000 up to 0x1000FFFF.
    const bool overflow = sig == SIGSEGV && ts->stack_low &&
                          addr + 65536 >= ts->stack_low && addr < ts->stack_low + 65536;
    char text[512];
    int n = std::snprintf(text, sizeof text,
                          "kelto: %s \"%s\" crashed: %s at 0x%08lx; it is ended\n",
                          ts->process ? "process" : "task", ts->name.c_str(),
                          overflow ? "its stack overflowed" : fault_name(sig),
                          static_cast<unsigned long>(addr));
    if (n > 0) {
        // snprintf returns the length the full text would have had, so a cut message is limited to
        // the 511 characters in the buffer: n of 600 writes 511.
        ssize_t w = write(2, text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
        (void)w;
    }
    // A program that faults on its own process ends its run there (this
    // does not return); any other task ends, and so does the run of the
    // program that started it.
    if (ts->process) abort_running_program(RETURN_FAIL);
    // Makes finish_task pass the failure on to the owner, once the jump has brought control back
    // to task_thread.
    ts->crashed = true;
    ts->exit_code = RETURN_FAIL;
    ts->has_end_jump = false;
    std::longjmp(ts->end_jump, 1);
}

} // namespace

// Accepts a task only if its private record carries the magic number and points back to the same
// task. Anything else gives NULL, which Signal, RemTask and RestartTask treat as nothing to do.
TaskState *task_state(Task *task)
{
    if (!task) return nullptr;
    TaskState *ts = static_cast<TaskState *>(task->platform_private);
    if (!ts || ts->magic != TaskState::MAGIC || ts->task != task) return nullptr;
    return ts;
}

__thread TaskState *tls_current_state = nullptr;

// An adopted thread has no task_thread frame to jump to, so has_end_jump is not set for it here;
// the thread-local guard ends the task when the thread ends.
TaskState *adopt_current_thread()
{
    TaskState *ts = new_state("host thread", false);
    ts->adopted = true;
    ts->thread = pthread_self();
    tls_current_state = ts;
    adopted_guard.ts = ts;
    std::lock_guard<std::mutex> g(registry_lock);
    live.push_back(ts);
    return ts;
}

TaskState *current_state()
{
    return calling_state();
}

Task *current_task()
{
    return calling_state()->task;
}

Process *current_process()
{
    Task *t = current_task();
    // The cast relies on the Task being the first member of Process.
    return t->node.type == NT_PROCESS ? reinterpret_cast<Process *>(t) : nullptr;
}

// Returns a copy, so callers can walk it without registry_lock; a task in it may have ended in the
// meantime.
std::vector<TaskState *> live_tasks()
{
    std::lock_guard<std::mutex> g(registry_lock);
    return live;
}

Task *spawn_task(const char *name, int32 pri, bool process, uint32 stack_size,
                 const std::function<void(TaskState &)> &setup, TaskBody body)
{
    TaskState *ts = new_state(name, process);
    // Clamped before narrowing: 200 becomes 127, where a bare cast to 8 bits would give -56.
    ts->task->node.pri = static_cast<int8>(std::clamp<int32>(pri, -128, 127));
    if (TaskState *creator = tls_current_state) {
        // The owner is the nearest process up the chain: if process P starts task A and A starts
        // B, both A and B have P as owner.
        ts->owner = creator->process ? creator : creator->owner;
        ts->program = hold_caller_program_segment();
    }
    // Runs on the creator's thread before the new one exists, so it can fill in the record before
    // the body sees it.
    if (setup) setup(*ts);
    StartInfo *start = new StartInfo{ts, std::move(body)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The requested size is only raised, never lowered: a task asking for 65536 bytes gets 2 MiB,
    // and a process gets at least 8 MiB.
    std::size_t stack = std::max<std::size_t>(stack_size, process ? 8u << 20 : 2u << 20);
    pthread_attr_setstacksize(&attr, stack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    {
        // Listed before the thread starts. A short task could otherwise end first, and its record
        // would then be added after finish_final had tried to remove it.
        std::lock_guard<std::mutex> g(registry_lock);
        live.push_back(ts);
    }
    int err = pthread_create(&ts->thread, &attr, task_thread, start);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete start;
        // No body ran, so the end is recorded directly, without the process end work and
        // notification of finish_task.
        ts->finishing = true;
        finish_final(ts);
        release_program_segment(ts->program);
        ts->program = nullptr;
        return nullptr;
    }
    return ts->task;
}

// Does not return. A task inside its body jumps to task_thread, which does the clean-up; an
// adopted thread, or a task already ending, finishes here and leaves by pthread_exit.
void end_current_task(int32 rc)
{
    TaskState *ts = current_state();
    ts->exit_code = rc;
    if (ts->has_end_jump) {
        ts->has_end_jump = false;
        std::longjmp(ts->end_jump, 1);
    }
    if (!ts->finishing) finish_task(ts);
    else finish_final(ts);
    if (ts->adopted) adopted_guard.ts = nullptr;
    pthread_exit(nullptr);
}

// The exit code is stored before ended is set under registry_lock, so reading it under the same
// lock gives the final value.
int32 wait_task_end(TaskState *ts)
{
    std::unique_lock<std::mutex> lk(registry_lock);
    blocking_wait(lk, task_ended, [ts] { return ts->ended; });
    return ts->exit_code;
}

bool task_has_ended(TaskState *ts)
{
    std::lock_guard<std::mutex> g(registry_lock);
    return ts->ended;
}

// The handlers apply to the whole host process, but the alternate stack that SA_ONSTACK uses is
// per thread and is set up in task_thread.
void install_fault_handlers()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    // SA_NODEFER: the handler leaves by a jump, and the next fault of
    // another task must be caught again.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
}

// Forbid ---------------------------------------------------------------------

int forbid_drop(TaskState *ts)
{
    // However deep the nesting, only the outermost Forbid locked the mutex, so one unlock gives it
    // up. The returned depth lets forbid_restore rebuild it.
    int n = ts->forbid_nest;
    if (n > 0) {
        ts->forbid_nest = 0;
        ts->task->tdnest = 0;
        forbid_mutex.unlock();
    }
    return n;
}

void forbid_restore(TaskState *ts, int nest)
{
    if (nest > 0) {
        forbid_mutex.lock();
        ts->forbid_nest = nest;
        // tdnest is an 8-bit copy for readers of the Task, capped at 127; forbid_nest keeps the
        // true depth, so 200 shows as 127.
        ts->task->tdnest = static_cast<int8>(std::min(nest, 127));
    }
}

// Only lowers the depth. From 3 to 1 the mutex stays held; a target of 0 releases it.
void forbid_reset(TaskState *ts, int nest)
{
    if (ts->forbid_nest > nest) {
        if (nest == 0) {
            forbid_drop(ts);
        } else {
            ts->forbid_nest = nest;
            ts->task->tdnest = static_cast<int8>(std::min(nest, 127));
        }
    }
}

// Waits once, so callers must test their condition again in a loop. The caller's Forbid is lifted
// during the sleep, since the task that should wake it may need to enter Forbid itself.
void wait_step(std::unique_lock<std::mutex> &lk, std::condition_variable &cv)
{
    TaskState *ts = tls_current_state;
    if (ts && ts->forbid_nest > 0) {
        int n = forbid_drop(ts);
        cv.wait(lk);
        // The task's lock is let go before waiting for forbid_mutex. A task in Forbid that calls
        // Signal takes the two in the opposite order, and holding both here could deadlock.
        lk.unlock();
        forbid_restore(ts, n);
        lk.lock();
    } else {
        cv.wait(lk);
    }
}

namespace exec {

void Forbid(ExecIFace *)
{
    TaskState *ts = current_state();
    if (ts->forbid_nest == 0) forbid_mutex.lock();
    ts->forbid_nest++;
    ts->task->tdnest = static_cast<int8>(std::min(ts->forbid_nest, 127));
}

void Permit(ExecIFace *)
{
    TaskState *ts = current_state();
    // Unlocking a mutex the thread does not hold is undefined, so an unmatched call is only
    // reported.
    if (ts->forbid_nest <= 0) {
        debug_printf("Permit without Forbid on task \"%s\"\n", ts->name.c_str());
        return;
    }
    if (--ts->forbid_nest == 0) forbid_mutex.unlock();
    ts->task->tdnest = static_cast<int8>(std::min(ts->forbid_nest, 127));
}

// Tasks ----------------------------------------------------------------------

namespace {

// FindTask(NULL) is on the path of every call that needs the calling task
// (the library asks for its context this way), so it is kept to the
// thread-local look-up; a search by name is out of line.
__attribute__((noinline)) Task *find_task_by_name(const char *name)
{
    // The comparison is exact, and among tasks of the same name the one listed first wins.
    for (TaskState *ts : live_tasks())
        if (ts->name == name) return ts->task;
    return nullptr;
}

} // namespace

Task *FindTask(ExecIFace *, const char *name)
{
    if (!name) return calling_state()->task;
    return find_task_by_name(name);
}

// Only the recorded number changes; the host thread's scheduling is not touched here.
int8 SetTaskPri(ExecIFace *, Task *task, int32 pri)
{
    if (!task) task = current_task();
    int8 old = task->node.pri;
    task->node.pri = static_cast<int8>(std::clamp<int32>(pri, -128, 127));
    return old;
}

int8 AllocSignal(ExecIFace *, int32 signal_num)
{
    TaskState *ts = current_state();
    Task *t = ts->task;
    std::lock_guard<std::mutex> g(ts->lock);
    if (signal_num < 0) {
        // Searches from the top down, so a new task gets 31, then 30, and -1 once 16 is taken too.
        for (int bit = 31; bit >= 16; bit--) {
            if (!(t->sig_alloc & (1u << bit))) {
                t->sig_alloc |= 1u << bit;
                // Clears an arrival left over from an earlier use of the bit, which would
                // otherwise end the first Wait on it at once.
                t->sig_recvd &= ~(1u << bit);
                return static_cast<int8>(bit);
            }
        }
        return -1;
    }
    // Bits 0 to 15 also fail here, because new_state marks them as allocated.
    if (signal_num > 31 || (t->sig_alloc & (1u << signal_num))) return -1;
    t->sig_alloc |= 1u << signal_num;
    t->sig_recvd &= ~(1u << signal_num);
    return static_cast<int8>(signal_num);
}

void FreeSignal(ExecIFace *, int32 signal_num)
{
    if (signal_num < 16 || signal_num > 31) return; // system signals stay reserved
    TaskState *ts = current_state();
    std::lock_guard<std::mutex> g(ts->lock);
    ts->task->sig_alloc &= ~(1u << signal_num);
}

uint32 SetSignal(ExecIFace *, uint32 new_signals, uint32 mask)
{
    TaskState *ts = current_state();
    Task *t = ts->task;
    // A look that changes nothing (the mask is empty, or none of its bits
    // has arrived and none is to be set) reads the word without the task's
    // lock: a signal that arrives meanwhile simply comes after the look.
    if ((new_signals & mask) == 0) {
        uint32 now = __atomic_load_n(&t->sig_recvd, __ATOMIC_RELAXED);
        if ((now & mask) == 0) return now;
    }
    std::lock_guard<std::mutex> g(ts->lock);
    uint32 old = t->sig_recvd;
    // Only bits in the mask change: with 0x5 arrived, new_signals 0 and mask 0x4 leave 0x1, and
    // the call returns 0x5.
    t->sig_recvd = (old & ~mask) | (new_signals & mask);
    return old;
}

uint32 Wait(ExecIFace *, uint32 signal_set)
{
    TaskState *ts = current_state();
    Task *t = ts->task;
    std::unique_lock<std::mutex> lk(ts->lock);
    for (;;) {
        if (ts->remove_requested) {
            // Unlocked by hand because end_current_task may leave by longjmp, which would not run
            // the lock's destructor.
            lk.unlock();
            end_current_task(RETURN_FAIL);
        }
        if (ts->abort_program.exchange(false)) {
            lk.unlock();
            abort_running_program(RETURN_FAIL);
            // Should the abort come back, the loop needs the lock again for the tests and the wait
            // below.
            lk.lock();
        }
        // While suspended, arrived signals stay pending and do not end the wait until RestartTask
        // clears the flag.
        if (!ts->suspended) {
            if (t->sig_recvd & signal_set) break;
            if (signal_set == 0) return 0; // nothing could ever wake it
        }
        // Tells Signal which bits are worth a wake-up. It is set under the lock Signal takes, so
        // no arrival can slip in between the test and the sleep.
        t->sig_wait = signal_set;
        if (!ts->suspended) t->state = TS_WAIT;
        wait_step(lk, ts->wake);
        // Leaves TS_SUSPENDED alone if SuspendTask set it during the sleep.
        if (t->state == TS_WAIT) t->state = TS_RUN;
    }
    uint32 got = t->sig_recvd & signal_set;
    // Takes only the bits asked for: with 0x3000 arrived and 0x1000 wanted, 0x2000 stays for a
    // later call.
    t->sig_recvd &= ~got;
    t->sig_wait = 0;
    return got;
}

void Signal(ExecIFace *, Task *task, uint32 signals)
{
    TaskState *ts = task_state(task);
    if (!ts) return;
    std::lock_guard<std::mutex> g(ts->lock);
    if (ts->ended) return;
    // Signals are bits, not a count, so two sendings before the receiver's Wait arrive as one.
    // They are kept even if nobody waits for them yet.
    task->sig_recvd |= signals;
    if (task->sig_recvd & task->sig_wait) ts->wake.notify_all();
}

void RemTask(ExecIFace *, Task *task)
{
    TaskState *self = current_state();
    if (!task || task == self->task) end_current_task(RETURN_FAIL);
    TaskState *ts = task_state(task);
    if (!ts) return;
    // A host thread cannot be stopped from outside: the task ends the next
    // time it waits.
    std::lock_guard<std::mutex> g(ts->lock);
    ts->remove_requested = true;
    ts->wake.notify_all();
}

void SuspendTask(ExecIFace *, Task *task, uint32)
{
    TaskState *self = current_state();
    TaskState *ts = task ? task_state(task) : self;
    if (!ts) return;
    std::unique_lock<std::mutex> lk(ts->lock);
    ts->suspended = true;
    ts->task->state = TS_SUSPENDED;
    // The calling task stops here at once; another task is only marked and runs on until it
    // reaches Wait.
    if (ts == self) blocking_wait(lk, ts->wake, [ts] { return !ts->suspended; });
}

void RestartTask(ExecIFace *, Task *task, uint32)
{
    TaskState *ts = task_state(task);
    if (!ts) return;
    std::lock_guard<std::mutex> g(ts->lock);
    ts->suspended = false;
    // A task in some other state, such as TS_REMOVED, keeps it.
    if (task->state == TS_SUSPENDED) task->state = TS_RUN;
    ts->wake.notify_all();
}

Task *CreateTaskTags(ExecIFace *, const char *name, int32 pri, APTR entry, uint32 stack_size,
                     ...)
{
    if (!entry) return nullptr;
    va_list ap;
    va_start(ap, stack_size);
    TagCollector tags(ap);
    va_end(ap);
    uint32 arg = tag_data(tags.list(), CTT_Argument, 0);
    // The lambda holds copies of the entry and argument, because the caller's argument list may be
    // gone when the thread runs. The entry returns nothing, so a normal end gives exit code 0.
    return spawn_task(name ? name : "task", pri, false, stack_size, nullptr,
                      [entry, arg](TaskState &) -> int32 {
                          reinterpret_cast<void (*)(APTR)>(entry)(
                              reinterpret_cast<APTR>(static_cast<uintptr>(arg)));
                          return 0;
                      });
}

} // namespace exec
} // namespace plat
