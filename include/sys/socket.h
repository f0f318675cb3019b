/* Sockets. Addresses have the 4.4BSD layout: byte 0 the length, byte 1 the
 * family, then the family's fields in network order. */
#ifndef _SYS_SOCKET_H
#define _SYS_SOCKET_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#include <sys/uio.h>

#ifndef __KELTO_DEF_socklen_t
#define __KELTO_DEF_socklen_t
/* Declares the socket calls and the records passed through them. Calls that take an address use
   the generic struct sockaddr with a separate length, so callers cast their family's own structure
   to it. recvmsg and sendmsg instead take one struct msghdr that ties together the address, the
   data buffers and a control buffer. The CMSG macros build and walk the records in that control
   buffer. */
typedef __kelto_socklen_t socklen_t;
typedef __kelto_sa_family_t sa_family_t;
#endif

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define SOCK_RDM 4
#define SOCK_SEQPACKET 5

#define AF_UNSPEC 0
#define AF_UNIX 1
#define AF_LOCAL AF_UNIX
#define AF_INET 2
#define AF_INET6 10
#define PF_UNSPEC AF_UNSPEC
#define PF_UNIX AF_UNIX
#define PF_LOCAL AF_LOCAL
#define PF_INET AF_INET
#define PF_INET6 AF_INET6

#define SOL_SOCKET 0xFFFF

/* Socket options (level SOL_SOCKET), as the socket library takes them. */
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_USELOOPBACK 0x0040
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_REUSEPORT 0x0200
/* The options above are single bits; from here on they are consecutive numbers and cannot be
   combined or tested as masks. */
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDLOWAT 0x1003
#define SO_RCVLOWAT 0x1004
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define MSG_EOR 0x8
#define MSG_TRUNC 0x10
#define MSG_CTRUNC 0x20
#define MSG_WAITALL 0x40
#define MSG_DONTWAIT 0x80

#define SHUT_RD 0
#define SHUT_WR 1
/* A value of its own, not a mask: SHUT_RD | SHUT_WR is 1, which is just SHUT_WR. */
#define SHUT_RDWR 2

#define SOMAXCONN 128

struct sockaddr {
    unsigned char sa_len;
    sa_family_t sa_family;
    char sa_data[14];
};

/* Room for an address of whichever family arrives. Length and family sit where struct sockaddr has
   them, so a pointer can be cast between the two; the first pad brings __ss_align to offset 8, for
   128 bytes in total. */
struct sockaddr_storage {
    unsigned char ss_len;
    sa_family_t ss_family;
    char __ss_pad1[6];
    long long __ss_align;
    char __ss_pad2[112];
};

struct linger {
    int l_onoff;
    int l_linger;
};

struct msghdr {
    void *msg_name;
    socklen_t msg_namelen;
    struct iovec *msg_iov;
    /* Number of entries in msg_iov, not bytes. */
    int msg_iovlen;
    void *msg_control;
    socklen_t msg_controllen;
    int msg_flags;
};

struct cmsghdr {
    /* Counts the header and the data, but not the padding after the data; CMSG_LEN gives this
       value. */
    socklen_t cmsg_len;
    int cmsg_level;
    int cmsg_type;
};

/* Rounds up to a multiple of sizeof(int), which must be a power of two for the mask to work: with
   4-byte ints, 5 becomes (5 + 3) & ~3 = 8. */
#define __KELTO_CMSG_ALIGN(n) (((n) + sizeof(int) - 1) & ~(sizeof(int) - 1))
#define CMSG_DATA(c) ((unsigned char *)(c) + __KELTO_CMSG_ALIGN(sizeof(struct cmsghdr)))
/* Use CMSG_SPACE to size the buffer and CMSG_LEN to fill cmsg_len. With a 12-byte header and 5
   data bytes, the space is 12 + 8 = 20 and the length 17. */
#define CMSG_SPACE(n) (__KELTO_CMSG_ALIGN(sizeof(struct cmsghdr)) + __KELTO_CMSG_ALIGN(n))
#define CMSG_LEN(n) (__KELTO_CMSG_ALIGN(sizeof(struct cmsghdr)) + (n))
#define CMSG_FIRSTHDR(m)                                                                   \
    ((m)->msg_controllen >= sizeof(struct cmsghdr) ? (struct cmsghdr *)(m)->msg_control    \
                                                   : (struct cmsghdr *)0)
/* Steps over the padded record and gives NULL unless a whole further header fits in the buffer.
   After a first record with cmsg_len 17 the next starts at 20, so msg_controllen must be at least
   32. cmsg_len has to be set in c before the step, and the arguments are evaluated more than once. */
#define CMSG_NXTHDR(m, c)                                                                  \
    (((char *)(c) + __KELTO_CMSG_ALIGN((c)->cmsg_len) + __KELTO_CMSG_ALIGN(sizeof(struct cmsghdr)) > \
      (char *)(m)->msg_control + (m)->msg_controllen)                                      \
         ? (struct cmsghdr *)0                                                             \
         : (struct cmsghdr *)((char *)(c) + __KELTO_CMSG_ALIGN((c)->cmsg_len)))


__KELTO_BEGIN_DECLS
int socket(int domain, int type, int protocol);
int socketpair(int domain, int type, int protocol, int sv[2]);
int bind(int fd, const struct sockaddr *addr, socklen_t addrlen);
int connect(int fd, const struct sockaddr *addr, socklen_t addrlen);
int listen(int fd, int backlog);
/* *addrlen is read and written: it holds the size of the buffer on entry and the length of the
   address on return. */
int accept(int fd, struct sockaddr *__KELTO_RESTRICT addr, socklen_t *__KELTO_RESTRICT addrlen);
int getpeername(int fd, struct sockaddr *__KELTO_RESTRICT addr,
                socklen_t *__KELTO_RESTRICT addrlen);
int getsockname(int fd, struct sockaddr *__KELTO_RESTRICT addr,
                socklen_t *__KELTO_RESTRICT addrlen);
int getsockopt(int fd, int level, int name, void *__KELTO_RESTRICT value,
               socklen_t *__KELTO_RESTRICT valuelen);
int setsockopt(int fd, int level, int name, const void *value, socklen_t valuelen);
ssize_t recv(int fd, void *buffer, size_t length, int flags);
ssize_t recvfrom(int fd, void *__KELTO_RESTRICT buffer, size_t length, int flags,
                 struct sockaddr *__KELTO_RESTRICT from, socklen_t *__KELTO_RESTRICT fromlen);
ssize_t recvmsg(int fd, struct msghdr *msg, int flags);
ssize_t send(int fd, const void *buffer, size_t length, int flags);
ssize_t sendto(int fd, const void *buffer, size_t length, int flags, const struct sockaddr *to,
               socklen_t tolen);
ssize_t sendmsg(int fd, const struct msghdr *msg, int flags);
int shutdown(int fd, int how);
__KELTO_END_DECLS

#endif
