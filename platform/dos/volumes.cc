// Volumes and what dos tells about them: the port of each volume's
// file-system handler, the DOS list of devices and volumes, Info and the
// disk-information query by tags (figures from the host's statvfs of the
// volume's root), and the dos control query.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

std::mutex ports_lock;
std::map<std::string, MsgPort *> ports_by_root; // ports live as long as the run

// The DOS list: built once from the mounted volumes and the handlers. The
// entries and their names stay allocated for the whole run.
struct DosListEntry {
    DosList entry{};
    uint8 name[64]{}; // BCPL string
};

std::shared_mutex dos_list_lock;
std::once_flag dos_list_built;
std::vector<DosListEntry *> dos_list;

void add_entry(int32 type, const std::string &name, MsgPort *task)
{
    auto *e = new DosListEntry;
    e->entry.type = type;
    e->entry.task = task;
    std::size_t n = std::min<std::size_t>(name.size(), sizeof e->name - 1);
    e->name[0] = static_cast<uint8>(n);
    std::memcpy(e->name + 1, name.data(), n);
    e->entry.name = static_cast<BPTR>(reinterpret_cast<uintptr>(e->name));
    if (!dos_list.empty()) dos_list.back()->entry.next = &e->entry;
    dos_list.push_back(e);
}

void build_dos_list()
{
    static const char *const disk_devices[] = {"DH0", "RAD", "DH1"};
    auto volumes = volume_list();
    for (std::size_t i = 0; i < volumes.size(); i++) {
        const char *dev = i < 3 ? disk_devices[i] : nullptr;
        add_entry(DLT_DEVICE, dev ? dev : "DH" + std::to_string(i), volume_port(volumes[i].second));
    }
    add_entry(DLT_DEVICE, "CON", console_handler_port());
    add_entry(DLT_DEVICE, "PIPE", pipe_handler_port());
    add_entry(DLT_DEVICE, "RANDOM", random_handler_port());
    add_entry(DLT_DEVICE, "NIL", nullptr);
    for (const auto &v : volumes) add_entry(DLT_VOLUME, v.first, volume_port(v.second));
}

bool wanted(const DosList *e, uint32 flags)
{
    return (e->type == DLT_DEVICE && (flags & LDF_DEVICES)) ||
           (e->type == DLT_VOLUME && (flags & LDF_VOLUMES)) ||
           (e->type == DLT_DIRECTORY && (flags & LDF_ASSIGNS));
}

// The handle LockDosList returns: NextDosEntry starts behind it.
DosList list_head{};

bool info_of_name(const char *name, std::string &root)
{
    std::string host;
    int32 err = 0;
    if (!resolve(name, host, true, err)) {
        set_ioerr(err);
        return false;
    }
    root = volume_root(host);
    return true;
}

bool info_of_lock(BPTR lock, std::string &root)
{
    if (!lock) {
        root = volume_root(current_dir_path());
        return true;
    }
    LockRec *l = lock_of(lock);
    if (!l) {
        set_ioerr(ERROR_INVALID_LOCK);
        return false;
    }
    root = volume_root(l->host_path);
    return true;
}

} // namespace

MsgPort *port_of_root(const std::string &root)
{
    std::lock_guard<std::mutex> g(ports_lock);
    MsgPort *&port = ports_by_root[root];
    if (!port) port = new MsgPort{};
    return port;
}

// The real host paths of the volumes' roots (their names may pass through
// host symbolic links) with their handlers' ports, found once: volumes do
// not change after boot.
struct RealRoot {
    std::string real;
    MsgPort *port;
};

struct RealRoots {
    std::vector<RealRoot> roots;
    MsgPort *host_port = nullptr; // the volume of everything else
};

RealRoots find_real_roots()
{
    RealRoots table;
    for (const auto &v : volume_list()) {
        char real[PATH_MAX];
        if (v.second != "/" && realpath(v.second.c_str(), real))
            table.roots.push_back({real, port_of_root(v.second)});
    }
    table.host_port = port_of_root("/");
    return table;
}

const RealRoots &real_roots()
{
    // Made on first use (a local static's guard costs one load after that).
    static const RealRoots table = find_real_roots();
    return table;
}

// The port of the volume whose real root holds the real path `real`.
MsgPort *port_of_real_path(const char *real, std::size_t n)
{
    const RealRoots &table = real_roots();
    std::size_t best = 0;
    MsgPort *found = table.host_port;
    for (const RealRoot &r : table.roots) {
        std::size_t len = r.real.size();
        if (len > best && len <= n && std::memcmp(real, r.real.data(), len) == 0 &&
            (len == n || real[len] == '/')) {
            best = len;
            found = r.port;
        }
    }
    return found;
}

// A directory's host path and an entry's name, joined.
std::string join_entry(const std::string &dir, const char *name, std::size_t length)
{
    std::string path = dir;
    if (path != "/") path += '/';
    path.append(name, length);
    return path;
}

// The real host path of an open descriptor, from the host's record of it;
// its length, or 0.
std::size_t real_path_of_fd(int fd, char (&real)[PATH_MAX])
{
    char own[32] = "/proc/self/fd/";
    char digits[12];
    int k = 0;
    unsigned v = static_cast<unsigned>(fd);
    do digits[k++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    char *p = own + 14;
    while (k) *p++ = digits[--k];
    *p = 0;
    ssize_t n = readlink(own, real, sizeof real - 1);
    if (n <= 0 || real[0] != '/') return 0;
    real[n] = '\0';
    return static_cast<std::size_t>(n);
}

// The volume that really holds a host path: an object reached through a
// soft link belongs to the volume of the link's target. realpath asks the
// host about each component in turn; for a deeper path the host resolves
// the whole of it in one open (following links as realpath does) and names
// what it found, in three calls.
MsgPort *volume_port(const std::string &host_path)
{
    std::string real = real_host_path(host_path);
    if (!real.empty()) return port_of_real_path(real.data(), real.size());
    return port_of_root(volume_root(host_path));
}

std::string real_host_path(const std::string &host_path)
{
    char real[PATH_MAX];
    const std::size_t depth = static_cast<std::size_t>(
        std::count(host_path.begin(), host_path.end(), '/'));
    int fd = depth > 4 ? open(host_path.c_str(), O_PATH | O_CLOEXEC) : -1;
    if (fd >= 0) {
        std::size_t n = real_path_of_fd(fd, real);
        close(fd);
        if (n) return std::string(real, n);
    }
    if (realpath(host_path.c_str(), real)) return real;
    return std::string();
}

MsgPort *entry_volume_port(std::string_view dir_real, const char *name, std::size_t length)
{
    char real[PATH_MAX];
    const std::size_t n = dir_real.size();
    if (n + 1 + length >= sizeof real)
        return volume_port(join_entry(std::string(dir_real), name, length));
    std::memcpy(real, dir_real.data(), n);
    std::size_t at = n;
    if (at != 1) real[at++] = '/';
    std::memcpy(real + at, name, length);
    return port_of_real_path(real, at + length);
}

MsgPort *open_file_volume_port(int fd, const std::string &host_path)
{
    char real[PATH_MAX];
    if (std::size_t n = real_path_of_fd(fd, real)) return port_of_real_path(real, n);
    return volume_port(host_path);
}

bool port_volume_root(MsgPort *port, std::string &root)
{
    if (!port) return false;
    std::lock_guard<std::mutex> g(ports_lock);
    for (const auto &p : ports_by_root) {
        if (p.second == port) {
            root = p.first;
            return true;
        }
    }
    return false;
}

bool is_filesystem_port(MsgPort *port)
{
    if (!port) return false;
    std::lock_guard<std::mutex> g(ports_lock);
    for (const auto &p : ports_by_root)
        if (p.second == port) return true;
    return false;
}

bool volume_info(const std::string &root, InfoData *info)
{
    if (!info) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return false;
    }
    std::memset(info, 0, sizeof *info);
    struct statvfs vfs;
    if (statvfs(root.c_str(), &vfs) != 0) {
        set_ioerr(error_from_errno(errno));
        return false;
    }
    uint64 block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    info->disk_state = (vfs.f_flag & ST_RDONLY) ? ID_WRITE_PROTECTED : ID_VALIDATED;
    info->bytes_per_block = static_cast<int32>(block);
    uint64 blocks = vfs.f_blocks, used = vfs.f_blocks - vfs.f_bfree;
    while (blocks > 0x7FFFFFFFu) { // the counts are 32-bit: larger blocks instead
        blocks >>= 1;
        used >>= 1;
        info->bytes_per_block *= 2;
    }
    info->num_blocks = static_cast<int32>(blocks);
    info->num_blocks_used = static_cast<int32>(used);
    info->disk_type = 0x444F5303u; // "DOS\3"
    info->volume_node = static_cast<BPTR>(reinterpret_cast<uintptr>(volume_port(root)));
    set_ioerr(0);
    return true;
}

namespace dos {

DosList *LockDosList(DosIFace *, uint32 flags)
{
    if (!(flags & (LDF_READ | LDF_WRITE))) {
        set_ioerr(ERROR_BAD_NUMBER);
        return nullptr;
    }
    std::call_once(dos_list_built, build_dos_list);
    if (flags & LDF_WRITE) dos_list_lock.lock();
    else dos_list_lock.lock_shared();
    list_head.next = dos_list.empty() ? nullptr : &dos_list.front()->entry;
    return &list_head;
}

void UnLockDosList(DosIFace *, uint32 flags)
{
    if (flags & LDF_WRITE) dos_list_lock.unlock();
    else dos_list_lock.unlock_shared();
}

DosList *NextDosEntry(DosIFace *, DosList *entry, uint32 flags)
{
    if (!entry) return nullptr;
    for (DosList *e = entry == &list_head ? list_head.next : entry->next; e; e = e->next)
        if (wanted(e, flags)) return e;
    return nullptr;
}

BOOL Info(DosIFace *, BPTR lock, InfoData *info)
{
    std::string root;
    if (!info_of_lock(lock, root)) return DOSFALSE;
    return volume_info(root, info) ? DOSTRUE : DOSFALSE;
}

int32 GetDiskInfoTags(DosIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    const TagItem *list = tags.list();
    int32 used = 0;
    for (const TagItem *t = list; t && t->tag != TAG_DONE; t++) used++;
    InfoData *info = reinterpret_cast<InfoData *>(static_cast<uintptr>(tag_data(list, GDI_InfoData, 0)));
    if (!info) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    std::string root;
    if (has_tag(list, GDI_StringNameInput)) {
        const char *name =
            reinterpret_cast<const char *>(static_cast<uintptr>(tag_data(list, GDI_StringNameInput, 0)));
        if (!name) {
            set_ioerr(ERROR_REQUIRED_ARG_MISSING);
            return 0;
        }
        if (!info_of_name(name, root)) return 0;
    } else if (has_tag(list, GDI_LockInput)) {
        if (!info_of_lock(tag_data(list, GDI_LockInput, 0), root)) return 0;
    } else if (has_tag(list, GDI_MsgPortInput)) {
        MsgPort *port = reinterpret_cast<MsgPort *>(static_cast<uintptr>(tag_data(list, GDI_MsgPortInput, 0)));
        if (!port_volume_root(port, root)) {
            set_ioerr(ERROR_ACTION_NOT_KNOWN); // a handler that is no file system
            return 0;
        }
    } else {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    return volume_info(root, info) ? used : 0;
}

int32 DosControlTags(DosIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    int32 answered = 0;
    for (const TagItem *t = tags.list(); t && t->tag != TAG_DONE; t++) {
        uint32 *dest = reinterpret_cast<uint32 *>(static_cast<uintptr>(t->data));
        if (t->tag == DC_ConsoleLineMaxQuery && dest) {
            *dest = 4096; // the host terminal's line buffer
            answered++;
        }
    }
    return answered;
}

} // namespace dos
} // namespace plat
