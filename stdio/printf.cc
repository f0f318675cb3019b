// The printf family on streams: __vfprintf_r runs the engine into a stream
// (through its buffer) holding the stream's lock for the whole call, so
// that the texts of two calls never mix, ends the output with a NUL unless
// the stream is marked for none, and flushes the stream; printf, fprintf,
// vfprintf and vprintf are its front ends.
#include "printf_engine.h"

namespace {

using namespace kelto;
using kelto::stdio::buffer_mode;
using kelto::stdio::output_state;

// A fully buffered stream takes the output straight into its buffer, and
// so does an unbuffered one that has a buffer of more than one byte
// (standard error): the call's text leaves in one write at its end. A line
// buffered stream, and an unbuffered one over a single byte, pass each byte
// to __putc_buffered, which writes the buffer after a newline or a byte.
struct stream_output {
    output_state<char> out;
    FILE *stream;
    bool direct;
};

void sync_write_count(stream_output *so)
{
    if (so->direct)
        so->stream->write_count = so->out.pos - reinterpret_cast<char *>(so->stream->buffer);
}

bool drain_stream(output_state<char> *out, const char *data, size_t n)
{
    stream_output *so = reinterpret_cast<stream_output *>(out);
    FILE *stream = so->stream;
    if (!so->direct) {
        int32 mode = static_cast<int32>(buffer_mode(stream));
        for (size_t i = 0; i < n; i++)
            if (__putc_buffered(out->ctx, static_cast<unsigned char>(data[i]), stream, mode) < 0)
                return false;
        return true;
    }
    // The run fills the buffer, which is written each time a byte follows
    // a full buffer, as __putc_buffered would write it. A failed write
    // drops what the buffer held (__flush_write_buffer) and the rest of the
    // call's output, as the byte path does: the window closes.
    char *start = reinterpret_cast<char *>(stream->buffer);
    size_t size = static_cast<size_t>(stream->buffer_size);
    for (;;) {
        bool written;
        if (out->pos == start && n > size) {
            // A whole buffer of the run with more to follow: that same write
            // is made from the run itself, without the copy.
            written = stdio::write_out(out->ctx, stream, data, static_cast<uint32>(size)) == 0;
            data += size;
            n -= size;
        } else {
            size_t room = out->room();
            size_t k = room < n ? room : n;
            stdio::copy_run(out->pos, data, k);
            out->pos += k;
            data += k;
            n -= k;
            if (n == 0) return true;
            sync_write_count(so);
            written = __flush_write_buffer(out->ctx, stream) == 0;
        }
        out->pos = start;
        if (!written) {
            out->end = start;
            return false;
        }
    }
}

bool drain_stream_fill(output_state<char> *out, char c, size_t n)
{
    char block[256];
    stdio::fill_run(block, c, sizeof block);
    while (n != 0) {
        size_t k = n < sizeof block ? n : sizeof block;
        out->put(block, k);
        if (out->failed) return false;
        n -= k;
    }
    return true;
}

} // namespace

extern "C" int32 __vfprintf_r(runtime_context *ctx, FILE *f, const char *fmt, va_list ap)
{
    if (!f || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, f);
    // A stream that is not open for writing would have its buffer taken
    // for output; unread input is given back to the descriptor first.
    if (__stream_start_write(ctx, f) != 0) return -1;

    stream_output so;
    so.stream = f;
    so.direct = buffer_mode(f) != _IOLBF && f->buffer_size > 1;
    so.out.ctx = ctx;
    so.out.target = f;
    so.out.failed = false;
    so.out.drain = drain_stream;
    so.out.drain_fill = drain_stream_fill;
    if (so.direct) {
        so.out.pos = reinterpret_cast<char *>(f->buffer + f->write_count);
        so.out.end = reinterpret_cast<char *>(f->buffer + f->buffer_size);
    } else {
        so.out.pos = so.out.end = nullptr;
    }
    int32 cnt = stdio::format_engine(ctx, &so.out, fmt, ap);
    sync_write_count(&so);
    if (cnt < 0) return -1;
    bool failed = so.out.failed;
    if (!(f->flags & stream_flag::no_terminator) && !failed) {
        if (f->write_count < f->buffer_size) f->buffer[f->write_count++] = 0;
        else if (__putc_buffered(ctx, 0, f, static_cast<int32>(buffer_mode(f))) < 0) failed = true;
    }
    if (__fflush_r(ctx, f) != 0) failed = true;
    return failed ? -1 : cnt;
}

extern "C" int vfprintf(FILE *f, const char *fmt, va_list ap)
{
    return __vfprintf_r(get_runtime_context(), f, fmt, ap);
}

extern "C" int fprintf(FILE *f, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vfprintf(f, fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vprintf(const char *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    if (!fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    FILE *out = stdio::standard_stream(ctx, 1);
    if (!out) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    return __vfprintf_r(ctx, out, fmt, ap);
}

extern "C" int printf(const char *fmt, ...)
{
    runtime_context *ctx = get_runtime_context();
    if (!fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // The table lock only to find standard output: the call then holds the
    // stream's lock, as fprintf does. Holding the table lock for the whole
    // call would take the two locks in the opposite order of a stream
    // operation whose write looks up its descriptor in the table, and two
    // processes doing both would wait for each other for ever.
    __io_tables_lock(ctx);
    FILE *out = stdio::standard_stream(ctx, 1);
    __io_tables_unlock(ctx);
    if (!out) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    va_list ap;
    va_start(ap, fmt);
    int result = __vfprintf_r(ctx, out, fmt, ap);
    va_end(ap);
    return result;
}
