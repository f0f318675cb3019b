/* Waiting for descriptors: select and the descriptor sets. */
#ifndef _SYS_SELECT_H
#define _SYS_SELECT_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#include <kelto/time_types.h>

#ifndef __KELTO_DEF_sigset_t
#define __KELTO_DEF_sigset_t
typedef __kelto_sigset_t sigset_t;
#endif

/* A descriptor set is an array of 32-bit words: descriptor n is bit
 * (n mod 32) of word n / 32. */
#define FD_SETSIZE 256
#define NFDBITS 32
typedef unsigned long fd_mask;

typedef struct fd_set {
    fd_mask fds_bits[FD_SETSIZE / NFDBITS];
} fd_set;

#define FD_SET(n, p) ((p)->fds_bits[(unsigned)(n) / NFDBITS] |= (fd_mask)1 << ((unsigned)(n) % NFDBITS))
#define FD_CLR(n, p) ((p)->fds_bits[(unsigned)(n) / NFDBITS] &= ~((fd_mask)1 << ((unsigned)(n) % NFDBITS)))
#define FD_ISSET(n, p) (((p)->fds_bits[(unsigned)(n) / NFDBITS] & ((fd_mask)1 << ((unsigned)(n) % NFDBITS))) != 0)
#define FD_ZERO(p) __builtin_memset((p), 0, sizeof(*(p)))
#define FD_COPY(from, to) __builtin_memcpy((to), (from), sizeof(*(from)))

__KELTO_BEGIN_DECLS
int select(int nfds, fd_set *__KELTO_RESTRICT readfds, fd_set *__KELTO_RESTRICT writefds,
           fd_set *__KELTO_RESTRICT exceptfds, struct timeval *__KELTO_RESTRICT timeout);
/* select that also returns when one of the exec signals in *signals arrives;
 * *signals receives the signals that arrived. */
int waitselect(int nfds, fd_set *__KELTO_RESTRICT readfds, fd_set *__KELTO_RESTRICT writefds,
               fd_set *__KELTO_RESTRICT exceptfds, struct timeval *__KELTO_RESTRICT timeout,
               __UINT32_TYPE__ *signals);
__KELTO_END_DECLS

#endif
