// Stream positioning: ftell, fseek, fgetpos, fsetpos, rewind and their
// 64-bit forms. The logical position is the descriptor's, less the unread
// bytes of the buffer, plus the pending output. A seek that lands inside
// the buffered input only moves the read position; any other seek writes
// pending output, gives unread input back and sends one seek action.
#include "stdio_internal.h"

namespace {

using namespace kelto;

void set_error(runtime_context *ctx, FILE *stream, int32 error)
{
    stream->flags |= stream_flag::error;
    __set_errno_r(ctx, error);
}

bool descriptor_appends(runtime_context *ctx, FILE *stream)
{
    fd_record *record = __fd_lookup(ctx, stream->fd);
    if (!record) return false;
    kelto::files::record_guard guard(record);
    return (record->flags & fd_flag::append) != 0;
}

// The logical position, the stream lock held by the caller: -1 with errno
// on failure.
int64 position_of(runtime_context *ctx, FILE *stream)
{
    if (!(stream->flags & stream_flag::in_use)) {
        set_error(ctx, stream, EBADF);
        return -1;
    }
    fd_action_message message{};
    message.action = fd_action::seek;
    message.offset = 0;
    message.whence = SEEK_CUR;
    // Pending output of an appending descriptor goes to the end of the
    // file, wherever the descriptor stands now.
    if (stream->write_count != 0 && stream->read_count == 0 && descriptor_appends(ctx, stream))
        message.whence = SEEK_END;
    int64 position = stdio::send(ctx, stream, &message);
    if (position == -1 && message.error != 0) {
        set_error(ctx, stream, message.error);
        return -1;
    }
    if (stream->read_count != 0) {
        if (stream->read_position < stream->read_count)
            position -= stream->read_count - stream->read_position;
    } else if (stream->write_count != 0) {
        position += stream->write_count;
    }
    return position;
}

// One seek action: 0, or -1 with stream_error and errno.
int32 seek_action(runtime_context *ctx, FILE *stream, int64 offset, int32 whence)
{
    fd_action_message message{};
    message.action = fd_action::seek;
    message.offset = offset;
    message.whence = whence;
    stdio::send(ctx, stream, &message);
    if (message.error != 0) {
        set_error(ctx, stream, message.error);
        return -1;
    }
    return 0;
}

// Writes the pending output, gives unread input back, then seeks.
int32 seek_through(runtime_context *ctx, FILE *stream, int64 offset, int32 whence)
{
    if (stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0) return -1;
    if (__drop_read_buffer(ctx, stream) != 0) return -1;
    return seek_action(ctx, stream, offset, whence);
}

// The seek of every form: offsets and positions are the descriptor's
// 64-bit ones, whatever the width of the caller's offset.
int32 seek(runtime_context *ctx, FILE *stream, int64 offset, int32 whence)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, stream);
    if (!(stream->flags & stream_flag::in_use) || static_cast<uint32>(whence) > SEEK_END) {
        set_error(ctx, stream, EBADF);
        return -1;
    }
    if (whence == SEEK_END) {
        stream->flags &= ~stream_flag::eof;
        return seek_through(ctx, stream, offset, SEEK_END);
    }
    if (whence == SEEK_SET) {
        stream->flags &= ~stream_flag::eof;
        if (stream->read_count == 0) {
            if (stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0) return -1;
            return seek_action(ctx, stream, offset, SEEK_SET);
        }
        int64 position = position_of(ctx, stream);
        if (position < 0) return -1;
        if (position == 0) return seek_through(ctx, stream, offset, SEEK_SET);
        offset -= position;
    }
    stream->flags &= ~stream_flag::eof;
    if (offset == 0) return 0;
    if (stream->read_count != 0) {
        int64 unread = stream->read_position < stream->read_count
                           ? stream->read_count - stream->read_position
                           : 0;
        if ((offset < 0 && -offset <= stream->read_position) || (offset > 0 && offset <= unread)) {
            stream->read_position += offset;
            return 0;
        }
    }
    return seek_through(ctx, stream, offset, SEEK_CUR);
}

int64 tell(runtime_context *ctx, FILE *stream)
{
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, stream);
    return position_of(ctx, stream);
}

} // namespace

extern "C" long ftell(FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (stream) __check_break(ctx);
    int64 position = tell(ctx, stream);
    if (position < 0) return -1;
    // A position beyond a long is not reported as another one.
    if (position > 0x7FFFFFFF) {
        __set_errno_r(ctx, EOVERFLOW);
        return -1;
    }
    return static_cast<long>(position);
}

extern "C" off_t ftello(FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (stream) __check_break(ctx);
    return tell(ctx, stream);
}

extern "C" off64_t ftello64(FILE *stream)
{
    return tell(get_runtime_context(), stream);
}

extern "C" int fseek(FILE *stream, long offset, int whence)
{
    return seek(get_runtime_context(), stream, offset, whence);
}

extern "C" int fseeko(FILE *stream, off_t offset, int whence)
{
    return seek(get_runtime_context(), stream, offset, whence);
}

extern "C" int fseeko64(FILE *stream, off64_t offset, int whence)
{
    return seek(get_runtime_context(), stream, offset, whence);
}

namespace {

// fgetpos and fgetpos64: the whole 64-bit position.
int get_position(FILE *stream, int64 *position)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream || !position) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, stream);
    int64 value = tell(ctx, stream);
    if (value < 0) return -1;
    *position = value;
    return 0;
}

// fsetpos and fsetpos64: a seek from the start to the whole position.
int set_position(FILE *stream, const int64 *position)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream || !position) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, stream);
    return seek(ctx, stream, *position, SEEK_SET) == 0 ? 0 : -1;
}

} // namespace

extern "C" int fgetpos(FILE *stream, fpos_t *position)
{
    return get_position(stream, position);
}

extern "C" int fgetpos64(FILE *stream, fpos64_t *position)
{
    return get_position(stream, position);
}

extern "C" int fsetpos(FILE *stream, const fpos_t *position)
{
    return set_position(stream, position);
}

extern "C" int fsetpos64(FILE *stream, const fpos64_t *position)
{
    return set_position(stream, position);
}

extern "C" void rewind(FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return;
    }
    stdio::stream_guard guard(ctx, stream);
    __clearerr_r(ctx, stream);
    (void)seek(ctx, stream, 0, SEEK_SET);
}
