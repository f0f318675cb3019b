/* The addresses of the network interfaces. */
#ifndef _IFADDRS_H
#define _IFADDRS_H

#include <kelto/cdefs.h>

struct sockaddr;

struct ifaddrs {
    struct ifaddrs *ifa_next;
    char *ifa_name;
    unsigned int ifa_flags;
    struct sockaddr *ifa_addr;
    struct sockaddr *ifa_netmask;
    struct sockaddr *ifa_broadaddr; /* or the destination address */
    void *ifa_data;                 /* NULL */
};
#define ifa_dstaddr ifa_broadaddr

__KELTO_BEGIN_DECLS
int getifaddrs(struct ifaddrs **ifap);
void freeifaddrs(struct ifaddrs *ifa);
__KELTO_END_DECLS

#endif
