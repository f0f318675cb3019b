// The stream table: its records and growth, the stream lock, the standard
// streams over descriptors 0 to 2, the library constructors and destructor
// of the I/O tables and the close of every stream and descriptor.
#include <stdlib.h>
#include <unistd.h>

#include "stdio_internal.h"

namespace {

using namespace kelto;

// An all-zero record is what the table treats as vacant, because the in_use flag is clear. The fd
// of 0 in such a record does not mean standard input, so the flags have to be looked at first.
void zero_record(FILE *stream)
{
    __builtin_memset(stream, 0, sizeof *stream);
}

// Frees only what the stream owns. A null owned_buffer means there is nothing to release, even
// when stream->buffer points somewhere. The two allocators must not be mixed, so
// buffer_from_system decides between FreeVec and __free_r.
void free_owned_buffer(runtime_context *ctx, FILE *stream)
{
    if (!stream->owned_buffer) return;
    if (stream->buffer_from_system) IExec->FreeVec(IExec, stream->owned_buffer);
    else __free_r(ctx, stream->owned_buffer);
    // Both fields are reset so that a second call finds nothing to free.
    stream->owned_buffer = nullptr;
    stream->buffer_from_system = 0;
}

// Ends the program, so the constructors need no path for going on with half-built tables.
[[noreturn]] void constructor_failed()
{
    exit(RETURN_FAIL);
}

} // namespace

// ---------------------------------------------------------------------------
// The table.

extern "C" int32 __find_vacant_stream(runtime_context *ctx)
{
    if (!ctx->streams) return -1;
    // The lowest vacant index wins. Nothing is reserved here: the slot stays vacant until its
    // flags are set, so two searches in a row return the same index. On failure errno is left
    // alone.
    for (int32 i = 0; i < ctx->stream_count; i++) {
        FILE *stream = ctx->streams[i];
        if (stream && !(stream->flags & stream_flag::in_use)) return i;
    }
    return -1;
}

// Makes the table n entries long, or ten longer when n is 0: a table of 3 becomes 13. A table that
// is already long enough is left as it is and n comes back, so success is any value that is not
// negative, not just 0.
extern "C" int32 __grow_stream_table(runtime_context *ctx, int32 n)
{
    int32 old_count = ctx->stream_count;
    int32 target = n != 0 ? n : old_count + 10;
    if (old_count >= target) return n;

    FILE **table =
        static_cast<FILE **>(__malloc_r(ctx, sizeof(FILE *) * static_cast<uint32>(target)));
    if (!table) {
        __set_errno_r(ctx, ENOMEM);
        return -1;
    }
    // The new records are made before the old table is touched, so a failure leaves the context as
    // it was. Growing from 3 to 13, the loop fills entries 3 to 12.
    for (int32 i = old_count; i < target; i++) {
        FILE *stream = static_cast<FILE *>(__malloc_r(ctx, sizeof(FILE)));
        if (!stream) {
            // Only records made by this call are freed; entries below old_count have not been
            // filled in yet.
            for (int32 j = old_count; j < i; j++) __free_r(ctx, table[j]);
            __free_r(ctx, table);
            __set_errno_r(ctx, ENOMEM);
            return -1;
        }
        zero_record(stream);
        table[i] = stream;
    }
    // Only the array of pointers is replaced. The records stay where they are, so FILE pointers
    // held by the program remain valid.
    for (int32 i = 0; i < old_count; i++) table[i] = ctx->streams[i];
    if (ctx->streams) __free_r(ctx, ctx->streams);
    ctx->streams = table;
    ctx->stream_count = target;
    return 0;
}

// Overwrites the whole record, so nothing of an earlier stream survives and the read and write
// counts start at 0. owned_buffer is the block to free at close, buffer the memory in use; they
// may be the same. The locked flag is removed from flags, so a new stream never starts out marked
// as locked.
extern "C" void __init_stream(FILE *stream, stream_action_hook hook, void *owned_buffer,
                              void *buffer, int64 size, int32 fd, int32 slot, uint32 flags,
                              APTR mutex)
{
    zero_record(stream);
    stream->owned_buffer = owned_buffer;
    stream->buffer = static_cast<unsigned char *>(buffer);
    stream->buffer_size = size;
    stream->fd = fd;
    stream->slot = slot;
    stream->action_hook = hook;
    stream->mutex = mutex;
    stream->flags = flags & ~stream_flag::locked;
}

// ---------------------------------------------------------------------------
// The stream lock.

extern "C" void __stream_lock(runtime_context *ctx, FILE *stream)
{
    stdio::lock_stream(ctx, core::calling_task(), stream);
}

extern "C" int32 __stream_trylock(runtime_context *ctx, FILE *stream)
{
    return stdio::trylock_stream(ctx, core::calling_task(), stream);
}

extern "C" void __stream_unlock(runtime_context *ctx, FILE *stream)
{
    stdio::unlock_stream(ctx, core::calling_task(), stream);
}

// ---------------------------------------------------------------------------
// Helpers of the stream layer.

bool kelto::stdio::try_lock_quietly(runtime_context *ctx, Task *task, FILE *stream)
{
    // A failed attempt must not show in the program's errno, so the old value is put back.
    int32 saved = ctx->errno_value;
    if (trylock_stream(ctx, task, stream) == 0) return true;
    ctx->errno_value = saved;
    return false;
}

bool kelto::stdio::try_lock_quietly(runtime_context *ctx, FILE *stream)
{
    return try_lock_quietly(ctx, core::calling_task(), stream);
}

// Failures are reported in message->error, not in errno. With no hook the error is EBADF. A caller
// that wants errno set has to copy it, as close_stream does.
int64 kelto::stdio::send(runtime_context *ctx, FILE *stream, fd_action_message *message)
{
    if (!stream->action_hook) {
        message->error = EBADF;
        return -1;
    }
    return stream->action_hook(ctx, stream, message);
}

// Only the upper bound is checked, so index must not be negative. NULL comes back while there is
// no table or it is too short.
FILE *kelto::stdio::standard_stream(runtime_context *ctx, int32 index)
{
    if (!ctx || !ctx->streams || index >= ctx->stream_count) return nullptr;
    return ctx->streams[index];
}

// The flag is read under the record's lock. A stream with no descriptor record counts as not
// interactive.
bool kelto::stdio::descriptor_interactive(runtime_context *ctx, FILE *stream)
{
    fd_record *record = __fd_lookup(ctx, stream->fd);
    if (!record) return false;
    __fd_record_lock(record);
    bool interactive = (record->flags & fd_flag::interactive) != 0;
    __fd_record_unlock(record);
    return interactive;
}

int32 kelto::stdio::descriptor_write(runtime_context *ctx, FILE *stream, const void *data,
                                     int32 n)
{
    return __fd_write(ctx, stream->fd, data, n);
}

// Repeats short writes until all n bytes are out or one attempt fails. With n 1000 and a first
// write of 600, the second offers 400 bytes from data + 600. Returns 0 or an error code, and
// *written is set in both cases, so the caller can tell how much of the data went out. direct
// writes to the descriptor; otherwise the data goes through the stream's hook.
int32 kelto::stdio::write_fully(runtime_context *ctx, FILE *stream, const void *data, uint32 n,
                                uint32 *written, bool direct)
{
    const uint8 *bytes = static_cast<const uint8 *>(data);
    uint32 done = 0;
    int32 error = 0;
    while (done < n) {
        int32 step = static_cast<int32>(n - done);
        int32 result;
        // The two ways report errors in different places: the descriptor in errno, the hook in the
        // message.
        if (direct) {
            result = descriptor_write(ctx, stream, bytes + done, step);
            if (result < 0) error = ctx->errno_value;
        } else {
            fd_action_message message{};
            message.action = fd_action::write;
            message.data = const_cast<uint8 *>(bytes + done);
            message.size = step;
            int64 sent = send(ctx, stream, &message);
            result = sent < 0 ? -1 : static_cast<int32>(sent);
            if (result < 0) error = message.error;
        }
        // A descriptor that takes nothing and names no error takes no more.
        if (result <= 0) {
            if (error == 0) error = EIO;
            break;
        }
        done += static_cast<uint32>(result);
    }
    *written = done;
    return error;
}

int32 kelto::stdio::descriptor_read(runtime_context *, FILE *stream, void *data, int32 n)
{
    return static_cast<int32>(read(stream->fd, data, static_cast<size_t>(n)));
}

// Every step runs even when an earlier one failed, since the stream is gone afterwards in any
// case. EOF tells that the flush or the close failed.
int32 kelto::stdio::close_stream(runtime_context *ctx, FILE *stream)
{
    int32 result = 0;
    // Pending output has to go out while the descriptor is still open.
    if (stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0) result = EOF;
    fd_action_message message{};
    message.action = fd_action::close;
    int64 closed = send(ctx, stream, &message);
    // After a failed flush the close error is not stored over errno, so the first failure is the
    // one reported.
    if (result == 0 && closed < 0) {
        __set_errno_r(ctx, message.error);
        result = EOF;
    }
    if (stream->flags & stream_flag::delete_on_close) {
        // The name was made relative to the directory that was current in tmpfile, and the program
        // may have changed directory since. The old directory is restored before the lock is
        // released, because a lock must not be freed while it is the current directory. The
        // deletion comes after the close, as AmigaDOS refuses to delete a file in use.
        BPTR previous = IDOS->CurrentDir(IDOS, static_cast<BPTR>(stream->temp_dir_lock));
        IDOS->Delete(IDOS, stream->temp_name);
        IDOS->CurrentDir(IDOS, previous);
        IDOS->UnLock(IDOS, static_cast<BPTR>(stream->temp_dir_lock));
        __free_r(ctx, stream->temp_name);
    }
    free_owned_buffer(ctx, stream);
    __delete_mutex(stream->mutex);
    // Clearing the record makes its slot vacant for __find_vacant_stream. The memory of the record
    // stays in the table.
    zero_record(stream);
    return result;
}

// ---------------------------------------------------------------------------
// The standard streams as programs see them. A task served by the shared
// fallback record (which has no stream table) gets NULL.

extern "C" FILE *__get_stdin(void)
{
    return kelto::stdio::standard_stream(get_runtime_context(), 0);
}

extern "C" FILE *__get_stdout(void)
{
    return kelto::stdio::standard_stream(get_runtime_context(), 1);
}

extern "C" FILE *__get_stderr(void)
{
    return kelto::stdio::standard_stream(get_runtime_context(), 2);
}

// ---------------------------------------------------------------------------
// Library constructors and destructor.

// Creates the I/O table lock and makes both tables three entries long.
extern "C" void __init_io_tables(void)
{
    runtime_context *ctx = get_runtime_context();
    if (__io_tables_lock_create(ctx) != 0) constructor_failed();
    // __init_standard_streams uses entries 0 to 2 of both tables without a check, so this
    // constructor must have run before it.
    if (__grow_stream_table(ctx, 3) < 0) constructor_failed();
    if (__fd_table_grow(ctx, 3) != 0) constructor_failed();
}

// Descriptors and streams 0 to 2 over the process's standard handles.
extern "C" void __init_standard_streams(void)
{
    runtime_context *ctx = get_runtime_context();
    uint32 cache_line = 0;
    IExec->GetCPUInfoTags(IExec, GCIT_CacheLineSize, &cache_line, TAG_DONE);
    // The alignment is only ever raised. Since cache_line starts at 0, a query that stores nothing
    // leaves it unchanged.
    if (cache_line > ctx->buffer_alignment) ctx->buffer_alignment = cache_line;

    const BPTR handles[3] = {IDOS->Input(IDOS), IDOS->Output(IDOS), IDOS->ErrorOutput(IDOS)};
    for (int32 i = 0; i < 3; i++) {
        uint32 size = ctx->buffer_alignment + stream_buffer_extra;
        void *buffer = __malloc_r(ctx, size);
        if (!buffer) constructor_failed();
        // Both locks may be taken again by the task that holds them.
        APTR stream_mutex = __create_recursive_mutex();
        fd_lock *fd_lock = __fd_lock_create(ctx);
        if (!stream_mutex || !fd_lock) {
            __delete_mutex(stream_mutex);
            __fd_lock_delete(ctx, fd_lock);
            __free_r(ctx, buffer);
            constructor_failed();
        }
        // The index serves as descriptor number and as stream slot. Output and error output share
        // their descriptor flags and differ only in the stream flags.
        __init_fd(ctx->descriptors[i], __dos_file_action_handler, static_cast<int32>(handles[i]),
                  i == 0 ? fd_flags_stdin : fd_flags_stdout, fd_lock);
        // The buffer is passed as owned too, so closing the stream frees it. buffer_from_system
        // stays 0, which selects __free_r, the match of __malloc_r above.
        __init_stream(ctx->streams[i], __stream_action_forward, buffer, buffer, size, i, i,
                      i == 0   ? stream_flags_stdin
                      : i == 1 ? stream_flags_stdout
                               : stream_flags_stderr,
                      stream_mutex);
    }
}

extern "C" void __free_io_tables(void)
{
    runtime_context *ctx = get_runtime_context();
    // The tables lock is taken inside this call, so it can be deleted only afterwards.
    __close_all_streams_and_fds(ctx);
    __io_tables_lock_delete(ctx);
}

// The names under which the runtime core's constructor and destructor lists
// know these three.
extern "C" void __stdio_constructor(void) __attribute__((alias("__init_io_tables")));
extern "C" void __init_std_descriptors(void) __attribute__((alias("__init_standard_streams")));
extern "C" void __stdio_destructor(void) __attribute__((alias("__free_io_tables")));

// Streams go first, because closing them flushes buffers through descriptors that must still be
// open. The second loop then closes descriptors that are still in use, such as those opened
// without a stream. Those marked keep_open are skipped.
extern "C" void __close_all_streams_and_fds(runtime_context *ctx)
{
    __io_tables_lock(ctx);
    if (ctx->streams) {
        for (int32 i = 0; i < ctx->stream_count; i++) {
            FILE *stream = ctx->streams[i];
            if (!stream) continue;
            if (stream->flags & stream_flag::in_use) {
                fclose(stream);
            }
            // Vacant records go as well: the table is taken down whole.
            __free_r(ctx, stream);
            // The entry is cleared at once so that the table does not point to a freed record
            // while later streams are being closed.
            ctx->streams[i] = nullptr;
        }
        __free_r(ctx, ctx->streams);
        ctx->streams = nullptr;
    }
    ctx->stream_count = 0;
    if (ctx->descriptors) {
        for (int32 i = 0; i < ctx->descriptor_count; i++) {
            fd_record *record = ctx->descriptors[i];
            if (!record || !(record->flags & fd_flag::in_use) ||
                (record->flags & fd_flag::keep_open))
                continue;
            // The hook carries out the deletions that unlink deferred.
            close(i);
            // The record's memory is unlocked before it is given back to the allocator.
            IExec->UnlockMem(IExec, record, sizeof(fd_record));
            __free_r(ctx, record);
            ctx->descriptors[i] = nullptr;
        }
    }
    ctx->descriptor_count = 0;
    __io_tables_unlock(ctx);
}
