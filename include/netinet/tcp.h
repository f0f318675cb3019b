/* TCP options (passed to the socket library). */
#ifndef _NETINET_TCP_H
#define _NETINET_TCP_H

#define TCP_NODELAY 0x01
#define TCP_MAXSEG 0x02

#endif
