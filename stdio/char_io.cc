// Character, line and block input and output on streams: fgetc and its
// wrappers with the unlocked fast paths, fgets, gets, getdelim, getline,
// fputc and its wrappers, fputs, puts, fread, fwrite, ungetc and the status
// functions feof, ferror and clearerr.
#include "stdio_internal.h"

namespace {

using namespace kelto;
using kelto::stdio::buffer_mode;

constexpr uint32 readable_in_use = stream_flag::in_use | stream_flag::readable;
constexpr uint32 writable_in_use = stream_flag::in_use | stream_flag::writable;

void set_error(runtime_context *ctx, FILE *stream, int32 error)
{
    stream->flags |= stream_flag::error;
    __set_errno_r(ctx, error);
}

int64 unread_bytes(const FILE *stream)
{
    return stream->read_position < stream->read_count ? stream->read_count - stream->read_position
                                                      : 0;
}

// fgetc with the caller's context, the stream lock held by the caller.
__attribute__((noinline)) int32 get_byte(runtime_context *ctx, FILE *stream)
{
    if ((stream->flags & readable_in_use) != readable_in_use) {
        set_error(ctx, stream, EBADF);
        return EOF;
    }
    if (stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0) return EOF;
    if (unread_bytes(stream) == 0) {
        // End of file stays until clearerr or a seek, also when the file
        // has grown since.
        if (stream->flags & stream_flag::eof) return EOF;
        if (__fill_read_buffer(ctx, stream) != 0) return EOF;
        if (stream->read_count == 0) {
            stream->flags |= stream_flag::eof;
            return EOF;
        }
    }
    return stream->buffer[stream->read_position++];
}

// A byte already in the buffer of a stream with no pending output.
inline bool byte_buffered(const FILE *stream)
{
    return (stream->flags & readable_in_use) == readable_in_use && stream->write_count == 0 &&
           stream->read_position < stream->read_count;
}

// Room in the buffer of a buffered stream that holds no unread input.
inline bool room_buffered(const FILE *stream)
{
    uint32 flags = stream->flags;
    return (flags & writable_in_use) == writable_in_use &&
           (flags & stream_flag::mode_mask) != _IONBF && stream->read_count == 0 &&
           stream->write_count < stream->buffer_size;
}

// The counters of a buffer are below 2^32 (buffer sizes are 32-bit): the
// fast paths test and advance their low words with one comparison and
// leave every other case, whatever the counters hold, to the general path.
inline uint32 high_word(int64 v)
{
    return static_cast<uint32>(static_cast<uint64>(v) >> 32);
}

// The straight paths test many conditions; each helper gives 0 when its
// condition holds, so that the paths join them into one test.
inline uint32 unless(bool condition)
{
    return static_cast<uint32>(!condition);
}

// 0 when byte_buffered holds, for the fast paths: the flags, the pending
// output and the high words in one test, and one comparison of the low
// words.
inline uint32 unless_byte(const FILE *stream)
{
    uint32 off = ((stream->flags & readable_in_use) ^ readable_in_use) |
                 high_word(stream->write_count) | static_cast<uint32>(stream->write_count) |
                 high_word(stream->read_position) | high_word(stream->read_count);
    return off | unless(static_cast<uint32>(stream->read_position) <
                        static_cast<uint32>(stream->read_count));
}

inline bool byte_at_hand(const FILE *stream)
{
    return unless_byte(stream) == 0;
}

// 0 when room_buffered holds but for the buffer mode, in the same way.
inline uint32 unless_room_in_any_mode(const FILE *stream)
{
    uint32 off = ((stream->flags & writable_in_use) ^ writable_in_use) |
                 high_word(stream->read_count) | static_cast<uint32>(stream->read_count) |
                 high_word(stream->write_count) | high_word(stream->buffer_size);
    return off | unless(static_cast<uint32>(stream->write_count) <
                        static_cast<uint32>(stream->buffer_size));
}

// room_buffered for the fast path.
inline bool room_at_hand(const FILE *stream)
{
    return unless_room_in_any_mode(stream) == 0 &&
           (stream->flags & stream_flag::mode_mask) != _IONBF;
}

// fgetc for the calling task `task` and its record, every case: the break
// check, the lock (also one this task holds already), the engine.
__attribute__((noinline)) int32 fgetc_r(runtime_context *ctx, Task *task, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return EOF;
    }
    core::check_break(ctx, task);
    stdio::stream_guard guard(ctx, task, stream);
    if (__builtin_expect(byte_buffered(stream), 1)) return stream->buffer[stream->read_position++];
    return get_byte(ctx, stream);
}

int32 fgetc_r(runtime_context *ctx, FILE *stream)
{
    return fgetc_r(ctx, core::calling_task(), stream);
}

// The rest of a call that found the lock free and took it for itself: the
// hold is counted (the engine may take the lock again) and given back.
__attribute__((noinline)) int32 get_byte_and_release(runtime_context *ctx, FILE *stream)
{
    stdio::set_lock_depth(stream, 1);
    int32 c = get_byte(ctx, stream);
    stdio::release_hold(stream);
    return c;
}

// Takes the free lock of a stream in use for one call that makes no other
// call while it holds it, so that the depth of the holds stays 0 until the
// call needs the engine. False (nothing taken) when the stream is not in
// use, has no mutex, or its lock is held (also by this task): the general
// path then decides.
// `alone` as lock_words_alone tells for the task.
inline __attribute__((always_inline)) bool take_for_call(runtime_context *ctx, Task *task,
                                                         FILE *stream, bool alone)
{
    if (__builtin_expect(!(stream->flags & stream_flag::in_use) || !stream->mutex, 0)) return false;
    core::lock_word *word = stdio::lock_word_of(stream);
    if (__builtin_expect(core::lock_word_holder(word) == task ||
                             !core::lock_word_try(word, task, alone),
                         0))
        return false;
    stream->lock_owner = ctx->owner_process;
    stream->flags |= stream_flag::locked;
    return true;
}

// Gives back a hold of take_for_call that the depth does not count.
inline __attribute__((always_inline)) void give_for_call(FILE *stream, bool alone)
{
    stream->lock_owner = nullptr;
    stream->flags &= ~stream_flag::locked;
    core::lock_word_give(stdio::lock_word_of(stream), alone);
}

// The calling task and its record, found once for a call, and whether the
// task is the only one that can reach the record's locks (lock_words_alone).
struct caller {
    Task *task;
    runtime_context *ctx;
    bool alone;
};

inline __attribute__((always_inline)) caller find_caller()
{
    Task *task = core::calling_task();
    runtime_context *own = __own_context_of(task);
    if (__builtin_expect(own != nullptr, 1))
        return {task, own, __atomic_load_n(&own->other_tasks, __ATOMIC_RELAXED) == 0};
    return {task, __shared_runtime_context(), false};
}

// 0 when `owner`, the owner of `ctx`, is the caller, `ctx` is its own
// record and no other task can reach the record; another task, another
// record, or other tasks then ask exec for the caller. Each task runs on a
// stack of its own whose bounds its task record gives, so the owner is the
// caller exactly when the stack pointer lies within the owner's stack (a
// program that runs on a stack of its own making is not recognised and
// asks exec).
inline __attribute__((always_inline)) uint32 unless_owner_calls_alone(runtime_context *ctx,
                                                                      Process *owner)
{
    uintptr sp;
    asm("mr %0,1" : "=r"(sp));
    uintptr lower = reinterpret_cast<uintptr>(owner->task.sp_lower);
    uintptr upper = reinterpret_cast<uintptr>(owner->task.sp_upper);
    return __atomic_load_n(&ctx->other_tasks, __ATOMIC_RELAXED) |
           (reinterpret_cast<uintptr>(owner->library_context) ^ reinterpret_cast<uintptr>(ctx)) |
           unless(sp - lower < upper - lower);
}

// 0 when `byte` can be stored in the buffer and no more is to be done:
// room_at_hand, and not a newline on a line-buffered stream. Bit 2 * mode
// + (byte is a newline) of 0xF8 is set for each buffer mode and byte that
// leave the buffer at once (a newline in mode 1; every byte in mode 2; the
// unused mode 3).
inline uint32 unless_room(const FILE *stream, uint8 byte)
{
    uint32 mode = stream->flags & stream_flag::mode_mask;
    return unless_room_in_any_mode(stream) | ((0xF8u >> (mode * 2 + (byte == '\n'))) & 1);
}

// 0 unless a break of the record waits for the task (core::break_pending).
inline uint32 unless_no_break(const runtime_context *ctx, const Task *task)
{
    uint32 on = -static_cast<uint32>(ctx->break_checks_enabled != 0);
    return __atomic_load_n(&task->sig_recvd, __ATOMIC_RELAXED) & ctx->break_signal_mask & on;
}

// fgetc on its common path: no break, a free lock, a byte in the buffer.
// Every other case goes the general way with what it was given.
inline __attribute__((always_inline)) int32 fgetc_fast(const caller &who, FILE *stream)
{
    runtime_context *ctx = who.ctx;
    Task *task = who.task;
    if (__builtin_expect(!stream, 0)) return fgetc_r(ctx, task, stream);
    // Break checks are on in a program (the common case): that test stays
    // on the straight path, a break waiting goes the general way.
    if (__builtin_expect(ctx->break_checks_enabled != 0, 1) && core::break_pending(ctx, task))
        return fgetc_r(ctx, task, stream);
    if (__builtin_expect(!take_for_call(ctx, task, stream, who.alone), 0))
        return fgetc_r(ctx, task, stream);
    if (__builtin_expect(!byte_at_hand(stream), 0)) return get_byte_and_release(ctx, stream);
    uint32 at = static_cast<uint32>(stream->read_position);
    int32 c = stream->buffer[at];
    stream->read_position = at + 1;
    give_for_call(stream, who.alone);
    return c;
}

// fgetc and getc after asking exec for the caller; the stream learns the
// record of its program's process (caller_hint) for the next call.
__attribute__((noinline)) int32 fgetc_asking(FILE *stream)
{
    caller who = find_caller();
    if (stream && who.alone && (stream->flags & stream_flag::in_use))
        stdio::set_caller_hint(stream, who.ctx);
    return fgetc_fast(who, stream);
}

// fgetc on its straightest path: the stream's program's process calls, it
// is the only task of its record, no break waits, the lock is free and a
// byte is in the buffer. Nothing is asked of exec: the lock is taken and
// given back with plain stores (lock_words_alone). Every other case asks.
inline __attribute__((always_inline)) int32 fgetc_entry(FILE *stream)
{
    runtime_context *ctx = __builtin_expect(stream != nullptr, 1) ? stdio::caller_hint(stream)
                                                                   : nullptr;
    if (__builtin_expect(ctx != nullptr, 1)) {
        // A record gets into a stream's hint only while it is its owner's
        // own, so it has an owner.
        Process *owner = ctx->owner_process;
        Task *task = &owner->task;
        core::lock_word *word = stdio::lock_word_of(stream);
        // The caller's tests are joined first, so that the path needs no
        // registers beyond the volatile ones (and no frame).
        uint32 off = unless_owner_calls_alone(ctx, owner) | unless_no_break(ctx, task);
        asm("" : "+r"(off));
        if (__builtin_expect((off | unless_byte(stream) | core::lock_word_state(word)) == 0, 1)) {
            // The lock is free and no other task can see it: taken and
            // given back with plain stores.
            core::lock_word_take_found_free(word, task);
            uint32 at = static_cast<uint32>(stream->read_position);
            int32 c = stream->buffer[at];
            stream->read_position = at + 1;
            core::lock_word_give(word, true);
            return c;
        }
    }
    return fgetc_asking(stream);
}

// fputc with the caller's context, the stream lock held by the caller.
__attribute__((noinline)) int32 put_byte(runtime_context *ctx, int32 c, FILE *stream)
{
    if ((stream->flags & writable_in_use) != writable_in_use) {
        set_error(ctx, stream, EBADF);
        return EOF;
    }
    if (__drop_read_buffer(ctx, stream) != 0) return EOF;
    return __putc_buffered(ctx, c, stream, static_cast<int32>(buffer_mode(stream)));
}

// Stores a byte in a stream that has room for it (room_buffered); a newline
// on a line-buffered stream then writes the buffer.
inline __attribute__((always_inline)) int32 store_byte(runtime_context *ctx, int32 c, FILE *stream)
{
    uint8 byte = static_cast<uint8>(c);
    stream->buffer[stream->write_count++] = byte;
    if (buffer_mode(stream) == _IOLBF && byte == '\n' && __flush_write_buffer(ctx, stream) != 0)
        return EOF;
    return byte;
}

// fputc for the calling task `task` and its record, every case.
__attribute__((noinline)) int32 fputc_r(runtime_context *ctx, Task *task, int32 c, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return EOF;
    }
    stdio::stream_guard guard(ctx, task, stream);
    if (__builtin_expect(room_buffered(stream), 1)) return store_byte(ctx, c, stream);
    return put_byte(ctx, c, stream);
}

// The rest of an fputc that took the free lock for itself (as
// get_byte_and_release): the byte goes through the engine, or it is stored
// and the line written.
__attribute__((noinline)) int32 put_byte_and_release(runtime_context *ctx, int32 c, FILE *stream,
                                                     bool stored)
{
    stdio::set_lock_depth(stream, 1);
    int32 result;
    if (stored) result = __flush_write_buffer(ctx, stream) != 0 ? EOF : static_cast<uint8>(c);
    else result = put_byte(ctx, c, stream);
    stdio::release_hold(stream);
    return result;
}

// fputc on its common path: a free lock and room in the buffer.
inline __attribute__((always_inline)) int32 fputc_fast(const caller &who, int32 c, FILE *stream)
{
    runtime_context *ctx = who.ctx;
    Task *task = who.task;
    if (__builtin_expect(!stream, 0)) return fputc_r(ctx, task, c, stream);
    if (__builtin_expect(!take_for_call(ctx, task, stream, who.alone), 0))
        return fputc_r(ctx, task, c, stream);
    if (__builtin_expect(!room_at_hand(stream), 0))
        return put_byte_and_release(ctx, c, stream, false);
    uint8 byte = static_cast<uint8>(c);
    uint32 at = static_cast<uint32>(stream->write_count);
    stream->buffer[at] = byte;
    stream->write_count = at + 1;
    if (__builtin_expect(byte == '\n', 0) && buffer_mode(stream) == _IOLBF)
        return put_byte_and_release(ctx, c, stream, true);
    give_for_call(stream, who.alone);
    return byte;
}

// fputc and putc after asking exec for the caller (as fgetc_asking).
__attribute__((noinline)) int32 fputc_asking(int32 c, FILE *stream)
{
    caller who = find_caller();
    if (stream && who.alone && (stream->flags & stream_flag::in_use))
        stdio::set_caller_hint(stream, who.ctx);
    return fputc_fast(who, c, stream);
}

// fputc on its straightest path (as fgetc_entry): room in the buffer, and
// no line to write.
inline __attribute__((always_inline)) int32 fputc_entry(int32 c, FILE *stream)
{
    runtime_context *ctx = __builtin_expect(stream != nullptr, 1) ? stdio::caller_hint(stream)
                                                                   : nullptr;
    if (__builtin_expect(ctx != nullptr, 1)) {
        // A record gets into a stream's hint only while it is its owner's
        // own, so it has an owner.
        Process *owner = ctx->owner_process;
        uint8 byte = static_cast<uint8>(c);
        core::lock_word *word = stdio::lock_word_of(stream);
        uint32 off = unless_owner_calls_alone(ctx, owner) | core::lock_word_state(word);
        asm("" : "+r"(off));
        if (__builtin_expect((off | unless_room(stream, byte)) == 0, 1)) {
            core::lock_word_take_found_free(word, &owner->task);
            uint32 at = static_cast<uint32>(stream->write_count);
            stream->buffer[at] = byte;
            stream->write_count = at + 1;
            core::lock_word_give(word, true);
            return byte;
        }
    }
    return fputc_asking(c, stream);
}

// ---------------------------------------------------------------------------
// Buffered output of a run of bytes, shared by fputs and fwrite.

enum class write_failure { none, direct, buffer, single_byte };

// Full buffering: the run is copied into the buffer, which is written each
// time it fills; a run at least a buffer long meets an empty buffer and goes
// to the descriptor directly. *taken counts the bytes the stream accepted.
write_failure write_full(runtime_context *ctx, FILE *stream, const uint8 *data, uint32 n,
                         uint32 *taken)
{
    uint32 done = 0;
    while (done < n) {
        uint32 rest = n - done;
        if (stream->write_count == 0 && rest >= stream->buffer_size) {
            uint32 written;
            int32 error = stdio::write_fully(ctx, stream, data + done, rest, &written, true);
            done += written;
            if (error != 0) {
                set_error(ctx, stream, error);
                *taken = done;
                return write_failure::direct;
            }
            break;
        }
        int64 room = stream->buffer_size - stream->write_count;
        if (room > 0) {
            uint32 k = rest < room ? rest : static_cast<uint32>(room);
            memcpy(stream->buffer + stream->write_count, data + done, k);
            stream->write_count += k;
            done += k;
            if (stream->write_count == stream->buffer_size && __flush_write_buffer(ctx, stream) != 0) {
                *taken = done;
                return write_failure::buffer;
            }
        } else {
            if (__putc_buffered(ctx, data[done], stream, _IOFBF) < 0) {
                *taken = done;
                return write_failure::single_byte;
            }
            done++;
        }
    }
    *taken = done;
    return write_failure::none;
}

// Line buffering (and unbuffered consoles): each piece up to and including
// a newline is copied and written; longer pieces are written as the buffer
// fills.
write_failure write_lines(runtime_context *ctx, FILE *stream, const uint8 *data, uint32 n,
                          uint32 *taken)
{
    uint32 done = 0;
    while (done < n) {
        int64 room = stream->buffer_size - stream->write_count;
        if (room <= 0) {
            if (__putc_buffered(ctx, data[done], stream, _IOLBF) < 0) {
                *taken = done;
                return write_failure::single_byte;
            }
            done++;
            continue;
        }
        uint32 rest = n - done;
        uint32 k = rest < room ? rest : static_cast<uint32>(room);
        const uint8 *newline = static_cast<const uint8 *>(memchr(data + done, '\n', k));
        if (newline) k = static_cast<uint32>(newline - (data + done)) + 1;
        memcpy(stream->buffer + stream->write_count, data + done, k);
        stream->write_count += k;
        done += k;
        if ((newline || stream->write_count == stream->buffer_size) &&
            __flush_write_buffer(ctx, stream) != 0) {
            *taken = done;
            return write_failure::buffer;
        }
    }
    *taken = done;
    return write_failure::none;
}

// The fgets/gets loop: copies bytes of the stream into out until a newline
// (kept or dropped), until limit bytes are stored, or until the input ends.
// Returns the number of bytes stored; *ended tells whether the input ended.
uint32 read_line(runtime_context *ctx, FILE *stream, char *out, uint32 limit, bool keep_newline,
                 bool *ended)
{
    uint32 stored = 0;
    *ended = false;
    while (stored < limit) {
        int64 available = unread_bytes(stream);
        if (available > 0) {
            uint32 want = limit - stored;
            uint32 k = want < available ? want : static_cast<uint32>(available);
            const uint8 *start = stream->buffer + stream->read_position;
            const uint8 *newline = static_cast<const uint8 *>(memchr(start, '\n', k));
            if (newline) {
                uint32 line = static_cast<uint32>(newline - start) + 1;
                uint32 copy = keep_newline ? line : line - 1;
                memcpy(out + stored, start, copy);
                stored += copy;
                stream->read_position += line;
                return stored;
            }
            memcpy(out + stored, start, k);
            stored += k;
            stream->read_position += k;
            continue;
        }
        int32 c = __stream_next_byte(ctx, stream);
        if (c < 0) {
            *ended = true;
            return stored;
        }
        if (c == '\n') {
            if (keep_newline) out[stored++] = '\n';
            return stored;
        }
        out[stored++] = static_cast<char>(c);
    }
    return stored;
}

void reverse_bytes(uint8 *p, uint32 n)
{
    for (uint32 i = 0, j = n - 1; i < j; i++, j--) {
        uint8 t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Input of characters.

extern "C" int fgetc(FILE *stream)
{
    return fgetc_entry(stream);
}

extern "C" int getc(FILE *stream)
{
    return fgetc_entry(stream);
}

extern "C" int getchar(void)
{
    caller who = find_caller();
    return fgetc_fast(who, stdio::standard_stream(who.ctx, 0));
}

namespace {

// The fast path of the unlocked readers: a byte already in the buffer.
int32 get_unlocked(runtime_context *ctx, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return EOF;
    }
    constexpr uint32 state = stream_flag::in_use | stream_flag::readable | stream_flag::eof;
    if ((stream->flags & state) == readable_in_use && buffer_mode(stream) != _IONBF &&
        unread_bytes(stream) > 0)
        return stream->buffer[stream->read_position++];
    return fgetc_r(ctx, stream);
}

// The fast path of the unlocked writers: room in the buffer. Unread input
// must be given back before a byte goes into the buffer, so a stream that
// holds some takes the full path.
int32 put_unlocked(runtime_context *ctx, int32 c, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return EOF;
    }
    if ((stream->flags & writable_in_use) == writable_in_use && buffer_mode(stream) != _IONBF &&
        stream->read_count == 0 && stream->write_count < stream->buffer_size) {
        uint8 byte = static_cast<uint8>(c);
        stream->buffer[stream->write_count++] = byte;
        if (buffer_mode(stream) == _IOLBF && byte == '\n') return __putc_flush_r(ctx, stream);
        return byte;
    }
    return fputc_r(ctx, core::calling_task(), c, stream);
}

} // namespace

extern "C" int(getc_unlocked)(FILE *stream)
{
    return get_unlocked(get_runtime_context(), stream);
}

extern "C" int(getchar_unlocked)(void)
{
    runtime_context *ctx = get_runtime_context();
    return get_unlocked(ctx, stdio::standard_stream(ctx, 0));
}

extern "C" int(putc_unlocked)(int c, FILE *stream)
{
    return put_unlocked(get_runtime_context(), c, stream);
}

extern "C" int(putchar_unlocked)(int c)
{
    runtime_context *ctx = get_runtime_context();
    return put_unlocked(ctx, c, stdio::standard_stream(ctx, 1));
}

// ---------------------------------------------------------------------------
// Input of lines.

extern "C" char *fgets(char *buffer, int n, FILE *stream)
{
    Task *task = core::calling_task();
    runtime_context *ctx = core::context_of(task);
    if (!buffer || !stream) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    if (n <= 0) return nullptr;
    core::check_break(ctx, task);
    stdio::stream_guard guard(ctx, task, stream);
    if (__stream_start_read(ctx, stream) != 0) return nullptr;
    stdio::clear_error_indicators(stream);
    if (n == 1) {
        buffer[0] = '\0';
        return buffer;
    }
    bool ended;
    uint32 stored = read_line(ctx, stream, buffer, static_cast<uint32>(n - 1), true, &ended);
    buffer[stored] = '\0';
    if (ended && ((stream->flags & stream_flag::error) || stored == 0)) return nullptr;
    return buffer;
}

extern "C" char *gets(char *buffer)
{
    Task *task = core::calling_task();
    runtime_context *ctx = core::context_of(task);
    FILE *stream = stdio::standard_stream(ctx, 0);
    if (!buffer || !stream) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    core::check_break(ctx, task);
    stdio::stream_guard guard(ctx, task, stream);
    if (__stream_start_read(ctx, stream) != 0) return nullptr;
    stdio::clear_error_indicators(stream);
    bool ended;
    uint32 stored = read_line(ctx, stream, buffer, 0xFFFFFFFFu, false, &ended);
    buffer[stored] = '\0';
    if (ended && ((stream->flags & stream_flag::error) || stored == 0)) return nullptr;
    return buffer;
}

extern "C" ssize_t getdelim(char **line, size_t *capacity, int delimiter, FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!line || !capacity) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    char *buffer = *line;
    size_t size = buffer ? *capacity : 0;
    size_t count = 0;
    // Makes room for n more bytes: the capacity doubles (from 256) while at
    // most 2 bytes would be left beyond the last of them, one resize per
    // doubling, as a byte-by-byte loop would grow it.
    auto reserve = [&](size_t n) -> bool {
        while (size <= count + n + 1) {
            if (size > 0x7FFFFFFFu / 2) {
                __set_errno_r(ctx, ENOMEM);
                return false;
            }
            size_t grown = size ? size * 2 : 256;
            char *resized = static_cast<char *>(realloc(buffer, grown));
            if (!resized) return false;
            buffer = resized;
            size = grown;
            *line = buffer;
            *capacity = size;
        }
        return true;
    };
    if (!stream) {
        if (!reserve(1)) return -1;
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // One hold of the lock for the line; whole runs of buffered bytes are
    // searched and copied at once.
    stdio::stream_guard guard(ctx, stream);
    uint8 wanted = static_cast<uint8>(delimiter);
    for (;;) {
        if (unread_bytes(stream) == 0) {
            if (!reserve(1)) return -1;
            int32 c = fgetc_r(ctx, stream);
            if (c == EOF) {
                if (count == 0 || (stream->flags & stream_flag::error)) return -1;
                break;
            }
            buffer[count++] = static_cast<char>(c);
            if (c == wanted) break;
            continue;
        }
        const uint8 *start = stream->buffer + stream->read_position;
        uint32 available = static_cast<uint32>(unread_bytes(stream));
        const uint8 *found = static_cast<const uint8 *>(memchr(start, wanted, available));
        uint32 k = found ? static_cast<uint32>(found - start) + 1 : available;
        if (!reserve(k)) return -1;
        memcpy(buffer + count, start, k);
        count += k;
        stream->read_position += k;
        if (found) break;
    }
    buffer[count] = '\0';
    return static_cast<ssize_t>(count);
}

extern "C" ssize_t getline(char **line, size_t *capacity, FILE *stream)
{
    return getdelim(line, capacity, '\n', stream);
}

// ---------------------------------------------------------------------------
// Output of characters and strings.

extern "C" int fputc(int c, FILE *stream)
{
    return fputc_entry(c, stream);
}

extern "C" int putc(int c, FILE *stream)
{
    return fputc_entry(c, stream);
}

extern "C" int putchar(int c)
{
    caller who = find_caller();
    return fputc_fast(who, c, stdio::standard_stream(who.ctx, 1));
}

namespace {

// fputs for the calling task `task` and its record.
int32 fputs_r(runtime_context *ctx, Task *task, const char *text, FILE *stream)
{
    if (!text || !stream) {
        __set_errno_r(ctx, EFAULT);
        return EOF;
    }
    stdio::stream_guard guard(ctx, task, stream);
    if (__stream_start_write(ctx, stream) != 0) return EOF;
    uint32 length = static_cast<uint32>(strlen(text));
    const uint8 *data = reinterpret_cast<const uint8 *>(text);
    uint32 mode = buffer_mode(stream);
    if (length > 0) {
        bool interactive = mode == _IONBF && stdio::descriptor_interactive(ctx, stream);
        uint32 taken;
        if (mode == _IONBF && !interactive) {
            int32 error = stdio::write_fully(ctx, stream, data, length, &taken, true);
            if (error != 0) {
                set_error(ctx, stream, error);
                return EOF;
            }
        } else if (mode == _IOFBF) {
            if (write_full(ctx, stream, data, length, &taken) != write_failure::none) return EOF;
        } else if (write_lines(ctx, stream, data, length, &taken) != write_failure::none) {
            return EOF;
        }
    }
    if (mode == _IONBF && stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0)
        return EOF;
    return 0;
}

} // namespace

extern "C" int32 __fputs_r(runtime_context *ctx, const char *text, FILE *stream)
{
    return fputs_r(ctx, core::calling_task(), text, stream);
}

extern "C" int fputs(const char *text, FILE *stream)
{
    Task *task = core::calling_task();
    return fputs_r(core::context_of(task), task, text, stream);
}

extern "C" int puts(const char *text)
{
    runtime_context *ctx = get_runtime_context();
    FILE *stream = stdio::standard_stream(ctx, 1);
    if (!text || !stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    int32 mode = static_cast<int32>(buffer_mode(stream));
    if (mode == _IONBF && stdio::descriptor_interactive(ctx, stream)) mode = _IOLBF;
    {
        stdio::stream_guard guard(ctx, stream);
        if (__stream_start_write(ctx, stream) != 0) return -1;
    }
    for (const char *p = text;; p++) {
        uint8 byte = *p ? static_cast<uint8>(*p) : '\n';
        if (stream->write_count < stream->buffer_size) {
            stream->buffer[stream->write_count++] = byte;
            if (mode == _IOLBF && byte == '\n' && __putc_flush_r(ctx, stream) < 0) return -1;
        } else if (__putc_buffered(ctx, byte, stream, mode) < 0) {
            // __putc_buffered writes a line-buffered newline itself.
            return -1;
        }
        if (!*p) break;
    }
    if (buffer_mode(stream) == _IONBF && stream->write_count != 0 &&
        __flush_write_buffer(ctx, stream) != 0)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Blocks.

extern "C" size_t fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    Task *task = core::calling_task();
    runtime_context *ctx = core::context_of(task);
    if (!buffer || !stream) {
        __set_errno_r(ctx, EFAULT);
        return 0;
    }
    core::check_break(ctx, task);
    bool locked = stdio::try_lock_quietly(ctx, task, stream);
    uint32 delivered = 0;
    bool run = true;
    if ((stream->flags & readable_in_use) != readable_in_use) {
        set_error(ctx, stream, EBADF);
        run = false;
    }
    uint64 total = static_cast<uint64>(size) * count;
    if (run && (size == 0 || count == 0 || total > 0xFFFFFFFFu)) run = false;
    if (run && __stream_start_read(ctx, stream) != 0) run = false;

    uint8 *out = static_cast<uint8 *>(buffer);
    bool transferred = run;
    uint32 want = static_cast<uint32>(total);
    // Reads straight into the caller's buffer until it is full, the input
    // ends (end of file) or fails (the error flag), as byte after byte
    // would.
    auto read_direct = [&]() {
        while (delivered < want) {
            int32 n = stdio::descriptor_read(ctx, stream, out + delivered,
                                             static_cast<int32>(want - delivered));
            if (n == -1) {
                stream->flags |= stream_flag::error;
                return;
            }
            if (n == 0) {
                stream->flags |= stream_flag::eof;
                return;
            }
            delivered += static_cast<uint32>(n);
        }
    };
    // End of file stays until clearerr or a seek.
    if (run && (stream->flags & stream_flag::eof) && unread_bytes(stream) == 0) {
        // nothing more is read
    } else if (run && buffer_mode(stream) == _IONBF) {
        // What was given back with ungetc comes first.
        int64 available = unread_bytes(stream);
        if (available > 0) {
            uint32 k = want < available ? want : static_cast<uint32>(available);
            memcpy(out, stream->buffer + stream->read_position, k);
            stream->read_position += k;
            delivered = k;
        }
        read_direct();
    } else if (run) {
        while (delivered < want) {
            uint32 rest = want - delivered;
            if (stream->read_count == 0 && rest >= stream->buffer_size) {
                read_direct();
                break;
            }
            int64 available = unread_bytes(stream);
            if (available > 0) {
                uint32 k = rest < available ? rest : static_cast<uint32>(available);
                memcpy(out + delivered, stream->buffer + stream->read_position, k);
                stream->read_position += k;
                delivered += k;
                continue;
            }
            int32 c = __stream_next_byte(ctx, stream);
            if (c < 0) break;
            out[delivered++] = static_cast<uint8>(c);
        }
    }
    if (locked) stdio::unlock_stream(ctx, task, stream);

    // Little-endian streams reverse the one item of a 2-, 4- or 8-byte read.
    if (transferred && (stream->flags & stream_flag::little_endian) &&
        (total == 2 || total == 4 || total == 8)) {
        IExec->DebugPrintF(IExec, "[fread] Reading in Little endian mode\n");
        if (size == 2 || size == 4 || size == 8) reverse_bytes(out, static_cast<uint32>(size));
    }
    return transferred ? delivered / size : 0;
}

extern "C" size_t fwrite(const void *buffer, size_t size, size_t count, FILE *stream)
{
    Task *task = core::calling_task();
    runtime_context *ctx = core::context_of(task);
    if (!buffer || !stream) {
        __set_errno_r(ctx, EFAULT);
        return 0;
    }
    if ((stream->flags & writable_in_use) != writable_in_use) {
        stream->flags |= stream_flag::error;
        stream->flags2 |= stream_flag2::conversion_error;
        __set_errno_r(ctx, EBADF);
        return 0;
    }
    stdio::stream_guard guard(ctx, task, stream);
    uint64 total64 = static_cast<uint64>(size) * count;
    if (size == 0 || count == 0 || total64 > 0xFFFFFFFFu) return 0;
    uint32 total = static_cast<uint32>(total64);
    // Bytes go into the buffer only after its unread input is given back.
    if (stream->read_count != 0 && __drop_read_buffer(ctx, stream) != 0) return 0;

    const uint8 *data = static_cast<const uint8 *>(buffer);
    uint32 mode = buffer_mode(stream);
    bool interactive = mode == _IONBF && stdio::descriptor_interactive(ctx, stream);
    uint32 taken = 0;
    if (mode == _IONBF && !interactive) {
        // The whole block in one write, after what is still pending.
        if (stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0) return 0;
        int32 error = stdio::write_fully(ctx, stream, data, total, &taken, true);
        if (error != 0) set_error(ctx, stream, error);
        return taken / size;
    }
    if (mode == _IOFBF) {
        // A failure ends the call with the whole items the stream took.
        write_full(ctx, stream, data, total, &taken);
        return taken / size;
    }
    if (write_lines(ctx, stream, data, total, &taken) != write_failure::none) return taken / size;
    // An unbuffered console gets the last piece at the end of the call.
    if (mode == _IONBF && stream->write_count != 0) __flush_write_buffer(ctx, stream);
    return taken / size;
}

// ---------------------------------------------------------------------------
// Pushing back and status.

extern "C" int32 __ungetc_r(runtime_context *ctx, int32 c, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return EOF;
    }
    stdio::stream_guard guard(ctx, stream);
    if (!(stream->flags & stream_flag::in_use)) {
        set_error(ctx, stream, EBADF);
        return EOF;
    }
    if (!(stream->flags & stream_flag::readable)) {
        set_error(ctx, stream, EACCES);
        return EOF;
    }
    // EOF is no byte: the call fails and leaves the stream as it was.
    if (c == EOF) return EOF;
    // One byte always goes back: into buffer space that reading has passed,
    // or in front of the unread input.
    uint8 byte = static_cast<uint8>(c);
    if (__stream_push_back(ctx, stream, &byte, 1) != 0) return EOF;
    return byte;
}

extern "C" int ungetc(int c, FILE *stream)
{
    return __ungetc_r(get_runtime_context(), c, stream);
}

namespace {

// One flag of the stream, read under its lock when the lock is free (a
// busy stream is read as it is).
int32 status_flag(runtime_context *ctx, Task *task, FILE *stream, uint32 flag, bool lock)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return 0;
    }
    bool locked = lock && stdio::try_lock_quietly(ctx, task, stream);
    int32 result = (stream->flags & flag) ? 1 : 0;
    if (locked) stdio::unlock_stream(ctx, task, stream);
    return result;
}

} // namespace

extern "C" int32 __ferror_r(runtime_context *ctx, FILE *stream, int32 lock)
{
    return status_flag(ctx, core::calling_task(), stream, stream_flag::error, lock != 0);
}

extern "C" int ferror(FILE *stream)
{
    Task *task = core::calling_task();
    return status_flag(core::context_of(task), task, stream, stream_flag::error, true);
}

extern "C" int feof(FILE *stream)
{
    Task *task = core::calling_task();
    return status_flag(core::context_of(task), task, stream, stream_flag::eof, true);
}

extern "C" void __clearerr_r(runtime_context *ctx, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return;
    }
    stream->flags &= ~(stream_flag::eof | stream_flag::error);
    stream->flags2 &= ~stream_flag2::conversion_error;
}

extern "C" void clearerr(FILE *stream)
{
    __clearerr_r(get_runtime_context(), stream);
}
