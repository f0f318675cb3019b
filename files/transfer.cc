// Reading, writing and positioning descriptors: read, write, readv, writev,
// pread, pwrite and lseek with their 64-bit names.
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "files_internal.h"
#include "../net/net_internal.h"

namespace {

using namespace kelto::files;

// The table lock is held only while a record is looked up, not across the
// transfer: a read that waits (a pipe, a console) must not stop the
// program's other tasks from using their own descriptors. The record's own
// lock serialises the transfers of one descriptor.
using kelto::files::send_action;
using kelto::files::table_guard;

// A vector of 1024 elements is accepted and one of 1025 is refused with EINVAL.
constexpr int32 largest_vector = 1024;

// One read or write action on a record; -1 sets errno from the message. The
// message carries the fields of its action only (and the error word the
// hook answers in).
int32 transfer(runtime_context *ctx, fd_record *record, int32 action, const void *data, int32 n)
{
    fd_action_message message;
    message.action = action;
    // Reads and writes share the one data field, so the const of a write's buffer is cast away
    // here.
    message.data = const_cast<void *>(data);
    message.size = n;
    message.error = 0;
    int64 r = send_action(ctx, record, &message);
    // Only -1 counts as failure. Any other result is a byte count, so a short transfer passes
    // through to the caller unchanged.
    if (r == -1) return fail(ctx, message.error);
    return static_cast<int32>(r);
}

// Swaps the outer bytes and moves inwards: for n = 4 it exchanges 0 with 3 and then 1 with 2. With
// n of 0 or 1 the loop does not run.
void reverse_bytes(uint8 *p, int32 n)
{
    for (int32 i = 0, j = n - 1; i < j; i++, j--) {
        uint8 t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

// Checks a vector and sums its lengths: the total, or -1 with errno.
int32 vector_total(runtime_context *ctx, const iovec *iov, int count)
{
    if (!iov) return fail(ctx, EFAULT);
    if (count < 1 || count > largest_vector) return fail(ctx, EINVAL);
    // The sum is 64 bits wide so that it can pass the 32-bit limit and be noticed: 0x7FFFFFFF plus
    // 1 is seen as too large instead of wrapping to a negative total.
    int64 total = 0;
    for (int i = 0; i < count; i++) {
        // A length above 0x7FFFFFFF turns negative in this cast and is refused below. The callers
        // can therefore cast each length to int32 again without a test.
        int32 length = static_cast<int32>(iov[i].iov_len);
        total += length;
        if (length < 0 || total > 0x7FFFFFFF) return fail(ctx, EINVAL);
    }
    return static_cast<int32>(total);
}

} // namespace

namespace {

// __fd_read for the calling task `task`.
int32 read_descriptor(runtime_context *ctx, Task *task, int32 fd, void *buffer, int32 n)
{
    if (ctx) ctx->errno_value = 0; // __set_errno_r(ctx, 0) in line
    // The buffer is tested before the length, so a null buffer gives EFAULT even when n is 0.
    if (!buffer) return fail(ctx, EFAULT);
    fd_record *record = lookup(ctx, task, fd);
    if (!record) return fail(ctx, EBADF);
    // The guard lasts until the function returns, so the recv below also runs while the record is
    // held.
    record_guard hold(record, task);
    if (!(record->flags & fd_flag::readable)) return fail(ctx, EBADF);
    // Comes after the descriptor tests: a read of no bytes still reports a closed or write-only
    // descriptor with EBADF.
    if (n == 0) return 0;
    if (n < 0) return fail(ctx, EINVAL);
    if (record->flags & fd_flag::socket) {
        return static_cast<int32>(recv(fd, buffer, static_cast<size_t>(n), 0));
    }
    return transfer(ctx, record, fd_action::read, buffer, n);
}

} // namespace

// Delivers the bytes in the order they arrive. The reversal for little_endian records is done in
// read, not here.
extern "C" int32 __fd_read(runtime_context *ctx, int32 fd, void *buffer, int32 n)
{
    return read_descriptor(ctx, kelto::core::calling_task(), fd, buffer, n);
}

extern "C" ssize_t read(int fd, void *buffer, size_t n)
{
    Task *task = kelto::core::calling_task();
    runtime_context *ctx = kelto::core::context_of(task);
    int32 r = read_descriptor(ctx, task, fd, buffer, static_cast<int32>(n));
    // Only a complete value of 2, 4 or 8 bytes is reversed. If 3 of 4 bytes arrive they stay as
    // they are, because a partial value has no meaningful reversed form.
    if (r == static_cast<int32>(n) && (n == 2 || n == 4 || n == 8)) {
        // The record is looked up again because read_descriptor keeps its pointer to itself and
        // has ended its hold by now. It may be gone, hence the null test.
        fd_record *record = lookup(ctx, task, fd);
        if (record && (record->flags & fd_flag::little_endian) &&
            !(record->flags & fd_flag::socket))
            reverse_bytes(static_cast<uint8 *>(buffer), r);
    }
    return r;
}

namespace {

// __fd_write for the calling task `task`.
int32 write_descriptor(runtime_context *ctx, Task *task, int32 fd, const void *buffer, int32 n)
{
    if (!buffer) return fail(ctx, EFAULT);
    fd_record *record = lookup(ctx, task, fd);
    if (!record) return fail(ctx, EBADF);
    record_guard hold(record, task);
    if (!(record->flags & fd_flag::writable)) return fail(ctx, EBADF);
    // As in read_descriptor, a length of 0 succeeds only after the descriptor has proved open and
    // writable.
    if (n == 0) return 0;
    if (n < 0) return fail(ctx, EINVAL);
    if (record->flags & fd_flag::socket) {
        return __send_ctx(ctx, fd, buffer, n, 0);
    }
    int32 r = transfer(ctx, record, fd_action::write, buffer, n);
    // A short write is still returned as its count, with errno set from the DOS error to tell the
    // caller why it stopped. A result of -1 is left out because transfer has already set errno for
    // it.
    if (r != -1 && r != n) __set_errno_r(ctx, __ioerr_to_errno(IDOS->IoErr(IDOS)));
    return r;
}

} // namespace

extern "C" int32 __fd_write(runtime_context *ctx, int32 fd, const void *buffer, int32 n)
{
    return write_descriptor(ctx, kelto::core::calling_task(), fd, buffer, n);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t n)
{
    Task *task = kelto::core::calling_task();
    return write_descriptor(kelto::core::context_of(task), task, fd, buffer,
                            static_cast<int32>(n));
}

extern "C" ssize_t readv(int fd, const struct iovec *iov, int count)
{
    runtime_context *ctx = get_runtime_context();
    // The sum itself is not needed here. The call rejects bad vectors and ensures that the running
    // int32 total below cannot overflow.
    if (vector_total(ctx, iov, count) < 0) return -1;
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    record_guard hold(record);
    int32 total = 0;
    for (int i = 0; i < count; i++) {
        int32 length = static_cast<int32>(iov[i].iov_len);
        int32 filled = 0;
        // Fills one element completely before going on to the next, and a result of 0 ends the
        // whole call. With lengths 4 and 6 and reads that give 3, 1, 5 and 0, the first element is
        // filled, the second gets 5 bytes and the result is 9.
        while (filled < length) {
            int32 r = transfer(ctx, record, fd_action::read,
                               static_cast<uint8 *>(iov[i].iov_base) + filled, length - filled);
            if (r < 0) return -1;
            if (r == 0) return total;
            filled += r;
            total += r;
        }
    }
    return total;
}

extern "C" ssize_t writev(int fd, const struct iovec *iov, int count)
{
    runtime_context *ctx = get_runtime_context();
    int32 total = vector_total(ctx, iov, count);
    if (total < 0) return -1;
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    record_guard hold(record);
    // Elements that are all empty end here, after the descriptor test and before a buffer of size
    // 0 would be requested.
    if (total == 0) return 0;
    // One buffer, so that the vector becomes one write.
    if (uint8 *gathered = static_cast<uint8 *>(__malloc_r(ctx, static_cast<size_t>(total)))) {
        // The offset ends equal to total, since vector_total added up the same lengths.
        int32 at = 0;
        for (int i = 0; i < count; i++) {
            memcpy(gathered + at, iov[i].iov_base, iov[i].iov_len);
            at += static_cast<int32>(iov[i].iov_len);
        }
        int32 r = transfer(ctx, record, fd_action::write, gathered, total);
        __free_r(ctx, gathered);
        return r < 0 ? -1 : r;
    }
    // Reached when there is no memory for the joined buffer: the elements then go out as separate
    // writes under the same hold of the record.
    int32 done = 0;
    for (int i = 0; i < count; i++) {
        if (iov[i].iov_len == 0) continue;
        int32 r = transfer(ctx, record, fd_action::write, iov[i].iov_base,
                           static_cast<int32>(iov[i].iov_len));
        if (r < 0) return -1;
        done += r;
        // Stops at a short element, so that later data does not follow a gap. With lengths 5, 8
        // and 2, if the second write takes 3 bytes, the third is not tried and the result is 8.
        if (r != static_cast<int32>(iov[i].iov_len)) break;
    }
    return done;
}

extern "C" off_t lseek(int fd, off_t offset, int whence)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    // Holds the descriptor until the function returns, so the seek cannot fall in the middle of
    // another transfer that holds the same record.
    descriptor_guard held(ctx, fd);
    fd_record *record = held.record();
    if (!record) return fail(ctx, EBADF);
    // The accepted values 0, 1 and 2 are SEEK_SET, SEEK_CUR and SEEK_END.
    if (whence < 0 || whence > 2) return fail(ctx, EINVAL);
    if (record->flags & fd_flag::socket) return fail(ctx, ESPIPE);
    fd_action_message message;
    message.action = fd_action::seek;
    message.offset = offset;
    message.whence = whence;
    message.error = 0;
    int64 r = send_action(ctx, record, &message);
    if (r < 0) return fail(ctx, message.error);
    // Position 0 is also a valid answer, so here the error reaches the caller through errno while
    // the result stays 0.
    if (r == 0 && message.error) {
        __set_errno_r(ctx, message.error);
        return 0;
    }
    return r;
}

// Both names share one body, which requires off_t and off64_t to have the same width.
extern "C" off64_t lseek64(int fd, off64_t offset, int whence) __attribute__((alias("lseek")));

// A negative offset would rewind to 0 and transfer there: it is refused.
extern "C" ssize_t pread(int fd, void *buffer, size_t n, off_t offset)
{
    if (offset < 0) return fail(get_runtime_context(), EINVAL);
    // Asking for the position also filters out descriptors that cannot seek: a socket fails here
    // with ESPIPE before any data moves.
    off_t saved = lseek(fd, 0, SEEK_CUR);
    if (saved == -1) return -1;
    if (lseek(fd, offset, SEEK_SET) == -1) return -1;
    ssize_t r = read(fd, buffer, n);
    // Runs after a failed read too, so the position is put back either way. Starting at 100, a
    // pread of 8 bytes at 20 moves to 20, reads up to 28 and returns to 100. If the position
    // cannot be restored the result is -1, even when the read succeeded.
    if (lseek(fd, saved, SEEK_SET) == -1) return -1;
    return r;
}

extern "C" ssize_t pwrite(int fd, const void *buffer, size_t n, off_t offset)
{
    // write_descriptor does not clear errno as read_descriptor does, so it is cleared here. A
    // short write can then be told apart by the errno it leaves.
    __set_errno_r(get_runtime_context(), 0);
    if (offset < 0) return fail(get_runtime_context(), EINVAL);
    off_t saved = lseek(fd, 0, SEEK_CUR);
    if (saved == -1) return -1;
    if (lseek(fd, offset, SEEK_SET) == -1) return -1;
    // The result is kept until the old position is restored, as in pread.
    ssize_t r = write(fd, buffer, n);
    if (lseek(fd, saved, SEEK_SET) == -1) return -1;
    return r;
}

extern "C" ssize_t pread64(int fd, void *buffer, size_t n, off64_t offset)
    __attribute__((alias("pread")));
extern "C" ssize_t pwrite64(int fd, const void *buffer, size_t n, off64_t offset)
    __attribute__((alias("pwrite")));
