// usergroup.library: the caller's context (name and errno word), the host's
// user and group ids, and the file-creation mask.
//
// The context and the mask are kept per task: every program sets its context
// up on its own process when it opens the library. The user and group
// database calls come with the processes subsystem.
#include <unistd.h>

#include <map>
#include <string>

#include "include/os/usergroup.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

constexpr uint32 kDefaultUmask = 022;

struct UserGroupContext {
    std::string name;
    int32 *errno_ptr = nullptr;
    uint32 umask = kDefaultUmask;
};

std::mutex &context_lock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::map<Task *, UserGroupContext> &contexts()
{
    static auto *m = new std::map<Task *, UserGroupContext>;
    return *m;
}

int32 ug_SetupContextTagList(UserGroupIFace *, const char *name, const TagItem *tags)
{
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = contexts()[current_task()];
    c.name = name ? name : "";
    const TagItem *cursor = tags;
    while (const TagItem *item = next_tag(&cursor))
        if (item->tag == UGT_ERRNOLPTR)
            c.errno_ptr = reinterpret_cast<int32 *>(static_cast<uintptr>(item->data));
    return 0;
}

int32 ug_SetupContextTags(UserGroupIFace *self, const char *name, ...)
{
    va_list ap;
    va_start(ap, name);
    std::vector<TagItem> tags = collect_tags(ap);
    va_end(ap);
    return ug_SetupContextTagList(self, name, tags.data());
}

uint32 ug_getuid(UserGroupIFace *) { return ::getuid(); }
uint32 ug_geteuid(UserGroupIFace *) { return ::geteuid(); }
uint32 ug_getgid(UserGroupIFace *) { return ::getgid(); }
uint32 ug_getegid(UserGroupIFace *) { return ::getegid(); }

uint32 ug_getumask(UserGroupIFace *)
{
    std::lock_guard<std::mutex> guard(context_lock());
    auto it = contexts().find(current_task());
    return it == contexts().end() ? kDefaultUmask : it->second.umask;
}

// Sets the mask (only the permission bits count) and returns the old one.
uint32 ug_umask(UserGroupIFace *, uint32 mask)
{
    std::lock_guard<std::mutex> guard(context_lock());
    UserGroupContext &c = contexts()[current_task()];
    const uint32 old = c.umask;
    c.umask = mask & 0777;
    return old;
}

Library *base;
Interface *main_iface;

} // namespace

void register_usergroup()
{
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
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            UserGroupIFace proto{};
            proto.ug_SetupContextTagList = ug_SetupContextTagList;
            proto.ug_SetupContextTags = ug_SetupContextTags;
            proto.getuid = ug_getuid;
            proto.geteuid = ug_geteuid;
            proto.getgid = ug_getgid;
            proto.getegid = ug_getegid;
            proto.getumask = ug_getumask;
            proto.umask = ug_umask;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
