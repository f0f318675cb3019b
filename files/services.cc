// Small descriptor services: pipes over the "PIPE:" handler, fsync and
// fdatasync, ftruncate and truncate, isatty, ttyname and ttyname_r,
// getentropy, getpid and getppid.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

#include "files_internal.h"

// The work of fsync and fdatasync under the record lock.
extern "C" int32 __fsync_fd(fd_record *record, int32 full)
{
    runtime_context *ctx = get_runtime_context();
    kelto::files::record_guard hold(record);
    if (kelto::files::check_own_file(ctx, record) != 0) return -1;
    BPTR handle = static_cast<BPTR>(record->handle);
    IDOS->FFlush(IDOS, handle);
    // The handle's own buffer goes out first, because the handler can only flush data that has
    // reached it. A handle without a handler port gets no packet.
    if (full) {
        MsgPort *port = IDOS->GetFileHandler(IDOS, handle);
        if (port) IDOS->DoPkt(IDOS, port, ACTION_FLUSH, 0, 0, 0, 0, 0);
    }
    return 0;
}

namespace {

using namespace kelto::files;

// Appends the digits of v in `base` to s.
char *put_number(char *s, uint32 v, uint32 base)
{
    // Enough for the bases used here: a 32-bit value has at most ten decimal or eight hexadecimal
    // digits.
    char digits[12];
    int n = 0;
    // The body runs once even for 0, which gives "0". Digits come out lowest first and are then
    // reversed: 26 in base 16 yields 'a', then '1', and is written as "1a".
    do {
        uint32 d = v % base;
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v);
    while (n) *s++ = digits[--n];
    // Returns the position after the last digit; no NUL is written, so the caller has to end the
    // string.
    return s;
}

// Opens both ends of a fresh pipe: 0, or -1 with EINVAL.
int make_pipe(runtime_context *ctx, int fd[2], bool nonblocking)
{
    if (!fd) return fail(ctx, EFAULT);
    uint32 number;
    // Reading and raising the counter under the semaphore keeps two callers from drawing the same
    // number.
    IExec->ObtainSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->pipe_counter_lock));
    number = ctx->pipe_counter++;
    IExec->ReleaseSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->pipe_counter_lock));
    uint32 pid = static_cast<uint32>(IDOS->GetPID(IDOS, ctx->owner_process, GPID_PROCESS));

    // The longest name takes 5 + 8 + 10 + 16 characters and a NUL, 40 bytes in all.
    char name[64] = "PIPE:";
    char *p = put_number(name + 5, number, 16);
    p = put_number(p, pid, 10);
    const char *suffix = nonblocking ? "/32768/0/NOBLOCK" : "/32768/0";
    memcpy(p, suffix, strlen(suffix) + 1);

    // The write end first: its open makes the pipe.
    int writer = kelto::files::open_descriptor(ctx, name, O_WRONLY | O_CREAT, false, 0);
    // Both ends meet only through the identical name. The reader is not tried when the writer
    // failed, and a writer without a reader is closed again below.
    int reader = writer >= 0 ? kelto::files::open_descriptor(ctx, name, O_RDONLY, false, 0) : -1;
    if (writer < 0 || reader < 0) {
        if (writer >= 0) close(writer);
        return fail(ctx, EINVAL);
    }
    uint32 marks = fd_flag::pipe | fd_flag::interactive | (nonblocking ? fd_flag::nonblocking : 0);
    {
        // The flags change under the table guard because the records are reached through the
        // descriptor table.
        table_guard guard(ctx);
        ctx->descriptors[reader]->flags |= marks;
        ctx->descriptors[writer]->flags |= marks;
    }
    // Written only when both ends are open, so a failure leaves the caller's array unchanged.
    fd[0] = reader;
    fd[1] = writer;
    return 0;
}


// The lookup and the flush share one table guard. __fsync_fd takes the record guard inside it, so
// the order is table first, then record.
int sync_descriptor(int fd, bool full)
{
    runtime_context *ctx = get_runtime_context();
    table_guard guard(ctx);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    return __fsync_fd(record, full);
}

} // namespace

extern "C" int pipe(int fd[2])
{
    return make_pipe(get_runtime_context(), fd, false);
}

// O_NONBLOCK is the only flag accepted; others, such as O_CLOEXEC, give EINVAL before a pipe is
// made.
extern "C" int pipe2(int fd[2], int flags)
{
    runtime_context *ctx = get_runtime_context();
    if (flags != 0 && flags != O_NONBLOCK) return fail(ctx, EINVAL);
    return make_pipe(ctx, fd, flags == O_NONBLOCK);
}

extern "C" int fsync(int fd)
{
    return sync_descriptor(fd, true);
}

// Passes false, so the handle's buffer is flushed but the handler is sent no flush packet.
extern "C" int fdatasync(int fd)
{
    __check_break(get_runtime_context());
    return sync_descriptor(fd, false);
}

// The descriptor guard lasts until the return, so the resize and the restored position belong to
// one operation. A descriptor that is not open for writing gives EINVAL, not EBADF.
extern "C" int ftruncate(int fd, off_t length)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    descriptor_guard held(ctx, fd);
    fd_record *record = held.record();
    if (!record) return fail(ctx, EBADF);
    if (check_own_file(ctx, record) != 0) return -1;
    if (length < 0 || !(record->flags & fd_flag::writable)) return fail(ctx, EINVAL);
    BPTR handle = static_cast<BPTR>(record->handle);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    if (!data) return fail_ioerr(ctx);
    const bool filesystem = record->flags & fd_flag::filesystem;
    // For filesystem descriptors the record holds the position; for others DOS is asked. It must
    // be saved before the size changes.
    int64 saved = filesystem ? record->position : IDOS->GetFilePosition(IDOS, handle);
    int result = 0;
    if (!IDOS->ChangeFileSize(IDOS, handle, length, OFFSET_BEGINNING) || IDOS->IoErr(IDOS) != 0)
        result = fail_ioerr(ctx);
    // The position stays where it was, also when the file now ends before
    // it: the next write there fills the gap with zeros.
    if (filesystem) {
        // Runs after a failed resize too. Its own error is reported only when the resize
        // succeeded, so the first error is kept.
        if (__fd_set_position(record, saved) != 0 && result == 0) result = fail_ioerr(ctx);
    } else {
        IDOS->ChangeFilePosition(IDOS, handle, saved, OFFSET_BEGINNING);
    }
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    return result;
}

// Opens without O_CREAT or O_TRUNC: a missing file is an error, and the bytes before length
// survive. A negative length is refused before the file is opened.
extern "C" int truncate(const char *name, off_t length)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail(ctx, EFAULT);
    if (length < 0) return fail(ctx, EINVAL);
    int fd = open(name, O_WRONLY);
    if (fd < 0) return -1;
    int r = ftruncate(fd, length);
    close(fd);
    return r;
}

// One body serves both names, which requires off_t and off64_t to have the same width.
extern "C" int ftruncate64(int fd, off64_t length) __attribute__((alias("ftruncate")));
extern "C" int truncate64(const char *name, off64_t length) __attribute__((alias("truncate")));

extern "C" int isatty(int fd)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    table_guard guard(ctx);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) {
        __set_errno_r(ctx, EBADF);
        return 0;
    }
    if (record->flags & fd_flag::socket) {
        __set_errno_r(ctx, ENOTTY);
        return 0;
    }
    // The flag alone does not prove a terminal, since make_pipe sets it on pipes too; is_terminal
    // decides.
    if (record->flags & fd_flag::interactive) return is_terminal(record) ? 1 : 0;
    return record->handle && IDOS->IsInteractive(IDOS, static_cast<BPTR>(record->handle)) ? 1 : 0;
}

// Returns the error number and leaves errno alone; ttyname turns it into errno.
extern "C" int ttyname_r(int fd, char *buffer, size_t size)
{
    runtime_context *ctx = get_runtime_context();
    table_guard guard(ctx);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return EBADF;
    if ((record->flags & fd_flag::interactive)
            ? !is_terminal(record)
            : (!record->handle || !IDOS->IsInteractive(IDOS, static_cast<BPTR>(record->handle))))
        return ENOTTY;
    const char *name = ctx->unix_paths ? "/CONSOLE" : "CONSOLE:";
    size_t n = strlen(name);
    // Both spellings have eight characters, so nine bytes suffice, the size ttyname passes. A null
    // buffer is also answered with ERANGE.
    if (!buffer || size < n + 1) return ERANGE;
    memcpy(buffer, name, n + 1);
    return 0;
}

// The result lies in the context's buffer, and the next successful call writes over it.
extern "C" char *ttyname(int fd)
{
    runtime_context *ctx = get_runtime_context();
    int r = ttyname_r(fd, ctx->ttyname_buffer, 9);
    if (r != 0) {
        __set_errno_r(ctx, r);
        return nullptr;
    }
    return ctx->ttyname_buffer;
}

extern "C" int getentropy(void *buffer, size_t length)
{
    runtime_context *ctx = get_runtime_context();
    if (length > 256) return fail(ctx, EIO);
    // Comes before the buffer test, so a null buffer is accepted when no bytes are wanted.
    if (length == 0) return 0;
    if (!buffer) return fail(ctx, EFAULT);
    uint8 *p = static_cast<uint8 *>(buffer);
    size_t done = 0;
    // getrandom may deliver fewer bytes than asked, so the loop continues behind those received.
    // An interrupted call is repeated; other errors end it with errno as getrandom left it.
    while (done < length) {
        ssize_t n = getrandom(p + done, length - done, 0);
        if (n < 0) {
            if (__get_errno() == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

extern "C" pid_t getpid(void)
{
    // The null pointer means the calling process, whereas make_pipe asks for the id of
    // ctx->owner_process.
    return static_cast<pid_t>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS));
}

extern "C" pid_t getppid(void)
{
    return static_cast<pid_t>(IDOS->GetPID(IDOS, nullptr, GPID_PARENT));
}
