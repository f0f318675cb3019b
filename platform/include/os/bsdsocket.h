// bsdsocket.library: BSD sockets over the host's sockets. Version 4,
// interface "main" version 1. Addresses use the 4.4BSD layout (length byte,
// family byte) and errno values the BSD numbering; the platform translates
// at its edge. Socket numbers are the opener's own, counted from 0.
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
    // The socket calls: the results and arguments of their BSD namesakes,
    // with addresses in the 4.4BSD layout and lengths as 32-bit words. A
    // failure gives -1 with errno set through the registered address or
    // the error hook.
    int32 (*socket)(SocketIFace *self, int32 domain, int32 type, int32 protocol);
    int32 (*bind)(SocketIFace *self, int32 s, const void *name, uint32 namelen);
    int32 (*listen)(SocketIFace *self, int32 s, int32 backlog);
    int32 (*accept)(SocketIFace *self, int32 s, void *addr, uint32 *addrlen);
    int32 (*connect)(SocketIFace *self, int32 s, const void *name, uint32 namelen);
    int32 (*sendto)(SocketIFace *self, int32 s, const void *msg, int32 len, int32 flags,
                    const void *to, uint32 tolen);
    int32 (*send)(SocketIFace *self, int32 s, const void *msg, int32 len, int32 flags);
    int32 (*recvfrom)(SocketIFace *self, int32 s, void *buf, int32 len, int32 flags, void *from,
                      uint32 *fromlen);
    int32 (*recv)(SocketIFace *self, int32 s, void *buf, int32 len, int32 flags);
    int32 (*shutdown)(SocketIFace *self, int32 s, int32 how);
    int32 (*setsockopt)(SocketIFace *self, int32 s, int32 level, int32 optname, const void *optval,
                        uint32 optlen);
    int32 (*getsockopt)(SocketIFace *self, int32 s, int32 level, int32 optname, void *optval,
                        uint32 *optlen);
    int32 (*getsockname)(SocketIFace *self, int32 s, void *name, uint32 *namelen);
    int32 (*getpeername)(SocketIFace *self, int32 s, void *name, uint32 *namelen);
    // FIONBIO, FIOASYNC and FIONREAD; argp addresses a 32-bit word.
    int32 (*IoctlSocket)(SocketIFace *self, int32 s, uint32 request, APTR argp);
    int32 (*CloseSocket)(SocketIFace *self, int32 s);
    // select over socket numbers that also returns when one of the signals
    // in *signals arrives (then 0, with the arrived signals in *signals and
    // empty sets); timeout is a 32-bit timeval or NULL for no limit.
    int32 (*WaitSelect)(SocketIFace *self, int32 nfds, uint32 *readfds, uint32 *writefds,
                        uint32 *exceptfds, void *timeout, uint32 *signals);
    int32 (*recvmsg)(SocketIFace *self, int32 s, void *msg, int32 flags);
    int32 (*sendmsg)(SocketIFace *self, int32 s, const void *msg, int32 flags);
};

// IoctlSocket requests.
#define SOCKET_FIONBIO 0x8004667Eu
#define SOCKET_FIOASYNC 0x8004667Du
#define SOCKET_FIONREAD 0x4004667Fu
