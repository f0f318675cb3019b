// fcntl, dup and dup2: duplicates are aliases of the descriptor's record;
// record locks go to the lock registry.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>

#include "files_internal.h"

namespace {

using namespace kelto::files;

// The highest number dup2 accepts as fd2, not a count: 64 itself still passes and 65 fails with
// EBADF.
constexpr int32 largest_dup2_target = 64;

// The lowest free slot at or above `from`, growing the table by 10 while
// none is free: the slot or -1 (errno set by the growth).
int32 free_slot_from(runtime_context *ctx, int32 from)
{
    // The caller holds the table lock across this search and the filling of the slot it finds;
    // otherwise another task could take the same slot in between.
    for (;;) {
        for (int32 i = from; i < ctx->descriptor_count; i++) {
            fd_record *r = ctx->descriptors[i];
            if (r && !(r->flags & fd_flag::in_use)) return i;
        }
        int32 count = ctx->descriptor_count;
        // Growth starts from whichever is larger, so a `from` far above the table is reached in
        // one step: with 64 slots and `from` 70 the request is for 80, and the next pass looks at
        // 70 first.
        if (__fd_table_grow(ctx, (from > count ? from : count) + 10) != 0) return -1;
    }
}

// One set-blocking or set-async action: 0, or -1 with errno.
int32 flag_action(runtime_context *ctx, fd_record *record, int32 action, int32 argument)
{
    fd_action_message message{};
    message.action = action;
    message.argument = argument;
    if (send_action(ctx, record, &message) < 0) return fail(ctx, message.error);
    return 0;
}

} // namespace

// The unresolved lookup only proves that fd is open. Commands that work on the file look it up
// again with aliases resolved, so a duplicate reads and changes the flags of its primary record.
extern "C" int fcntl(int fd, int cmd, ...)
{
    runtime_context *ctx = get_runtime_context();
    va_list ap;
    va_start(ap, cmd);
    long arg = va_arg(ap, long);
    va_end(ap);

    fd_record *slot = __fd_lookup_unresolved(ctx, fd);
    if (!slot) return fail(ctx, EBADF);
    __set_errno_r(ctx, 0);
    int result = -1;
    switch (cmd) {
    case F_DUPFD: {
        table_guard guard(ctx);
        fd_record *source = __fd_lookup(ctx, fd);
        if (!source) {
            result = fail(ctx, EBADF);
        } else if (arg < 0) {
            result = fail(ctx, EINVAL);
        } else if (__fd_table_grow(ctx, static_cast<int32>(arg) + 1) == 0) {
            int32 target = free_slot_from(ctx, static_cast<int32>(arg));
            if (target >= 0) {
                __duplicate_descriptor(ctx->descriptors[target], source);
                result = target;
            }
        }
        break;
    }
    case F_GETFD: result = 0; break;
    case F_SETFD: result = arg == FD_CLOEXEC ? 0 : -1; break;
    case F_GETFL: {
        // The access mode the descriptor was opened with and its status flags.
        fd_record *record = __fd_lookup(ctx, fd);
        if (!record) {
            result = fail(ctx, EBADF);
            break;
        }
        record_guard hold(record);
        const uint32 flags = record->flags;
        const uint32 access = flags & (fd_flag::readable | fd_flag::writable);
        // A record with neither access bit set reports O_RDONLY too.
        result = access == (fd_flag::readable | fd_flag::writable) ? O_RDWR
                 : access == fd_flag::writable                     ? O_WRONLY
                                                                   : O_RDONLY;
        if (flags & fd_flag::append) result |= O_APPEND;
        if (flags & fd_flag::nonblocking) result |= O_NONBLOCK;
        break;
    }
    case F_SETFL: {
        fd_record *record = __fd_lookup(ctx, fd);
        if (!record) {
            result = fail(ctx, EBADF);
            break;
        }
        // The hook takes this same lock again for the same task, which only raises its depth. The
        // flag tests, the actions and the flag updates thus happen under one hold.
        record_guard hold(record);
        bool nonblocking = (arg & O_NONBLOCK) != 0, async = (arg & O_ASYNC) != 0;
        // Descriptor 0 only has its flag changed: no action is sent to its hook, and O_ASYNC is
        // ignored.
        if (fd == 0) {
            if (nonblocking) record->flags |= fd_flag::nonblocking;
            else record->flags &= ~fd_flag::nonblocking;
            result = 0;
            break;
        }
        // Sockets skip the handle test because their handle field holds a socket number, for which
        // 0 is not taken as missing.
        if (!(record->flags & fd_flag::socket) && !record->handle) {
            result = fail(ctx, EBADF);
            break;
        }
        result = 0;
        bool now_nonblocking = (record->flags & fd_flag::nonblocking) != 0;
        if (nonblocking != now_nonblocking) {
            // The action's argument means "blocking", the reverse of the flag, so turning
            // O_NONBLOCK on sends 0. The flag follows only after the hook succeeds, which keeps it
            // in step with the handle.
            result = flag_action(ctx, record, fd_action::set_blocking, nonblocking ? 0 : 1);
            if (result == 0) {
                if (nonblocking) record->flags |= fd_flag::nonblocking;
                else record->flags &= ~fd_flag::nonblocking;
            }
        }
        bool now_async = (record->flags & fd_flag::async) != 0;
        // Tried only once the blocking mode is settled. If this part fails, a blocking change made
        // above stays: the AmigaDOS file hook answers set_async with EBADF.
        if (result == 0 && async != now_async) {
            result = flag_action(ctx, record, fd_action::set_async, async ? 1 : 0);
            if (result == 0) {
                if (async) record->flags |= fd_flag::async;
                else record->flags &= ~fd_flag::async;
            }
        }
        break;
    }
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW: {
        // No table or record lock is held here: F_SETLKW may wait for a
        // long time, and other tasks of the program go on meanwhile.
        fd_record *record = __fd_lookup(ctx, fd);
        auto *request = reinterpret_cast<struct flock *>(arg);
        if (!record) {
            result = fail(ctx, EBADF);
        } else if (record->flags & fd_flag::socket) {
            result = fail(ctx, EINVAL);
        } else if (!record->handle || !request ||
                   (record->flags & (fd_flag::directory | fd_flag::path_only))) {
            result = fail(ctx, EBADF);
        } else if (request->l_type < F_RDLCK || request->l_type > F_WRLCK ||
                   request->l_whence < 0 || request->l_whence > 2) {
            result = fail(ctx, EINVAL);
        } else {
            int32 error = 0;
            result = __record_lock(ctx, cmd, request, record, &error);
            if (result < 0) __set_errno_r(ctx, error);
        }
        break;
    }
    default: result = fail(ctx, ENOSYS); break;
    }
    __check_break(ctx);
    return result;
}

extern "C" int dup(int fd)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    table_guard guard(ctx);
    fd_record *source = __fd_lookup(ctx, fd);
    if (!source) return fail(ctx, EBADF);
    int32 target = free_slot_from(ctx, 0);
    if (target < 0) return -1;
    __duplicate_descriptor(ctx->descriptors[target], source);
    return target;
}

extern "C" int dup2(int fd, int fd2)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    table_guard guard(ctx);
    fd_record *source = __fd_lookup(ctx, fd);
    // The unsigned cast also catches negative numbers: -1 becomes 4294967295 and is refused.
    if (!source || static_cast<uint32>(fd2) > largest_dup2_target) return fail(ctx, EBADF);
    // Comes after the source check, so equal numbers still fail with EBADF when fd is not open,
    // and an open descriptor is never closed onto itself.
    if (fd2 == fd) return fd2;
    if (__fd_table_grow(ctx, fd2 + 1) != 0) return -1;
    fd_record *target = ctx->descriptors[fd2];
    if (target->flags & fd_flag::in_use) {
        // The close takes the table lock again, nested in the guard. A failure can still leave fd2
        // closed, since the AmigaDOS file hook frees the slot whatever Close reports.
        if (kelto::files::close_descriptor(ctx, fd2) != 0) return -1;
    }
    // Closing fd2 may have moved the source's object into another record.
    source = __fd_lookup(ctx, fd);
    if (!source) return fail(ctx, EBADF);
    __duplicate_descriptor(ctx->descriptors[fd2], source);
    return fd2;
}
