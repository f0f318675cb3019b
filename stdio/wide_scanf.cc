// The wscanf family: the formatted-input engine over wide characters.
// vfwscanf decodes the stream's bytes in the current locale with the
// stream's conversion state, holding the stream's lock for the call;
// vswscanf reads the wide string in place, so that every character of it,
// ASCII or not, reaches the conversions as it is.
#include "scanf_engine.h"

namespace {

using namespace kelto;

constexpr uint32 weof = 0xFFFFFFFFu;

// A stream decoded one character at a time. The character that ends a
// field waits in `pending` and goes back into the stream, encoded again,
// when the call ends.
struct wide_stream_source {
    runtime_context *ctx;
    FILE *stream;
    int32 pending = -1;

    int32 get()
    {
        if (pending >= 0) {
            int32 c = pending;
            pending = -1;
            return c;
        }
        uint32 wc = __fgetwc_r(ctx, stream);
        return wc == weof ? -1 : static_cast<int32>(wc);
    }
    bool unget(int32 c)
    {
        pending = c;
        return true;
    }
    // Gives the waiting character back to the stream: false when it does
    // not fit.
    bool finish()
    {
        if (pending < 0) return true;
        char bytes[16];
        __kelto_mbstate_t st{};
        const size_t n = wcrtomb(bytes, static_cast<wchar_t>(pending), &st);
        pending = -1;
        if (n == static_cast<size_t>(-1)) return false;
        return __stream_push_back(ctx, stream, reinterpret_cast<const uint8 *>(bytes),
                                  static_cast<uint32>(n)) == 0;
    }
};

// A wide string read in place: the terminating 0 is the end of input.
struct wide_string_source {
    const wchar_t *p;

    int32 get()
    {
        if (*p == 0) return -1;
        return static_cast<int32>(*p++);
    }
    bool unget(int32)
    {
        p--;
        return true;
    }
};

int32 vfwscanf_r(runtime_context *ctx, FILE *f, const wchar_t *fmt, va_list ap)
{
    if (!f || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, f);
    if (__stream_start_read(ctx, f) != 0) return -1;
    if (!(f->flags2 & stream_flag2::oriented))
        f->flags2 |= stream_flag2::oriented | stream_flag2::wide;
    if (!*fmt) return 0;
    wide_stream_source src{ctx, f};
    int32 result = stdio::scan_engine(ctx, src, fmt, ap);
    if (!src.finish()) return -1;
    return result;
}

} // namespace

extern "C" int vfwscanf(FILE *f, const wchar_t *fmt, va_list ap)
{
    return vfwscanf_r(get_runtime_context(), f, fmt, ap);
}

extern "C" int fwscanf(FILE *f, const wchar_t *fmt, ...)
{
    runtime_context *ctx = get_runtime_context();
    va_list ap;
    va_start(ap, fmt);
    int result = vfwscanf_r(ctx, f, fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vwscanf(const wchar_t *fmt, va_list ap)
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
    return vfwscanf_r(ctx, in, fmt, ap);
}

extern "C" int wscanf(const wchar_t *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vwscanf(fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vswscanf(const wchar_t *ws, const wchar_t *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!ws || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (!*fmt) return 0;
    wide_string_source src{ws};
    return stdio::scan_engine(ctx, src, fmt, ap);
}

extern "C" int swscanf(const wchar_t *ws, const wchar_t *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vswscanf(ws, fmt, ap);
    va_end(ap);
    return result;
}
