// The scanf family: vfscanf runs the input engine on a locked stream,
// reading straight from the stream's buffer; sscanf and vsscanf read the
// string in place.
#include "scanf_engine.h"

namespace {

using namespace kelto;

// A stream read through its buffer; the engine holds the stream's lock.
struct stream_source {
    runtime_context *ctx;
    FILE *stream;

    int32 get()
    {
        if (stream->read_position < stream->read_count)
            return stream->buffer[stream->read_position++];
        return __stream_next_byte(ctx, stream);
    }
    // The byte just read goes back into the buffer space reading has passed.
    bool unget(int32 c)
    {
        if (stream->read_position <= 0) return __ungetc_r(ctx, c, stream) != EOF;
        stream->buffer[--stream->read_position] = static_cast<unsigned char>(c);
        stream->flags &= ~stream_flag::eof;
        return true;
    }
};

// A string read in place: the terminating NUL is the end of input.
struct string_source {
    const unsigned char *p;

    int32 get()
    {
        if (*p == 0) return -1;
        return *p++;
    }
    bool unget(int32) { p--; return true; }
};

} // namespace

extern "C" int vfscanf(FILE *f, const char *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    if (!f || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, f);
    if (__stream_start_read(ctx, f) != 0) return -1;
    stdio::clear_error_indicators(f);
    if (!*fmt) return 0;
    stream_source src{ctx, f};
    return stdio::scan_engine(ctx, src, fmt, ap);
}

extern "C" int fscanf(FILE *f, const char *fmt, ...)
{
    __check_break(get_runtime_context());
    va_list ap;
    va_start(ap, fmt);
    int result = vfscanf(f, fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vscanf(const char *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    if (!fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    FILE *in = stdio::standard_stream(ctx, 0);
    if (!in) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    return vfscanf(in, fmt, ap);
}

extern "C" int scanf(const char *fmt, ...)
{
    __check_break(get_runtime_context());
    va_list ap;
    va_start(ap, fmt);
    int result = vscanf(fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vsscanf(const char *text, const char *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!text || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (!*fmt) return 0;
    string_source src{reinterpret_cast<const unsigned char *>(text)};
    return stdio::scan_engine(ctx, src, fmt, ap);
}

extern "C" int sscanf(const char *text, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vsscanf(text, fmt, ap);
    va_end(ap);
    return result;
}
