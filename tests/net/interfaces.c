/* The network interfaces: getifaddrs lists the loopback interface with
 * 127.0.0.1 in the host's order, the index calls agree with it. */
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>
#include <strings.h>

#include "kelto_test.h"

/* Walks the interface list and checks the name and index calls against it, with "lo" as the one
   interface that must exist. Indexes start at 1 and follow list order, which leaves 0 free to mean
   no such interface. */
KT_TEST(loopback_listed)
{
    struct ifaddrs *list = NULL;
    KT_EQ_INT(getifaddrs(&list), 0);
    KT_CHECK(list != NULL);
    int found = 0;
    unsigned position = 0;
    for (struct ifaddrs *i = list; i; i = i->ifa_next) {
        position++;
        KT_CHECK(i->ifa_name != NULL && i->ifa_data == NULL);
        /* The entries keep the list's order: the index is the position. */
        KT_EQ_UINT(if_nametoindex(i->ifa_name), position);
        if (strcmp(i->ifa_name, "lo") == 0) {
            const struct sockaddr_in *a = (const struct sockaddr_in *)i->ifa_addr;
            const struct sockaddr_in *m = (const struct sockaddr_in *)i->ifa_netmask;
            KT_EQ_INT(a->sin_family, AF_INET);
            /* 16 is the full size of an IPv4 socket address, padding included. */
            KT_EQ_INT(a->sin_len, 16);
            KT_EQ_UINT(ntohl(a->sin_addr.s_addr), 0x7f000001);
            KT_EQ_UINT(ntohl(m->sin_addr.s_addr), 0xff000000);
            KT_CHECK(i->ifa_flags & 1); /* up */
            found = 1;
        }
    }
    KT_CHECK(found);
    freeifaddrs(list);
    /* Freeing a null list must be accepted. */
    freeifaddrs(NULL);
}

KT_TEST(index_calls)
{
    unsigned lo = if_nametoindex("lo");
    KT_CHECK(lo >= 1);
    /* Interface names are matched without regard to case. */
    KT_EQ_UINT(if_nametoindex("LO"), lo);
    KT_EQ_UINT(if_nametoindex("no-such-interface"), 0);
    char name[IF_NAMESIZE + 8];
    /* Filled with nonzero bytes so that a missing terminator would make the comparison with "lo"
       fail. */
    memset(name, 'x', sizeof name);
    KT_CHECK(if_indextoname(lo, name) == name);
    KT_EQ_STR(name, "lo");
    errno = 0;
    KT_CHECK(if_indextoname(0, name) == NULL);
    KT_EQ_INT(errno, ENXIO);
    errno = 0;
    KT_CHECK(if_indextoname(10000, name) == NULL);
    KT_EQ_INT(errno, ENXIO);
    errno = 0;
    /* The index is valid here, so the null buffer alone causes the failure, reported with the same
       ENXIO as an unknown index. */
    KT_CHECK(if_indextoname(lo, NULL) == NULL);
    KT_EQ_INT(errno, ENXIO);
}

KT_MAIN(loopback_listed, index_calls)
