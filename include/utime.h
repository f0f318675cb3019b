/* Setting a file's date. */
#ifndef _UTIME_H
#define _UTIME_H

#include <kelto/cdefs.h>
#include <kelto/types.h>

#ifndef __KELTO_DEF_time_t
#define __KELTO_DEF_time_t
typedef __kelto_time_t time_t;
#endif

/* Only modtime is used: a file has one date. */
struct utimbuf {
    time_t actime;
    time_t modtime;
};

__KELTO_BEGIN_DECLS
int utime(const char *name, const struct utimbuf *times);
__KELTO_END_DECLS

#endif
