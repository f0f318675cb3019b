/* File name pattern matching. */
#ifndef _FNMATCH_H
#define _FNMATCH_H

#include <kelto/cdefs.h>

/* A match returns 0, so the result reads as false on success. */
#define FNM_NOMATCH 1

/* The flags are separate bits, to be combined with |. */
#define FNM_NOESCAPE 0x01
#define FNM_PATHNAME 0x02
#define FNM_PERIOD 0x04
#define FNM_LEADING_DIR 0x08
#define FNM_CASEFOLD 0x10
#define FNM_IGNORECASE FNM_CASEFOLD
#define FNM_PREFIX_DIRS 0x20
#define FNM_FILE_NAME FNM_PATHNAME

__KELTO_BEGIN_DECLS
int fnmatch(const char *pattern, const char *string, int flags);
__KELTO_END_DECLS

#endif
