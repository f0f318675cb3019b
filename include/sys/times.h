/* Process times. All values are in microseconds. */
#ifndef _SYS_TIMES_H
#define _SYS_TIMES_H

#include <kelto/cdefs.h>
#include <kelto/types.h>

#ifndef __KELTO_DEF_clock_t
#define __KELTO_DEF_clock_t
typedef __kelto_clock_t clock_t;
#endif

struct tms {
    clock_t tms_utime;
    clock_t tms_stime;
    clock_t tms_cutime;
    clock_t tms_cstime;
};

__KELTO_BEGIN_DECLS
/* The real time in microseconds (32 bits, wrapping), or (clock_t)-1. */
clock_t times(struct tms *buf);
__KELTO_END_DECLS

#endif
