/* Path name components. The results live in one library-wide buffer per
 * function, overwritten by every call. */
#ifndef _LIBGEN_H
#define _LIBGEN_H

#include <kelto/cdefs.h>

__KELTO_BEGIN_DECLS
char *basename(char *path);
char *dirname(char *path);
__KELTO_END_DECLS

#endif
