/* Internet address conversions. */
#ifndef _ARPA_INET_H
#define _ARPA_INET_H

#include <kelto/cdefs.h>
#include <netinet/in.h>

__KELTO_BEGIN_DECLS
in_addr_t inet_addr(const char *text);
int inet_aton(const char *text, struct in_addr *out);
in_addr_t inet_lnaof(struct in_addr in);
struct in_addr inet_makeaddr(in_addr_t net, in_addr_t host);
in_addr_t inet_netof(struct in_addr in);
/* Unlike inet_addr, the result is in host byte order. */
in_addr_t inet_network(const char *text);
/* The text lives in storage that a later call may overwrite, so copy it to keep it. */
char *inet_ntoa(struct in_addr in);
const char *inet_ntop(int af, const void *__KELTO_RESTRICT src, char *__KELTO_RESTRICT dst,
                      socklen_t size);
/* Compare with 1: malformed text gives 0, but an unsupported family gives -1, which also tests as
   true. */
int inet_pton(int af, const char *__KELTO_RESTRICT src, void *__KELTO_RESTRICT dst);
__KELTO_END_DECLS

#endif
