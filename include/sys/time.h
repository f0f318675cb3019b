/* Time of day and interval timers. */
#ifndef _SYS_TIME_H
#define _SYS_TIME_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#include <kelto/time_types.h>
#include <sys/select.h>

/* <time.h> makes timezone a macro for the zone offset; the record below
 * keeps its own name. */
#pragma push_macro("timezone")
#undef timezone

/* Declares the clock and interval-timer calls, with macros that do arithmetic on struct timeval.
   timeradd and timersub work on seconds and microseconds separately, then carry or borrow at most
   one second, so both inputs need tv_usec from 0 to 999999. Adding 1.7 s and 2.6 s first gives 3 s
   and 1300000 us, then 4 s and 300000 us. timercmp looks at the microseconds only when the seconds
   are equal. */
struct timezone {
    int tz_minuteswest;
    int tz_dsttime;
};

/* it_value is the time left until the next expiry, and zero there disarms the timer. it_interval
   is loaded after each expiry; zero makes the timer fire once. */
struct itimerval {
    struct timeval it_interval;
    struct timeval it_value;
};

/* Only ITIMER_REAL is served; the other two fail with ENOSYS. */
#define ITIMER_REAL 0
#define ITIMER_VIRTUAL 1
#define ITIMER_PROF 2

__KELTO_BEGIN_DECLS
int gettimeofday(struct timeval *__KELTO_RESTRICT tv, struct timezone *__KELTO_RESTRICT tz);
int settimeofday(const struct timeval *tv, const struct timezone *tz);
int utimes(const char *name, const struct timeval times[2]);
int getitimer(int which, struct itimerval *value);
/* The previous setting is stored in *old_value, unless that pointer is NULL. */
int setitimer(int which, const struct itimerval *__KELTO_RESTRICT value,
              struct itimerval *__KELTO_RESTRICT old_value);
/* The prototypes above name struct timezone too, so the saved macro may be restored only after
   them; earlier, it would replace the tag in their parameter lists. */
__KELTO_END_DECLS

#pragma pop_macro("timezone")

#define timerclear(tvp) ((tvp)->tv_sec = (tvp)->tv_usec = 0)
#define timerisset(tvp) ((tvp)->tv_sec || (tvp)->tv_usec)
#define timercmp(a, b, cmp)                                                               \
    (((a)->tv_sec == (b)->tv_sec) ? ((a)->tv_usec cmp (b)->tv_usec)                       \
                                  : ((a)->tv_sec cmp (b)->tv_sec))
#define timeradd(a, b, result)                                                            \
    do {                                                                                  \
        (result)->tv_sec = (a)->tv_sec + (b)->tv_sec;                                     \
        (result)->tv_usec = (a)->tv_usec + (b)->tv_usec;                                  \
        if ((result)->tv_usec >= 1000000) {                                               \
            ++(result)->tv_sec;                                                           \
            (result)->tv_usec -= 1000000;                                                 \
        }                                                                                 \
    } while (0)
#define timersub(a, b, result)                                                            \
    do {                                                                                  \
        (result)->tv_sec = (a)->tv_sec - (b)->tv_sec;                                     \
        (result)->tv_usec = (a)->tv_usec - (b)->tv_usec;                                  \
        if ((result)->tv_usec < 0) {                                                      \
            --(result)->tv_sec;                                                           \
            (result)->tv_usec += 1000000;                                                 \
        }                                                                                 \
    } while (0)

#endif
