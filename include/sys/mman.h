/* Memory mapping, emulated by copying: mmap reads the file into new memory
 * once; changes never reach the file. */
#ifndef _SYS_MMAN_H
#define _SYS_MMAN_H

#include <kelto/cdefs.h>
#include <sys/types.h>

/* Protection and flags are accepted and ignored. */
#define PROT_NONE 0
#define PROT_READ 1
#define PROT_WRITE 2
#define PROT_EXEC 4
#define MAP_SHARED 1
#define MAP_PRIVATE 2
#define MAP_FIXED 0x10
#define MAP_ANON 0x1000
#define MAP_ANONYMOUS MAP_ANON
#define MS_ASYNC 1
#define MS_INVALIDATE 2
#define MS_SYNC 4

/* mmap fails with NULL. */
#define MAP_FAILED ((void *)0)

__KELTO_BEGIN_DECLS
void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset);
int munmap(void *address, size_t length);
int msync(void *address, size_t length, int flags);
__KELTO_END_DECLS

#endif
