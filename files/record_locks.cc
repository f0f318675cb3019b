// Advisory record locks: a registry shared by every program of the system
// (the public semaphore "Advisory File Locking" with its list of locked
// files), the F_GETLK/F_SETLK/F_SETLKW engine, the clean-up when a
// descriptor closes, and lockf and flock on top of it.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "files_internal.h"

namespace {

// The registry object: the semaphore, a size word that tells programs that
// the record is one they understand, and the list of file entries.
struct lock_registry {
    SignalSemaphore semaphore;
    uint16 size;
    MinList files;
};
constexpr uint16 registry_size = sizeof(lock_registry) < 60 ? 60 : sizeof(lock_registry);

// One locked file: the directory that holds it and its name.
struct file_entry {
    MinNode node;
    MinList locks;
    BPTR directory; // shared lock, owned
    char name[1];   // allocated with the room for the whole name
};

// One granted lock.
struct lock_entry {
    MinNode node;
    int64 start;
    int64 end;    // inclusive
    int64 length; // as requested
    int32 pid;
    int16 shared;
};

// Shared by every program that uses the library.
lock_registry *registry;

List *as_list(MinList *list)
{
    return reinterpret_cast<List *>(list);
}

Node *as_node(void *entry)
{
    return static_cast<Node *>(entry);
}

bool empty(MinList *list)
{
    return !list->head->succ;
}

int32 caller_pid()
{
    return static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS));
}

void set_locked_flag(fd_record *record, bool on)
{
    fd_record *primary = record->alias_of ? record->alias_of : record;
    for (fd_record *r = primary; r; r = r->alias_next) {
        if (on) r->flags |= fd_flag::record_locks;
        else r->flags &= ~fd_flag::record_locks;
    }
}

void release_registry()
{
    IExec->ReleaseSemaphore(IExec, &registry->semaphore);
}

// A small generator for the back-off of F_SETLKW, so that waiting
// processes do not retry in step.
uint32 backoff_random(uint32 &state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

void drop_file_entry(runtime_context *ctx, file_entry *file)
{
    IExec->Remove(IExec, as_node(file));
    IDOS->UnLock(IDOS, file->directory);
    __free_r(ctx, file);
}

// The end of a lock that reaches to the end of the file, however far it
// grows (a length of 0).
constexpr int64 to_end = 0x7FFFFFFFFFFFFFFFLL;

void set_range(lock_entry *lock, int64 start, int64 end)
{
    lock->start = start;
    lock->end = end;
    lock->length = end == to_end ? 0 : end - start + 1;
}

// Takes the bytes start..end out of the locks of `pid` on a file, as an
// unlock does: a lock inside the range goes, one that reaches into it is
// cut, one that covers it in the middle is split in two. A process's own
// locks never overlap, so at most one is split; false when the piece for it
// cannot be allocated (nothing is changed then).
bool carve(runtime_context *ctx, file_entry *file, int32 pid, int64 start, int64 end)
{
    lock_entry *piece = nullptr;
    for (MinNode *n = file->locks.head; n->succ; n = n->succ) {
        auto *held = reinterpret_cast<lock_entry *>(n);
        if (held->pid == pid && held->start < start && held->end > end) {
            piece = static_cast<lock_entry *>(__malloc_r(ctx, sizeof(lock_entry)));
            if (!piece) return false;
            break;
        }
    }
    for (MinNode *n = file->locks.head; n->succ;) {
        MinNode *next = n->succ;
        auto *held = reinterpret_cast<lock_entry *>(n);
        if (held->pid == pid && held->start <= end && held->end >= start) {
            if (held->start >= start && held->end <= end) {
                IExec->Remove(IExec, as_node(held));
                __free_r(ctx, held);
            } else if (held->start < start && held->end > end) {
                *piece = *held;
                set_range(piece, end + 1, held->end);
                set_range(held, held->start, start - 1);
                IExec->Insert(IExec, as_list(&file->locks), as_node(piece), as_node(held));
            } else if (held->start < start) {
                set_range(held, held->start, start - 1);
            } else {
                set_range(held, end + 1, held->end);
            }
        }
        n = next;
    }
    return true;
}

// Joins a new lock with the locks of the same owner and kind that overlap
// it or touch it, so that one range stands for them all.
void merge(runtime_context *ctx, file_entry *file, lock_entry *lock)
{
    for (bool joined = true; joined;) {
        joined = false;
        for (MinNode *n = file->locks.head; n->succ;) {
            MinNode *next = n->succ;
            auto *held = reinterpret_cast<lock_entry *>(n);
            bool touches = held->start <= (lock->end == to_end ? to_end : lock->end + 1) &&
                           lock->start <= (held->end == to_end ? to_end : held->end + 1);
            if (held != lock && held->pid == lock->pid && held->shared == lock->shared &&
                touches) {
                set_range(lock, held->start < lock->start ? held->start : lock->start,
                          held->end > lock->end ? held->end : lock->end);
                IExec->Remove(IExec, as_node(held));
                __free_r(ctx, held);
                joined = true;
            }
            n = next;
        }
    }
}

} // namespace

// Finds or makes the registry and obtains it; NULL when there is none.
extern "C" lock_registry *__lock_registry_obtain(runtime_context *ctx, bool shared)
{
    if (!registry) {
        const char *name = ctx->lock_registry_name;
        if (!name || !*name) return nullptr;
        // The object keeps its own copy of the name.
        auto *made = static_cast<lock_registry *>(IExec->AllocSysObjectTags(
            IExec, ASOT_SEMAPHORE, ASOSEM_Size, registry_size, ASOSEM_Name, name, ASOSEM_Pri, 0,
            ASOSEM_Public, FALSE, TAG_DONE));
        if (!made) return nullptr;
        IExec->Forbid(IExec);
        auto *found = reinterpret_cast<lock_registry *>(IExec->FindSemaphore(IExec, name));
        if (found && found->size >= 60) {
            registry = found;
            IExec->Permit(IExec);
            IExec->FreeSysObject(IExec, ASOT_SEMAPHORE, made);
        } else {
            made->size = registry_size;
            IExec->NewList(IExec, as_list(&made->files));
            IExec->AddSemaphore(IExec, &made->semaphore);
            registry = made; // lives as long as the system
            IExec->Permit(IExec);
        }
    }
    if (shared) IExec->ObtainSemaphoreShared(IExec, &registry->semaphore);
    else IExec->ObtainSemaphore(IExec, &registry->semaphore);
    return registry;
}

// The file entry of a handle: 0 and the entry, 205 when the file has none,
// or the IoErr of a failed examination or parent lookup.
extern "C" int32 __lock_registry_find_file(lock_registry *reg, BPTR handle, file_entry **out)
{
    *out = nullptr;
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    if (!data) return IDOS->IoErr(IDOS);
    BPTR parent = IDOS->ParentOfFH(IDOS, handle);
    if (!parent) {
        int32 code = IDOS->IoErr(IDOS);
        IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
        return code;
    }
    int32 result = ERROR_OBJECT_NOT_FOUND;
    for (MinNode *n = reg->files.head; n->succ; n = n->succ) {
        auto *file = reinterpret_cast<file_entry *>(n);
        if (IUtility->Stricmp(IUtility, file->name, data->name) == 0 &&
            IDOS->SameLock(IDOS, file->directory, parent) == LOCK_SAME) {
            *out = file;
            result = 0;
            break;
        }
    }
    IDOS->UnLock(IDOS, parent);
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    return result;
}

extern "C" void __record_lock_close_callback(runtime_context *ctx, fd_record *record)
{
    if (!(record->flags & fd_flag::record_locks)) return;
    lock_registry *reg = __lock_registry_obtain(ctx, false);
    if (!reg) return;
    file_entry *file;
    if (__lock_registry_find_file(reg, static_cast<BPTR>(record->handle), &file) == 0) {
        int32 pid = caller_pid();
        for (MinNode *n = file->locks.head; n->succ;) {
            MinNode *next = n->succ;
            auto *entry = reinterpret_cast<lock_entry *>(n);
            if (entry->pid == pid) {
                IExec->Remove(IExec, as_node(entry));
                __free_r(ctx, entry);
            }
            n = next;
        }
        if (empty(&file->locks)) drop_file_entry(ctx, file);
    }
    set_locked_flag(record, false);
    release_registry();
}

extern "C" int32 __record_lock(runtime_context *ctx, int32 cmd, struct flock *request,
                               fd_record *record, int32 *error)
{
    record->close_callback = __record_lock_close_callback;
    BPTR handle = static_cast<BPTR>(record->handle);
    bool setting = (cmd == F_SETLK || cmd == F_SETLKW) && request->l_type != F_UNLCK;
    int32 pid = caller_pid();

    file_entry *new_file = nullptr;
    lock_entry *new_lock = nullptr;
    auto release_prepared = [&]() {
        if (new_file) {
            IDOS->UnLock(IDOS, new_file->directory);
            __free_r(ctx, new_file);
            new_file = nullptr;
        }
        if (new_lock) {
            __free_r(ctx, new_lock);
            new_lock = nullptr;
        }
    };
    auto fail = [&](int32 e) {
        release_prepared();
        *error = e;
        return -1;
    };

    // The range, absolute.
    int64 base = 0;
    if (request->l_whence == SEEK_CUR) {
        base = (record->flags & fd_flag::filesystem) ? record->position
                                                     : IDOS->GetFilePosition(IDOS, handle);
        if (base < 0) return fail(__ioerr_to_errno(IDOS->IoErr(IDOS)));
    } else if (request->l_whence == SEEK_END) {
        ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
        if (!data) return fail(__ioerr_to_errno(IDOS->IoErr(IDOS)));
        base = data->file_size;
        IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    }
    int64 start = base + request->l_start;
    if (start < 0) return fail(EINVAL);
    int64 end;
    if (request->l_len == 0) {
        end = to_end;
    } else if (request->l_len < 0) {
        // A negative length locks the bytes before the start.
        end = start - 1;
        start += request->l_len;
        if (start < 0) return fail(EINVAL);
    } else {
        end = start + request->l_len - 1;
    }
    if (request->l_type == F_RDLCK && !(record->flags & fd_flag::readable)) return fail(EBADF);
    if (request->l_type == F_WRLCK && !(record->flags & fd_flag::writable)) return fail(EBADF);

    if (setting) {
        ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
        if (!data) return fail(__ioerr_to_errno(IDOS->IoErr(IDOS)));
        BPTR parent = IDOS->ParentOfFH(IDOS, handle);
        if (!parent) {
            IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
            return fail(__ioerr_to_errno(IDOS->IoErr(IDOS)));
        }
        uint32 n = static_cast<uint32>(strlen(data->name));
        new_file = static_cast<file_entry *>(__malloc_r(ctx, sizeof(file_entry) + n));
        new_lock = static_cast<lock_entry *>(__malloc_r(ctx, sizeof(lock_entry)));
        if (new_file) {
            IExec->NewList(IExec, as_list(&new_file->locks));
            new_file->directory = parent;
            memcpy(new_file->name, data->name, n + 1);
        } else {
            IDOS->UnLock(IDOS, parent);
        }
        IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
        if (!new_file || !new_lock) return fail(ENOMEM);
        set_range(new_lock, start, end);
        new_lock->pid = pid;
        new_lock->shared = request->l_type == F_RDLCK;

        uint32 seed = static_cast<uint32>(pid) ^ static_cast<uint32>(reinterpret_cast<uintptr>(record));
        for (;;) {
            lock_registry *reg = __lock_registry_obtain(ctx, false);
            if (!reg) return fail(EBADF);
            file_entry *file;
            int32 found = __lock_registry_find_file(reg, handle, &file);
            if (found != 0 && found != ERROR_OBJECT_NOT_FOUND) {
                release_registry();
                return fail(__ioerr_to_errno(found));
            }
            bool conflict = false;
            if (file) {
                for (MinNode *n = file->locks.head; n->succ && !conflict; n = n->succ) {
                    auto *held = reinterpret_cast<lock_entry *>(n);
                    conflict = held->pid != pid && held->start <= end && held->end >= start &&
                               (request->l_type == F_WRLCK || !held->shared);
                }
            }
            if (!conflict) {
                // The new lock replaces what the process held of the range
                // (a read lock can become a write lock and back).
                if (file && !carve(ctx, file, pid, start, end)) {
                    release_registry();
                    return fail(ENOMEM);
                }
                if (!file) {
                    IExec->AddTail(IExec, as_list(&reg->files), as_node(new_file));
                    file = new_file;
                    new_file = nullptr;
                }
                IExec->AddTail(IExec, as_list(&file->locks), as_node(new_lock));
                merge(ctx, file, new_lock);
                new_lock = nullptr;
                release_registry();
                set_locked_flag(record, true);
                release_prepared();
                return 0;
            }
            release_registry();
            if (cmd == F_SETLK) return fail(EAGAIN);
            // F_SETLKW: wait a little and try again, unless Ctrl-C came.
            if (ctx->break_checks_enabled &&
                (IExec->SetSignal(IExec, 0, 0) & ctx->break_signal_mask)) {
                release_prepared();
                *error = EINTR;
                __check_break(ctx);
                return -1;
            }
            uint32 x = backoff_random(seed) * 25;
            IDOS->Delay(IDOS, x > 32766 ? x / 32767 : 1);
        }
    }

    if (request->l_type == F_UNLCK) {
        lock_registry *reg = __lock_registry_obtain(ctx, false);
        if (!reg) return fail(EBADF);
        if (record->flags & fd_flag::record_locks) {
            file_entry *file;
            if (__lock_registry_find_file(reg, handle, &file) == 0) {
                if (!carve(ctx, file, pid, start, end)) {
                    release_registry();
                    return fail(ENOMEM);
                }
                if (empty(&file->locks)) {
                    drop_file_entry(ctx, file);
                    set_locked_flag(record, false);
                }
            }
        }
        release_registry();
        return 0;
    }

    // F_GETLK.
    lock_registry *reg = __lock_registry_obtain(ctx, true);
    if (!reg) return fail(EBADF);
    file_entry *file;
    int16 type = F_UNLCK;
    if (__lock_registry_find_file(reg, handle, &file) == 0) {
        for (MinNode *n = file->locks.head; n->succ; n = n->succ) {
            auto *held = reinterpret_cast<lock_entry *>(n);
            if (held->pid == pid || held->start > end || held->end < start) continue;
            if (request->l_type == F_RDLCK && held->shared) continue;
            type = held->shared ? F_RDLCK : F_WRLCK;
            request->l_whence = SEEK_SET;
            request->l_start = held->start;
            request->l_len = held->length;
            request->l_pid = held->pid;
            break;
        }
    }
    request->l_type = type;
    release_registry();
    return 0;
}

// At the library's expunge: the registry goes with the library that made it
// once no lock is left in it.
extern "C" void __lock_registry_release(void)
{
    IExec->Forbid(IExec);
    lock_registry *reg = registry;
    if (reg && empty(&reg->files)) {
        IExec->RemSemaphore(IExec, &reg->semaphore);
        registry = nullptr;
    } else {
        reg = nullptr;
    }
    IExec->Permit(IExec);
    if (reg) IExec->FreeSysObject(IExec, ASOT_SEMAPHORE, reg);
}

extern "C" int lockf(int fd, int cmd, off_t length)
{
    struct flock request;
    memset(&request, 0, sizeof request);
    request.l_whence = SEEK_CUR;
    request.l_len = length;
    switch (cmd) {
    case F_ULOCK: request.l_type = F_UNLCK; return fcntl(fd, F_SETLK, &request);
    case F_LOCK: request.l_type = F_WRLCK; return fcntl(fd, F_SETLKW, &request);
    case F_TLOCK: request.l_type = F_WRLCK; return fcntl(fd, F_SETLK, &request);
    case F_TEST:
        request.l_type = F_WRLCK;
        if (fcntl(fd, F_GETLK, &request) != 0) return -1;
        if (request.l_type == F_UNLCK || request.l_pid == getpid()) return 0;
        __set_errno(EAGAIN);
        return -1;
    default: __set_errno(EINVAL); return -1;
    }
}

extern "C" int flock(int fd, int operation)
{
    struct flock request;
    memset(&request, 0, sizeof request);
    switch (operation) {
    case LOCK_SH: request.l_type = F_RDLCK; return fcntl(fd, F_SETLKW, &request);
    case LOCK_SH | LOCK_NB: request.l_type = F_RDLCK; return fcntl(fd, F_SETLK, &request);
    case LOCK_EX: request.l_type = F_WRLCK; return fcntl(fd, F_SETLKW, &request);
    case LOCK_EX | LOCK_NB: request.l_type = F_WRLCK; return fcntl(fd, F_SETLK, &request);
    case LOCK_UN: request.l_type = F_UNLCK; return fcntl(fd, F_SETLKW, &request);
    default: __set_errno(EINVAL); return -1;
    }
}
