// Dynamic loading through elf.library and the program's own ELF handle.
#include <dlfcn.h>
#include <kelto/library.h>

#include "core_internal.h"

namespace {

// Passes the dl* calls on to elf.library, using the ELF handle kept in the caller's runtime
// context. Without that handle, dlopen, dlsym and dlclose set errno to ENOSYS and never reach the
// library. A nonzero code from DLSym or DLClose is kept in ctx->dl_error until dlerror turns it
// into text and clears it. dladdr works through the debug interface instead and reports failure
// through errno.
constexpr int32 e_noent = 2, e_acces = 13, e_inval = 22, e_nosys = 78;

// Indexed by the code in ctx->dl_error; dlerror has the range 0 to 10 written out and must change
// with this table.
const char *const error_texts[] = {
    nullptr,
    "out of memory",
    "invalid handle",
    "no more relocs",
    "section not loaded",
    "unknown reloc",
    "read error",
    "invalid SDA base",
    "symbol not found",
    "invalid name",
    "required object missing",
};

} // namespace

extern "C" void *dlopen(const char *path, int mode)
{
    runtime_context *ctx = get_runtime_context();
    if (!path || !path[0]) {
        __set_errno_r(ctx, e_noent);
        return nullptr;
    }
    path_work_record work;
    if (ctx->unix_paths) {
        const char *name = path;
        if (unix_path_to_amiga(&name, &work) < 0) return nullptr;
        if (work.is_root) { // the Unix root is no object
            __set_errno_r(ctx, e_acces);
            return nullptr;
        }
        path = name;
    }
    if (!ctx->elf_handle) {
        __set_errno_r(ctx, e_nosys);
        return nullptr;
    }
    // Bit 0x8 wins over 0x4: mode 0xC gives 1, 0x4 gives 2.
    uint32 flags = (mode & 0x8) ? 1 : (mode & 0x4) ? 2 : 0;
    return ctx->ielf->DLOpen(ctx->ielf, ctx->elf_handle, path, flags);
}

extern "C" void *dlsym(void *handle, const char *name)
{
    runtime_context *ctx = get_runtime_context();
    if (!ctx->elf_handle) {
        __set_errno_r(ctx, e_nosys);
        return nullptr;
    }
    APTR result = nullptr;
    int32 r = ctx->ielf->DLSym(ctx->ielf, ctx->elf_handle, handle, name, &result);
    // A symbol whose value is null also returns nullptr, with dl_error untouched. To tell the two
    // apart, a caller empties the error with dlerror before the lookup and asks again after it.
    if (r == 0) return result;
    ctx->dl_error = r;
    return nullptr;
}

extern "C" int dlclose(void *handle)
{
    runtime_context *ctx = get_runtime_context();
    if (!ctx->elf_handle) {
        __set_errno_r(ctx, e_nosys);
        return 0;
    }
    int32 r = ctx->ielf->DLClose(ctx->ielf, ctx->elf_handle, handle);
    if (r == 0) return 0;
    ctx->dl_error = r;
    return -1;
}

extern "C" char *dlerror(void)
{
    runtime_context *ctx = get_runtime_context();
    int32 code = ctx->dl_error;
    ctx->dl_error = 0;
    // Code 0 yields the table's nullptr, meaning no error is pending. After code 8 the first call
    // returns "symbol not found" and the next one nullptr.
    if (code >= 0 && code <= 10) return const_cast<char *>(error_texts[code]);
    return const_cast<char *>("unknown error");
}

extern "C" int dladdr(const void *address, Dl_info *info)
{
    runtime_context *ctx = get_runtime_context();
    if (!info) {
        __set_errno_r(ctx, e_inval);
        return 0;
    }
    DebugSymbol *symbol =
        ctx->idebug ? ctx->idebug->ObtainDebugSymbol(ctx->idebug, const_cast<void *>(address), nullptr)
                    : nullptr;
    if (!symbol) {
        __set_errno_r(ctx, e_nosys);
        return 0;
    }
    // The symbol's name goes to dli_sname and the object's file name to
    // dli_fname, as every caller of dladdr reads them.
    info->dli_fbase = nullptr;
    info->dli_sname = symbol->name ? symbol->name : "";
    info->dli_saddr = symbol->address;
    info->dli_fname = ctx->elf_handle ? ctx->ielf->GetElfAttrsTags(ctx->ielf, ctx->elf_handle,
                                                                   EAT_FileName, TAG_DONE)
                                      : "";
    if (!info->dli_fname) info->dli_fname = "";
    // Callers of dladdr take any nonzero value as success.
    return -1;
}
