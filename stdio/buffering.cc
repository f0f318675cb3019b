// The buffer engine between a stream's buffer and its action hook, and the
// exported controls of buffering: fflush, _flushlbf, __putc_flush, setvbuf
// and setbuf. Reads fill the buffer (whole pages of a large one) with one
// action; writes collect in the buffer and leave it in one action.
#include <stdio_ext.h>

#include "stdio_internal.h"

namespace {

using namespace kelto;
using kelto::stdio::buffer_mode;

constexpr uint32 pending_output_mask = stream_flag::in_use | stream_flag::writable;

void set_error(runtime_context *ctx, FILE *stream, int32 error)
{
    stream->flags |= stream_flag::error;
    __set_errno_r(ctx, error);
}

// Writes every stream of the table that is in use, writable, has pending
// output and (for a mode of 0 to 2) has that buffer mode; the first failure
// ends the walk. The caller holds the table lock.
int32 flush_table(runtime_context *ctx, int32 mode)
{
    if (!ctx->streams) return 0;
    for (int32 i = 0; i < ctx->stream_count; i++) {
        FILE *stream = ctx->streams[i];
        if (!stream || (stream->flags & pending_output_mask) != pending_output_mask ||
            stream->write_count == 0)
            continue;
        if (mode >= 0 && buffer_mode(stream) != static_cast<uint32>(mode)) continue;
        if (__flush_write_buffer(ctx, stream) != 0) return -1;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The engine.

int32 kelto::stdio::write_out(runtime_context *ctx, FILE *stream, const void *data, uint32 n)
{
    // What the descriptor takes only in part is offered again from where it
    // stopped, until all of it is written or the descriptor refuses more.
    uint32 written = 0;
    int32 error = stdio::write_fully(ctx, stream, data, n, &written, false);
    if (error != 0) {
        set_error(ctx, stream, error);
        return -1;
    }
    return 0;
}

extern "C" int32 __flush_write_buffer(runtime_context *ctx, FILE *stream)
{
    if (!(stream->flags & stream_flag::in_use) || stream->write_count == 0) return 0;
    int32 result =
        stdio::write_out(ctx, stream, stream->buffer, static_cast<uint32>(stream->write_count));
    // The pending bytes are gone either way: once the failure is reported,
    // a later flush or close does not report it again.
    stream->write_count = 0;
    return result;
}

extern "C" int32 __drop_read_buffer(runtime_context *ctx, FILE *stream)
{
    if (!(stream->flags & stream_flag::in_use)) return 0;
    stream->flags &= ~stream_flag::eof;
    if (stream->read_count != 0 && stream->read_position < stream->read_count) {
        // Moves the descriptor back to the stream's position.
        fd_action_message message{};
        message.action = fd_action::seek;
        message.offset = -(stream->read_count - stream->read_position);
        message.whence = SEEK_CUR;
        stdio::send(ctx, stream, &message);
        if (message.error != 0) {
            set_error(ctx, stream, message.error);
            return -1;
        }
    }
    stream->read_position = 0;
    stream->read_count = 0;
    return 0;
}

extern "C" int32 __fill_read_buffer(runtime_context *ctx, FILE *stream)
{
    // A prompt written to a line-buffered stream shows before the read waits.
    if (buffer_mode(stream) == _IOLBF && __flush_all_streams(ctx, _IOLBF) != 0) return -1;
    fd_action_message message{};
    message.action = fd_action::read;
    message.data = stream->buffer;
    // A large buffer takes whole 4 KiB pages of the file (81920 of the
    // 81951 bytes of a file stream's buffer), so that the bytes of later
    // fills keep the alignment they have in the file and block reads copy
    // from aligned addresses.
    int64 size = stream->buffer_size;
    if (size >= 8192) size &= ~static_cast<int64>(4095);
    message.size = static_cast<int32>(size);
    int64 result = stdio::send(ctx, stream, &message);
    if (static_cast<int32>(result) == -1) {
        set_error(ctx, stream, message.error);
        return -1;
    }
    stream->read_count = result;
    stream->read_position = 0;
    return 0;
}

extern "C" int32 __stream_next_byte(runtime_context *ctx, FILE *stream)
{
    if (stream->read_count == 0 || stream->read_position == stream->read_count) {
        // End of file stays until clearerr or a seek.
        if (stream->flags & stream_flag::eof) return -1;
        if (__fill_read_buffer(ctx, stream) != 0) return -1;
        if (stream->read_count == 0) {
            stream->flags |= stream_flag::eof;
            return -1;
        }
    }
    return stream->buffer[stream->read_position++];
}

extern "C" int32 __stream_start_read(runtime_context *ctx, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    constexpr uint32 needed = stream_flag::in_use | stream_flag::readable;
    if ((stream->flags & needed) != needed) {
        set_error(ctx, stream, EBADF);
        return -1;
    }
    return __flush_write_buffer(ctx, stream);
}

extern "C" int32 __stream_start_write(runtime_context *ctx, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    constexpr uint32 needed = stream_flag::in_use | stream_flag::writable;
    if ((stream->flags & needed) != needed) {
        set_error(ctx, stream, EBADF);
        return -1;
    }
    if (stream->read_count != 0) return __drop_read_buffer(ctx, stream);
    return 0;
}

extern "C" int32 __putc_buffered(runtime_context *ctx, int32 c, FILE *stream, int32 mode)
{
    if (stream->buffer_size != 0 && stream->write_count == stream->buffer_size &&
        __flush_write_buffer(ctx, stream) != 0)
        return -1;
    uint8 byte = static_cast<uint8>(c);
    stream->buffer[stream->write_count++] = byte;
    // A failed write has dropped the byte with the rest of the buffer.
    if ((mode == _IONBF || (mode == _IOLBF && byte == '\n')) &&
        __flush_write_buffer(ctx, stream) != 0)
        return -1;
    return byte;
}

extern "C" int32 __putc_flush_r(runtime_context *ctx, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, stream);
    if (stream->write_count == 0 || stream->buffer_size == 0) return -1;
    int32 result = stream->buffer[stream->write_count - 1];
    if (__flush_write_buffer(ctx, stream) != 0) return -1;
    return result;
}

extern "C" int __putc_flush(FILE *stream)
{
    return __putc_flush_r(get_runtime_context(), stream);
}

// ---------------------------------------------------------------------------
// Flushing.

extern "C" int32 __fflush_r(runtime_context *ctx, FILE *stream)
{
    if (stream) {
        // Unread input stays in the buffer.
        stdio::stream_guard guard(ctx, stream);
        if (stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0) return -1;
        return 0;
    }
    // Every stream, without the streams' own locks.
    __io_tables_lock(ctx);
    int32 result = flush_table(ctx, -1);
    __io_tables_unlock(ctx);
    return result;
}

extern "C" int fflush(FILE *stream)
{
    return __fflush_r(get_runtime_context(), stream);
}

extern "C" int32 __flush_all_streams(runtime_context *ctx, int32 mode)
{
    if (!ctx) return 0;
    __io_tables_lock(ctx);
    int32 result = flush_table(ctx, mode);
    __io_tables_unlock(ctx);
    return result;
}

extern "C" void _flushlbf(void)
{
    (void)__fflush_r(get_runtime_context(), nullptr);
}

// ---------------------------------------------------------------------------
// Buffer control.

extern "C" int setvbuf(FILE *stream, char *buffer, int mode, size_t size)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (static_cast<uint32>(mode) > _IONBF) return -1;
    if (static_cast<int32>(size) < 0) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    stdio::stream_guard guard(ctx, stream);
    if (!(stream->flags & stream_flag::in_use)) {
        set_error(ctx, stream, EBADF);
        return -1;
    }

    // The buffer to use: none for no buffering, the caller's, or a new one.
    uint32 new_size = size == 0 ? stream_default_bufsize : static_cast<uint32>(size);
    void *fresh = nullptr;
    if (mode != _IONBF && (size == 0 || !buffer)) {
        fresh = IExec->AllocVecTags(IExec, new_size, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0,
                                    AVT_Alignment, ctx->buffer_alignment, TAG_DONE);
        if (!fresh) {
            __set_errno_r(ctx, ENOBUFS);
            return -1;
        }
    }

    if (__flush_write_buffer(ctx, stream) != 0 || __drop_read_buffer(ctx, stream) != 0) {
        IExec->FreeVec(IExec, fresh); // the stream keeps its old buffer
        return -1;
    }

    if (stream->owned_buffer) {
        if (stream->buffer_from_system) {
            IExec->FreeVec(IExec, stream->owned_buffer);
            stream->buffer_from_system = 0;
        } else {
            __free_r(ctx, stream->owned_buffer);
        }
        stream->owned_buffer = nullptr;
    }

    if (mode == _IONBF) {
        stream->buffer = stream->single_byte;
        stream->buffer_size = 1;
    } else if (fresh) {
        stream->owned_buffer = fresh;
        stream->buffer = static_cast<unsigned char *>(fresh);
        stream->buffer_from_system = 1;
        stream->buffer_size = new_size;
    } else {
        stream->buffer = reinterpret_cast<unsigned char *>(buffer);
        stream->buffer_size = new_size;
    }
    stream->flags = (stream->flags & ~stream_flag::mode_mask) | static_cast<uint32>(mode);
    return 0;
}

extern "C" void setbuf(FILE *stream, char *buffer)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return;
    }
    if (buffer) setvbuf(stream, buffer, _IOFBF, BUFSIZ);
    else setvbuf(stream, nullptr, _IONBF, 0);
}
