// The descriptor table: its records, growth, lookups, the duplicate chain,
// the I/O table lock and the record locks, the hook that forwards a file
// stream's actions to its descriptor, and the descriptor's AmigaDOS handle.
#include <errno.h>
#include <stdio.h>

#include "files_internal.h"

namespace {

using kelto::files::in_use_slot;
using kelto::files::table_guard;
using kelto::files::table_lock;

// All zero is the free state: the in_use flag is clear, so __find_vacant_fd can hand the slot out,
// and version is 0, so __init_fd need not clear it again.
void clear_record(fd_record *record)
{
    __builtin_memset(record, 0, sizeof *record);
}

// A lock word with its queueing mutex, not held, or NULL.
fd_lock *new_lock(runtime_context *ctx)
{
    // Allocation happens in two steps, and a mutex failure gives the memory back, so a caller gets
    // either a complete lock or NULL. The zeroing also leaves next_spare NULL, so a new lock is on
    // no list.
    auto *lock = static_cast<fd_lock *>(__malloc_r(ctx, sizeof(fd_lock)));
    if (!lock) return nullptr;
    __builtin_memset(lock, 0, sizeof *lock);
    lock->mutex = __create_recursive_mutex();
    if (!lock->mutex) {
        __free_r(ctx, lock);
        return nullptr;
    }
    return lock;
}

void free_lock(runtime_context *ctx, fd_lock *lock)
{
    __delete_mutex(lock->mutex);
    __free_r(ctx, lock);
}

} // namespace

// ---------------------------------------------------------------------------
// Locks. The I/O table lock's own next_spare heads the list of the spare
// record locks: a descriptor's lock outlives its close, so that the next
// open takes it over instead of making a mutex.

extern "C" void __io_tables_lock(runtime_context *ctx)
{
    // Without a table lock this does nothing, and __io_tables_unlock skips in the same way, so the
    // pair stays balanced.
    if (fd_lock *lock = table_lock(ctx)) kelto::files::take_lock(lock, kelto::core::calling_task());
}

extern "C" void __io_tables_unlock(runtime_context *ctx)
{
    if (fd_lock *lock = table_lock(ctx)) kelto::files::give_lock(lock);
}

extern "C" int32 __io_tables_lock_create(runtime_context *ctx)
{
    ctx->io_table_lock = new_lock(ctx);
    return ctx->io_table_lock ? 0 : -1;
}

extern "C" void __io_tables_lock_delete(runtime_context *ctx)
{
    fd_lock *lock = table_lock(ctx);
    if (!lock) return;
    // The spares go first because the table lock itself holds the head of their list. Each one is
    // unlinked before it is freed, so next_spare is never read from freed memory.
    while (fd_lock *spare = lock->next_spare) {
        lock->next_spare = spare->next_spare;
        free_lock(ctx, spare);
    }
    free_lock(ctx, lock);
    ctx->io_table_lock = nullptr;
}

// Takes the most recently parked spare if there is one, and makes a new lock only when the list is
// empty. The list is changed without taking the table lock here, so the caller has to keep other
// tasks out.
extern "C" fd_lock *__fd_lock_create(runtime_context *ctx)
{
    fd_lock *table = table_lock(ctx);
    if (fd_lock *spare = table ? table->next_spare : nullptr) {
        table->next_spare = spare->next_spare;
        // A lock in use must not keep pointing into the spare list.
        spare->next_spare = nullptr;
        return spare;
    }
    return new_lock(ctx);
}

// Parks the lock for reuse, mutex included. With no table lock there is no list to park it on, so
// it is freed at once.
extern "C" void __fd_lock_delete(runtime_context *ctx, fd_lock *lock)
{
    if (!lock) return;
    fd_lock *table = table_lock(ctx);
    if (!table) {
        free_lock(ctx, lock);
        return;
    }
    lock->next_spare = table->next_spare;
    table->next_spare = lock;
}

extern "C" void __fd_record_lock(fd_record *record)
{
    if (record && record->lock) kelto::files::take_lock(record->lock, kelto::core::calling_task());
}

extern "C" void __fd_record_unlock(fd_record *record)
{
    if (record && record->lock) kelto::files::give_lock(record->lock);
}

// ---------------------------------------------------------------------------
// Records and the table.

extern "C" void __init_fd(fd_record *record, fd_action_hook hook, int32 handle, uint32 flags,
                          fd_lock *lock)
{
    // A record is all zero while it is free; only a record taken over by a
    // duplicate still carries its old fields.
    if (record->version != 0) clear_record(record);
    // A nonzero version marks the record as filled, which makes the next __init_fd clear it first.
    // That clearing drops the attachment pointer without freeing it, so a name on the heap has to
    // be released beforehand.
    record->version = 1;
    record->action_hook = hook;
    record->handle = handle;
    record->flags = flags;
    record->lock = lock;
}

// Returns the lowest free number, or -1 when the table is full or absent; it does not grow the
// table. The slot is not marked here, so the caller must keep the table locked until the in_use
// flag is set, or two opens could get the same number.
extern "C" int32 __find_vacant_fd(runtime_context *ctx)
{
    if (!ctx->descriptors) return -1;
    for (int32 i = 0; i < ctx->descriptor_count; i++) {
        fd_record *record = ctx->descriptors[i];
        if (record && !(record->flags & fd_flag::in_use)) return i;
    }
    return -1;
}

// Grows the table to n slots, or by 10 when n is 0: from 20 slots, n = 0 gives 30, while n = 15
// changes nothing and returns 0. The table never shrinks here.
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
        // LockMem keeps the record from being paged out; UnlockMem has to undo it before the
        // memory is freed, as the failure path above does.
        IExec->LockMem(IExec, record, sizeof(fd_record));
        table[i] = record;
    }
    // Only the array of pointers is replaced. The records stay where they are, so an fd_record
    // pointer obtained earlier survives growth, but a pointer to the array does not.
    for (int32 i = 0; i < old_count; i++) table[i] = ctx->descriptors[i];
    if (ctx->descriptors) __free_r(ctx, ctx->descriptors);
    ctx->descriptors = table;
    ctx->descriptor_count = target;
    return 0;
}

extern "C" fd_record *__fd_lookup(runtime_context *ctx, int32 fd)
{
    return kelto::files::lookup(ctx, kelto::core::calling_task(), fd);
}

extern "C" fd_record *__fd_lookup_unresolved(runtime_context *ctx, int32 fd)
{
    table_guard guard(ctx);
    return in_use_slot(ctx, fd);
}

// The duplicate shares the source's lock pointer, so one lock covers the whole chain. Every alias
// points straight at the primary, even when made from another alias: with P -> A, duplicating A
// into B gives P -> B -> A, and B's alias_of is P. The attachment is not copied; it stays with the
// primary.
extern "C" void __duplicate_descriptor(fd_record *dst, fd_record *src)
{
    __fd_record_lock(src);
    __init_fd(dst, src->action_hook, src->handle, src->flags, src->lock);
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
        // An alias is cut out by finding its predecessor, starting at the primary: removing B from
        // P -> B -> A leaves P -> A.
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
        // The structure copy also brought over the old primary's alias_next, which points at this
        // very record; without restoring the rest, the chain would loop on itself.
        first->alias_next = rest;
        first->alias_of = nullptr;
        // A short name lives inside the record, so the copied pointer still aims at the old
        // record's buffer and must be moved to the new one.
        if (record->attachment == record->short_name) first->attachment = first->short_name;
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
    // The handle is read under the record's lock, so a task holding that lock can finish changing
    // it first.
    __fd_record_lock(record);
    *handle = static_cast<uint32>(record->handle);
    __fd_record_unlock(record);
    return 0;
}

// ---------------------------------------------------------------------------
// Actions.


void kelto::files::release_name(runtime_context *ctx, fd_record *record)
{
    // Only a name outside the record was allocated separately; short_name is part of the record
    // and must not be passed to free.
    if (record->attachment && record->attachment != record->short_name)
        __free_r(ctx, record->attachment);
    record->attachment = nullptr;
}

int32 kelto::files::close_descriptor(runtime_context *ctx, int32 fd)
{
    return close_descriptor(ctx, kelto::core::calling_task(), fd);
}

int32 kelto::files::close_descriptor(runtime_context *ctx, Task *task, int32 fd)
{
    fd_record *record;
    {
        // The table lock covers only the slot lookup and is released before the close action is
        // sent.
        table_guard guard(ctx, task);
        record = in_use_slot(ctx, fd);
    }
    if (!record) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    fd_action_message message;
    message.action = fd_action::close;
    message.error = 0;
    message.close_mode = 0;
    int64 result = send_action(ctx, record, &message);
    // On failure the reason travels in the message, and it becomes errno only here.
    if (result < 0) {
        __set_errno_r(ctx, message.error);
        return -1;
    }
    return static_cast<int32>(result);
}

extern "C" int64 __stream_action_forward(runtime_context *ctx, __sFILE *stream,
                                         fd_action_message *message)
{
    // The range test relies on read being the lowest and close the highest of the accepted action
    // values.
    if (message->action < fd_action::read || message->action > fd_action::close) {
        message->error = EBADF;
        return -1;
    }
    int32 fd = stream->fd;
    {
        // The bounds and the array are checked under the table lock because __fd_table_grow frees
        // the old array when it swaps in a new one.
        table_guard guard(ctx);
        if (fd < 0 || fd >= ctx->descriptor_count || !ctx->descriptors || !ctx->descriptors[fd]) {
            message->error = EBADF;
            return -1;
        }
    }
    // Close takes the slot as it stands, matching close_descriptor, while the other actions go
    // through the full lookup.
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
    // Actions other than read and write have needed = 0 and pass without an access check.
    if (needed && !(record->flags & needed)) {
        message->error = EBADF;
        return -1;
    }
    return kelto::files::send_action(ctx, record, message);
}
