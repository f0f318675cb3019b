/* Calendar time: asctime and ctime texts, mktime's normalisation and its
 * range, gmtime never in daylight time, mktime inverting localtime, TZ
 * strings in tzset (good, malformed, too long, out-of-range rules), the
 * accessors, difftime, and strftime and strptime edge cases with strftime's
 * buffer sizes. */
#include <errno.h>
#include <stdio.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timeb.h>
#include <time.h>
#include <locale.h>
#include <wchar.h>

#include "kelto_test.h"

/* Checks the C library's calendar functions against fixed expected values, mostly with tables in
   which each row holds an input and the text or fields it must give. This helper builds the
   broken-down times for those tables from a full year and a month counted from 0. Other tests go
   round a loop instead: a time is turned into fields or text and back, and mismatches are counted.
   TZ and the locale belong to the whole process, so a test that needs a certain zone sets it, and
   those that switch the locale end by selecting "C" again. */
static struct tm make_tm(int year, int mon, int mday, int hour, int min, int sec, int wday)
{
    struct tm t;
    /* The fields not passed in stay zero: tm_isdst 0 makes mktime read the time as standard time,
       and the "%z|%Z" row of strftime_conversions expects "+0000|GMT" from a zero tm_gmtoff and a
       null tm_zone. */
    memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = mon;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_wday = wday;
    return t;
}

/* A field out of range is replaced by dashes of its own width while the others are still printed:
   day 32 gives "--", a month of 12 gives "---" and a year before 1900 gives "----". A bad weekday
   is instead worked out from the date. */
KT_TEST(asctime_texts)
{
    static const struct {
        int year, mon, mday, hour, min, sec, wday;
        const char *text;
    } cases[] = {
        {2026, 0, 5, 9, 7, 3, 1, "Mon Jan 05 09:07:03 2026\n"},
        {2026, 12, 5, 9, 7, 3, 1, "Mon --- 05 09:07:03 2026\n"},  /* month out of range */
        {2026, 0, 5, 9, 7, 3, 9, "Mon Jan 05 09:07:03 2026\n"},   /* weekday computed */
        {2026, 0, 32, 24, 60, 60, 1, "Mon Jan -- --:--:-- 2026\n"},
        {1899, 0, 1, 0, 0, 0, 0, "Sun Jan 01 00:00:00 ----\n"},   /* tm_year below 0 */
        {1970, 0, 1, 1, 0, 0, 4, "Thu Jan 01 01:00:00 1970\n"},
    };
    KT_FOR_CASES(i, cases)
    {
        struct tm t = make_tm(cases[i].year, cases[i].mon, cases[i].mday, cases[i].hour,
                              cases[i].min, cases[i].sec, cases[i].wday);
        char buf[40];
        KT_EQ_STR(asctime_r(&t, buf), cases[i].text);
        KT_EQ_STR(asctime(&t), cases[i].text);
    }
    /* a year of many digits is cut to the 40 bytes */
    struct tm big = make_tm(2026, 0, 5, 9, 7, 3, 1);
    /* 1900 + INT_MAX is 2147485547, more than a 32-bit int holds, so the year must not be added up
       in an int. The text takes 31 characters and its terminator. */
    big.tm_year = INT_MAX;
    char buf[48];
    /* The filler makes a write beyond the first 40 bytes visible at buf[40]. */
    memset(buf, 'x', sizeof buf);
    KT_CHECK(asctime_r(&big, buf) == buf);
    KT_EQ_STR(buf, "Mon Jan 05 09:07:03 2147485547\n");
    KT_EQ_INT(buf[40], 'x');
    KT_CHECK(asctime_r(NULL, buf) == NULL && errno == EFAULT);

    /* ctime goes through local time, so 01:00:00 for second 3600 holds only while the zone in
       force has no offset. This test sets no TZ itself. */
    time_t t = 3600;
    KT_EQ_STR(ctime_r(&t, buf), "Thu Jan 01 01:00:00 1970\n");
    KT_EQ_STR(ctime(&t), "Thu Jan 01 01:00:00 1970\n");
    KT_CHECK(ctime(NULL) == NULL);
}

/* The rows stand at the edges: the last second of 1977 and the first of 1978 (252460799 and
   252460800), the second before 1970, and both ends of a 32-bit time_t, which fall in December
   1901 and January 2038. */
KT_TEST(gmtime_before_the_system_epoch_and_never_daylight)
{
    static const struct {
        time_t t;
        int year, mon, mday, hour, yday, wday;
    } cases[] = {
        {3600, 70, 0, 1, 1, 0, 4},
        {252460799, 77, 11, 31, 23, 364, 6},
        {252460800, 78, 0, 1, 0, 0, 0},
        {-1, 69, 11, 31, 23, 364, 3},
        {INT_MIN, 1, 11, 13, 20, 346, 5},
        {INT_MAX, 138, 0, 19, 3, 18, 2},
    };
    KT_FOR_CASES(i, cases)
    {
        /* Left uninitialised, so gmtime_r has to write each field checked below, tm_isdst and
           tm_gmtoff included. */
        struct tm g;
        KT_CHECK(gmtime_r(&cases[i].t, &g) == &g);
        KT_EQ_INT(g.tm_year, cases[i].year);
        KT_EQ_INT(g.tm_mon, cases[i].mon);
        KT_EQ_INT(g.tm_mday, cases[i].mday);
        KT_EQ_INT(g.tm_hour, cases[i].hour);
        KT_EQ_INT(g.tm_yday, cases[i].yday);
        KT_EQ_INT(g.tm_wday, cases[i].wday);
        KT_EQ_INT(g.tm_isdst, 0);
        KT_EQ_INT(g.tm_gmtoff, 0);
        /* timegm gives the value back */
        KT_EQ_INT(timegm(&g), cases[i].t);
    }
    KT_CHECK(gmtime_r(NULL, &(struct tm){0}) == NULL && errno == EFAULT);
}

KT_TEST(mktime_normalises_and_refuses_what_time_t_cannot_hold)
{
    /* With no offset, the expected values are plain UTC seconds. */
    setenv("TZ", "UTC0", 1);
    struct tm t = make_tm(2000, 13, 1, 0, 0, 0, 0); /* month 13: February 2001 */
    KT_EQ_INT(mktime(&t), 980985600);
    KT_EQ_INT(t.tm_year, 101);
    KT_EQ_INT(t.tm_mon, 1);
    KT_EQ_INT(t.tm_wday, 4);
    t = make_tm(2000, -1, 1, 0, 0, 0, 0); /* month -1: December 1999 */
    KT_EQ_INT(mktime(&t), 944006400);
    KT_EQ_INT(t.tm_year, 99);
    KT_EQ_INT(t.tm_mon, 11);
    /* 1977 is inside time_t's range */
    t = make_tm(1977, 0, 31, 0, 0, 0, 0);
    KT_EQ_INT(mktime(&t), 223516800);
    static const struct {
        int year, mon, mday, hour, sec;
    } outside[] = {
        {2038, 0, 19, 3, 14 * 60 + 8}, /* one second past the end */
        {1901, 11, 13, 20, 45 * 60 + 51 - 1 + 60 * 0}, /* before the start */
        {INT_MAX, 0, 1, 0, 0},
        {2000, INT_MAX, 1, 0, 0},
        {2000, 0, INT_MAX, 0, 0},
        {2000, 0, 1, 0, INT_MAX},
    };
    KT_FOR_CASES(i, outside)
    {
        /* INT_MAX in the year column stands for the raw tm_year. make_tm would subtract 1900 from
           it, so 1900 is passed here and the field is stored afterwards. */
        struct tm o = make_tm(outside[i].year == INT_MAX ? 1900 : outside[i].year, outside[i].mon,
                              outside[i].mday, outside[i].hour, 0, outside[i].sec, 0);
        if (outside[i].year == INT_MAX) o.tm_year = INT_MAX;
        /* The second row becomes 20:45:51 on 13 December 1901, one second before INT_MIN, which is
           20:45:52. The seconds in its table row are overwritten. */
        if (i == 1) o.tm_min = 45, o.tm_sec = 51;
        struct tm before = o;
        /* -1 is also a valid time, the second before 1970, so errno has to be cleared first to
           tell a failure from a result. */
        errno = 0;
        KT_EQ_INT(mktime(&o), -1);
        KT_EQ_INT(errno, EOVERFLOW);
        /* A refused time must come back untouched, not half normalised; timegm below is then given
           the same input. */
        KT_EQ_MEM(&o, &before, sizeof o);
        errno = 0;
        KT_EQ_INT(timegm(&o), -1);
        KT_EQ_INT(errno, EOVERFLOW);
    }
    errno = 0;
    KT_EQ_INT(mktime(NULL), -1);
    KT_EQ_INT(errno, EFAULT);
}

/* localtime_r also fills tm_isdst, which lets mktime tell apart the two passes through the hour
   repeated when daylight time ends. */
KT_TEST(mktime_inverts_localtime)
{
    static const char *const zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3",
                                        "IST-5:30", "XYZ12"};
    KT_FOR_CASES(z, zones)
    {
        setenv("TZ", zones[z], 1);
        int bad = 0;
        /* The step is 90 days, 29 minutes and 37 seconds, so both the season and the time of day
           shift from one sample to the next. The counter is 64 bits wide because the last step
           goes past INT_MAX, and the day left off at each end leaves room for the zones' offsets. */
        for (long long v = INT_MIN + 86400LL; v < INT_MAX - 86400LL; v += 7777777) {
            time_t t = (time_t)v;
            struct tm l;
            localtime_r(&t, &l);
            if (mktime(&l) != t) bad++;
        }
        KT_EQ_INT(bad, 0);
    }
}

/* timezone counts seconds east of Greenwich here, the opposite of POSIX: EST5 gives -18000, and
   AAA+3:30:15 gives -(3 * 3600 + 30 * 60 + 15) = -12615. A valid zone without a daylight name has
   an empty tzname[1], whereas the defaults have "GMT" in both, so the rows also tell "accepted"
   from "fell back". */
KT_TEST(tz_strings)
{
    static const struct {
        const char *tz;
        const char *std, *dst;
        long offset;
        int has_dst;
    } cases[] = {
        {"EST5EDT", "EST", "EDT", -18000, 1},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "CET", "CEST", 3600, 1},
        {"UTC0", "UTC", "", 0, 0},
        {"JST-9JDT", "JST", "JDT", 32400, 1},
        {"  IST-5:30", "IST", "", 19800, 0},
        {"AAA+3:30:15BBB+2,J60/2,300/1:30", "AAA", "BBB", -12615, 1},
        {"EST5EDT5", "EST", "EDT", -18000, 0}, /* the same offset: no daylight */
        /* invalid: the defaults */
        {"EST", "GMT", "GMT", 0, 0},
        {"EST5EDT ", "GMT", "GMT", 0, 0},
        {"EST5EDT,M13.1.0,M10.5.0", "GMT", "GMT", 0, 0},
        {"EST5EDT,M3.6.0,M10.5.0", "GMT", "GMT", 0, 0},
        {"EST5EDT,M3.2.7,M10.5.0", "GMT", "GMT", 0, 0},
        {"EST5EDT,M3.2,M10.5.0", "GMT", "GMT", 0, 0},
        {"EST5EDT,M3.2.0", "GMT", "GMT", 0, 0},
        {"EST5EDT,M3.2.0,M11.1.0,", "GMT", "GMT", 0, 0},
        {"EST5EDT,J,M11.1.0", "GMT", "GMT", 0, 0},
        {"EST+", "GMT", "GMT", 0, 0},
        {"5EST", "GMT", "GMT", 0, 0},
        {"   ", "GMT", "GMT", 0, 0},
        {"", "GMT", "GMT", 0, 0},
        {"ABCDEFGHIJKLMNOP5", "GMT", "GMT", 0, 0},  /* a name of 16 letters */
        {"EST99999999", "GMT", "GMT", 0, 0},         /* an offset too long to be one */
    };
    KT_FOR_CASES(i, cases)
    {
        /* No tzset call follows, so the new TZ must already show in the variables when they are
           read. */
        setenv("TZ", cases[i].tz, 1);
        KT_EQ_STR(tzname[0], cases[i].std);
        KT_EQ_STR(tzname[1], cases[i].dst);
        KT_EQ_INT(timezone, cases[i].offset);
        KT_EQ_INT(daylight, cases[i].has_dst);
    }
    /* A long TZ string of garbage leaves the defaults and crashes nothing. */
    char junk[3000];
    for (int i = 0; i < (int)sizeof junk - 1; i++) junk[i] = "A5,M./:+-J"[i % 10];
    junk[sizeof junk - 1] = 0;
    setenv("TZ", junk, 1);
    KT_EQ_STR(tzname[0], "GMT");
    /* An invalid or unset TZ: local time is the locale's (here UTC). */
    time_t t = 86400 * 180;
    /* t is midnight UTC on 30 June 1970. A daylight rule left over from a northern zone would
       shift the hour, and the IST check at the end relies on midnight to get exactly 5:30. */
    struct tm l, g;
    localtime_r(&t, &l);
    gmtime_r(&t, &g);
    KT_EQ_INT(l.tm_hour, g.tm_hour);
    unsetenv("TZ");
    tzset();
    KT_EQ_STR(tzname[0], "GMT");
    KT_EQ_INT(timezone, 0);
    /* A zone with daylight saving leaves nothing of it behind: neither an
       invalid TZ right after it nor the system's zone (without daylight
       saving here) once TZ is unset. */
    static const char *const after[] = {"EST", "EST5EDT,M13.1.0,M10.5.0", "5EST", ""};
    KT_FOR_CASES(i, after) {
        /* Each round starts from a zone with daylight saving; otherwise the zeros below could be
           left from the round before and prove nothing. */
        setenv("TZ", "EST5EDT", 1);
        tzset();
        KT_EQ_INT(daylight, 1);
        setenv("TZ", after[i], 1);
        tzset();
        KT_EQ_INT(daylight, 0);
        KT_EQ_INT(timezone, 0);
    }
    setenv("TZ", "EST5EDT", 1);
    tzset();
    KT_EQ_INT(daylight, 1);
    unsetenv("TZ");
    tzset();
    KT_EQ_INT(daylight, 0);
    KT_EQ_INT(timezone, 0);
    setenv("TZ", "IST-5:30", 1);
    localtime_r(&t, &l);
    KT_EQ_INT(l.tm_hour * 60 + l.tm_min, 5 * 60 + 30);
    KT_EQ_STR(l.tm_zone, "IST");
}

KT_TEST(difftime_and_clocks)
{
    /* The difference is 2^32 - 1, which a 32-bit subtraction would turn into -1. */
    KT_CHECK(difftime(INT_MAX, INT_MIN) == 4294967295.0);
    KT_CHECK(difftime(0, 1) == -1.0);
    time_t before = time(NULL);
    long long us = gettime_usec();
    struct timeb tb;
    KT_EQ_INT(ftime(&tb), 0);
    time_t after = time(NULL);
    /* Cut to whole seconds, the reading may equal either bound, as all the calls can fall within
       one second. */
    KT_CHECK(us / 1000000 >= before && us / 1000000 <= after);
    KT_CHECK(tb.time >= before && tb.time <= after && tb.millitm < 1000);
    KT_EQ_INT(ftime(NULL), -1);
}

KT_TEST(strftime_sizes)
{
    struct tm t = make_tm(2025, 2, 5, 14, 3, 7, 3);
    t.tm_yday = 63;
    char buf[64];
    const char *format = "%Y-%m-%d %H:%M:%S";
    const size_t exact = 19;
    /* The text has 19 characters, so size 20 is the first that succeeds. Below that the result is
       0, yet the buffer holds a terminated beginning of the text: size 10 gives "2025-03-0" with
       the terminator in buf[9]. Size 0 must write nothing. */
    for (size_t size = 0; size <= exact + 2; size++) {
        memset(buf, 'x', sizeof buf);
        size_t n = strftime(buf, size, format, &t);
        KT_EQ_UINT(n, size > exact ? exact : 0);
        if (size) KT_EQ_INT(buf[size - 1 < exact ? size - 1 : exact], 0);
        if (size > exact) KT_EQ_STR(buf, "2025-03-05 14:03:07");
        else if (size) KT_EQ_MEM(buf, "2025-03-05 14:03:07", size - 1);
        KT_EQ_INT(buf[size], 'x'); /* nothing past the size */
    }
    KT_EQ_UINT(strftime(buf, 5, "%Y-%m", &t), 0);
    KT_EQ_STR(buf, "2025");
    KT_EQ_UINT(strftime(NULL, 5, "%Y", &t), 0);
    /* The volatile pointer keeps the compiler from seeing a constant null format in the call. */
    const char *volatile no_format = NULL;
    KT_EQ_UINT(strftime(buf, 5, no_format, &t), 0);
}

/* make_tm leaves tm_yday at 0, which is right only for 1 January, the date the %V rows use. 1
   January 2027 is a Friday and so still belongs to ISO week 53 of 2026. */
KT_TEST(strftime_conversions)
{
    static const struct {
        const char *format;
        int hour, mday, wday, mon, year;
        const char *text;
    } cases[] = {
        {"%e|%d", 1, 5, 3, 2, 2025, " 5|05"},
        {"%C|%y", 1, 5, 3, 2, 2025, "20|25"},
        {"%I %p", 0, 5, 3, 2, 2025, "12 AM"},
        {"%I %p", 12, 5, 3, 2, 2025, "12 PM"},
        {"%Q|%Ey|%k", 1, 5, 3, 2, 2025, "Q|25|k"}, /* unknown conversions give their letter */
        {"%", 1, 5, 3, 2, 2025, ""},
        {"%a|%A|%b", 1, 5, 9, 2, 2025, "Wed|Wednesday|Mar"}, /* weekday computed */
        {"%b|%B|", 1, 5, 3, 12, 2025, "-||"},
        {"%z|%Z", 1, 5, 3, 2, 2025, "+0000|GMT"},
        {"%G %V %g", 1, 1, 4, 0, 2026, "2026 01 26"},
        {"%G %V", 1, 1, 5, 0, 2027, "2026 53"},
        {"%u %w", 1, 7, 0, 0, 2024, "7 0"},
    };
    KT_FOR_CASES(i, cases)
    {
        struct tm t = make_tm(cases[i].year, cases[i].mon, cases[i].mday, cases[i].hour, 0, 0,
                              cases[i].wday);
        char buf[64];
        strftime(buf, sizeof buf, cases[i].format, &t);
        KT_EQ_STR(buf, cases[i].text);
    }
}

/* An unknown conversion such as %Q matches a percent sign in the text: "10 %" is read to its end,
   while "10 xx" fails. */
KT_TEST(strptime_forms)
{
    static const struct {
        const char *text, *format;
        int hour, min, rest; /* rest: characters left after the parse, -1 for NULL */
    } cases[] = {
        {"10:30 PM", "%I:%M %p", 22, 30, 0},
        {"10:30 AM", "%I:%M %p", 10, 30, 0},
        {"12:05 AM", "%I:%M %p", 0, 5, 0},
        {"12:05 pm", "%I:%M %p", 12, 5, 0},
        {"10:30", "%H-%M", -1, -1, -1},
        {"ab:30", "%H:%M", -1, -1, -1},
        {"10:", "%H:%M", 10, -1, -1},
        {"10 xx", "%H %Q", 10, -1, -1},
        {"10 %", "%H %Q", 10, -1, 0},
    };
    KT_FOR_CASES(i, cases)
    {
        struct tm t;
        memset(&t, 0, sizeof t);
        /* -1 marks a field the parse did not set, since 0 is a valid hour and minute. */
        t.tm_hour = t.tm_min = -1;
        char *end = strptime(cases[i].text, cases[i].format, &t);
        if (cases[i].rest < 0) {
            KT_CHECK(end == NULL);
        } else {
            KT_CHECK(end != NULL);
            if (end) KT_EQ_INT(strlen(end), cases[i].rest);
            KT_EQ_INT(t.tm_hour, cases[i].hour);
            KT_EQ_INT(t.tm_min, cases[i].min);
        }
    }
    struct tm t;
    memset(&t, 0, sizeof t);
    /* %x reads year, month and day separated by colons; the form with slashes is refused. */
    KT_CHECK(strptime("2025:03:04", "%x", &t) != NULL);
    KT_EQ_INT(t.tm_year, 125);
    KT_EQ_INT(t.tm_mon, 2);
    KT_EQ_INT(t.tm_mday, 4);
    KT_CHECK(strptime("03/04/25", "%x", &t) == NULL);
    /* %a takes three letters even where the full name is present, while %A takes the whole name. */
    char *end = strptime("Thursday", "%a", &t);
    KT_EQ_STR(end, "rsday");
    KT_EQ_INT(t.tm_wday, 4);
    KT_EQ_STR(strptime("Thursday!", "%A", &t), "!");

    /* strftime's output reads back into the same fields */
    int bad = 0;
    for (long long v = 0; v < INT_MAX; v += 9876543) {
        time_t tv = (time_t)v;
        struct tm g, r;
        char text[80];
        gmtime_r(&tv, &g);
        strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y|%D|%j", &g);
        memset(&r, 0, sizeof r);
        /* Reading with %c what was written with the spelled-out format shows that the two agree.
           %D comes later and sets the year again from two digits, so 70 to 99 must land in the
           1900s and 00 to 38 in the 2000s. */
        const char *p = strptime(text, "%c|%D|%j", &r);
        if (!p || *p || r.tm_year != g.tm_year || r.tm_mon != g.tm_mon || r.tm_mday != g.tm_mday ||
            r.tm_hour != g.tm_hour || r.tm_min != g.tm_min || r.tm_sec != g.tm_sec ||
            r.tm_wday != g.tm_wday || r.tm_yday != g.tm_yday)
            bad++;
    }
    KT_EQ_INT(bad, 0);
}

/* Every number of strptime has its field's range: a number outside it fails
   the call and leaves the field as it was. */
KT_TEST(strptime_field_ranges)
{
    /* Both bounds are inclusive. The lowest year, -2147481747, gives a tm_year of -2147483647 once
       1900 is taken off. */
    static const struct {
        const char *format;
        long lo, hi;
    } ranges[] = {
        {"%C", 0, 99}, {"%d", 1, 31}, {"%e", 1, 31},  {"%H", 0, 23}, {"%k", 0, 23},
        {"%I", 1, 12}, {"%l", 1, 12}, {"%j", 1, 366}, {"%m", 1, 12}, {"%M", 0, 59},
        {"%S", 0, 60}, {"%u", 1, 7},  {"%w", 0, 6},   {"%y", 0, 99}, {"%U", 0, 53},
        {"%W", 0, 53}, {"%V", 1, 53}, {"%Om", 1, 12}, {"%EY", -2147481747L, 2147483647L},
    };
    KT_FOR_CASES(i, ranges) {
        char text[40];
        struct tm t;
        const long in[] = {ranges[i].lo, ranges[i].hi};
        for (int k = 0; k < 2; k++) {
            memset(&t, 0, sizeof t);
            snprintf(text, sizeof text, "%ld", in[k]);
            char *end = strptime(text, ranges[i].format, &t);
            KT_CHECK(end != NULL && *end == 0);
        }
        const long out[] = {ranges[i].lo - 1, ranges[i].hi + 1};
        for (int k = 0; k < 2; k++) {
            if (out[k] < -2147483647L || out[k] > 2147483646L) continue;
            /* The filler makes each int 0x7F7F7F7F, so a field written by a failing call would
               show. */
            memset(&t, 0x7F, sizeof t);
            snprintf(text, sizeof text, "%ld", out[k]);
            KT_EQ_PTR(strptime(text, ranges[i].format, &t), NULL);
            KT_EQ_INT(t.tm_min, 0x7F7F7F7F);
            KT_EQ_INT(t.tm_mon, 0x7F7F7F7F);
            KT_EQ_INT(t.tm_year, 0x7F7F7F7F);
        }
        /* Digits beyond any range, and a bare sign. */
        memset(&t, 0, sizeof t);
        /* Where long has 32 bits, strtol stops at 2147483647 for such input, which is also the top
           of the %EY range. Comparing with the bounds is then not enough; the overflow itself must
           be noticed. */
        KT_EQ_PTR(strptime("99999999999999999999", ranges[i].format, &t), NULL);
        KT_EQ_PTR(strptime("-99999999999999999999", ranges[i].format, &t), NULL);
        KT_EQ_PTR(strptime("-", ranges[i].format, &t), NULL);
    }
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_min = -1;
    /* %M takes the whole run of digits, 2239, and refuses it, rather than reading 22 and leaving
       39. */
    KT_EQ_PTR(strptime("10:2239", "%H:%M", &t), NULL);
    KT_EQ_INT(t.tm_hour, 10); /* set before the mismatch */
    KT_EQ_INT(t.tm_min, -1);
    KT_EQ_PTR(strptime("2025-77-01", "%Y-%m-%d", &t), NULL);
    KT_EQ_PTR(strptime("2025-02-32", "%Y-%m-%d", &t), NULL);
    KT_EQ_PTR(strptime("25:00", "%R", &t), NULL);
    KT_EQ_PTR(strptime("Mon Jan 31 10:00:61 2025", "%c", &t), NULL);
    /* Leading blanks and a plus sign stay allowed, as strtol reads them. */
    KT_EQ_STR(strptime("  +07:05 x", "%H:%M", &t), " x");
    KT_EQ_INT(t.tm_hour, 7);
    KT_EQ_INT(t.tm_min, 5);
    /* Leading zeros do not count against the number's length: the value is 12, stored as month 11. */
    KT_EQ_STR(strptime("0000000000000000012", "%m", &t), "");
    KT_EQ_INT(t.tm_mon, 11);
    KT_EQ_STR(strptime("-500", "%Y", &t), "");
    KT_EQ_INT(t.tm_year, -2400);
    /* PM moves an hour of the morning only: the hour stays within 0-23. */
    KT_EQ_STR(strptime("13 PM", "%H %p", &t), "");
    KT_EQ_INT(t.tm_hour, 13);
    /* The first PM turns 10 into 22; the second must leave 22 alone, not make it 34. */
    KT_EQ_STR(strptime("10 PM PM", "%I %p %p", &t), "");
    KT_EQ_INT(t.tm_hour, 22);
}

KT_TEST(wcsftime_forms)
{
    struct tm t = make_tm(2025, 2, 5, 14, 3, 7, 3);
    wchar_t w[32];
    /* Sizes and results count wide characters: ten for the date, so 11 is the smallest size that
       fits. */
    KT_EQ_UINT(wcsftime(w, 32, L"%Y-%m-%d", &t), 10);
    KT_CHECK(wcscmp(w, L"2025-03-05") == 0);
    KT_EQ_UINT(wcsftime(w, 10, L"%Y-%m-%d", &t), 0); /* no room for the terminator */
    KT_EQ_UINT(wcsftime(w, 11, L"%Y-%m-%d", &t), 10);
    KT_CHECK(setlocale(LC_CTYPE, "C-UTF-8") != NULL);
    /* The result is 12 although each accented letter takes two bytes in UTF-8, so it must not be a
       byte count. */
    KT_EQ_UINT(wcsftime(w, 32, L"%d \u00e9t\u00e9 %B", &t), 12);
    KT_CHECK(wcscmp(w, L"05 \u00e9t\u00e9 March") == 0);
    setlocale(LC_CTYPE, "C");
    KT_EQ_UINT(wcsftime(NULL, 32, L"%Y", &t), 0);
}

KT_TEST(strftime_through_the_locale)
{
    /* With an LC_TIME locale the format goes to locale.library's
       FormatDate with the date as a date stamp. */
    setenv("TZ", "UTC0", 1);
    struct tm t = make_tm(2025, 2, 5, 14, 3, 7, 3);
    char c_text[64], text[64];
    strftime(c_text, sizeof c_text, "%Y-%m-%d %H:%M:%S|%B", &t);
    KT_CHECK(setlocale(LC_TIME, "english") != NULL);
    /* c_text was made under the "C" locale, so the English locale has to give the same length and
       text. */
    KT_EQ_UINT(strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S|%B", &t), strlen(c_text));
    KT_EQ_STR(text, c_text);
    KT_CHECK(setlocale(LC_TIME, "deutsch") != NULL);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S|%B", &t);
    /* The first 20 bytes, up to and including the bar, are digits and separators that no language
       changes. */
    KT_EQ_MEM(text, "2025-03-05 14:03:07|", 20);
    KT_CHECK(strcmp(text + 20, "March") != 0); /* the locale's month name */
    KT_EQ_UINT(strftime(text, 5, "%Y-%m", &t), 0); /* the same hook: no overrun */
    KT_EQ_STR(text, "2025");
    /* The other tests expect English names such as "Wednesday|Mar", which a German LC_TIME left in
       force would break. */
    setlocale(LC_TIME, "C");
}

/* If the tests share one process, the order matters: the first one leaves TZ at UTC0, which suits
   the ctime checks in asctime_texts, whereas tz_strings leaves IST-5:30 behind for those after it. */
KT_MAIN(strftime_through_the_locale, wcsftime_forms, asctime_texts, gmtime_before_the_system_epoch_and_never_daylight,
        mktime_normalises_and_refuses_what_time_t_cannot_hold, mktime_inverts_localtime, tz_strings,
        difftime_and_clocks, strftime_sizes, strftime_conversions, strptime_forms, strptime_field_ranges)
