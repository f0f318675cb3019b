/* The POSIX clocks: realtime against gettimeofday, the monotonic clock never
 * going back, the 64-bit record, the resolution, the clock identifiers that
 * are refused, and setting the system clock (clock_settime, settimeofday,
 * stime) with the time read back. */
#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#undef timezone /* the variable macro; this test names the record */

#include "kelto_test.h"

static long long usec_of_ts(const struct timespec *ts)
{
    return (long long)ts->tv_sec * 1000000 + ts->tv_nsec / 1000;
}

static long long usec_of_tv(const struct timeval *tv)
{
    return (long long)tv->tv_sec * 1000000 + tv->tv_usec;
}

KT_TEST(realtime_agrees_with_gettimeofday)
{
    /* realtime and realtime-coarse are both the time of day, bracketed by
       two readings of gettimeofday (the simulated zone has no daylight
       hour) */
    static const clockid_t ids[] = {CLOCK_REALTIME, CLOCK_REALTIME_COARSE};
    KT_FOR_CASES(i, ids)
    {
        struct timeval before, after;
        struct timespec ts = {-1, -1};
        gettimeofday(&before, NULL);
        KT_EQ_INT(clock_gettime(ids[i], &ts), 0);
        gettimeofday(&after, NULL);
        KT_CHECK(ts.tv_nsec >= 0 && ts.tv_nsec < 1000000000);
        KT_EQ_INT(ts.tv_nsec % 1000, 0);
        KT_CHECK(usec_of_ts(&ts) >= usec_of_tv(&before));
        KT_CHECK(usec_of_ts(&ts) <= usec_of_tv(&after));
    }
}

KT_TEST(monotonic_never_goes_back)
{
    static const clockid_t ids[] = {CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW};
    KT_FOR_CASES(i, ids)
    {
        struct timespec prev, now;
        KT_EQ_INT(clock_gettime(ids[i], &prev), 0);
        int back = 0;
        for (int n = 0; n < 2000; n++) {
            clock_gettime(ids[i], &now);
            if (now.tv_nsec < 0 || now.tv_nsec >= 1000000000) back = 1;
            if (now.tv_sec < prev.tv_sec || (now.tv_sec == prev.tv_sec && now.tv_nsec < prev.tv_nsec))
                back = 1;
            prev = now;
        }
        KT_EQ_INT(back, 0);
    }
    /* it moves with the time of day: a 50 ms delay shows on both */
    struct timespec m0, m1;
    struct timeval t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &m0);
    gettimeofday(&t0, NULL);
    usleep(50000);
    clock_gettime(CLOCK_MONOTONIC, &m1);
    gettimeofday(&t1, NULL);
    long long dm = usec_of_ts(&m1) - usec_of_ts(&m0);
    long long dt = usec_of_tv(&t1) - usec_of_tv(&t0);
    KT_CHECK(dm >= 50000);
    /* the two clocks advance alike (a loaded host may switch between the
       two reads, hence the margin) */
    KT_CHECK(dm - dt < 200000 && dt - dm < 200000);
}

KT_TEST(gettime64_record)
{
    struct timespec64 r;
    memset(&r, 0xA5, sizeof r);
    struct timespec ts;
    KT_EQ_INT(clock_gettime(CLOCK_REALTIME, &ts), 0);
    KT_EQ_INT(clock_gettime64(CLOCK_REALTIME, &r), 0);
    KT_CHECK(r.tv_sec >= ts.tv_sec && r.tv_sec <= ts.tv_sec + 1);
    KT_CHECK(r.tv_nsec >= 0 && r.tv_nsec < 1000000000);
    KT_EQ_HEX((unsigned)r.__tv_pad, 0xA5A5A5A5u); /* byte 8 is not written */

    memset(&r, 0xA5, sizeof r);
    clock_gettime(CLOCK_MONOTONIC, &ts);
    KT_EQ_INT(clock_gettime64(CLOCK_MONOTONIC, &r), 0);
    KT_CHECK(r.tv_sec >= ts.tv_sec && r.tv_sec <= ts.tv_sec + 1);
    KT_EQ_HEX((unsigned)r.__tv_pad, 0xA5A5A5A5u);
}

KT_TEST(resolution)
{
    static const clockid_t ids[] = {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW};
    KT_FOR_CASES(i, ids)
    {
        struct timespec res = {-1, -1};
        KT_EQ_INT(clock_getres(ids[i], &res), 0);
        KT_EQ_INT(res.tv_sec, 0);
        KT_EQ_INT(res.tv_nsec, 1000000);
    }
}

KT_TEST(refused_clocks)
{
    struct timespec ts = {0, 0};
    struct timespec64 t64;
    static const struct {
        int which; /* 0 gettime, 1 getres, 2 gettime64, 3 settime */
        clockid_t id;
    } cases[] = {
        {0, 2}, {0, 3}, {0, 8}, {0, -1}, {0, 0x10},
        {1, 2}, {1, 5}, {1, -1},
        {2, 2}, {2, 4}, {2, 5}, {2, -1},
        {3, 1}, {3, 4}, {3, 5},
    };
    KT_FOR_CASES(i, cases)
    {
        errno = 0;
        int r;
        switch (cases[i].which) {
        case 0: r = clock_gettime(cases[i].id, &ts); break;
        case 1: r = clock_getres(cases[i].id, &ts); break;
        case 2: r = clock_gettime64(cases[i].id, &t64); break;
        default: r = clock_settime(cases[i].id, &ts); break;
        }
        KT_EQ_INT(r, -1);
        KT_EQ_INT(errno, EINVAL);
    }
}

/* Sets the clock with `set`, reads it back, and puts the old time back. */
KT_TEST(setting_the_clock)
{
    struct timeval saved;
    gettimeofday(&saved, NULL);
    const time_t target = 1893456000; /* 2030-01-01 00:00:00 UTC */

    struct timespec want = {target, 250000000};
    errno = 77;
    KT_EQ_INT(clock_settime(CLOCK_REALTIME, &want), 0);
    KT_EQ_INT(errno, 0);
    struct timespec got;
    clock_gettime(CLOCK_REALTIME, &got);
    long long ahead_ns = ((long long)got.tv_sec - target) * 1000000000LL + got.tv_nsec - 250000000;
    KT_CHECK(ahead_ns >= 0 && ahead_ns < 1000000000LL); /* the set time, read back soon after */

    struct timeval tv = {target + 100, 500000};
    errno = 77;
    KT_EQ_INT(settimeofday(&tv, NULL), 0);
    KT_EQ_INT(errno, 0);
    struct timeval now;
    gettimeofday(&now, NULL);
    long long ahead_us = ((long long)now.tv_sec - (target + 100)) * 1000000LL + now.tv_usec - 500000;
    KT_CHECK(ahead_us >= 0 && ahead_us < 1000000LL);

    /* the zone record's offset is taken from local time */
    struct timezone tz = {60, 0};
    KT_EQ_INT(settimeofday(&tv, &tz), 0);
    gettimeofday(&now, NULL);
    KT_EQ_INT(now.tv_sec, target + 100 - 3600);

    time_t t = target + 200;
    KT_EQ_INT(stime(&t), 0);
    KT_EQ_INT(time(NULL), target + 200);

    KT_EQ_INT(settimeofday(&saved, NULL), 0);
    gettimeofday(&now, NULL);
    KT_CHECK(now.tv_sec >= saved.tv_sec && now.tv_sec <= saved.tv_sec + 2);
}

KT_MAIN(realtime_agrees_with_gettimeofday, monotonic_never_goes_back, gettime64_record, resolution,
        refused_clocks, setting_the_clock)
