// The program's socket library: opened at every program open, told where the
// program's errno and h_errno live, and closed at the program's close.
#include <stdlib.h>

#include "../ground/ground.h"
#include "../platform/include/os/bsdsocket.h"
#include "../stdio/stdio_internal.h"

KELTO_EXTERN void __report_error(const char *message);

// Declared ahead because the hook's initializer below needs its address.
extern "C" uint32 __socket_error_hook(Hook *hook, APTR object, APTR message);

namespace {

// One hook for all programs: bsdsocket calls it on the task whose errno or
// h_errno it sets.
Hook socket_error_hook = {{nullptr, nullptr}, __socket_error_hook, nullptr, nullptr};

// Never returns, so __socket_init goes on only with a library that works.
[[noreturn]] void fail(const char *message)
{
    __report_error(message);
    exit(RETURN_FAIL);
}

} // namespace

extern "C" void __store_h_errno(int32 value)
{
    if (int32 *p = __h_errno_r(get_runtime_context())) *p = value;
}

extern "C" uint32 __socket_error_hook(Hook *, APTR, APTR message)
{
    const ErrorHookMsg *msg = static_cast<const ErrorHookMsg *>(message);
    // Shorter messages are ignored before action and code are read from them.
    if (!msg || msg->size <= 11) return 0;
    if (msg->action == EHMA_SET_ERRNO) __set_errno(msg->code);
    else if (msg->action == EHMA_SET_H_ERRNO) __store_h_errno(msg->code);
    return 0;
}

extern "C" void __socket_init(void)
{
    runtime_context *ctx = get_runtime_context();
    ctx->socket_base = IExec->OpenLibrary(IExec, "bsdsocket.library", 3);
    if (!ctx->socket_base) fail("\"bsdsocket.library\" V3 could not be opened.");
    ctx->isocket = IExec->GetInterface(IExec, ctx->socket_base, "main", 1, nullptr);
    if (!ctx->isocket) {
        // Closed and cleared before exiting, so that a later __socket_exit finds no library to
        // close a second time.
        IExec->CloseLibrary(IExec, ctx->socket_base);
        ctx->socket_base = nullptr;
        fail("\"bsdsocket.library\" V3 could not be opened.");
    }
    SocketIFace *isocket = reinterpret_cast<SocketIFace *>(ctx->isocket);
    // The library keeps these addresses and writes errors straight into the context, which must
    // therefore outlive the open library.
    TagItem tags[] = {
        {SBTM_SETVAL(SBTC_ERRNOLONGPTR), reinterpret_cast<uint32>(&ctx->errno_value)},
        {SBTM_SETVAL(SBTC_BREAKMASK), ctx->break_signal_mask},
        {SBTM_SETVAL(SBTC_LOGTAGPTR), reinterpret_cast<uint32>(ctx->program_name)},
        {SBTM_SETVAL(SBTC_HERRNOLONGPTR), reinterpret_cast<uint32>(&ctx->h_errno_value)},
        {TAG_DONE, 0},
    };
    if (isocket->SocketBaseTagList(isocket, tags) != 0)
        fail("\"bsdsocket.library\" could not be initialized.");
    // With version 3 setup ends here and both feature marks stay as they were.
    if (ctx->socket_base->version <= 3) return;
    TagItem share[] = {{SBTM_SETVAL(SBTC_CAN_SHARE_LIBRARY_BASES), 1}, {TAG_DONE, 0}};
    // Failure from here on is not fatal: the program runs without the feature. The hook is offered
    // only once sharing has been accepted.
    if (isocket->SocketBaseTagList(isocket, share) != 0) return;
    ctx->socket_features[0] = 1;
    TagItem hook[] = {{SBTM_SETVAL(SBTC_ERROR_HOOK), reinterpret_cast<uint32>(&socket_error_hook)},
                      {TAG_DONE, 0}};
    if (isocket->SocketBaseTagList(isocket, hook) == 0) ctx->socket_features[1] = 1;
}

extern "C" void __socket_exit(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx->socket_base && ctx->isocket) {
        SocketIFace *isocket = reinterpret_cast<SocketIFace *>(ctx->isocket);
        // Takes the break signal away from the library first, so Ctrl-C cannot interrupt the
        // closing calls that follow.
        TagItem tags[] = {{SBTM_SETVAL(SBTC_BREAKMASK), 0}, {TAG_DONE, 0}};
        isocket->SocketBaseTagList(isocket, tags);
    }
    // Must come before the interface is dropped, because closing a socket descriptor calls
    // CloseSocket through it.
    __close_all_streams_and_fds(ctx);
    // The interface goes before the library it came from.
    if (ctx->isocket) IExec->DropInterface(IExec, ctx->isocket);
    ctx->isocket = nullptr;
    if (ctx->socket_base) IExec->CloseLibrary(IExec, ctx->socket_base);
    ctx->socket_base = nullptr;
}
