/* Unix-domain socket addresses. Unlike the other families, byte 0 holds
 * the family (AF_UNIX) and the NUL-terminated path starts at byte 1. */
#ifndef _SYS_UN_H
#define _SYS_UN_H

#include <kelto/cdefs.h>
#include <sys/socket.h>

struct sockaddr_un {
    sa_family_t sun_family;
    char sun_path[1023];
};

#define SUN_LEN(su) (sizeof(*(su)) - sizeof((su)->sun_path) + __builtin_strlen((su)->sun_path))

#endif
