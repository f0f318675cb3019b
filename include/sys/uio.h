/* Vectored I/O. */
#ifndef _SYS_UIO_H
#define _SYS_UIO_H

#include <kelto/cdefs.h>
#include <sys/types.h>

/* A vector holds 1 to IOV_MAX (1024) entries. */
struct iovec {
    void *iov_base;
    size_t iov_len;
};

__KELTO_BEGIN_DECLS
ssize_t readv(int fd, const struct iovec *iov, int count);
ssize_t writev(int fd, const struct iovec *iov, int count);
__KELTO_END_DECLS

#endif
