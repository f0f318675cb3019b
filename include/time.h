/* Calendar time, clocks and time zones. */
#ifndef _TIME_H
#define _TIME_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#include <kelto/time_types.h>
#define __need_size_t
#define __need_NULL
#include <stddef.h>

#ifndef __KELTO_DEF_clock_t
#define __KELTO_DEF_clock_t
typedef __kelto_clock_t clock_t;
#endif
#ifndef __KELTO_DEF_clockid_t
#define __KELTO_DEF_clockid_t
typedef __kelto_clockid_t clockid_t;
#endif
#ifndef __KELTO_DEF_locale_t
#define __KELTO_DEF_locale_t
typedef __kelto_locale_t locale_t;
#endif

/* clock() counts microseconds. */
#define CLOCKS_PER_SEC 1000000UL
#define CLK_TCK 1000000UL

#define CLOCK_REALTIME 0
#define CLOCK_MONOTONIC 1
#define CLOCK_MONOTONIC_RAW 4   /* served as CLOCK_MONOTONIC */
#define CLOCK_REALTIME_COARSE 5 /* served as CLOCK_REALTIME (clock_gettime only) */
#define TIMER_ABSTIME 1

/* Seconds since 1978-01-01 (the AmigaDOS epoch) plus this are seconds
 * since 1970-01-01. */
#define AMIGA_EPOCH_OFFSET 252460800

struct tm {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;
    int tm_mon;
    int tm_year;
    int tm_wday;
    int tm_yday;
    int tm_isdst;
    long tm_gmtoff;
    const char *tm_zone;
};

/* The record of clock_gettime64: 64-bit seconds, nanoseconds at byte 12. */
struct timespec64 {
    long long tv_sec;
    int __tv_pad;
    long tv_nsec;
};

__KELTO_BEGIN_DECLS

clock_t clock(void);
time_t time(time_t *t);
double difftime(time_t t1, time_t t0);
time_t mktime(struct tm *tm);
time_t timegm(struct tm *tm);
char *asctime(const struct tm *tm);
char *ctime(const time_t *t);
struct tm *gmtime(const time_t *t);
struct tm *localtime(const time_t *t);
/* buf holds at least 40 bytes. */
char *asctime_r(const struct tm *__KELTO_RESTRICT tm, char *__KELTO_RESTRICT buf);
char *ctime_r(const time_t *t, char *buf);
struct tm *gmtime_r(const time_t *__KELTO_RESTRICT t, struct tm *__KELTO_RESTRICT out);
struct tm *localtime_r(const time_t *__KELTO_RESTRICT t, struct tm *__KELTO_RESTRICT out);
size_t strftime(char *__KELTO_RESTRICT buffer, size_t size, const char *__KELTO_RESTRICT format,
                const struct tm *__KELTO_RESTRICT tm);
char *strptime(const char *__KELTO_RESTRICT text, const char *__KELTO_RESTRICT format,
               struct tm *__KELTO_RESTRICT tm);
int stime(const time_t *t);
/* Microseconds since 1970-01-01. */
long long gettime_usec(void);

int nanosleep(const struct timespec *request, struct timespec *remainder);
int clock_gettime(clockid_t clock, struct timespec *ts);
int clock_gettime64(clockid_t clock, struct timespec64 *ts);
int clock_settime(clockid_t clock, const struct timespec *ts);
int clock_getres(clockid_t clock, struct timespec *res);
int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request,
                    struct timespec *remainder);

/* The program's time zone: timezone is the offset the library keeps, in
 * seconds (west of UTC for the system's own zone), daylight the
 * daylight-saving flag, tzname the standard and daylight zone names. */
void tzset(void);
long __get_timezone(void);
int __get_daylight(void);
char **__get_tzname(void);
#define timezone (__get_timezone())
#define daylight (__get_daylight())
#define tzname (__get_tzname())

__KELTO_END_DECLS

#endif
