// The exec family: execve and its front ends run another program in place of
// the caller. The system has no replacement of a process image, so the
// program is found (__locate_command: the file system, scripts with their
// interpreters), loaded and run inside the calling process with RunCommand;
// when it returns the caller ends with exit and its return code. The exec
// functions return only on failure.
#include "spawn.h"

#include "../files/files_internal.h"
#include "../memory/memory_internal.h"

#include <kelto/library.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The found program: 24 bytes of the program's allocator.
struct command_record {
    ResidentSegment *resident; // the entry of the resident list, or NULL
    BPTR dir_lock;         // the directory of the program file
    BPTR seglist;          // the loaded program, or 0
    char *name;            // the name it was found under
    char *interpreter;     // for a script: the program that runs it
    char *interpreter_args; // for a "#!" script: the rest of its first line, or NULL
};
static_assert(sizeof(command_record) == 24, "the command record is 24 bytes");

namespace {

// Stack for RunCommand: the system's default of a shell (4,096 long words).
constexpr uint32 default_stack = 4096 * 4;

using kelto::files::fail;
using kelto::files::fail_ioerr;

char *copy_string(runtime_context *ctx, const char *s, uint32 n)
{
    char *c = static_cast<char *>(__malloc_r(ctx, n + 1));
    if (c) {
        memcpy(c, s, n);
        c[n] = 0;
    }
    return c;
}

bool break_pending(runtime_context *ctx)
{
    return ctx && ctx->break_checks_enabled &&
           (IExec->SetSignal(IExec, 0, 0) & SIGBREAKF_CTRL_C) != 0;
}

// The directory that holds `name`, or 0.
BPTR parent_of(const char *name)
{
    BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
    if (!lock) return 0;
    BPTR parent = IDOS->ParentDir(IDOS, lock);
    IDOS->UnLock(IDOS, lock);
    return parent;
}

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

enum class script_result { script, not_script, failed };

// Reads the first line of a possible script and fills in its interpreter.
script_result read_script(runtime_context *ctx, const char *name, command_record *rec)
{
    BPTR fh = IDOS->Open(IDOS, name, MODE_OLDFILE);
    if (!fh) return script_result::not_script;
    IDOS->SetFileHandleAttr(IDOS, fh, FHA_BufferMode, 0);
    IDOS->SetFileHandleAttr(IDOS, fh, FHA_BufferSize, 1024);
    uint32 size = 10, n = 0;
    char *line = static_cast<char *>(__malloc_r(ctx, size));
    script_result result = script_result::not_script;
    if (!line) {
        IDOS->Close(IDOS, fh);
        __set_errno_r(ctx, ENOMEM);
        return script_result::failed;
    }
    for (;;) {
        if (break_pending(ctx)) {
            __set_errno_r(ctx, EAGAIN);
            result = script_result::failed;
            break;
        }
        int32 c = IDOS->FGetC(IDOS, fh);
        if (c < 0) {
            int32 e = IDOS->IoErr(IDOS);
            if (e != 0) {
                __set_errno_r(ctx, __ioerr_to_errno(e));
                result = script_result::failed;
            }
            break;
        }
        if (c == '\n' || (c < 32 && c != '\t' && c != '\r') || (c >= 0x80 && c <= 0x9F)) break;
        if (size - n < 2) {
            char *grown = static_cast<char *>(__malloc_r(ctx, size + 10));
            if (!grown) {
                __set_errno_r(ctx, ENOMEM);
                result = script_result::failed;
                break;
            }
            memcpy(grown, line, n);
            __free_r(ctx, line);
            line = grown;
            size += 10;
        }
        line[n++] = static_cast<char>(c);
    }
    IDOS->Close(IDOS, fh);
    if (result == script_result::failed) {
        __free_r(ctx, line);
        return result;
    }
    while (n > 0 && (is_space(line[n - 1]))) n--;
    line[n] = 0;
    if (n >= 2 && line[0] == '/' && line[1] == '*') {
        rec->interpreter = copy_string(ctx, "RX", 2);
        result = rec->interpreter ? script_result::script : script_result::failed;
    } else if (n >= 2 && line[0] == '#' && line[1] == '!') {
        uint32 i = 2;
        while (i < n && is_space(line[i])) i++;
        uint32 start = i;
        while (i < n && !is_space(line[i])) i++;
        if (i > start) {
            rec->interpreter = copy_string(ctx, line + start, i - start);
            while (i < n && is_space(line[i])) i++;
            if (i < n) rec->interpreter_args = copy_string(ctx, line + i, n - i);
            result = rec->interpreter && (i >= n || rec->interpreter_args) ? script_result::script
                                                                          : script_result::failed;
        }
    }
    if (result == script_result::failed) __set_errno_r(ctx, ENOMEM);
    __free_r(ctx, line);
    return result;
}

// One try of a name in the file system: 1 found, 0 not found, -1 failed
// (errno set).
int try_name(runtime_context *ctx, const char *name, command_record *rec)
{
    if (break_pending(ctx)) return fail(ctx, EAGAIN);
    uint32 length = static_cast<uint32>(strlen(name));
    BPTR seglist = IDOS->LoadSeg(IDOS, name);
    if (seglist) {
        rec->seglist = seglist;
        rec->name = copy_string(ctx, name, length);
        if (!rec->name) return fail(ctx, ENOMEM);
        rec->dir_lock = parent_of(name);
        return 1;
    }
    int32 error = IDOS->IoErr(IDOS);
    if (error == ERROR_OBJECT_NOT_FOUND || error == ERROR_OBJECT_WRONG_TYPE ||
        error == ERROR_BAD_HUNK) {
        script_result s = read_script(ctx, name, rec);
        if (s == script_result::failed) return -1;
        if (s == script_result::script) {
            rec->name = copy_string(ctx, name, length);
            if (!rec->name) return fail(ctx, ENOMEM);
            rec->dir_lock = parent_of(name);
            return 1;
        }
    }
    BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
    if (!lock) return fail_ioerr(ctx);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
    int result = 0;
    if (!data) {
        result = fail_ioerr(ctx);
    } else {
        bool file = (data->type & 0xFF) != FSO_TYPE_DIRECTORY;
        if (file && (data->protection & (FIBF_EXECUTE | FIBF_WRITE))) {
            rec->interpreter = copy_string(ctx, "Execute", 7);
            rec->name = copy_string(ctx, name, length);
            if (!rec->interpreter || !rec->name) result = fail(ctx, ENOMEM);
            else result = 1;
        }
        IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    }
    if (result == 1) rec->dir_lock = IDOS->ParentDir(IDOS, lock);
    IDOS->UnLock(IDOS, lock);
    if (result == 0) __set_errno_r(ctx, ENOENT);
    return result == 1 ? 1 : -1;
}

// A command of the resident list (the user list first, then the system
// list): an entry in use (count 0 or more) is taken with one more user; a
// system entry with a count from -998 to -2 is taken as it is; the others
// (-1, -999) are refused, and the file system is searched instead.
bool take_resident(runtime_context *ctx, const char *name, command_record *rec)
{
    IExec->Forbid(IExec);
    ResidentSegment *seg = IDOS->FindSegment(IDOS, name, nullptr, FALSE);
    if (!seg) seg = IDOS->FindSegment(IDOS, name, nullptr, TRUE);
    bool taken = false;
    if (seg && seg->use_count >= 0) {
        seg->use_count++;
        taken = true;
    } else if (seg && seg->use_count >= -998 && seg->use_count <= -2) {
        taken = true;
    }
    IExec->Permit(IExec);
    if (!taken) return false;
    rec->resident = seg;
    rec->name = copy_string(ctx, name, static_cast<uint32>(strlen(name)));
    return true;
}

// The argument string: the interpreter's arguments and the script's path
// (for a script), then the arguments from argv[1] on, then a new line.
char *argument_string(runtime_context *ctx, const char *prefix_args, const char *script,
                      char *const argv[], uint32 *length)
{
    static const char *const none[] = {"", nullptr};
    char *joined = kelto::process::command_line(
        ctx, "", argv && argv[0] ? const_cast<const char *const *>(argv) : none);
    if (!joined) return nullptr;
    const char *args = joined[0] == ' ' ? joined + 1 : joined;
    uint32 n = 0;
    uint32 total = static_cast<uint32>(strlen(args)) + 2;
    if (prefix_args) total += static_cast<uint32>(strlen(prefix_args)) + 1;
    if (script) total += static_cast<uint32>(strlen(script)) + 1;
    char *s = static_cast<char *>(__malloc_r(ctx, total));
    if (!s) {
        __free_r(ctx, joined);
        __set_errno_r(ctx, ENOMEM);
        return nullptr;
    }
    auto put = [&](const char *t) {
        uint32 k = static_cast<uint32>(strlen(t));
        memcpy(s + n, t, k);
        n += k;
    };
    if (prefix_args) {
        put(prefix_args);
        put(" ");
    }
    if (script) {
        put(script);
        put(" ");
    }
    put(args);
    put("\n");
    s[n] = 0;
    *length = n;
    __free_r(ctx, joined);
    return s;
}

} // namespace

extern "C" void __free_command(command_record *rec)
{
    if (!rec) return;
    runtime_context *ctx = get_runtime_context();
    if (rec->resident) {
        IExec->Forbid(IExec);
        if (rec->resident->use_count > 0) rec->resident->use_count--;
        IExec->Permit(IExec);
    }
    __free_r(ctx, rec->name);
    __free_r(ctx, rec->interpreter);
    __free_r(ctx, rec->interpreter_args);
    if (rec->dir_lock) IDOS->UnLock(IDOS, rec->dir_lock);
    if (rec->seglist) IDOS->UnLoadSeg(IDOS, rec->seglist);
    __free_r(ctx, rec);
}

extern "C" int __locate_command(const char *name, command_record **out)
{
    runtime_context *ctx = get_runtime_context();
    if (out) *out = nullptr;
    if (!name || !out) return fail(ctx, EFAULT);
    if (!*name) return fail(ctx, ENOENT);
    APTR window = __set_requester_window(reinterpret_cast<APTR>(-1));
    command_record *rec = static_cast<command_record *>(__calloc_r(ctx, 1, sizeof *rec));
    int result;
    path_work_record work;
    if (!rec) {
        result = fail(ctx, ENOMEM);
    } else if (ctx && ctx->unix_paths && unix_path_to_amiga(&name, &work) != 0) {
        result = -1;
    } else if (!strchr(name, '/') && !strchr(name, ':') && take_resident(ctx, name, rec)) {
        result = rec->name ? 1 : fail(ctx, ENOMEM);
    } else {
        // A name with a device part is looked up through that device (an
        // assign of several directories is searched by the file system in
        // order); any other name relative to the current directory.
        result = try_name(ctx, name, rec);
    }
    __set_requester_window(window);
    if (result != 1) {
        __free_command(rec);
        return -1;
    }
    *out = rec;
    return 0;
}

extern "C" int execve(const char *path, char *const argv[], char *const envp[])
{
    (void)envp; // the new program runs with the process's own environment
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    command_record *rec;
    if (__locate_command(path, &rec) != 0) return -1;
    command_record *run = rec;
    const char *script = nullptr;
    if (rec->interpreter) {
        // A script runs under its interpreter, which must be a program.
        command_record *interp;
        if (__locate_command(rec->interpreter, &interp) != 0) {
            __free_command(rec);
            return -1;
        }
        if (interp->interpreter) {
            __free_command(interp);
            __free_command(rec);
            return fail(ctx, ENOEXEC);
        }
        interp->interpreter_args = rec->interpreter_args;
        rec->interpreter_args = nullptr;
        run = interp;
        script = path;
    }
    uint32 length = 0;
    char *args = argument_string(ctx, run->interpreter_args, script, argv, &length);
    if (!args) {
        if (run != rec) __free_command(run);
        __free_command(rec);
        return -1;
    }
    IExec->SetSignal(IExec, 0, SIGBREAKF_CTRL_C);
    BPTR program = run->resident ? run->resident->seglist : run->seglist;
    int32 rc = IDOS->RunCommand(IDOS, program, default_stack, args,
                                static_cast<int32>(length));
    int32 error = rc == -1 ? IDOS->IoErr(IDOS) : 0;
    __free_r(ctx, args);
    if (run != rec) __free_command(run);
    __free_command(rec);
    if (rc == -1) {
        __check_break(ctx);
        return fail(ctx, __ioerr_to_errno(error));
    }
    exit(rc);
}

extern "C" int execv(const char *path, char *const argv[])
{
    return execve(path, argv, environ);
}

extern "C" int execvp(const char *file, char *const argv[])
{
    runtime_context *ctx = get_runtime_context();
    if (!file || !*file) return fail(ctx, ENOENT);
    if (strchr(file, '/') || strchr(file, ':')) return execv(file, argv);
    const char *path = getenv("PATH");
    if (!path) path = ctx && ctx->default_path ? ctx->default_path : "";
    const char *separators = getenv("PATH_SEPARATOR");
    if (!separators) separators = ctx && ctx->path_separator ? ctx->path_separator : ":";
    uint32 file_length = static_cast<uint32>(strlen(file));
    uint32 size = 0;
    char *buffer = nullptr;
    int result = -1;
    // The first error that says the program was found but cannot run; a
    // program found nowhere is ENOENT.
    int32 found_error = 0;
    const char *p = path;
    for (;;) {
        const char *end = p;
        while (*end && !strchr(separators, *end)) end++;
        uint32 dir_length = static_cast<uint32>(end - p);
        const char *dir = p;
        // "." and the empty entry are the current directory: the name alone,
        // which the system's names take relative to it ("./name" they
        // refuse).
        if (dir_length == 1 && dir[0] == '.') dir_length = 0;
        uint32 need = dir_length + 1 + file_length + 1;
        if (need > size) {
            __free_r(ctx, buffer);
            size = need + 9;
            buffer = static_cast<char *>(__malloc_r(ctx, size));
            if (!buffer) {
                result = fail(ctx, ENOMEM);
                break;
            }
        }
        uint32 at = 0;
        if (dir_length) {
            memcpy(buffer, dir, dir_length);
            at = dir_length;
            // "dir/" of a device name ("C:/x") is the device's own "C:x".
            if (dir[dir_length - 1] != ':') buffer[at++] = '/';
        }
        memcpy(buffer + at, file, file_length + 1);
        result = execv(buffer, argv);
        int32 e = ctx ? ctx->errno_value : 0;
        if (e == EPERM || e == ENOEXEC || e == EACCES || e == EISDIR) {
            if (!found_error) found_error = e;
        } else if (e != ENOENT && e != ENOTDIR && e != ENXIO && e != ENODEV && e != EFTYPE) {
            // Not an entry that cannot hold the program: a failure of its
            // own (no memory, a break).
            break;
        }
        if (!*end) {
            if (ctx) ctx->errno_value = found_error ? found_error : ENOENT;
            break;
        }
        p = end + 1;
        __check_break(ctx);
    }
    __free_r(ctx, buffer);
    return result;
}

namespace {

// The arguments of execl, execle and execlp up to their NULL, as a vector
// of the program's allocator; the element after the NULL in *after.
char **collect(runtime_context *ctx, const char *arg0, va_list ap, char ***after)
{
    va_list count_ap;
    va_copy(count_ap, ap);
    uint32 n = arg0 ? 1 : 0;
    if (arg0)
        while (va_arg(count_ap, char *)) n++;
    va_end(count_ap);
    char **v = static_cast<char **>(__malloc_r(ctx, (n + 1) * sizeof(char *)));
    if (!v) {
        __set_errno_r(ctx, ENOMEM);
        return nullptr;
    }
    v[0] = const_cast<char *>(arg0);
    for (uint32 i = 1; i < n; i++) v[i] = va_arg(ap, char *);
    if (arg0) (void)va_arg(ap, char *); // the NULL
    v[n] = nullptr;
    if (after) *after = va_arg(ap, char **);
    return v;
}

// How a collected vector is run: execve with environ, execve with the
// envp after the NULL, or execvp.
enum class list_call { with_environ, with_envp, search };

int run_collected(const char *target, const char *arg0, va_list ap, list_call how)
{
    runtime_context *ctx = get_runtime_context();
    char **envp = nullptr;
    char **v = collect(ctx, arg0, ap, how == list_call::with_envp ? &envp : nullptr);
    if (!v) return -1;
    int r = how == list_call::search       ? execvp(target, v)
            : how == list_call::with_envp ? execve(target, v, envp)
                                          : execve(target, v, environ);
    __free_r(ctx, v);
    return r;
}

} // namespace

extern "C" int execl(const char *path, const char *arg0, ...)
{
    va_list ap;
    va_start(ap, arg0);
    int r = run_collected(path, arg0, ap, list_call::with_environ);
    va_end(ap);
    return r;
}

extern "C" int execle(const char *path, const char *arg0, ...)
{
    va_list ap;
    va_start(ap, arg0);
    int r = run_collected(path, arg0, ap, list_call::with_envp);
    va_end(ap);
    return r;
}

extern "C" int execlp(const char *file, const char *arg0, ...)
{
    va_list ap;
    va_start(ap, arg0);
    int r = run_collected(file, arg0, ap, list_call::search);
    va_end(ap);
    return r;
}
