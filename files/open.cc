// Opening and closing descriptors: open, openat, creat and close over
// AmigaDOS handles and directory locks.
#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "files_internal.h"

namespace {

using namespace kelto::files;

constexpr int32 access_mask = 3;
constexpr int32 flag_path_only = 0x100;
constexpr int32 flag_directory = 0x200;
constexpr int32 flag_little_endian = 0x2000;

bool prefix_nocase(const char *name, const char *prefix)
{
    for (; *prefix; name++, prefix++) {
        char a = *name, b = *prefix;
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (a != b) return false;
    }
    return true;
}

// An examined lock: released at the end of the scope.
struct examined_lock {
    BPTR lock = 0;
    ExamineData *data = nullptr;
    ~examined_lock()
    {
        if (data) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
        if (lock) IDOS->UnLock(IDOS, lock);
    }
    // Locks and examines `name`: 1 when both worked, 0 when there is no such
    // object (IoErr tells why), -1 when the examination failed.
    int32 take(const char *name)
    {
        lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
        if (!lock) return 0;
        data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
        return data ? 1 : -1;
    }
    bool is_directory() const { return (data->type & 0xFF) == FSO_TYPE_DIRECTORY; }
    BPTR release_lock()
    {
        BPTR l = lock;
        lock = 0;
        return l;
    }
};

// Whether a Lock failed because the name does not exist.
bool missing(int32 code)
{
    return code == ERROR_OBJECT_NOT_FOUND || code == ERROR_ACTION_NOT_KNOWN;
}

// Copies the open name into memory that lives with the descriptor: the
// record itself for a short name (copied in one pass as its end is
// found). False when there is no memory for it.
bool keep_name(runtime_context *ctx, fd_record *record, const char *name)
{
    char *inside = record->short_name;
    for (uint32 i = 0; i < sizeof record->short_name; i++) {
        if ((inside[i] = name[i]) == '\0') {
            record->attachment = inside;
            return true;
        }
    }
    uint32 n = sizeof record->short_name;
    n += static_cast<uint32>(strlen(name + n)) + 1;
    char *copy = static_cast<char *>(__malloc_r(ctx, n));
    if (!copy) return false;
    memcpy(copy, name, n);
    record->attachment = copy;
    return true;
}

// Makes the record's lock and keeps its name; on failure releases both
// and fails with ENOMEM. The record is initialised over `handle`.
bool start_record(runtime_context *ctx, fd_record *record, int32 handle, const char *name)
{
    fd_lock *lock = __fd_lock_create(ctx);
    if (!lock) return false;
    __init_fd(record, __dos_file_action_handler, handle, 0, lock);
    if (keep_name(ctx, record, name)) return true;
    __fd_lock_delete(ctx, lock);
    __builtin_memset(record, 0, sizeof *record);
    return false;
}

uint32 access_flags(int32 flags)
{
    switch (flags & access_mask) {
    case O_RDONLY: return fd_flag::readable;
    case O_WRONLY: return fd_flag::writable;
    case O_RDWR: return fd_flag::readable | fd_flag::writable;
    default: return 0;
    }
}

// Whether the device of a name (up to its first ':', else the current
// directory's) is a file system.
bool on_file_system(runtime_context *ctx, const char *name)
{
    const char *colon = strchr(name, ':');
    if (!colon) return IDOS->IsFileSystem(IDOS, "");
    uint32 n = static_cast<uint32>(colon - name) + 1;
    // A device name of usual length is copied on the stack.
    char space[64];
    char *device = n < sizeof space ? space : static_cast<char *>(__malloc_r(ctx, n + 1));
    if (!device) return false;
    memcpy(device, name, n);
    device[n] = '\0';
    bool result = IDOS->IsFileSystem(IDOS, device);
    if (device != space) __free_r(ctx, device);
    return result;
}

// Makes a directory descriptor over `directory` (a lock it takes over), or a
// path-only descriptor when `directory` is 0: the descriptor number or -1.
int32 open_directory(runtime_context *ctx, fd_record *record, int32 fd, BPTR directory,
                     const char *name, int32 flags)
{
    if (!start_record(ctx, record, static_cast<int32>(directory), name)) {
        IDOS->UnLock(IDOS, directory);
        return fail(ctx, ENOMEM);
    }
    uint32 f = directory ? fd_flag::directory : access_flags(flags);
    if (flags & flag_path_only) f |= fd_flag::path_only;
    if (flags & flag_little_endian) f |= fd_flag::little_endian;
    record->flags = f | fd_flag::in_use;
    return fd;
}

} // namespace

int32 kelto::files::open_descriptor(runtime_context *ctx, const char *path, int32 flags,
                                    bool translate, mode_t permissions)
{
    return open_descriptor(ctx, kelto::core::calling_task(), path, flags, translate, permissions);
}

int32 kelto::files::open_descriptor(runtime_context *ctx, Task *task, const char *path,
                                    int32 flags, bool translate, mode_t permissions)
{
    kelto::core::check_break(ctx, task);
    table_guard guard(ctx, task);
    if (!path) return fail(ctx, EFAULT);

    int32 fd = __find_vacant_fd(ctx);
    if (fd < 0) {
        if (__fd_table_grow(ctx, 0) != 0) return fail(ctx, ENOMEM);
        fd = __find_vacant_fd(ctx);
        if (fd < 0) return fail(ctx, ENOMEM);
    }
    fd_record *record = ctx->descriptors[fd];

    path_work_record work;
    const char *name = path;
    if (translate && ctx->unix_paths) {
        if (kelto::files::translate_name(ctx, &name, &work) != 0) return -1;
        if (work.is_root) return fail(ctx, EACCES);
        // "name/" names a directory: a file of that name is refused, and
        // none is created under it.
        if (int32 e = trailing_slash_error(ctx, path, name))
            return fail(ctx, e == ENOENT && (flags & O_CREAT) ? EISDIR : e);
    }

    // A name that must be a directory. This looks at the translated name, so
    // that the test also holds for Unix names.
    examined_lock required;
    if (flags & flag_directory) {
        int32 r = required.take(name);
        if (r < 0) return fail_ioerr(ctx);
        if (r > 0 && !required.is_directory()) return fail(ctx, ENOTDIR);
    }

    int32 mode = MODE_OLDFILE;
    bool write_opened = false;
    bool created = false;
    BPTR directory = 0;
    bool wants_write = (flags & access_mask) == O_WRONLY || (flags & access_mask) == O_RDWR ||
                       (flags & O_CREAT);
    if (prefix_nocase(name, "PIPE:") && (flags & O_CREAT)) {
        mode = MODE_NEWFILE;
    } else if (!prefix_nocase(name, "NIL:") && wants_write) {
        examined_lock existing;
        int32 r = existing.take(name);
        int32 code = r == 0 ? IDOS->IoErr(IDOS) : 0;
        if (r < 0) return fail_ioerr(ctx);
        if (r == 0) {
            if (code == ERROR_OBJECT_WRONG_TYPE) return fail(ctx, ENOTDIR);
            if (!missing(code)) return fail(ctx, __ioerr_to_errno(code));
            // Without O_CREAT a missing file is not made.
            if (code == ERROR_OBJECT_NOT_FOUND && !(flags & O_CREAT)) return fail(ctx, ENOENT);
            mode = MODE_READWRITE;
            created = true;
        } else {
            if (flags & O_EXCL) return fail(ctx, EEXIST);
            if (existing.is_directory()) return fail(ctx, EISDIR);
            if (flags & O_TRUNC) {
                if (existing.data->protection & (FIBF_DELETE | FIBF_WRITE)) return fail(ctx, EACCES);
                mode = MODE_NEWFILE;
            } else {
                mode = MODE_READWRITE;
            }
        }
        write_opened = true;
    } else if (!prefix_nocase(name, "NIL:") && (flags & flag_path_only)) {
        examined_lock existing;
        int32 r = existing.take(name);
        if (r < 0) return fail_ioerr(ctx);
        if (r > 0 && existing.is_directory()) directory = existing.release_lock();
    }

    if ((flags & flag_path_only) || directory)
        return open_directory(ctx, record, fd, directory, name, flags);

    // A read-only request opens at once; only when the name is a directory
    // (Open fails with 212) does it become a directory descriptor. This
    // saves the lock and examination of every ordinary open.
    BPTR fh = IDOS->Open(IDOS, name, mode);
    if (!fh) {
        int32 code = IDOS->IoErr(IDOS);
        int32 error = __ioerr_to_errno_access(code);
        if (code == ERROR_OBJECT_WRONG_TYPE) {
            examined_lock probe;
            if (probe.take(name) > 0 && probe.is_directory()) {
                if (!write_opened && mode == MODE_OLDFILE)
                    return open_directory(ctx, record, fd, probe.release_lock(), name, flags);
                error = EISDIR;
            }
        }
        return fail(ctx, error);
    }
    if (!start_record(ctx, record, static_cast<int32>(fh), name)) {
        IDOS->Close(IDOS, fh);
        return fail(ctx, ENOMEM);
    }
    uint32 f = 0;
    bool filesystem = false;
    if (IDOS->IsInteractive(IDOS, fh)) {
        f |= fd_flag::interactive;
        if ((flags & O_NONBLOCK) && IDOS->SetMode(IDOS, fh, -1)) f |= fd_flag::nonblocking;
    } else if (on_file_system(ctx, name)) {
        if (mode == MODE_NEWFILE) IDOS->ChangeMode(IDOS, CHANGE_FH, fh, SHARED_LOCK);
        f |= fd_flag::filesystem;
        filesystem = true;
        // A file this open made gets the permissions asked for, less the
        // file-creation mask; the handle keeps the access it was opened with.
        if (created) IDOS->SetProtection(IDOS, name, creation_protection(ctx, permissions));
    }
    if (flags & O_APPEND) {
        IDOS->ChangeFilePosition(IDOS, fh, 0, OFFSET_END);
        // The cached position follows the handle to the end.
        if (filesystem) {
            int64 end = IDOS->GetFilePosition(IDOS, fh);
            if (end >= 0) record->position = end;
        }
        f |= fd_flag::append;
    }
    f |= access_flags(flags);
    if (write_opened && filesystem) f |= fd_flag::write_opened;
    if (flags & flag_little_endian) f |= fd_flag::little_endian;
    record->flags = f | fd_flag::in_use;
    return fd;
}

extern "C" int32 __fd_open(runtime_context *ctx, const char *path, int32 flags, int32 mode)
{
    return kelto::files::open_descriptor(ctx, path, flags, true, static_cast<mode_t>(mode));
}

// The permissions argument, which comes only with O_CREAT.
static int creation_mode(int flags, va_list ap)
{
    return (flags & O_CREAT) ? va_arg(ap, int) : 0;
}

extern "C" int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int mode = creation_mode(flags, ap);
    va_end(ap);
    Task *task = kelto::core::calling_task();
    return kelto::files::open_descriptor(kelto::core::context_of(task), task, path, flags, true,
                                         static_cast<mode_t>(mode));
}

extern "C" int creat(const char *path, mode_t mode)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!path) return fail(ctx, EFAULT);
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

extern "C" int openat(int dirfd, const char *path, int flags, ...)
{
    runtime_context *ctx = get_runtime_context();
    if (!path) return fail(ctx, EINVAL);
    va_list ap;
    va_start(ap, flags);
    int mode = creation_mode(flags, ap);
    va_end(ap);
    bool absolute = ctx->unix_paths ? path[0] == '/' : strchr(path, ':') != nullptr;
    if (absolute || dirfd == AT_FDCWD) return __fd_open(ctx, path, flags, mode);

    struct stat st;
    if (fstat(dirfd, &st) != 0) return -1;
    if ((st.st_mode & S_IFMT) != S_IFDIR) return fail(ctx, ENOTDIR);
    fd_record *record = __fd_lookup(ctx, dirfd);
    if (!record) return fail(ctx, EBADF);

    path_work_record work;
    const char *name = path;
    if (ctx->unix_paths) {
        if (kelto::files::translate_name(ctx, &name, &work) != 0) return -1;
    }
    char joined[1024];
    {
        kelto::files::record_guard hold(record);
        const char *directory = static_cast<const char *>(record->attachment);
        if (!directory) return fail(ctx, EBADF); // a duplicate carries no name
        // "dir:name" after a volume or assign, "dir/name" otherwise; cut to
        // what the buffer holds.
        uint32 n = static_cast<uint32>(strlen(directory));
        uint32 at = n < sizeof joined - 1 ? n : sizeof joined - 1;
        memcpy(joined, directory, at);
        if ((n == 0 || directory[n - 1] != ':') && at < sizeof joined - 1) joined[at++] = '/';
        uint32 rest = static_cast<uint32>(strlen(name));
        if (rest > sizeof joined - 1 - at) rest = sizeof joined - 1 - at;
        memcpy(joined + at, name, rest);
        joined[at + rest] = '\0';
    }
    // The joined name is an AmigaDOS name already: it is not translated again.
    return kelto::files::open_descriptor(ctx, joined, flags, false, static_cast<mode_t>(mode));
}

extern "C" int close(int fd)
{
    Task *task = kelto::core::calling_task();
    return kelto::files::close_descriptor(kelto::core::context_of(task), task, fd);
}
