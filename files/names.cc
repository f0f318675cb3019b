// Calls on names as objects: access, the current directory (chdir, fchdir,
// getcwd, getwd, get_current_dir_name), owners (chown, fchown, lchown),
// links (link, symlink, readlink), canonical names (realpath,
// canonicalize_file_name) and unlink with the deferred removal of open files.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "files_internal.h"


namespace {

using namespace kelto::files;

// Both tags go to SetOwnerInfoTags in set_owner: this one carries the object's name, the next the
// user and group packed into one 32-bit word.
constexpr uint32 owner_name_tag = 0x80001839;
constexpr uint32 owner_word_tag = 0x80001842;

// The counterpart of fail for calls that return a pointer: it sets errno and gives null, so a
// caller can fail in one return statement.
char *fail_null(runtime_context *ctx, int32 error)
{
    __set_errno_r(ctx, error);
    return nullptr;
}

// Copies `text` into `buffer` of `size` bytes: false when it does not fit.
bool copy_out(char *buffer, uint32 size, const char *text)
{
    uint32 n = static_cast<uint32>(strlen(text));
    // The terminator counts too: "Work" needs 5 bytes and fits a size of 5, while "Work:" needs 6
    // and is refused with the buffer untouched.
    if (n + 1 > size) return false;
    memcpy(buffer, text, n + 1);
    return true;
}

// Whether uid and gid (as -1 or values) need a change and fit; fills them
// from the examined owner. 1 change, 0 nothing to do, -1 EINVAL.
int32 owner_change(uid_t &uid, gid_t &gid, const ExamineData *data)
{
    // An id of -1 means "keep this one", so it is replaced by the current owner's value. Callers
    // must pass examined data whenever either id is -1, as without it the id would silently become
    // 0.
    if (uid == static_cast<uid_t>(-1)) uid = data ? data->owner_uid : 0;
    if (gid == static_cast<gid_t>(-1)) gid = data ? data->owner_gid : 0;
    // This test comes before the range check, so ids equal to the present ones count as nothing to
    // do. Without examined data the comparison cannot be made and the change goes ahead.
    if (data && uid == data->owner_uid && gid == data->owner_gid) return 0;
    // Each id gets 16 bits in the word that set_owner builds, so a larger uid would lose its high
    // bits and a larger gid would spill into the uid.
    if (uid > 0xFFFF || gid > 0xFFFF) return -1;
    return 1;
}

// The uid goes in the upper half of the word and the gid in the lower: uid 100 and gid 20 give
// 0x00640014. Both must have passed owner_change first. On false, the caller turns IoErr into
// errno.
bool set_owner(const char *name, uid_t uid, gid_t gid)
{
    return IDOS->SetOwnerInfoTags(IDOS, owner_name_tag, name, owner_word_tag, (uid << 16) | gid,
                                  TAG_DONE);
}

} // namespace

extern "C" int access(const char *name, int mode)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail(ctx, EFAULT);
    // R_OK, W_OK and X_OK are single bits and F_OK is 0, so 0 to 7 covers every valid combination.
    if (mode < 0 || mode > 7) return fail(ctx, EINVAL);
    path_work_record work;
    if (translate_name(ctx, &name, &work) != 0) return -1;
    if (work.is_root) {
        // The Unix root is a directory nobody may write.
        return (mode & W_OK) ? fail(ctx, EACCES) : 0;
    }
    BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
    // A successful Lock already proves that the object exists, which is all F_OK asks for. The
    // other modes go on to examine it.
    if (!lock) return fail_ioerr_access(ctx);
    int result = 0;
    if (mode != F_OK) {
        ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
        if (!data) {
            result = fail_ioerr(ctx);
        } else {
            uint32 p = data->protection;
            bool directory = (data->type & 0xFF) == FSO_TYPE_DIRECTORY;
            // A set protection bit denies the right here, so a match means refusal. W_OK needs
            // both the write and the delete bit clear, the same pair open tests before it
            // truncates a file. The execute bit is ignored for directories.
            if (((mode & R_OK) && (p & FIBF_READ)) ||
                ((mode & W_OK) && (p & (FIBF_WRITE | FIBF_DELETE))) ||
                ((mode & X_OK) && !directory && (p & FIBF_EXECUTE)))
                result = fail(ctx, EACCES);
            IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
        }
    }
    IDOS->UnLock(IDOS, lock);
    return result;
}

extern "C" int chdir(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail(ctx, EFAULT);
    path_work_record work;
    // translate_name replaces `name`, so the caller's own spelling is kept here for
    // __record_unix_cwd.
    const char *given = name;
    if (translate_name(ctx, &name, &work) != 0) return -1;
    // The Unix root is recorded as the current directory without a CurrentDir call, so the process
    // keeps its previous AmigaDOS directory lock.
    if (work.is_root) return __record_unix_cwd(ctx, given);
    BPTR lock;
    bool directory;
    if (lock_directory(ctx, name, &lock, &directory) != 0) return -1;
    if (!directory) {
        IDOS->UnLock(IDOS, lock);
        return fail(ctx, ENOTDIR);
    }
    // The first change saves the directory the program started in and leaves its lock alone,
    // because this code did not make that lock. Later changes get back a lock that an earlier
    // chdir installed, and cwd_unlock_previous says that it may be released.
    if (!ctx->cwd_changed) {
        ctx->original_cwd = IDOS->CurrentDir(IDOS, lock);
        ctx->cwd_changed = 1;
    } else {
        BPTR old = IDOS->CurrentDir(IDOS, lock);
        if (ctx->cwd_unlock_previous) IDOS->UnLock(IDOS, old);
    }
    // From here on the current directory is a lock made by chdir, so the next change has to
    // release it. The new lock must not be unlocked here, since the process is now using it.
    ctx->cwd_unlock_previous = 1;
    return __record_unix_cwd(ctx, given);
}

// Every descriptor is refused with ENOSYS, directory descriptors included, and the current
// directory stays as it was.
extern "C" int fchdir(int)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    return fail(ctx, ENOSYS);
}

// A null buffer or a size of 0 makes the call allocate 1024 bytes, which the caller then owns. A
// recorded Unix directory is preferred; otherwise the name is read from the lock and, with Unix
// paths on, translated. A name that does not fit gives ERANGE.
extern "C" char *getcwd(char *buffer, size_t size)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    char *own = nullptr;
    if (!buffer || size == 0) {
        own = static_cast<char *>(__malloc_r(ctx, 1024));
        if (!own) return fail_null(ctx, ENOMEM);
        buffer = own;
        size = 1024;
    }
    // NameFromLock takes a signed 32-bit length, so a larger size is capped rather than passed on
    // as a negative number.
    uint32 room = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32>(size);
    char *result = nullptr;
    // An empty name stands for the current directory in AmigaDOS. The lock is taken even when the
    // recorded Unix name will be used, so a failure to lock is reported in both cases.
    BPTR lock = IDOS->Lock(IDOS, "", SHARED_LOCK);
    if (!lock) {
        fail_ioerr(ctx);
    } else if (ctx->unix_paths && ctx->unix_cwd[0]) {
        if (copy_out(buffer, room, ctx->unix_cwd)) result = buffer;
        else __set_errno_r(ctx, ERANGE);
    } else if (!IDOS->NameFromLock(IDOS, lock, buffer, static_cast<int32>(room))) {
        // IoErr is read straight after the failure, before another DOS call can replace it.
        // ERROR_LINE_TOO_LONG is singled out because callers retry with a larger buffer on ERANGE.
        int32 code = IDOS->IoErr(IDOS);
        __set_errno_r(ctx, code == ERROR_LINE_TOO_LONG ? ERANGE : __ioerr_to_errno(code));
    } else if (!ctx->unix_paths) {
        result = buffer;
    } else {
        path_work_record work;
        const char *name = buffer;
        if (amiga_path_to_unix(&name, &work) == 0) {
            if (copy_out(buffer, room, name)) result = buffer;
            else __set_errno_r(ctx, ERANGE);
        }
    }
    if (lock) IDOS->UnLock(IDOS, lock);
    // `own` is set only when the buffer was allocated here, so a buffer from the caller is never
    // freed.
    if (!result && own) __free_r(ctx, own);
    return result;
}

// The result comes from malloc and belongs to the caller, who must free it. The size is fixed, so
// a name that needs more than 1024 bytes fails with ERANGE from getcwd.
extern "C" char *get_current_dir_name(void)
{
    char *buffer = static_cast<char *>(malloc(1024));
    if (!buffer) return nullptr;
    if (!getcwd(buffer, 1024)) {
        free(buffer);
        return nullptr;
    }
    return buffer;
}

// The call gets no size, so the caller's buffer must hold 1024 bytes. The name is built in a local
// array first, and on failure the buffer receives the error text instead of a path.
extern "C" char *getwd(char *buffer)
{
    runtime_context *ctx = get_runtime_context();
    if (!buffer) return fail_null(ctx, EINVAL);
    char name[1024];
    if (!getcwd(name, sizeof name)) {
        strerror_r(__get_errno(), buffer, 1024);
        return nullptr;
    }
    memcpy(buffer, name, strlen(name) + 1);
    return buffer;
}

extern "C" int chown(const char *name, uid_t uid, gid_t gid)
{
    runtime_context *ctx = get_runtime_context();
    path_work_record work;
    if (take_name(ctx, &name, &work) != 0) return -1;
    ExamineData *data = nullptr;
    // The present owner is needed only to fill in an id given as -1. With both ids explicit the
    // examination is skipped, and owner_change then asks for the change without comparing.
    if (uid == static_cast<uid_t>(-1) || gid == static_cast<gid_t>(-1)) {
        BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
        if (!lock) return fail_ioerr_access(ctx);
        data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
        IDOS->UnLock(IDOS, lock);
        if (!data) return fail_ioerr(ctx);
    }
    int32 change = owner_change(uid, gid, data);
    // owner_change has copied the ids it needed into uid and gid, so the data can go before any of
    // the returns below.
    if (data) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    if (change < 0) return fail(ctx, EINVAL);
    if (change == 0) return 0;
    if (!set_owner(name, uid, gid)) return fail_ioerr(ctx);
    return 0;
}

extern "C" int lchown(const char *name, uid_t uid, gid_t gid)
{
    if (!name) return fail(get_runtime_context(), EFAULT);
    return chown(name, uid, gid);
}

extern "C" int fchown(int fd, uid_t uid, gid_t gid)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    descriptor_guard held(ctx, fd);
    fd_record *record = held.record();
    if (!record) return fail(ctx, EBADF);
    if (check_own_file(ctx, record) != 0) return -1;
    BPTR handle = static_cast<BPTR>(record->handle);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    if (!data) return fail_ioerr(ctx);
    // SetOwnerInfoTags is given a name, not a handle, and the examined data holds the file's name
    // without its directory. The parent directory is therefore found so that the name can be
    // resolved there.
    BPTR parent = IDOS->ParentOfFH(IDOS, handle);
    int result = 0;
    if (!parent) {
        result = fail_ioerr(ctx);
    } else {
        {
            // The inner block ends the guard's life before the parent is unlocked, so the process
            // does not stay in a directory whose lock is gone.
            current_dir_guard in_parent(parent);
            int32 change = owner_change(uid, gid, data);
            if (change < 0) result = fail(ctx, EINVAL);
            else if (change > 0 && !set_owner(data->name, uid, gid)) result = fail_ioerr(ctx);
        }
        IDOS->UnLock(IDOS, parent);
    }
    // This has to wait until the end because set_owner uses data->name.
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    return result;
}

// The two names of link and symlink: both given, both translated, neither
// the Unix root. 0, or -1 with errno.
static int translate_two(runtime_context *ctx, const char **first, path_work_record *first_work,
                         const char **second, path_work_record *second_work)
{
    __check_break(ctx);
    if (!*first || !*second) return fail(ctx, EFAULT);
    if (translate_name(ctx, first, first_work) != 0) return -1;
    if (translate_name(ctx, second, second_work) != 0) return -1;
    if (first_work->is_root || second_work->is_root) return fail(ctx, EACCES);
    return 0;
}

extern "C" int link(const char *existing, const char *new_name)
{
    runtime_context *ctx = get_runtime_context();
    path_work_record work_old, work_new;
    if (translate_two(ctx, &existing, &work_old, &new_name, &work_new) != 0) return -1;
    BPTR lock = IDOS->Lock(IDOS, existing, SHARED_LOCK);
    if (!lock) return fail_ioerr_access(ctx);
    int result = 0;
    // A last argument of 0 asks for a hard link, for which MakeLink expects a lock in place of a
    // name. That is why the existing object must be locked, and must exist, first.
    if (!IDOS->MakeLink(IDOS, new_name, reinterpret_cast<APTR>(static_cast<uintptr>(lock)), 0))
        result = fail_ioerr(ctx);
    IDOS->UnLock(IDOS, lock);
    return result;
}

extern "C" int symlink(const char *target, const char *new_name)
{
    runtime_context *ctx = get_runtime_context();
    path_work_record work_target, work_new;
    if (translate_two(ctx, &target, &work_target, &new_name, &work_new) != 0) return -1;
    // A soft link stores the target as text, here in its translated form. No lock is taken on it,
    // so the target need not exist.
    if (!IDOS->MakeLink(IDOS, new_name, const_cast<char *>(target), 1)) return fail_ioerr(ctx);
    return 0;
}

extern "C" ssize_t readlink(const char *name, char *buffer, size_t size)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name || !buffer) return fail(ctx, EFAULT);
    if (size == 0) return fail(ctx, EINVAL);
    path_work_record work;
    if (translate_name(ctx, &name, &work) != 0) return -1;
    uint32 room = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32>(size);
    int32 length = -1;
    BPTR lock = __lock_no_follow(name, SHARED_LOCK, &length, buffer, room);
    // A lock means that the object itself could be locked and is no soft link, which readlink
    // reports as EINVAL. For a link the lock is 0, `length` is no longer negative and the buffer
    // holds the target. If both fail, `length` keeps its -1.
    if (lock) {
        IDOS->UnLock(IDOS, lock);
        return fail(ctx, EINVAL);
    }
    if (length < 0) return fail_ioerr(ctx);
    if (ctx->unix_paths) {
        path_work_record back;
        const char *text = buffer;
        if (amiga_path_to_unix(&text, &back) != 0) return -1;
        uint32 n = static_cast<uint32>(strlen(text));
        // A longer target is cut without an error, and one byte is kept for the terminator. With
        // room for 8 bytes, "/Work/file" becomes "/Work/f" and the call returns 7.
        if (n > room - 1) n = room - 1;
        memcpy(buffer, text, n);
        buffer[n] = '\0';
    }
    return static_cast<ssize_t>(strlen(buffer));
}

// The object must exist, since its full name is read back from a lock on it. A buffer supplied by
// the caller must hold 1024 bytes; with null the result is allocated and the caller frees it.
// Failures past that point all meet at the end, where an own buffer is released.
extern "C" char *realpath(const char *name, char *resolved)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail_null(ctx, EINVAL);
    char *own = nullptr;
    if (!resolved) {
        own = static_cast<char *>(__malloc_r(ctx, 1024));
        if (!own) return fail_null(ctx, ENOMEM);
        resolved = own;
    }
    char *result = nullptr;
    path_work_record work;
    if (translate_name(ctx, &name, &work) == 0) {
        BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
        if (!lock) {
            fail_ioerr(ctx);
        } else {
            if (!IDOS->NameFromLock(IDOS, lock, resolved, 1024)) {
                fail_ioerr(ctx);
            } else if (!ctx->unix_paths) {
                result = resolved;
            } else {
                path_work_record back;
                const char *text = resolved;
                if (amiga_path_to_unix(&text, &back) == 0) {
                    memcpy(resolved, text, strlen(text) + 1);
                    result = resolved;
                }
            }
            IDOS->UnLock(IDOS, lock);
        }
    }
    if (!result && own) __free_r(ctx, own);
    return result;
}

extern "C" char *canonicalize_file_name(const char *name)
{
    return realpath(name, nullptr);
}

// Queues the deferred removal of `name`, relative to the current directory
// `cwd` (a lock the entry takes over): 0, or -1 with ENOMEM.
static int queue_removal(runtime_context *ctx, const char *name, BPTR cwd)
{
    uint32 n = static_cast<uint32>(strlen(name)) + 1;
    // Entry and name share one block, with the name directly behind the structure, so freeing the
    // entry frees both.
    auto *entry = static_cast<unlink_entry *>(__malloc_r(ctx, sizeof(unlink_entry) + n));
    if (!entry) {
        // The lock is taken over even on failure, so the caller must not release it in either
        // case.
        IDOS->UnLock(IDOS, cwd);
        return fail(ctx, ENOMEM);
    }
    entry->dir_lock = cwd;
    entry->file_name = reinterpret_cast<char *>(entry + 1);
    memcpy(entry->file_name, name, n);
    // The entry is linked in as an Exec node. unlink calls this while holding unlink_lock, which
    // keeps the queue consistent between tasks.
    IExec->AddTail(IExec, reinterpret_cast<List *>(&ctx->unlink_queue),
                   reinterpret_cast<Node *>(entry));
    return 0;
}

extern "C" int unlink(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    path_work_record work;
    // trailing_slash_error compares the name as given with its translation, so the original
    // pointer is kept before take_name replaces it.
    const char *unix_name = name;
    if (take_name(ctx, &name, &work) != 0) return -1;
    if (int32 e = trailing_slash_error(ctx, unix_name, name)) return fail(ctx, e);
    // A directory is removed by rmdir, never by unlink; a soft link is
    // removed itself, whatever it leads to.
    int32 link_length = -1;
    if (BPTR lock = __lock_no_follow(name, SHARED_LOCK, &link_length, nullptr, 0)) {
        ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
        bool directory = data && (data->type & 0xFF) == FSO_TYPE_DIRECTORY;
        if (data) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
        IDOS->UnLock(IDOS, lock);
        if (directory) return fail(ctx, EISDIR);
    }
    if (IDOS->Delete(IDOS, name)) return 0;
    // Deletion is simply tried first, and the error code decides whether the deferred path
    // applies. It is saved at once, before other DOS calls can change it.
    int32 code = IDOS->IoErr(IDOS);
    if (!ctx->unix_paths) return fail(ctx, __ioerr_to_errno(code));
    // Only a file in use is worth deferring, and only with Unix paths and deferred_unlink on. Any
    // other error goes back to the caller.
    if (!ctx->deferred_unlink || code != ERROR_OBJECT_IN_USE)
        return fail(ctx, __ioerr_to_errno_access(code));

    // The file is open. Its name is freed at once: the file moves to a hidden
    // name of its own beside it, so that a new file may take the name, and
    // goes when its last descriptor closes (or at the program's end). Only
    // the object that was unlinked is ever removed.
    BPTR cwd = IDOS->Lock(IDOS, "", SHARED_LOCK);
    if (!cwd) return fail_ioerr(ctx);
    IExec->ObtainSemaphore(IExec, &ctx->unlink_lock);
    static uint32 hidden_serial; // with the process id: no two hidden names meet
    uint32 prefix = static_cast<uint32>(IDOS->PathPart(IDOS, name) - name);
    char hidden[1024];
    // The 48 spare bytes are for the hidden name's fixed prefix, two hexadecimal numbers of at
    // most 8 digits each, the dash and the terminator. A longer path skips the rename and is
    // queued under its own name.
    bool named = prefix < sizeof hidden - 48;
    if (named) {
        memcpy(hidden, name, prefix);
        uint32 pid = static_cast<uint32>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS));
        // The semaphore belongs to one context while the counter is shared by all of them, so the
        // increment must be atomic by itself. Relaxed order is enough, as only distinct values
        // matter.
        uint32 serial = __atomic_add_fetch(&hidden_serial, 1, __ATOMIC_RELAXED);
        IUtility->SNPrintf(IUtility, hidden + prefix, sizeof hidden - prefix, "%s%lx-%lx",
                           unlinked_name_prefix, pid, serial);
    }
    int result;
    if (named && IDOS->Rename(IDOS, name, hidden)) {
        result = queue_removal(ctx, hidden, cwd);
    } else {
        // Where the file cannot move, its name stays until it closes.
        List *queue = reinterpret_cast<List *>(&ctx->unlink_queue);
        bool queued = false;
        // An Exec list ends in a tail node whose succ is null, so the loop stops there without
        // reading it as an entry.
        for (Node *node = queue->head; node && node->succ && !queued; node = node->succ) {
            auto *entry = reinterpret_cast<unlink_entry *>(node);
            // AmigaDOS names ignore case, hence Stricmp. The same text can mean different files
            // from different directories, so the directory locks must match as well.
            queued = IUtility->Stricmp(IUtility, entry->file_name, name) == 0 &&
                     IDOS->SameLock(IDOS, entry->dir_lock, cwd) == LOCK_SAME;
        }
        if (queued) {
            // The removal is already pending, so a second unlink of the name succeeds without a
            // second entry. The lock that queue_removal would have taken over is released here
            // instead.
            IDOS->UnLock(IDOS, cwd);
            result = 0;
        } else {
            result = queue_removal(ctx, name, cwd);
        }
    }
    IExec->ReleaseSemaphore(IExec, &ctx->unlink_lock);
    return result;
}
