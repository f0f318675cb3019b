// File-tree traversal: fts_open, fts_read, fts_children, fts_set and
// fts_close. The walk never changes the current directory: every entry is
// reached by its full path in one shared buffer, names joined with "/"
// except after a name that ends in ':' (a volume or an assign).
#include <dirent.h>
#include <errno.h>
#include <fts.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "files_internal.h"

// A stream walks a tree through fts_cur: fts_link leads to the siblings still to come, fts_parent
// to the directories above, up to a dummy parent at level -1. fts_open examines the roots and puts
// a dummy entry before them, so the first fts_read simply steps to a sibling. fts_read enters a
// directory through __fts_build, moves along its entries, then returns the directory a second time
// on the way up, freeing entries as it leaves them. fts_children parks a list in fts_child, which
// the next fts_read takes over or discards. Moving on overwrites the shared path buffer.
KELTO_EXTERN FTSENT *__fts_alloc(FTS *sp, const char *name, size_t len);
KELTO_EXTERN int __fts_stat(FTS *sp, FTSENT *p, int follow);
KELTO_EXTERN FTSENT *__fts_build(FTS *sp, int type);

static_assert(__builtin_offsetof(FTSENT, fts_name) == 80, "an FTSENT header is 80 bytes");
static_assert(sizeof(FTS) == 40, "an FTS is 40 bytes");

namespace {

// Only build_read may change the current entry's fts_info, to FTS_DNR or FTS_DP; the two kinds
// used by fts_children leave it at FTS_D, so a later fts_read still enters the directory.
// build_names examines no entry at all.
constexpr int build_children = 1;
constexpr int build_names = 2;
constexpr int build_read = 3;

bool is_set(const FTS *sp, int option)
{
    return (sp->fts_options & option) != 0;
}

void free_entry(FTSENT *p)
{
    free(p->fts_statp);
    free(p);
}

void free_list(FTSENT *head)
{
    while (head) {
        FTSENT *next = head->fts_link;
        free_entry(head);
        head = next;
    }
}

// The smallest power of two above n.
size_t power_above(size_t n)
{
    size_t size = 1;
    while (size <= n) size <<= 1;
    return size;
}

// Grows the path buffer to hold `need` bytes and a NUL; the entries of
// `list` and every ancestor of `cur` follow a move.
bool grow_path(FTS *sp, size_t need, FTSENT *cur, FTSENT *list)
{
    // The comparison is strict to leave room for the NUL: with a buffer of 1024, a need of 1023
    // fits and a need of 1024 grows it to 2048.
    if (need < static_cast<size_t>(sp->fts_pathlen)) return true;
    size_t size = power_above(need);
    char *old = sp->fts_path;
    char *grown = static_cast<char *>(realloc(old, size));
    if (!grown) return false;
    sp->fts_path = grown;
    sp->fts_pathlen = static_cast<int>(size);
    if (grown != old) {
        auto move = [&](FTSENT *p) {
            // Only pointers into the old buffer are changed; a root that has not been loaded yet
            // has fts_accpath on its own fts_name and must keep it.
            if (p->fts_path == old) p->fts_path = grown;
            if (p->fts_accpath == old) p->fts_accpath = grown;
        };
        for (FTSENT *p = list; p; p = p->fts_link) move(p);
        for (FTSENT *p = cur; p; p = p->fts_parent) move(p);
    }
    return true;
}

// Sorts a list with the stream's comparison; on no memory it stays as it is.
FTSENT *sort_list(FTS *sp, FTSENT *head, int count)
{
    // The array is kept in the stream and reused from one directory to the next. The 40 spare
    // places save a realloc for slightly longer lists: a list of 100 makes room for 140.
    if (sp->fts_nitems < count) {
        int items = count + 40;
        auto *array = static_cast<FTSENT **>(realloc(sp->fts_array, items * sizeof(FTSENT *)));
        if (!array) return head;
        sp->fts_array = array;
        sp->fts_nitems = items;
    }
    FTSENT **a = sp->fts_array;
    int n = 0;
    for (FTSENT *p = head; p; p = p->fts_link) a[n++] = p;
    qsort(a, n, sizeof *a, reinterpret_cast<int (*)(const void *, const void *)>(sp->fts_compar));
    for (int i = 0; i + 1 < n; i++) a[i]->fts_link = a[i + 1];
    // Needs at least one entry in the list; both callers sort only when count is above 1. Without
    // this NUL link the last entry would keep its old successor and could close a ring.
    a[n - 1]->fts_link = nullptr;
    return a[0];
}

bool is_dot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The length of a directory's path in the buffer as a prefix for its
// entries: without a trailing '/', then '/' unless it ends in ':'.
size_t entry_prefix(const FTSENT *dir, const char *path)
{
    // For example "dir" (3) and "dir/" (4) both give 4, while "Work:" gives 5 because no "/"
    // follows the colon.
    size_t len = dir->fts_pathlen;
    if (len && path[len - 1] == '/') len--;
    if (len == 0 || path[len - 1] != ':') len++;
    return len;
}

// Writes a child's full path behind its parent's in the buffer.
bool name_child(FTS *sp, FTSENT *p)
{
    FTSENT *parent = p->fts_parent;
    size_t len = parent->fts_pathlen;
    size_t need = len + 1 + p->fts_namelen;
    // Passing p as `cur` also moves the pointers of all its ancestors. Its siblings are not
    // updated here; each gets its path when it becomes current itself.
    if (!grow_path(sp, need, p, nullptr)) return false;
    char *path = sp->fts_path;
    if (len == 0 || (path[len - 1] != '/' && path[len - 1] != ':')) path[len++] = '/';
    memcpy(path + len, p->fts_name, p->fts_namelen + 1);
    p->fts_pathlen = static_cast<unsigned>(len + p->fts_namelen);
    p->fts_path = p->fts_accpath = path;
    return true;
}

// Makes a root the current entry: its name in the buffer.
void load_root(FTS *sp, FTSENT *p)
{
    size_t len = p->fts_namelen;
    // No growth is needed, as fts_open made the buffer large enough for the longest root and it
    // never shrinks.
    memcpy(sp->fts_path, p->fts_name, len + 1);
    p->fts_pathlen = static_cast<unsigned>(len);
    p->fts_path = p->fts_accpath = sp->fts_path;
    // With Unix paths fts_name is cut to the last component after the full name has been copied:
    // "a/b" keeps a path of length 3 but gets the name "b". A name that ends in "/" stays whole.
    if (get_runtime_context()->unix_paths && len > 1) {
        char *slash = strrchr(p->fts_name, '/');
        if (slash && slash[1]) {
            size_t rest = strlen(slash + 1);
            memmove(p->fts_name, slash + 1, rest + 1);
            p->fts_namelen = static_cast<unsigned>(rest);
        }
    }
    // FTS_XDEV compares directories with this device, so it has to change with every root.
    sp->fts_dev = p->fts_dev;
}

// Ends the walk for good: fts_read and fts_children return NULL from now on, but the entries stay
// linked for fts_close to free.
void stop(FTS *sp, FTSENT *cur)
{
    cur->fts_info = FTS_ERR;
    sp->fts_options |= FTS_STOP;
}

} // namespace

extern "C" FTSENT *__fts_alloc(FTS *sp, const char *name, size_t len)
{
    auto *p = static_cast<FTSENT *>(malloc(__builtin_offsetof(FTSENT, fts_name) + len + 1));
    if (!p) return nullptr;
    // Clears the header only; the name behind it is written below. Level, links, errno and device
    // therefore start at zero.
    memset(p, 0, __builtin_offsetof(FTSENT, fts_name));
    if (!is_set(sp, FTS_NOSTAT)) {
        p->fts_statp = static_cast<struct stat *>(malloc(sizeof(struct stat)));
        if (!p->fts_statp) {
            free(p);
            return nullptr;
        }
    }
    memcpy(p->fts_name, name, len);
    p->fts_name[len] = 0;
    p->fts_namelen = static_cast<unsigned>(len);
    p->fts_path = sp->fts_path;
    p->fts_accpath = sp->fts_path;
    p->fts_instr = FTS_NOINSTR;
    return p;
}

extern "C" int __fts_stat(FTS *sp, FTSENT *p, int follow)
{
    struct stat local;
    // With FTS_NOSTAT the entry has no status buffer, so the result lands in a local one, and what
    // the walk needs later is copied into the entry itself.
    struct stat *st = p->fts_statp ? p->fts_statp : &local;
    if (is_set(sp, FTS_LOGICAL) || follow) {
        if (stat(p->fts_accpath, st) != 0) {
            // The error of stat is kept because lstat may replace it. If lstat succeeds, the
            // object is a link whose target can't be reached, which is reported as FTS_SLNONE and
            // not as an error.
            int32 e = __get_errno();
            if (lstat(p->fts_accpath, st) == 0) {
                __set_errno(0);
                return FTS_SLNONE;
            }
            p->fts_errno = e;
            memset(st, 0, sizeof *st);
            return FTS_NS;
        }
    } else if (lstat(p->fts_accpath, st) != 0) {
        p->fts_errno = __get_errno();
        memset(st, 0, sizeof *st);
        return FTS_NS;
    }
    if (S_ISDIR(st->st_mode)) {
        p->fts_dev = st->st_dev;
        p->fts_ino = st->st_ino;
        p->fts_nlink = st->st_nlink;
        // Must come before the search for cycles: "." has the device and inode of its own parent
        // and would be taken for a cycle.
        if (is_dot(p->fts_name)) return FTS_DOT;
        // A directory that matches one of its ancestors gets FTS_DC, which fts_read does not
        // enter, so the walk ends even when followed links lead back up. The dummy parent at level
        // -1 is left out.
        for (FTSENT *t = p->fts_parent; t && t->fts_level >= 0; t = t->fts_parent) {
            if (t->fts_dev == p->fts_dev && t->fts_ino == p->fts_ino) {
                p->fts_cycle = t;
                return FTS_DC;
            }
        }
        return FTS_D;
    }
    if (S_ISLNK(st->st_mode)) return FTS_SL;
    if (S_ISREG(st->st_mode)) return FTS_F;
    return FTS_DEFAULT;
}

extern "C" FTSENT *__fts_build(FTS *sp, int type)
{
    FTSENT *cur = sp->fts_cur;
    DIR *dir = opendir(cur->fts_accpath);
    if (!dir) {
        if (type == build_read) {
            cur->fts_info = FTS_DNR;
            cur->fts_errno = __get_errno();
        }
        return nullptr;
    }
    // With neither stat nor logical links, the link count tells how many
    // subdirectories there are; past them nothing needs examining.
    const bool count_links = is_set(sp, FTS_NOSTAT) && is_set(sp, FTS_PHYSICAL);
    // The number of subdirectories still to be found: -1 examines without limit, 0 examines
    // nothing more. A link count of 5 gives 3, without the directory's own name and its "."; with
    // FTS_SEEDOT both dot entries are listed and counted down too, so nothing is taken off.
    long expected = -1;
    if (type == build_names) expected = 0;
    else if (count_links) expected = static_cast<long>(cur->fts_nlink) - (is_set(sp, FTS_SEEDOT) ? 0 : 2);
    size_t prefix = entry_prefix(cur, sp->fts_path);
    size_t dir_len = cur->fts_pathlen;
    FTSENT *head = nullptr, *tail = nullptr;
    int count = 0;
    while (struct dirent *e = readdir(dir)) {
        if (!is_set(sp, FTS_SEEDOT) && is_dot(e->d_name)) continue;
        FTSENT *p = __fts_alloc(sp, e->d_name, e->d_namlen);
        // `cur` and the list so far are passed along because a realloc may move the buffer they
        // point into.
        if (!p || !grow_path(sp, prefix + e->d_namlen, cur, head)) {
            int32 saved = __get_errno();
            if (p) free_entry(p);
            free_list(head);
            closedir(dir);
            sp->fts_path[dir_len] = 0;
            stop(sp, cur);
            __set_errno(saved);
            return nullptr;
        }
        p->fts_level = cur->fts_level + 1;
        p->fts_parent = cur;
        p->fts_pathlen = static_cast<unsigned>(prefix + e->d_namlen);
        // Set again because grow_path may have moved the buffer after __fts_alloc stored its
        // address, and this entry was not yet in the list.
        p->fts_path = p->fts_accpath = sp->fts_path;
        // The type from the directory settles the matter unless it says directory or DT_OTHER;
        // only those may use up the count of subdirectories.
        if (expected == 0 || (count_links && e->d_type != DT_DIR && e->d_type != DT_OTHER)) {
            p->fts_info = FTS_NSOK;
        } else {
            char *path = sp->fts_path;
            // For "dir" the "/" replaces the NUL at index 3; for "Work:" the byte before the
            // prefix is the colon, which stays.
            if (prefix > dir_len || path[prefix - 1] != ':') path[prefix - 1] = '/';
            memcpy(path + prefix, e->d_name, e->d_namlen + 1);
            p->fts_info = static_cast<unsigned short>(__fts_stat(sp, p, 0));
            if (expected > 0 && (p->fts_info == FTS_D || p->fts_info == FTS_DC || p->fts_info == FTS_DOT))
                expected--;
        }
        if (tail) tail->fts_link = p;
        else head = p;
        tail = p;
        count++;
    }
    int32 saved = __get_errno();
    closedir(dir);
    __set_errno(saved);
    // Cuts the buffer back to the directory's own path. The entries in the list all share that
    // buffer, so their full paths appear only when name_child writes them.
    sp->fts_path[dir_len] = 0;
    if (!count) {
        if (type == build_read) cur->fts_info = FTS_DP;
        return nullptr;
    }
    if (sp->fts_compar && count > 1) head = sort_list(sp, head, count);
    return head;
}

extern "C" FTS *fts_open(char *const *argv, int options,
                         int (*compar)(const FTSENT **, const FTSENT **))
{
    if (options & ~0xFF) {
        __set_errno(EINVAL);
        return nullptr;
    }
    auto *sp = static_cast<FTS *>(malloc(sizeof(FTS)));
    if (!sp) return nullptr;
    memset(sp, 0, sizeof *sp);
    sp->fts_compar = compar;
    sp->fts_options = options | FTS_NOCHDIR;
    size_t longest = 0;
    for (char *const *a = argv; a && *a; a++) {
        size_t len = strlen(*a);
        if (len > longest) longest = len;
    }
    // A longest root of 1023 characters just fits 1024 bytes with its NUL; one of 1024 gets 2048.
    size_t size = longest + 1 > 1024 ? power_above(longest) : 1024;
    sp->fts_path = static_cast<char *>(malloc(size));
    FTSENT *parent = sp->fts_path ? __fts_alloc(sp, "", 0) : nullptr;
    FTSENT *roots = nullptr, *tail = nullptr;
    int count = 0;
    // Every failure below is a lack of memory except an empty root name, which sets ENOENT.
    int32 error = ENOMEM;
    if (parent) {
        sp->fts_pathlen = static_cast<int>(size);
        sp->fts_path[0] = 0;
        parent->fts_level = -1;
        bool unix_mode = get_runtime_context()->unix_paths != 0;
        for (char *const *a = argv; a && *a; a++) {
            size_t len = strlen(*a);
            if (len == 0) {
                error = ENOENT;
                goto failed;
            }
            FTSENT *p = __fts_alloc(sp, *a, len);
            if (!p) goto failed;
            p->fts_parent = parent;
            // The buffer does not hold this root yet, so it is examined through its own name;
            // load_root switches it to the buffer later.
            p->fts_accpath = p->fts_name;
            p->fts_info = static_cast<unsigned short>(__fts_stat(sp, p, is_set(sp, FTS_COMFOLLOW)));
            // FTS_DOT is never entered, so without this a root given as "." would not be walked.
            if (unix_mode && p->fts_info == FTS_DOT) p->fts_info = FTS_D;
            if (tail) tail->fts_link = p;
            else roots = p;
            tail = p;
            count++;
        }
        if (compar && count > 1) roots = sort_list(sp, roots, count);
        // With no roots at all its fts_link is NULL, and the first fts_read goes straight to the
        // end of the walk.
        FTSENT *init = __fts_alloc(sp, "", 0);
        if (!init) goto failed;
        init->fts_info = FTS_INIT;
        init->fts_link = roots;
        init->fts_parent = parent;
        sp->fts_cur = init;
        return sp;
    }
failed:
    free_list(roots);
    if (parent) free_entry(parent);
    free(sp->fts_array);
    free(sp->fts_path);
    free(sp);
    // Set last, since the calls to free may change errno.
    __set_errno(error);
    return nullptr;
}

extern "C" FTSENT *fts_read(FTS *sp)
{
    if (!sp || !sp->fts_cur || is_set(sp, FTS_STOP)) return nullptr;
    FTSENT *p = sp->fts_cur;
    int instr = p->fts_instr;
    // An instruction counts once: it is cleared before it is carried out.
    p->fts_instr = FTS_NOINSTR;
    if (instr == FTS_AGAIN) {
        p->fts_info = static_cast<unsigned short>(__fts_stat(sp, p, 0));
        return p;
    }
    // The same entry is returned again with its new type; if the link leads to a directory, the
    // following call enters it.
    if (instr == FTS_FOLLOW && (p->fts_info == FTS_SL || p->fts_info == FTS_SLNONE)) {
        p->fts_info = static_cast<unsigned short>(__fts_stat(sp, p, 1));
        return p;
    }
    if (p->fts_info == FTS_D) {
        // A directory that is not entered is still returned a second time, as FTS_DP, and a list
        // made by fts_children is dropped.
        if (instr == FTS_SKIP || (is_set(sp, FTS_XDEV) && p->fts_dev != sp->fts_dev)) {
            free_list(sp->fts_child);
            sp->fts_child = nullptr;
            p->fts_info = FTS_DP;
            return p;
        }
        // A list of names only has no examined entries, so its subdirectories could not be
        // recognised; it is thrown away and built again.
        if (sp->fts_child && is_set(sp, FTS_NAMEONLY)) {
            free_list(sp->fts_child);
            sp->fts_child = nullptr;
        }
        sp->fts_options &= ~FTS_NAMEONLY;
        FTSENT *child = sp->fts_child;
        // The list now belongs to the walk. Clearing the field keeps fts_close from freeing it
        // twice.
        sp->fts_child = nullptr;
        if (!child) child = __fts_build(sp, build_read);
        // Without children, __fts_build has already marked p as FTS_DNR or FTS_DP, so p itself is
        // the result unless the walk was stopped.
        if (!child) return is_set(sp, FTS_STOP) ? nullptr : p;
        if (!name_child(sp, child)) {
            free_list(child);
            stop(sp, p);
            return nullptr;
        }
        sp->fts_cur = child;
        return child;
    }
    FTSENT *done;
    for (;;) {
        done = p;
        p = p->fts_link;
        if (!p) break;
        // Freed only after its link is read and a sibling is known to exist; the last entry is
        // still needed below for its fts_parent.
        free_entry(done);
        if (p->fts_level == 0) {
            load_root(sp, p);
            sp->fts_cur = p;
            return p;
        }
        // The entry is never returned; the next turn of the loop steps past it and frees it.
        if (p->fts_instr == FTS_SKIP) continue;
        if (!name_child(sp, p)) {
            stop(sp, p);
            sp->fts_cur = p;
            return nullptr;
        }
        if (p->fts_instr == FTS_FOLLOW) {
            p->fts_info = static_cast<unsigned short>(__fts_stat(sp, p, 1));
            p->fts_instr = FTS_NOINSTR;
        }
        sp->fts_cur = p;
        return p;
    }
    // No sibling left: up to the parent.
    FTSENT *parent = done->fts_parent;
    free_entry(done);
    if (parent->fts_level == -1) {
        free_entry(parent);
        sp->fts_cur = nullptr;
        // A zero errno tells the caller that the walk is complete and did not fail.
        __set_errno(0);
        return nullptr;
    }
    // The parent's path is still the start of the buffer: with "a/b/c" and a parent length of 3,
    // the cut leaves "a/b".
    sp->fts_path[parent->fts_pathlen] = 0;
    parent->fts_path = parent->fts_accpath = sp->fts_path;
    parent->fts_info = parent->fts_errno ? FTS_ERR : FTS_DP;
    sp->fts_cur = parent;
    return parent;
}

extern "C" FTSENT *fts_children(FTS *sp, int options)
{
    if (options != 0 && options != FTS_NAMEONLY) {
        __set_errno(EINVAL);
        return nullptr;
    }
    if (!sp) return nullptr;
    // NULL with errno still 0 means there is nothing to list, such as an empty directory or an
    // entry that is no directory.
    __set_errno(0);
    if (is_set(sp, FTS_STOP) || !sp->fts_cur) return nullptr;
    FTSENT *p = sp->fts_cur;
    if (p->fts_info == FTS_INIT) return p->fts_link;
    if (p->fts_info != FTS_D) return nullptr;
    // Entries returned by an earlier call for this directory become invalid here.
    free_list(sp->fts_child);
    sp->fts_child = nullptr;
    int type = build_children;
    if (options == FTS_NAMEONLY) {
        sp->fts_options |= FTS_NAMEONLY;
        type = build_names;
    } else {
        sp->fts_options &= ~FTS_NAMEONLY;
    }
    sp->fts_child = __fts_build(sp, type);
    return sp->fts_child;
}

extern "C" int fts_set(FTS *, FTSENT *p, int instr)
{
    if (instr < 0 || instr > FTS_SKIP || !p) {
        __set_errno(EINVAL);
        return 1;
    }
    // Only stored here; fts_read acts on it when it leaves or reaches the entry.
    p->fts_instr = static_cast<unsigned short>(instr);
    return 0;
}

extern "C" int fts_close(FTS *sp)
{
    if (!sp) return 0;
    FTSENT *p = sp->fts_cur;
    while (p) {
        FTSENT *done = p;
        // Siblings come first, then the parent of the last one. Earlier siblings were freed as the
        // walk passed them, so each entry is freed once, up to the dummy parent, whose links are
        // both NULL.
        p = p->fts_link ? p->fts_link : p->fts_parent;
        free_entry(done);
    }
    // This list hangs on the stream and not on fts_cur, so the loop above does not reach it.
    free_list(sp->fts_child);
    free(sp->fts_array);
    free(sp->fts_path);
    free(sp);
    return 0;
}
