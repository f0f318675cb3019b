// Internal declarations of exec, shared with dos (which keeps its process
// state in the same per-task record).
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdarg>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace plat {

// ---------------------------------------------------------------------------
// Tag lists

// Copies a variadic tag list (pairs of words ended by TAG_DONE, or by
// TAG_MORE whose data continues the list) into an array ended by TAG_DONE.
class TagCollector {
  public:
    explicit TagCollector(va_list ap);
    const TagItem *list() const { return more_.empty() ? inline_ : more_.data(); }

  private:
    // The usual short list stays in the record; a longer one goes to the heap.
    static constexpr unsigned INLINE = 12;
    TagItem inline_[INLINE];
    unsigned count_ = 0;
    std::vector<TagItem> more_;
    void add(const TagItem &item);
};


// ---------------------------------------------------------------------------
// Formatting in the exec style (%s %ld %lu %lx %d %u %x %p %c, flags,
// widths, precisions). Arguments come from a va_list or from an array of
// 32-bit words (the data stream of VFPrintf).
class FormatArgs {
  public:
    explicit FormatArgs(va_list ap) : words_(nullptr) { va_copy(ap_, ap); }
    explicit FormatArgs(const uint32 *words) : words_(words) {}
    ~FormatArgs()
    {
        if (!words_) va_end(ap_);
    }
    uint32 word();
    uint64 dword();

  private:
    va_list ap_;
    const uint32 *words_;
};
void format_into(std::string &out, const char *format, FormatArgs &args);

// ---------------------------------------------------------------------------
// Tasks

struct LocalVarRecord;
struct ProcessState;

// The platform's state of one task, reached through Task::platform_private.
struct TaskState {
    static constexpr uint32 MAGIC = 0x5441534bu; // "TASK"
    uint32 magic = MAGIC;
    Task *task = nullptr;
    std::string name;

    // Signals: Task::sig_alloc/sig_wait/sig_recvd are changed under `lock`.
    std::mutex lock;
    std::condition_variable wake;

    int forbid_nest = 0;      // Forbid nesting of this task
    bool adopted = false;     // a host thread that became a task on first use
    bool finishing = false;   // the end of the task has begun
    bool ended = false;
    bool remove_requested = false; // RemTask by another task
    bool suspended = false;
    int32 exit_code = 0;

    pthread_t thread{};
    std::jmp_buf end_jump;    // RemTask of itself returns here
    bool has_end_jump = false;

    // Entry of a task made by CreateTaskTags / CreateNewProcTags.
    void *entry = nullptr;
    uint32 entry_arg = 0;

    ProcessState *process = nullptr;        // dos state of a process (never freed)
    int32 io_err = 0;                       // IoErr of a plain task

    // The process whose program started this task (directly or through
    // other tasks), and that program's segment, kept loaded while the task
    // runs; both null for tasks the system started.
    TaskState *owner = nullptr;
    Segment *program = nullptr;
    uintptr stack_low = 0;   // lowest address of the host stack
    bool crashed = false;    // ended by a fault of its own
    // A task this program started crashed: the program's run ends at its
    // next Wait, or when it returns, with RETURN_FAIL.
    std::atomic<bool> abort_program{false};

    // exec memory allocated by this task and not yet freed (by anyone).
    std::atomic<uint32> memory_blocks{0};
    std::atomic<uint32> memory_bytes{0};
    bool ended_by_run = false; // still running at the end of the run and ended then
};

TaskState *task_state(Task *task); // nullptr when not a task of this platform
TaskState *current_state();

// The calling thread's task state, null until the thread has become a task.
// The platform is linked only into executables, so the local-exec model
// reaches it without the global offset table: the hot calls that need the
// calling task (mutexes, FindTask(NULL)) stay a few instructions.
extern __thread TaskState *tls_current_state __attribute__((tls_model("local-exec")));
// Makes the calling host thread a plain task (its first call into the platform).
__attribute__((visibility("hidden"))) TaskState *adopt_current_thread();
inline TaskState *calling_state()
{
    TaskState *ts = tls_current_state;
    return __builtin_expect(ts != nullptr, 1) ? ts : adopt_current_thread();
}
void end_current_task(int32 rc) __attribute__((noreturn));
// dos's part of a process's end (exit hook, handles, locks); exec calls it
// on the ending process before the task is marked ended.
void dos_process_ended(TaskState &ts);
// The task to signal with SIGF_CHILD once the process has ended, or NULL.
Task *dos_process_notify_task(TaskState &ts);
// The segment of the program the calling process runs (or that the calling
// task was started from), held for a new task until release_program_segment.
Segment *hold_caller_program_segment();
void release_program_segment(Segment *seg);
// Ends the program the calling process runs with `status` (its RunCommand
// returns it); does nothing when it runs none.
void abort_running_program(int32 status);
// Catches the faults of tasks (a crash or a stack overflow): reported with
// the task's name, the task ends, and so does its program's run.
void install_fault_handlers();
// Blocks until the task has ended; returns its exit code.
int32 wait_task_end(TaskState *ts);
bool task_has_ended(TaskState *ts);

// Creates a task or process record and its host thread; `setup` runs on the
// creating thread before the new thread starts, `body` on the new thread.
using TaskBody = std::function<int32(TaskState &)>;
Task *spawn_task(const char *name, int32 pri, bool process, uint32 stack_size,
                 const std::function<void(TaskState &)> &setup, TaskBody body);

// Snapshot of the live tasks (for FindTask and ProcessScan).
std::vector<TaskState *> live_tasks();

// Forbid: one global lock held by the forbidding task. Blocking calls break
// the Forbid for the time they wait, as on the real system.
int forbid_drop(TaskState *ts);
void forbid_restore(TaskState *ts, int nest);
void forbid_reset(TaskState *ts, int nest); // back to `nest` levels (RunCommand end)

// One wait on `cv` with `lk` held, breaking the caller's Forbid meanwhile
// (the Forbid is taken again after `lk` has been let go, so that the lock
// order is always: Forbid first, then any other lock).
void wait_step(std::unique_lock<std::mutex> &lk, std::condition_variable &cv);

// Lets the calling task's Forbid go while it blocks in the host (a read of
// a console, a wait for a character) and takes it back at the end of the
// scope, as every exec wait does.
class HostWait {
  public:
    HostWait() : ts_(tls_current_state), nest_(ts_ ? forbid_drop(ts_) : 0) {}
    ~HostWait()
    {
        if (ts_) forbid_restore(ts_, nest_);
    }
    HostWait(const HostWait &) = delete;
    HostWait &operator=(const HostWait &) = delete;

  private:
    TaskState *ts_;
    int nest_;
};

template <typename Pred>
void blocking_wait(std::unique_lock<std::mutex> &lk, std::condition_variable &cv, Pred pred)
{
    while (!pred()) wait_step(lk, cv);
}

// ---------------------------------------------------------------------------
// Memory

enum class BlockKind : uint32 { vec = 1, pooled = 2, sysobject = 3 };
void *tracked_alloc(uint32 size, uint32 alignment, BlockKind kind, bool clear, uint8 fill);
bool tracked_free(void *block, BlockKind kind, const char *caller);
// A live block kept for reuse by its maker instead of freed: retired, it
// counts as free memory (neither in use nor its task's); revived, it counts
// again, as the calling task's, or stays retired (false) when the memory
// limit leaves no room for it.
void tracked_retire(void *block);
bool tracked_revive(void *block);
uint32 tracked_size(void *block);

// ---------------------------------------------------------------------------
// Debug output
void debug_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void set_debug_output(const std::string &host_file);

// Ends the whole run (kelto-run) with `status` after running the exit hooks.
void end_run(int status) __attribute__((noreturn));

void run_end_hooks();

// ---------------------------------------------------------------------------
// I/O requests (ports.cc)
bool take_completed(IORequest *req); // done: taken off its reply port
bool io_in_progress(IORequest *req);
void mark_in_progress(IORequest *req);
void wait_io_done(IORequest *req);

// ---------------------------------------------------------------------------
// Libraries and segments
// Expunges every loaded library that is not open; returns the names of the
// libraries that are still open.
std::vector<std::string> libraries_shutdown();
BPTR segment_to_bptr(Segment *seg);
void register_segment(Segment *seg);
void unregister_segment(Segment *seg);

// exec's method table and base.
void exec_init();
extern ExecIFace exec_iface;

} // namespace plat
