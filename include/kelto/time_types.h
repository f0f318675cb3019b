/* struct timeval and struct timespec, shared by several headers.
 * Internal to the headers. */
#ifndef KELTO_TIME_TYPES_H
#define KELTO_TIME_TYPES_H

#include <kelto/types.h>

#ifndef __KELTO_DEF_time_t
#define __KELTO_DEF_time_t
typedef __kelto_time_t time_t;
#endif
#ifndef __KELTO_DEF_suseconds_t
#define __KELTO_DEF_suseconds_t
typedef __kelto_suseconds_t suseconds_t;
#endif

/* Seconds and microseconds, two signed 32-bit words. */
struct timeval {
    time_t tv_sec;
    suseconds_t tv_usec;
};

/* Seconds and nanoseconds, two signed 32-bit words. */
struct timespec {
    time_t tv_sec;
    long tv_nsec;
};

#endif
