/* Network databases and name resolution. */
#ifndef _NETDB_H
#define _NETDB_H

#include <kelto/cdefs.h>
#include <sys/socket.h>
#include <netinet/in.h>

/* Each entry of h_addr_list points to h_length raw address bytes, not to text: 4 bytes for
   AF_INET, 16 for AF_INET6. A NULL pointer ends both this list and h_aliases. */
struct hostent {
    char *h_name;
    char **h_aliases;
    int h_addrtype;
    int h_length;
    char **h_addr_list;
};
/* Being a plain macro, this rewrites the word h_addr wherever it appears after the include, so
   nothing else can use that name. It reads the first address and yields NULL when the list is
   empty. */
#define h_addr h_addr_list[0]

struct servent {
    char *s_name;
    char **s_aliases;
    /* An int that carries a 16-bit port. The processor is big-endian, so port 80 is stored as 80
       and ntohs changes nothing. */
    int s_port; /* network order */
    char *s_proto;
};

struct protoent {
    char *p_name;
    char **p_aliases;
    int p_proto;
};

struct netent {
    char *n_name;
    char **n_aliases;
    int n_addrtype;
    uint32_t n_net;
};

/* A getaddrinfo result; its socket address follows it in the same block. */
struct addrinfo {
    /* In a hints record only the flags, family, socket type and protocol are set by the caller;
       the remaining fields must be zero or NULL. */
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    socklen_t ai_addrlen;
    /* Points into the record's own block, so it must not be freed separately and is gone after
       freeaddrinfo. */
    struct sockaddr *ai_addr;
    char *ai_canonname;
    struct addrinfo *ai_next;
};

#define AI_PASSIVE 0x1
#define AI_CANONNAME 0x2
#define AI_ADDRCONFIG 0x20

#define NI_NUMERICHOST 0x1
#define NI_NUMERICSERV 0x2
#define NI_NAMEREQD 0x8
#define NI_DGRAM 0x10
#define NI_NUMERICSCOPE 0x100
#define NI_MAXHOST 1025
#define NI_MAXSERV 32

/* These codes are negative and the h_errno values positive: gai_strerror explains the former,
   hstrerror the latter. */
#define EAI_BADFLAGS (-1)
#define EAI_NONAME (-2)
#define EAI_AGAIN (-3)
#define EAI_FAIL (-4)
#define EAI_NODATA (-5)
#define EAI_FAMILY (-6)
#define EAI_SOCKTYPE (-7)
#define EAI_SERVICE (-8)
#define EAI_ADDRFAMILY (-9)
#define EAI_MEMORY (-10)
#define EAI_SYSTEM (-11)
#define EAI_OVERFLOW (-12)
#define EAI_INPROGRESS (-100)
#define EAI_CANCELED (-101)
#define EAI_NOTCANCELED (-102)
#define EAI_ALLDONE (-103)
#define EAI_INTR (-104)
#define EAI_IDN_ENCODE (-105)

/* h_errno values */
#define HOST_NOT_FOUND 1
#define TRY_AGAIN 2
#define NO_RECOVERY 3
#define NO_DATA 4
/* Same value as NO_DATA, so a switch cannot have a case for both. */
#define NO_ADDRESS NO_DATA

__KELTO_BEGIN_DECLS

int *__h_errno(void);
/* Dereferencing the returned pointer makes h_errno assignable, but no variable can be declared
   with that name. */
#define h_errno (*__h_errno())

struct hostent *gethostbyname(const char *name);
struct hostent *gethostbyname2(const char *name, int af);
struct hostent *gethostbyaddr(const void *addr, socklen_t len, int af);
/* The _r forms return 0 or an error number, *result the record or NULL and
 * *h_errnop an h_errno value. */
int gethostbyname_r(const char *__KELTO_RESTRICT name, struct hostent *__KELTO_RESTRICT h,
                    char *__KELTO_RESTRICT buffer, size_t size,
                    struct hostent **__KELTO_RESTRICT result, int *__KELTO_RESTRICT h_errnop);
/* The strings and lists that *h points to are placed in buffer, so buffer must live as long as the
   record is used. */
int gethostbyname2_r(const char *__KELTO_RESTRICT name, int af,
                     struct hostent *__KELTO_RESTRICT h, char *__KELTO_RESTRICT buffer,
                     size_t size, struct hostent **__KELTO_RESTRICT result,
                     int *__KELTO_RESTRICT h_errnop);
int gethostbyaddr_r(const void *__KELTO_RESTRICT addr, socklen_t len, int af,
                    struct hostent *__KELTO_RESTRICT h, char *__KELTO_RESTRICT buffer,
                    size_t size, struct hostent **__KELTO_RESTRICT result,
                    int *__KELTO_RESTRICT h_errnop);
struct netent *getnetbyaddr(uint32_t net, int type);
struct netent *getnetbyname(const char *name);
struct protoent *getprotobyname(const char *name);
struct protoent *getprotobynumber(int proto);
struct servent *getservbyname(const char *name, const char *proto);
/* port is expected in network order, as in s_port. */
struct servent *getservbyport(int port, const char *proto);
int getservbyname_r(const char *__KELTO_RESTRICT name, const char *__KELTO_RESTRICT proto,
                    struct servent *__KELTO_RESTRICT se, char *__KELTO_RESTRICT buffer,
                    size_t size, struct servent **__KELTO_RESTRICT result);
int getservbyport_r(int port, const char *__KELTO_RESTRICT proto,
                    struct servent *__KELTO_RESTRICT se, char *__KELTO_RESTRICT buffer,
                    size_t size, struct servent **__KELTO_RESTRICT result);
void herror(const char *text);
const char *hstrerror(int err);
/* Either node or service may be NULL, but not both. Failure is reported as an EAI_ code in the
   return value; errno matters only for EAI_SYSTEM. The list in *result is released with
   freeaddrinfo. */
int getaddrinfo(const char *__KELTO_RESTRICT node, const char *__KELTO_RESTRICT service,
                const struct addrinfo *__KELTO_RESTRICT hints,
                struct addrinfo **__KELTO_RESTRICT result);
void freeaddrinfo(struct addrinfo *ai);
int getnameinfo(const struct sockaddr *__KELTO_RESTRICT sa, socklen_t salen,
                char *__KELTO_RESTRICT host, socklen_t hostlen, char *__KELTO_RESTRICT serv,
                socklen_t servlen, int flags);
const char *gai_strerror(int code);

__KELTO_END_DECLS

#endif
