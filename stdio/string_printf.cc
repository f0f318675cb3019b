// The printf functions that write into memory or onto a descriptor:
// sprintf and snprintf copy straight into the caller's buffer, asprintf into
// a block that grows as needed, dprintf formats into memory and writes the
// text in one call.
#include "printf_engine.h"

KELTO_EXTERN void *memset(void *dst, int c, size_t n);

namespace {

using namespace kelto;
using kelto::stdio::output_state;

bool drain_none(output_state<char> *, const char *, size_t) { return true; }
bool drain_none_fill(output_state<char> *, char, size_t) { return true; }

// asprintf: a window that starts on the stack and moves into a heap block
// that grows by at least the needed size plus 64 bytes.
struct growing_output {
    output_state<char> out;
    char *base;    // start of the window: the stack buffer or the block
    char *block;   // the heap block, or NULL while on the stack
};

bool grow(growing_output *g, size_t extra)
{
    size_t used = static_cast<size_t>(g->out.pos - g->base);
    size_t capacity = static_cast<size_t>(g->out.end - g->base);
    if (extra > 0x7FFFFFFFu - used) return false;
    size_t want = used + extra + 64;
    if (want < 2 * capacity) want = 2 * capacity;
    char *fresh = static_cast<char *>(__malloc_r(g->out.ctx, want));
    if (!fresh) {
        __set_errno_r(g->out.ctx, ENOBUFS);
        return false;
    }
    memcpy(fresh, g->base, used);
    if (g->block) __free_r(g->out.ctx, g->block);
    g->block = g->base = fresh;
    g->out.pos = fresh + used;
    g->out.end = fresh + want;
    return true;
}

bool drain_growing(output_state<char> *out, const char *data, size_t n)
{
    growing_output *g = reinterpret_cast<growing_output *>(out);
    if (!grow(g, n)) return false;
    memcpy(out->pos, data, n);
    out->pos += n;
    return true;
}

bool drain_growing_fill(output_state<char> *out, char c, size_t n)
{
    growing_output *g = reinterpret_cast<growing_output *>(out);
    if (!grow(g, n)) return false;
    memset(out->pos, c, n);
    out->pos += n;
    return true;
}

void init_output(output_state<char> *out, runtime_context *ctx, char *pos, char *end,
                 bool (*drain)(output_state<char> *, const char *, size_t),
                 bool (*drain_fill)(output_state<char> *, char, size_t))
{
    out->pos = pos;
    out->end = end;
    out->drain = drain;
    out->drain_fill = drain_fill;
    out->ctx = ctx;
    out->target = nullptr;
    out->failed = false;
}

int32 vsnprintf_r(runtime_context *ctx, char *buf, size_t size, const char *fmt, va_list ap)
{
    if (!fmt || (!buf && size != 0)) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    output_state<char> out;
    char *end = size != 0 ? buf + size - 1 : buf;
    init_output(&out, ctx, buf, end, stdio::drain_bounded<char>, stdio::drain_bounded_fill<char>);
    int32 result = stdio::format_engine(ctx, &out, fmt, ap);
    // The text is followed by zeros up to the end of the buffer.
    if (size != 0) memset(out.pos, 0, static_cast<size_t>(buf + size - out.pos));
    return result;
}

// Writes a formatted text on a descriptor in one call.
int32 descriptor_write(runtime_context *, int32 fd, const char *data, int32 n)
{
    return static_cast<int32>(write(fd, data, static_cast<size_t>(n)));
}

int32 vsprintf_r(runtime_context *ctx, char *buf, const char *fmt, va_list ap)
{
    if (!buf || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    output_state<char> out;
    // No bound: the caller's buffer must hold the text and its NUL.
    init_output(&out, ctx, buf, reinterpret_cast<char *>(~static_cast<uintptr>(0)), drain_none,
                drain_none_fill);
    int32 result = stdio::format_engine(ctx, &out, fmt, ap);
    if (result >= 0) *out.pos = 0;
    return result;
}

} // namespace

extern "C" int vsprintf(char *buf, const char *fmt, va_list ap)
{
    return vsprintf_r(get_runtime_context(), buf, fmt, ap);
}

extern "C" int sprintf(char *buf, const char *fmt, ...)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    va_list ap;
    va_start(ap, fmt);
    int result = vsprintf_r(ctx, buf, fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vsnprintf(char *buf, size_t size, const char *fmt, va_list ap)
{
    return vsnprintf_r(get_runtime_context(), buf, size, fmt, ap);
}

extern "C" int snprintf(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vsnprintf_r(get_runtime_context(), buf, size, fmt, ap);
    va_end(ap);
    return result;
}

extern "C" int vasprintf(char **result, const char *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!result || !fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    *result = nullptr;
    char stack[256];
    growing_output g;
    init_output(&g.out, ctx, stack, stack + sizeof stack, drain_growing, drain_growing_fill);
    g.base = stack;
    g.block = nullptr;
    int32 n = stdio::format_engine(ctx, &g.out, fmt, ap);
    if (n >= 0 && !g.out.failed) g.out.put('\0');
    if (n < 0 || g.out.failed) {
        if (g.block) __free_r(ctx, g.block);
        return -1;
    }
    if (!g.block) {
        // Everything fitted on the stack: the block holds the text, its NUL
        // and 64 bytes more, as a grown block would.
        size_t used = static_cast<size_t>(g.out.pos - stack);
        char *block = static_cast<char *>(__malloc_r(ctx, used + 64));
        if (!block) {
            __set_errno_r(ctx, ENOBUFS);
            return -1;
        }
        memcpy(block, stack, used);
        g.block = block;
    }
    *result = g.block;
    return n;
}

extern "C" int asprintf(char **result, const char *fmt, ...)
{
    if (!result || !fmt) {
        __set_errno(EFAULT);
        return -1;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = vasprintf(result, fmt, ap);
    va_end(ap);
    return n;
}

extern "C" int vdprintf(int fd, const char *fmt, va_list ap)
{
    runtime_context *ctx = get_runtime_context();
    if (!fmt) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    char buffer[512];
    int32 n = vsnprintf_r(ctx, buffer, sizeof buffer, fmt, ap);
    if (n < 0) return -1;
    if (n < static_cast<int32>(sizeof buffer)) return descriptor_write(ctx, fd, buffer, n);
    // Too long for the stack: format again into a block of the right size
    // (the engine leaves the argument list as it was).
    char *block = static_cast<char *>(__malloc_r(ctx, static_cast<size_t>(n) + 1));
    if (!block) {
        __set_errno_r(ctx, ENOMEM);
        return -1;
    }
    int32 again = vsnprintf_r(ctx, block, static_cast<size_t>(n) + 1, fmt, ap);
    int32 result = again < 0 ? -1 : descriptor_write(ctx, fd, block, again);
    __free_r(ctx, block);
    return result;
}

extern "C" int dprintf(int fd, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int result = vdprintf(fd, fmt, ap);
    va_end(ap);
    return result;
}
