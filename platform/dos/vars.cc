// Shell variables: local ones belong to a process (and are copied to the
// processes it creates); global ones are files under ENV:, also in its
// sub-directories.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

// The node's name and value pointers reach into the record's own storage, so they must be set
// again whenever that storage may have moved: after a new value is assigned or the record is
// copied.
void link_record(LocalVarRecord &r)
{
    r.var.node.name = r.name.c_str();
    r.var.value = r.value.data();
}

// Names match without regard to case. Just the low byte of `type` counts, so a flags word with
// higher bits set finds the same record. The same name may exist once per type.
LocalVarRecord *find_local(ProcessState *ps, const char *name, uint32 type)
{
    if (!ps) return nullptr;
    for (LocalVarRecord &r : ps->vars)
        if (r.var.node.type == (type & 0xFF) && compare_nocase(r.name.c_str(), name) == 0) return &r;
    return nullptr;
}

// An empty name, a leading slash or a colon is refused because the name is appended to "ENV:" or
// another volume prefix. Slashes further in are allowed and lead to sub-directories.
bool valid_global_name(const char *name)
{
    return *name && !std::strchr(name, ':') && name[0] != '/';
}

bool read_file(const std::string &host, std::string &out)
{
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Opening a directory for reading succeeds on the host, so the check is made on the open
    // descriptor and a directory is never taken for a value.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    out.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

bool read_global(const char *name, std::string &value)
{
    if (!valid_global_name(name)) return false;
    std::string host;
    int32 err;
    if (!resolve((std::string("ENV:") + name).c_str(), host, true, err)) return false;
    return read_file(host, value);
}

// Writes a global variable under `volume` ("ENV:" or "ENVARC:"), making the
// sub-directories its name asks for.
bool write_global(const char *volume, const char *name, const char *value, std::size_t length)
{
    std::string path = volume;
    std::string n = name;
    std::size_t start = 0;
    // Each pass handles one leading directory. For "a/b/c" the loop sees "ENV:a", then "ENV:a/b",
    // and leaves "c" as the file to write.
    for (;;) {
        std::size_t slash = n.find('/', start);
        if (slash == std::string::npos) break;
        std::string dir = path + n.substr(0, slash);
        std::string host;
        int32 err;
        // A directory that already resolves is left alone; otherwise its host path is worked out
        // without requiring it to exist, and it is made there. Parents come first, so each mkdir
        // finds its parent in place.
        if (!resolve(dir.c_str(), host, true, err)) {
            if (!resolve(dir.c_str(), host, false, err) || mkdir(host.c_str(), 0755) != 0) {
                set_ioerr(err ? err : error_from_errno(errno));
                return false;
            }
        }
        start = slash + 1;
    }
    std::string host;
    int32 err = 0;
    if (!resolve((path + n).c_str(), host, false, err)) {
        set_ioerr(err);
        return false;
    }
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        set_ioerr(error_from_errno(errno));
        return false;
    }
    std::size_t done = 0;
    // A write may take fewer bytes than asked, so it goes on from `done` until the whole value is
    // out.
    while (done < length) {
        ssize_t w = write(fd, value + done, length - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    close(fd);
    if (done != length) {
        set_ioerr(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool delete_global(const char *volume, const char *name)
{
    if (!valid_global_name(name)) return false;
    std::string host;
    int32 err;
    if (!resolve((std::string(volume) + name).c_str(), host, true, err)) return false;
    struct stat st;
    // A name that leads to a sub-directory of variables is refused here; this call removes single
    // variables.
    if (stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (unlink(host.c_str()) != 0) return false;
    note_name_removed();
    return true;
}

// Owned copies of one variable's strings, which outlive any change to the variable itself.
// `dir_name` is empty for a local one.
struct ScanEntry {
    std::string dir_name;
    std::string name;
    std::string value;
};

// Every global variable of the ENV: directory `host` (system name `sys`).
void collect_globals(const std::string &host, const std::string &sys, int depth,
                     std::vector<ScanEntry> &out)
{
    // The top directory is depth 0. Since stat follows links, a link back to a parent would
    // recurse without end if not for this limit.
    if (depth > 16) return;
    std::vector<std::string> names;
    if (DIR *d = opendir(host.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.push_back(e->d_name);
        }
        closedir(d);
    }
    // The host lists names in no fixed order; sorting makes the scan order repeatable.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return compare_nocase(a.c_str(), b.c_str()) < 0;
    });
    // Sub-directories wait until the plain files are done, so a directory's own variables precede
    // those below it.
    std::vector<std::string> dirs;
    for (const std::string &n : names) {
        std::string path = host + "/" + n;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            dirs.push_back(n);
            continue;
        }
        ScanEntry e{sys, n, ""};
        if (read_file(path, e.value)) out.push_back(std::move(e));
    }
    for (const std::string &d : dirs) {
        // The first level joins straight after the colon, "ENV:" and "a" giving "ENV:a"; the next
        // adds a slash, "ENV:a/b".
        std::string sub = sys.back() == ':' ? sys + d : sys + "/" + d;
        collect_globals(host + "/" + d, sub, depth + 1, out);
    }
}

} // namespace

void set_local_var(ProcessState &ps, const std::string &name, const char *value,
                   std::size_t length, uint32 type)
{
    LocalVarRecord *r = find_local(&ps, name.c_str(), type);
    if (!r) {
        ps.vars.emplace_back();
        r = &ps.vars.back();
        r->name = name;
        r->var.node.type = static_cast<uint8>(type & 0xFF);
    }
    // The stored bytes end in a zero that `len` leaves out: "abc" takes four bytes with a length
    // of 3. Values may therefore hold zeros themselves.
    r->value.assign(value, value + length);
    r->value.push_back('\0');
    r->var.len = static_cast<uint32>(length);
    link_record(*r);
}

void copy_local_vars(ProcessState &to, const ProcessState &from)
{
    to.vars = from.vars;
    // The copied records still point at the strings of `from`; without this they would dangle once
    // that process changes or drops its variables.
    for (LocalVarRecord &r : to.vars) link_record(r);
}

namespace dos {

// A local variable hides a global one of the same name. The result is the number of bytes copied
// without the terminator, or -1 if nothing was found.
int32 GetVar(DosIFace *, const char *name, char *buffer, int32 size, uint32 flags)
{
    if (!name || !buffer) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    const uint32 type = flags & 0xFF;
    std::string value;
    bool found = false;
    if (!(flags & GVF_GLOBAL_ONLY)) {
        if (LocalVarRecord *r = find_local(current_pstate(), name, type)) {
            value.assign(r->value.data(), r->var.len);
            found = true;
        }
    }
    // Files carry no type, so the global search applies to plain variables alone; another type is
    // looked up just among the locals.
    if (!found && !(flags & GVF_LOCAL_ONLY) && type == LV_VAR) found = read_global(name, value);
    if (!found) {
        set_ioerr(ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    std::size_t len = value.size();
    // Text values end at their first newline; binary ones are given whole.
    if (!(flags & GVF_BINARY_VAR)) {
        std::size_t nl = value.find('\n');
        if (nl != std::string::npos) len = nl;
    }
    const bool terminate = !(flags & GVF_DONT_NULL_TERM);
    // With size 4 and the value "hello", room is 3: the buffer gets "hel" and a zero, the result
    // is 3 and IoErr is 5.
    std::size_t room = size <= 0 ? 0 : static_cast<std::size_t>(size) - (terminate ? 1 : 0);
    std::size_t n = std::min(len, room);
    if (n) std::memcpy(buffer, value.data(), n);
    if (terminate && size > 0) buffer[n] = '\0';
    // IoErr tells the whole length, so that a caller can see a truncation.
    set_ioerr(static_cast<int32>(len));
    return static_cast<int32>(n);
}

BOOL SetVar(DosIFace *self, const char *name, const char *buffer, int32 size, uint32 flags)
{
    if (!name || !*name) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return FALSE;
    }
    // A null buffer means deletion, whereas an empty string stores an empty value.
    if (!buffer) return DeleteVar(self, name, flags);
    // A negative size asks for the length of a zero-terminated string.
    std::size_t len = size < 0 ? std::strlen(buffer) : static_cast<std::size_t>(size);
    // Without the global flag the variable becomes local to the calling process, which must
    // therefore exist.
    if (flags & GVF_GLOBAL_ONLY) {
        if (!valid_global_name(name)) {
            set_ioerr(ERROR_INVALID_COMPONENT_NAME);
            return FALSE;
        }
        if (!write_global("ENV:", name, buffer, len)) return FALSE;
        if ((flags & GVF_SAVE_VAR) && !write_global("ENVARC:", name, buffer, len)) return FALSE;
        return TRUE;
    }
    ProcessState *ps = current_pstate();
    if (!ps) {
        set_ioerr(ERROR_OBJECT_WRONG_TYPE);
        return FALSE;
    }
    set_local_var(*ps, name, buffer, len, flags & 0xFF);
    return TRUE;
}

// Deletion stops at the first local match, so a global variable of the same name survives and
// GetVar then finds it.
BOOL DeleteVar(DosIFace *, const char *name, uint32 flags)
{
    if (!name) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return FALSE;
    }
    if (!(flags & GVF_GLOBAL_ONLY)) {
        ProcessState *ps = current_pstate();
        if (LocalVarRecord *r = find_local(ps, name, flags & 0xFF)) {
            // Matching by address removes exactly the record found, and pointers FindVar gave out
            // for it end here.
            ps->vars.remove_if([r](const LocalVarRecord &x) { return &x == r; });
            return TRUE;
        }
    }
    if (!(flags & GVF_LOCAL_ONLY)) {
        bool deleted = delete_global("ENV:", name);
        // The call stands before `||` so that the saved copy is deleted even when the ENV: one
        // already was; either success counts.
        if (flags & GVF_SAVE_VAR) deleted = delete_global("ENVARC:", name) || deleted;
        if (deleted) return TRUE;
    }
    set_ioerr(ERROR_OBJECT_NOT_FOUND);
    return FALSE;
}

// The result points into the process's own record, not a copy: later SetVar calls change it in
// place, and deleting the variable ends it.
LocalVar *FindVar(DosIFace *, const char *name, uint32 type)
{
    if (!name) return nullptr;
    LocalVarRecord *r = find_local(current_pstate(), name, type);
    return r ? &r->var : nullptr;
}

int32 ScanVars(DosIFace *, Hook *hook, uint32 flags, APTR user_data)
{
    if (!hook || !hook->entry) return 0;
    // A snapshot, so that the hook may change variables.
    std::vector<ScanEntry> entries;
    if (ProcessState *ps = current_pstate(); ps && !(flags & GVF_GLOBAL_ONLY))
        for (const LocalVarRecord &r : ps->vars)
            if (r.var.node.type == LV_VAR)
                entries.push_back({"", r.name, std::string(r.value.data(), r.var.len)});
    // Entries below this index are local, the rest global. With two locals, indexes 0 and 1 are
    // flagged local and index 2 onward global.
    const std::size_t locals = entries.size();
    if (!(flags & GVF_LOCAL_ONLY)) {
        std::string env = env_dir();
        if (!env.empty()) collect_globals(env, "ENV:", 0, entries);
    }
    for (std::size_t i = 0; i < entries.size(); i++) {
        const ScanEntry &e = entries[i];
        // The message and its strings belong to this pass and the snapshot, so a hook that wants
        // to keep them must copy them.
        ScanVarsMsg msg;
        msg.struct_size = sizeof msg;
        msg.flags = i < locals ? GVF_LOCAL_ONLY : GVF_GLOBAL_ONLY;
        msg.dir_name = e.dir_name.c_str();
        msg.name = e.name.c_str();
        msg.value = e.value.c_str();
        msg.value_length = static_cast<uint32>(e.value.size());
        uint32 r = hook->entry(hook, user_data, &msg);
        // The first nonzero answer from the hook ends the scan and becomes the result; 0 means it
        // ran through, or had nothing to report.
        if (r) return static_cast<int32>(r);
    }
    return 0;
}

} // namespace dos
} // namespace plat
