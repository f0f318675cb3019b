// Child programs: system, spawnv (with its other names), spawnvpe, waitpid
// and wait. Children are started through the system's shell (SystemTags);
// the asynchronous ones record themselves in the caller's child map of the
// shared resource with a start hook that runs in the child, and store their
// exit code there with an exit hook, which the platform runs before it
// reports the child as ended. waitpid reads and removes those entries.
#include "spawn.h"

#include "../files/files_internal.h"
#include "../memory/memory_internal.h"
#include "../stdio/stdio_internal.h"

#include <kelto/library.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

using kelto::process::command_line;

int32 group_id()
{
    return static_cast<int32>(getgid());
}

using kelto::files::fail;
using kelto::files::fail_ioerr;

// Whether an argument must be quoted on the command line.
bool needs_quotes(const char *arg)
{
    if (arg[0] == '"') return false;
    for (const char *p = arg; *p; p++)
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '"' ||
            static_cast<uint8>(*p) == 0xA0)
            return true;
    return false;
}

// Appends one argument (quoted as needed) to `out`, or only counts its bytes
// when `out` is NULL; returns the bytes.
uint32 put_argument(char *out, const char *arg)
{
    uint32 n = 0;
    auto put = [&](char c) {
        if (out) out[n] = c;
        n++;
    };
    if (!needs_quotes(arg)) {
        for (const char *p = arg; *p; p++) put(*p);
        return n;
    }
    put('"');
    for (const char *p = arg; *p; p++) {
        if (*p == '"' || *p == '*') {
            put('*');
            put(*p);
        } else if (*p == '\n') {
            put('*');
            put('N');
        } else {
            put(*p);
        }
    }
    put('"');
    return n;
}

// The process name of a child, from the caller's counter.
void process_name(runtime_context *ctx, char *name)
{
    snprintf(name, 32, "Spawned Process #%d", ctx ? static_cast<int>(ctx->spawn_counter) : 0);
}

void close_handles(BPTR *handles)
{
    for (int i = 0; i < 3; i++)
        if (handles[i]) IDOS->Close(IDOS, handles[i]);
}

} // namespace

// "path arguments" of a program and its argument vector (its first element
// is not used): each non-empty argument after one blank, quoted where it
// holds blanks, quotes or new lines. NULL (errno set) without memory.
char *kelto::process::command_line(runtime_context *ctx, const char *path,
                                   const char *const *argv)
{
    uint32 length = static_cast<uint32>(strlen(path));
    if (argv && argv[0])
        for (uint32 i = 1; argv[i]; i++)
            if (argv[i][0]) length += 1 + put_argument(nullptr, argv[i]);
    char *line = static_cast<char *>(__malloc_r(ctx, length + 1));
    if (!line) {
        __set_errno_r(ctx, ENOMEM);
        return nullptr;
    }
    uint32 n = static_cast<uint32>(strlen(path));
    memcpy(line, path, n);
    if (argv && argv[0])
        for (uint32 i = 1; argv[i]; i++) {
            if (!argv[i][0]) continue;
            line[n++] = ' ';
            n += put_argument(line + n, argv[i]);
        }
    line[n] = 0;
    return line;
}

int kelto::process::rebuild_command(runtime_context *ctx, const char *command,
                                    bool only_paths, char **rebuilt)
{
    *rebuilt = nullptr;
    if (!ctx || !ctx->unix_paths) return 0;
    char word[1025];
    uint32 n = 0;
    bool quoted = false, had_quotes = false;
    const char *p = command;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
        if (*p == '"') {
            quoted = !quoted;
            had_quotes = true;
            continue;
        }
        if (n == 1024) return fail(ctx, ENAMETOOLONG);
        word[n++] = *p;
    }
    word[n] = 0;
    if (only_paths && !strchr(word, '/')) return 0;
    const char *name = word;
    path_work_record work;
    if (unix_path_to_amiga(&name, &work) != 0) return -1;
    uint32 size = static_cast<uint32>(strlen(name) + strlen(p) + 3);
    *rebuilt = static_cast<char *>(__malloc_r(ctx, size));
    if (!*rebuilt) return fail(ctx, ENOMEM);
    snprintf(*rebuilt, size, had_quotes ? "\"%s\"%s" : "%s%s", name, p);
    return 0;
}

extern "C" int system(const char *command)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!command) return 1;
    char *rebuilt = nullptr;
    if (kelto::process::rebuild_command(ctx, command, true, &rebuilt) != 0) return -1;
    if (rebuilt) command = rebuilt;
    __flush_all_streams(ctx, -1);
    int32 rc = IDOS->SystemTags(IDOS, command, SYS_UserShell, 1, TAG_DONE);
    if (rebuilt) __free_r(ctx, rebuilt);
    return rc;
}

extern "C" int spawnv(int mode, const char *path, char *const argv[])
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (mode != P_WAIT && mode != P_NOWAIT) return fail(ctx, ENOSYS);
    __set_errno_r(ctx, 0);
    if (!path || !argv) return fail(ctx, EFAULT);
    if (!*path) return fail(ctx, ENOENT);
    path_work_record work;
    if (ctx && ctx->unix_paths && unix_path_to_amiga(&path, &work) != 0)
        return fail(ctx, EINVAL);
    char *line = command_line(ctx, path, argv);
    if (!line) return -1;
    char name[32];
    process_name(ctx, name);
    BPTR handles[3] = {IDOS->DupFileHandle(IDOS, IDOS->Input(IDOS)),
                       IDOS->DupFileHandle(IDOS, IDOS->Output(IDOS)),
                       IDOS->DupFileHandle(IDOS, IDOS->ErrorOutput(IDOS)
                                                     ? IDOS->ErrorOutput(IDOS)
                                                     : IDOS->Output(IDOS))};
    __flush_all_streams(ctx, -1);
    // A child waited for here is reaped by this call: it gets no entry in the
    // child map (and no hooks), so that no later wait can report it again.
    const bool nowait = mode == P_NOWAIT;
    const uint32 hooked = nowait ? 0 : TAG_IGNORE;
    int32 rc = IDOS->SystemTags(
        IDOS, line, SYS_Input, handles[0], SYS_Output, handles[1], SYS_Error, handles[2],
        NP_CloseError, 1, SYS_UserShell, 1, SYS_Asynch, nowait ? 1 : 0,
        hooked ? hooked : NP_EntryCode, reinterpret_cast<uint32>(&__child_start_hook),
        NP_EntryData, group_id(), hooked ? hooked : NP_ExitCode,
        reinterpret_cast<uint32>(&__child_exit_hook), NP_Name, reinterpret_cast<uint32>(name),
        hooked ? hooked : NP_Child, 1, TAG_DONE);
    int32 pid = IDOS->IoErr(IDOS);
    __free_r(ctx, line);
    if (rc == -1) {
        close_handles(handles);
        return fail(ctx, __ioerr_to_errno(pid));
    }
    if (nowait) {
        // The child's handles are its own from now on.
        __child_register(pid);
        return pid;
    }
    close_handles(handles);
    if (rc != 0) __set_errno_r(ctx, __ioerr_to_errno(pid));
    return rc;
}

extern "C" int spawnvpe(const char *file, char *const argv[], char *const envp[],
                        const char *directory, int in, int out, int err)
{
    (void)envp;
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    __set_errno_r(ctx, 0);
    if (!file || !argv) return fail(ctx, EFAULT);
    if (!*file) return fail(ctx, ENOENT);
    path_work_record work, dir_work;
    bool unix_paths = ctx && ctx->unix_paths;
    if (unix_paths && unix_path_to_amiga(&file, &work) != 0) return fail(ctx, EINVAL);
    BPTR dir = 0;
    if (directory) {
        if (unix_paths && unix_path_to_amiga(&directory, &dir_work) != 0)
            return fail(ctx, EINVAL);
        dir = IDOS->Lock(IDOS, directory, SHARED_LOCK);
        if (!dir) return fail_ioerr(ctx);
    }
    BPTR handles[3] = {0, 0, 0};
    const int fds[3] = {in, out, err};
    for (int i = 0; i < 3; i++) {
        if (fds[i] < 0) {
            handles[i] = IDOS->Open(IDOS, "NIL:", MODE_OLDFILE);
            continue;
        }
        uint32 fh = 0;
        if (get_fd_dos_handle(fds[i], &fh) != 0 || !fh) {
            close_handles(handles);
            if (dir) IDOS->UnLock(IDOS, dir);
            return fail(ctx, EBADF);
        }
        handles[i] = IDOS->DupFileHandle(IDOS, fh);
    }
    char *line = command_line(ctx, file, argv);
    if (!line) {
        close_handles(handles);
        if (dir) IDOS->UnLock(IDOS, dir);
        return -1;
    }
    char name[32];
    process_name(ctx, name);
    __flush_all_streams(ctx, -1);
    Task *self = IExec->FindTask(IExec, nullptr);
    int32 rc = IDOS->SystemTags(
        IDOS, line, SYS_Input, handles[0], SYS_Output, handles[1], SYS_Error, handles[2],
        NP_CloseError, 1, SYS_UserShell, 1, SYS_Asynch, 1, NP_StackSize, 0x1FA000,
        NP_EntryCode, reinterpret_cast<uint32>(&__child_start_hook), NP_EntryData, group_id(),
        NP_ExitCode, reinterpret_cast<uint32>(&__child_exit_hook), NP_Name,
        reinterpret_cast<uint32>(name), NP_Child, 1, NP_NotifyTask,
        reinterpret_cast<uint32>(self), dir ? NP_CurrentDir : TAG_IGNORE, dir, TAG_DONE);
    int32 pid = IDOS->IoErr(IDOS);
    __free_r(ctx, line);
    if (rc != 0) {
        close_handles(handles);
        if (dir) IDOS->UnLock(IDOS, dir);
        return fail(ctx, __ioerr_to_errno(pid));
    }
    if (ctx) ctx->spawn_counter++;
    __child_register(pid);
    return pid;
}

extern "C" pid_t waitpid(pid_t pid, int *status, int options)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (options & ~WNOHANG) return fail(ctx, EINVAL);
    auto set_status = [&](uint32 s) {
        if (status) *status = static_cast<int>(s);
    };
    int32 pids[64];
    int32 count = __child_pids(pids, 64);
    if (count <= 0) {
        set_status(0);
        return fail(ctx, ECHILD);
    }
    uint32 word = 0;
    if (pid > 0) {
        if (!__child_take(pid, nullptr, 0)) {
            set_status(0);
            return fail(ctx, ECHILD);
        }
        if (options & WNOHANG) {
            if (!IDOS->CheckForChildExit(IDOS, static_cast<uint32>(pid), nullptr)) return 0;
        } else {
            IDOS->WaitForChildExit(IDOS, static_cast<uint32>(pid));
        }
        if (!__child_take(pid, &word, 1)) {
            set_status(0);
            return fail(ctx, ECHILD); // reaped meanwhile by another task of the program
        }
        set_status(word);
        return pid;
    }
    if (pid != -1) return fail(ctx, ECHILD); // no process groups are recorded
    for (;;) {
        for (int32 i = 0; i < count; i++) {
            if (!IDOS->CheckForChildExit(IDOS, static_cast<uint32>(pids[i]), nullptr)) continue;
            if (!__child_take(pids[i], &word, 1)) continue;
            set_status(word);
            return pids[i];
        }
        if (options & WNOHANG) return 0;
        IExec->Wait(IExec, SIGF_CHILD);
        __check_break(ctx);
        count = __child_pids(pids, 64);
        if (count <= 0) {
            set_status(0);
            return fail(ctx, ECHILD);
        }
    }
}

extern "C" pid_t wait(int *status)
{
    return waitpid(-1, status, 0);
}
