/* The daylight switch of the system's zone (the tree's setting
 * CET-1CEST,M3.5.0,M10.5.0/3): with the clock set into summer the time-zone
 * service reports daylight saving and local time is an hour further on,
 * gmtime stays UTC, mktime inverts localtime and the realtime clock agrees
 * with time(); in winter none of it. */
#include <string.h>
#include <sys/time.h>
#include <time.h>
#undef timezone

#include "kelto_test.h"

static void check_at(time_t utc, int dst)
{
    /* the clock is set in the zone's standard time, 60 minutes east */
    struct timeval tv = {utc, 0};
    struct timezone east = {-60, 0};
    KT_EQ_INT(settimeofday(&tv, &east), 0);
    time_t now = time(NULL);
    KT_CHECK(now >= utc && now <= utc + 2);
    struct timezone tz;
    gettimeofday(&tv, &tz);
    KT_EQ_INT(tz.tz_minuteswest, -60);
    KT_EQ_INT(tz.tz_dsttime, dst);
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    KT_CHECK(ts.tv_sec >= now && ts.tv_sec <= now + 2);
    struct tm l, g;
    localtime_r(&utc, &l);
    gmtime_r(&utc, &g);
    KT_EQ_INT(l.tm_isdst, dst);
    KT_EQ_INT(g.tm_isdst, 0);
    KT_EQ_INT((l.tm_hour - g.tm_hour + 24) % 24, dst ? 2 : 1);
    KT_EQ_STR(l.tm_zone, dst ? "CEST" : "CET");
    KT_EQ_INT(mktime(&l), utc);
}

KT_TEST(zone_from_the_service)
{
    KT_EQ_STR(tzname[0], "CET");
    KT_EQ_STR(tzname[1], "CEST");
    KT_EQ_INT(__get_timezone(), -3600); /* the service's minutes west, times 60 */
}

KT_TEST(summer_and_winter)
{
    check_at(1751371200, 1); /* 2025-07-01 12:00 UTC */
    check_at(1735732800, 0); /* 2025-01-01 12:00 UTC */
    check_at(1743296400, 1); /* 2025-03-30 01:00 UTC, the switch */
    check_at(1743296399, 0);
    check_at(1761436800, 1); /* 2025-10-26 00:00 UTC, an hour before the switch back */
    check_at(1761440400, 0);
}

KT_MAIN(zone_from_the_service, summer_and_winter)
