/* Waiting for descriptors: poll. */
#ifndef _POLL_H
#define _POLL_H

#include <kelto/cdefs.h>

typedef unsigned int nfds_t;

struct pollfd {
    int fd;
    short events;
    short revents;
};

#define POLLIN 0x1
#define POLLPRI 0x2
#define POLLOUT 0x4
/* Never reported by this system; defined for programs that test them. */
#define POLLERR 0x8
#define POLLHUP 0x10
#define POLLNVAL 0x20
#define POLLRDNORM POLLIN
#define POLLWRNORM POLLOUT

__KELTO_BEGIN_DECLS
/* Descriptors 0 to 255 only. */
int poll(struct pollfd *fds, nfds_t nfds, int timeout_ms);
/* poll that also returns when one of the exec signals in *signals arrives;
 * *signals receives the signals that arrived. */
int waitpoll(struct pollfd *fds, nfds_t nfds, int timeout_ms, __UINT32_TYPE__ *signals);
__KELTO_END_DECLS

#endif
