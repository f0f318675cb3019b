// Wide characters on byte streams: fgetwc and its wrappers, fgetws,
// ungetwc, fputwc and its wrappers, fputws and fwide. Every wide character
// travels as its multibyte encoding in the current locale: input is decoded
// a byte at a time from the stream buffer with the stream's own conversion
// state, output is encoded with the same state and written through the
// byte functions.
#include <wchar.h>

#include "stdio_internal.h"

namespace {

using namespace kelto;

constexpr uint32 weof = 0xFFFFFFFFu;

// An unoriented stream becomes wide; a decided one stays as it is.
void orient_wide(FILE *stream)
{
    if (!(stream->flags2 & stream_flag2::oriented))
        stream->flags2 |= stream_flag2::oriented | stream_flag2::wide;
}

void conversion_failed(runtime_context *ctx, FILE *stream, int32 error)
{
    stream->flags2 |= stream_flag2::conversion_error;
    __set_errno_r(ctx, error);
}

void reset_state(FILE *stream)
{
    memset(&stream->mb_state, 0, sizeof stream->mb_state);
}

} // namespace

extern "C" uint32 __fgetwc_r(runtime_context *ctx, FILE *stream)
{
    if (__stream_start_read(ctx, stream) != 0) return weof;
    bool started = !mbsinit(&stream->mb_state);
    for (;;) {
        int32 c = stream->read_position < stream->read_count
                      ? stream->buffer[stream->read_position++]
                      : __stream_next_byte(ctx, stream);
        if (c < 0) {
            if (!started) return weof;
            // The input ended inside a character.
            reset_state(stream);
            conversion_failed(ctx, stream, EILSEQ);
            return weof;
        }
        const char byte = static_cast<char>(c);
        wchar_t wc = 0;
        const size_t r = mbrtowc(&wc, &byte, 1, &stream->mb_state);
        if (r == static_cast<size_t>(-2)) {
            started = true;
            continue;
        }
        if (r == static_cast<size_t>(-1)) {
            reset_state(stream);
            if (!started) return weof; // the bad byte is consumed; errno from mbrtowc
            // The byte that broke a started character may begin the next one.
            const uint8 back = static_cast<uint8>(c);
            __stream_push_back(ctx, stream, &back, 1);
            conversion_failed(ctx, stream, EILSEQ);
            return weof;
        }
        return static_cast<uint32>(wc);
    }
}

// Gives bytes back to the input: into buffer space reading has passed, or
// in front of the unread bytes when there is room for them in the buffer.
extern "C" int32 __stream_push_back(runtime_context *ctx, FILE *stream, const uint8 *bytes,
                                    uint32 n)
{
    if (!(stream->flags & stream_flag::in_use)) {
        stream->flags |= stream_flag::error;
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    if (!(stream->flags & stream_flag::readable)) {
        stream->flags |= stream_flag::error;
        __set_errno_r(ctx, EACCES);
        return -1;
    }
    if (stream->write_count != 0 && __flush_write_buffer(ctx, stream) != 0) return -1;
    if (stream->read_position < n) {
        int64 unread =
            stream->read_position < stream->read_count ? stream->read_count - stream->read_position : 0;
        // An unbuffered stream reads through its four-byte single_byte
        // area, all of which can hold the bytes given back.
        const int64 capacity = stream->buffer == stream->single_byte
                                   ? static_cast<int64>(sizeof stream->single_byte)
                                   : stream->buffer_size;
        if (stream->buffer && n <= capacity && unread + n > capacity) {
            // A buffer full of unread input gives its last bytes back to the
            // descriptor, which reads them again later.
            const int64 excess = unread + n - capacity;
            fd_action_message message{};
            message.action = fd_action::seek;
            message.offset = -excess;
            message.whence = SEEK_CUR;
            if (stdio::send(ctx, stream, &message) >= 0 && message.error == 0) {
                stream->read_count -= excess;
                unread -= excess;
            }
        }
        if (!stream->buffer || unread + n > capacity) {
            stream->flags |= stream_flag::error;
            __set_errno_r(ctx, ENOBUFS);
            return -1;
        }
        // (memmove of nothing would set errno.)
        if (unread > 0)
            memmove(stream->buffer + n, stream->buffer + stream->read_position,
                    static_cast<size_t>(unread));
        stream->read_position = n;
        stream->read_count = n + unread;
    }
    stream->read_position -= n;
    memcpy(stream->buffer + stream->read_position, bytes, n);
    stream->flags &= ~stream_flag::eof;
    return 0;
}

extern "C" uint32 __fputwc_r(runtime_context *ctx, wchar_t wc, FILE *stream)
{
    char bytes[16];
    const size_t n = wcrtomb(bytes, wc, &stream->mb_state);
    if (n == static_cast<size_t>(-1)) {
        reset_state(stream);
        conversion_failed(ctx, stream, EILSEQ);
        return weof;
    }
    orient_wide(stream);
    if (n == 1) {
        if (fputc(static_cast<unsigned char>(bytes[0]), stream) == EOF) return weof;
    } else if (n != 0 && fwrite(bytes, 1, n, stream) != n) {
        return weof;
    }
    return static_cast<uint32>(wc);
}

extern "C" int fwide(FILE *stream, int mode)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return 0;
    }
    stdio::stream_guard guard(ctx, stream);
    if (!(stream->flags2 & stream_flag2::oriented) && mode != 0)
        stream->flags2 |= stream_flag2::oriented | (mode > 0 ? stream_flag2::wide : 0);
    if (!(stream->flags2 & stream_flag2::oriented)) return 0;
    return (stream->flags2 & stream_flag2::wide) ? 1 : -1;
}

extern "C" wint_t fgetwc(FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return WEOF;
    }
    __check_break(ctx);
    stdio::stream_guard guard(ctx, stream);
    orient_wide(stream);
    return __fgetwc_r(ctx, stream);
}

extern "C" wint_t getwc(FILE *stream)
{
    return fgetwc(stream);
}

extern "C" wint_t getwchar(void)
{
    runtime_context *ctx = get_runtime_context();
    FILE *in = stdio::standard_stream(ctx, 0);
    if (!in) {
        __set_errno_r(ctx, EBADF);
        return WEOF;
    }
    return fgetwc(in);
}

extern "C" wchar_t *fgetws(wchar_t *ws, int n, FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!ws || !stream) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    if (n <= 0) {
        __set_errno_r(ctx, EINVAL);
        return nullptr;
    }
    __check_break(ctx);
    stdio::stream_guard guard(ctx, stream);
    orient_wide(stream);
    const uint32 conversion_before = stream->flags2 & stream_flag2::conversion_error;
    int32 stored = 0;
    bool ended = false;
    while (stored < n - 1) {
        const uint32 wc = __fgetwc_r(ctx, stream);
        if (wc == weof) {
            ended = true;
            break;
        }
        ws[stored++] = static_cast<wchar_t>(wc);
        if (wc == L'\n') break;
    }
    ws[stored] = 0;
    // A read or conversion error after some characters leaves them stored
    // but answers NULL; only a clean end of input keeps what was read.
    if (ended && (stored == 0 || !(stream->flags & stream_flag::eof) ||
                  (stream->flags2 & stream_flag2::conversion_error) != conversion_before))
        return nullptr;
    return ws;
}

extern "C" wint_t ungetwc(wint_t wc, FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return WEOF;
    }
    stdio::stream_guard guard(ctx, stream);
    orient_wide(stream);
    if (wc == WEOF) return WEOF;
    char bytes[16];
    const size_t n = wcrtomb(bytes, static_cast<wchar_t>(wc), &stream->mb_state);
    if (n == static_cast<size_t>(-1)) {
        reset_state(stream);
        conversion_failed(ctx, stream, EILSEQ);
        return WEOF;
    }
    if (__stream_push_back(ctx, stream, reinterpret_cast<const uint8 *>(bytes),
                           static_cast<uint32>(n)) != 0)
        return WEOF;
    return wc;
}

extern "C" wint_t fputwc(wchar_t wc, FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!stream) {
        __set_errno_r(ctx, EFAULT);
        return WEOF;
    }
    // One lock for the bytes of the character, so that they stay together.
    stdio::stream_guard guard(ctx, stream);
    return __fputwc_r(ctx, wc, stream);
}

extern "C" wint_t putwc(wchar_t wc, FILE *stream)
{
    return fputwc(wc, stream);
}

extern "C" wint_t putwchar(wchar_t wc)
{
    runtime_context *ctx = get_runtime_context();
    FILE *out = stdio::standard_stream(ctx, 1);
    if (!out) {
        __set_errno_r(ctx, EBADF);
        return WEOF;
    }
    return fputwc(wc, out);
}

extern "C" int fputws(const wchar_t *ws, FILE *stream)
{
    runtime_context *ctx = get_runtime_context();
    if (!ws || !stream) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    stdio::stream_guard guard(ctx, stream);
    orient_wide(stream);
    // The string is converted in chunks, each written with one fwrite.
    char chunk[1024];
    const wchar_t *rest = ws;
    uint32 total = 0;
    while (rest) {
        const size_t n = wcsrtombs(chunk, &rest, sizeof chunk, &stream->mb_state);
        if (n == static_cast<size_t>(-1)) {
            reset_state(stream);
            conversion_failed(ctx, stream, EILSEQ);
            return -1;
        }
        if (n == 0) break;
        if (fwrite(chunk, n, 1, stream) != 1) return -1;
        total += static_cast<uint32>(n);
    }
    return total > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(total);
}
