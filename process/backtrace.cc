// backtrace over the PowerPC stack frames, and the texts of its addresses
// through exec's debug interface.
//
// A frame of the PowerPC calling convention holds the back chain (the
// caller's frame, 0 in the outermost one) in word 0 and, in word 1, the
// return address that the function called from it saved there.
#include "process_internal.h"

#include <execinfo.h>
#include <stdio.h>
#include <string.h>

namespace {

// Walks from `frame` on; kept out of line so that backtrace itself saves
// its return address in its caller's frame, as every calling function does.
[[gnu::noinline]] int walk(uint32 *frame, void **buffer, int size) {
    int count = 0;
    while (frame && count < size) {
        count++;
        if (frame[1])
            buffer[count - 1] = reinterpret_cast<void *>(frame[1]);
        uint32 *next = reinterpret_cast<uint32 *>(frame[0]);
        // The chain runs up the stack; anything else is no frame.
        if (next && (next <= frame || (reinterpret_cast<uint32>(next) & 3)))
            break;
        frame = next;
    }
    return count;
}

// The text of one address into `out` (256 bytes), with a newline when
// `newline` is set; the length.
int describe(runtime_context *ctx, void *address, char *out, bool newline) {
    DebugIFace *debug = ctx ? ctx->idebug : nullptr;
    DebugSymbol *sym = debug ? debug->ObtainDebugSymbol(debug, address, nullptr) : nullptr;
    const char *nl = newline ? "\n" : "";
    int n;
    if (!sym) {
        n = snprintf(out, 20, newline ? "%p\n" : "%p", address);
    } else {
        const char *name = sym->name;
        switch (sym->type) {
        case 1:
            n = snprintf(out, 256, "%p %s+0x%lx [68k module]%s", address, name ? name : "???",
                         static_cast<unsigned long>(sym->offset), nl);
            break;
        case 2:
            n = snprintf(out, 256, "%p %s+0x%lx [native module]%s", address, name ? name : "???",
                         static_cast<unsigned long>(sym->offset), nl);
            break;
        case 3:
            n = snprintf(out, 256, "%p %s+0x%lx [kernel module]%s", address, name ? name : "???",
                         static_cast<unsigned long>(reinterpret_cast<uint32>(address)), nl);
            break;
        case 4:
        case 5:
            n = snprintf(out, 256, "%p %s+0x%lx [%s]%s", address, name ? name : "???",
                         static_cast<unsigned long>(sym->offset),
                         sym->source_name ? sym->source_name : "", nl);
            break;
        default:
            n = snprintf(out, 20, "%p", address);
            break;
        }
        debug->ReleaseDebugSymbol(debug, sym);
    }
    const int limit = sym ? 255 : 19;
    return n < 0 ? 0 : (n > limit ? limit : n);
}

} // namespace

extern "C" {

// Not a tail call to walk: this function must save its return address.
[[gnu::optimize("no-optimize-sibling-calls")]] int backtrace(void **buffer, int size) {
    if (size <= 0 || !buffer)
        return 0;
    // Word 0 of this function's frame is its caller's frame.
    uint32 *own = static_cast<uint32 *>(__builtin_frame_address(0));
    uint32 *caller = own ? reinterpret_cast<uint32 *>(own[0]) : nullptr;
    if (!caller)
        return 0;
    return walk(caller, buffer, size);
}

char **backtrace_symbols(void *const *addresses, int count) {
    if (count <= 0 || !addresses)
        return nullptr;
    runtime_context *ctx = get_runtime_context();
    char **texts =
        static_cast<char **>(__malloc_r(ctx, sizeof(char *) * static_cast<uint32>(count)));
    if (!texts)
        return nullptr;
    for (int i = 0; i < count; i++) {
        char line[256];
        const int n = describe(ctx, addresses[i], line, false);
        texts[i] = static_cast<char *>(__calloc_r(ctx, 1, static_cast<uint32>(n) + 1));
        if (texts[i])
            memcpy(texts[i], line, static_cast<uint32>(n));
    }
    return texts;
}

void backtrace_symbols_fd(void *const *addresses, int count, int fd) {
    if (count <= 0 || !addresses)
        return;
    runtime_context *ctx = get_runtime_context();
    for (int i = 0; i < count; i++) {
        char line[256];
        const int n = describe(ctx, addresses[i], line, true);
        write(fd, line, static_cast<size_t>(n));
    }
}

} // extern "C"
