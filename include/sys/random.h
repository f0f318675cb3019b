/* Random bytes from the system's RANDOM: device. */
#ifndef _SYS_RANDOM_H
#define _SYS_RANDOM_H

#include <kelto/cdefs.h>
#include <sys/types.h>

#define GRND_NONBLOCK 0x1 /* open the device without blocking */
#define GRND_RANDOM 0x2   /* use the second device descriptor */

__KELTO_BEGIN_DECLS
ssize_t getrandom(void *buffer, size_t length, unsigned int flags);
/* At most 256 bytes. */
int getentropy(void *buffer, size_t length);
__KELTO_END_DECLS

#endif
