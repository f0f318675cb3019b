/* Ethernet addresses. */
#ifndef _NET_ETHERNET_H
#define _NET_ETHERNET_H

#include <kelto/cdefs.h>

/* Converts Ethernet addresses between six bytes and text, parses lines pairing an address with a
   host name, and looks up either from the other. */
#define ETHER_ADDR_LEN 6

/* Six bytes, most significant first. */
struct ether_addr {
    unsigned char ether_addr_octet[ETHER_ADDR_LEN];
};

__KELTO_BEGIN_DECLS
char *ether_ntoa(const struct ether_addr *addr);
struct ether_addr *ether_aton(const char *text);
/* The _r forms take the result's storage from the caller. */
char *ether_ntoa_r(const struct ether_addr *addr, char *buf);
struct ether_addr *ether_aton_r(const char *text, struct ether_addr *addr);
int ether_line(const char *line, struct ether_addr *addr, char *hostname);
int ether_ntohost(char *hostname, const struct ether_addr *addr);
int ether_hostton(const char *hostname, struct ether_addr *addr);
__KELTO_END_DECLS

#endif
