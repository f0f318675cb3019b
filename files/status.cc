// File status and attributes: stat, lstat and fstat, the mapping between
// mode bits and protection bits, chmod and fchmod, umask, mkdir and rmdir,
// and the date setters utime, utimes, utimensat and futimens.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <utime.h>

#include "../platform/include/os/usergroup.h"
#include "../process/process_internal.h"
#include "files_internal.h"

namespace {

using namespace kelto::files;

// Translates file metadata between the system's forms (date stamps, protection bits, examine
// records) and the Unix ones. stat, lstat and fstat end in __examine_to_stat, except for the Unix
// root and for a soft link that lstat does not follow, whose records are filled by hand. Calls
// that take a name first pass it through the path translation and then work on the translated
// name. The calls that work on an open descriptor find the file's parent directory and own name,
// because the system sets protection and dates by name.
constexpr int32 epoch_1978 = 252460800; // seconds from 1970 to 1978
constexpr int32 ticks_per_second = 50;

// Local dates and Unix times: the time layer's two conversions (local =
// UTC - the GMT offset); a time before the system's epoch is its first day.
int32 date_to_time(runtime_context *, const DateStamp &date)
{
    return __datestamp_to_time(&date);
}

DateStamp time_to_date(runtime_context *, int64 seconds)
{
    DateStamp date;
    __time_to_datestamp(static_cast<time_t>(seconds), &date);
    // One negative field resets all three, so no stamp mixes a clamped day with a leftover minute
    // or tick.
    if (date.days < 0 || date.minute < 0 || date.tick < 0) date = DateStamp{0, 0, 0};
    return date;
}

int32 now(runtime_context *ctx)
{
    DateStamp date;
    IDOS->DateStampNow(IDOS, &date);
    return date_to_time(ctx, date);
}

// The record of the Unix root: a read-only directory dated `when`.
void root_record(struct stat *st, int32 when)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    st->st_blksize = 512;
    st->st_atim.tv_sec = st->st_mtim.tv_sec = st->st_ctim.tv_sec = when;
}

// The owner bits work the other way round from the rest: a set owner bit denies, a set group or
// other bit grants. Write and delete go together in each class. Mode 0644 gives FIBF_EXECUTE
// (denied to the owner) with FIBF_GRP_READ and FIBF_OTR_READ.
uint32 protection_from_mode(mode_t mode)
{
    uint32 p = 0;
    if (!(mode & S_IRUSR)) p |= FIBF_READ;
    if (!(mode & S_IWUSR)) p |= FIBF_WRITE | FIBF_DELETE;
    if (!(mode & S_IXUSR)) p |= FIBF_EXECUTE;
    if (mode & S_IRGRP) p |= FIBF_GRP_READ;
    if (mode & S_IWGRP) p |= FIBF_GRP_WRITE | FIBF_GRP_DELETE;
    if (mode & S_IXGRP) p |= FIBF_GRP_EXECUTE;
    if (mode & S_IROTH) p |= FIBF_OTR_READ;
    if (mode & S_IWOTH) p |= FIBF_OTR_WRITE | FIBF_OTR_DELETE;
    if (mode & S_IXOTH) p |= FIBF_OTR_EXECUTE;
    return p;
}

// Write permission is reported only where both writing and deleting are allowed, so an object
// protected against deletion alone shows no owner write. A mask of 0 gives 0700.
mode_t mode_from_protection(uint32 p)
{
    mode_t m = 0;
    if (!(p & FIBF_READ)) m |= S_IRUSR;
    if (!(p & (FIBF_WRITE | FIBF_DELETE))) m |= S_IWUSR;
    if (!(p & FIBF_EXECUTE)) m |= S_IXUSR;
    if (p & FIBF_GRP_READ) m |= S_IRGRP;
    if ((p & (FIBF_GRP_WRITE | FIBF_GRP_DELETE)) == (FIBF_GRP_WRITE | FIBF_GRP_DELETE)) m |= S_IWGRP;
    if (p & FIBF_GRP_EXECUTE) m |= S_IXGRP;
    if (p & FIBF_OTR_READ) m |= S_IROTH;
    if ((p & (FIBF_OTR_WRITE | FIBF_OTR_DELETE)) == (FIBF_OTR_WRITE | FIBF_OTR_DELETE)) m |= S_IWOTH;
    if (p & FIBF_OTR_EXECUTE) m |= S_IXOTH;
    return m;
}

// Locks `name`, examines the lock and fills `st`: 0 or -1 with errno.
int stat_by_lock(runtime_context *ctx, BPTR lock, struct stat *st)
{
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
    if (!data) {
        // errno is taken from IoErr before UnLock can change that code. The lock is released on
        // this path as on the good one: callers hand it over and must not unlock it again.
        int r = fail_ioerr(ctx);
        IDOS->UnLock(IDOS, lock);
        return r;
    }
    // The address of the handler's port serves as the device number, so objects behind the same
    // port get the same st_dev.
    uint32 port = static_cast<uint32>(reinterpret_cast<uintptr>(IDOS->GetLockHandler(IDOS, lock)));
    __examine_to_stat(port, data, st);
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    IDOS->UnLock(IDOS, lock);
    return 0;
}

// Sets a date on a name: 0 or -1 with the mapped IoErr.
int set_date(runtime_context *ctx, const char *name, const DateStamp &date)
{
    if (!IDOS->SetDate(IDOS, name, &date)) return fail_ioerr(ctx);
    return 0;
}

// The start of stat and lstat (after the break check): the checks, the translation and the Unix
// root. -1 failed (errno set), 1 the record is filled (the Unix root), 0 go
// on with *name.
int begin_stat(runtime_context *ctx, const char **name, path_work_record *work, struct stat *st)
{
    if (!*name || !st) return fail(ctx, EFAULT);
    if (translate_name(ctx, name, work) != 0) return -1;
    // The caller's lock attempt comes only after this 0; the root is answered here without one.
    if (!work->is_root) return 0;
    root_record(st, now(ctx));
    return 1;
}

} // namespace

extern "C" void __examine_to_stat(uint32 device, const ExamineData *data, struct stat *st)
{
    runtime_context *ctx = nullptr; // the date conversion needs none
    memset(st, 0, sizeof *st);
    st->st_dev = device;
    st->st_ino = static_cast<ino_t>(data->object_id);
    mode_t type;
    // Only the low byte selects the kind here, and a value without a case counts as a regular
    // file.
    switch (data->type & 0xFF) {
    case FSO_TYPE_SOFTLINK: type = S_IFLNK; break;
    case FSO_TYPE_DIRECTORY: type = S_IFDIR; break;
    case FSO_TYPE_PIPE: type = S_IFIFO; break;
    case FSO_TYPE_SOCKET: type = S_IFSOCK; break;
    default: type = S_IFREG; break;
    }
    // These two marks are compared with the whole type value and after the switch, so they
    // override whatever the low byte selected.
    if (data->type == stat_mark_socket) type = S_IFSOCK; // the socket hook's record
    if (static_cast<int32>(data->type) == pipe_end_type) type = S_IFIFO;
    st->st_mode = type | mode_from_protection(data->protection);
    // A file's hard links are counted by the file system where it keeps
    // the count.
    st->st_nlink = type == S_IFDIR ? 2 : data->ref_count > 1 ? data->ref_count : 1;
    st->st_uid = data->owner_uid;
    st->st_gid = data->owner_gid;
    st->st_size = type == S_IFDIR ? 0 : data->file_size;
    // The one date of the record fills all three times, and their nanoseconds stay 0 from the
    // memset.
    int32 when = date_to_time(ctx, data->date);
    st->st_atim.tv_sec = st->st_mtim.tv_sec = st->st_ctim.tv_sec = when;
    st->st_blksize = 512;
    // Rounded up to whole 512-byte blocks: 513 bytes give (513 + 511) / 512 = 2, and 0 bytes give
    // 0.
    st->st_blocks = static_cast<blkcnt_t>((st->st_size + 511) / 512);
}

// Returns a lock the caller must release, or 0 with the reason in IoErr. The locate packet goes
// straight to the handler because Lock would follow a soft link, while the packet fails with
// ERROR_IS_SOFT_LINK. *link_length is written only when a link's text was read, so a caller
// presets it to a negative number to tell a link from a failure.
extern "C" BPTR __lock_no_follow(const char *name, int32 mode, int32 *link_length, char *buffer,
                                 uint32 size)
{
    runtime_context *ctx = get_runtime_context();
    if (buffer && size) buffer[0] = '\0';
    uint32 length = static_cast<uint32>(strlen(name));
    // A BCPL string keeps its length in one byte, so 255 characters is the longest name that can
    // be sent.
    if (length >= 256) {
        IDOS->SetIoErr(IDOS, ERROR_LINE_TOO_LONG);
        return 0;
    }
    // The name as a BCPL string on a 4-byte boundary.
    alignas(4) uint8 bname[260];
    bname[0] = static_cast<uint8>(length);
    memcpy(bname + 1, name, length);
    int32 bstr = static_cast<int32>(reinterpret_cast<uintptr>(bname));

    DevProc *dp = IDOS->GetDeviceProc(IDOS, name, nullptr);
    while (dp) {
        BPTR lock = static_cast<BPTR>(IDOS->DoPkt(IDOS, dp->port, ACTION_LOCATE_OBJECT,
                                                  static_cast<int32>(dp->lock), bstr, mode, 0, 0));
        if (lock) {
            IDOS->FreeDeviceProc(IDOS, dp);
            return lock;
        }
        int32 code = IDOS->IoErr(IDOS);
        if (code == ERROR_OBJECT_NOT_FOUND) {
            // Only an assign can have further directories to search; for anything else the first
            // miss is final.
            if (!(dp->flags & DVPF_ASSIGN)) break;
            dp = IDOS->GetDeviceProc(IDOS, name, dp); // the next directory of the assign
            // The code is set again because the lookup that ran out of directories leaves its own.
            // The loop then ends with dp null, and nothing is left to free below.
            if (!dp) IDOS->SetIoErr(IDOS, ERROR_OBJECT_NOT_FOUND);
            continue;
        }
        if (code == ERROR_IS_SOFT_LINK) {
            // The text is read into a buffer of its own with at least 257 bytes, since lstat
            // passes no buffer and still needs the length.
            uint32 room = size > 257 ? size : 257;
            char *text = static_cast<char *>(__malloc_r(ctx, room));
            if (!text) {
                IDOS->FreeDeviceProc(IDOS, dp);
                IDOS->SetIoErr(IDOS, ERROR_NO_FREE_STORE);
                return 0;
            }
            int32 n = IDOS->ReadSoftLink(IDOS, dp->port, dp->lock, name, text, room);
            // *link_length keeps its preset value here, which makes lstat report an error instead
            // of a link.
            if (n < 0) {
                IDOS->SetIoErr(IDOS, ERROR_INVALID_COMPONENT_NAME);
            } else {
                *link_length = n;
                if (buffer && size) {
                    // A short buffer gets a cut, terminated text while *link_length keeps the full
                    // length: 15 characters into 10 bytes copies 9 and the NUL, and reports 15.
                    uint32 copy = static_cast<uint32>(n) < size - 1 ? static_cast<uint32>(n) : size - 1;
                    memcpy(buffer, text, copy);
                    buffer[copy] = '\0';
                }
            }
            __free_r(ctx, text);
            IDOS->FreeDeviceProc(IDOS, dp);
            return 0;
        }
        // A nonzero answer means no retry: the loop ends with dp still held, and it is freed
        // below.
        if (IDOS->ErrorReport(IDOS, code, REPORT_LOCK, static_cast<uint32>(dp->lock), dp->port))
            break;
        IDOS->FreeDeviceProc(IDOS, dp);
        // The retry begins again at the first directory of an assign, not at the one that failed.
        dp = IDOS->GetDeviceProc(IDOS, name, nullptr); // the user asked to retry
    }
    if (dp) IDOS->FreeDeviceProc(IDOS, dp);
    return 0;
}

extern "C" int stat(const char *name, struct stat *st)
{
    runtime_context *ctx = checked_context();
    path_work_record work;
    // A result of 1 is success: the record is already filled and no lock is needed.
    if (int r = begin_stat(ctx, &name, &work, st)) return r < 0 ? -1 : 0;
    BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
    if (!lock) return fail_ioerr_access(ctx);
    return stat_by_lock(ctx, lock, st);
}

extern "C" int lstat(const char *name, struct stat *st)
{
    runtime_context *ctx = checked_context();
    path_work_record work;
    if (int r = begin_stat(ctx, &name, &work, st)) return r < 0 ? -1 : 0;
    // Stays negative unless a link was read, which is how the test below tells a link from a real
    // failure.
    int32 link_length = -1;
    BPTR lock = __lock_no_follow(name, SHARED_LOCK, &link_length, nullptr, 0);
    if (lock) return stat_by_lock(ctx, lock, st);
    if (link_length < 0) return fail_ioerr_access(ctx);
    // A link has no examine record here, so the fields are made up: its size is the length of its
    // text and its times are the present moment.
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFLNK | 0555;
    st->st_nlink = 1;
    st->st_size = link_length;
    int32 when = now(ctx);
    st->st_atim.tv_sec = st->st_mtim.tv_sec = st->st_ctim.tv_sec = when;
    // If this lookup fails, st_dev just stays 0 and the call still succeeds. The port is read
    // before the entry is freed.
    if (DevProc *dp = IDOS->GetDeviceProc(IDOS, name, nullptr)) {
        if (!(dp->flags & 1)) st->st_dev = static_cast<dev_t>(reinterpret_cast<uintptr>(dp->port));
        IDOS->FreeDeviceProc(IDOS, dp);
    }
    return 0;
}

extern "C" int fstat(int fd, struct stat *st)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!st) return fail(ctx, EFAULT);
    descriptor_guard held(ctx, fd);
    fd_record *record = held.record();
    if (!record) return fail(ctx, EBADF);
    alignas(8) uint8 buffer[stat_buffer_size];
    fd_action_message message{};
    message.action = fd_action::stat;
    message.stat_record = buffer;
    if (kelto::files::send_action(ctx, record, &message) < 0) return fail(ctx, message.error);
    // Read back from the message, because the action may have put a record of its own in place of
    // the local buffer.
    auto *data = static_cast<ExamineData *>(message.stat_record);
    __examine_to_stat(message.handler_port, data, st);
    // The type mark also tells who owns the record: the local buffer needs no release, console and
    // socket records come from the library's heap, and the rest are DOS objects. The test must
    // follow the conversion, which still reads the record.
    switch (data->type) {
    case stat_mark_nil: break; // the buffer above
    case stat_mark_console:
    case stat_mark_socket: __free_r(ctx, data); break;
    default: IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data); break;
    }
    return 0;
}

extern "C" int chmod(const char *name, mode_t mode)
{
    runtime_context *ctx = get_runtime_context();
    path_work_record work;
    if (take_name(ctx, &name, &work) != 0) return -1;
    // SetProtection replaces the whole mask, so bits that protection_from_mode does not produce,
    // such as the archive bit, are cleared. The umask plays no part here.
    if (!IDOS->SetProtection(IDOS, name, protection_from_mode(mode))) return fail_ioerr(ctx);
    return 0;
}

extern "C" int fchmod(int fd, mode_t mode)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    descriptor_guard held(ctx, fd);
    fd_record *record = held.record();
    if (!record) return fail(ctx, EBADF);
    if (check_own_file(ctx, record) != 0) return -1;
    BPTR handle = static_cast<BPTR>(record->handle);
    BPTR parent = IDOS->ParentOfFH(IDOS, handle);
    if (!parent) return fail_ioerr(ctx);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    int result = 0;
    if (!data) {
        result = fail_ioerr(ctx);
    } else {
        // Makes the bare name from the examine record resolve in the file's own directory. The
        // guard's scope ends before the parent lock is released, so the current directory never
        // refers to a freed lock.
        current_dir_guard in_parent(parent);
        if (!IDOS->SetProtection(IDOS, data->name, protection_from_mode(mode)))
            result = fail_ioerr(ctx);
    }
    if (data) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    IDOS->UnLock(IDOS, parent);
    return result;
}

uint32 kelto::files::creation_protection(runtime_context *ctx, mode_t mode)
{
    auto *iug = reinterpret_cast<UserGroupIFace *>(ctx->iusergroup);
    mode_t mask = iug ? static_cast<mode_t>(iug->getumask(iug)) : 0;
    // Mode 0666 under a mask of 022 gives 0644. The 0777 drops file type, set-id and sticky bits,
    // which have no counterpart in the conversion.
    return protection_from_mode(mode & ~mask & 0777);
}

extern "C" mode_t umask(mode_t mask)
{
    runtime_context *ctx = get_runtime_context();
    auto *iug = reinterpret_cast<UserGroupIFace *>(ctx->iusergroup);
    if (!iug) return 0; // without usergroup.library nothing keeps a mask
    // Must be read before the new mask is stored, since the old one is the return value.
    mode_t old = static_cast<mode_t>(iug->getumask(iug));
    iug->umask(iug, mask & 0777);
    return old;
}

extern "C" int mkdir(const char *name, mode_t mode)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail(ctx, EFAULT);
    path_work_record work;
    if (translate_name(ctx, &name, &work, false) != 0) return -1;
    if (work.is_root) return fail(ctx, EACCES);
    char copy[1024];
    uint32 n = static_cast<uint32>(strlen(name));
    if (n > sizeof copy - 1) n = sizeof copy - 1;
    memcpy(copy, name, n);
    copy[n] = '\0';
    const char *colon = strchr(copy, ':');
    // A system path has at most one colon, the one after the device or assign name, so "a:b:c" is
    // refused.
    if (colon && strchr(colon + 1, ':')) return fail(ctx, EFAULT);
    // Only one slash is dropped: "work/" becomes "work". The copy is what allows this without
    // writing to the caller's string, and the test of n keeps an empty name from being indexed at
    // -1.
    if (n > 0 && copy[n - 1] == '/') copy[--n] = '\0';
    BPTR lock = IDOS->CreateDir(IDOS, copy);
    if (!lock) return fail_ioerr_access(ctx);
    // CreateDir returns an exclusive lock, which has to go before SetProtection can reach the
    // directory by name.
    IDOS->UnLock(IDOS, lock);
    // The result is not tested: the directory exists by now, and mkdir reports success even if its
    // bits could not be set.
    IDOS->SetProtection(IDOS, copy, creation_protection(ctx, mode));
    return 0;
}

extern "C" int rmdir(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    path_work_record work;
    if (take_name(ctx, &name, &work) != 0) return -1;
    BPTR lock;
    bool directory;
    if (lock_directory(ctx, name, &lock, &directory) != 0) return -1;
    // The lock served only to learn the object's kind. It must be released first, because Delete
    // refuses an object that is still locked.
    IDOS->UnLock(IDOS, lock);
    if (!directory) return fail(ctx, ENOTDIR);
    if (!IDOS->Delete(IDOS, name)) return fail_ioerr(ctx);
    return 0;
}

extern "C" int utime(const char *name, const struct utimbuf *times)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail(ctx, EFAULT);
    DateStamp date;
    // Only modtime is used, as a single date is set; actime is ignored.
    if (times) date = time_to_date(ctx, times->modtime);
    else IDOS->DateStampNow(IDOS, &date);
    path_work_record work;
    if (translate_name(ctx, &name, &work) != 0) return -1;
    if (work.is_root) return fail(ctx, EACCES);
    return set_date(ctx, name, date);
}

extern "C" int utimes(const char *name, const struct timeval times[2])
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail(ctx, EFAULT);
    DateStamp date;
    if (!times) {
        IDOS->DateStampNow(IDOS, &date);
    } else {
        int64 seconds = times[1].tv_sec;
        // An earlier time is an error here, whereas utime clamps it through time_to_date.
        if (seconds < epoch_1978) return fail(ctx, EINVAL);
        // The offset is in minutes and is subtracted: -60 adds 3,600 seconds. A positive offset
        // can take a time just after the epoch below 0, hence the clamp that follows.
        int64 s = seconds - epoch_1978 - int64(kelto::process::read_gmt_offset(ctx)) * 60;
        if (s < 0) s = 0;
        int64 days = s / 86400, minutes = s % 86400 / 60;
        // A tick is 20,000 microseconds. With s = 90061 and tv_usec = 500000 this gives day 1,
        // minute 61 and 50 + 25 = 75 ticks.
        int64 ticks = s % 60 * ticks_per_second + times[1].tv_usec / 20000;
        // A tv_usec of a second or more can overflow the minute: 2,950 + 100 ticks become 50 ticks
        // of the next minute, which may in turn begin the next day.
        while (ticks > 2999) {
            ticks -= 3000;
            minutes++;
        }
        if (minutes > 1439) {
            minutes -= 1440;
            days++;
        }
        date.days = static_cast<int32>(days);
        date.minute = static_cast<int32>(minutes);
        date.tick = static_cast<int32>(ticks);
    }
    path_work_record work;
    if (translate_name(ctx, &name, &work, false) != 0) return fail(ctx, EFAULT);
    if (work.is_root) return fail(ctx, EPERM);
    return set_date(ctx, name, date);
}

extern "C" int utimensat(int dirfd, const char *name, const struct timespec times[2], int flags)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    DateStamp date;
    if (!times || (times[0].tv_nsec == UTIME_NOW && times[1].tv_nsec == UTIME_NOW))
        IDOS->DateStampNow(IDOS, &date);
    else
        date = time_to_date(ctx, times[1].tv_sec);
    if (dirfd == AT_FDCWD && !name) return fail(ctx, EFAULT);
    if (name && strlen(name) > 1024) return fail(ctx, ENAMETOOLONG);

    if (name) {
        path_work_record work;
        if (translate_name(ctx, &name, &work, false) != 0) return -1;
        if (work.is_root) return fail(ctx, EACCES);
        // With Unix paths the test needs the text as it was before translation, where a leading
        // slash marks an absolute name; otherwise a colon does.
        bool absolute = ctx->unix_paths ? work.untranslated && work.untranslated[0] == '/'
                                        : strchr(name, ':') != nullptr;
        if (!absolute && dirfd != AT_FDCWD && !__fd_lookup(ctx, dirfd)) return fail(ctx, EBADF);
        return set_date(ctx, name, date);
    }

    // The descriptor's own file.
    if (flags & AT_SYMLINK_NOFOLLOW) return fail(ctx, EINVAL);
    // The table stays locked from the lookup until the record is held, so the descriptor cannot be
    // closed in between.
    table_guard guard(ctx);
    fd_record *record = __fd_lookup(ctx, dirfd);
    if (!record) return fail(ctx, EBADF);
    record_guard hold(record);
    if (record->flags & (fd_flag::socket | fd_flag::borrowed)) return fail(ctx, EBADF);
    BPTR handle = static_cast<BPTR>(record->handle);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    if (!data) return fail(ctx, EBADF);
    char file[1025];
    // The string belongs to the examine record, so it is copied out before that record is freed.
    const char *own = (data->type & 0x300) ? data->link : data->name;
    strncpy(file, own ? own : "", 1024);
    // strncpy writes no NUL when the name fills all 1,024 bytes.
    file[1024] = '\0';
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    BPTR parent = IDOS->ParentOfFH(IDOS, handle);
    if (!parent) return fail_ioerr(ctx);
    int result;
    {
        // The inner block restores the previous current directory before the parent lock is
        // released.
        current_dir_guard in_parent(parent);
        result = set_date(ctx, file, date);
    }
    IDOS->UnLock(IDOS, parent);
    return result;
}

extern "C" int futimens(int fd, const struct timespec times[2])
{
    // The null name sends utimensat to its branch for the descriptor's own file.
    return utimensat(fd, nullptr, times, 0);
}
