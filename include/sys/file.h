/* Whole-file advisory locks. */
#ifndef _SYS_FILE_H
#define _SYS_FILE_H

#include <kelto/cdefs.h>
#include <fcntl.h>

/* Defines flock and its operation bits; LOCK_NB is ORed in, as in LOCK_EX | LOCK_NB. */
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

__KELTO_BEGIN_DECLS
int flock(int fd, int operation);
__KELTO_END_DECLS

#endif
