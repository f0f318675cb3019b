// Directory streams: opendir, fdopendir, readdir, readdir_r, rewinddir,
// closedir, dirfd, scandir and alphasort. A stream lists an AmigaDOS
// directory through a dos directory context; in Unix path mode every listing
// starts with "." and "..", and the Unix root "/" lists the mounted volumes.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "files_internal.h"

namespace {

using kelto::files::checked_context;
using kelto::files::record_guard;
using kelto::files::translate_name;

constexpr uint32 dirent_size = 264;
static_assert(sizeof(struct dirent) == dirent_size, "struct dirent is 264 bytes");

// A volume of the root listing: the node's name points at the text stored
// right after it ("Name:").
struct volume_node {
    Node node;
};

} // namespace

struct __kelto_dir {
    MinNode list_node;
    uint32 open_mark; // open_mark_of(the stream, its context) while it is open
    BPTR dir_lock;
    ExamineData *examined;
    APTR dir_context;
    struct dirent entry;
    uint32 step;
    volume_node *volume_cursor;
    MinList volumes;
    int16 root_listing;
    int32 fd;
    uint64 dir_id; // the directory's object id, for "."
    const ExamineData *scanned; // the scan's record of the last entry given, or NULL
    uint32 device;              // the volume's handler port, 0 until asked
    uint32 fields;              // the fields the scan's records are filled with
};

namespace {

DIR *fail_null(runtime_context *ctx, int32 error)
{
    __set_errno_r(ctx, error);
    return nullptr;
}

int32 ioerr_errno()
{
    return __ioerr_to_errno(IDOS->IoErr(IDOS));
}

// The mark an open stream carries: its own address and its program's
// context mixed with a constant, so that a copy of a stream, a stream of
// another program or memory that a closed stream left behind does not
// carry it. closedir clears it before the memory goes.
uint32 open_mark_of(const DIR *dir, const runtime_context *ctx)
{
    return static_cast<uint32>(reinterpret_cast<uintptr>(dir)) ^
           (static_cast<uint32>(reinterpret_cast<uintptr>(ctx)) << 7) ^ 0x6469722bu;
}

// Whether a stream is one of the program's open ones: a closed or foreign
// pointer is refused like NULL. No lock is needed: only opendir sets the
// mark and only closedir clears it.
bool is_open(runtime_context *ctx, const DIR *dir)
{
    return dir && dir->open_mark == open_mark_of(dir, ctx);
}


uint8 type_of(uint32 type_word)
{
    switch (type_word & FSO_TYPE_MASK) {
    case FSO_TYPE_FILE: return DT_REG;
    case FSO_TYPE_DIRECTORY: return DT_DIR;
    case FSO_TYPE_PIPE: return DT_FIFO;
    case FSO_TYPE_SOFTLINK: return DT_LNK;
    case FSO_TYPE_SOCKET: return DT_SOCK;
    default: return DT_OTHER;
    }
}

// Whether a word holds a zero byte.
inline bool has_zero_byte(uint32 w)
{
    return ((w - 0x01010101u) & ~w & 0x80808080u) != 0;
}

struct dirent *start_entry(DIR *dir, uint64 id, uint8 type)
{
    struct dirent *e = &dir->entry;
    e->d_ino = static_cast<ino_t>(id);
    e->d_reclen = dirent_size;
    e->d_type = type;
    return e;
}

// The entries "." and "..".
struct dirent *fill_dots(DIR *dir, uint32 dots, uint64 id)
{
    struct dirent *e = start_entry(dir, id, DT_DIR);
    e->d_name[0] = '.';
    e->d_name[1] = dots == 2 ? '.' : '\0';
    e->d_name[dots] = '\0';
    e->d_namlen = static_cast<unsigned char>(dots);
    return e;
}

// An entry of a name from the file system (of an examination record).
struct dirent *fill(DIR *dir, const char *name, uint64 id, uint8 type)
{
    struct dirent *e = start_entry(dir, id, type);
    // One pass over the name, cut to 255 bytes: whole words while the name
    // is word-aligned and no word holds its end (an aligned word never
    // crosses a page), then bytes up to the end.
    constexpr uint32 longest = sizeof e->d_name - 1;
    char *out = e->d_name;
    uint32 n = 0;
    if ((reinterpret_cast<uintptr>(name) & 3) == 0) {
        static_assert(__builtin_offsetof(struct dirent, d_name) % 4 == 0, "d_name is aligned");
        for (; n + 4 <= longest; n += 4) {
            uint32 w;
            __builtin_memcpy(&w, name + n, 4);
            if (has_zero_byte(w)) break;
            __builtin_memcpy(out + n, &w, 4);
        }
    }
    for (; n < longest && name[n]; n++) out[n] = name[n];
    out[n] = '\0';
    e->d_namlen = static_cast<unsigned char>(n);
    return e;
}

void free_volumes(runtime_context *ctx, DIR *dir)
{
    while (Node *n = IExec->RemHead(IExec, reinterpret_cast<List *>(&dir->volumes)))
        __free_r(ctx, n);
}

// The volumes of the DOS list, each name once (names compared without case).
bool collect_volumes(runtime_context *ctx, DIR *dir)
{
    constexpr uint32 flags = LDF_VOLUMES | LDF_READ;
    DosList *entry = IDOS->LockDosList(IDOS, flags);
    if (!entry) {
        __set_errno_r(ctx, ENOMEM);
        return false;
    }
    while ((entry = IDOS->NextDosEntry(IDOS, entry, flags)) != nullptr) {
        const uint8 *bname = reinterpret_cast<const uint8 *>(static_cast<uintptr>(entry->name));
        if (!bname || bname[0] == 0) continue;
        uint32 len = bname[0];
        auto *node = static_cast<volume_node *>(__malloc_r(ctx, sizeof(volume_node) + len + 2));
        if (!node) {
            IDOS->UnLockDosList(IDOS, flags);
            __set_errno_r(ctx, ENOMEM);
            return false;
        }
        memset(node, 0, sizeof *node);
        char *text = reinterpret_cast<char *>(node + 1);
        memcpy(text, bname + 1, len);
        text[len] = ':';
        text[len + 1] = '\0';
        node->node.name = text;
        bool seen = false;
        for (MinNode *m = dir->volumes.head; m->succ; m = m->succ)
            if (strcasecmp(reinterpret_cast<Node *>(m)->name, text) == 0) seen = true;
        if (seen) __free_r(ctx, node);
        else IExec->AddTail(IExec, reinterpret_cast<List *>(&dir->volumes), &node->node);
    }
    IDOS->UnLockDosList(IDOS, flags);
    if (!dir->volumes.head->succ) {
        __set_errno_r(ctx, ENOMEM);
        return false;
    }
    return true;
}

// What readdir gives of an entry: its name, its type and its object id, all
// of which the platform takes from the host's listing of the directory
// without examining each entry. A walk that hands over each entry's status
// asks for every field (open_stream_with_status).
constexpr uint32 entry_fields = EXF_NAME | EXF_TYPE | EXF_OBJECTID;

APTR obtain_context(const DIR *dir)
{
    return IDOS->ObtainDirContextTags(IDOS, EX_FileLockInput, dir->dir_lock, EX_FilterHook, 0,
                                      EX_DataFields, dir->fields, TAG_DONE);
}

void release(runtime_context *ctx, DIR *dir)
{
    free_volumes(ctx, dir);
    if (dir->examined) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, dir->examined);
    if (dir->dir_context) IDOS->ReleaseDirContext(IDOS, dir->dir_context);
    IDOS->UnLock(IDOS, dir->dir_lock);
    __free_r(ctx, dir);
}

// translate false takes the name as an AmigaDOS name whatever the path mode
// (the name a descriptor recorded at its open).
DIR *open_stream(runtime_context *ctx, const char *name, bool translate,
                 uint32 fields = entry_fields)
{
    if (!name) return fail_null(ctx, EFAULT);
    DIR *dir = static_cast<DIR *>(__malloc_r(ctx, sizeof(DIR)));
    if (!dir) return nullptr;
    memset(dir, 0, sizeof *dir);
    dir->fields = fields;
    IExec->NewList(IExec, reinterpret_cast<List *>(&dir->volumes));
    path_work_record work;
    if (translate && ctx->unix_paths) {
        if (translate_name(ctx, &name, &work) != 0) {
            __free_r(ctx, dir);
            return nullptr;
        }
    } else {
        work.is_root = 0;
    }
    if (work.is_root) {
        dir->root_listing = 1;
        if (!collect_volumes(ctx, dir)) {
            int32 e = *__errno_r(ctx);
            release(ctx, dir);
            return fail_null(ctx, e);
        }
    } else {
        dir->dir_lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
        if (!dir->dir_lock) {
            int32 e = __ioerr_to_errno_access(IDOS->IoErr(IDOS));
            release(ctx, dir);
            return fail_null(ctx, e);
        }
        ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, dir->dir_lock, TAG_DONE);
        int32 e = 0;
        if (!data) e = ioerr_errno();
        else if ((data->type & FSO_TYPE_MASK) != FSO_TYPE_DIRECTORY) e = ENOTDIR;
        if (data) {
            dir->dir_id = data->object_id;
            IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
        }
        if (!e) {
            dir->dir_context = obtain_context(dir);
            if (!dir->dir_context) e = ioerr_errno();
        }
        if (e) {
            release(ctx, dir);
            return fail_null(ctx, e);
        }
    }
    kelto::core::semaphore_guard guard(ctx->dirent_lock);
    IExec->AddTail(IExec, reinterpret_cast<List *>(&ctx->open_dirs),
                   reinterpret_cast<Node *>(&dir->list_node));
    dir->open_mark = open_mark_of(dir, ctx);
    return dir;
}

// The next volume of the root listing that a file system answers for.
struct dirent *next_volume(DIR *dir)
{
    if (!dir->volume_cursor && dir->volumes.head->succ)
        dir->volume_cursor = reinterpret_cast<volume_node *>(dir->volumes.head);
    for (volume_node *v = dir->volume_cursor; v && v->node.succ;
         v = reinterpret_cast<volume_node *>(v->node.succ)) {
        dir->volume_cursor = reinterpret_cast<volume_node *>(v->node.succ);
        const char *name = v->node.name;
        if (!IDOS->IsFileSystem(IDOS, name)) continue;
        DevProc *dp = IDOS->GetDeviceProc(IDOS, name, nullptr);
        if (!dp) continue;
        alignas(4) uint8 root_name[4] = {1, ':', 0, 0};
        BPTR lock = static_cast<BPTR>(IDOS->DoPkt(
            IDOS, dp->port, ACTION_LOCATE_OBJECT, 0,
            static_cast<int32>(reinterpret_cast<uintptr>(root_name)), SHARED_LOCK, 0, 0));
        if (!lock) {
            IDOS->FreeDeviceProc(IDOS, dp);
            continue;
        }
        ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
        if (!data) {
            IDOS->UnLock(IDOS, lock);
            IDOS->FreeDeviceProc(IDOS, dp);
            continue;
        }
        struct dirent *e = fill(dir, data->name, data->object_id, DT_VOLUME);
        IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
        IDOS->UnLock(IDOS, lock);
        IDOS->FreeDeviceProc(IDOS, dp);
        return e;
    }
    dir->volume_cursor = nullptr;
    dir->step = 3; // the list is done until rewinddir
    return nullptr;
}

struct dirent *next_entry(runtime_context *ctx, DIR *dir)
{
    if (!dir->dir_context) {
        __set_errno_r(ctx, ioerr_errno());
        return nullptr;
    }
    ExamineData *data = IDOS->ExamineDir(IDOS, dir->dir_context);
    if (!data) {
        int32 code = IDOS->IoErr(IDOS);
        if (code != ERROR_NO_MORE_ENTRIES) __set_errno_r(ctx, __ioerr_to_errno(code));
        return nullptr;
    }
    // The record belongs to the context: it holds it until the next call.
    dir->scanned = data;
    return fill(dir, data->name, data->object_id, type_of(data->type));
}

} // namespace

DIR *kelto::files::open_stream_with_status(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    return open_stream(ctx, name, true, EXF_ALL);
}

bool kelto::files::scanned_entry(DIR *dir, const ExamineData **data, uint32 *device)
{
    if (!dir->scanned || dir->fields != EXF_ALL) return false;
    if (!dir->device)
        dir->device = static_cast<uint32>(
            reinterpret_cast<uintptr>(IDOS->GetLockHandler(IDOS, dir->dir_lock)));
    *data = dir->scanned;
    *device = dir->device;
    return true;
}

extern "C" DIR *opendir(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    return open_stream(ctx, name, true);
}

extern "C" struct dirent *readdir(DIR *dir)
{
    runtime_context *ctx = checked_context();
    if (!is_open(ctx, dir)) {
        __set_errno_r(ctx, EBADF);
        return nullptr;
    }
    dir->scanned = nullptr;
    if (!ctx->unix_paths) return dir->root_listing ? nullptr : next_entry(ctx, dir);
    if (dir->root_listing) {
        if (dir->step == 0) {
            dir->step = 1;
            return fill_dots(dir, 1, 0);
        }
        if (dir->step == 3) return nullptr;
        return next_volume(dir);
    }
    if (dir->step == 0) {
        dir->step = 1;
        return fill_dots(dir, 1, dir->dir_id);
    }
    if (dir->step == 1) {
        dir->step = 2;
        BPTR parent = IDOS->ParentDir(IDOS, dir->dir_lock);
        uint64 id = 0;
        if (parent) {
            ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, parent, TAG_DONE);
            if (!data) {
                __set_errno_r(ctx, ioerr_errno());
                IDOS->UnLock(IDOS, parent);
                return nullptr;
            }
            id = data->object_id;
            IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
            IDOS->UnLock(IDOS, parent);
        }
        return fill_dots(dir, 2, id);
    }
    return next_entry(ctx, dir);
}

extern "C" int readdir_r(DIR *dir, struct dirent *entry, struct dirent **result)
{
    struct dirent *e = readdir(dir);
    if (e && entry) {
        memcpy(entry, e, e->d_reclen);
        *result = entry;
    } else if (result) {
        *result = nullptr;
    }
    return 0;
}

extern "C" void rewinddir(DIR *dir)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!is_open(ctx, dir)) return;
    dir->step = 0;
    if (dir->root_listing) {
        dir->volume_cursor = nullptr;
        return;
    }
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, dir->dir_lock, TAG_DONE);
    if (data) {
        dir->dir_id = data->object_id;
        IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    } else {
        __set_errno_r(ctx, ioerr_errno());
    }
    // A fresh context starts the scan again from the first entry.
    dir->scanned = nullptr;
    if (dir->dir_context) IDOS->ReleaseDirContext(IDOS, dir->dir_context);
    dir->dir_context = obtain_context(dir);
}

extern "C" int closedir(DIR *dir)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    kelto::core::semaphore_guard guard(ctx->dirent_lock);
    if (!is_open(ctx, dir)) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    dir->open_mark = 0;
    IExec->Remove(IExec, reinterpret_cast<Node *>(&dir->list_node));
    int32 fd = dir->fd;
    release(ctx, dir);
    if (fd > 0) close(fd);
    return 0;
}

extern "C" DIR *fdopendir(int fd)
{
    runtime_context *ctx = get_runtime_context();
    struct stat st;
    if (fstat(fd, &st) != 0) return nullptr;
    if (fcntl(fd, F_GETFL) & 0x100) return fail_null(ctx, EBADF);
    if ((st.st_mode & 0xF000) != 0x4000) return fail_null(ctx, ENOTDIR);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail_null(ctx, EBADF);
    DIR *dir;
    {
        record_guard guard(record);
        const char *name = static_cast<const char *>(record->attachment);
        __check_break(ctx);
        dir = name ? open_stream(ctx, name, false) : nullptr;
    }
    if (!dir) return fail_null(ctx, ENOENT);
    dir->fd = fd;
    return dir;
}

extern "C" int dirfd(DIR *dir)
{
    runtime_context *ctx = get_runtime_context();
    if (!is_open(ctx, dir)) {
        __set_errno_r(ctx, EBADF);
        return -1;
    }
    return dir->fd;
}

extern "C" int alphasort(const struct dirent **a, const struct dirent **b)
{
    return strcoll((*a)->d_name, (*b)->d_name);
}

extern "C" int scandir(const char *name, struct dirent ***namelist,
                       int (*select)(const struct dirent *),
                       int (*compar)(const struct dirent **, const struct dirent **))
{
    runtime_context *ctx = get_runtime_context();
    DIR *dir = opendir(name);
    int32 errno_after_open = *__errno_r(ctx);
    if (!dir) {
        __set_errno_r(ctx, EACCES);
        return -1;
    }
    struct dirent **array = nullptr;
    uint32 count = 0, capacity = 0;
    for (;;) {
        __set_errno_r(ctx, 0);
        struct dirent *e = readdir(dir);
        if (!e) break;
        if (select && select(e) == 0) continue;
        if (count == capacity) {
            uint32 grown = 2 * capacity + 1;
            if (grown >= 0x40000000u) break;
            auto *bigger = static_cast<struct dirent **>(realloc(array, grown * 4));
            if (!bigger) break;
            array = bigger;
            capacity = grown;
        }
        auto *copy = static_cast<struct dirent *>(malloc(e->d_reclen));
        if (!copy) break;
        memcpy(copy, e, e->d_reclen);
        array[count++] = copy;
    }
    closedir(dir);
    if (*__errno_r(ctx) != 0) {
        for (uint32 k = 0; k < count; k++) free(array[k]);
        free(array);
        return -1;
    }
    __set_errno_r(ctx, errno_after_open);
    if (compar && count > 1)
        qsort(array, count, sizeof *array,
              reinterpret_cast<int (*)(const void *, const void *)>(compar));
    if (namelist) *namelist = array;
    else {
        for (uint32 k = 0; k < count; k++) free(array[k]);
        free(array);
    }
    return static_cast<int>(count);
}
