// popen and pclose: a shell command as an asynchronous child connected to
// the caller by a "PIPE:" pipe, with a stream on the caller's end. The
// child's entry in the caller's child map holds the stream, so that pclose
// finds the child again; pclose closes the stream before it waits, so that a
// child reading the pipe sees its end.
#include "spawn.h"

#include "../files/files_internal.h"
#include "../memory/memory_internal.h"
#include "../stdio/stdio_internal.h"

#include <kelto/library.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>


namespace {

// Octal digits of a value, lowest first, while room is left.
char *put_octal(char *p, const char *limit, uint32 v)
{
    while (v && p < limit) {
        *p++ = static_cast<char>('0' + (v & 7));
        v >>= 3;
    }
    return p;
}

// "PIPE:" with the octal digits of the owner process's address and of the
// time, lowest first, and the program's pipe counter, so that two popen
// calls within one second get pipes of their own.
void pipe_name(runtime_context *ctx, char *name)
{
    char *p = name;
    memcpy(p, "PIPE:", 5);
    p += 5;
    const char *limit = name + 46;
    p = put_octal(p, limit, reinterpret_cast<uint32>(ctx ? ctx->owner_process : nullptr));
    *p++ = '.';
    p = put_octal(p, limit, static_cast<uint32>(time(nullptr)));
    *p++ = '.';
    uint32 number = 0;
    if (ctx) {
        IExec->ObtainSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->pipe_counter_lock));
        number = ctx->pipe_counter++;
        IExec->ReleaseSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->pipe_counter_lock));
    }
    p = put_octal(p, limit, number + 1);
    *p = 0;
}

FILE *fail(runtime_context *ctx, int32 error)
{
    __set_errno_r(ctx, error);
    return nullptr;
}

} // namespace

extern "C" FILE *popen(const char *command, const char *mode)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!command || !mode) return fail(ctx, EFAULT);
    if ((mode[0] != 'r' && mode[0] != 'w') || (mode[1] == '+') ||
        (mode[1] && mode[2] == '+'))
        return fail(ctx, EINVAL);
    const bool reading = mode[0] == 'r';

    char *rebuilt = nullptr;
    if (kelto::process::rebuild_command(ctx, command, false, &rebuilt) != 0) return nullptr;
    if (rebuilt) command = rebuilt;

    char name[48];
    pipe_name(ctx, name);
    // The pipe is made by its write end (the child's output for reading,
    // the caller's stream for writing) and both ends are open before the
    // child starts, so that a child that ends at once leaves its pipe to the
    // caller.
    FILE *stream = nullptr;
    BPTR handles[3] = {0, 0, 0};
    int32 error = 0;
    if (reading) {
        handles[0] = IDOS->Open(IDOS, "NIL:", MODE_OLDFILE);
        handles[1] = handles[0] ? IDOS->Open(IDOS, name, MODE_NEWFILE) : 0;
        stream = handles[1] ? fopen(name, mode) : nullptr;
        if (handles[1] && !stream) {
            error = ctx ? ctx->errno_value : EIO;
            IDOS->Close(IDOS, handles[1]);
            handles[1] = 0;
        }
    } else {
        stream = fopen(name, mode);
        if (!stream) error = ctx ? ctx->errno_value : EIO;
        handles[0] = stream ? IDOS->Open(IDOS, name, MODE_OLDFILE) : 0;
        handles[1] = handles[0] ? IDOS->Open(IDOS, "NIL:", MODE_OLDFILE) : 0;
    }
    handles[2] = handles[1] ? IDOS->Open(IDOS, "NIL:", MODE_OLDFILE) : 0;
    if (!handles[2]) {
        if (!error) error = __ioerr_to_errno(IDOS->IoErr(IDOS));
        for (BPTR h : handles)
            if (h) IDOS->Close(IDOS, h);
        if (stream) fclose(stream);
        if (rebuilt) __free_r(ctx, rebuilt);
        return fail(ctx, error);
    }
    __flush_all_streams(ctx, -1);
    int32 rc = IDOS->SystemTags(
        IDOS, command, SYS_Input, handles[0], SYS_Output, handles[1], SYS_Error, handles[2],
        NP_CloseError, 1, SYS_Asynch, 1, SYS_UserShell, 1, NP_StackSize, 0x1FA000, NP_Name,
        reinterpret_cast<uint32>(command), NP_EntryCode,
        reinterpret_cast<uint32>(&__child_start_hook), NP_EntryData,
        getgid(), NP_ExitCode, reinterpret_cast<uint32>(&__child_exit_hook),
        NP_Child, 1, TAG_DONE);
    int32 pid = IDOS->IoErr(IDOS);
    if (rebuilt) __free_r(ctx, rebuilt);
    if (rc == -1) {
        for (BPTR h : handles) IDOS->Close(IDOS, h);
        if (stream) fclose(stream);
        return fail(ctx, __ioerr_to_errno(pid));
    }
    __child_register(pid);
    if (fd_record *record = __fd_lookup(ctx, fileno(stream))) record->flags |= fd_flag::pipe;
    __child_set_data(pid, stream);
    return stream;
}

extern "C" int pclose(FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    int32 pid = __child_pid_of(stream);
    if (pid <= 0) {
        // Not a stream of popen: no child of its own to wait for.
        __set_errno_r(ctx, ECHILD);
        return -1;
    }
    // Closed first: a child that reads the pipe ends at its end of file.
    fclose(stream);
    int status = 0;
    if (waitpid(pid, &status, 0) == -1) return -1;
    return status == -1 ? -1 : (status & 0xff);
}
