// File handles (host files, consoles over host descriptors, NIL:), locks,
// examination, directory scans and the operations on named objects.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

// A set of live records by address: open addressing in one array, so that
// an entry or a removal allocates nothing (the array grows now and then).
template <class T> class LiveSet {
  public:
    bool count(const T *p) const
    {
        if (slots_.empty()) return false;
        for (std::size_t i = start(p);; i = (i + 1) & mask()) {
            if (slots_[i] == p) return true;
            if (!slots_[i]) return false;
        }
    }
    void insert(T *p)
    {
        if ((used_ + 1) * 4 > slots_.size() * 3) grow();
        std::size_t i = start(p);
        while (slots_[i] && slots_[i] != gone()) i = (i + 1) & mask();
        if (!slots_[i]) used_++;
        slots_[i] = p;
        live_++;
    }
    // Whether p was in the set.
    bool erase(const T *p)
    {
        if (slots_.empty()) return false;
        for (std::size_t i = start(p);; i = (i + 1) & mask()) {
            if (slots_[i] == p) {
                slots_[i] = gone();
                live_--;
                return true;
            }
            if (!slots_[i]) return false;
        }
    }

    class iterator {
      public:
        iterator(T *const *at, T *const *end) : at_(at), end_(end) { skip(); }
        T *operator*() const { return *at_; }
        iterator &operator++()
        {
            ++at_;
            skip();
            return *this;
        }
        bool operator!=(const iterator &o) const { return at_ != o.at_; }

      private:
        void skip()
        {
            while (at_ != end_ && (!*at_ || *at_ == gone())) ++at_;
        }
        T *const *at_, *const *end_;
    };
    iterator begin() const { return iterator(slots_.data(), slots_.data() + slots_.size()); }
    iterator end() const
    {
        return iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
    }

  private:
    static T *gone() { return reinterpret_cast<T *>(uintptr(1)); }
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t start(const T *p) const
    {
        uint32 x = static_cast<uint32>(reinterpret_cast<uintptr>(p));
        x ^= x >> 15;
        x *= 0x2c1b3c6du;
        x ^= x >> 12;
        return x & mask();
    }
    void grow()
    {
        std::vector<T *> old;
        old.swap(slots_);
        std::size_t size = 64;
        while (size < (live_ + 1) * 4) size *= 2;
        slots_.assign(size, nullptr);
        used_ = live_ = 0;
        for (T *p : old)
            if (p && p != gone()) insert(p);
    }
    std::vector<T *> slots_;
    std::size_t used_ = 0; // slots not empty (live or gone)
    std::size_t live_ = 0;
};

QuickMutex handles_lock;
std::mutex append_lock; // one append at a time on the file system
LiveSet<FileRec> files;
LiveSet<LockRec> locks;

// Lock records that UnLock gave back, kept (at most spare_lock_limit) for
// the next Lock with the room of their strings, so that a lock taken and
// given back in a loop (stat, access) allocates nothing. Under
// handles_lock.
constexpr std::size_t spare_lock_limit = 8;
std::vector<LockRec *> spare_locks;

LockRec *take_lock_rec()
{
    {
        std::lock_guard g(handles_lock);
        if (!spare_locks.empty()) {
            LockRec *rec = spare_locks.back();
            spare_locks.pop_back();
            rec->head = FileLock{};
            rec->magic = LockRec::MAGIC;
            rec->mode = SHARED_LOCK;
            rec->dev = 0;
            rec->ino = 0;
            rec->port = nullptr;
            rec->real.clear();
            return rec;
        }
    }
    return new LockRec;
}

// A record from take_lock_rec that did not become a lock.
void give_back_lock_rec(LockRec *rec)
{
    rec->magic = 0;
    {
        std::lock_guard g(handles_lock);
        if (spare_locks.size() < spare_lock_limit) {
            spare_locks.push_back(rec);
            return;
        }
    }
    delete rec;
}
std::size_t exclusive_files = 0; // live file records with exclusive set

// Enters a file record into the live ones (under handles_lock).
void enter_file(FileRec *rec)
{
    files.insert(rec);
    if (rec->exclusive) exclusive_files++;
}

BPTR fail(int32 code)
{
    set_ioerr(code);
    return 0;
}

BPTR fail_errno()
{
    return fail(error_from_errno(errno));
}

// The examination record of the object at a host path, named by its last
// component (a volume's root by the volume's name).
// `normal`: the path is a live record's, which is kept normal (the paths of
// locks and handles are made normal when they are made or moved).
ExamineData *examine_named(std::string_view host_path, const struct stat &st, bool normal_path)
{
    std::string_view host = host_path;
    std::string normal;
    if (!normal_path && needs_normalising(host_path)) {
        normal = lexically_normal(std::string(host_path));
        host = normal;
    }
    ExamineData *ed;
    if (is_volume_root(host)) {
        std::string sys = system_name_of(std::string(host));
        ed = make_examine_data(std::string(host), st, sys.substr(0, sys.find(':')));
    } else {
        std::size_t slash = host.rfind('/');
        std::size_t at = slash == std::string_view::npos ? 0 : slash + 1;
        ed = static_cast<ExamineData *>(tracked_alloc(
            examine_data_size(host.size() - at), 16, BlockKind::vec, false, 0));
        if (ed) fill_examine_data(ed, st, host.data() + at, host.size() - at);
    }
    if (!ed) set_ioerr(ERROR_NO_FREE_STORE);
    return ed;
}

// Copies the host path of a live lock into `host` (PATH_MAX bytes, with a
// NUL): its length, or -1 when the lock is not live, or -2 when the path does
// not fit.
long lock_path_copy(BPTR lock, char *host)
{
    LockRec *rec = reinterpret_cast<LockRec *>(static_cast<uintptr>(lock));
    std::lock_guard g(handles_lock);
    if (!locks.count(rec)) return -1;
    const std::size_t n = rec->host_path.size();
    if (n >= PATH_MAX) return -2;
    std::memcpy(host, rec->host_path.data(), n);
    host[n] = '\0';
    return static_cast<long>(n);
}

// Whether a handle or lock other than `except` holds (dev, ino); with
// only_exclusive, whether an exclusive handle does. The caller holds
// handles_lock.
bool in_use_locked(dev_t dev, ino_t ino, bool only_exclusive, const void *except)
{
    if (only_exclusive && !exclusive_files) return false; // the usual case: none to look for
    for (const FileRec *f : files)
        if (f != except && f->type == FileRec::Type::file && f->dev == dev && f->ino == ino &&
            (!only_exclusive || f->exclusive))
            return true;
    if (only_exclusive) return false;
    for (const LockRec *l : locks)
        if (l != except && l->dev == dev && l->ino == ino) return true;
    return false;
}

// Opens a host file for a mode; the handle or 0 with IoErr set. A
// MODE_NEWFILE handle is exclusive (until ChangeMode): it is refused while
// any other handle or lock holds the object, and while it is exclusive no
// other open or lock of the object succeeds. It empties the file only once
// it is sure to get it.
BPTR open_host_fd(std::string host, int32 mode, int fd, int flags, bool normal);

BPTR open_host(std::string host, int32 mode, const struct stat *entry = nullptr)
{
    // Only a link can lead into a tree that must stay as it is: an entry
    // the name's lookup has just seen as no link needs no look.
    if ((!entry || S_ISLNK(entry->st_mode)) && !unshare_linked_entry(host))
        return fail(ERROR_DISK_FULL);
    int flags = O_CLOEXEC | O_LARGEFILE;
    switch (mode) {
    case MODE_NEWFILE:
    case MODE_READWRITE: flags |= O_RDWR | O_CREAT; break;
    default: flags |= O_RDWR; break;
    }
    int fd = open(host.c_str(), flags, 0644);
    if (fd < 0 && mode == MODE_OLDFILE && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (fd < 0) {
        int e = errno;
        if (e == EACCES && mode == MODE_OLDFILE) return fail(ERROR_READ_PROTECTED);
        if (e == EISDIR) return fail(ERROR_OBJECT_WRONG_TYPE);
        return fail(error_from_errno(e));
    }
    return open_host_fd(std::move(host), mode, fd, flags, false);
}

// open_host after the host's open: `fd` is the object open with `flags`;
// `normal`: the path is known to be normal.
BPTR open_host_fd(std::string host, int32 mode, int fd, int flags, bool normal)
{
    struct stat st;
    if (host_fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return fail(ERROR_OBJECT_WRONG_TYPE);
    }
    if (!(st.st_mode & S_IWUSR) && (flags & O_ACCMODE) == O_RDWR) {
        // A write-protected file is opened for reading only, whatever the
        // host would allow its user; only MODE_OLDFILE opens it at all.
        close(fd);
        if (mode != MODE_OLDFILE) return fail(ERROR_WRITE_PROTECTED);
        fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE);
        if (fd < 0) return fail_errno();
    }
    FileRec *rec = new FileRec;
    rec->type = FileRec::Type::file;
    rec->fd = fd;
    if (!normal && needs_normalising(host)) rec->host_path = lexically_normal(host);
    else rec->host_path = std::move(host);
    rec->mode = mode;
    rec->exclusive = mode == MODE_NEWFILE;
    rec->dev = st.st_dev;
    rec->ino = st.st_ino;
    {
        std::lock_guard g(handles_lock);
        if (in_use_locked(st.st_dev, st.st_ino, mode != MODE_NEWFILE, nullptr)) {
            close(fd);
            delete rec;
            return fail(ERROR_OBJECT_IN_USE);
        }
        enter_file(rec);
    }
    if (mode == MODE_NEWFILE && st.st_size != 0 && ftruncate64(fd, 0) != 0) {
        int e = errno;
        free_file(rec);
        return fail(error_from_errno(e));
    }
    return static_cast<BPTR>(reinterpret_cast<uintptr>(rec));
}

int console_fd(BPTR fh, bool input, int fallback)
{
    FileRec *r = file_of(fh);
    if (!r || r->type != FileRec::Type::console) return fallback;
    return input ? r->in_fd : r->out_fd;
}

// A directory scan: the entries are read from the host in one pass when
// the scan starts (the host hands them over in large batches) and kept as
// one block of names with the kind and number the host lists them with;
// each ExamineDir then asks the host for the status of one entry, relative
// to the open directory, and fills the context's own record, which it
// reuses while the names fit. A scan that wants no more than the name, the
// type and the object id asks for no status where the listing gives them.
struct DirEntry {
    uint64 ino;  // the host's number of the entry
    uint32 at;   // offset of the name in names
    uint8 kind;  // the host's DT_ kind
};

struct DirContext {
    static constexpr uint32 MAGIC = 0x44495243u; // "DIRC"
    uint32 magic = MAGIC;
    int dir_fd = -1;                // the directory, open for the scan
    uint32 fields = EXF_ALL;        // the fields of the records wanted
    uint32 removed_at_start = 0;    // names_removed() before the listing was read
    std::string names;              // the names, each ending with a NUL
    std::vector<DirEntry> order;    // the entries, in listing order
    std::size_t next = 0;
    ExamineData *current = nullptr; // the record handed out last
    uint32 current_size = 0;        // its size in bytes
};

void free_examine(ExamineData *ed)
{
    tracked_free(ed, BlockKind::vec, "FreeDosObject(examine data)");
}

// The folding of compare_nocase as a table.
const unsigned char *fold_table()
{
    static const struct table {
        unsigned char map[256];
        table()
        {
            for (int c = 0; c < 256; c++)
                map[c] = static_cast<unsigned char>(fold_char(static_cast<char>(c)));
        }
    } folds;
    return folds.map;
}

// Reads the entries of the open directory into the context, sorted as the
// listing is: 0, or the host's errno when the directory cannot be read.
int read_entries(DirContext *ctx)
{
    // The host's records of the entries, many at a time.
    alignas(8) char buffer[32768];
    for (;;) {
        ssize_t got = getdents64(ctx->dir_fd, buffer, sizeof buffer);
        if (got < 0) return errno;
        if (got == 0) break;
        // A batch's names take less room than its records.
        ctx->names.reserve(ctx->names.size() + static_cast<std::size_t>(got));
        ctx->order.reserve(ctx->order.size() + static_cast<std::size_t>(got) / 24);
        for (ssize_t at = 0; at < got;) {
            const dirent64 *e = reinterpret_cast<const dirent64 *>(buffer + at);
            at += e->d_reclen;
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            ctx->order.push_back({static_cast<uint64>(e->d_ino),
                                  static_cast<uint32>(ctx->names.size()), e->d_type});
            ctx->names.append(n, std::strlen(n) + 1);
        }
    }
    // Sorted without regard to case: the names are folded once, and the
    // folded copies compare byte by byte as compare_nocase compares them.
    // The beginning that all names share (as "entry-" in "entry-1",
    // "entry-2", ...) orders nothing and is passed over; each name is then
    // ordered by its next eight folded bytes as one number, and only names
    // that share them are compared further.
    std::string folded(ctx->names.size(), '\0');
    {
        const unsigned char *fold = fold_table();
        const unsigned char *from = reinterpret_cast<const unsigned char *>(ctx->names.data());
        char *to = folded.data();
        for (std::size_t i = 0, n = folded.size(); i < n; i++) to[i] = static_cast<char>(fold[from[i]]);
    }
    std::size_t shared = 0;
    if (!ctx->order.empty()) {
        const char *first = folded.data() + ctx->order[0].at;
        shared = std::strlen(first);
        for (const DirEntry &d : ctx->order) {
            const char *n = folded.data() + d.at;
            std::size_t i = 0;
            while (i < shared && n[i] == first[i]) i++;
            shared = i;
            if (!shared) break;
        }
    }
    const char *base = folded.data() + shared;
    struct keyed {
        uint64 key;
        uint32 at;
        uint32 index;
    };
    std::vector<keyed> keys;
    keys.reserve(ctx->order.size());
    for (uint32 k = 0; k < ctx->order.size(); k++) {
        uint32 at = ctx->order[k].at;
        uint64 key = 0;
        const unsigned char *p = reinterpret_cast<const unsigned char *>(base + at);
        int i = 0;
        for (; i < 8 && p[i]; i++) key = key << 8 | p[i];
        key <<= 8 * (8 - i);
        keys.push_back({key, at, k});
    }
    std::sort(keys.begin(), keys.end(), [base](const keyed &a, const keyed &b) {
        if (a.key != b.key) return a.key < b.key;
        return std::strcmp(base + a.at, base + b.at) < 0;
    });
    std::vector<DirEntry> sorted;
    sorted.reserve(keys.size());
    for (const keyed &k : keys) sorted.push_back(ctx->order[k.index]);
    ctx->order.swap(sorted);
    return 0;
}

// The context's record with room for a name of `length` bytes.
bool reserve_current(DirContext *ctx, std::size_t length)
{
    uint32 need = examine_data_size(length);
    if (ctx->current && need > ctx->current_size) {
        free_examine(ctx->current);
        ctx->current = nullptr;
    }
    if (!ctx->current) {
        // Room for the usual names, so that the record is made once.
        uint32 size = std::max<uint32>(need, examine_data_size(107));
        ctx->current = static_cast<ExamineData *>(tracked_alloc(size, 16, BlockKind::vec, false, 0));
        if (!ctx->current) return false;
        ctx->current_size = size;
    }
    return true;
}

std::string join_path(const std::string &dir, const std::string &name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

mode_t mode_from_protection(uint32 p, mode_t old)
{
    mode_t m = old & ~mode_t(07777);
    if (!(p & FIBF_READ)) m |= S_IRUSR;
    if (!(p & FIBF_WRITE)) m |= S_IWUSR;
    if (!(p & FIBF_EXECUTE) || S_ISDIR(old)) m |= S_IXUSR;
    if (p & FIBF_GRP_READ) m |= S_IRGRP;
    if (p & FIBF_GRP_WRITE) m |= S_IWGRP;
    if (p & FIBF_GRP_EXECUTE) m |= S_IXGRP;
    if (p & FIBF_OTR_READ) m |= S_IROTH;
    if (p & FIBF_OTR_WRITE) m |= S_IWOTH;
    if (p & FIBF_OTR_EXECUTE) m |= S_IXOTH;
    return m;
}

} // namespace

// Records ------------------------------------------------------------------------

namespace {
std::atomic<uint32> removed_names{0};
}

void note_name_removed() { removed_names.fetch_add(1, std::memory_order_release); }

uint32 names_removed() { return removed_names.load(std::memory_order_acquire); }

BPTR new_file(FileRec *rec)
{
    std::lock_guard g(handles_lock);
    enter_file(rec);
    return static_cast<BPTR>(reinterpret_cast<uintptr>(rec));
}

FileRec *file_of(BPTR fh)
{
    if (!fh) return nullptr;
    FileRec *rec = reinterpret_cast<FileRec *>(static_cast<uintptr>(fh));
    std::lock_guard g(handles_lock);
    return files.count(rec) ? rec : nullptr;
}

bool set_exclusive(FileRec *rec, bool exclusive)
{
    std::lock_guard g(handles_lock);
    if (!files.count(rec)) return false;
    if (exclusive && in_use_locked(rec->dev, rec->ino, false, rec)) return false;
    if (rec->exclusive != exclusive) {
        if (exclusive) exclusive_files++;
        else exclusive_files--;
        rec->exclusive = exclusive;
    }
    return true;
}

namespace {

// Takes a record out of the live ones: false when it was not live.
bool leave_file(FileRec *rec)
{
    std::lock_guard g(handles_lock);
    if (!files.erase(rec)) return false;
    if (rec->exclusive) exclusive_files--;
    return true;
}

// Releases what a record that is no longer live holds.
void end_file(FileRec *rec)
{
    if (rec->type == FileRec::Type::file && rec->fd >= 0) close(rec->fd);
    if (rec->type == FileRec::Type::pipe) pipe_close(rec);
    if (rec->window) window_handle_closed(rec->window);
    rec->magic = 0;
    delete rec;
}

} // namespace

void free_file(FileRec *rec)
{
    leave_file(rec);
    end_file(rec);
}

BPTR new_lock(const std::string &host_path, int32 mode, const struct stat *known, MsgPort *port)
{
    LockRec *rec = new LockRec;
    rec->host_path = lexically_normal(host_path);
    rec->mode = mode;
    rec->port = port;
    struct stat st;
    if (known) {
        rec->dev = known->st_dev;
        rec->ino = known->st_ino;
    } else if (host_stat(rec->host_path.c_str(), &st) == 0) {
        rec->dev = st.st_dev;
        rec->ino = st.st_ino;
    }
    rec->head.fl_Key = static_cast<int32>(rec->ino);
    rec->head.fl_Access = mode;
    std::lock_guard g(handles_lock);
    locks.insert(rec);
    return static_cast<BPTR>(reinterpret_cast<uintptr>(rec));
}

LockRec *lock_of(BPTR lock)
{
    if (!lock) return nullptr;
    LockRec *rec = reinterpret_cast<LockRec *>(static_cast<uintptr>(lock));
    std::lock_guard g(handles_lock);
    return locks.count(rec) ? rec : nullptr;
}

std::size_t current_dir_copy(char *host, char *real, std::size_t *real_n)
{
    if (real_n) *real_n = 0;
    ProcessState *ps = current_pstate();
    if (!ps || !ps->current_dir) return 0;
    LockRec *rec = reinterpret_cast<LockRec *>(static_cast<uintptr>(ps->current_dir));
    std::lock_guard g(handles_lock);
    if (!locks.count(rec)) return 0;
    const std::size_t n = rec->host_path.size();
    if (n >= PATH_MAX) return 0;
    std::memcpy(host, rec->host_path.data(), n);
    if (real && real_n && !rec->real.empty() && rec->real.size() < PATH_MAX) {
        std::memcpy(real, rec->real.data(), rec->real.size());
        *real_n = rec->real.size();
    }
    return n;
}

BPTR copy_lock(BPTR lock)
{
    LockRec *rec = reinterpret_cast<LockRec *>(static_cast<uintptr>(lock));
    LockRec *copy = new LockRec;
    std::lock_guard g(handles_lock);
    if (!locks.count(rec)) {
        copy->magic = 0;
        delete copy;
        return 0;
    }
    copy->host_path = rec->host_path;
    copy->dev = rec->dev;
    copy->ino = rec->ino;
    copy->port = rec->port;
    copy->real = rec->real;
    copy->head.fl_Key = rec->head.fl_Key;
    copy->head.fl_Access = copy->mode; // shared
    locks.insert(copy);
    return static_cast<BPTR>(reinterpret_cast<uintptr>(copy));
}

MsgPort *lock_port(BPTR lock)
{
    if (!lock) return nullptr;
    LockRec *rec = reinterpret_cast<LockRec *>(static_cast<uintptr>(lock));
    std::string host;
    {
        std::lock_guard g(handles_lock);
        if (!locks.count(rec)) return nullptr;
        if (rec->port) return rec->port;
        host = rec->host_path;
    }
    MsgPort *port = volume_port(host);
    std::lock_guard g(handles_lock);
    if (locks.count(rec) && !rec->port && rec->host_path == host) rec->port = port;
    return port;
}

bool lock_real_path(BPTR lock, std::string &real)
{
    if (!lock) return false;
    LockRec *rec = reinterpret_cast<LockRec *>(static_cast<uintptr>(lock));
    std::string host;
    {
        std::lock_guard g(handles_lock);
        if (!locks.count(rec)) return false;
        if (!rec->real.empty()) {
            real = rec->real;
            return true;
        }
        host = rec->host_path;
    }
    real = real_host_path(host);
    if (real.empty()) return false;
    std::lock_guard g(handles_lock);
    if (locks.count(rec) && rec->real.empty() && rec->host_path == host) rec->real = real;
    return true;
}

bool object_in_use(dev_t dev, ino_t ino, bool only_exclusive, const void *except)
{
    std::lock_guard g(handles_lock);
    return in_use_locked(dev, ino, only_exclusive, except);
}

void objects_renamed(const std::string &from, const std::string &to)
{
    auto moved = [&](std::string &path) {
        if (path == from) {
            path = to;
        } else if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
                   path[from.size()] == '/') {
            path = to + path.substr(from.size());
        }
    };
    // A moved object's real path and handler are found again when needed
    // (the host may move it onto another volume's tree).
    std::lock_guard g(handles_lock);
    for (FileRec *f : files) {
        if (f->type != FileRec::Type::file) continue;
        std::string before = f->host_path;
        moved(f->host_path);
        if (f->host_path != before) __atomic_store_n(&f->port, nullptr, __ATOMIC_RELEASE);
    }
    for (LockRec *l : locks) {
        std::string before = l->host_path;
        moved(l->host_path);
        if (l->host_path != before) {
            l->real.clear();
            l->port = nullptr;
        }
    }
}

std::vector<std::string> open_files_and_locks()
{
    std::vector<std::string> out;
    std::lock_guard g(handles_lock);
    for (const FileRec *f : files) {
        switch (f->type) {
        case FileRec::Type::file: out.push_back("file handle on " + system_name_of(f->host_path)); break;
        case FileRec::Type::console: out.push_back("console handle"); break;
        case FileRec::Type::nil: out.push_back("NIL: handle"); break;
        case FileRec::Type::pipe: out.push_back("pipe handle"); break;
        case FileRec::Type::random: out.push_back("RANDOM: handle"); break;
        }
    }
    for (const LockRec *l : locks) out.push_back("lock on " + system_name_of(l->host_path));
    return out;
}

// "CONSOLE:" and "*" open on the process's console task: the host's
// console (the one its own handles are on, else the host's standard input
// and output), a CON: window, or, with no console task, nothing: the handle
// then takes and gives nothing, as a NIL: handle does.
BPTR console_task_open(int32 mode)
{
    ProcessState *ps = current_pstate();
    MsgPort *port = ps ? ps->console_task : console_handler_port();
    if (port == console_handler_port()) {
        BPTR fh = console_handle(console_fd(ps ? ps->input : 0, true, 0),
                                 console_fd(ps ? ps->output : 0, false, 1));
        file_of(fh)->mode = mode;
        return fh;
    }
    if (!port) {
        FileRec *rec = new FileRec;
        rec->type = FileRec::Type::nil;
        rec->mode = mode;
        return new_file(rec);
    }
    if (ConsoleWindow *w = window_of_port(port)) return window_open_again(w, mode);
    return fail(ERROR_OBJECT_WRONG_TYPE);
}

BPTR console_handle(int in_fd, int out_fd, int own_fd)
{
    FileRec *rec = new FileRec;
    rec->type = FileRec::Type::console;
    rec->in_fd = in_fd;
    rec->out_fd = out_fd;
    rec->own_fd = own_fd;
    rec->mode = MODE_OLDFILE;
    return new_file(rec);
}

int32 write_formatted(BPTR fh, const char *format, FormatArgs &args)
{
    std::string text;
    format_into(text, format, args);
    int32 n = dos::Write(nullptr, fh, text.data(), static_cast<int32>(text.size()));
    return n < 0 ? -1 : n;
}

namespace dos {

// Files ------------------------------------------------------------------------

BPTR Open(DosIFace *, const char *name, int32 mode)
{
    if (!name) return fail(ERROR_REQUIRED_ARG_MISSING);
    // The other handlers are named by a device, the console also by "*".
    const bool other_handler = std::strchr(name, ':') != nullptr || *name == '*';
    if (other_handler && is_nil_name(name)) {
        FileRec *rec = new FileRec;
        rec->type = FileRec::Type::nil;
        rec->mode = mode;
        return new_file(rec);
    }
    if (other_handler && is_pipe_name(name)) return pipe_open(name, mode);
    if (other_handler && is_random_name(name)) return random_open(mode);
    if (other_handler && is_console_name(name)) return console_task_open(mode);
    if (other_handler && is_con_name(name)) return con_open(name, mode);
    std::string host;
    // The usual open, an existing entry of the current directory spelt as
    // the host spells it and no link: the host's open of the name as
    // written stands for the name walk's look at it (it finds the same
    // object, and refuses a link, which could lead into a tree that must
    // stay as it is). Any failure takes the walk, which gives the answer.
    if (mode == MODE_OLDFILE && *name && !other_handler && !std::strchr(name, '/')) {
        char dir[PATH_MAX];
        const std::size_t n = current_dir_copy(dir, nullptr, nullptr);
        const std::size_t length = std::strlen(name);
        if (n && n + 1 + length < sizeof dir) {
            std::size_t at = n;
            if (at != 1) dir[at++] = '/';
            std::memcpy(dir + at, name, length + 1);
            const int flags = O_CLOEXEC | O_LARGEFILE | O_RDWR;
            const int fd = open(dir, flags | O_NOFOLLOW);
            // The current directory's path is normal, and so is an entry's
            // below it.
            if (fd >= 0) return open_host_fd(std::string(dir, at + length), mode, fd, flags, true);
        }
    }
    int32 err = 0;
    struct stat entry;
    bool have_entry = false;
    if (!resolve_object(name, host, mode == MODE_OLDFILE, err, &entry, &have_entry))
        return fail(err);
    return open_host(std::move(host), mode, have_entry ? &entry : nullptr);
}

BOOL Close(DosIFace *, BPTR file)
{
    if (!file) return TRUE;
    FileRec *rec = reinterpret_cast<FileRec *>(static_cast<uintptr>(file));
    if (!leave_file(rec)) {
        set_ioerr(ERROR_INVALID_LOCK);
        return FALSE;
    }
    if (ProcessState *ps = current_pstate()) {
        if (ps->input == file) ps->input = 0;
        if (ps->output == file) ps->output = 0;
        if (ps->error == file) ps->error = 0;
    }
    end_file(rec);
    return TRUE;
}

int32 FGetC(DosIFace *self, BPTR file)
{
    uint8 c;
    int32 n = Read(self, file, &c, 1);
    if (n == 1) return c;
    if (n == 0) set_ioerr(0);
    return -1;
}

BOOL SetFileHandleAttr(DosIFace *, BPTR file, uint32 attribute, uint32)
{
    if (!file_of(file)) {
        set_ioerr(ERROR_INVALID_LOCK);
        return FALSE;
    }
    if (attribute != FHA_BufferMode && attribute != FHA_BufferSize) {
        set_ioerr(ERROR_NOT_IMPLEMENTED);
        return FALSE;
    }
    return TRUE;
}

int32 Read(DosIFace *, BPTR file, APTR buffer, int32 length)
{
    FileRec *rec = file_of(file);
    if (!rec) {
        set_ioerr(ERROR_INVALID_LOCK);
        return -1;
    }
    if (length < 0) {
        set_ioerr(ERROR_BAD_NUMBER);
        return -1;
    }
    if (rec->type == FileRec::Type::nil || length == 0) return 0;
    if (rec->type == FileRec::Type::pipe) return pipe_read(rec, buffer, length);
    if (rec->type == FileRec::Type::random) return random_read(buffer, length);
    if (rec->type == FileRec::Type::console) return console_read(rec, buffer, length);
    int fd = rec->fd;
    ssize_t n;
    {
        HostWait unforbid;
        do n = read(fd, buffer, static_cast<std::size_t>(length));
        while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
        set_ioerr(error_from_errno(errno));
        return -1;
    }
    return static_cast<int32>(n);
}

int32 Write(DosIFace *, BPTR file, const void *buffer, int32 length)
{
    FileRec *rec = file_of(file);
    if (!rec) {
        set_ioerr(ERROR_INVALID_LOCK);
        return -1;
    }
    if (length < 0) {
        set_ioerr(ERROR_BAD_NUMBER);
        return -1;
    }
    if (rec->type == FileRec::Type::nil || rec->type == FileRec::Type::random) return length;
    if (rec->type == FileRec::Type::pipe) return pipe_write(rec, buffer, length);
    if (rec->type == FileRec::Type::console) return console_write(rec, buffer, length);
    int fd = rec->fd;
    // A write right after a seek to the end appends: the handler takes the
    // two as one, so that appends through several handles never overwrite
    // each other.
    std::unique_lock<std::mutex> appending(append_lock, std::defer_lock);
    if (rec->type == FileRec::Type::file && rec->append_next) {
        rec->append_next = false;
        appending.lock();
        lseek64(fd, 0, SEEK_END);
    }
    const char *p = static_cast<const char *>(buffer);
    int32 left = length;
    HostWait unforbid;
    while (left > 0) {
        ssize_t n = write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A file opened for reading only (it was write-protected) refuses writes.
            int32 code = n == 0                ? ERROR_DISK_FULL
                         : errno == EBADF      ? ERROR_WRITE_PROTECTED
                                               : error_from_errno(errno);
            set_ioerr(code);
            return length == left ? -1 : length - left;
        }
        p += n;
        left -= static_cast<int32>(n);
    }
    return length;
}

int32 FPuts(DosIFace *self, BPTR file, const char *text)
{
    int32 len = static_cast<int32>(std::strlen(text));
    return Write(self, file, text, len) == len ? 0 : -1;
}

int32 FPrintf(DosIFace *, BPTR file, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    FormatArgs args(ap);
    va_end(ap);
    return write_formatted(file, format, args);
}

int32 VFPrintf(DosIFace *, BPTR file, const char *format, const APTR args)
{
    FormatArgs fa(static_cast<const uint32 *>(args));
    return write_formatted(file, format, fa);
}

int32 Printf(DosIFace *self, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    FormatArgs args(ap);
    va_end(ap);
    return write_formatted(Output(self), format, args);
}

int32 PutStr(DosIFace *self, const char *text)
{
    return FPuts(self, Output(self), text);
}

int32 FFlush(DosIFace *, BPTR file)
{
    // Writes go to the host at once: nothing is buffered.
    return file_of(file) ? TRUE : FALSE;
}

// Only the file system knows positions and sizes: every other handler
// ("NIL:", consoles, pipes, "RANDOM:") answers these calls with
// ERROR_ACTION_NOT_KNOWN. A successful call leaves IoErr 0.
int64 ChangeFilePosition(DosIFace *, BPTR file, int64 position, int32 mode)
{
    FileRec *rec = file_of(file);
    if (!rec) return fail(ERROR_INVALID_LOCK);
    if (rec->type != FileRec::Type::file) return fail(ERROR_ACTION_NOT_KNOWN);
    int64 target;
    switch (mode) {
    case OFFSET_BEGINNING: target = position; break;
    case OFFSET_CURRENT: target = lseek64(rec->fd, 0, SEEK_CUR) + position; break;
    case OFFSET_END: {
        struct stat st;
        if (host_fstat(rec->fd, &st) != 0) return fail_errno();
        target = static_cast<int64>(st.st_size) + position;
        break;
    }
    default: return fail(ERROR_BAD_NUMBER);
    }
    if (target < 0) return fail(ERROR_SEEK_ERROR);
    if (mode != OFFSET_END && target > 0) {
        // The file system does not seek beyond the end of a file.
        struct stat st;
        if (host_fstat(rec->fd, &st) != 0) return fail_errno();
        if (target > static_cast<int64>(st.st_size)) return fail(ERROR_SEEK_ERROR);
    } else if (target > 0 && position > 0) {
        return fail(ERROR_SEEK_ERROR);
    }
    if (lseek64(rec->fd, target, SEEK_SET) < 0) return fail_errno();
    rec->append_next = mode == OFFSET_END && position == 0;
    set_ioerr(0);
    return TRUE;
}

int64 GetFilePosition(DosIFace *, BPTR file)
{
    FileRec *rec = file_of(file);
    if (!rec) return (set_ioerr(ERROR_INVALID_LOCK), -1);
    if (rec->type != FileRec::Type::file) return (set_ioerr(ERROR_ACTION_NOT_KNOWN), -1);
    int64 pos = lseek64(rec->fd, 0, SEEK_CUR);
    set_ioerr(pos < 0 ? error_from_errno(errno) : 0);
    return pos;
}

int64 GetFileSize(DosIFace *, BPTR file)
{
    FileRec *rec = file_of(file);
    if (!rec) return (set_ioerr(ERROR_INVALID_LOCK), -1);
    if (rec->type != FileRec::Type::file) return (set_ioerr(ERROR_ACTION_NOT_KNOWN), -1);
    struct stat st;
    if (host_fstat(rec->fd, &st) != 0) return (set_ioerr(error_from_errno(errno)), -1);
    set_ioerr(0);
    return static_cast<int64>(st.st_size);
}

BOOL ChangeFileSize(DosIFace *, BPTR file, int64 size, int32 mode)
{
    FileRec *rec = file_of(file);
    if (!rec) return fail(ERROR_INVALID_LOCK);
    if (rec->type != FileRec::Type::file) return fail(ERROR_ACTION_NOT_KNOWN);
    int64 target;
    switch (mode) {
    case OFFSET_BEGINNING: target = size; break;
    case OFFSET_CURRENT: target = lseek64(rec->fd, 0, SEEK_CUR) + size; break;
    case OFFSET_END: {
        struct stat st;
        if (host_fstat(rec->fd, &st) != 0) return fail_errno();
        target = static_cast<int64>(st.st_size) + size;
        break;
    }
    default: return fail(ERROR_BAD_NUMBER);
    }
    if (target < 0) return fail(ERROR_SEEK_ERROR);
    if (ftruncate64(rec->fd, target) != 0) return fail_errno();
    if (lseek64(rec->fd, 0, SEEK_CUR) > target) lseek64(rec->fd, target, SEEK_SET);
    set_ioerr(0);
    return TRUE;
}

BOOL IsInteractive(DosIFace *, BPTR file)
{
    FileRec *rec = file_of(file);
    if (!rec || rec->type != FileRec::Type::console) return FALSE;
    // A window is always someone's console.
    if (rec->window) return TRUE;
    if (rec->own_fd >= 0) return isatty(rec->own_fd) ? TRUE : FALSE;
    return (rec->out_fd >= 0 && isatty(rec->out_fd)) || (rec->in_fd >= 0 && isatty(rec->in_fd));
}

BOOL SetMode(DosIFace *, BPTR file, int32 mode)
{
    FileRec *rec = file_of(file);
    if (!rec || rec->type != FileRec::Type::console) return fail(ERROR_OBJECT_WRONG_TYPE);
    return console_set_mode(rec, mode);
}

BOOL WaitForChar(DosIFace *, BPTR file, int32 microseconds)
{
    FileRec *rec = file_of(file);
    if (!rec) return fail(ERROR_INVALID_LOCK);
    if (rec->type == FileRec::Type::nil) return FALSE;
    if (rec->type == FileRec::Type::random) return TRUE;
    if (rec->type == FileRec::Type::pipe) return pipe_wait_for_char(rec, microseconds);
    if (rec->type == FileRec::Type::console) return console_wait_for_char(rec, microseconds);
    int fd = rec->fd;
    struct pollfd p = {fd, POLLIN, 0};
    int timeout = microseconds <= 0 ? 0 : (microseconds + 999) / 1000;
    int n;
    {
        HostWait unforbid;
        do n = poll(&p, 1, timeout);
        while (n < 0 && errno == EINTR);
    }
    return n > 0 ? TRUE : FALSE;
}

// A duplicate is a handle of its own: its own position (starting where the
// original's is), its own blocking mode, shared with no one.
BPTR DupFileHandle(DosIFace *, BPTR file)
{
    FileRec *rec = file_of(file);
    if (!rec) return fail(ERROR_INVALID_LOCK);
    if (rec->type == FileRec::Type::pipe) {
        BPTR fh = pipe_duplicate(rec);
        return fh ? fh : fail(ERROR_NO_FREE_STORE);
    }
    FileRec *copy = new FileRec(*rec);
    copy->exclusive = false;
    if (rec->type == FileRec::Type::file) {
        char own[32];
        std::snprintf(own, sizeof own, "/proc/self/fd/%d", rec->fd);
        int access = fcntl(rec->fd, F_GETFL) & O_ACCMODE;
        copy->fd = open(own, access | O_CLOEXEC | O_LARGEFILE);
        struct stat st;
        if (copy->fd < 0 || fstat(copy->fd, &st) != 0 || st.st_ino != rec->ino) {
            int e = errno;
            if (copy->fd >= 0) close(copy->fd);
            delete copy;
            return fail(error_from_errno(e ? e : EBADF));
        }
        lseek64(copy->fd, lseek64(rec->fd, 0, SEEK_CUR), SEEK_SET);
    }
    if (copy->window) window_handle_added(copy->window);
    return new_file(copy);
}

BPTR DupLockFromFH(DosIFace *, BPTR file)
{
    FileRec *rec = file_of(file);
    if (!rec) return fail(ERROR_INVALID_LOCK);
    if (rec->type != FileRec::Type::file) return fail(ERROR_OBJECT_WRONG_TYPE);
    return new_lock(rec->host_path, SHARED_LOCK);
}

BPTR ParentOfFH(DosIFace *, BPTR file)
{
    FileRec *rec = file_of(file);
    if (!rec) return fail(ERROR_INVALID_LOCK);
    if (rec->type != FileRec::Type::file) return fail(ERROR_ACTION_NOT_KNOWN);
    return new_lock(host_parent(lexically_normal(rec->host_path)), SHARED_LOCK);
}

BPTR OpenFromLock(DosIFace *self, BPTR lock)
{
    LockRec *l = lock_of(lock);
    if (!l) return fail(ERROR_INVALID_LOCK);
    BPTR fh = open_host(l->host_path, l->mode == EXCLUSIVE_LOCK ? MODE_READWRITE : MODE_OLDFILE);
    if (fh) UnLock(self, lock);
    return fh;
}

BOOL NameFromFH(DosIFace *, BPTR file, char *buffer, int32 length)
{
    FileRec *rec = file_of(file);
    if (!rec) return fail(ERROR_INVALID_LOCK);
    std::string name = rec->type == FileRec::Type::file      ? system_name_of(rec->host_path)
                       : rec->type == FileRec::Type::console ? "CONSOLE:"
                                                             : "NIL:";
    if (length <= 0) return fail(ERROR_LINE_TOO_LONG);
    std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    if (n < name.size()) return fail(ERROR_LINE_TOO_LONG);
    return TRUE;
}

// Standard handles ---------------------------------------------------------------

BPTR Input(DosIFace *)
{
    ProcessState *ps = current_pstate();
    return ps ? ps->input : 0;
}

BPTR Output(DosIFace *)
{
    ProcessState *ps = current_pstate();
    return ps ? ps->output : 0;
}

BPTR ErrorOutput(DosIFace *)
{
    ProcessState *ps = current_pstate();
    return ps ? ps->error : 0;
}

BPTR SelectInput(DosIFace *, BPTR file)
{
    ProcessState *ps = current_pstate();
    if (!ps) return 0;
    BPTR old = ps->input;
    ps->input = file;
    return old;
}

BPTR SelectOutput(DosIFace *, BPTR file)
{
    ProcessState *ps = current_pstate();
    if (!ps) return 0;
    BPTR old = ps->output;
    ps->output = file;
    return old;
}

BPTR SelectErrorOutput(DosIFace *, BPTR file)
{
    ProcessState *ps = current_pstate();
    if (!ps) return 0;
    BPTR old = ps->error;
    ps->error = file;
    return old;
}

// Locks --------------------------------------------------------------------------

BPTR Lock(DosIFace *self, const char *name, int32 mode)
{
    if (!name) return fail(ERROR_REQUIRED_ARG_MISSING);
    // The other handlers have no objects to lock (each is named by a device,
    // but for the console's "*").
    const bool device = std::strchr(name, ':') != nullptr;
    if ((device || *name == '*') && (is_nil_name(name) || is_console_name(name) ||
                                     is_pipe_name(name) || is_random_name(name) ||
                                     is_con_name(name)))
        return fail(ERROR_ACTION_NOT_KNOWN);
    (void)self;
    // The record is made first (or taken from the spare ones), so that the
    // name is built in its own string.
    LockRec *rec = take_lock_rec();
    std::string &host = rec->host_path;
    auto refuse = [rec](int32 code) {
        give_back_lock_rec(rec);
        return fail(code);
    };
    int32 err = 0;
    struct stat st;
    bool have = false;
    MsgPort *port = nullptr;
    // The usual name, one entry of the current directory: the directory's
    // path (and its real path, when its lock knows it) is copied in one
    // look, and an entry that is no link belongs to the volume its real
    // path lies on, which the two tell without asking the host.
    char dir[PATH_MAX], dir_real[PATH_MAX];
    std::size_t dir_n = 0, real_n = 0;
    if (*name && !device && !std::strchr(name, '/'))
        dir_n = current_dir_copy(dir, dir_real, &real_n);
    if (dir_n) {
        if (!resolve_from(std::string_view(dir, dir_n), name, true, host, err, &st, &have))
            return refuse(err);
        if (have && !S_ISLNK(st.st_mode)) {
            std::string real;
            if (!real_n) {
                ProcessState *ps = current_pstate();
                if (ps && lock_real_path(ps->current_dir, real) && real.size() < PATH_MAX) {
                    std::memcpy(dir_real, real.data(), real.size());
                    real_n = real.size();
                }
            }
            if (real_n) {
                std::size_t slash = host.rfind('/');
                port = entry_volume_port(std::string_view(dir_real, real_n),
                                         host.data() + slash + 1, host.size() - slash - 1);
            }
        }
    } else if (!*name) {
        host = current_dir_path();
    } else if (!resolve_object(name, host, true, err, &st, &have)) {
        return refuse(err);
    }
    // Lock follows a soft link: only then is the object looked at again.
    if ((!have || S_ISLNK(st.st_mode)) && host_stat(host.c_str(), &st) != 0)
        return refuse(error_from_errno(errno));
    rec->port = port;
    // An entry's path joined to the current directory's is normal already.
    if (!dir_n && needs_normalising(host)) host = lexically_normal(host);
    rec->mode = mode == EXCLUSIVE_LOCK ? EXCLUSIVE_LOCK : SHARED_LOCK;
    rec->dev = st.st_dev;
    rec->ino = st.st_ino;
    rec->head.fl_Key = static_cast<int32>(rec->ino);
    rec->head.fl_Access = rec->mode;
    {
        // The check for an exclusive handle and the entry into the live
        // locks are one step: no exclusive open comes between them.
        std::lock_guard g(handles_lock);
        if (!in_use_locked(st.st_dev, st.st_ino, true, nullptr)) {
            locks.insert(rec);
            return static_cast<BPTR>(reinterpret_cast<uintptr>(rec));
        }
    }
    return refuse(ERROR_OBJECT_IN_USE);
}

void UnLock(DosIFace *, BPTR lock)
{
    if (!lock) return;
    LockRec *rec = reinterpret_cast<LockRec *>(static_cast<uintptr>(lock));
    bool live;
    {
        std::lock_guard g(handles_lock);
        live = locks.erase(rec);
        if (live && spare_locks.size() < spare_lock_limit) {
            rec->magic = 0;
            spare_locks.push_back(rec);
            return;
        }
    }
    if (!live) {
        debug_printf("UnLock: 0x%08lx is not a lock\n", static_cast<unsigned long>(lock));
        return;
    }
    rec->magic = 0;
    delete rec;
}

BPTR DupLock(DosIFace *, BPTR lock)
{
    if (!lock) return 0;
    BPTR copy = copy_lock(lock);
    return copy ? copy : fail(ERROR_INVALID_LOCK);
}

BPTR ParentDir(DosIFace *, BPTR lock)
{
    std::string path;
    if (lock) {
        LockRec *rec = lock_of(lock);
        if (!rec) return fail(ERROR_INVALID_LOCK);
        path = rec->host_path;
    } else {
        std::string host;
        int32 err;
        resolve("SYS:", host, true, err);
        path = host;
    }
    if (is_volume_root(path)) return fail(0);
    return new_lock(host_parent(path), SHARED_LOCK);
}

BOOL SameLock(DosIFace *, BPTR a, BPTR b)
{
    LockRec *la = lock_of(a);
    LockRec *lb = lock_of(b);
    if (!la || !lb) return -1;
    if (la->dev == lb->dev && la->ino == lb->ino) return 0; // the same object
    std::string va = system_name_of(la->host_path), vb = system_name_of(lb->host_path);
    if (va.substr(0, va.find(':')) == vb.substr(0, vb.find(':'))) return 1; // the same volume
    return -1;
}

BOOL NameFromLock(DosIFace *, BPTR lock, char *buffer, int32 length)
{
    std::string name;
    if (lock) {
        LockRec *rec = lock_of(lock);
        if (!rec) return fail(ERROR_INVALID_LOCK);
        name = system_name_of(rec->host_path);
    } else {
        name = "SYS:";
    }
    if (length <= 0) return fail(ERROR_LINE_TOO_LONG);
    std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    if (n < name.size()) return fail(ERROR_LINE_TOO_LONG);
    return TRUE;
}

BPTR CurrentDir(DosIFace *, BPTR lock)
{
    ProcessState *ps = current_pstate();
    if (!ps) return 0;
    BPTR old = ps->current_dir;
    set_current_dir(current_process(), ps, lock);
    return old;
}

BPTR GetCurrentDir(DosIFace *)
{
    ProcessState *ps = current_pstate();
    return ps ? ps->current_dir : 0;
}

ExamineData *ExamineObjectTags(DosIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    const TagItem *list = tags.list();
    std::string host;
    struct stat st;
    if (has_tag(list, EX_StringNameInput)) {
        const char *name = reinterpret_cast<const char *>(
            static_cast<uintptr>(tag_data(list, EX_StringNameInput, 0)));
        int32 err = 0;
        if (!name) return (set_ioerr(ERROR_REQUIRED_ARG_MISSING), nullptr);
        if (!resolve(name, host, true, err)) return (set_ioerr(err), nullptr);
    } else if (has_tag(list, EX_FileLockInput)) {
        BPTR lock = tag_data(list, EX_FileLockInput, 0);
        if (lock) {
            // The lock's path is copied in one look, without a string made.
            char path[PATH_MAX];
            long n = lock_path_copy(lock, path);
            if (n == -1) return (set_ioerr(ERROR_INVALID_LOCK), nullptr);
            if (n >= 0) {
                if (host_stat(path, &st) != 0 && host_lstat(path, &st) != 0)
                    return (set_ioerr(error_from_errno(errno)), nullptr);
                return examine_named(std::string_view(path, static_cast<std::size_t>(n)), st, true);
            }
            LockRec *rec = lock_of(lock);
            if (!rec) return (set_ioerr(ERROR_INVALID_LOCK), nullptr);
            host = rec->host_path;
        } else {
            int32 err;
            resolve("SYS:", host, true, err);
        }
    } else if (has_tag(list, EX_FileHandleInput)) {
        FileRec *rec = file_of(tag_data(list, EX_FileHandleInput, 0));
        if (!rec) return (set_ioerr(ERROR_INVALID_LOCK), nullptr);
        if (rec->type == FileRec::Type::pipe) {
            // A pipe end: its type word and the bytes it holds.
            struct stat none {};
            ExamineData *ed = make_examine_data("", none, "");
            if (!ed) return (set_ioerr(ERROR_NO_FREE_STORE), nullptr);
            ed->type = static_cast<uint32>(-5);
            ed->file_size = pipe_buffered(rec);
            ed->protection = 0;
            DateStampNow(nullptr, &ed->date);
            return ed;
        }
        if (rec->type == FileRec::Type::console) {
            // A console over a terminal cannot be examined; one whose host
            // descriptor was redirected to a file or pipe is that object.
            int fd = rec->own_fd >= 0 ? rec->own_fd : rec->out_fd >= 0 ? rec->out_fd : rec->in_fd;
            if (fd < 0 || isatty(fd) || fstat(fd, &st) != 0)
                return (set_ioerr(ERROR_ACTION_NOT_KNOWN), nullptr);
            ExamineData *ed = make_examine_data("", st, "CONSOLE");
            if (!ed) set_ioerr(ERROR_NO_FREE_STORE);
            return ed;
        }
        if (rec->type != FileRec::Type::file) return (set_ioerr(ERROR_ACTION_NOT_KNOWN), nullptr);
        if (host_fstat(rec->fd, &st) != 0) return (set_ioerr(error_from_errno(errno)), nullptr);
        return examine_named(rec->host_path, st, true);
    } else {
        return (set_ioerr(ERROR_REQUIRED_ARG_MISSING), nullptr);
    }
    if (host_stat(host.c_str(), &st) != 0 && host_lstat(host.c_str(), &st) != 0)
        return (set_ioerr(error_from_errno(errno)), nullptr);
    return examine_named(host, st, false);
}

BPTR CreateDir(DosIFace *, const char *name)
{
    std::string host;
    int32 err = 0;
    if (!name) return fail(ERROR_REQUIRED_ARG_MISSING);
    if (!resolve(name, host, false, err)) return fail(err);
    if (mkdir(host.c_str(), 0755) != 0) return fail_errno();
    return new_lock(host, EXCLUSIVE_LOCK);
}

BOOL Delete(DosIFace *, const char *name)
{
    std::string host;
    int32 err = 0;
    if (!name) return fail(ERROR_REQUIRED_ARG_MISSING);
    if (!resolve(name, host, true, err)) return fail(err);
    if (is_volume_root(lexically_normal(host))) return fail(ERROR_OBJECT_WRONG_TYPE);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return fail_errno();
    // An object that an open handle or a lock holds stays.
    if (object_in_use(st.st_dev, st.st_ino, false)) return fail(ERROR_OBJECT_IN_USE);
    int r = S_ISDIR(st.st_mode) ? rmdir(host.c_str()) : unlink(host.c_str());
    if (r != 0) return fail(errno == EEXIST ? ERROR_DIRECTORY_NOT_EMPTY : error_from_errno(errno));
    note_name_removed();
    return TRUE;
}

BOOL Rename(DosIFace *, const char *old_name, const char *new_name)
{
    std::string from, to;
    int32 err = 0;
    if (!old_name || !new_name) return fail(ERROR_REQUIRED_ARG_MISSING);
    if (!resolve(old_name, from, true, err)) return fail(err);
    if (!resolve(new_name, to, false, err)) return fail(err);
    struct stat sf, st;
    if (lstat(from.c_str(), &sf) != 0) return fail_errno();
    if (lstat(to.c_str(), &st) == 0) {
        if (sf.st_dev != st.st_dev || sf.st_ino != st.st_ino) return fail(ERROR_OBJECT_EXISTS);
        // The same object under another case: the new name as written.
        std::string leaf = dos::FilePart(nullptr, new_name);
        to = join_path(host_parent(lexically_normal(to)), leaf);
    }
    if (rename(from.c_str(), to.c_str()) != 0) return fail_errno();
    note_name_removed();
    objects_renamed(lexically_normal(from), lexically_normal(to));
    return TRUE;
}

BOOL SetProtection(DosIFace *, const char *name, uint32 protection)
{
    std::string host;
    int32 err = 0;
    if (!name) return fail(ERROR_REQUIRED_ARG_MISSING);
    if (!resolve(name, host, true, err)) return fail(err);
    if (!unshare_linked_entry(host)) return fail(ERROR_DISK_FULL);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return fail_errno();
    if (chmod(host.c_str(), mode_from_protection(protection, st.st_mode)) != 0) return fail_errno();
    return TRUE;
}

BOOL SetDate(DosIFace *, const char *name, const DateStamp *date)
{
    std::string host;
    int32 err = 0;
    if (!name || !date) return fail(ERROR_REQUIRED_ARG_MISSING);
    if (!resolve(name, host, true, err)) return fail(err);
    if (!unshare_linked_entry(host)) return fail(ERROR_DISK_FULL);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time_from_datestamp(*date));
    times[1].tv_nsec = static_cast<long>(date->tick % TICKS_PER_SECOND) * 20000000L;
    if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) return fail_errno();
    return TRUE;
}

BOOL SetComment(DosIFace *, const char *, const char *)
{
    // The host file system keeps no comments.
    return fail(ERROR_NOT_IMPLEMENTED);
}

BOOL SetOwnerInfoTags(DosIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    const TagItem *list = tags.list();
    const char *name = reinterpret_cast<const char *>(
        static_cast<uintptr>(tag_data(list, OI_StringNameInput, 0)));
    if (!name) return fail(ERROR_REQUIRED_ARG_MISSING);
    std::string host;
    int32 err = 0;
    if (!resolve(name, host, true, err)) return fail(err);
    // The owner comes packed as (uid << 16) | gid.
    if (!has_tag(list, OI_OwnerInfo)) return fail(ERROR_REQUIRED_ARG_MISSING);
    const uint32 owner = tag_data(list, OI_OwnerInfo, 0);
    uid_t uid = owner >> 16;
    gid_t gid = owner & 0xFFFFu;
    if (lchown(host.c_str(), uid, gid) != 0) return fail_errno();
    return TRUE;
}

BOOL MakeLink(DosIFace *, const char *name, APTR dest, int32 soft)
{
    std::string host;
    int32 err = 0;
    if (!name || !dest) return fail(ERROR_REQUIRED_ARG_MISSING);
    if (!resolve(name, host, false, err)) return fail(err);
    if (soft) {
        // A relative target is relative to the link's own directory, an
        // absolute one (with a device part) to nothing.
        const char *text = static_cast<const char *>(dest);
        std::string target;
        bool found =
            std::strchr(text, ':')
                ? resolve(text, target, false, err)
                : resolve_from(host_parent(lexically_normal(host)), text, false, target, err);
        if (!found) return fail(err);
        if (symlink(target.c_str(), host.c_str()) != 0) return fail_errno();
    } else {
        LockRec *l = lock_of(static_cast<BPTR>(reinterpret_cast<uintptr>(dest)));
        if (!l) return fail(ERROR_INVALID_LOCK);
        if (link(l->host_path.c_str(), host.c_str()) != 0) return fail_errno();
    }
    return TRUE;
}

int32 ReadLink(DosIFace *, const char *name, char *buffer, uint32 size)
{
    std::string host;
    int32 err = 0;
    if (!name || !buffer) return (set_ioerr(ERROR_REQUIRED_ARG_MISSING), -1);
    if (!resolve(name, host, true, err)) return (set_ioerr(err), -1);
    char target[4096];
    ssize_t n = readlink(host.c_str(), target, sizeof target - 1);
    if (n < 0) return (set_ioerr(errno == EINVAL ? ERROR_OBJECT_WRONG_TYPE : error_from_errno(errno)), -1);
    target[n] = '\0';
    std::string abs = target[0] == '/' ? std::string(target)
                                       : join_path(host_parent(lexically_normal(host)), target);
    std::string sys = system_name_of(abs);
    if (sys.size() + 1 > size) return (set_ioerr(ERROR_LINE_TOO_LONG), -1);
    std::memcpy(buffer, sys.c_str(), sys.size() + 1);
    return static_cast<int32>(sys.size());
}

// Directory scans ------------------------------------------------------------------

APTR ObtainDirContextTags(DosIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    const TagItem *list = tags.list();
    std::string dir;
    int32 err = 0;
    if (has_tag(list, EX_StringNameInput)) {
        const char *name = reinterpret_cast<const char *>(
            static_cast<uintptr>(tag_data(list, EX_StringNameInput, 0)));
        if (!name || !resolve(name, dir, true, err)) return (set_ioerr(name ? err : ERROR_REQUIRED_ARG_MISSING), nullptr);
    } else if (has_tag(list, EX_FileLockInput)) {
        BPTR lock = tag_data(list, EX_FileLockInput, 0);
        if (lock) {
            LockRec *l = lock_of(lock);
            if (!l) return (set_ioerr(ERROR_INVALID_LOCK), nullptr);
            dir = l->host_path;
        } else {
            dir = current_dir_path();
        }
    } else {
        return (set_ioerr(ERROR_REQUIRED_ARG_MISSING), nullptr);
    }
    // Every entry is listed with all its data: a filter is not kept.
    if (tag_data(list, EX_FilterHook, 0) != 0) return (set_ioerr(ERROR_NOT_IMPLEMENTED), nullptr);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        return (set_ioerr(e == ENOTDIR  ? ERROR_OBJECT_WRONG_TYPE
                          : e == EACCES ? ERROR_READ_PROTECTED
                                        : error_from_errno(e)),
                nullptr);
    }
    void *mem = tracked_alloc(sizeof(DirContext), alignof(DirContext), BlockKind::vec, false, 0);
    if (!mem) {
        close(fd);
        return (set_ioerr(ERROR_NO_FREE_STORE), nullptr);
    }
    DirContext *ctx = new (mem) DirContext;
    ctx->dir_fd = fd;
    ctx->fields = tag_data(list, EX_DataFields, EXF_ALL);
    ctx->removed_at_start = names_removed();
    if (int e = read_entries(ctx)) {
        close(fd);
        ctx->~DirContext();
        tracked_free(mem, BlockKind::vec, "ObtainDirContextTags");
        return (set_ioerr(error_from_errno(e)), nullptr);
    }
    return ctx;
}

ExamineData *ExamineDir(DosIFace *, APTR context)
{
    DirContext *ctx = static_cast<DirContext *>(context);
    if (!ctx || ctx->magic != DirContext::MAGIC) return (set_ioerr(ERROR_INVALID_LOCK), nullptr);
    // Fields the host's listing gives: the name, and the type and object id
    // of an entry that is neither a link (its target's are wanted) nor a
    // directory (another volume's root may be mounted on it) nor of a kind
    // the host did not say.
    constexpr uint32 listed = EXF_NAME | EXF_TYPE | EXF_OBJECTID;
    // While the system has removed no name since the listing was read, every
    // entry is still there; after that each is examined, so that one gone
    // meanwhile is passed over.
    const bool listing_only =
        (ctx->fields & ~listed) == 0 && names_removed() == ctx->removed_at_start;
    while (ctx->next < ctx->order.size()) {
        const DirEntry &entry = ctx->order[ctx->next++];
        const char *name = ctx->names.data() + entry.at;
        std::size_t length = std::strlen(name);
        uint32 quick_type = FSO_TYPE_FILE;
        switch (entry.kind) {
        case DT_REG: case DT_CHR: case DT_BLK: break;
        case DT_FIFO: quick_type = FSO_TYPE_PIPE; break;
        case DT_SOCK: quick_type = FSO_TYPE_SOCKET; break;
        default: quick_type = ~0u; break; // DT_DIR, DT_LNK, DT_UNKNOWN
        }
        if (listing_only && (quick_type != ~0u || !(ctx->fields & (EXF_TYPE | EXF_OBJECTID)))) {
            if (!reserve_current(ctx, length)) return (set_ioerr(ERROR_NO_FREE_STORE), nullptr);
            fill_listed_examine_data(ctx->current, name, length,
                                     quick_type == ~0u ? 0 : quick_type, entry.ino);
            return ctx->current;
        }
        struct stat st;
        // An entry that has gone since the scan started is passed over. A
        // soft link is followed: its target's record, marked as reached
        // through a link; one whose target is missing is listed as the link.
        if (host_stat_at(ctx->dir_fd, name, &st, false) != 0) continue;
        bool linked = false;
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            if (host_stat_at(ctx->dir_fd, name, &target, true) == 0) {
                st = target;
                linked = true;
            }
        }
        if (!reserve_current(ctx, length)) return (set_ioerr(ERROR_NO_FREE_STORE), nullptr);
        fill_examine_data(ctx->current, st, name, length);
        if (linked) ctx->current->type |= FSO_TYPE_LINKED;
        return ctx->current;
    }
    if (ctx->current) {
        free_examine(ctx->current);
        ctx->current = nullptr;
    }
    set_ioerr(ERROR_NO_MORE_ENTRIES);
    return nullptr;
}

void ReleaseDirContext(DosIFace *, APTR context)
{
    DirContext *ctx = static_cast<DirContext *>(context);
    if (!ctx) return;
    if (ctx->magic != DirContext::MAGIC) {
        debug_printf("ReleaseDirContext: 0x%08lx is not a directory context\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(context)));
        return;
    }
    if (ctx->current) free_examine(ctx->current);
    if (ctx->dir_fd >= 0) close(ctx->dir_fd);
    ctx->magic = 0;
    ctx->~DirContext();
    tracked_free(ctx, BlockKind::vec, "ReleaseDirContext");
}

// Names ----------------------------------------------------------------------------

char *FilePart(DosIFace *, const char *path)
{
    if (!path) return nullptr;
    const char *p = path;
    for (const char *s = path; *s; s++)
        if (*s == ':' || *s == '/') p = s + 1;
    return const_cast<char *>(p);
}

char *PathPart(DosIFace *self, const char *path)
{
    if (!path) return nullptr;
    char *p = FilePart(self, path);
    // Drop the slash that separates the last name, but not a slash that
    // stands for a parent directory.
    if (p > path && p[-1] == '/') {
        char *q = p - 1;
        if (q > path && q[-1] != '/' && q[-1] != ':') return q;
    }
    return p;
}

BOOL AddPart(DosIFace *, char *dir, const char *file, uint32 size)
{
    if (!dir || !file) return FALSE;
    std::string result;
    if (std::strchr(file, ':')) {
        result = file;
    } else {
        result = dir;
        if (!result.empty() && result.back() != ':' && result.back() != '/' && *file)
            result += '/';
        result += file;
    }
    if (result.size() + 1 > size) return fail(ERROR_LINE_TOO_LONG);
    std::memcpy(dir, result.c_str(), result.size() + 1);
    return TRUE;
}

namespace {
std::string assign_name(const char *name)
{
    std::string n = name ? name : "";
    if (!n.empty() && n.back() == ':') n.pop_back();
    return n;
}
} // namespace

BOOL AssignLock(DosIFace *self, const char *name, BPTR lock)
{
    std::string n = assign_name(name);
    if (n.empty() || n.find(':') != std::string::npos) return fail(ERROR_INVALID_COMPONENT_NAME);
    if (!lock) return remove_assign(n) ? TRUE : fail(ERROR_OBJECT_NOT_FOUND);
    LockRec *l = lock_of(lock);
    if (!l) return fail(ERROR_INVALID_LOCK);
    if (!add_assign(n, l->host_path, true)) return fail(ERROR_OBJECT_EXISTS);
    UnLock(self, lock);
    return TRUE;
}

BOOL AssignPath(DosIFace *, const char *name, const char *path)
{
    std::string n = assign_name(name);
    if (n.empty() || !path || !std::strchr(path, ':')) return fail(ERROR_INVALID_COMPONENT_NAME);
    return set_deferred_assign(n, path) ? TRUE : fail(ERROR_OBJECT_EXISTS);
}

BOOL AssignAdd(DosIFace *self, const char *name, BPTR lock)
{
    std::string n = assign_name(name);
    LockRec *l = lock_of(lock);
    if (n.empty() || !l) return fail(ERROR_INVALID_LOCK);
    if (!add_assign(n, l->host_path, false)) return fail(ERROR_OBJECT_EXISTS);
    UnLock(self, lock);
    return TRUE;
}

} // namespace dos
} // namespace plat
