// Program start-up and exit: program_start and the run of main between the
// exit anchor, exit, _exit, _Exit, abort, atexit, the program-name functions
// and the termination message.
#include <kelto/library.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core_internal.h"
#include "../memory/memory_internal.h"
#include "../process/process_internal.h"
#include "../stdio/stdio_internal.h"

KELTO_EXTERN int32 __argv_build(void);
KELTO_EXTERN void __free_argv(void);

typedef int (*main_fn)(int, char **);
typedef void (*list_fn)(void);

namespace {

using kelto::core::anchor_state;
using kelto::core::extension;

// Returns 0 only if the buffer cannot be allocated. A name that cannot be read, or is empty,
// becomes "unknown" and the start goes on.
int32 set_program_name(runtime_context *ctx)
{
    if (ctx->wb_startup) {
        wb_startup *wb = static_cast<wb_startup *>(ctx->wb_startup);
        // This name belongs to the Workbench message, so it is marked as not owned and must not be
        // used after the reply.
        ctx->program_name = wb->num_args > 0 ? wb->arg_list[0].name : const_cast<char *>("unknown");
        ctx->program_name_owned = 0;
        return 1;
    }
    char *name = static_cast<char *>(IExec->AllocVecTags(IExec, 256, AVT_Type, MEMF_SHARED, TAG_DONE));
    if (!name) return 0;
    if (IDOS->GetProgramName(IDOS, name, 256) && name[0]) {
        ctx->program_name = name;
        ctx->program_name_owned = 1;
    } else {
        IExec->FreeVec(IExec, name);
        ctx->program_name = const_cast<char *>("unknown");
        ctx->program_name_owned = 0;
    }
    return 1;
}

// Literals and message names are not freed. Clearing both fields makes a second call harmless.
void free_program_name(runtime_context *ctx)
{
    if (ctx->program_name_owned) IExec->FreeVec(IExec, ctx->program_name);
    ctx->program_name = nullptr;
    ctx->program_name_owned = 0;
}

void shared_objects_init(runtime_context *ctx, int32 flag)
{
    Process *self = reinterpret_cast<Process *>(IExec->FindTask(IExec, nullptr));
    // Only a process has a segment list, so a plain task is left out, as is a context without the
    // ELF interface.
    if (self->task.node.type != NT_PROCESS || !ctx->ielf) return;
    BPTR segments = IDOS->GetProcSegList(IDOS, self, GPSLF_CLI | GPSLF_SEG);
    if (!segments) return;
    APTR handle = nullptr;
    if (IDOS->GetSegListInfoTags(IDOS, segments, GSLI_ElfHandle, &handle, TAG_DONE) != 1 || !handle)
        return;
    ctx->ielf->InitSHLibs(ctx->ielf, handle, flag);
}

void run_list_backwards(list_fn *list)
{
    // Entry 0 is skipped and a null entry ends the list. For {x, A, B, null} the count is 2, and B
    // runs before A.
    uint32 n = 0;
    while (list[1 + n]) n++;
    for (; n > 0; n--) list[n]();
}

int32 run_program(main_fn main, list_fn *constructors, list_fn *destructors,
                  runtime_context *ctx)
{
    kelto::core::context_extension *ext = extension(ctx);
    // Tells _exit that it has a place to jump to. It is reset at the end, because the saved stack
    // frame is gone once this function returns.
    ext->anchor = static_cast<int32>(anchor_state::run);
    // The first pass gets 0 and runs the program. Every end, a plain return from main included,
    // goes through exit and comes back here with 1, so the shutdown below is reached only by that
    // jump.
    if (__core_setjmp(ctx->exit_anchor) == 0) {
        shared_objects_init(ctx, 1);
        if (constructors) run_list_backwards(constructors);
        exit(main(ctx->argc, ctx->argv));
    }
    // Flushing and the destructors may change the DOS error code, so it is kept here and put back
    // for whoever started the program.
    int32 io_error = IDOS->IoErr(IDOS);
    ctx->break_checks_enabled = 0;
    __flush_all_streams(ctx, -1);
    // An exit called by a destructor comes back here and runs them again.
    __core_setjmp(ctx->exit_anchor);
    if (destructors)
        for (uint32 i = 1; destructors[i]; i++) destructors[i]();
    // The shared objects are closed last, since destructors may still call into them.
    shared_objects_init(ctx, 0);
    IDOS->SetIoErr(IDOS, io_error);
    ext->anchor = static_cast<int32>(anchor_state::none);
    return ctx->exit_status;
}

} // namespace

extern "C" int program_start(unsigned long, unsigned long, main_fn main, list_fn *constructors,
                             list_fn *destructors, void *workbench_message)
{
    Message *wb_message = static_cast<Message *>(workbench_message);
    runtime_context *ctx = get_runtime_context();
    Process *self = reinterpret_cast<Process *>(IExec->FindTask(IExec, nullptr));
    // A program that has no context of its own (the library could not give
    // it one) cannot run.
    if (!ctx || self->task.node.type != NT_PROCESS || self->library_context != ctx) {
        if (wb_message) {
            IExec->Forbid(IExec);
            IExec->ReplyMsg(IExec, wb_message);
        }
        return RETURN_FAIL;
    }
    // Kept so that the process gets its own context back if the program has changed the field
    // meanwhile.
    void *noted_context = self->library_context;
    int32 status = RETURN_FAIL;
    ctx->wb_startup = wb_message;

    // A constructor of the library ended the program while Open ran.
    if (extension(ctx)->open_failed) {
        status = ctx->exit_status;
    } else {
        bool ok = set_program_name(ctx) != 0;
        if (ok && wb_message) ok = __wb_console_init(ctx) >= 0;
        if (ok) ok = __argv_build() != 0;
        if (ok) {
            ctx->break_checks_enabled = 1;
            status = run_program(main, constructors, destructors, ctx);
            self->library_context = noted_context;
        }
    }
    __free_argv();
    // The name may point into the Workbench message, so it is dropped before the reply gives that
    // message away.
    free_program_name(ctx);
    __wb_console_exit();
    if (wb_message) {
        // The reply must not let the sender unload the program before this
        // task has gone: no Permit follows.
        IExec->Forbid(IExec);
        IExec->ReplyMsg(IExec, wb_message);
    }
    return status;
}

// ---------------------------------------------------------------------------
// atexit and exit.

namespace {

void run_atexit_handlers(runtime_context *ctx)
{
    // Set before the first handler runs, so a handler that calls atexit is refused with EACCES.
    // Each node leaves the list before its call; a handler that calls exit therefore goes on with
    // the rest and is not run twice.
    ctx->exit_in_progress = 1;
    if (!ctx->atexit_list.head) return;
    List *list = reinterpret_cast<List *>(&ctx->atexit_list);
    while (Node *node = IExec->RemHead(IExec, list)) reinterpret_cast<atexit_node *>(node)->handler();
}

} // namespace

extern "C" int atexit(void (*handler)(void))
{
    runtime_context *ctx = get_runtime_context();
    if (!handler) {
        __set_errno_r(ctx, 14); // EFAULT
        return -1;
    }
    if (ctx->exit_in_progress) {
        __set_errno_r(ctx, 13); // EACCES
        return -1;
    }
    atexit_node *node;
    // The first 32 registrations use nodes inside the context and cannot fail for lack of memory;
    // the 33rd is the first to allocate.
    if (ctx->atexit_nodes_used < 32) {
        node = &ctx->atexit_nodes[ctx->atexit_nodes_used++];
    } else {
        node = static_cast<atexit_node *>(__malloc_r(ctx, sizeof(atexit_node)));
        if (!node) {
            __set_errno_r(ctx, 12); // ENOMEM
            return -1;
        }
    }
    node->handler = handler;
    List *list = reinterpret_cast<List *>(&ctx->atexit_list);
    // A null head means that the list was never set up. This happens only once, as an emptied exec
    // list keeps a non-null head.
    if (!ctx->atexit_list.head) IExec->NewList(IExec, list);
    // Added at the head and taken from the head, so handlers registered as A, B, C run as C, B, A.
    IExec->AddHead(IExec, list, reinterpret_cast<Node *>(node));
    return 0;
}

extern "C" void exit(int status)
{
    run_atexit_handlers(get_runtime_context());
    _exit(status);
}

// Skips the atexit handlers but not the rest: streams are flushed and, through the anchor, the
// destructors still run.
extern "C" void _exit(int status)
{
    runtime_context *ctx = get_runtime_context();
    ctx->exit_status = status;
    int32 pid = static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS));
    kelto::core::context_extension *ext = extension(ctx);
    // The anchor lies on the opener's stack, so only that process may jump to it.
    if (pid == ctx->opener_pid && ctx->owner_process) {
        if (ctx->itimer_process) {
            sigblock(1 << 14); // SIGALRM
            __itimer_stop();
        }
        __flush_all_streams(ctx, -1);
        // The anchor is program_start's, or Open's while the library
        // constructors run.
        if (ext->anchor != static_cast<int32>(anchor_state::none)) __core_longjmp(ctx->exit_anchor, 1);
    }
    // Another process or task using the context ends alone.
    for (;;) IExec->RemTask(IExec, nullptr);
}

extern "C" void _Exit(int status)
{
    _exit(status);
}

extern "C" void write_termination_message(const char *message)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx->termination_written) return;
    // Set even when there is no stderr, so the first caller decides the text and later calls write
    // nothing.
    ctx->termination_written = 1;
    if (ctx->stream_count <= 2) return;
    FILE *err = __get_stderr();
    fputs(message ? message : "Abnormal program termination", err);
    fputc('\n', err);
}

extern "C" void __terminate(void)
{
    runtime_context *ctx = get_runtime_context();
    ctx->break_checks_enabled = 0;
    write_termination_message(nullptr);
    _exit(RETURN_FAIL);
}

extern "C" void abort(void)
{
    runtime_context *ctx = get_runtime_context();
    // The atexit handlers run before the signal is raised. A SIGABRT handler that returns does not
    // save the program, which still ends below.
    run_atexit_handlers(ctx);
    raise(6); // SIGABRT
    ctx->break_checks_enabled = 0;
    write_termination_message(nullptr);
    _exit(RETURN_FAIL);
}

extern "C" const char *getprogname(void)
{
    return get_runtime_context()->program_name;
}

extern "C" const char *getexecname(void)
{
    const char *name = get_runtime_context()->program_name;
    // The caller owns this copy and frees it, unlike the pointer from getprogname, which belongs
    // to the context.
    return name ? strdup(name) : nullptr;
}
