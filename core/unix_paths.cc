// The switches of Unix path semantics for the calling program.
#include <unistd.h>

#include "core_internal.h"
#include "../files/files_internal.h"

namespace {

void set_unix_paths(int16 on)
{
    runtime_context *ctx = get_runtime_context();
    if (!ctx) return;
    ctx->unix_paths = on;
    // The owner process's current directory becomes the Unix-side one.
    char name[256];
    BPTR lock = 0;
    Task *self = IExec->FindTask(IExec, nullptr);
    if (ctx->owner_process && &ctx->owner_process->task == self) lock = IDOS->GetCurrentDir(IDOS);
    if (lock && IDOS->NameFromLock(IDOS, lock, name, sizeof name))
        __record_unix_cwd(ctx, name);
}

} // namespace

extern "C" void enable_unix_paths(void)
{
    set_unix_paths(1);
}

extern "C" void disable_unix_paths(void)
{
    set_unix_paths(0);
}

extern "C" int32 unix_paths_enabled(void)
{
    runtime_context *ctx = get_runtime_context();
    return ctx ? static_cast<int32>(ctx->unix_paths) : 0;
}
