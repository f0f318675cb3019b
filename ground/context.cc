// The per-process record: creation, lookup, errno, the lock helpers and the
// break check.
#include <kelto/library.h>

#include "ground.h"

// Programs reach their environment through the `environ` macro of
// <unistd.h> (an accessor slot); here the name is the context's field.
#undef environ

// The calls into the roof; filled by the library's init.
constinit ground_upcalls __ground_upcalls = {};

namespace kelto::core {

namespace {
// Rounds the record's size up to a multiple of 8 so that the extension starts aligned: a size of
// 20 would give 27 & ~7 = 24.
constexpr uint32 extension_offset = (sizeof(runtime_context) + 7u) & ~7u;
static_assert(extension_offset + sizeof(context_extension) <= RUNTIME_CONTEXT_SIZE,
              "the core's own fields fit in the record");
} // namespace

// The extension lies in the same allocation, right behind the record. It needs no release of its
// own, and its pointers are valid only as long as ctx is.
context_extension *extension(runtime_context *ctx)
{
    return reinterpret_cast<context_extension *>(reinterpret_cast<uint8 *>(ctx) +
                                                 extension_offset);
}

// Returns null while no resource of that name exists. Exec resources have no matching close call,
// so callers release nothing.
runtime_resource *find_resource()
{
    return static_cast<runtime_resource *>(IExec->OpenResource(IExec, RESOURCE_NAME));
}

} // namespace kelto::core

extern "C" runtime_context *__shared_runtime_context(void)
{
    runtime_resource *resource = kelto::core::find_resource();
    return resource ? resource->shared_context : nullptr;
}

// Can return null: a task without a record of its own gets the shared one, and that exists only
// while the resource does.
extern "C" runtime_context *get_runtime_context(void)
{
    return kelto::core::context_of(kelto::core::calling_task());
}

extern "C" void __context_add_task(runtime_context *ctx)
{
    if (!ctx) return;
    // Saturates rather than wrapping back to "alone".
    uint32 n = __atomic_load_n(&ctx->other_tasks, __ATOMIC_RELAXED);
    // A failed exchange loads the current count into n, so the loop retries with a fresh value. If
    // two tasks both read 1, one stores 2, the other fails, sees 2 and stores 3; neither increment
    // is lost.
    while (n != 0xFFFFFFFFu && !__atomic_compare_exchange_n(&ctx->other_tasks, &n, n + 1, false,
                                                            __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
    }
}

// ---------------------------------------------------------------------------
// errno and friends.

extern "C" void __set_errno_r(runtime_context *ctx, int32 value)
{
    // A null record is accepted, so error paths can call this without testing for one.
    if (ctx) ctx->errno_value = value;
}

extern "C" void __set_errno(int32 value)
{
    __set_errno_r(get_runtime_context(), value);
}

extern "C" int32 __get_errno(void)
{
    runtime_context *ctx = get_runtime_context();
    return ctx ? ctx->errno_value : 0;
}

extern "C" int32 *__errno_r(runtime_context *ctx)
{
    // Takes the address without a test, unlike __set_errno_r, so ctx must not be null here.
    return &ctx->errno_value;
}

extern "C" int32 *__h_errno_r(runtime_context *ctx)
{
    return &ctx->h_errno_value;
}

extern "C" int32 *__errno(void)
{
    return __errno_r(get_runtime_context());
}

extern "C" int32 *__h_errno(void)
{
    return __h_errno_r(get_runtime_context());
}

extern "C" int32 *__locale_mb_cur_max(void)
{
    return &get_runtime_context()->mb_cur_max;
}

extern "C" char ***__environ_ptr(void)
{
    // Gives the field's address, not its value, so that a program can also assign a new array
    // through it.
    return &get_runtime_context()->environ;
}

// ---------------------------------------------------------------------------
// Semaphores and mutexes of the context's fields.

extern "C" APTR __create_semaphore(void)
{
    return IExec->AllocSysObjectTags(IExec, ASOT_SEMAPHORE, ASOSEM_Pri, 0, TAG_DONE);
}

extern "C" void __delete_semaphore(APTR semaphore)
{
    if (semaphore) IExec->FreeSysObject(IExec, ASOT_SEMAPHORE, semaphore);
}

extern "C" APTR __create_mutex(void)
{
    return IExec->AllocSysObjectTags(IExec, ASOT_MUTEX, TAG_DONE);
}

extern "C" APTR __create_recursive_mutex(void)
{
    // The recursive form lets the task that holds the mutex take it again. With the plain form
    // above, a second lock by the holder would block.
    return IExec->AllocSysObjectTags(IExec, ASOT_MUTEX, ASOMUTEX_Recursive, TRUE, TAG_DONE);
}

extern "C" void __delete_mutex(APTR mutex)
{
    if (mutex) IExec->FreeSysObject(IExec, ASOT_MUTEX, mutex);
}

extern "C" APTR __set_requester_window(APTR window)
{
    // Returns the previous window, which the caller needs to restore it later, as init_context
    // does.
    return IDOS->SetProcWindow(IDOS, window);
}

// ---------------------------------------------------------------------------
// Creation and release.

extern "C" void __free_context(runtime_context *ctx)
{
    // Also serves records that are only partly set up: FreeVec accepts null, and the other members
    // are tested before release. This relies on the record having been cleared first.
    if (!ctx) return;
    IExec->FreeVec(IExec, ctx->resolver_conf);
    IExec->FreeVec(IExec, ctx->mb_states);
    if (ctx->idebug) IExec->DropInterface(IExec, reinterpret_cast<Interface *>(ctx->idebug));
    __delete_semaphore(ctx->random_lock);
    __delete_semaphore(ctx->pipe_counter_lock);
    if (IElf && ctx->elf_handle) IElf->CloseElfTags(IElf, ctx->elf_handle, CET_ReClose, TRUE, TAG_DONE);
    // The record goes last, because the lines above read their pointers from it.
    IExec->FreeVec(IExec, ctx);
}

// Expects memory from the AllocVec family, since a failure ends in __free_context, which passes
// ctx to FreeVec. After a false result ctx must not be used again.
bool kelto::core::init_context(runtime_context *ctx)
{
    // The locks wait in local variables because the clearing loop below would erase them from the
    // record.
    APTR pipe_lock = __create_semaphore();
    APTR random_lock = __create_semaphore();

    uint8 *bytes = reinterpret_cast<uint8 *>(ctx);
    // Clears the full allocation, not just sizeof(runtime_context), so the extension behind the
    // record starts zeroed as well.
    for (uint32 i = 0; i < RUNTIME_CONTEXT_SIZE; i++) bytes[i] = 0;

    ctx->ielf = IElf;
    ctx->pipe_counter_lock = pipe_lock;
    ctx->random_lock = random_lock;
    // Has no effect yet: break_checks_enabled is still 0 from the clearing, and __check_break
    // returns at once until it is set.
    ctx->break_signal_mask = SIGBREAKF_CTRL_C;
    ctx->allocator_kind = 1;
    ctx->ctype_charset = "C-UTF-8";
    ctx->mb_cur_max = 1;
    ctx->random_n = 31;
    ctx->random_i = 3;
    ctx->random_j = 0;
    ctx->path_separator = ":";
    ctx->default_path = "/C:.:/APPDIR:/PROGDIR:/ram:/SDK/C:/SDK/Local/C:";
    ctx->lock_registry_name = "Advisory File Locking";
    ctx->buffer_alignment = 32;
    ctx->deferred_unlink = 1;
    ctx->wildcard_expansion = 1;
    ctx->syslog_mask = 255;
    ctx->syslog_facility = 8; // LOG_USER
    // Marked as -1 because the cleared value 0 would be a valid descriptor number.
    ctx->random_device_fd[0] = -1;
    ctx->random_device_fd[1] = -1;
    ctx->spawn_counter = 1;
    ctx->sigwait_signal = -1;

    bool ok = pipe_lock && random_lock;
    // Each stage runs only if the one before it succeeded, so every failure arrives at the single
    // release below.
    if (ok) {
        ctx->mb_states = IExec->AllocVecTags(IExec, 80, AVT_Type, MEMF_SHARED, AVT_ClearWithValue,
                                             0, TAG_DONE);
        ctx->resolver_conf = IExec->AllocVecTags(IExec, 104, AVT_Type, MEMF_SHARED,
                                                 AVT_ClearWithValue, 0, TAG_DONE);
        ok = ctx->mb_states && ctx->resolver_conf;
    }
    if (ok) {
        ctx->idebug = reinterpret_cast<DebugIFace *>(
            IExec->GetInterface(IExec, &SysBase->lib, "debug", 1, nullptr));
        ok = ctx->idebug != nullptr;
    }
    if (!ok) {
        __free_context(ctx);
        return false;
    }

    if (ctx->ielf) {
        Process *self = reinterpret_cast<Process *>(IExec->FindTask(IExec, nullptr));
        // The node type is tested first because a plain task has no Process fields, and so no
        // segment list to ask for.
        BPTR segments = self->task.node.type == NT_PROCESS
                            ? IDOS->GetProcSegList(IDOS, self, GPSLF_CLI | GPSLF_SEG)
                            : 0;
        APTR handle = nullptr;
        // The ELF handle is optional: if any of these steps fails, elf_handle stays null and the
        // set-up still succeeds.
        if (segments &&
            IDOS->GetSegListInfoTags(IDOS, segments, GSLI_ElfHandle, &handle, TAG_DONE) == 1 &&
            handle)
            ctx->elf_handle = IElf->OpenElfTags(IElf, OET_ElfHandle, handle, TAG_DONE);
    }

    // The RC4 key schedule starts from this identity permutation, in which each entry holds its
    // own index.
    for (uint32 k = 0; k < 256; k++) ctx->arc4_sbox[k] = static_cast<uint8>(k);

    // A window of -1 makes DOS return errors instead of opening a requester, so a missing PROGDIR:
    // cannot stop the start-up with a question. The old window is put back before the result is
    // examined.
    APTR window = __set_requester_window(reinterpret_cast<APTR>(-1));
    ExamineData *marker = IDOS->ExamineObjectTags(IDOS, EX_StringNameInput, "PROGDIR:.unix", TAG_DONE);
    __set_requester_window(window);
    if (marker) {
        // Only a plain file switches Unix paths on. A directory called .unix, or no such object,
        // leaves the field at 0.
        if ((marker->type & FSO_TYPE_MASK) == FSO_TYPE_FILE) ctx->unix_paths = 1;
        IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, marker);
    }
    return true;
}

// Prepares a fresh record; on failure the record is freed.
extern "C" void __init_context(runtime_context *ctx)
{
    kelto::core::init_context(ctx);
}

// ---------------------------------------------------------------------------
// The break check.

// A look at the task's received signals comes first: while no break is
// pending (nearly always) the check costs the task look-up and one load.
extern "C" void __check_break(runtime_context *ctx)
{
    if (!ctx || !ctx->break_checks_enabled) return;
    Task *self = kelto::core::calling_task();
    if (!kelto::core::break_pending(ctx, self)) return;
    // break_pending only looked at the signals, while CheckSignal also clears them, so one break
    // is handled once. The result is tested again because the signal may have been taken in
    // between.
    if (!(IDOS->CheckSignal(IDOS, ctx->break_signal_mask) & ctx->break_signal_mask)) return;
    // The owner raises the signal in its own context. Another task passes the break on with
    // Signal, because CheckSignal cleared only its own bits, and the owner then finds it at its
    // next check.
    if (ctx->owner_process && self == &ctx->owner_process->task) {
        __ground_upcalls.raise(2); // SIGINT
    } else if (ctx->owner_process) {
        IExec->Signal(IExec, &ctx->owner_process->task, SIGBREAKF_CTRL_C);
    }
}
