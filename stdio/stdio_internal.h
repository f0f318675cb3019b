// Internal declarations of standard I/O: the stream flags, the stream table,
// the stream lock, the buffer engine and the byte-level operations that the
// formatted and wide functions share.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdio.h>

#include "../files/files_internal.h"
#include "../ground/lock_word.h"

// Stream flags (FILE.flags); bits 0-1 are the buffer mode.
namespace stream_flag {
constexpr uint32 mode_mask = 0x3;
constexpr uint32 eof = 0x4;
constexpr uint32 readable = 0x8;
constexpr uint32 writable = 0x10;
constexpr uint32 in_use = 0x20;
constexpr uint32 error = 0x40;
constexpr uint32 delete_on_close = 0x80;
constexpr uint32 no_terminator = 0x100;
constexpr uint32 string = 0x200;
constexpr uint32 locked = 0x400;
constexpr uint32 large_file = 0x800;
constexpr uint32 little_endian = 0x1000;
} // namespace stream_flag

// Second flag word (FILE.flags2).
namespace stream_flag2 {
constexpr uint32 conversion_error = 0x1000;
constexpr uint32 wide = 0x2000;
constexpr uint32 oriented = 0x4000; // the orientation is decided (wide or byte)
} // namespace stream_flag2

// Flag words of the standard streams.
constexpr uint32 stream_flags_stdin = 0x129;  // line buffered, readable, in use, no terminator
constexpr uint32 stream_flags_stdout = 0x130; // fully buffered, writable, in use, no terminator
// Standard error is unbuffered, so that what a program writes there is out
// even when it ends without flushing (a crash).
constexpr uint32 stream_flags_stderr = 0x132;

// The buffer of a file stream is this much larger than buffer_alignment;
// setvbuf and setbuf without a size use BUFSIZ.
constexpr uint32 stream_buffer_extra = 81919;
constexpr uint32 stream_default_bufsize = 81920;

static_assert(sizeof(FILE) == 152, "the stream record is 152 bytes");

typedef int64 (*stream_action_hook)(runtime_context *ctx, FILE *stream,
                                    fd_action_message *message);

// ---------------------------------------------------------------------------
// The stream table and the standard streams.
KELTO_EXTERN int32 __find_vacant_stream(runtime_context *ctx);
KELTO_EXTERN int32 __grow_stream_table(runtime_context *ctx, int32 n);
KELTO_EXTERN void __init_stream(FILE *stream, stream_action_hook hook, void *owned_buffer,
                                void *buffer, int64 size, int32 fd, int32 slot, uint32 flags,
                                APTR mutex);
KELTO_EXTERN void __close_all_streams_and_fds(runtime_context *ctx);
KELTO_EXTERN void __init_io_tables(void);
KELTO_EXTERN void __init_standard_streams(void);
KELTO_EXTERN void __free_io_tables(void);

// The stream lock.
KELTO_EXTERN void __stream_lock(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __stream_trylock(runtime_context *ctx, FILE *stream);
KELTO_EXTERN void __stream_unlock(runtime_context *ctx, FILE *stream);

// The buffer engine. Each returns -1 on failure.
KELTO_EXTERN int32 __flush_write_buffer(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __drop_read_buffer(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __fill_read_buffer(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __stream_next_byte(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __stream_start_read(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __stream_start_write(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __putc_buffered(runtime_context *ctx, int32 c, FILE *stream, int32 mode);
KELTO_EXTERN int32 __putc_flush_r(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __fflush_r(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __flush_all_streams(runtime_context *ctx, int32 mode);
// The console of a program started from Workbench: opened before main,
// closed after the destructors.
KELTO_EXTERN int32 __wb_console_init(runtime_context *ctx);
KELTO_EXTERN void __wb_console_exit(void);

// Character operations with an explicit context.
KELTO_EXTERN int32 __fputs_r(runtime_context *ctx, const char *text, FILE *stream);
KELTO_EXTERN int32 __ungetc_r(runtime_context *ctx, int32 c, FILE *stream);
KELTO_EXTERN void __clearerr_r(runtime_context *ctx, FILE *stream);
KELTO_EXTERN int32 __ferror_r(runtime_context *ctx, FILE *stream, int32 lock);

// Wide characters on a stream, the stream lock held by the caller: one
// decoded character or WEOF; a character encoded and written, or WEOF;
// bytes given back to the input in front of what is unread (0 or -1).
KELTO_EXTERN uint32 __fgetwc_r(runtime_context *ctx, FILE *stream);
KELTO_EXTERN uint32 __fputwc_r(runtime_context *ctx, wchar_t wc, FILE *stream);
KELTO_EXTERN int32 __stream_push_back(runtime_context *ctx, FILE *stream, const uint8 *bytes,
                                      uint32 n);

KELTO_EXTERN void *memchr(const void *block, int c, size_t n);
KELTO_EXTERN void *memcpy(void *dst, const void *src, size_t n);
KELTO_EXTERN void *memmove(void *dst, const void *src, size_t n);
KELTO_EXTERN void *memset(void *dst, int c, size_t n);
KELTO_EXTERN size_t strlen(const char *text);
KELTO_EXTERN void *malloc(size_t size);
KELTO_EXTERN void *realloc(void *block, size_t size);
KELTO_EXTERN void free(void *block);

namespace kelto::stdio {

// The stream lock may be taken again by its holder; stream_locked and
// lock_owner describe the outermost hold, and the depth of the holds is
// kept in the record's last reserved word (zero in every fresh record).
inline uint32 lock_depth(const FILE *stream)
{
    uint32 depth;
    __builtin_memcpy(&depth, &stream->reserved3[2], sizeof depth);
    return depth;
}

inline void set_lock_depth(FILE *stream, uint32 depth)
{
    __builtin_memcpy(&stream->reserved3[2], &depth, sizeof depth);
}

// The lock word of a stream with a mutex (ground/lock_word.h) lives in the
// record's first reserved words; the mutex queues the tasks that find the
// stream held.
static_assert(__builtin_offsetof(FILE, reserved1) % 4 == 0, "the lock words are aligned");
static_assert(sizeof(((FILE *)nullptr)->reserved1) >= sizeof(core::lock_word), "they fit");

inline core::lock_word *lock_word_of(FILE *stream)
{
    return reinterpret_cast<core::lock_word *>(stream->reserved1);
}

// The record of the program whose process last called fgetc or fputc on
// the stream (zero in every fresh record; a stream of another program's
// table, or of no table, may hold any record or none). It lives in the
// record's second reserved words; the character calls' straight path
// (stdio/char_io.cc) learns the calling process from it.
inline runtime_context *caller_hint(const FILE *stream)
{
    return __atomic_load_n(reinterpret_cast<runtime_context *const *>(stream->reserved2),
                           __ATOMIC_RELAXED);
}

inline void set_caller_hint(FILE *stream, runtime_context *ctx)
{
    __atomic_store_n(reinterpret_cast<runtime_context **>(stream->reserved2), ctx,
                     __ATOMIC_RELAXED);
}

// __stream_lock, __stream_trylock and __stream_unlock for the calling task
// `task`, inline in the calls of every character: errno changes only when
// the lock cannot be taken, so that a call that succeeds leaves the value
// a program is about to report. The holder may take the lock again; it is
// free for other tasks once it has been given back as often as taken.

// Whether the lock calls may work on the stream: a NULL stream is EFAULT,
// one that is not in use EBADF.
inline bool lockable(runtime_context *ctx, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return false;
    }
    if (!(stream->flags & stream_flag::in_use)) {
        __set_errno_r(ctx, EBADF);
        return false;
    }
    return true;
}

// lock_stream tells whether the caller now holds the lock (taken, or taken
// again by its holder); release_hold gives one such hold back.
inline bool lock_stream(runtime_context *ctx, Task *task, FILE *stream)
{
    if (__builtin_expect(!lockable(ctx, stream), 0)) return false;
    if (!stream->mutex) return false;
    core::lock_word *word = lock_word_of(stream);
    if (core::lock_word_holder(word) != task) core::lock_word_take(word, stream->mutex, task);
    uint32 depth = lock_depth(stream);
    set_lock_depth(stream, depth + 1);
    if (__builtin_expect(depth == 0, 1)) {
        stream->lock_owner = ctx->owner_process;
        stream->flags |= stream_flag::locked;
    }
    return true;
}

inline void release_hold(FILE *stream)
{
    uint32 depth = lock_depth(stream);
    if (__builtin_expect(depth > 1, 0)) {
        set_lock_depth(stream, depth - 1);
        return;
    }
    set_lock_depth(stream, 0);
    stream->lock_owner = nullptr;
    stream->flags &= ~stream_flag::locked;
    core::lock_word_give(lock_word_of(stream));
}

inline int32 trylock_stream(runtime_context *ctx, Task *task, FILE *stream)
{
    if (!lockable(ctx, stream)) return -1;
    if (stream->flags & stream_flag::locked) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    if (!stream->mutex) return 0;
    if (!core::lock_word_try(lock_word_of(stream), task)) return -1;
    set_lock_depth(stream, lock_depth(stream) + 1);
    stream->lock_owner = ctx->owner_process;
    stream->flags |= stream_flag::locked;
    return 0;
}

inline void unlock_stream(runtime_context *ctx, Task *task, FILE *stream)
{
    if (__builtin_expect(!lockable(ctx, stream), 0)) return;
    // A task that does not hold the lock changes nothing.
    if (!stream->mutex || !(stream->flags & stream_flag::locked) ||
        stream->lock_owner != ctx->owner_process ||
        core::lock_word_holder(lock_word_of(stream)) != task)
        return;
    release_hold(stream);
}

// Holds a stream's lock for one scope: the hold it took is given back at
// the end without looking the stream over again.
class stream_guard {
  public:
    stream_guard(runtime_context *ctx, Task *task, FILE *stream)
        : stream_(stream), held_(lock_stream(ctx, task, stream))
    {
    }
    stream_guard(runtime_context *ctx, FILE *stream)
        : stream_guard(ctx, core::calling_task(), stream)
    {
    }
    ~stream_guard()
    {
        if (held_) release_hold(stream_);
    }
    stream_guard(const stream_guard &) = delete;
    stream_guard &operator=(const stream_guard &) = delete;

  private:
    FILE *stream_;
    bool held_;
};

// Takes the stream lock when it is free; a stream that is busy (or not in
// use) is left unlocked and errno as it was. Whether the lock was taken.
bool try_lock_quietly(runtime_context *ctx, Task *task, FILE *stream);
bool try_lock_quietly(runtime_context *ctx, FILE *stream);

// Sends one action through a stream's hook.
int64 send(runtime_context *ctx, FILE *stream, fd_action_message *message);

// Entry i of the caller's stream table, or NULL.
FILE *standard_stream(runtime_context *ctx, int32 index);

// Whether the descriptor under a stream is interactive (read under the
// descriptor's lock).
bool descriptor_interactive(runtime_context *ctx, FILE *stream);

// Direct transfers between a caller's buffer and the stream's descriptor,
// bypassing the stream buffer: the count, or -1 with errno.
int32 descriptor_write(runtime_context *ctx, FILE *stream, const void *data, int32 n);
int32 descriptor_read(runtime_context *ctx, FILE *stream, void *data, int32 n);

// Writes n bytes, offering what a write left over again until all are
// written or the descriptor refuses: 0, or the errno value of the refusal.
// *written counts the bytes the descriptor took. direct: through the
// descriptor's write (as the direct transfers do), else through the
// stream's hook.
int32 write_fully(runtime_context *ctx, FILE *stream, const void *data, uint32 n, uint32 *written,
                  bool direct);

// Writes n bytes through the stream's hook as a flush writes its buffer
// (write_fully): 0, or -1 with stream_error and errno set.
int32 write_out(runtime_context *ctx, FILE *stream, const void *data, uint32 n);

// What fclose does to a stream in use: writes the pending output, sends the
// close action, deletes a temporary file, frees the owned buffer and the
// mutex and zero-fills the record. 0, or EOF with errno.
int32 close_stream(runtime_context *ctx, FILE *stream);

// Clears the error indicators (not end of file, which stays until clearerr
// or a seek) at the start of a read that reports only its own errors.
inline void clear_error_indicators(FILE *stream)
{
    stream->flags &= ~stream_flag::error;
    stream->flags2 &= ~stream_flag2::conversion_error;
}

inline uint32 buffer_mode(const FILE *stream)
{
    return stream->flags & stream_flag::mode_mask;
}

} // namespace kelto::stdio

// The library constructors and destructor of the I/O tables.
KELTO_EXTERN void __stdio_constructor(void);
KELTO_EXTERN void __init_std_descriptors(void);
KELTO_EXTERN void __stdio_destructor(void);
