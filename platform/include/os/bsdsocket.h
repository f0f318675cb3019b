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
    // The interface list: an exec list of nodes named after the interfaces,
    // in the host's order, held until it is released.
    List *(*ObtainInterfaceList)(SocketIFace *self);
    void (*ReleaseInterfaceList)(SocketIFace *self, List *list);
    // Answers the IFQ_ tags about the interface of that name, each tag's
    // data the address of its answer; 0, or -1 with errno (ENXIO for an
    // unknown interface, EINVAL for an unknown tag).
    int32 (*QueryInterfaceTagList)(SocketIFace *self, const char *name, const TagItem *tags);
    int32 (*QueryInterfaceTags)(SocketIFace *self, const char *name, ...);
    // The socket library's own network databases (the host's): records in
    // the 32-bit layouts (hostent 20 bytes, servent 16 with the port in
    // network order, protoent 12, netent 16), kept per task until its next
    // call of the same kind; NULL with h_errno (host lookups) or errno.
    APTR (*gethostbyname)(SocketIFace *self, const char *name);
    APTR (*getservbyname)(SocketIFace *self, const char *name, const char *proto);
    APTR (*getservbyport)(SocketIFace *self, int32 port, const char *proto);
    APTR (*getprotobyname)(SocketIFace *self, const char *name);
    APTR (*getprotobynumber)(SocketIFace *self, int32 proto);
    APTR (*getnetbyname)(SocketIFace *self, const char *name);
    APTR (*getnetbyaddr)(SocketIFace *self, uint32 net, int32 type);
};

// QueryInterfaceTags tags and the sizes of their answers.
#define IFQ_HardwareAddress 0x80000770u   // 16 bytes
#define IFQ_MTU 0x8000078Eu               // 4
#define IFQ_Index 0x8000076Eu             // 4: position in the list, from 1
#define IFQ_PacketsReceived 0x80000774u   // 4
#define IFQ_PacketsSent 0x80000775u       // 4
#define IFQ_BytesReceived 0x80000776u     // 4
#define IFQ_BytesSent 0x80000777u         // 4
#define IFQ_Address 0x8000077Au           // 16: sockaddr_in
#define IFQ_DestinationAddress 0x8000077Bu // 16: sockaddr_in, point-to-point peer
#define IFQ_BroadcastAddress 0x8000077Cu  // 16: broadcast, or the destination
#define IFQ_NetMask 0x8000077Du           // 16: sockaddr_in
#define IFQ_Metric 0x8000077Eu            // 4
#define IFQ_State 0x8000077Fu             // 4: 0 down, 1 up
#define IFQ_Debug 0x8000078Au             // 4: 1 when the interface is in debug mode
#define IFQ_HardwareType 0x80000780u      // 4
#define IFQ_PrimaryDNSAddress 0x80000782u // 16
#define IFQ_SecondaryDNSAddress 0x80000783u // 16

// IoctlSocket requests.
#define SOCKET_FIONBIO 0x8004667Eu
#define SOCKET_FIOASYNC 0x8004667Du
#define SOCKET_FIONREAD 0x4004667Fu
