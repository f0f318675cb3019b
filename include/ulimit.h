/* ulimit. */
#ifndef _ULIMIT_H
#define _ULIMIT_H

#include <kelto/cdefs.h>

#define UL_GETFSIZE 1 /* the file size limit in 512-byte blocks */
#define UL_SETFSIZE 2 /* refused with EPERM */
#define UL_GMEMLIM 3  /* the free memory */
#define UL_GDESLIM 4  /* the descriptor limit */

__KELTO_BEGIN_DECLS
long ulimit(int cmd, ...);
__KELTO_END_DECLS

#endif
