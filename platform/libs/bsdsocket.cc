// bsdsocket.library 4: the per-opener settings of SocketBaseTagList.
//
// Every program opens the library on its own process and registers there
// where its errno and h_errno live, its break mask, log tag and error hook;
// the settings are kept per task, so programs running side by side never
// see each other's. The socket and network-database calls come with
// networking: they will report errors through report_error below.
#include <unistd.h>

#include <cstdio>

#include <string>

#include <map>

#include "include/os/bsdsocket.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

struct SocketSettings {
    uint32 break_mask = SIGBREAKF_CTRL_C;
    uint32 log_tag = 0;        // the opener's name for log lines (a text pointer)
    uint32 errno_ptr = 0;      // int32 * of the opener's errno
    uint32 h_errno_ptr = 0;    // int32 * of the opener's h_errno
    uint32 share_bases = 0;    // 1: the opener shares one base between its tasks
    uint32 error_hook = 0;     // Hook * called with an ErrorHookMsg
};

std::mutex &settings_lock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::map<Task *, SocketSettings> &all_settings()
{
    static auto *m = new std::map<Task *, SocketSettings>;
    return *m;
}

// The word of the settings that a code names, or nullptr for unknown codes.
uint32 *setting_of(SocketSettings &s, uint32 code)
{
    switch (code) {
    case SBTC_BREAKMASK: return &s.break_mask;
    case SBTC_LOGTAGPTR: return &s.log_tag;
    case SBTC_ERRNOLONGPTR: return &s.errno_ptr;
    case SBTC_HERRNOLONGPTR: return &s.h_errno_ptr;
    case SBTC_CAN_SHARE_LIBRARY_BASES: return &s.share_bases;
    case SBTC_ERROR_HOOK: return &s.error_hook;
    default: return nullptr;
    }
}

bool valid_value(uint32 code, uint32 value)
{
    if (code == SBTC_CAN_SHARE_LIBRARY_BASES) return value <= 1;
    return true;
}

uint32 SocketBaseTagList(SocketIFace *, const TagItem *tags)
{
    std::lock_guard<std::mutex> guard(settings_lock());
    SocketSettings &s = all_settings()[current_task()];
    uint32 index = 0;
    const TagItem *cursor = tags;
    while (const TagItem *item = next_tag(&cursor)) {
        index++;
        if (item->tag < TAG_USER) return index;
        const uint32 code = (item->tag - TAG_USER) >> 1;
        const bool set = (item->tag & SBTF_SET) != 0;
        uint32 *word = setting_of(s, code);
        if (!word) return index;
        if (set) {
            if (!valid_value(code, item->data)) return index;
            *word = item->data;
        } else {
            uint32 *dest = reinterpret_cast<uint32 *>(static_cast<uintptr>(item->data));
            if (!dest) return index;
            *dest = *word;
        }
    }
    return 0;
}

uint32 SocketBaseTags(SocketIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    std::vector<TagItem> tags = collect_tags(ap);
    va_end(ap);
    return SocketBaseTagList(self, tags.data());
}

// --- the socket calls (with networking)
//
// Each call reports its failures through report_error(action, value) of the
// calling task's settings: through the error hook when one is registered
// (CallHookPkt(hook, NULL, &ErrorHookMsg{12, action, value})), otherwise
// directly into the registered errno or h_errno word.

Library *base;
Interface *main_iface;

std::mutex &domain_lock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

// The system's default domain name: empty until it is set.
std::string &default_domain()
{
    static auto *d = new std::string;
    return *d;
}

void copy_cut(const std::string &text, char *out, std::size_t length)
{
    const std::size_t n = text.size() < length - 1 ? text.size() : length - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int32 socket_gethostname(SocketIFace *, char *name, int32 length)
{
    if (!name || length <= 0) return -1;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    copy_cut(host, name, static_cast<std::size_t>(length));
    return 0;
}

uint32 socket_gethostid(SocketIFace *)
{
    return static_cast<uint32>(::gethostid());
}

BOOL GetDefaultDomainName(SocketIFace *, char *name, uint32 length)
{
    if (!name || length == 0) return FALSE;
    std::lock_guard<std::mutex> guard(domain_lock());
    copy_cut(default_domain(), name, length);
    return TRUE;
}

void SetDefaultDomainName(SocketIFace *, const char *name)
{
    std::lock_guard<std::mutex> guard(domain_lock());
    default_domain() = name ? name : "";
}

void socket_vsyslog(SocketIFace *, int32 priority, const char *format, va_list args)
{
    if (!format) return;
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    char line[1100];
    const int n = std::snprintf(line, sizeof line, "syslog %d: %s%s", static_cast<int>(priority),
                                message, *message && message[std::strlen(message) - 1] == '\n' ? "" : "\n");
    if (n > 0) debug_write(line, std::strlen(line));
}

} // namespace

void register_bsdsocket()
{
    BuiltinLibrary lib;
    lib.name = "bsdsocket.library";
    lib.version = 4;
    lib.revision = 1;
    lib.create = [] {
        return make_once(base, [] {
            return new_library("bsdsocket.library", NT_LIBRARY, 4, 1,
                               "bsdsocket.library 4.1 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            SocketIFace proto{};
            proto.SocketBaseTagList = SocketBaseTagList;
            proto.SocketBaseTags = SocketBaseTags;
            proto.gethostname = socket_gethostname;
            proto.gethostid = socket_gethostid;
            proto.GetDefaultDomainName = GetDefaultDomainName;
            proto.SetDefaultDomainName = SetDefaultDomainName;
            proto.vsyslog = socket_vsyslog;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
