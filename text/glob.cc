// glob and globfree: the path names that match a shell wildcard pattern,
// with brace alternatives, tilde expansion, marked directories, appending,
// reserved slots, a size limit and sorted results. The pattern is compiled
// into units (literal bytes and marks that no byte can be confused with)
// and matched segment by segment against the entries of each directory.
#include <dirent.h>
#include <errno.h>
#include <glob.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../ground/ground.h"
#include "glob_match.h"


namespace {

using namespace kelto::text::glob_units;

// Expands one shell pattern into the list of existing paths it matches. A call turns the pattern
// bytes into units, splits brace alternatives into whole patterns by recursion, and sends each
// resulting pattern through tilde expansion and compilation. Two mutually recursive methods then
// walk the file system: one copies literal segments into a shared path buffer, the other scans a
// directory for a segment holding marks. Matches go straight into the caller's glob_t, so paths
// gathered before an error stay in it and still have to be released with globfree.
constexpr int max_units = 1024;
constexpr int max_path = 1024;

size_t unit_len(const unit *u)
{
    size_t n = 0;
    while (u[n] != eos) n++;
    return n;
}

// True for an unescaped byte. An escaped one carries the quoted bit and compares unequal, which is
// how `\*`, `\{` or `\~` lose their special meaning in every test made through here.
bool is_char(unit u, char c)
{
    return u == static_cast<unit>(static_cast<unsigned char>(c));
}

// Relies on the marks having consecutive values from m_all to m_end. Plain bytes lie below that
// range and quoted bytes above it.
bool is_mark(unit u)
{
    return u >= m_all && u <= m_end;
}

unit byte_of(unit u)
{
    return u & 0xFF;
}

// The state of one glob call, shared by its brace alternatives. It is allocated with malloc and
// zeroed, so member initialisers do not run and zero has to be a valid start for each field.
struct globber {
    glob_t *g;
    int flags;
    // Bytes of the paths added by this call, over every brace alternative:
    // GLOB_LIMIT bounds the whole result.
    size_t total;
    // The path being built. The walk treats the bytes before its `end` pointer as settled and
    // overwrites what follows. At most max_path bytes are stored before the terminating zero.
    char path[max_path + 2];

    // ---------------------------------------------------------------- add
    int add(const char *p)
    {
        // Reserved slots sit in front of the paths, so path i is at index offs + i. The two extra
        // slots hold the new path and the closing null: with 3 paths and 2 reserved slots, 7 are
        // requested.
        int offs = (g->gl_flags & GLOB_DOOFFS) ? g->gl_offs : 0;
        size_t slots = static_cast<size_t>(g->gl_pathc) + offs + 2;
        char **v;
        if (!g->gl_pathv) {
            v = static_cast<char **>(malloc(slots * sizeof *v));
            if (!v) return GLOB_NOSPACE;
            for (int i = 0; i < offs; i++) v[i] = nullptr;
        } else {
            v = static_cast<char **>(realloc(g->gl_pathv, slots * sizeof *v));
            if (!v) return GLOB_NOSPACE;
        }
        // Stored before the string is copied, because realloc may have released the old vector. If
        // the copy then fails, the vector is still valid and gets its closing null below.
        g->gl_pathv = v;
        size_t len = strlen(p) + 1;
        char *copy = static_cast<char *>(malloc(len));
        if (copy) {
            memcpy(copy, p, len);
            v[offs + g->gl_pathc++] = copy;
            total += len;
        }
        v[offs + g->gl_pathc] = nullptr;
        // The vector's own size counts towards the limit along with the strings. The path just
        // added stays in the list when the limit is reached, and errno is 0 in that case.
        if ((flags & GLOB_LIMIT) && slots * sizeof *v + total >= 4096) {
            __set_errno(0);
            return GLOB_NOSPACE;
        }
        return copy ? 0 : GLOB_NOSPACE;
    }

    // ----------------------------------------------------------- directory
    void *open_dir(const char *name)
    {
        // The current directory is "." (for opendir outside Unix path mode
        // the AmigaDOS name "").
        if (flags & GLOB_ALTDIRFUNC) return g->gl_opendir(*name ? name : ".");
        if (!*name && get_runtime_context()->unix_paths) name = ".";
        return opendir(name);
    }
    struct dirent *read_dir(void *d)
    {
        if (flags & GLOB_ALTDIRFUNC) return g->gl_readdir(d);
        return readdir(static_cast<DIR *>(d));
    }
    void close_dir(void *d)
    {
        if (flags & GLOB_ALTDIRFUNC) g->gl_closedir(d);
        else closedir(static_cast<DIR *>(d));
    }
    int do_lstat(const char *name, struct stat *st)
    {
        if (flags & GLOB_ALTDIRFUNC) return g->gl_lstat(name, st);
        return lstat(name, st);
    }
    int do_stat(const char *name, struct stat *st)
    {
        if (flags & GLOB_ALTDIRFUNC) return g->gl_stat(name, st);
        return stat(name, st);
    }

    // ---------------------------------------------------------------- walk
    int glob2(char *end, const unit *pat)
    {
        for (;;) {
            if (*pat == eos) {
                *end = 0;
                struct stat st;
                // Literal segments were copied unchecked, so this is where their existence is
                // established. lstat lets a dangling symbolic link count as a match; a failure
                // means no match here, not an error.
                if (do_lstat(path, &st) != 0) return 0;
                if ((flags & GLOB_MARK) && end > path && end[-1] != '/') {
                    struct stat target;
                    // A link to a directory is marked as well, which takes a second look through
                    // stat because lstat describes the link itself.
                    if (S_ISDIR(st.st_mode) ||
                        (S_ISLNK(st.st_mode) && do_stat(path, &target) == 0 && S_ISDIR(target.st_mode))) {
                        if (end - path >= max_path) return GLOB_ABORTED;
                        *end++ = '/';
                        *end = 0;
                    }
                }
                // Counts paths found by this call, whereas gl_pathc also includes appended-to
                // paths and a pattern returned as text under GLOB_NOCHECK.
                g->gl_matchc++;
                return add(path);
            }
            // The next segment, up to '/' or the end.
            char *q = end;
            const unit *p = pat;
            bool magic = false;
            while (*p != eos && !is_char(*p, '/')) {
                if (is_mark(*p)) magic = true;
                if (q - path >= max_path) return GLOB_ABORTED;
                *q++ = static_cast<char>(byte_of(*p++));
            }
            if (!magic) {
                // Repeated slashes are kept as written, so `a//b` yields `a//b`.
                while (is_char(*p, '/')) {
                    if (q - path >= max_path) return GLOB_ABORTED;
                    *q++ = '/';
                    p++;
                }
                end = q;
                pat = p;
                continue;
            }
            // `end` is passed unchanged: the bytes the loop wrote for this segment are scratch,
            // and glob3 cuts the path back before opening the directory.
            return glob3(end, pat, p);
        }
    }

    // Matches [seg, rest) against the entries of the directory named by path, and resumes glob2 at
    // `rest` for those that fit. The directory stays open during that recursion, so a pattern with
    // several wildcard segments holds one open per level.
    int glob3(char *end, const unit *seg, const unit *rest)
    {
        *end = 0;
        __set_errno(0);
        void *dir = open_dir(path);
        if (!dir) {
            // A directory that cannot be opened is skipped, unless the callback returns nonzero or
            // GLOB_ERR is set.
            if (g->gl_errfunc && g->gl_errfunc(path[0] ? path : ".", __get_errno()))
                return GLOB_ABORTED;
            if (flags & GLOB_ERR) return GLOB_ABORTED;
            return 0;
        }
        int err = 0;
        bool read_failed = false;
        for (;;) {
            // errno tells a failing read from the end; the walk below may
            // set it for its own reasons.
            __set_errno(0);
            struct dirent *e = read_dir(dir);
            if (!e) {
                read_failed = __get_errno() != 0;
                break;
            }
            // A hidden name needs a literal period first in the segment. `.*` can find `.profile`,
            // while `*`, `?` and `[.]*` cannot, since their first unit is a mark.
            if (e->d_name[0] == '.' && !is_char(*seg, '.')) continue;
            size_t len = strlen(e->d_name);
            // Names that would overflow the path buffer are passed over, or end the scan under
            // GLOB_ERR.
            if (static_cast<size_t>(end - path) + len > max_path) {
                if (flags & GLOB_ERR) {
                    err = GLOB_ABORTED;
                    break;
                }
                continue;
            }
            memcpy(end, e->d_name, len + 1);
            if (!match_segment(reinterpret_cast<const unsigned char *>(e->d_name), seg, rest)) {
                *end = 0;
                continue;
            }
            // An error leaves the loop instead of returning, so that the directory is still
            // closed.
            err = glob2(end + len, rest);
            if (err) break;
        }
        close_dir(dir);
        *end = 0;
        if (err) return err;
        if (read_failed) {
            if (g->gl_errfunc && g->gl_errfunc(path[0] ? path : ".", __get_errno()))
                return GLOB_ABORTED;
            if (flags & GLOB_ERR) return GLOB_ABORTED;
        }
        return 0;
    }

    // ------------------------------------------------------------- compile
    // Tilde expansion into `out`; false when the result is too long.
    bool tilde(const unit *pat, unit *out)
    {
        // An escaped tilde carries the quoted bit and is copied through unchanged.
        if (!(flags & GLOB_TILDE) || !is_char(pat[0], '~')) {
            memcpy(out, pat, (unit_len(pat) + 1) * sizeof(unit));
            return true;
        }
        char user[max_units + 1];
        const unit *p = pat + 1;
        size_t n = 0;
        while (*p != eos && !is_char(*p, '/')) {
            if (n >= max_units) return false;
            user[n++] = static_cast<char>(byte_of(*p++));
        }
        user[n] = 0;
        const char *home = nullptr;
        if (n == 0) {
            home = getenv("HOME");
            if (!home) {
                struct passwd *pw = getpwuid(getuid());
                if (pw) home = pw->pw_dir;
            }
        } else {
            struct passwd *pw = getpwnam(user);
            if (pw) home = pw->pw_dir;
        }
        // With no home directory known, as for an unknown user name, the pattern is kept with its
        // tilde and matched literally.
        if (!home) {
            memcpy(out, pat, (unit_len(pat) + 1) * sizeof(unit));
            return true;
        }
        // `p` is at the slash or the end, so `~/x` with a home of `/u/a` becomes `/u/a/x`. The sum
        // is checked first because `out` holds max_units units and the end.
        size_t h = strlen(home), r = unit_len(p);
        if (h + r > max_units) return false;
        for (size_t i = 0; i < h; i++) out[i] = static_cast<unsigned char>(home[i]);
        memcpy(out + h, p, (r + 1) * sizeof(unit));
        return true;
    }

    // Replaces wildcard bytes with marks and strips the quoted bit from the rest. No input unit
    // yields more than one output unit. The quoted bit can go because a literal `*` is now a plain
    // byte, distinct from m_all.
    void compile(const unit *p, unit *out)
    {
        while (*p != eos) {
            unit c = *p++;
            if (is_char(c, '*')) {
                g->gl_flags |= GLOB_MAGCHAR;
                // Adjacent stars collapse into one mark. The test against compiled_start keeps
                // out[-1] from reading in front of the array.
                if (out == compiled_start || out[-1] != m_all) *out++ = m_all;
            } else if (is_char(c, '?')) {
                g->gl_flags |= GLOB_MAGCHAR;
                *out++ = m_one;
            } else if (is_char(c, '[')) {
                // Looks for the closing bracket after at least one element, so a `]` in first
                // place is an ordinary member: `[]a]` is the set of `]` and `a`. Without a closing
                // bracket the `[` is a literal.
                const unit *q = p;
                if (is_char(*q, '!')) q++;
                bool closed = false;
                if (*q != eos)
                    for (const unit *r = q + 1; *r != eos; r++)
                        if (is_char(*r, ']')) {
                            closed = true;
                            break;
                        }
                if (!closed) {
                    *out++ = '[';
                    continue;
                }
                g->gl_flags |= GLOB_MAGCHAR;
                *out++ = m_set;
                if (is_char(*p, '!')) {
                    *out++ = m_not;
                    p++;
                }
                // The body runs before the test, which takes a leading `]` as an element. `[a-c]`
                // becomes m_set, a, m_range, c, m_end; a `-` just before the closing bracket stays
                // a literal.
                do {
                    unit e = *p++;
                    *out++ = byte_of(e);
                    if (is_char(*p, '-') && p[1] != eos && !is_char(p[1], ']')) {
                        *out++ = m_range;
                        *out++ = byte_of(p[1]);
                        p += 2;
                    }
                } while (!is_char(*p, ']'));
                p++;
                *out++ = m_end;
            } else {
                *out++ = byte_of(c);
            }
        }
        *out = eos;
    }

    static int compare(const void *a, const void *b)
    {
        return strcoll(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
    }

    // Start of the array being compiled; glob0 sets it before each compile.
    unit *compiled_start = nullptr;

    // Runs one brace-free pattern, or one whose braces are taken literally, and adds its paths.
    int glob0(const unit *pat)
    {
        unit expanded[max_units + 1], compiled[3 * max_units + 1];
        int before = g->gl_pathc;
        if (!tilde(pat, expanded)) return GLOB_ABORTED;
        compiled_start = compiled;
        compile(expanded, compiled);
        int err = 0;
        // An empty pattern skips the walk and goes on to the no-match handling.
        if (compiled[0] != eos) {
            path[0] = 0;
            err = glob2(path, compiled);
        }
        if (g->gl_pathc > before) {
            if (!(flags & GLOB_NOSORT)) {
                int offs = (g->gl_flags & GLOB_DOOFFS) ? g->gl_offs : 0;
                // Sorts the paths of this pattern alone. Appended-to paths keep their place, and
                // brace alternatives stay in pattern order: `{b,a}*` lists the b names before the
                // a names.
                qsort(g->gl_pathv + offs + before, g->gl_pathc - before, sizeof(char *), compare);
            }
            return err;
        }
        if (err) return err;
        if ((flags & GLOB_NOCHECK) || ((flags & GLOB_NOMAGIC) && !(g->gl_flags & GLOB_MAGCHAR))) {
            // The text comes from `pat`, before tilde expansion but with escapes removed: `~/a\*`
            // comes back as `~/a*`.
            size_t n = unit_len(pat);
            char text[max_units + 1];
            for (size_t i = 0; i < n; i++) text[i] = static_cast<char>(byte_of(pat[i]));
            text[n] = 0;
            return add(text);
        }
        return GLOB_NOMATCH;
    }

    // -------------------------------------------------------------- braces
    static bool is_empty_braces(const unit *p)
    {
        // A pattern that is just `{}` is left as literal text.
        return is_char(p[0], '{') && is_char(p[1], '}') && p[2] == eos;
    }

    // Expands the leftmost unescaped brace, and ends up in glob0 once none is left. The recursion
    // ends because braces removes the pair it was given from the pattern it passes back.
    int expand(const unit *pat)
    {
        if (!is_empty_braces(pat))
            for (const unit *p = pat; *p != eos; p++)
                if (is_char(*p, '{')) return braces(pat, p);
        return glob0(pat);
    }

    // Past a [...] group starting at p, or p itself when it has no ']'.
    static const unit *skip_set(const unit *p)
    {
        for (const unit *q = p + 1; *q != eos; q++)
            if (is_char(*q, ']')) return q;
        return p;
    }

    // `a{b,c{d,e}}f` first gives `abf`, then `ac{d,e}f`, whose inner pair is expanded on the next
    // level into `acdf` and `acef`.
    int braces(const unit *pat, const unit *open)
    {
        // The matching '}'.
        const unit *close = nullptr;
        int depth = 0;
        for (const unit *p = open + 1; *p != eos; p++) {
            // Braces and commas inside a bracket group are members of the set: `{[,],b}` has the
            // two alternatives `[,]` and `b`.
            if (is_char(*p, '[')) p = skip_set(p);
            else if (is_char(*p, '{')) depth++;
            else if (is_char(*p, '}')) {
                if (depth == 0) {
                    close = p;
                    break;
                }
                depth--;
            }
        }
        // An opening brace without a partner makes the whole pattern go through as it stands.
        if (!close) return glob0(pat);
        size_t prefix = open - pat;
        const unit *rest = close + 1;
        size_t rest_len = unit_len(rest);
        const unit *alt = open + 1;
        depth = 0;
        // Includes `close` itself, which ends the last alternative as a comma ends the others.
        // Commas at a greater depth are left for the recursive call.
        for (const unit *p = open + 1; p <= close; p++) {
            if (p < close) {
                if (is_char(*p, '[')) {
                    p = skip_set(p);
                    continue;
                }
                if (is_char(*p, '{')) depth++;
                else if (is_char(*p, '}')) depth--;
                if (!(is_char(*p, ',') && depth == 0)) continue;
            }
            // One alternative: prefix + alt..p + rest.
            unit buf[max_units + 1];
            size_t alen = p - alt;
            if (prefix + alen + rest_len <= max_units) {
                memcpy(buf, pat, prefix * sizeof(unit));
                memcpy(buf + prefix, alt, alen * sizeof(unit));
                memcpy(buf + prefix + alen, rest, (rest_len + 1) * sizeof(unit));
                // An alternative that finds nothing leaves the others to
                // run; one that fails (over the limit, out of memory, a
                // directory error under GLOB_ERR) ends the expansion.
                int r = expand(buf);
                if (r != 0 && r != GLOB_NOMATCH) return r;
            }
            alt = p + 1;
        }
        return 0;
    }
};

} // namespace

extern "C" int glob(const char *pattern, int flags, int (*errfunc)(const char *, int), glob_t *g)
{
    if (!g) return GLOB_ABORTED;
    // Without GLOB_APPEND the old contents of g are ignored, not freed, so it may be
    // uninitialised. With it, g must hold the result of an earlier call.
    if (!(flags & GLOB_APPEND)) {
        g->gl_pathc = 0;
        g->gl_pathv = nullptr;
        if (!(flags & GLOB_DOOFFS)) g->gl_offs = 0;
    }
    g->gl_errfunc = errfunc;
    // GLOB_MAGCHAR is an output, set by compile when it meets a wildcard. The other flags are kept
    // because globfree reads GLOB_DOOFFS from here; an appending call must therefore pass that
    // flag just as the first call did.
    g->gl_flags = flags & ~GLOB_MAGCHAR;
    g->gl_matchc = 0;
    if (!pattern) return GLOB_NOMATCH;
    // The pattern as units, escapes applied: an escaped byte is quoted so
    // that it stays a literal.
    unit units[max_units + 1];
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(pattern); *p && n < max_units;) {
        if (*p == '\\' && !(flags & GLOB_NOESCAPE)) {
            if (p[1] == 0) {
                // A backslash at the very end stands for itself.
                units[n++] = '\\' | quoted;
                p++;
                continue;
            }
            units[n++] = p[1] | quoted;
            p += 2;
            continue;
        }
        units[n++] = *p++;
    }
    units[n] = eos;
    auto *work = static_cast<globber *>(malloc(sizeof(globber)));
    if (!work) return GLOB_NOSPACE;
    memset(work, 0, sizeof *work);
    work->g = g;
    work->flags = flags;
    int result = (flags & GLOB_BRACE) ? work->expand(units) : work->glob0(units);
    free(work);
    return result;
}

extern "C" void globfree(glob_t *g)
{
    if (!g || !g->gl_pathv) return;
    int offs = (g->gl_flags & GLOB_DOOFFS) ? g->gl_offs : 0;
    // Skips the reserved slots, whose contents are not freed here. Clearing the fields afterwards
    // makes a second call on the same g return at once.
    for (int i = 0; i < g->gl_pathc; i++) free(g->gl_pathv[offs + i]);
    free(g->gl_pathv);
    g->gl_pathv = nullptr;
    g->gl_pathc = 0;
}
