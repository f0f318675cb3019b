// Devices and packets: the device process of a name, the packets the
// handlers answer (locate without following a soft link, disk information,
// flush, the file-system question), handler modes of handles and locks,
// volume names of locks, soft-link texts and the error report.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

// What GetDeviceProc hands out: the public record and the directories still
// to come of a multi-directory assign.
struct DeviceProcess {
    DevProc public_part{};
    std::vector<std::string> dirs;
    std::size_t index = 0;
};

std::string device_part(const char *name)
{
    const char *colon = std::strchr(name, ':');
    return colon ? std::string(name, colon) : std::string();
}

// The handler port of a name's device: the file system, one of the other
// handlers, or none ("NIL:").
MsgPort *handler_of(const char *name, bool &known)
{
    known = true;
    if (is_nil_name(name)) return nullptr;
    if (is_console_name(name) || is_con_name(name)) return console_handler_port();
    if (is_pipe_name(name)) return pipe_handler_port();
    if (is_random_name(name)) return random_handler_port();
    if (!std::strchr(name, ':')) {
        // The current directory's volume, which its lock keeps once found.
        ProcessState *ps = current_pstate();
        if (ps && ps->current_dir)
            if (MsgPort *port = lock_port(ps->current_dir)) return port;
        return volume_port(current_dir_path());
    }
    std::vector<std::string> dirs;
    known = device_directories(device_part(name), dirs);
    if (!known) return nullptr;
    // A volume's root is its own volume's; an assign's directory may lie
    // anywhere.
    if (is_volume_root(dirs[0])) return port_of_root(dirs[0]);
    return volume_port(dirs[0]);
}

// Locate without following a soft link at the last component.
BPTR locate_object(MsgPort *port, BPTR lock, uint32 bname, int32 mode)
{
    const uint8 *b = reinterpret_cast<const uint8 *>(static_cast<uintptr>(bname));
    if (!b) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    std::string name(reinterpret_cast<const char *>(b + 1), b[0]);
    std::string base;
    bool port_root = false; // base is the root of the port's own volume
    if (lock) {
        LockRec *l = lock_of(lock);
        if (!l) {
            set_ioerr(ERROR_INVALID_LOCK);
            return 0;
        }
        base = l->host_path;
    } else if (port_volume_root(port, base)) {
        port_root = true;
    } else {
        base = volume_root(current_dir_path());
    }
    std::size_t colon = name.find(':');
    std::string rest = colon == std::string::npos ? name : name.substr(colon + 1);
    if (colon != std::string::npos && !lock && colon > 0) {
        // No directory was given with a device name: take the device's own.
        std::vector<std::string> dirs;
        if (!device_directories(name.substr(0, colon), dirs)) {
            set_ioerr(ERROR_DEVICE_NOT_MOUNTED);
            return 0;
        }
        base = dirs[0];
        port_root = false;
    }
    std::string host;
    int32 err = 0;
    struct stat st;
    bool have = false;
    if (!resolve_from(base, rest, true, host, err, &st, &have)) {
        set_ioerr(err);
        return 0;
    }
    if (!have && lstat(host.c_str(), &st) != 0) {
        set_ioerr(error_from_errno(errno));
        return 0;
    }
    if (S_ISLNK(st.st_mode)) {
        set_ioerr(ERROR_IS_SOFT_LINK);
        return 0;
    }
    if (object_in_use(st.st_dev, st.st_ino, true)) {
        set_ioerr(ERROR_OBJECT_IN_USE);
        return 0;
    }
    // A plain entry of the base directory (no link, so on its volume; no
    // directory, so no other volume's root) is the directory's volume's.
    MsgPort *object_port = nullptr;
    if (!S_ISDIR(st.st_mode) && !rest.empty() && rest.find('/') == std::string::npos)
        object_port = lock ? lock_port(lock) : port_root ? port : nullptr;
    set_ioerr(0);
    return new_lock(host, mode == EXCLUSIVE_LOCK ? EXCLUSIVE_LOCK : SHARED_LOCK, &st, object_port);
}

int32 disk_info(MsgPort *port, InfoData *info)
{
    std::string root;
    if (!port_volume_root(port, root)) root = volume_root(current_dir_path());
    return volume_info(root, info) ? DOSTRUE : DOSFALSE;
}

} // namespace

namespace dos {

BOOL ChangeMode(DosIFace *, int32 type, BPTR object, int32 mode)
{
    if (mode != SHARED_LOCK && mode != EXCLUSIVE_LOCK) {
        set_ioerr(ERROR_BAD_NUMBER);
        return FALSE;
    }
    if (type == CHANGE_FH) {
        FileRec *rec = file_of(object);
        if (!rec) {
            set_ioerr(ERROR_INVALID_LOCK);
            return FALSE;
        }
        if (rec->type != FileRec::Type::file) return TRUE; // nothing to share
        if (!set_exclusive(rec, mode == EXCLUSIVE_LOCK)) {
            set_ioerr(ERROR_OBJECT_IN_USE);
            return FALSE;
        }
        return TRUE;
    }
    if (type == CHANGE_LOCK) {
        LockRec *rec = lock_of(object);
        if (!rec) {
            set_ioerr(ERROR_INVALID_LOCK);
            return FALSE;
        }
        rec->mode = mode;
        return TRUE;
    }
    set_ioerr(ERROR_BAD_NUMBER);
    return FALSE;
}

BOOL IsFileSystem(DosIFace *, const char *name)
{
    if (!name) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return FALSE;
    }
    if (!*name) return TRUE; // the current directory is always on a volume
    bool known;
    MsgPort *port = handler_of(name, known);
    if (!known) {
        set_ioerr(ERROR_DEVICE_NOT_MOUNTED);
        return FALSE;
    }
    return is_filesystem_port(port) ? TRUE : FALSE;
}

DevProc *GetDeviceProc(DosIFace *, const char *name, DevProc *previous)
{
    if (previous) {
        auto *dp = reinterpret_cast<DeviceProcess *>(previous);
        if (dp->index + 1 >= dp->dirs.size()) {
            FreeDeviceProc(nullptr, previous);
            set_ioerr(ERROR_NO_MORE_ENTRIES);
            return nullptr;
        }
        dp->index++;
        UnLock(nullptr, dp->public_part.lock);
        dp->public_part.lock = new_lock(dp->dirs[dp->index], SHARED_LOCK);
        dp->public_part.flags = dp->index + 1 < dp->dirs.size() ? DVPF_ASSIGN : 0;
        return &dp->public_part;
    }
    if (!name) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }
    auto *dp = new DeviceProcess;
    bool known;
    dp->public_part.port = handler_of(name, known);
    if (!known) {
        delete dp;
        set_ioerr(ERROR_DEVICE_NOT_MOUNTED);
        return nullptr;
    }
    if (is_filesystem_port(dp->public_part.port)) {
        // A name without a device: the current directory, as its own lock
        // has it. Otherwise the first directory, whose volume handler_of
        // found.
        const bool device = std::strchr(name, ':') != nullptr;
        ProcessState *ps = device ? nullptr : current_pstate();
        if (ps && ps->current_dir) dp->public_part.lock = copy_lock(ps->current_dir);
        if (!dp->public_part.lock) {
            if (device) device_directories(device_part(name), dp->dirs);
            else dp->dirs.push_back(current_dir_path());
            dp->public_part.lock = new_lock(dp->dirs[0], SHARED_LOCK, nullptr, dp->public_part.port);
        }
        dp->public_part.flags = dp->dirs.size() > 1 ? DVPF_ASSIGN : 0;
    }
    return &dp->public_part;
}

void FreeDeviceProc(DosIFace *, DevProc *record)
{
    if (!record) return;
    int32 kept = get_ioerr();
    auto *dp = reinterpret_cast<DeviceProcess *>(record);
    if (dp->public_part.lock) UnLock(nullptr, dp->public_part.lock);
    delete dp;
    set_ioerr(kept);
}

int32 DoPkt(DosIFace *, MsgPort *port, int32 action, int32 arg1, int32 arg2, int32 arg3, int32,
            int32)
{
    bool filesystem = is_filesystem_port(port);
    switch (action) {
    case ACTION_IS_FILESYSTEM:
        set_ioerr(0);
        return filesystem ? DOSTRUE : DOSFALSE;
    case ACTION_FLUSH:
        // Writes reach the host at once; a flush asks the host to store the
        // volume's data.
        if (filesystem) {
            int fd = open(volume_root(current_dir_path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                syncfs(fd);
                close(fd);
            }
        }
        set_ioerr(0);
        return DOSTRUE;
    case ACTION_LOCATE_OBJECT:
        if (filesystem) return static_cast<int32>(locate_object(port, arg1, static_cast<uint32>(arg2), arg3));
        break;
    case ACTION_DISK_INFO:
        if (filesystem)
            return disk_info(port, reinterpret_cast<InfoData *>(static_cast<uintptr>(static_cast<uint32>(arg1))));
        break;
    default: break;
    }
    set_ioerr(ERROR_ACTION_NOT_KNOWN);
    return DOSFALSE;
}

BOOL ErrorReport(DosIFace *, int32, int32, uint32, MsgPort *)
{
    // No user can be asked to put a disk in or to retry: the caller gives up.
    return TRUE;
}

BOOL DevNameFromLock(DosIFace *, BPTR lock, char *buffer, int32 length, int32)
{
    std::string host;
    if (lock) {
        LockRec *l = lock_of(lock);
        if (!l) {
            set_ioerr(ERROR_INVALID_LOCK);
            return FALSE;
        }
        host = l->host_path;
    } else {
        host = current_dir_path();
    }
    std::string name = system_name_of(host);
    name = name.substr(0, name.find(':') + 1);
    if (!buffer || length <= 0 || name.size() + 1 > static_cast<std::size_t>(length)) {
        set_ioerr(ERROR_LINE_TOO_LONG);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return TRUE;
}

int32 ReadSoftLink(DosIFace *, MsgPort *port, BPTR lock, const char *name, char *buffer,
                   uint32 size)
{
    if (!name || !buffer) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    if (!is_filesystem_port(port)) {
        set_ioerr(ERROR_ACTION_NOT_KNOWN);
        return -1;
    }
    std::string base = current_dir_path();
    if (lock) {
        LockRec *l = lock_of(lock);
        if (!l) {
            set_ioerr(ERROR_INVALID_LOCK);
            return -1;
        }
        base = l->host_path;
    }
    const char *colon = std::strchr(name, ':');
    std::string host;
    int32 err = 0;
    if (!resolve_from(base, colon ? colon + 1 : name, true, host, err)) {
        set_ioerr(err);
        return -1;
    }
    char target[4096];
    ssize_t n = readlink(host.c_str(), target, sizeof target - 1);
    if (n < 0) {
        set_ioerr(errno == EINVAL ? ERROR_OBJECT_WRONG_TYPE : error_from_errno(errno));
        return -1;
    }
    target[n] = '\0';
    std::string abs = target[0] == '/' ? std::string(target) : host_parent(host) + "/" + target;
    std::string text = system_name_of(abs);
    if (text.size() + 1 > size) {
        set_ioerr(ERROR_LINE_TOO_LONG);
        return -1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    set_ioerr(0);
    return static_cast<int32>(text.size());
}

} // namespace dos
} // namespace plat
