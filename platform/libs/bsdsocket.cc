// bsdsocket.library 4: BSD sockets over the host's sockets, and the
// per-opener settings of SocketBaseTagList.
//
// Every program opens the library on its own process and registers there
// where its errno and h_errno live, its break mask, log tag and error hook;
// the settings and the socket numbers are kept per task, so programs running
// side by side never see each other's. Host sockets are kept non-blocking:
// a call on a blocking socket waits in slices, so that a signal of the
// opener's break mask ends it with EINTR, as on the real system. Addresses
// are converted between the 4.4BSD layout (length byte, family byte) and the
// host's, errno values, option names and message flags to the BSD numbering.
#include <cstdio>
#include <string>
#include <map>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "exec/exec_internal.h"
#include "include/os/bsdsocket.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

// One socket of an opener.
struct Sock {
    int fd = -1;              // the host socket (always non-blocking)
    bool nonblocking = false; // FIONBIO as the program set it
    bool async = false;       // FIOASYNC as the program set it
    uint32 port_range = 0;    // IP_PORTRANGE / IPV6_PORTRANGE
    int32 rcv_timeout_ms = 0; // SO_RCVTIMEO, 0: none
    int32 snd_timeout_ms = 0; // SO_SNDTIMEO
};

struct SocketSettings {
    uint32 break_mask = SIGBREAKF_CTRL_C;
    uint32 log_tag = 0;        // the opener's name for log lines (a text pointer)
    uint32 errno_ptr = 0;      // int32 * of the opener's errno
    uint32 h_errno_ptr = 0;    // int32 * of the opener's h_errno
    uint32 share_bases = 0;    // 1: the opener shares one base between its tasks
    uint32 error_hook = 0;     // Hook * called with an ErrorHookMsg
    std::map<int32, std::shared_ptr<Sock>> sockets;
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
            // A program registering its errno is a new opener on this task:
            // sockets a program before it left (it ended without closing
            // the library) are closed on the host.
            if (code == SBTC_ERRNOLONGPTR) {
                for (auto &entry : s.sockets) close(entry.second->fd);
                s.sockets.clear();
            }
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

#include "bsdsocket_calls.inc"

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
            fill_socket_calls(proto);
            fill_interface_calls(proto);
            fill_database_calls(proto);
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
