// ftw and nftw: a recursive walk of a file tree that calls the program's
// function for every object, reading directories through the directory
// streams and examining objects with stat and lstat. The third argument of
// both bounds the directory streams the walk holds open at once; every
// object of the tree is visited however deep it lies.
#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_internal.h"

namespace {

using ftw_fn = int (*)(const char *, const struct stat *, int);
using nftw_fn = int (*)(const char *, const struct stat *, int, struct FTW *);

constexpr mode_t owner_read = 0x100;

int fail(int32 error)
{
    __set_errno(error);
    return -1;
}

// Keeps errno across the closing of a stream and the freeing of a buffer.
void close_quietly(DIR *dir, char *buffer)
{
    int32 saved = __get_errno();
    if (dir) closedir(dir);
    free(buffer);
    __set_errno(saved);
}

bool is_dot_or_dot_dot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The buffer for the entries' names: the path, then "/" unless the path is
// empty or ends in ':' or '/'. The prefix length in *prefix.
char *name_buffer(const char *path, size_t *prefix)
{
    size_t len = strlen(path);
    char *buffer = static_cast<char *>(malloc(len + 257));
    if (!buffer) {
        __set_errno(ENOMEM);
        return nullptr;
    }
    memcpy(buffer, path, len);
    if (len && path[len - 1] != ':' && path[len - 1] != '/') buffer[len++] = '/';
    buffer[len] = 0;
    *prefix = len;
    return buffer;
}

// A path of two characters or more that ends in exactly one "/" is walked
// without it: the copy in *copy (to free), or the path itself.
int trim_path(const char **path, char **copy)
{
    *copy = nullptr;
    size_t len = strlen(*path);
    if (len >= 2 && (*path)[len - 1] == '/' && (*path)[len - 2] != '/') {
        *copy = strdup(*path);
        if (!*copy) return fail(ENOMEM);
        (*copy)[len - 1] = 0;
        *path = *copy;
    }
    return 0;
}

// The status of the entry readdir gave last, from the directory scan, when
// it is what stat and lstat would find for `name`: a plain file reached
// through no link (a directory may be another volume's root, a link leads
// elsewhere). False when the entry has to be examined by its name.
bool entry_status(DIR *dir, const char *name, struct stat *st)
{
    const ExamineData *data;
    uint32 device;
    if (!kelto::files::scanned_entry(dir, &data, &device)) return false;
    if (data->type != FSO_TYPE_FILE || strcmp(data->name, name) != 0) return false;
    __examine_to_stat(device, data, st);
    return true;
}

void free_quietly(char *p)
{
    int32 saved = __get_errno();
    free(p);
    __set_errno(saved);
}

// The entries of one directory during the walk: read from its stream while
// the walk holds the stream open, and from memory once the stream had to be
// closed to keep within the bound of open streams (the rest of its names are
// taken first).
struct entries {
    DIR *dir = nullptr;
    int *open_count = nullptr;
    char *names = nullptr; // the names taken, each followed by a NUL
    size_t size = 0, at = 0;

    bool open(const char *path, int *count)
    {
        dir = kelto::files::open_stream_with_status(path);
        if (!dir) return false;
        open_count = count;
        ++*open_count;
        return true;
    }

    // The next name other than "." and "..", or NULL at the end. From the
    // stream, *scanned tells whether *known holds the entry's status.
    const char *next(struct stat *known, bool *scanned)
    {
        *scanned = false;
        if (!dir) {
            if (at >= size) return nullptr;
            const char *name = names + at;
            at += strlen(name) + 1;
            return name;
        }
        while (struct dirent *e = readdir(dir)) {
            if (is_dot_or_dot_dot(e->d_name)) continue;
            *scanned = entry_status(dir, e->d_name, known);
            return e->d_name;
        }
        return nullptr;
    }

    // Takes the names the stream has not given yet into memory and closes
    // the stream; `current`, the name given last, is kept where it is
    // copied to (its new place in *current). False with ENOMEM.
    bool detach(const char **current)
    {
        size_t room = 256;
        char *taken = static_cast<char *>(malloc(room));
        size_t used = 0;
        bool ok = taken != nullptr;
        auto add = [&](const char *name) {
            size_t n = strlen(name) + 1;
            if (used + n > room) {
                while (used + n > room) room *= 2;
                char *bigger = static_cast<char *>(realloc(taken, room));
                if (!bigger) return false;
                taken = bigger;
            }
            memcpy(taken + used, name, n);
            used += n;
            return true;
        };
        if (ok) ok = add(*current);
        while (ok) {
            struct dirent *e = readdir(dir);
            if (!e) break;
            if (!is_dot_or_dot_dot(e->d_name)) ok = add(e->d_name);
        }
        if (!ok) {
            free(taken);
            __set_errno(ENOMEM);
            return false;
        }
        close_quietly(dir, nullptr);
        dir = nullptr;
        --*open_count;
        names = taken;
        size = used;
        *current = names;
        at = strlen(names) + 1;
        return true;
    }

    // Before the walk goes down from this directory: its stream is closed
    // when no other may be opened.
    bool make_room(int allowed, const char **current)
    {
        if (!dir || *open_count < allowed) return true;
        return detach(current);
    }

    ~entries()
    {
        if (dir) {
            close_quietly(dir, nullptr);
            --*open_count;
        }
        free_quietly(names);
    }
};

// The directories a walk is inside, innermost first: a soft link that leads
// back to one of them is not entered again (nor reported), so that a cycle
// of links ends.
struct ancestor {
    dev_t dev;
    ino_t ino;
    const ancestor *up;

    static bool holds(const ancestor *a, const struct stat &st)
    {
        for (; a; a = a->up)
            if (a->dev == st.st_dev && a->ino == st.st_ino) return true;
        return false;
    }
};

// The number of streams a walk may hold open: at least one.
int streams_allowed(int limit)
{
    return limit < 1 ? 1 : limit;
}

struct ftw_walk {
    ftw_fn fn;
    int allowed;
    int open_count;
    const ancestor *inside;

    int walk(const char *path, int depth, const struct stat *known = nullptr)
    {
        __check_break(get_runtime_context());
        struct stat st;
        if (known) st = *known;
        else if (stat(path, &st) != 0) {
            // A root that cannot be examined is an error of the call itself.
            if (depth == 0) return -1;
            return fn(path, &st, FTW_NS);
        }
        if (S_ISREG(st.st_mode)) return fn(path, &st, FTW_F);
        if (!S_ISDIR(st.st_mode)) return 0;
        if (!(st.st_mode & owner_read)) return fn(path, &st, FTW_DNR);
        if (ancestor::holds(inside, st)) return 0;
        int result = fn(path, &st, FTW_D);
        if (result) return result;
        entries list;
        if (!list.open(path, &open_count)) return -1;
        ancestor here{st.st_dev, st.st_ino, inside};
        inside = &here;
        size_t prefix;
        char *buffer = name_buffer(path, &prefix);
        if (!buffer) {
            inside = here.up;
            return -1;
        }
        struct stat status;
        bool scanned;
        while (const char *name = list.next(&status, &scanned)) {
            if (!list.make_room(allowed, &name)) {
                result = -1;
                break;
            }
            strlcpy(buffer + prefix, name, 256);
            result = walk(buffer, depth + 1, scanned ? &status : nullptr);
            if (result) break;
        }
        inside = here.up;
        free_quietly(buffer);
        return result;
    }
};

struct nftw_walk {
    nftw_fn fn;
    int allowed;
    int flags;
    bool prune;
    int open_count;
    const ancestor *inside;

    int call(const char *path, const struct stat *st, int type, int base, int depth, int *quit)
    {
        struct FTW f = {0, base, depth};
        int result = fn(path, st, type, &f);
        if (quit) *quit = f.quit;
        return result;
    }

    // `access` names the object from the current directory: the whole path,
    // or with FTW_CHDIR below the root only the name in the directory the
    // walk has changed into.
    // `known` is the object's status from its directory's scan, when that
    // stands for what stat and lstat would find.
    int walk(const char *path, const char *access, int depth, int base,
             const struct stat *known = nullptr)
    {
        struct stat st;
        int type = -1;
        if (known) {
            st = *known;
        } else if (flags & FTW_PHYS) {
            if (lstat(access, &st) != 0) type = FTW_NS;
        } else if (stat(access, &st) != 0) {
            type = lstat(access, &st) == 0 ? FTW_SLN : FTW_NS;
        }
        // A root that cannot be examined is an error of the call itself.
        if (type == FTW_NS && depth == 0) return -1;
        if (type < 0) {
            if (S_ISLNK(st.st_mode)) type = FTW_SL;
            else if (S_ISREG(st.st_mode)) type = FTW_F;
            else if (S_ISDIR(st.st_mode) && !(st.st_mode & owner_read)) type = FTW_DNR;
            else if (!S_ISDIR(st.st_mode)) return 0;
        }
        if (type >= 0) return call(path, &st, type, base, depth, nullptr);
        if (!(flags & FTW_PHYS) && ancestor::holds(inside, st)) return 0;

        if (!(flags & FTW_DEPTH)) {
            int quit = 0;
            int result = call(path, &st, FTW_D, base, depth, &quit);
            if (quit) {
                if (quit == 2) prune = true;
                return result;
            }
            if (result) return result;
        }
        char *saved_cwd = nullptr;
        char *buffer = nullptr;
        int result = 0;
        ancestor here{st.st_dev, st.st_ino, inside};
        {
            entries list;
            if (!list.open(access, &open_count)) return -1;
            if (flags & FTW_CHDIR) {
                size_t size = strlen(path) + 255;
                saved_cwd = static_cast<char *>(malloc(size));
                if (!saved_cwd) return fail(ENOMEM);
                if (!getcwd(saved_cwd, size) || chdir(access) != 0) {
                    free_quietly(saved_cwd);
                    return -1;
                }
            }
            inside = &here;
            size_t prefix;
            buffer = name_buffer(path, &prefix);
            if (!buffer) {
                result = -1;
            } else {
                struct stat known;
                bool scanned;
                while (const char *name = list.next(&known, &scanned)) {
                    __check_break(get_runtime_context());
                    if (!list.make_room(allowed, &name)) {
                        result = -1;
                        break;
                    }
                    strlcpy(buffer + prefix, name, 256);
                    const char *child = (flags & FTW_CHDIR) ? buffer + prefix : buffer;
                    result = walk(buffer, child, depth + 1, static_cast<int>(prefix),
                                  scanned ? &known : nullptr);
                    if (result) break;
                    if (prune) {
                        prune = false;
                        break;
                    }
                }
            }
        }
        inside = here.up;
        const bool listed = buffer != nullptr;
        free_quietly(buffer);
        if (listed && result == 0 && (flags & FTW_DEPTH)) {
            // The current directory is still the one listed: the callback
            // sees the directory from its parent, as it saw the others.
            if (flags & FTW_CHDIR) chdir(saved_cwd);
            int quit = 0;
            result = call(path, &st, FTW_DP, base, depth, &quit);
            if (quit == 2) prune = true;
        }
        if (saved_cwd) {
            int32 saved = __get_errno();
            chdir(saved_cwd);
            __set_errno(saved);
            free(saved_cwd);
        }
        return result;
    }
};

} // namespace

extern "C" int ftw(const char *path, ftw_fn fn, int depth)
{
    if (!path || !fn) return fail(EFAULT);
    if (depth < 0) return fail(EINVAL);
    char *copy;
    if (trim_path(&path, &copy) != 0) return -1;
    ftw_walk w{fn, streams_allowed(depth), 0, nullptr};
    int result = w.walk(path, 0);
    free_quietly(copy);
    return result;
}

extern "C" int nftw(const char *path, nftw_fn fn, int depth, int flags)
{
    if (!path || !fn) return fail(EFAULT);
    if (depth < 0 || flags > 15 || flags < 0) return fail(EINVAL);
    char *copy;
    if (trim_path(&path, &copy) != 0) return -1;
    int base = 0;
    size_t len = strlen(path);
    for (size_t i = 0; i + 1 < len; i++)
        if (path[i] == '/' || path[i] == ':') base = static_cast<int>(i + 1);
    __check_break(get_runtime_context());
    nftw_walk w{fn, streams_allowed(depth), flags, false, 0, nullptr};
    int result = w.walk(path, path, 0, base);
    free_quietly(copy);
    return result;
}
