// The descriptor table: its records, growth, lookups, the duplicate chain,
// the I/O table lock and the record locks, the hook that forwards a file
// stream's actions to its descriptor, and the descriptor's AmigaDOS handle.
#include <errno.h>
#include <stdio.h>

#include "files_internal.h"

namespace {

using kelto::files::table_guard;

void clear_record(fd_record *record)
{
    __builtin_memset(record, 0, sizeof *record);
}

// The record in slot fd when fd names an in-use slot, else NULL. The caller
// holds the table lock.
fd_record *in_use_slot(runtime_context *ctx, int32 fd)
{
    if (!ctx || fd < 0 || fd >= ctx->descriptor_count || !ctx->descriptors) return nullptr;
    fd_record *record = ctx->descriptors[fd];
    if (!record || !(record->flags & fd_flag::in_use)) return nullptr;
    return record;
}

} // namespace

// ---------------------------------------------------------------------------
// Locks.

extern "C" void __io_tables_lock(runtime_context *ctx)
{
    if (ctx && ctx->io_table_lock) IExec->MutexObtain(IExec, ctx->io_table_lock);
}

extern "C" void __io_tables_unlock(runtime_context *ctx)
{
    if (ctx && ctx->io_table_lock) IExec->MutexRelease(IExec, ctx->io_table_lock);
}

extern "C" int32 __io_tables_lock_create(runtime_context *ctx)
{
    ctx->io_table_lock = __create_recursive_mutex();
    return ctx->io_table_lock ? 0 : -1;
}

extern "C" void __io_tables_lock_delete(runtime_context *ctx)
{
    __delete_mutex(ctx->io_table_lock);
    ctx->io_table_lock = nullptr;
}

extern "C" void __fd_record_lock(fd_record *record)
{
    if (record && record->mutex) IExec->MutexObtain(IExec, record->mutex);
}

extern "C" void __fd_record_unlock(fd_record *record)
{
    if (record && record->mutex) IExec->MutexRelease(IExec, record->mutex);
}

// ---------------------------------------------------------------------------
// Records and the table.

extern "C" void __init_fd(fd_record *record, fd_action_hook hook, int32 handle, uint32 flags,
                          APTR mutex)
{
    clear_record(record);
    record->version = 1;
    record->action_hook = hook;
    record->handle = handle;
    record->flags = flags;
    record->mutex = mutex;
}

extern "C" int32 __find_vacant_fd(runtime_context *ctx)
{
    if (!ctx->descriptors) return -1;
    for (int32 i = 0; i < ctx->descriptor_count; i++) {
        fd_record *record = ctx->descriptors[i];
        if (record && !(record->flags & fd_flag::in_use)) return i;
    }
    return -1;
}

extern "C" int32 __fd_table_grow(runtime_context *ctx, int32 n)
{
    int32 old_count = ctx->descriptor_count;
    int32 target = n != 0 ? n : old_count + 10;
    if (target <= old_count) return 0;

    fd_record **table =
        static_cast<fd_record **>(__malloc_r(ctx, sizeof(fd_record *) * static_cast<uint32>(target)));
    if (!table) {
        __set_errno_r(ctx, ENOMEM);
        return -1;
    }
    for (int32 i = old_count; i < target; i++) {
        fd_record *record = static_cast<fd_record *>(__malloc_r(ctx, sizeof(fd_record)));
        if (!record) {
            // Give back what this call made; the old table stays as it was.
            for (int32 j = old_count; j < i; j++) {
                IExec->UnlockMem(IExec, table[j], sizeof(fd_record));
                __free_r(ctx, table[j]);
            }
            __free_r(ctx, table);
            __set_errno_r(ctx, ENOMEM);
            return -1;
        }
        clear_record(record);
        IExec->LockMem(IExec, record, sizeof(fd_record));
        table[i] = record;
    }
    for (int32 i = 0; i < old_count; i++) table[i] = ctx->descriptors[i];
    if (ctx->descriptors) __free_r(ctx, ctx->descriptors);
    ctx->descriptors = table;
    ctx->descriptor_count = target;
    return 0;
}

extern "C" fd_record *__fd_lookup(runtime_context *ctx, int32 fd)
{
    table_guard guard(ctx);
    fd_record *record = in_use_slot(ctx, fd);
    if (record && record->alias_of) record = record->alias_of;
    return record;
}

extern "C" fd_record *__fd_lookup_unresolved(runtime_context *ctx, int32 fd)
{
    table_guard guard(ctx);
    return in_use_slot(ctx, fd);
}

extern "C" void __duplicate_descriptor(fd_record *dst, fd_record *src)
{
    __fd_record_lock(src);
    __init_fd(dst, src->action_hook, src->handle, src->flags, src->mutex);
    fd_record *primary = src->alias_of ? src->alias_of : src;
    dst->alias_of = primary;
    dst->alias_next = primary->alias_next;
    primary->alias_next = dst; // the newest alias comes first
    __fd_record_unlock(src);
}

extern "C" void __unlink_descriptor_alias(runtime_context *ctx, fd_record *record)
{
    table_guard guard(ctx);
    if (fd_record *primary = record->alias_of) {
        for (fd_record *element = primary; element; element = element->alias_next) {
            if (element->alias_next == record) {
                element->alias_next = record->alias_next;
                break;
            }
        }
    } else if (fd_record *first = record->alias_next) {
        // The first duplicate takes over the open object, handle and all.
        fd_record *rest = first->alias_next;
        *first = *record;
        first->alias_next = rest;
        first->alias_of = nullptr;
        for (fd_record *element = rest; element; element = element->alias_next)
            element->alias_of = first;
    }
}

extern "C" int32 __get_fd_handle(fd_record *record)
{
    return record ? record->handle : 0;
}

extern "C" int get_fd_dos_handle(int fd, uint32 *handle)
{
    runtime_context *ctx = get_runtime_context();
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    if (!handle) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    __fd_record_lock(record);
    *handle = static_cast<uint32>(record->handle);
    __fd_record_unlock(record);
    return 0;
}

// ---------------------------------------------------------------------------
// Actions.

int64 kelto::files::send_action(runtime_context *ctx, fd_record *record,
                                fd_action_message *message)
{
    if (!record->action_hook) {
        message->error = EBADF;
        return -1;
    }
    return record->action_hook(ctx, record, message);
}

int32 kelto::files::close_descriptor(runtime_context *ctx, int32 fd)
{
    fd_record *record = __fd_lookup_unresolved(ctx, fd);
    if (!record) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    fd_action_message message{};
    message.action = fd_action::close;
    int64 result = send_action(ctx, record, &message);
    if (result < 0) {
        __set_errno_r(ctx, message.error);
        return -1;
    }
    return static_cast<int32>(result);
}

extern "C" int64 __stream_action_forward(runtime_context *ctx, __sFILE *stream,
                                         fd_action_message *message)
{
    if (message->action < fd_action::read || message->action > fd_action::close) {
        message->error = EBADF;
        return -1;
    }
    int32 fd = stream->fd;
    {
        table_guard guard(ctx);
        if (fd < 0 || fd >= ctx->descriptor_count || !ctx->descriptors || !ctx->descriptors[fd]) {
            message->error = EBADF;
            return -1;
        }
    }
    fd_record *record = message->action == fd_action::close ? __fd_lookup_unresolved(ctx, fd)
                                                            : __fd_lookup(ctx, fd);
    if (!record) {
        message->error = EBADF;
        return -1;
    }
    // A stream's own flags let every mode but "r" read and write; the
    // descriptor's access decides, as it does for read and write.
    const uint32 needed = message->action == fd_action::read    ? fd_flag::readable
                          : message->action == fd_action::write ? fd_flag::writable
                                                                : 0;
    if (needed && !(record->flags & needed)) {
        message->error = EBADF;
        return -1;
    }
    return kelto::files::send_action(ctx, record, message);
}
