// The wprintf family: the formatted-output engine over wide characters.
// vfwprintf collects the wide text in a window on the stack and writes it to
// the stream encoded in the current locale, with the stream's conversion
// state, holding the stream's lock for the call; vswprintf stores into the
// caller's wide buffer.
#include <wchar.h>

#include "printf_engine.h"

namespace {

using namespace kelto;
using kelto::stdio::output_state;

// The state of one vfwprintf call, kept on its stack. `out` has to stay the first member: the
// engine only sees a pointer to it, and the drain functions cast that pointer back to the whole
// struct.
struct wide_stream_output {
    output_state<wchar_t> out;
    FILE *stream;
    wchar_t window[256];
};

// Encodes the characters of the window and writes them; the window is then
// empty.
bool write_window(wide_stream_output *wo)
{
    // A write follows as soon as 1024 bytes are reached, so at most 1023 are in use when a
    // character is encoded and 17 or more remain for it.
    char bytes[1024 + 16];
    size_t used = 0;
    FILE *stream = wo->stream;
    for (wchar_t *p = wo->window; p != wo->out.pos; p++) {
        const size_t n = wcrtomb(bytes + used, *p, &stream->mb_state);
        if (n == static_cast<size_t>(-1)) {
            memset(&stream->mb_state, 0, sizeof stream->mb_state);
            stream->flags2 |= stream_flag2::conversion_error;
            __set_errno_r(wo->out.ctx, EILSEQ);
            // The characters left in the window are dropped with the bad one; only the bytes
            // encoded before it still go out.
            wo->out.pos = wo->window;
            if (used) fwrite(bytes, 1, used, stream);
            return false;
        }
        used += n;
        // A full window of 256 characters at 4 bytes each reaches 1024 exactly on the last one: it
        // is written here and the final return finds nothing left.
        if (used >= 1024) {
            if (fwrite(bytes, 1, used, stream) != used) return false;
            used = 0;
        }
    }
    wo->out.pos = wo->window;
    return used == 0 || fwrite(bytes, 1, used, stream) == used;
}

// Copies what fits and empties the window whenever more remains. 600 characters into an empty
// window go as 256, 256 and 88, with two writes; the 88 wait for a later drain or for the last
// write in vfwprintf_r.
bool drain_wide_stream(output_state<wchar_t> *out, const wchar_t *data, size_t n)
{
    wide_stream_output *wo = reinterpret_cast<wide_stream_output *>(out);
    for (;;) {
        size_t k = out->room() < n ? out->room() : n;
        for (size_t i = 0; i < k; i++) out->pos[i] = data[i];
        out->pos += k;
        data += k;
        n -= k;
        if (n == 0) return true;
        if (!write_window(wo)) return false;
    }
}

// The same loop for one character repeated `n` times, so a run longer than the window needs no
// source text.
bool drain_wide_stream_fill(output_state<wchar_t> *out, wchar_t c, size_t n)
{
    wide_stream_output *wo = reinterpret_cast<wide_stream_output *>(out);
    for (;;) {
        size_t k = out->room() < n ? out->room() : n;
        for (size_t i = 0; i < k; i++) out->pos[i] = c;
        out->pos += k;
        n -= k;
        if (n == 0) return true;
        if (!write_window(wo)) return false;
    }
}

int32 vfwprintf_r(runtime_context *ctx, FILE *f, const wchar_t *fmt, va_list ap)
{
    if (!f || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, f);
    if (__stream_start_write(ctx, f) != 0) return -1;
    if (!(f->flags2 & stream_flag2::oriented))
        f->flags2 |= stream_flag2::oriented | stream_flag2::wide;
    wide_stream_output wo;
    wo.stream = f;
    wo.out.pos = wo.window;
    wo.out.end = wo.window + sizeof wo.window / sizeof wo.window[0];
    wo.out.drain = drain_wide_stream;
    wo.out.drain_fill = drain_wide_stream_fill;
    wo.out.ctx = ctx;
    wo.out.target = f;
    wo.out.failed = false;
    const int32 cnt = stdio::format_engine(ctx, &wo.out, fmt, ap);
    // The engine returns with the tail of the text still in the window, so it is written here;
    // after an earlier failure the || skips that write.
    bool failed = cnt < 0 || wo.out.failed || !write_window(&wo);
    // The flush takes the stream's lock again, which clears errno: the
    // error of a failed call stays.
    const int32 error = ctx->errno_value;
    // Flushed even when the call has failed, so that bytes already handed to the stream go out; a
    // failing flush leaves its own errno.
    if (__fflush_r(ctx, f) != 0) return -1;
    if (failed) __set_errno_r(ctx, error);
    return failed ? -1 : cnt;
}

int32 vswprintf_r(runtime_context *ctx, wchar_t *buf, size_t n, const wchar_t *fmt, va_list ap)
{
    // A NULL buffer passes when `n` is 0 and then gets EOVERFLOW below, not EFAULT.
    if (!fmt || (!buf && n != 0)) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // No room even for the terminator: every text is too long.
    if (n == 0) {
        __set_errno_r(ctx, EOVERFLOW);
        return -1;
    }
    output_state<wchar_t> out;
    out.pos = buf;
    // One element is held back for the terminator, which is stored at `pos` even when the engine
    // fails.
    out.end = buf + (n - 1);
    out.drain = stdio::drain_bounded<wchar_t>;
    out.drain_fill = stdio::drain_bounded_fill<wchar_t>;
    out.ctx = ctx;
    out.target = nullptr;
    out.failed = false;
    const int32 cnt = stdio::format_engine(ctx, &out, fmt, ap);
    *out.pos = 0;
    if (cnt < 0) return -1;
    // `cnt` is the length of the whole text, not of the stored part. With n = 5, four characters
    // return 4, while five leave the first four in the buffer and return -1.
    if (static_cast<size_t>(cnt) >= n) {
        // Cut to n - 1 characters.
        __set_errno_r(ctx, EOVERFLOW);
        return -1;
    }
    return cnt;
}

} // namespace

extern "C" int vfwprintf(FILE *f, const wchar_t *fmt, va_list ap)
{
    return vfwprintf_r(get_runtime_context(), f, fmt, ap);
}

extern "C" int fwprintf(FILE *f, const wchar_t *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vfwprintf_r(get_runtime_context(), f, fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vwprintf(const wchar_t *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    if (!fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // The tables lock covers only the lookup and is released before vfwprintf_r takes the stream's
    // lock.
    __io_tables_lock(ctx);
    FILE *out = stdio::standard_stream(ctx, 1);
    __io_tables_unlock(ctx);
    if (!out) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    return vfwprintf_r(ctx, out, fmt, ap);
}

extern "C" int wprintf(const wchar_t *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Goes through vwprintf, which checks the format and finds the output stream.
    int result = vwprintf(fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vswprintf(wchar_t *buf, size_t n, const wchar_t *fmt, va_list ap)
{
    return vswprintf_r(get_runtime_context(), buf, n, fmt, ap);
}

extern "C" int swprintf(wchar_t *buf, size_t n, const wchar_t *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vswprintf_r(get_runtime_context(), buf, n, fmt, ap);
    va_end(ap);
    return result;
}
