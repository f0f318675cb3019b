/* Network interfaces. */
#ifndef _NET_IF_H
#define _NET_IF_H

#include <kelto/cdefs.h>

#define IF_NAMESIZE 16
#define IFNAMSIZ IF_NAMESIZE

/* Interface flags reported by getifaddrs. */
#define IFF_UP 0x1
#define IFF_RUNNING 0x40

__KELTO_BEGIN_DECLS
unsigned int if_nametoindex(const char *name);
char *if_indextoname(unsigned int index, char *name);
__KELTO_END_DECLS

#endif
