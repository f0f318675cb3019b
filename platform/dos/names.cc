// Names in the system's syntax ("Volume:dir/file", "/" for the parent, ":"
// for the root of the current volume) mapped onto host directories, with
// volumes, assigns and a case-insensitive lookup of every component.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <ctime>
#include <filesystem>

#include "dos_internal.h"
#include "libs/libs.h"

namespace plat {
namespace {

// A volume name paired with the host directory it stands for. The root carries no trailing '/'
// unless it is "/" itself; volume_root_of() and is_volume_root() compare it byte for byte, so a
// root stored unnormalised would not be recognised.
struct Volume {
    std::string name;
    std::string root;
};

// A name standing for one or more directories. It is in one of two states: `hosts` filled and
// `deferred` empty, or `deferred` set and `hosts` empty. device_dirs() tells them apart by
// `deferred` alone, so code that sets one must clear the other.
struct Assign {
    std::string name;
    std::vector<std::string> hosts; // directories, tried in order
    std::string deferred;           // a path in the system's syntax, resolved on use
};

// Guards `assigns`, `sys_root` and `private_temp`. It is not recursive: a function that holds it
// must not call current_dir_path(), temp_dir() or device_dirs(), which take it themselves.
std::mutex names_lock;
std::vector<Volume> volumes;
std::vector<Assign> assigns;
std::string sys_root;
std::string private_temp;

bool equal_nocase(const std::string &a, const std::string &b)
{
    return compare_nocase(a.c_str(), b.c_str()) == 0;
}

std::string join(const std::string &dir, const std::string &name)
{
    // The host root already ends in '/', so "/" and "a" give "/a" and not "//a", which would fail
    // the textual comparisons with volume roots.
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

bool is_dir(const std::string &path)
{
    // host_stat follows links, so a link to a directory counts as a directory here.
    struct stat st;
    return host_stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    // host_lstat looks at the entry itself, so a link whose target is gone still exists.
    struct stat st;
    return host_lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `name` names: an exact match first, else one that
// differs only in case, else `name` itself (a new object keeps its case).
std::string find_entry(const std::string &dir, const std::string &name, bool &found,
                       bool exact_checked = false)
{
    found = true;
    // `exact_checked` lets walk() skip this look, which it has just made itself. The exact match
    // has to come first: with both "Readme" and "README" present, the scan below would return
    // whichever the host lists first.
    if (!exact_checked && exists(join(dir, name))) return name;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            if (compare_nocase(e->d_name, name.c_str()) == 0) {
                std::string entry = e->d_name;
                closedir(d);
                return entry;
            }
        }
        closedir(d);
    }
    // Reached when nothing matches and also when the directory cannot be opened; the two are not
    // told apart.
    found = false;
    return name;
}

std::string find_entry(const std::string &dir, const std::string &name)
{
    bool found;
    return find_entry(dir, name, found);
}

// A host path's parent, in place ("/" stays).
void to_parent(std::string &path)
{
    // "/a/b" becomes "/a", and "/a" becomes "/". At least one byte is kept, so `path` must not be
    // empty.
    std::size_t slash = path.rfind('/');
    path.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
}

// Whether the component at `at` of `length` bytes is "." or "..", which are
// no names.
bool is_dot_name(std::string_view rest, std::size_t at, std::size_t length)
{
    // The length test comes first, so rest[at + 1] is read only for a component of two bytes.
    // Names such as "..." or ".x" are ordinary.
    return (length == 1 && rest[at] == '.') ||
           (length == 2 && rest[at] == '.' && rest[at + 1] == '.');
}

// Walks `rest` (the part after the volume) from the host directory `base`.
bool walk(std::string_view base, std::string_view rest, bool existing, std::string &out,
          int32 &error, struct stat *last_st = nullptr, bool *have_last_st = nullptr)
{
    // Cleared before any return, so a true value means that `last_st` was filled by this call. It
    // stays false when the name ends in a parent step or has no components; the caller must then
    // ask the host itself.
    if (have_last_st) *have_last_st = false;
    // The components as (start, length) in rest; a trailing '/' after a
    // name adds no parent step.
    struct piece {
        std::size_t at, length;
    };
    // Up to 32 components are kept in place; a deeper name goes to the heap.
    piece local[32];
    std::vector<piece> more;
    std::size_t count = 0;
    // On the 33rd component the first 32 are copied to `more`, so that the whole list is
    // contiguous in one place. Up to 32, only `local` is valid.
    auto add = [&](piece p) {
        if (count < 32) local[count] = p;
        else {
            if (more.empty()) more.assign(local, local + 32);
            more.push_back(p);
        }
        count++;
    };
    // An empty `rest` gives no components and so names `base` itself.
    if (!rest.empty()) {
        std::size_t start = 0;
        for (;;) {
            std::size_t slash = rest.find('/', start);
            std::size_t end = slash == std::string_view::npos ? rest.size() : slash;
            add({start, end - start});
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        // Splitting at each '/' leaves an empty last piece after a trailing one. "dir/" gives
        // "dir" and "", and the "" is dropped. "/" gives two empty pieces and keeps one, a single
        // parent step. "dir//" keeps "dir" and one "", the parent of "dir".
        if (count > 1 && (count <= 32 ? local[count - 1] : more.back()).length == 0) {
            count--;
            // Keeps `more` in step with `count`. Dropping from 33 to 32 switches the list back to
            // `local`, which still holds the first 32 pieces.
            if (count >= 32) more.pop_back();
        }
    }
    struct piece_list {
        const piece *first;
        std::size_t n;
        const piece *begin() const { return first; }
        const piece *end() const { return first + n; }
        std::size_t size() const { return n; }
        const piece &operator[](std::size_t i) const { return first[i]; }
    } pieces{count <= 32 ? local : more.data(), count};
    // The path is built in `out` itself, so that a caller that hands in a
    // string with room (a reused record's) allocates nothing; on failure
    // `out` holds no name of meaning.
    std::string &path = out;
    // Room for the base, a separator and the rest. As this may move the string's storage, neither
    // `base` nor `rest` may view the characters of `out`.
    path.reserve(base.size() + rest.size() + 2);
    path.assign(base.data(), base.size());
    // The usual name is spelt as the host spells it: when the whole name
    // exists as written, one look at it stands for the look at each of its
    // components (every one of them is then a directory, or a link to one,
    // and the exact spelling wins at every level). Parent steps after a
    // name ask that name to exist first, so such names take the long way.
    {
        bool fast = true, named = false;
        for (const piece &p : pieces) {
            if (p.length == 0) {
                // A parent step above a volume's root is an error; the long way reports it, so
                // this pass only gives up. Leading parent steps below the root are taken here:
                // from "/v/a/b", "/c" becomes "/v/a/c".
                if (named || is_volume_root(path)) {
                    fast = false;
                    break;
                }
                to_parent(path);
                continue;
            }
            if (is_dot_name(rest, p.at, p.length)) {
                fast = false;
                break;
            }
            named = true;
            if (path != "/") path += '/';
            path.append(rest.data() + p.at, p.length);
        }
        struct stat st;
        // `named` is required because a path made only of parent steps has no component whose
        // status could be handed back. A failed look is no error yet: the name may differ in case
        // or be a new object.
        if (fast && named && host_lstat(path.c_str(), &st) == 0) {
            if (last_st) {
                *last_st = st;
                if (have_last_st) *have_last_st = true;
            }
            return true;
        }
        // The attempt left its own text in `path`; the long way has to start from the base again.
        path.assign(base.data(), base.size());
    }
    for (std::size_t i = 0; i < pieces.size(); i++) {
        const piece &p = pieces[i];
        const bool last = i + 1 == pieces.size();
        if (p.length == 0) { // "/": the parent
            // Checked before to_parent(), which would otherwise step out of the volume into the
            // host directory that contains it.
            if (is_volume_root(path)) {
                error = ERROR_OBJECT_NOT_FOUND;
                return false;
            }
            to_parent(path);
            continue;
        }
        if (is_dot_name(rest, p.at, p.length)) {
            error = ERROR_INVALID_COMPONENT_NAME;
            return false;
        }
        // `mark` is where the directory's part ends and `name_at` where the component starts. They
        // differ by the separator, except below "/", where both are 1. The case-insensitive search
        // needs the first, the replacement of the spelling the second.
        std::size_t mark = path.size();
        if (path != "/") path += '/';
        std::size_t name_at = path.size();
        path.append(rest.data() + p.at, p.length);
        struct stat st;
        bool found = host_lstat(path.c_str(), &st) == 0;
        if (!found) {
            // The name in another case: the directory's own spelling.
            std::string entry =
                find_entry(mark == 1 ? std::string("/") : path.substr(0, mark),
                           std::string(rest.substr(p.at, p.length)), found, true);
            if (found) {
                // Only the component is replaced. A match that ignores case has the same length,
                // so the reserved room still suffices.
                path.resize(name_at);
                path += entry;
                // `st` must describe the entry under its real spelling, and the entry may have
                // gone since the scan, so `found` is decided anew.
                found = host_lstat(path.c_str(), &st) == 0;
            }
        }
        // Anything followed by another component, even a parent step, has to be a directory or a
        // link to one. For "file//", an existing plain file gives ERROR_OBJECT_WRONG_TYPE; if it
        // is absent, the error is ERROR_DIR_NOT_FOUND.
        if (!last) {
            bool directory =
                found && (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && is_dir(path)));
            if (!directory) {
                error = found ? ERROR_OBJECT_WRONG_TYPE : ERROR_DIR_NOT_FOUND;
                return false;
            }
        } else if (!found) {
            // When `existing` is false, a missing last component is accepted and `out` keeps the
            // spelling that was asked for.
            if (existing) {
                error = ERROR_OBJECT_NOT_FOUND;
                return false;
            }
        } else if (last_st) {
            *last_st = st;
            if (have_last_st) *have_last_st = true;
        }
    }
    // A new object needs a directory to be made in. `base` itself is exempt, as no component was
    // looked up for it.
    if (!existing && !is_dir(host_parent(path)) && path != base) {
        error = ERROR_DIR_NOT_FOUND;
        return false;
    }
    return true;
}

// The volumes are set once at boot, before any task runs, and never change:
// they are read without the names' lock.
std::string volume_root_of(const std::string &host)
{
    const std::string *best = nullptr;
    for (const Volume &v : volumes) {
        const std::size_t n = v.root.size();
        // The longest root wins: with roots "/s" and "/s/RAM", the path "/s/RAM/x" belongs to the
        // second. A root of "/" is skipped because it is the fallback below.
        if (n <= 1 || (best && n <= best->size())) continue;
        // The root must end at a component boundary, so "/sys" does not claim "/system/x".
        if (host.size() >= n && host.compare(0, n, v.root) == 0 &&
            (host.size() == n || host[n] == '/'))
            best = &v.root;
    }
    return best ? *best : std::string("/");
}

// Declared ahead because deferred_dirs() and device_dirs() call each other: a deferred assign may
// point into another one.
bool device_dirs(const std::string &dev, std::vector<std::string> &dirs, int depth);

bool deferred_dirs(const std::string &path, std::vector<std::string> &dirs, int depth)
{
    std::size_t colon = path.find(':');
    // The depth limit ends a loop of deferred assigns. One that refers to itself would otherwise
    // recurse without end; here it fails once `depth` reaches 9. A path without a device part
    // cannot be resolved and fails too.
    if (colon == std::string::npos || depth > 8) return false;
    std::vector<std::string> bases;
    if (!device_dirs(path.substr(0, colon), bases, depth + 1)) return false;
    for (const std::string &b : bases) {
        std::string out;
        int32 err;
        // Bases in which the path is missing or is no directory are passed over, so one usable
        // directory is enough for success.
        if (walk(b, path.substr(colon + 1), true, out, err) && is_dir(out)) dirs.push_back(out);
    }
    return !dirs.empty();
}

// The host directories a device name (volume or assign) stands for.
bool device_dirs(const std::string &dev, std::vector<std::string> &dirs, int depth)
{
    // PROGDIR and CURRDIR depend on the running process and are tested before the tables, so an
    // assign of the same name does not hide them.
    if (equal_nocase(dev, "PROGDIR")) {
        ProcessState *ps = current_pstate();
        LockRec *l = ps ? lock_of(ps->program_dir) : nullptr;
        if (!l) return false;
        dirs.push_back(l->host_path);
        return true;
    }
    if (equal_nocase(dev, "CURRDIR")) {
        // Must stay outside the locked block below: current_dir_path() may take `names_lock`
        // itself.
        dirs.push_back(current_dir_path());
        return true;
    }
    // The deferred path is copied out under the lock and resolved after its release, since
    // resolving it comes back into this function and locks again.
    std::string deferred;
    {
        std::lock_guard<std::mutex> g(names_lock);
        for (const Volume &v : volumes) {
            if (equal_nocase(v.name, dev)) {
                dirs.push_back(v.root);
                return true;
            }
        }
        for (const Assign &a : assigns) {
            if (equal_nocase(a.name, dev)) {
                if (a.deferred.empty()) {
                    // This replaces the contents of `dirs` where the other branches append, so
                    // callers should pass an empty list.
                    dirs = a.hosts;
                    return !dirs.empty();
                }
                deferred = a.deferred;
                break;
            }
        }
    }
    if (!deferred.empty()) return deferred_dirs(deferred, dirs, depth);
    return false;
}

std::string find_dir_nocase(const std::string &parent, const std::string &name)
{
    return join(parent, find_entry(parent, name));
}

} // namespace

int compare_nocase(const char *a, const char *b)
{
    for (;; a++, b++) {
        // Bytes are compared unsigned, so accented letters sort after the ASCII ones whatever the
        // host's `char` is. The result is -1, 0 or 1.
        unsigned char ca = static_cast<unsigned char>(fold_char(*a));
        unsigned char cb = static_cast<unsigned char>(fold_char(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

char fold_char(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // Upper and lower case lie 32 apart in both ranges, which follow Latin-1: 'A' (65) becomes 'a'
    // (97) and 0xC4 becomes 0xE4. 0xD7 is the multiplication sign and has no other case. Bytes are
    // folded singly, with no regard to the host's locale.
    if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
    return c;
}

// Whether a host path needs normalising: "//", "/./", "/../", a trailing
// "/" or "/." or "/..", or a relative start.
bool needs_normalising(std::string_view path)
{
    std::size_t n = path.size();
    if (n == 0 || path[0] != '/') return true;
    if (n > 1 && path[n - 1] == '/') return true;
    for (std::size_t i = 0; i < n; i++) {
        if (path[i] != '/') continue;
        if (i + 1 < n && path[i + 1] == '/') return true;
        if (i + 1 < n && path[i + 1] == '.') {
            // The test for the end of the path comes first, so path[i + 2] exists when the next
            // line reads it. "/a/.." and "/a/../b" are caught, while "/.x" and "/..x" are ordinary
            // names.
            if (i + 2 == n || path[i + 2] == '/') return true;
            if (path[i + 2] == '.' && (i + 3 == n || path[i + 3] == '/')) return true;
        }
    }
    return false;
}

std::string lexically_normal(const std::string &path)
{
    // The names resolve() builds are normal already: no work for them.
    if (!needs_normalising(path)) return path;
    // Works on the text alone and does not follow links, so "/a/link/.." becomes "/a" wherever the
    // link leads.
    std::string s = std::filesystem::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "/" : s;
}

std::string host_parent(const std::string &host_path)
{
    if (host_path == "/") return "/";
    // Expects a path without a trailing '/': "/a/b" gives "/a", and "/a" gives "/".
    std::size_t slash = host_path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return host_path.substr(0, slash);
}

bool is_volume_root(std::string_view host_path)
{
    // "/" counts as a root whether or not the table lists it, so a parent step never climbs above
    // it.
    if (host_path == "/") return true;
    for (const Volume &v : volumes)
        if (v.root == host_path) return true;
    return false;
}

namespace {
std::string host_temp_root()
{
    const char *t = getenv("TMPDIR");
    // A TMPDIR that is set but empty is treated like one that is not set.
    return t && *t ? t : "/tmp";
}

// The host process id in a run directory's name "kelto-<tag>-<pid>-XXXXXX",
// or 0 when the name is not one.
long run_directory_owner(const std::string &name)
{
    if (name.compare(0, 6, "kelto-") != 0) return 0;
    // Splits at the first two dashes after the prefix, so a tag must not contain one. In
    // "kelto-tmp-812-aB3xYz", `a` is the dash before 812 and `b` the one after it.
    std::size_t a = name.find('-', 6);
    if (a == std::string::npos) return 0;
    std::size_t b = name.find('-', a + 1);
    // The process id must not be empty, and exactly a dash and six characters must follow it, the
    // form mkdtemp() makes from the pattern.
    if (b == std::string::npos || b == a + 1 || name.size() - b != 7) return 0;
    long pid = 0;
    for (std::size_t i = a + 1; i < b; i++) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}
} // namespace

std::string make_run_directory(const char *tag)
{
    const std::string root = host_temp_root();
    // Directories of runs that ended without their clean-up (a crash) go.
    if (DIR *d = opendir(root.c_str())) {
        // Names are gathered first and removed after closedir(), so that the directory does not
        // change under the scan.
        std::vector<std::string> stale;
        while (dirent *e = readdir(d)) {
            long pid = run_directory_owner(e->d_name);
            // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone
            // proves that it is gone; a process of another user answers EPERM, and its directory
            // stays.
            if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                stale.push_back(root + "/" + e->d_name);
        }
        closedir(d);
        for (const std::string &p : stale) remove_host_tree(p);
    }
    std::string pattern = root + "/kelto-" + tag + "-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp() writes the final name into its argument, so it needs a writable buffer with its
    // terminator. An empty result tells the caller that no directory was made.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void names_init(const BootConfig &config)
{
    // Held to the end, so nothing called from here may take `names_lock`.
    std::lock_guard<std::mutex> g(names_lock);
    // kelto-run names the tree by its absolute path; a relative one is
    // taken from the host's current directory.
    std::string root = config.system_dir;
    if (root.empty() || root[0] != '/') {
        char cwd[4096];
        // With the current directory "/home" and the setting "tree", this gives "/home/tree".
        root = std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + root;
    }
    sys_root = lexically_normal(root);
    if (!config.run_dir.empty()) {
        private_temp = config.run_dir + "/tmp";
        // A directory left by an earlier call is accepted. On any other failure the name is
        // cleared, which leads to the fallbacks below: a fresh run directory, then "/tmp".
        if (mkdir(private_temp.c_str(), 0700) != 0 && errno != EEXIST) private_temp.clear();
    }
    if (private_temp.empty()) private_temp = make_run_directory("tmp");
    if (private_temp.empty()) private_temp = "/tmp";

    // Needs `sys_root`, and `private_temp` for the substitute when the tree has no RAM directory.
    // Both must therefore be set by now.
    std::string ram = find_dir_nocase(sys_root, "RAM");
    if (!is_dir(ram)) {
        ram = private_temp + "/RAM";
        mkdir(ram.c_str(), 0755);
    }
    volumes = {{"SYS", sys_root}, {"RAM", ram}, {"HOST", "/"}};
    assigns.clear();
    static const char *const standard[][2] = {{"LIBS", "Libs"}, {"C", "C"},
                                              {"DEVS", "Devs"}, {"ENV", "ENV"},
                                              {"ENVARC", "ENVARC"}, {"T", "T"}};
    // The directories need not exist: find_dir_nocase() then returns the spelling given here, and
    // a later look-up through the assign fails.
    for (const auto &s : standard) assigns.push_back({s[0], {find_dir_nocase(sys_root, s[1])}, ""});
}

bool add_assign(const std::string &name, const std::string &host_path, bool replace)
{
    std::lock_guard<std::mutex> g(names_lock);
    // Volumes are found before assigns in device_dirs(), so an assign with a volume's name could
    // never be reached; it is refused.
    for (const Volume &v : volumes)
        if (equal_nocase(v.name, name)) return false;
    for (Assign &a : assigns) {
        if (equal_nocase(a.name, name)) {
            // Without `replace` the directory goes to the end of the search order. A deferred
            // assign is always converted, since its path would otherwise keep precedence over
            // `hosts`.
            if (replace || !a.deferred.empty()) {
                a.hosts.clear();
                a.deferred.clear();
            }
            a.hosts.push_back(host_path);
            return true;
        }
    }
    assigns.push_back({name, {host_path}, ""});
    return true;
}

bool set_deferred_assign(const std::string &name, const std::string &system_path)
{
    std::lock_guard<std::mutex> g(names_lock);
    for (const Volume &v : volumes)
        if (equal_nocase(v.name, name)) return false;
    for (Assign &a : assigns) {
        if (equal_nocase(a.name, name)) {
            a.hosts.clear();
            // Stored without any check: the target may be missing now and is looked up anew at
            // each use.
            a.deferred = system_path;
            return true;
        }
    }
    assigns.push_back({name, {}, system_path});
    return true;
}

bool remove_assign(const std::string &name)
{
    std::lock_guard<std::mutex> g(names_lock);
    for (auto it = assigns.begin(); it != assigns.end(); ++it) {
        if (equal_nocase(it->name, name)) {
            assigns.erase(it);
            return true;
        }
    }
    return false;
}

std::string current_dir_path()
{
    // The lock's own path comes first; without a process, or when its current directory yields no
    // lock record, the system's root stands in.
    if (ProcessState *ps = current_pstate())
        if (LockRec *l = lock_of(ps->current_dir)) return l->host_path;
    std::lock_guard<std::mutex> g(names_lock);
    return sys_root;
}

namespace {
// Whether `name` is on the device `dev` ("NIL", "CONSOLE"): the handlers take
// whatever follows the colon.
bool on_device(const char *name, const char *dev)
{
    const char *colon = std::strchr(name, ':');
    // Comparing the lengths first keeps the loop inside `dev` and rules out mere prefixes: "NI:"
    // and "NILS:" do not match "NIL", while "nil:any/thing" does.
    if (!colon || static_cast<std::size_t>(colon - name) != std::strlen(dev)) return false;
    for (const char *p = name; p < colon; p++, dev++)
        if (fold_char(*p) != fold_char(*dev)) return false;
    return true;
}
} // namespace

bool is_device_name(const char *name, const char *dev)
{
    return on_device(name, dev);
}

bool is_nil_name(const char *name)
{
    // When the handler is withheld, "NIL:" is treated like any unknown device; resolve_object()
    // applies the same rule to its error.
    return on_device(name, "NIL") && !handler_withheld("NIL");
}

bool is_console_name(const char *name)
{
    // "*" counts only as the whole name; "*x" is an ordinary file name.
    return std::strcmp(name, "*") == 0 || on_device(name, "CONSOLE");
}

bool resolve(const char *name, std::string &host, bool existing, int32 &error)
{
    return resolve_object(name, host, existing, error, nullptr, nullptr);
}

bool resolve_object(const char *name, std::string &host, bool existing, int32 &error,
                    struct stat *last_st, bool *have_last_st)
{
    if (have_last_st) *have_last_st = false;
    if (!name) {
        error = ERROR_REQUIRED_ARG_MISSING;
        return false;
    }
    const char *colon = std::strchr(name, ':');
    if (!colon) {
        // From the current directory: its path is copied once, no list of
        // directories is made.
        char dir[PATH_MAX];
        // A length of 0 means that there is no path to copy. `base` only views `dir` or `root`, so
        // both are declared outside the branch and outlive the walks.
        std::size_t n = current_dir_copy(dir, nullptr, nullptr);
        std::string_view base = n ? std::string_view(dir, n) : std::string_view();
        std::string root;
        if (!n) {
            root = current_dir_path();
            base = root;
        }
        if (walk(base, name, true, host, error, last_st, have_last_st)) return true;
        if (existing) return false;
        return walk(base, name, false, host, error, last_st, have_last_st);
    }
    std::vector<std::string> bases;
    std::string_view rest;
    {
        rest = std::string_view(colon + 1);
        if (colon == name) {
            // ":x" starts at the root of the volume that holds the current directory.
            bases.push_back(volume_root_of(current_dir_path()));
        } else {
            std::string dev(name, static_cast<std::size_t>(colon - name));
            if (!device_dirs(dev, bases, 0)) {
                // These devices exist but have no directories, so naming an object in them is a
                // wrong type and not a missing device.
                error = ((equal_nocase(dev, "NIL") && !handler_withheld("NIL")) ||
                         equal_nocase(dev, "CONSOLE") ||
                         (equal_nocase(dev, "CON") && !handler_withheld("CON")))
                            ? ERROR_OBJECT_WRONG_TYPE
                            : ERROR_DEVICE_NOT_MOUNTED;
                return false;
            }
        }
    }
    // A multi-directory assign: the first directory where the object exists,
    // else (for a new object) the first directory.
    int32 first_error = 0;
    for (std::size_t i = 0; i < bases.size(); i++) {
        int32 err = 0;
        // Every directory is tried for an existing object even when the caller would accept a new
        // one. With directories A and B and the object only in B, B's is returned instead of a new
        // name in A.
        if (walk(bases[i], rest, true, host, err, last_st, have_last_st)) return true;
        if (i == 0) first_error = err;
    }
    if (!existing) {
        int32 err = 0;
        // `bases` is not empty here, as device_dirs() returns true only after supplying a
        // directory.
        if (walk(bases[0], rest, false, host, err, last_st, have_last_st)) return true;
        first_error = err;
    }
    error = first_error ? first_error : ERROR_OBJECT_NOT_FOUND;
    return false;
}

bool resolve_from(std::string_view base, std::string_view rest, bool existing,
                  std::string &host, int32 &error, struct stat *last_st, bool *have_last_st)
{
    return walk(base, rest, existing, host, error, last_st, have_last_st);
}

bool device_directories(const std::string &dev, std::vector<std::string> &dirs)
{
    if (dev.empty()) {
        dirs.push_back(volume_root_of(current_dir_path()));
        return true;
    }
    return device_dirs(dev, dirs, 0);
}

std::string volume_root(const std::string &host_path)
{
    return volume_root_of(lexically_normal(host_path));
}

bool resolve_name(const char *name, std::string &host_path)
{
    int32 err = 0;
    if (resolve(name, host_path, false, err)) return true;
    // The process's error is set on failure only; a success leaves the earlier value in place.
    set_ioerr(err);
    return false;
}

std::string system_name_of(const std::string &host_path)
{
    std::string host = lexically_normal(host_path);
    // Has to agree with a root in the table, as the volume's name is found by equality. No match
    // leaves "HOST", whose root is "/".
    std::string root = volume_root_of(host);
    std::string vol = "HOST";
    {
        std::lock_guard<std::mutex> g(names_lock);
        for (const Volume &v : volumes)
            if (v.root == root) vol = v.name;
    }
    // With SYS at "/s", "/s/Libs/x" leaves "/Libs/x" and gives "SYS:Libs/x". Under the root "/"
    // the slash is already cut, so "/etc" gives "HOST:etc". The volume's root itself gives "SYS:".
    std::string rest = host.substr(root.size());
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return vol + ":" + rest;
}

std::string env_dir()
{
    std::string host;
    int32 err;
    resolve("ENV:", host, true, err);
    return host;
}

std::string envarc_dir()
{
    std::string host;
    int32 err;
    resolve("ENVARC:", host, true, err);
    return host;
}

std::string temp_dir()
{
    std::lock_guard<std::mutex> g(names_lock);
    return private_temp;
}

// Host facts in the system's terms ---------------------------------------------

int32 error_from_errno(int e)
{
    switch (e) {
    case 0: return 0;
    case ENOENT: return ERROR_OBJECT_NOT_FOUND;
    case ENOTDIR: return ERROR_DIR_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_WRITE_PROTECTED;
    case EEXIST: return ERROR_OBJECT_EXISTS;
    case ENOTEMPTY: return ERROR_DIRECTORY_NOT_EMPTY;
    case EISDIR: return ERROR_OBJECT_WRONG_TYPE;
    case ENOSPC: return ERROR_DISK_FULL;
    case EROFS: return ERROR_DISK_WRITE_PROTECTED;
    case EXDEV: return ERROR_RENAME_ACROSS_DEVICES;
    case ENAMETOOLONG: return ERROR_INVALID_COMPONENT_NAME;
    case EBUSY:
    case ETXTBSY: return ERROR_OBJECT_IN_USE;
    case ENOMEM: return ERROR_NO_FREE_STORE;
    case ESPIPE: return ERROR_SEEK_ERROR;
    case ELOOP: return ERROR_TOO_MANY_LEVELS;
    case EFBIG: return ERROR_OBJECT_TOO_LARGE;
    case EINVAL: return ERROR_BAD_NUMBER;
    case EBADF: return ERROR_INVALID_LOCK;
    case EPIPE: return ERROR_OBJECT_NOT_FOUND; // the reader of a pipe is gone
    // An error without a counterpart still maps to a failure code, never to the 0 that means
    // success.
    default: return ERROR_NOT_IMPLEMENTED;
    }
}

uint32 protection_from_mode(mode_t mode)
{
    uint32 p = 0;
    // The owner's bits deny when set.
    if (!(mode & S_IRUSR)) p |= FIBF_READ;
    // The host has no separate right to delete, so it follows the write bit here and for group and
    // others below. A file of mode 0644 gives FIBF_EXECUTE, FIBF_GRP_READ and FIBF_OTR_READ.
    if (!(mode & S_IWUSR)) p |= FIBF_WRITE | FIBF_DELETE;
    // A directory's execute bit means search on the host, so its absence is not reported as a
    // denied execute.
    if (!(mode & S_IXUSR) && !S_ISDIR(mode)) p |= FIBF_EXECUTE;
    // Group and other bits allow when set.
    if (mode & S_IRGRP) p |= FIBF_GRP_READ;
    if (mode & S_IWGRP) p |= FIBF_GRP_WRITE | FIBF_GRP_DELETE;
    if (mode & S_IXGRP) p |= FIBF_GRP_EXECUTE;
    if (mode & S_IROTH) p |= FIBF_OTR_READ;
    if (mode & S_IWOTH) p |= FIBF_OTR_WRITE | FIBF_OTR_DELETE;
    if (mode & S_IXOTH) p |= FIBF_OTR_EXECUTE;
    return p;
}

namespace {
constexpr int64 EPOCH_1978 = 252460800; // seconds from 1970 to 1978

// Seconds to add to UTC for the system's local time: the simulated time
// zone shared with timezone.library and timer.device (UTC = local + offset
// minutes).
int64 local_offset(int64)
{
    // The sign is reversed because the zone counts minutes from local time to UTC: -60 gives +3600
    // seconds.
    return -int64(time_zone_offset_minutes()) * 60;
}
} // namespace

DateStamp datestamp_from_time(int64 seconds, int64 nanoseconds)
{
    int64 local = seconds + local_offset(seconds) - EPOCH_1978;
    // Times before 1978 cannot be expressed and become day 0.
    if (local < 0) local = 0;
    DateStamp ds;
    if (local <= 0xFFFFFFFFll) {
        // The usual date, in 32-bit arithmetic (a 64-bit division is a call
        // of its own on this processor).
        const uint32 s = static_cast<uint32>(local);
        // With no zone offset, 86461 seconds after the start of 1978 plus 40 ms give day 1, minute
        // 1 and a tick count of one second plus 2, a tick being 20 ms.
        ds.days = static_cast<int32>(s / 86400);
        ds.minute = static_cast<int32>((s % 86400) / 60);
        ds.tick = static_cast<int32>((s % 60) * TICKS_PER_SECOND +
                                     static_cast<uint32>(nanoseconds) / 20000000u);
        return ds;
    }
    // The same arithmetic in 64 bits, for dates 2^32 seconds or more after the start of 1978.
    ds.days = static_cast<int32>(local / 86400);
    ds.minute = static_cast<int32>((local % 86400) / 60);
    ds.tick = static_cast<int32>((local % 60) * TICKS_PER_SECOND + nanoseconds / 20000000);
    return ds;
}

int64 time_from_datestamp(const DateStamp &ds)
{
    // Widened before multiplying: 32 bits would overflow from day 24856 on. Ticks below a full
    // second are dropped, so a round trip through datestamp_from_time() keeps whole seconds only.
    int64 local = int64(ds.days) * 86400 + int64(ds.minute) * 60 + ds.tick / TICKS_PER_SECOND +
                  EPOCH_1978;
    return local - local_offset(local);
}

uint32 examine_data_size(std::size_t name_length)
{
    // The 3 bytes are the terminators of the name, the comment and the link. The sum must match
    // what fill_listed_examine_data() writes behind the record.
    return static_cast<uint32>(sizeof(ExamineData) + name_length + 3);
}

void fill_listed_examine_data(ExamineData *ed, const char *name, std::size_t name_length,
                              uint32 type, uint64 object_id)
{
    std::memset(ed, 0, sizeof *ed);
    // The strings lie directly behind the record, so `ed` must have examine_data_size(name_length)
    // bytes. The pointers set below lead into this same block: a bytewise copy elsewhere would
    // still refer to the old one.
    char *strings = reinterpret_cast<char *>(ed + 1);
    std::memcpy(strings, name, name_length);
    strings[name_length] = '\0';
    strings[name_length + 1] = '\0'; // the comment
    strings[name_length + 2] = '\0'; // the link
    ed->struct_size = sizeof(ExamineData);
    ed->type = type;
    // A listing supplies no size; fill_examine_data() replaces the -1 once the status is known.
    ed->file_size = -1;
    ed->object_id = object_id;
    ed->name = strings;
    ed->name_size = static_cast<uint32>(name_length + 1);
    ed->comment = strings + name_length + 1;
    ed->link = strings + name_length + 2;
}

void fill_examine_data(ExamineData *ed, const struct stat &st, const char *name,
                       std::size_t name_length)
{
    // Whatever matches none of the tests below, such as a host device node, is reported as a file.
    uint32 type = FSO_TYPE_FILE;
    if (S_ISDIR(st.st_mode)) type = FSO_TYPE_DIRECTORY;
    else if (S_ISLNK(st.st_mode)) type = FSO_TYPE_SOFTLINK;
    else if (S_ISFIFO(st.st_mode)) type = FSO_TYPE_PIPE;
    else if (S_ISSOCK(st.st_mode)) type = FSO_TYPE_SOCKET;
    // Must come before the other fields, because it clears the whole record.
    fill_listed_examine_data(ed, name, name_length, type, static_cast<uint64>(st.st_ino));
    ed->file_size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64>(st.st_size);
    ed->date = datestamp_from_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    ed->ref_count = static_cast<uint32>(st.st_nlink);
    ed->protection = protection_from_mode(st.st_mode);
    ed->owner_uid = st.st_uid;
    ed->owner_gid = st.st_gid;
}

ExamineData *make_examine_data(const std::string &, const struct stat &st,
                               const std::string &name)
{
    // Record and strings share one allocation, so they are released together. The caller receives
    // the block, or null when there is no memory.
    void *mem = tracked_alloc(examine_data_size(name.size()), 16, BlockKind::vec, false, 0);
    if (!mem) return nullptr;
    ExamineData *ed = static_cast<ExamineData *>(mem);
    fill_examine_data(ed, st, name.data(), name.size());
    return ed;
}

std::vector<std::pair<std::string, std::string>> volume_list()
{
    std::lock_guard<std::mutex> g(names_lock);
    std::vector<std::pair<std::string, std::string>> out;
    for (const Volume &v : volumes) out.emplace_back(v.name, v.root);
    return out;
}

} // namespace plat
