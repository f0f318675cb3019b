// perror and the err and warn family: one diagnostic line on standard
// error, "program: message: errno text", the err forms then ending the
// program. Each piece is its own formatted write, which flushes.
#include <err.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "stdio_internal.h"

// Sends each report to stream 2 of the runtime context, which also supplies the program name and
// the errno value. The warn and err families are thin wrappers over two helpers, report_with_errno
// and, for the x forms, report_plain. perror writes its own prefix and shares only put_errno_text.
// The err forms write their report first and then call exit, so they do not return to the caller.
KELTO_EXTERN int32 __vfprintf_r(runtime_context *ctx, FILE *f, const char *fmt, va_list ap);

namespace {

using namespace kelto;
using kelto::stdio::buffer_mode;

void put_formatted(runtime_context *ctx, FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    __vfprintf_r(ctx, stream, format, args);
    va_end(args);
}

// The text of an errno value and the newline.
void put_errno_text(runtime_context *ctx, FILE *stream, int32 error)
{
    const char *text = strerror(error);
    // The text goes through "%s" so that a percent sign in it is not read as a conversion. Without
    // a text the number is shown, so 5 gives "error 5".
    if (text) put_formatted(ctx, stream, "%s", text);
    else put_formatted(ctx, stream, "error %d", error);
    put_formatted(ctx, stream, "\n");
}

void put_program_name(runtime_context *ctx, FILE *stream)
{
    put_formatted(ctx, stream, "%s: ", ctx->program_name);
}

void report_with_errno(const char *format, va_list args)
{
    runtime_context *ctx = get_runtime_context();
    // Taken before anything is written: writing may change errno.
    int32 error = ctx->errno_value;
    FILE *stream = stdio::standard_stream(ctx, 2);
    put_program_name(ctx, stream);
    // A null format drops both the message and its ": ". With program name "tool", format "open
    // %s" and argument "x", the line starts "tool: open x: " and the errno text follows.
    if (format) {
        __vfprintf_r(ctx, stream, format, args);
        __fputs_r(ctx, ": ", stream);
    }
    put_errno_text(ctx, stream, error);
}

void report_plain(const char *format, va_list args)
{
    runtime_context *ctx = get_runtime_context();
    FILE *stream = stdio::standard_stream(ctx, 2);
    put_program_name(ctx, stream);
    if (format) __vfprintf_r(ctx, stream, format, args);
    if (!stream) return;
    __stream_lock(ctx, stream);
    constexpr uint32 writable_in_use = stream_flag::in_use | stream_flag::writable;
    // The newline is stored directly only in a buffered stream open for writing, with no read data
    // pending and a free byte. With a buffer_size of 1024, a write_count of 1023 still fits, while
    // 1024 goes to fputc.
    if ((stream->flags & writable_in_use) == writable_in_use && buffer_mode(stream) != _IONBF &&
        stream->read_count == 0 && stream->write_count < stream->buffer_size) {
        stream->buffer[stream->write_count++] = '\n';
        if (buffer_mode(stream) == _IOLBF) __putc_flush_r(ctx, stream);
    } else {
        fputc('\n', stream);
    }
    __stream_unlock(ctx, stream);
}

} // namespace

extern "C" void perror(const char *prefix)
{
    runtime_context *ctx = get_runtime_context();
    // Read before the prefix is written, since that output may change errno.
    int32 error = ctx->errno_value;
    FILE *stream = stdio::standard_stream(ctx, 2);
    if (prefix) put_formatted(ctx, stream, "%s: ", prefix);
    put_errno_text(ctx, stream, error);
}

extern "C" void vwarn(const char *format, va_list args)
{
    report_with_errno(format, args);
}

extern "C" void warn(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_with_errno(format, args);
    va_end(args);
}

extern "C" void vwarnx(const char *format, va_list args)
{
    report_plain(format, args);
}

extern "C" void warnx(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_plain(format, args);
    va_end(args);
}

extern "C" void verr(int status, const char *format, va_list args)
{
    report_with_errno(format, args);
    exit(status);
}

extern "C" void err(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_with_errno(format, args);
    // Must come before exit, which does not return.
    va_end(args);
    exit(status);
}

extern "C" void verrx(int status, const char *format, va_list args)
{
    report_plain(format, args);
    exit(status);
}

extern "C" void errx(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_plain(format, args);
    va_end(args);
    exit(status);
}
