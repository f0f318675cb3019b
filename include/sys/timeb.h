/* ftime. */
#ifndef _SYS_TIMEB_H
#define _SYS_TIMEB_H

#include <kelto/cdefs.h>
#include <kelto/types.h>

#ifndef __KELTO_DEF_time_t
#define __KELTO_DEF_time_t
typedef __kelto_time_t time_t;
#endif

#pragma push_macro("timezone")
#undef timezone

struct timeb {
    time_t time;            /* seconds since 1970 */
    unsigned short millitm; /* milliseconds */
    short timezone;         /* minutes west of UTC */
    short dstflag;          /* daylight saving in effect */
};

__KELTO_BEGIN_DECLS
int ftime(struct timeb *tb);
__KELTO_END_DECLS

#pragma pop_macro("timezone")

#endif
