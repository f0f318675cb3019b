// The program's locale libraries: locale.library and diskfont.library opened
// at every program open with the user's default locale, the locale lock, and
// their release at close.
#include "../ground/ground.h"
#include "../platform/include/os/locale.h"

#include <stdlib.h>
#include <string.h>

namespace {

LocaleIFace *locale_iface(runtime_context *ctx)
{
    return reinterpret_cast<LocaleIFace *>(ctx->ilocale);
}

// Copies at most limit characters and then writes the NUL, so dst needs limit + 1 bytes: with a
// limit of 255 the terminator can land in dst[255]. Longer text is cut without notice.
void copy_limited(char *dst, const char *src, uint32 limit)
{
    uint32 i = 0;
    for (; i < limit && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
}

} // namespace

// Does nothing when ctx is null or its semaphore does not exist yet. An Exec semaphore nests
// within one task, so a holder may call functions that take it again, provided each obtain has its
// release.
extern "C" void __locale_lock(runtime_context *ctx)
{
    if (ctx && ctx->locale_lock) IExec->ObtainSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->locale_lock));
}

extern "C" void __locale_unlock(runtime_context *ctx)
{
    if (ctx && ctx->locale_lock) IExec->ReleaseSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->locale_lock));
}

// Returns 0 when a default locale is open, otherwise -1. Calls may be repeated: what is already
// open is kept, and a missing default locale is tried again.
extern "C" int32 __open_locale_libraries(runtime_context *ctx)
{
    __locale_lock(ctx);
    if (!ctx->locale_base) {
        ctx->locale_base = IExec->OpenLibrary(IExec, "locale.library", 52);
        if (ctx->locale_base) {
            ctx->ilocale = IExec->GetInterface(IExec, ctx->locale_base, "main", 1, nullptr);
            if (!ctx->ilocale) {
                IExec->CloseLibrary(IExec, ctx->locale_base);
                ctx->locale_base = nullptr;
            }
        }
        if (ctx->locale_base) {
            ctx->diskfont_base = IExec->OpenLibrary(IExec, "diskfont.library", 52);
            if (ctx->diskfont_base)
                ctx->idiskfont = IExec->GetInterface(IExec, ctx->diskfont_base, "main", 1, nullptr);
            // A diskfont.library that opens without its interface undoes the locale.library open
            // as well. One that does not open at all leaves locale.library in use with
            // diskfont_base null.
            if (ctx->diskfont_base && !ctx->idiskfont) {
                IExec->DropInterface(IExec, ctx->ilocale);
                IExec->CloseLibrary(IExec, ctx->locale_base);
                IExec->CloseLibrary(IExec, ctx->diskfont_base);
                ctx->locale_base = nullptr;
                ctx->ilocale = nullptr;
                ctx->diskfont_base = nullptr;
            }
        }
    }
    if (ctx->locale_base && !ctx->default_locale)
        ctx->default_locale = locale_iface(ctx)->OpenLocale(locale_iface(ctx), nullptr);
    // Read before the unlock, so the answer belongs to the state this call left.
    int32 result = ctx->default_locale ? 0 : -1;
    __locale_unlock(ctx);
    return result;
}

extern "C" void __close_category_locales(runtime_context *ctx)
{
    __locale_lock(ctx);
    if (ctx->locale_base) {
        LocaleIFace *il = locale_iface(ctx);
        // Slots 1 to 12 may hold the same pointer as slot 0. Those are only cleared here, and slot
        // 0 is closed once after the loop; closing it earlier would spoil the comparison. Sharing
        // among the other slots is not detected, so they must not share a pointer that differs
        // from slot 0's.
        for (int i = 1; i < 13; i++) {
            if (ctx->category_locale[i] && ctx->category_locale[i] != ctx->category_locale[0])
                il->CloseLocale(il, static_cast<Locale *>(ctx->category_locale[i]));
            ctx->category_locale[i] = nullptr;
        }
        il->CloseLocale(il, static_cast<Locale *>(ctx->category_locale[0]));
        ctx->category_locale[0] = nullptr;
    }
    __locale_unlock(ctx);
}

extern "C" void __close_locale_libraries(runtime_context *ctx)
{
    __locale_lock(ctx);
    if (ctx->locale_base) {
        // Takes the lock a second time, inside this one. It has to run while the interface is
        // still held, since CloseLocale is called through it.
        __close_category_locales(ctx);
        LocaleIFace *il = locale_iface(ctx);
        il->CloseLocale(il, static_cast<Locale *>(ctx->default_locale));
        ctx->default_locale = nullptr;
        // The interface goes before the library it came from.
        IExec->DropInterface(IExec, ctx->ilocale);
        ctx->ilocale = nullptr;
        IExec->CloseLibrary(IExec, ctx->locale_base);
        ctx->locale_base = nullptr;
    }
    // Tested apart from locale_base, as either library can be open without the other's fields
    // deciding it.
    if (ctx->idiskfont) IExec->DropInterface(IExec, ctx->idiskfont);
    ctx->idiskfont = nullptr;
    if (ctx->diskfont_base) IExec->CloseLibrary(IExec, ctx->diskfont_base);
    ctx->diskfont_base = nullptr;
    __locale_unlock(ctx);
}

extern "C" void __locale_constructor(void)
{
    runtime_context *ctx = get_runtime_context();
    // Both semaphores come first because the open below locks; without either one the program
    // ends. The result of the open is not checked, so a missing locale.library does not stop the
    // start.
    ctx->locale_lock = __create_semaphore();
    if (!ctx->locale_lock) exit(RETURN_FAIL);
    ctx->gettext_lock = __create_semaphore();
    if (!ctx->gettext_lock) exit(RETURN_FAIL);
    for (int i = 0; i < 13; i++) copy_limited(ctx->category_name[i], "C-UTF-8", 255);
    copy_limited(ctx->text_domain, "messages", 255);
    __open_locale_libraries(ctx);
}

extern "C" void __locale_destructor(void)
{
    runtime_context *ctx = get_runtime_context();
    // Must precede the deletion of locale_lock, which it obtains and releases. Once that field is
    // null, later lock calls do nothing.
    __close_locale_libraries(ctx);
    free(ctx->locale_composite);
    ctx->locale_composite = nullptr;
    __delete_semaphore(ctx->locale_lock);
    ctx->locale_lock = nullptr;
    __delete_semaphore(ctx->gettext_lock);
    ctx->gettext_lock = nullptr;
}
