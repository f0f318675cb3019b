// Reporters that work while a program's normal output may not exist: the
// error report of failing set-up steps and the assertion handler. Both open
// their own dos.library and intuition.library, so that they work before the
// program's set-up is complete.
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../platform/include/os/intuition.h"
#include "core_internal.h"
#include "../stdio/stdio_internal.h"

namespace {

// The tool's name of a Workbench start (the first argument of its message).
const char *tool_name(runtime_context *ctx)
{
    // A missing start message or an empty argument list gives an empty string, not null, so
    // __report_error can pass the result straight to FilePart.
    wb_startup *wb = static_cast<wb_startup *>(ctx->wb_startup);
    return wb && wb->num_args > 0 ? wb->arg_list[0].name : "";
}

// The result of a failed OpenLibrary may be passed in unchecked: a null base gives a null
// interface. A non-null interface has to be dropped before its library is closed.
template <typename T> T *main_interface(Library *base)
{
    return base ? reinterpret_cast<T *>(IExec->GetInterface(IExec, base, "main", 1, nullptr))
                : nullptr;
}

} // namespace

extern "C" void __report_error(const char *message)
{
    runtime_context *ctx = get_runtime_context();
    Library *dos = IExec->OpenLibrary(IExec, "dos.library", 0);
    if (!dos) return;
    Library *intuition = IExec->OpenLibrary(IExec, "intuition.library", 0);
    DosIFace *idos = main_interface<DosIFace>(dos);
    IntuitionIFace *iintuition = main_interface<IntuitionIFace>(intuition);
    // All three are needed even for plain console text, so a missing intuition.library also
    // silences the shell branch. The releases below therefore test each one separately.
    if (intuition && idos && iintuition) {
        if (ctx && ctx->wb_startup) {
            EasyStruct es = {sizeof(EasyStruct), 0, idos->FilePart(idos, tool_name(ctx)),
                             message, "Sorry", nullptr, nullptr};
            iintuition->EasyRequestArgs(iintuition, nullptr, &es, nullptr, nullptr);
        } else {
            // A process may have no error stream; its normal output then takes the text, and with
            // neither the message is lost.
            BPTR out = idos->ErrorOutput(idos);
            if (!out) out = idos->Output(idos);
            if (out) {
                idos->Write(idos, out, message, static_cast<int32>(strlen(message)));
                idos->Write(idos, out, "\n", 1);
            }
        }
    }
    if (iintuition) IExec->DropInterface(IExec, reinterpret_cast<Interface *>(iintuition));
    if (idos) IExec->DropInterface(IExec, reinterpret_cast<Interface *>(idos));
    if (intuition) IExec->CloseLibrary(IExec, intuition);
    IExec->CloseLibrary(IExec, dos);
}

// Picks one of three outlets: a requester after a Workbench start, the stderr stream if it exists,
// otherwise a dos.library handle. The requester branch returns to the caller, while the other two
// end the program.
extern "C" void __assert(const char *file, int line, const char *condition)
{
    runtime_context *ctx = get_runtime_context();
    // The outermost call finds 0 and leaves 1. An assertion that fails while this one is being
    // reported finds 1, puts the count back and returns silently, which stops endless recursion.
    if (ctx->assert_depth++ != 0) {
        ctx->assert_depth--;
        return;
    }
    if (ctx->wb_startup) {
        Library *intuition = IExec->OpenLibrary(IExec, "intuition.library", 37);
        IntuitionIFace *iintuition = main_interface<IntuitionIFace>(intuition);
        if (iintuition) {
            EasyStruct es = {sizeof(EasyStruct), 0, ctx->program_name,
                             "Assertion of condition\n\"%s\"\nfailed in file \"%s\", line %ld.",
                             "Sorry", nullptr, nullptr};
            iintuition->EasyRequest(iintuition, nullptr, &es, nullptr, condition, file,
                                    static_cast<int32>(line));
            IExec->DropInterface(IExec, reinterpret_cast<Interface *>(iintuition));
        }
        if (intuition) IExec->CloseLibrary(IExec, intuition);
        ctx->assert_depth--;
        return;
    }
    if (ctx->stream_count > 2) {
        FILE *err = __get_stderr();
        if (ctx->program_name) fprintf(err, "[%s] ", ctx->program_name);
        fprintf(err, "%s:%d: failed assertion \"%s\".\n", file, line, condition);
        abort();
    }
    Library *dos = IExec->OpenLibrary(IExec, "dos.library", 37);
    DosIFace *idos = main_interface<DosIFace>(dos);
    // A null interface covers both a missing library and a failed GetInterface, so the library is
    // closed only if it was opened. The program then ends without a text.
    if (!idos) {
        if (dos) IExec->CloseLibrary(IExec, dos);
        _exit(RETURN_FAIL);
    }
    // The text below bypasses the stream buffers, so whatever they still hold must go out first to
    // keep the output in order.
    __flush_all_streams(ctx, -1);
    BPTR out = idos->ErrorOutput(idos);
    if (!out) out = idos->Output(idos);
    if (out) {
        if (ctx->program_name) idos->FPrintf(idos, out, "[%s] ", ctx->program_name);
        idos->FPrintf(idos, out, "%s:%ld: failed assertion \"%s\".\n", file,
                      static_cast<int32>(line), condition);
    }
    // These releases must come before _exit, which does not return.
    IExec->DropInterface(IExec, reinterpret_cast<Interface *>(idos));
    IExec->CloseLibrary(IExec, dos);
    _exit(RETURN_FAIL);
}
