// Opening and closing file streams: the mode-string parser, the one opener
// that fills a slot of the stream table (over a name or an open
// descriptor), fopen, freopen, fdopen, fileno and fclose.
#include <unistd.h>

#include "stdio_internal.h"

namespace {

using namespace kelto;

// What a mode string asks for: the stream's flag word, the descriptor's
// open flags and whether the descriptor appends.
struct open_mode {
    uint32 stream_flags;
    int32 open_flags;
    bool append;
    bool update;
};

constexpr uint32 flags_read_only = 0x128;  // full buffering, readable, in use, no terminator
constexpr uint32 flags_read_write = 0x138; // the same, writable too

// Reads a mode string: "r", "w" or "a", then '+' (at the second or third
// character) for update, or "bl" for little-endian reads; other letters
// are taken as the plain form. An 'x' anywhere after a 'w' makes the open
// exclusive (it fails when the file exists) instead of truncating.
// False for a mode whose first character is none of r, w and a.
bool parse_mode(const char *mode, open_mode *out)
{
    int32 access;
    switch (mode[0]) {
    case 'r': access = 0; break;
    case 'w': access = 1; break;
    case 'a': access = 2; break;
    default: return false;
    }
    bool update = false;
    bool little_endian = false;
    if (mode[1] == '+') update = true;
    else if (mode[1] != '\0') {
        if (mode[2] == '+') update = true;
        else if (mode[1] == 'b' && mode[2] == 'l') little_endian = true;
    }

    static constexpr int32 plain[3] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC,
                                       O_WRONLY | O_CREAT | O_APPEND};
    static constexpr int32 updating[3] = {O_RDWR, O_RDWR | O_CREAT | O_TRUNC,
                                          O_RDWR | O_CREAT | O_APPEND};
    out->open_flags = update ? updating[access] : plain[access];
    out->stream_flags = access == 0 && !update ? flags_read_only : flags_read_write;
    out->append = access == 2;
    out->update = update;
    if (little_endian) {
        out->open_flags |= O_LITTLE_ENDIAN;
        out->stream_flags |= stream_flag::little_endian;
    }
    if (access == 1) {
        for (const char *p = mode + 1; *p; p++) {
            if (*p == 'x') {
                out->open_flags = (out->open_flags & ~O_TRUNC) | O_EXCL;
                break;
            }
        }
    }
    return true;
}

// A free slot of the stream table, growing the table by ten when all are
// taken: the slot, or -1 (errno ENOMEM).
int32 vacant_slot(runtime_context *ctx)
{
    int32 slot = __find_vacant_stream(ctx);
    if (slot >= 0) return slot;
    if (__grow_stream_table(ctx, 0) < 0) return -1;
    slot = __find_vacant_stream(ctx);
    if (slot < 0) __set_errno_r(ctx, ENOMEM);
    return slot;
}

} // namespace

extern "C" int32 __open_stream(runtime_context *ctx, const char *name, const char *mode, int32 fd,
                               int32 slot)
{
    fd_record *record = nullptr;
    if (fd >= 0) {
        record = __fd_lookup(ctx, fd);
        if (!record || !(record->flags & fd_flag::in_use)) {
            __set_errno_r(ctx, EBADF);
            return -1;
        }
    }
    open_mode parsed;
    if (!parse_mode(mode, &parsed)) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    uint32 size = ctx->buffer_alignment + stream_buffer_extra;
    void *buffer = __malloc_r(ctx, size);
    if (!buffer) {
        __set_errno_r(ctx, ENOBUFS);
        return -1;
    }
    bool opened_here = false;
    if (fd < 0) {
        fd = __fd_open(ctx, name, parsed.open_flags, 0666);
        if (fd < 0) {
            __free_r(ctx, buffer);
            return -1;
        }
        opened_here = true;
        // "a+" reads from the start of the file; its writes go to the end
        // all the same.
        if (parsed.append && parsed.update) lseek(fd, 0, SEEK_SET);
    } else if (parsed.append) {
        // An "a" mode makes the descriptor append; the other modes leave its
        // flags as they are (an appending descriptor that another writer
        // shares keeps appending).
        kelto::files::record_guard guard(record);
        record->flags |= fd_flag::append;
    }
    APTR mutex = __create_recursive_mutex();
    if (!mutex) {
        // The descriptor this call opened would have no owner left.
        if (opened_here) kelto::files::close_descriptor(ctx, fd);
        __free_r(ctx, buffer);
        __set_errno_r(ctx, ENOMEM);
        return -1;
    }
    __init_stream(ctx->streams[slot], __stream_action_forward, buffer, buffer, size, fd, slot,
                  parsed.stream_flags, mutex);
    return 0;
}

extern "C" FILE *fopen(const char *name, const char *mode)
{
    runtime_context *ctx = get_runtime_context();
    if (!name || !mode) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    int32 slot = vacant_slot(ctx);
    if (slot < 0) return nullptr;
    if (__open_stream(ctx, name, mode, -1, slot) != 0) return nullptr;
    return ctx->streams[slot];
}

extern "C" FILE *fopen64(const char *name, const char *mode)
{
    FILE *stream = fopen(name, mode);
    if (stream) stream->flags |= stream_flag::large_file;
    return stream;
}

extern "C" FILE *freopen(const char *name, const char *mode, FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!name || !mode || !stream) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    // The slot is the record's place in the table: a closed record (also
    // one that an earlier freopen failed to reopen) names slot 0 in its
    // zero-filled fields and must not take over that slot.
    int32 slot = -1;
    for (int32 i = 0; i < ctx->stream_count && slot < 0; i++)
        if (ctx->streams[i] == stream) slot = i;
    if (slot < 0) {
        __set_errno_r(ctx, EBADF);
        return nullptr;
    }
    if (stream->flags & stream_flag::in_use) {
        int32 saved = ctx->errno_value;
        fclose(stream);
        __set_errno_r(ctx, saved);
    }
    if (__open_stream(ctx, name, mode, -1, slot) != 0) return nullptr;
    stream->flags &= ~stream_flag::locked;
    stream->flags2 &= ~stream_flag2::wide;
    __builtin_memset(&stream->mb_state, 0, sizeof stream->mb_state);
    return stream;
}

extern "C" FILE *freopen64(const char *name, const char *mode, FILE *stream)
{
    FILE *result = freopen(name, mode, stream);
    if (result) result->flags |= stream_flag::large_file;
    return result;
}

extern "C" FILE *fdopen(int fd, const char *mode)
{
    runtime_context *ctx = get_runtime_context();
    kelto::files::table_guard guard(ctx);
    if (!mode) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    // A negative descriptor names nothing to open.
    if (fd < 0) {
        __set_errno_r(ctx, EBADF);
        return nullptr;
    }
    int32 slot = vacant_slot(ctx);
    if (slot < 0) return nullptr;
    if (__open_stream(ctx, nullptr, mode, fd, slot) != 0) return nullptr;
    return ctx->streams[slot];
}

extern "C" FILE *fdopen64(int fd, const char *mode) __attribute__((alias("fdopen")));

extern "C" int fileno(FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    kelto::stdio::stream_guard guard(ctx, stream);
    if (!(stream->flags & stream_flag::in_use)) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    return stream->fd;
}

extern "C" int fclose(FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return EOF;
    }
    if (!(stream->flags & stream_flag::in_use)) {
        __set_errno_r(ctx, EBADF);
        return EOF;
    }
    return kelto::stdio::close_stream(ctx, stream);
}
