// bsdsocket.library: BSD sockets over the host's sockets. Version 4,
// interface "main" version 1. Addresses use the 4.4BSD layout (length byte,
// family byte) and errno values the BSD numbering; the platform translates
// at its edge. The socket calls themselves come with networking.
#pragma once
#include "exec.h"

// SocketBaseTagList tags: TAG_USER + 2 * code + 1 sets, + 2 * code gets.
#define SBTF_SET 1u
#define SBTM_SETVAL(code) (TAG_USER + 2u * (code) + 1u)
#define SBTM_GETVAL(code) (TAG_USER + 2u * (code))
#define SBTC_BREAKMASK 1
#define SBTC_LOGTAGPTR 11
#define SBTC_ERRNOLONGPTR 24
#define SBTC_HERRNOLONGPTR 25
#define SBTC_CAN_SHARE_LIBRARY_BASES 51
#define SBTC_ERROR_HOOK 68

// Message the error hook receives.
struct ErrorHookMsg {
    uint32 size;   // 12
    uint32 action; // EHMA_*
    int32 code;
};
#define EHMA_SET_ERRNO 1
#define EHMA_SET_H_ERRNO 2

struct SocketIFace {
    InterfaceData data;
    uint32 (*Obtain)(SocketIFace *self);
    uint32 (*Release)(SocketIFace *self);
    void (*Expunge)(SocketIFace *self);
    Interface *(*Clone)(SocketIFace *self);
    // 0 on success, else the index (from 1) of the first tag that failed.
    uint32 (*SocketBaseTagList)(SocketIFace *self, const TagItem *tags);
    uint32 (*SocketBaseTags)(SocketIFace *self, ...);
    // The host's name, NUL-terminated within `length` bytes (cut to fit):
    // 0, or -1 when `name` is NULL or `length` is not above 0.
    int32 (*gethostname)(SocketIFace *self, char *name, int32 length);
    uint32 (*gethostid)(SocketIFace *self);
    // The default domain name into `name` (cut to `length` - 1 characters
    // and a NUL): TRUE, or FALSE when `name` is NULL or `length` is 0.
    BOOL (*GetDefaultDomainName)(SocketIFace *self, char *name, uint32 length);
    // Sets the default domain name of the system (all openers).
    void (*SetDefaultDomainName)(SocketIFace *self, const char *name);
    // The stack's logger: the message formatted by `format` and `args` goes
    // to the debug output as "syslog <priority>: message".
    void (*vsyslog)(SocketIFace *self, int32 priority, const char *format, __builtin_va_list args);
};
