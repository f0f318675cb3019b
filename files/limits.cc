// File-system limits and statistics: pathconf and fpathconf from a table of
// limits per disk type, sysconf and getpagesize, and statfs, fstatfs,
// statvfs, fstatvfs and getfsstat from the file systems' InfoData records.
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "files_internal.h"

// Answers limit and statistics queries by turning a path, descriptor or device entry into
// something dos.library can be asked about: a handler port, a lock or a name. The path calls first
// pass through name_or_root, which singles out the Unix root because it has no volume behind it.
// pathconf and fpathconf end in __pathconf, which picks a table row by disk type. The statistics
// calls get an InfoData and hand it to one of two converters, which clear the caller's record
// before filling it. Locks, device references and the device list are released by the function
// that took them.
KELTO_EXTERN void __info_to_statfs(const InfoData *info, struct statfs *buf);
KELTO_EXTERN void __info_to_statvfs(const InfoData *info, struct statvfs *buf);

namespace {

using kelto::files::check_own_file;
using kelto::files::fail;
using kelto::files::fail_ioerr;
using kelto::files::fail_ioerr_access;
using kelto::files::record_guard;
using kelto::files::table_guard;
using kelto::files::translate_name;

// The columns are not in the order of the names: __pathconf returns w1 for name 4, w2 for 19, w3
// for 0, w4 for 3 and w5 for 13.
struct pathconf_row {
    uint32 disk_type;
    int32 w1, w2, w3, w4, w5;
};

// Packs the first letter into the highest byte, so type('D', 'O', 'S', 1) is 0x444F5301. The uint8
// casts keep a negative char from spreading its sign over the higher bytes.
constexpr uint32 type(char a, char b, char c, uint8 d)
{
    return uint32(uint8(a)) << 24 | uint32(uint8(b)) << 16 | uint32(uint8(c)) << 8 | d;
}

// The first row must stay first: __pathconf starts from it and keeps it when there is no port, the
// disk state is out of range or the type is not listed. An entry of -1 is returned as it stands,
// without setting errno, which callers of pathconf read as no fixed limit.
constexpr pathconf_row pathconf_table[20] = {
    {0xFFFFFFFFu, 0, 0, 0, 0, 0},
    {type('B', 'A', 'D', 0), 0, 0, 0, 0, 0},
    {type('B', 'U', 'S', 'Y'), 0, 0, 0, 0, 0},
    {type('C', 'O', 'N', 0), 0, 0, 0, 0, 0},
    {type('R', 'A', 'W', 0), 0, 0, 0, 0, 0},
    {type('N', 'D', 'O', 'S'), 0, 0, 0, 0, 0},
    {type('K', 'I', 'C', 'K'), 0, 0, 0, 0, 0},
    {type('M', 'S', 'D', 0), 8, 31, 0, 0, 30},
    {type('D', 'O', 'S', 0), 30, 254, -1, -1, 31},
    {type('D', 'O', 'S', 1), 30, 254, -1, -1, 31},
    {type('D', 'O', 'S', 2), 30, 254, -1, -1, 31},
    {type('D', 'O', 'S', 3), 30, 254, -1, -1, 31},
    {type('D', 'O', 'S', 4), 30, 254, -1, -1, 31},
    {type('D', 'O', 'S', 5), 30, 254, -1, -1, 31},
    {type('D', 'O', 'S', 6), 107, 8192, -1, -1, 31},
    {type('D', 'O', 'S', 7), 107, 8192, -1, -1, 63},
    {type('S', 'F', 'S', 0), 107, 8192, 0, -1, 31},
    {type('S', 'F', 'S', 2), 107, 8192, 0, -1, 63},
    {type('P', 'F', 'S', 0), 30, 254, 0, 0, 31},
    {type('F', 'T', 'X', 'T'), 0, 0, 0, 0, 0},
};

// The name rule of every call here: 1 for the Unix root, 0 for a name to
// use, -1 with errno.
int32 name_or_root(runtime_context *ctx, const char **name, path_work_record *work, bool refuse_empty)
{
    // Without Unix paths the name goes on unchanged, refuse_empty has no effect and work is not
    // filled in.
    if (!ctx->unix_paths) return 0;
    // The name is passed by address, so callers must go on with their pointer as it is after this
    // call, not with an earlier copy.
    if (translate_name(ctx, name, work, refuse_empty) != 0) return -1;
    return work->is_root ? 1 : 0;
}

// The InfoData of the disk-information query (an exec DOS object).
class info_object {
  public:
    // The allocation can fail, so users test get() before passing the object on.
    info_object()
        : info_(static_cast<InfoData *>(IDOS->AllocDosObjectTags(IDOS, DOS_INFODATA, TAG_DONE)))
    {
    }
    ~info_object()
    {
        if (info_) IDOS->FreeDosObject(IDOS, DOS_INFODATA, info_);
    }
    // A copy would free the same DOS object a second time.
    info_object(const info_object &) = delete;
    info_object &operator=(const info_object &) = delete;
    InfoData *get() const { return info_; }

  private:
    InfoData *info_;
};

// statvfs and fstatvfs after the query's input is known.
int vfs_query(runtime_context *ctx, uint32 input_tag, uint32 input, struct statvfs *buf)
{
    // Owned by this frame, so each return below frees it.
    info_object info;
    if (!info.get()) return fail(ctx, ENOMEM);
    int32 r = IDOS->GetDiskInfoTags(IDOS, input_tag, input, GDI_VerifyAccess, 1, GDI_InfoData,
                                    info.get(), TAG_DONE);
    // Only the result 3 is accepted here, while getfsstat takes any non-zero result.
    if (r != 3) return fail_ioerr(ctx);
    // Without a volume node there is no volume to describe; buf is still untouched at this point.
    if (info.get()->volume_node == 0) return fail(ctx, ENXIO);
    __info_to_statvfs(info.get(), buf);
    return 0;
}

// The type text of getfsstat: three letters and the last byte in hex when
// it is no printable letter.
void fs_type_text(uint32 disk_type, char *out)
{
    // Writes eight bytes with the terminator, the longest text this function makes.
    if (disk_type == 0xFFFFFFFFu) {
        strcpy(out, "UNKNOWN");
        return;
    }
    char c[4] = {char(disk_type >> 24), char(disk_type >> 16), char(disk_type >> 8), char(disk_type)};
    // A zero byte would end the text early, so the first one found among the three letters becomes
    // a space.
    for (int k = 0; k < 3; k++) {
        if (c[k] == 0) {
            c[k] = ' ';
            break;
        }
    }
    static const char hex[] = "0123456789abcdef";
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    // Control bytes and the space are written as a backslash and two hex digits: 0x444F5301 gives
    // DOS\01. The uint8 cast keeps bytes from 0x80 up out of this branch where char is signed.
    if (uint8(c[3]) <= 0x20) {
        out[3] = '\\';
        out[4] = hex[uint8(c[3]) >> 4];
        out[5] = hex[uint8(c[3]) & 15];
        out[6] = 0;
    } else {
        out[3] = c[3];
        out[4] = 0;
    }
}

// A directory descriptor holds a lock and any other a file handle, and each kind has its own query
// for the handler's port.
MsgPort *handler_of(fd_record *record)
{
    BPTR handle = static_cast<BPTR>(__get_fd_handle(record));
    return (record->flags & fd_flag::directory) ? IDOS->GetLockHandler(IDOS, handle)
                                                : IDOS->GetFileHandler(IDOS, handle);
}

// A lock on the directory that holds a descriptor's object (a directory
// descriptor's own lock, duplicated), or 0 with IoErr.
BPTR parent_of(fd_record *record)
{
    BPTR handle = static_cast<BPTR>(__get_fd_handle(record));
    // The caller unlocks whatever it gets, so the descriptor's own lock must not be handed out.
    if (record->flags & fd_flag::directory) return IDOS->DupLock(IDOS, handle);
    return IDOS->ParentOfFH(IDOS, handle);
}

} // namespace

extern "C" void __info_to_statfs(const InfoData *info, struct statfs *buf)
{
    memset(buf, 0, sizeof *buf);
    buf->f_bsize = info->bytes_per_block ? info->bytes_per_block : 512;
    buf->f_iosize = buf->f_bsize;
    // A disk that reports no blocks is shown as one block with none free, so the total is never
    // zero. Otherwise 1000 blocks with 400 used give 600 free.
    buf->f_blocks = info->num_blocks ? info->num_blocks : 1;
    buf->f_bfree = info->num_blocks ? info->num_blocks - info->num_blocks_used : 0;
    buf->f_bavail = buf->f_bfree;
    buf->f_files = 0;
    buf->f_ffree = 0x7FFFFFFF;
    // The result is 0xE for a validated disk and 0xF for any other state.
    buf->f_flags = 0xE | (info->disk_state != ID_VALIDATED ? 0x1 : 0);
    uint32 t = info->disk_type;
    const char *text;
    char dos[6] = {'D', 'O', 'S', '\\', '0', 0};
    // The mask drops the last byte, so one test covers DOS types 0 to 7; type 3 puts '3' into
    // dos[4]. The text points into this local array, which is why it is copied before returning.
    if ((t & 0xFFFFFF00u) == type('D', 'O', 'S', 0) && (t & 0xFF) <= 7) {
        dos[4] = char('0' + (t & 0xFF));
        text = dos;
    } else if (t == type('N', 'D', 'O', 'S') || t == type('B', 'A', 'D', 0)) {
        text = "NDOS";
    } else if (t == type('S', 'F', 'S', 0)) {
        text = "SFS\\0";
    } else if (t == type('B', 'U', 'S', 'Y')) {
        text = "Busy";
    } else if (t == 0xFFFFFFFFu) {
        text = "None";
    } else {
        text = "Unknown";
    }
    strlcpy(buf->f_fstypename, text, sizeof buf->f_fstypename);
}

extern "C" void __info_to_statvfs(const InfoData *info, struct statvfs *buf)
{
    memset(buf, 0, sizeof *buf);
    // Unlike __info_to_statfs, this puts no substitutes in place of zero sizes or counts.
    buf->f_bsize = static_cast<unsigned long>(info->bytes_per_block);
    buf->f_frsize = buf->f_bsize;
    buf->f_blocks = static_cast<uint32>(info->num_blocks);
    buf->f_bfree = static_cast<uint32>(info->num_blocks - info->num_blocks_used);
    buf->f_bavail = buf->f_bfree;
    buf->f_files = 0;
    buf->f_ffree = 0x7FFFFFFF;
    buf->f_favail = 0;
    // The volume node's word serves as the identifier, so it is zero when no volume is present.
    buf->f_fsid = static_cast<unsigned long>(info->volume_node);
    buf->f_flag = info->disk_state != ID_VALIDATED ? ST_RDONLY : 0;
    buf->f_namemax = 0;
}

extern "C" long __pathconf(MsgPort *port, int name)
{
    runtime_context *ctx = get_runtime_context();
    const pathconf_row *row = &pathconf_table[0];
    uint32 disk_type = 0;
    // pathconf passes no port for the Unix root: no packet is sent, the first row answers and name
    // 300 gives 0.
    if (port) {
        // This comes before the name is looked at, so a handler that is no file system gives
        // ENODEV even for an unknown name.
        if (IDOS->DoPkt(IDOS, port, ACTION_IS_FILESYSTEM, 0, 0, 0, 0, 0) == 0)
            return fail(ctx, ENODEV);
        alignas(4) InfoData info;
        memset(&info, 0, sizeof info);
        int32 ok = IDOS->DoPkt(IDOS, port, ACTION_DISK_INFO,
                               static_cast<int32>(reinterpret_cast<uintptr>(&info)), 0, 0, 0, 0);
        // Outside these states the type is not used. A valid type missing from the table still
        // answers name 300, though its limits come from the first row.
        if (ok && info.disk_state >= ID_WRITE_PROTECTED && info.disk_state <= ID_VALIDATED) {
            disk_type = info.disk_type;
            for (const pathconf_row &r : pathconf_table) {
                if (r.disk_type == disk_type) {
                    row = &r;
                    break;
                }
            }
        }
    }
    switch (name) {
    case 0: return row->w3;
    case 1: return 510;
    case 2: {
        // The preset is the answer if the query stores nothing.
        uint32 value = 2048;
        IDOS->DosControlTags(IDOS, DC_ConsoleLineMaxQuery, &value, TAG_DONE);
        return static_cast<long>(value);
    }
    case 3: return row->w4;
    case 4: return row->w1;
    case 5: return 512;
    case 6: case 7: case 8: case 9: case 10: case 11: return 0;
    case 13: return row->w5;
    case 19: return row->w2;
    case 20: case 21: return 0;
    case 300: return static_cast<long>(disk_type);
    default: return fail(ctx, EINVAL);
    }
}

extern "C" long pathconf(const char *path, int name)
{
    runtime_context *ctx = get_runtime_context();
    if (!path) return fail(ctx, EFAULT);
    path_work_record work;
    int32 t = name_or_root(ctx, &path, &work, true);
    if (t < 0) return -1;
    if (t > 0) return __pathconf(nullptr, name);
    DevProc *dp = IDOS->GetDeviceProc(IDOS, path, nullptr);
    if (!dp) return fail_ioerr_access(ctx);
    // The port belongs to the DevProc, so the query has to finish before FreeDeviceProc.
    long result = __pathconf(dp->port, name);
    IDOS->FreeDeviceProc(IDOS, dp);
    return result;
}

extern "C" long fpathconf(int fd, int name)
{
    runtime_context *ctx = get_runtime_context();
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EINVAL);
    // A socket's handle is no DOS handle, so it must not reach handler_of.
    if (record->flags & fd_flag::socket) return fail(ctx, EBADF);
    return __pathconf(handler_of(record), name);
}

extern "C" long sysconf(int name)
{
    runtime_context *ctx = get_runtime_context();
    switch (name) {
    case 0: return 65536;
    case 2: return 1000000;
    case 4: return 64;
    case 8: {
        // If the query stores nothing, the preset turns into -1 through the int32 cast; the
        // processor count below works the same way.
        uint32 word = 0xFFFFFFFFu;
        IExec->GetCPUInfoTags(IExec, GCIT_ExecPageSize, &word, TAG_DONE);
        return static_cast<int32>(word);
    }
    case 9: case 10: {
        uint32 word = 0xFFFFFFFFu;
        IExec->GetCPUInfoTags(IExec, GCIT_NumberOfCPUs, &word, TAG_DONE);
        return static_cast<int32>(word);
    }
    case 20: return 6;
    case 21: return 64;
    case 29: return 200809;
    case 65: return 256;
    case 70: return -1;
    case 72: return 9;
    default: return fail(ctx, EINVAL);
    }
}

extern "C" int getpagesize(void)
{
    return static_cast<int>(sysconf(8));
}

extern "C" int statfs(const char *path, struct statfs *buf)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!path || !buf) return fail(ctx, EFAULT);
    path_work_record work;
    int32 t = name_or_root(ctx, &path, &work, true);
    if (t < 0) return -1;
    if (t > 0) {
        // The Unix root is no real volume, so it gets a made-up answer: one free block of 512
        // bytes.
        memset(buf, 0, sizeof *buf);
        buf->f_bsize = buf->f_iosize = 512;
        buf->f_blocks = buf->f_bfree = buf->f_bavail = 1;
        buf->f_flags = 0xF;
        return 0;
    }
    BPTR lock = IDOS->Lock(IDOS, path, SHARED_LOCK);
    if (!lock) return fail_ioerr_access(ctx);
    // dos.library requires an InfoData to be aligned to four bytes.
    alignas(4) InfoData info;
    int result = 0;
    if (IDOS->Info(IDOS, lock, &info)) __info_to_statfs(&info, buf);
    else result = fail_ioerr(ctx);
    IDOS->UnLock(IDOS, lock);
    return result;
}

extern "C" int fstatfs(int fd, struct statfs *buf)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    // The table guard is taken before the lookup and the record guard after it; both last until
    // return.
    table_guard tables(ctx);
    if (!buf) return fail(ctx, EFAULT);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    record_guard guard(record);
    if (check_own_file(ctx, record) != 0) return -1;
    // Info needs a lock, which a file handle is not, so the query goes through the directory
    // holding the file.
    BPTR parent = parent_of(record);
    if (!parent) return fail_ioerr(ctx);
    alignas(4) InfoData info;
    int result = 0;
    if (IDOS->Info(IDOS, parent, &info)) __info_to_statfs(&info, buf);
    else result = fail_ioerr(ctx);
    IDOS->UnLock(IDOS, parent);
    return result;
}

extern "C" int statvfs(const char *path, struct statvfs *buf)
{
    runtime_context *ctx = get_runtime_context();
    if (!path || !buf) return fail(ctx, EFAULT);
    path_work_record work;
    int32 t = name_or_root(ctx, &path, &work, false);
    if (t < 0) return -1;
    // There is no made-up answer for the root here, unlike in statfs.
    if (t > 0) return fail(ctx, EINVAL);
    return vfs_query(ctx, GDI_StringNameInput, static_cast<uint32>(reinterpret_cast<uintptr>(path)),
                     buf);
}

extern "C" int fstatvfs(int fd, struct statvfs *buf)
{
    runtime_context *ctx = get_runtime_context();
    if (!buf) return fail(ctx, EFAULT);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    BPTR parent = parent_of(record);
    if (!parent) return fail(ctx, EINVAL);
    // vfs_query only borrows the lock; it is released below whether the query succeeds or fails.
    int result = vfs_query(ctx, GDI_LockInput, parent, buf);
    IDOS->UnLock(IDOS, parent);
    return result;
}

extern "C" int getfsstat(struct statvfs *buf, long bufsize, int mode)
{
    runtime_context *ctx = get_runtime_context();
    if (mode != 1 && mode != 2) return fail(ctx, EINVAL);
    constexpr uint32 flags = LDF_DEVICES | LDF_READ;
    // The entries may be used only while the list is locked, so every exit from here on unlocks it
    // with the same flags.
    DosList *entry = IDOS->LockDosList(IDOS, flags);
    if (!entry) return fail(ctx, ENOMEM);
    info_object info;
    if (!info.get()) {
        IDOS->UnLockDosList(IDOS, flags);
        return fail(ctx, ENOMEM);
    }
    // Only whole records count: room for three and a half gives 3, and a size of zero or less
    // gives 0.
    long max = bufsize > 0 ? bufsize / static_cast<long>(sizeof(struct statvfs)) : 0;
    int count = 0;
    while ((entry = IDOS->NextDosEntry(IDOS, entry, flags)) != nullptr) {
        if (!entry->task) continue;
        // The limit applies only when there is a buffer; with a null buf the loop counts every
        // device that answers.
        if (buf && count >= max) break;
        int32 r = IDOS->GetDiskInfoTags(IDOS, GDI_MsgPortInput, entry->task, GDI_InfoData, info.get(),
                                        TAG_DONE);
        // A device that does not answer is not counted, so the filled records stay adjacent.
        if (!r) continue;
        if (buf) {
            struct statvfs *out = &buf[count];
            // This clears the whole record, so both names must be written after it.
            __info_to_statvfs(info.get(), out);
            const uint8 *bname = reinterpret_cast<const uint8 *>(static_cast<uintptr>(entry->name));
            if (bname) {
                // The name is a length byte followed by its text: 3, 'D', 'H', '0' becomes DH0,
                // with the terminator added here.
                uint32 n = bname[0]; // a length byte: always fits the 256 bytes
                memcpy(out->f_mntfromname, bname + 1, n);
                out->f_mntfromname[n] = 0;
            }
            fs_type_text(info.get()->disk_type, out->f_fstypename);
        }
        count++;
    }
    IDOS->UnLockDosList(IDOS, flags);
    return count;
}
