// Library constructors and destructors of the files subsystem: the list of
// open directory streams, the deferred-unlink queue and the current directory
// of the time before the first chdir.
#include <dirent.h>
#include <stdlib.h>

#include "../ground/ground.h"
#include "../stdio/stdio_internal.h"
#include "files_internal.h"

extern "C" void __dirent_init(void)
{
    runtime_context *ctx = get_runtime_context();
    IExec->NewList(IExec, reinterpret_cast<List *>(&ctx->open_dirs));
    ctx->dirent_lock = __create_semaphore();
    if (!ctx->dirent_lock) exit(RETURN_FAIL);
}

extern "C" void __dirent_exit(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx->open_dirs.head) {
        // Each open stream's record starts with its list node.
        while (ctx->open_dirs.head->succ) {
            MinNode *first = ctx->open_dirs.head;
            closedir(reinterpret_cast<DIR *>(first));
            if (ctx->open_dirs.head == first) break; // not removed: do not loop forever
        }
    }
    __delete_semaphore(ctx->dirent_lock);
    ctx->dirent_lock = nullptr;
}

extern "C" void __unlink_queue_init(void)
{
    runtime_context *ctx = get_runtime_context();
    IExec->NewList(IExec, reinterpret_cast<List *>(&ctx->unlink_queue));
    IExec->InitSemaphore(IExec, &ctx->unlink_lock);
}

extern "C" void __unlink_queue_flush(void)
{
    runtime_context *ctx = get_runtime_context();
    List *queue = reinterpret_cast<List *>(&ctx->unlink_queue);
    if (!queue->head || !queue->head->succ) return; // empty
    __close_all_streams_and_fds(ctx);
    while (Node *node = IExec->RemHead(IExec, queue)) {
        unlink_entry *entry = reinterpret_cast<unlink_entry *>(node);
        BPTR previous = IDOS->CurrentDir(IDOS, entry->dir_lock);
        IDOS->Delete(IDOS, entry->file_name);
        IDOS->CurrentDir(IDOS, previous);
        IDOS->UnLock(IDOS, entry->dir_lock);
    }
}

extern "C" void __restore_first_cwd(void)
{
    runtime_context *ctx = get_runtime_context();
    if (!ctx->cwd_changed) return;
    BPTR lock = IDOS->CurrentDir(IDOS, ctx->original_cwd);
    ctx->original_cwd = 0;
    if (ctx->cwd_unlock_previous) {
        IDOS->UnLock(IDOS, lock);
        ctx->cwd_unlock_previous = 0;
    }
    ctx->cwd_changed = 0;
}
