// usergroup.library: the caller's context (name and errno word), its user
// and group ids, supplementary groups and login name, the file-creation
// mask, and the user and group database of the system tree.
//
// The context is kept per task: every program sets its context up on its own
// process when it opens the library. Its ids start as the host's. Records
// handed out (passwd, group, getpass's text) are the context's own and stay
// valid until its next call of the same kind.
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "dos/dos_methods.h"
#include "include/os/usergroup.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

constexpr uint32 kDefaultUmask = 022;
// errno values of the library's side (BSD numbers).
constexpr int32 kEPERM = 1;
constexpr int32 kENOENT = 2;
constexpr int32 kEFAULT = 14;
constexpr int32 kEINVAL = 22;
constexpr uint32 kNoChange = 0xFFFFFFFFu;

struct User {
    std::string name, passwd, gecos, dir, shell;
    uint32 uid = 0, gid = 0;
};

struct Group {
    std::string name, passwd;
    uint32 gid = 0;
    std::vector<std::string> members;
};

// Storage of one handed-out record: the strings it points to live here.
struct PasswdResult {
    User user;
    UGPasswd record{};
    void set(const User &u) {
        user = u;
        record = {user.name.data(),  user.passwd.data(), user.uid,         user.gid,
                  user.gecos.data(), user.dir.data(),    user.shell.data()};
    }
};

struct GroupResult {
    Group group;
    std::vector<char *> members;
    UGGroup record{};
    void set(const Group &g) {
        group = g;
        members.clear();
        for (std::string &m : group.members)
            members.push_back(m.data());
        members.push_back(nullptr);
        record = {group.name.data(), group.passwd.data(), group.gid, members.data()};
    }
};

struct UserGroupContext {
    std::string name;
    int32 *errno_ptr = nullptr;
    uint32 umask = kDefaultUmask;
    uint32 uid = ::getuid(), euid = ::geteuid(), gid = ::getgid(), egid = ::getegid();
    std::vector<uint32> groups;
    bool has_login = false;
    std::string login;
    PasswdResult passwd;
    GroupResult group;
    std::string pass_text;
    std::size_t user_cursor = 0, group_cursor = 0; // the *ent scans
};

std::mutex &context_lock() {
    static std::mutex *m = new std::mutex;
    return *m;
}

std::map<Task *, UserGroupContext> &contexts() {
    static auto *m = new std::map<Task *, UserGroupContext>;
    return *m;
}

// The caller's context; call with the lock.
UserGroupContext &context() {
    return contexts()[current_task()];
}

void fail(UserGroupContext &c, int32 error) {
    if (c.errno_ptr)
        *c.errno_ptr = error;
}

// The value of KEY= in a line: the text after the "=" and its blanks, up to
// the next blank; false when the key is absent.
bool field(const std::string &line, const char *key, std::string &value) {
    const std::size_t at = line.find(std::string(key) + "=");
    if (at == std::string::npos)
        return false;
    std::size_t p = at + std::strlen(key) + 1;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        p++;
    std::size_t end = p;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
        end++;
    value = line.substr(p, end - p);
    return true;
}

uint32 number(const std::string &text) {
    return static_cast<uint32>(std::strtol(text.c_str(), nullptr, 10));
}

// The entry lines of a database file of the system tree.
std::vector<std::string> entry_lines(const char *name) {
    std::vector<std::string> lines;
    std::string host;
    if (!resolve_name(name, host))
        return lines;
    std::ifstream in(host);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        lines.push_back(line);
    }
    return lines;
}

std::vector<User> users() {
    std::vector<User> out;
    for (const std::string &line : entry_lines("DEVS:Internet/users")) {
        User u;
        std::string v;
        if (!field(line, "NAME", u.name))
            continue;
        u.passwd = field(line, "PASSWORD", v) ? v : "*";
        u.uid = field(line, "UID", v) ? number(v) : 0;
        u.gid = field(line, "GID", v) ? number(v) : 0;
        u.gecos = field(line, "GECOS", v) ? v : u.name;
        u.dir = field(line, "DIR", v) ? v : "/sys";
        u.shell = field(line, "SHELL", v) ? v : "CLI";
        out.push_back(u);
    }
    return out;
}

std::vector<Group> groups() {
    std::vector<Group> out;
    for (const std::string &line : entry_lines("DEVS:Internet/groups")) {
        Group g;
        std::string v;
        if (!field(line, "NAME", g.name))
            continue;
        g.passwd = field(line, "PASSWORD", v) ? v : "*";
        g.gid = field(line, "GID", v) ? number(v) : 0;
        if (field(line, "MEMBERS", v)) {
            std::size_t start = 0;
            while (start <= v.size()) {
                std::size_t comma = v.find(',', start);
                if (comma == std::string::npos)
                    comma = v.size();
                if (comma > start)
                    g.members.push_back(v.substr(start, comma - start));
                start = comma + 1;
            }
        }
        out.push_back(g);
    }
    return out;
}

int32 ug_SetupContextTagList(UserGroupIFace *, const char *name, const TagItem *tags) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    c.name = name ? name : "";
    const TagItem *cursor = tags;
    while (const TagItem *item = next_tag(&cursor))
        if (item->tag == UGT_ERRNOLPTR)
            c.errno_ptr = reinterpret_cast<int32 *>(static_cast<uintptr>(item->data));
    return 0;
}

int32 ug_SetupContextTags(UserGroupIFace *self, const char *name, ...) {
    va_list ap;
    va_start(ap, name);
    std::vector<TagItem> tags = collect_tags(ap);
    va_end(ap);
    return ug_SetupContextTagList(self, name, tags.data());
}

// One id of the caller's context.
template <uint32 UserGroupContext::*Id> uint32 get_id(UserGroupIFace *) {
    std::lock_guard<std::mutex> guard(context_lock());
    return context().*Id;
}

uint32 ug_getumask(UserGroupIFace *) {
    std::lock_guard<std::mutex> guard(context_lock());
    auto it = contexts().find(current_task());
    return it == contexts().end() ? kDefaultUmask : it->second.umask;
}

// Sets the mask (only the permission bits count) and returns the old one.
uint32 ug_umask(UserGroupIFace *, uint32 mask) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    const uint32 old = c.umask;
    c.umask = mask & 0777;
    return old;
}

// Sets a real and an effective id (kNoChange keeps one): user 0 may set any,
// others only ids they already have.
int32 set_ids(UserGroupContext &c, uint32 &real, uint32 &effective, uint32 r, uint32 e) {
    const bool privileged = c.euid == 0;
    auto allowed = [&](uint32 id) {
        return id == kNoChange || privileged || id == real || id == effective;
    };
    if (!allowed(r) || !allowed(e)) {
        fail(c, kEPERM);
        return -1;
    }
    if (r != kNoChange)
        real = r;
    if (e != kNoChange)
        effective = e;
    return 0;
}

int32 ug_setuid(UserGroupIFace *, uint32 uid) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    return set_ids(c, c.uid, c.euid, c.euid == 0 ? uid : kNoChange, uid);
}

int32 ug_setgid(UserGroupIFace *, uint32 gid) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    return set_ids(c, c.gid, c.egid, c.euid == 0 ? gid : kNoChange, gid);
}

int32 ug_setreuid(UserGroupIFace *, uint32 ruid, uint32 euid) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    return set_ids(c, c.uid, c.euid, ruid, euid);
}

int32 ug_setregid(UserGroupIFace *, uint32 rgid, uint32 egid) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    return set_ids(c, c.gid, c.egid, rgid, egid);
}

int32 ug_getgroups(UserGroupIFace *, int32 count, uint32 *list) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    const int32 n = static_cast<int32>(c.groups.size());
    if (count == 0)
        return n;
    if (count < n) {
        fail(c, kEINVAL);
        return -1;
    }
    if (!list) {
        fail(c, kEFAULT);
        return -1;
    }
    for (int32 i = 0; i < n; i++)
        list[i] = c.groups[static_cast<std::size_t>(i)];
    return n;
}

constexpr int32 kMaxGroups = 32;

int32 ug_setgroups(UserGroupIFace *, int32 count, const uint32 *list) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    if (c.euid != 0) {
        fail(c, kEPERM);
        return -1;
    }
    if (count < 0 || count > kMaxGroups) {
        fail(c, kEINVAL);
        return -1;
    }
    if (count && !list) {
        fail(c, kEFAULT);
        return -1;
    }
    c.groups.assign(list, list + count);
    return 0;
}

int32 ug_initgroups(UserGroupIFace *, const char *name, uint32 basegid) {
    std::vector<Group> all = groups();
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    if (!name) {
        fail(c, kEFAULT);
        return -1;
    }
    if (c.euid != 0) {
        fail(c, kEPERM);
        return -1;
    }
    std::vector<uint32> list{basegid};
    for (const Group &g : all)
        for (const std::string &m : g.members)
            if (m == name && g.gid != basegid && list.size() < kMaxGroups)
                list.push_back(g.gid);
    c.groups = list;
    return 0;
}

template <class Match> UGPasswd *find_user(Match match) {
    std::vector<User> all = users();
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    for (const User &u : all)
        if (match(u)) {
            c.passwd.set(u);
            return &c.passwd.record;
        }
    fail(c, kENOENT);
    return nullptr;
}

template <class Match> UGGroup *find_group(Match match) {
    std::vector<Group> all = groups();
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    for (const Group &g : all)
        if (match(g)) {
            c.group.set(g);
            return &c.group.record;
        }
    fail(c, kENOENT);
    return nullptr;
}

UGPasswd *ug_getpwnam(UserGroupIFace *, const char *name) {
    const std::string n = name ? name : "";
    return find_user([&](const User &u) { return name && u.name == n; });
}

UGPasswd *ug_getpwuid(UserGroupIFace *, uint32 uid) {
    return find_user([&](const User &u) { return u.uid == uid; });
}

UGGroup *ug_getgrnam(UserGroupIFace *, const char *name) {
    const std::string n = name ? name : "";
    return find_group([&](const Group &g) { return name && g.name == n; });
}

UGGroup *ug_getgrgid(UserGroupIFace *, uint32 gid) {
    return find_group([&](const Group &g) { return g.gid == gid; });
}

UGPasswd *ug_getpwent(UserGroupIFace *) {
    std::vector<User> all = users();
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    if (c.user_cursor >= all.size())
        return nullptr;
    c.passwd.set(all[c.user_cursor++]);
    return &c.passwd.record;
}

void ug_setpwent(UserGroupIFace *) {
    std::lock_guard<std::mutex> guard(context_lock());
    context().user_cursor = 0;
}

UGGroup *ug_getgrent(UserGroupIFace *) {
    std::vector<Group> all = groups();
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    if (c.group_cursor >= all.size())
        return nullptr;
    c.group.set(all[c.group_cursor++]);
    return &c.group.record;
}

void ug_setgrent(UserGroupIFace *) {
    std::lock_guard<std::mutex> guard(context_lock());
    context().group_cursor = 0;
}

char *ug_getpass(UserGroupIFace *, const char *prompt) {
    {
        std::lock_guard<std::mutex> guard(context_lock());
        if (!prompt) {
            fail(context(), kEFAULT);
            return nullptr;
        }
    }
    BPTR err = dos::ErrorOutput(nullptr);
    if (!err)
        err = dos::Output(nullptr);
    if (err)
        dos::Write(nullptr, err, prompt, static_cast<int32>(std::strlen(prompt)));
    BPTR in = dos::Input(nullptr);
    // The console's echo is off while the password is typed.
    const bool console = in && isatty(0);
    termios saved{};
    if (console && tcgetattr(0, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &quiet);
    }
    std::string text;
    bool got = false;
    char ch;
    while (in && dos::Read(nullptr, in, &ch, 1) == 1) {
        got = true;
        if (ch == '\n')
            break;
        if (text.size() < 128)
            text += ch;
    }
    if (console)
        tcsetattr(0, TCSANOW, &saved);
    if (err)
        dos::Write(nullptr, err, "\n", 1);
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    if (!got)
        return nullptr;
    c.pass_text = text;
    return c.pass_text.data();
}

int32 ug_getpgrp(UserGroupIFace *) {
    return static_cast<int32>(dos::GetPID(nullptr, nullptr, GPID_PROCESS));
}

int32 ug_setsid(UserGroupIFace *self) {
    return ug_getpgrp(self);
}

int32 ug_setlogin(UserGroupIFace *, const char *name) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    if (!name) {
        fail(c, kEFAULT);
        return -1;
    }
    if (c.euid != 0) {
        fail(c, kEPERM);
        return -1;
    }
    c.login = name;
    c.has_login = true;
    return 0;
}

char *ug_getlogin(UserGroupIFace *) {
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = context();
    return c.has_login ? c.login.data() : nullptr;
}

Library *base;
Interface *main_iface;

} // namespace

void register_usergroup() {
    BuiltinLibrary lib;
    lib.name = "usergroup.library";
    lib.version = 4;
    lib.revision = 1;
    lib.create = [] {
        return make_once(base, [] {
            return new_library("usergroup.library", NT_LIBRARY, 4, 1,
                               "usergroup.library 4.1 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1)
            return nullptr;
        return make_once(main_iface, [lib] {
            UserGroupIFace proto{};
            proto.ug_SetupContextTagList = ug_SetupContextTagList;
            proto.ug_SetupContextTags = ug_SetupContextTags;
            proto.getuid = get_id<&UserGroupContext::uid>;
            proto.geteuid = get_id<&UserGroupContext::euid>;
            proto.getgid = get_id<&UserGroupContext::gid>;
            proto.getegid = get_id<&UserGroupContext::egid>;
            proto.getumask = ug_getumask;
            proto.umask = ug_umask;
            proto.setuid = ug_setuid;
            proto.setgid = ug_setgid;
            proto.setreuid = ug_setreuid;
            proto.setregid = ug_setregid;
            proto.getgroups = ug_getgroups;
            proto.setgroups = ug_setgroups;
            proto.initgroups = ug_initgroups;
            proto.getpwnam = ug_getpwnam;
            proto.getgrnam = ug_getgrnam;
            proto.getpass = ug_getpass;
            proto.getpwuid = ug_getpwuid;
            proto.getgrgid = ug_getgrgid;
            proto.getpwent = ug_getpwent;
            proto.setpwent = ug_setpwent;
            proto.endpwent = ug_setpwent;
            proto.getgrent = ug_getgrent;
            proto.setgrent = ug_setgrent;
            proto.endgrent = ug_setgrent;
            proto.getpgrp = ug_getpgrp;
            proto.setsid = ug_setsid;
            proto.setlogin = ug_setlogin;
            proto.getlogin = ug_getlogin;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
