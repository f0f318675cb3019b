/* gmtime, localtime, mktime and timegm against Debian's PowerPC glibc. The
 * same source is built twice: with TIME_REFERENCE against the host's C
 * library it prints glibc's answers, one line per case; built as a test it
 * reads those lines from its standard input and compares its own.
 *
 * Cases: 100,000 random time_t values over the whole 32-bit range (and its
 * ends) through gmtime; then, for each TZ string of the table, random values
 * through localtime and random broken-down records with out-of-range fields
 * through mktime (tm_isdst 0), and timegm once. Both sides draw the values
 * from the same generator.
 *
 * The one difference the library has on purpose: the daylight rules of a TZ
 * string are kept but not applied, since daylight saving comes from the
 * time-zone service (which reports none here). Where glibc's answer is in
 * daylight time by the rule, the reference also prints the time in the
 * zone's standard time, and the library is compared with that; the count of
 * such cases is printed as a note. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef TIME_REFERENCE
#include "kelto_test.h"
#endif

static const char *const zones[] = {
    "UTC0",
    "EST5",
    "CET-1",
    "IST-5:30",
    "NPT-5:45",
    "ZZZ+3:30:15",
    "ABC-14",
    "XYZ12",
    "EST5EDT,M3.2.0,M11.1.0",
    "CST6CDT,M3.2.0/2:00:00,M11.1.0/2:00:00",
    "AEST-10AEDT,M10.1.0,M4.1.0/3",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",
    "CLT4CLST3,M9.1.6/24,M4.1.6/24",
    "XST3XDT,J60/2,J300/2",
    "YST4YDT,59,300",
};
#define ZONES (sizeof zones / sizeof zones[0])

enum { gm_cases = 100000, local_cases = 3000, mk_cases = 3000, format_cases = 3000 };

/* Every conversion of the "C" formatter that glibc has too. */
static const char format_all[] = "%a|%A|%b|%B|%c|%C|%d|%D|%e|%F|%g|%G|%h|%H|%I|%j|%m|%M|%n|%p|%r|%R|"
                                 "%S|%t|%T|%u|%U|%V|%w|%W|%x|%X|%y|%Y|%z|%Z|%%|%Ey|%OH";

static unsigned long long rng = 0x9E3779B97F4A7C15ull;

static unsigned int next32(void)
{
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    return (unsigned int)(rng >> 32);
}

static int range(int lo, int hi)
{
    return lo + (int)(next32() % (unsigned int)(hi - lo + 1));
}

static time_t random_time(int margin)
{
    long long t = (long long)(int)next32();
    if (t < (long long)INT_MIN + margin) t += margin;
    if (t > (long long)INT_MAX - margin) t -= margin;
    return (time_t)t;
}

/* A broken-down record with fields often outside their ranges. */
static void random_tm(struct tm *tm)
{
    memset(tm, 0, sizeof *tm);
    unsigned int kind = next32() % 16;
    tm->tm_year = range(-10, 160);
    tm->tm_mon = range(0, 11);
    tm->tm_mday = range(1, 28);
    tm->tm_hour = range(0, 23);
    tm->tm_min = range(0, 59);
    tm->tm_sec = range(0, 59);
    switch (kind) {
    case 0: tm->tm_sec = range(-5000000, 5000000); break;
    case 1: tm->tm_min = range(-200000, 200000); break;
    case 2: tm->tm_hour = range(-20000, 20000); break;
    case 3: tm->tm_mday = range(-20000, 20000); break;
    case 4: tm->tm_mon = range(-1000, 1000); break;
    case 5: tm->tm_year = range(-1000, 1000); break;
    case 6: tm->tm_sec = INT_MAX; break;
    case 7: tm->tm_year = INT_MAX; break;
    case 8: tm->tm_mday = INT_MIN; break;
    case 9: tm->tm_mon = INT_MAX; tm->tm_year = range(-100, 100); break;
    case 10: tm->tm_hour = INT_MIN; break;
    case 11: tm->tm_year = range(1, 2); tm->tm_mon = range(-24, 24); break;  /* the lower end */
    case 12: tm->tm_year = 138; tm->tm_mon = 0; tm->tm_mday = range(17, 20); break; /* the upper end */
    default: break;
    }
    tm->tm_wday = 99;
    tm->tm_yday = 999;
}

#ifdef TIME_REFERENCE

static void print_tm(const struct tm *tm)
{
    printf("%d %d %d %d %d %d %d %d", tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_hour,
           tm->tm_min, tm->tm_sec, tm->tm_wday, tm->tm_yday);
}

/* The local time of t, and in daylight time its standard-time form. */
static void print_local(time_t t, long std_east)
{
    struct tm l;
    localtime_r(&t, &l);
    print_tm(&l);
    if (l.tm_isdst > 0 && ((long long)t + std_east > INT_MAX || (long long)t + std_east < INT_MIN)) {
        printf(" S -"); /* the standard-time form is outside the reference's time_t */
    } else if (l.tm_isdst > 0) {
        time_t s = t + std_east;
        struct tm g;
        gmtime_r(&s, &g);
        printf(" S ");
        print_tm(&g);
    }
    printf("\n");
}

int main(void)
{
    for (int i = 0; i < gm_cases; i++) {
        time_t t = i < 4 ? (time_t[]){INT_MIN, INT_MAX, 0, 3600}[i] : random_time(0);
        struct tm g;
        gmtime_r(&t, &g);
        print_tm(&g);
        printf("\n");
    }
    for (unsigned z = 0; z < ZONES; z++) {
        setenv("TZ", zones[z], 1);
        tzset();
        long std_east = -timezone;
        for (int i = 0; i < local_cases; i++) print_local(random_time(3 * 86400), std_east);
        for (int i = 0; i < mk_cases; i++) {
            struct tm tm;
            random_tm(&tm);
            tm.tm_isdst = 0;
            errno = 0;
            time_t r = mktime(&tm);
            int overflow = r == (time_t)-1 && errno == EOVERFLOW;
            printf("%ld %d ", (long)r, overflow);
            if (overflow) {
                printf("\n");
                continue;
            }
            print_local(r, std_east);
        }
        struct tm tm;
        random_tm(&tm);
        errno = 0;
        time_t r = timegm(&tm);
        int overflow = r == (time_t)-1 && errno == EOVERFLOW;
        printf("%ld %d ", (long)r, overflow);
        print_tm(&tm);
        printf("\n");
    }
    for (int i = 0; i < format_cases; i++) {
        time_t t = random_time(0);
        struct tm g;
        char out[512];
        gmtime_r(&t, &g);
        strftime(out, sizeof out, format_all, &g);
        for (char *c = out; *c; c++)
            if (*c == '\n') *c = '~'; /* one line per case */
        printf("%s\n", out);
    }
    return 0;
}

#else

static char line[256];
static unsigned long daylight_cases;

static int read_line(void)
{
    if (!fgets(line, sizeof line, stdin)) {
        kt_fail_begin(__FILE__, __LINE__, "the reference ended early");
        kt_fail_end();
        return 0;
    }
    return 1;
}

/* Parses eight numbers of a tm text; returns the rest of the text. */
static const char *parse_tm(const char *p, int *f)
{
    char *end;
    for (int i = 0; i < 8; i++) {
        f[i] = (int)strtol(p, &end, 10);
        p = end;
    }
    return p;
}

static int tm_equals(const struct tm *tm, const int *f)
{
    return tm->tm_year == f[0] && tm->tm_mon == f[1] && tm->tm_mday == f[2] &&
           tm->tm_hour == f[3] && tm->tm_min == f[4] && tm->tm_sec == f[5] &&
           tm->tm_wday == f[6] && tm->tm_yday == f[7];
}

static void report(const char *what, const char *zone, long long value, const struct tm *tm)
{
    kt_fail_begin(__FILE__, __LINE__, what);
    kt_put(" zone ");
    kt_put_str(zone);
    kt_put(" value ");
    kt_put_int(value);
    kt_put(" got ");
    kt_put_int(tm->tm_year);
    kt_put(" ");
    kt_put_int(tm->tm_mon);
    kt_put(" ");
    kt_put_int(tm->tm_mday);
    kt_put(" ");
    kt_put_int(tm->tm_hour);
    kt_put(":");
    kt_put_int(tm->tm_min);
    kt_put(":");
    kt_put_int(tm->tm_sec);
    kt_put(" wday ");
    kt_put_int(tm->tm_wday);
    kt_put(" yday ");
    kt_put_int(tm->tm_yday);
    kt_put(" expected ");
    kt_put(line);
    kt_fail_end();
}

/* Compares a local-time answer with the line: glibc's answer, or in
   daylight time its standard-time form. */
static int check_local(const char *p, const struct tm *tm, int isdst)
{
    int f[8];
    p = parse_tm(p, f);
    const char *s = strstr(p, " S ");
    if (s) {
        daylight_cases++;
        if (s[3] == '-') return isdst == 0; /* no standard-time form to compare with */
        parse_tm(s + 3, f);
    }
    return tm_equals(tm, f) && isdst == 0;
}

KT_TEST(gmtime_over_the_range)
{
    unsigned long bad = 0;
    for (int i = 0; i < gm_cases; i++) {
        time_t t = i < 4 ? (time_t[]){INT_MIN, INT_MAX, 0, 3600}[i] : random_time(0);
        if (!read_line()) return;
        struct tm g;
        int f[8];
        parse_tm(line, f);
        if (!gmtime_r(&t, &g) || !tm_equals(&g, f) || g.tm_isdst != 0 || g.tm_gmtoff != 0) {
            if (bad++ < 10) report("gmtime", "", t, &g);
        }
    }
    KT_EQ_INT(bad, 0);
}

KT_TEST(localtime_mktime_timegm_by_zone)
{
    unsigned long bad = 0;
    for (unsigned z = 0; z < ZONES; z++) {
        setenv("TZ", zones[z], 1); /* setenv of TZ runs tzset */
        for (int i = 0; i < local_cases; i++) {
            time_t t = random_time(3 * 86400);
            if (!read_line()) return;
            struct tm l;
            if (!localtime_r(&t, &l) || !check_local(line, &l, l.tm_isdst))
                if (bad++ < 10) report("localtime", zones[z], t, &l);
        }
        for (int i = 0; i < mk_cases; i++) {
            struct tm tm, in;
            random_tm(&tm);
            in = tm;
            if (!read_line()) return;
            char *p;
            long expect = strtol(line, &p, 10);
            int overflow = (int)strtol(p, &p, 10);
            errno = 0;
            time_t r = mktime(&tm);
            int ok = r == expect;
            if (overflow)
                ok = ok && errno == EOVERFLOW && memcmp(&tm, &in, sizeof tm) == 0;
            else
                ok = ok && check_local(p, &tm, tm.tm_isdst);
            if (!ok && bad++ < 10) report("mktime", zones[z], r, &tm);
        }
        struct tm tm;
        random_tm(&tm);
        if (!read_line()) return;
        char *p;
        long expect = strtol(line, &p, 10);
        int overflow = (int)strtol(p, &p, 10);
        errno = 0;
        time_t r = timegm(&tm);
        int f[8];
        parse_tm(p, f);
        int ok = r == expect && (overflow ? errno == EOVERFLOW : tm_equals(&tm, f));
        if (!ok && bad++ < 10) report("timegm", zones[z], r, &tm);
    }
    KT_EQ_INT(bad, 0);
    char note[96];
    snprintf(note, sizeof note, "%lu answers in daylight time by a rule, compared in standard time",
             daylight_cases);
    kt_note(note);
}

KT_TEST(strftime_every_conversion)
{
    unsigned long bad = 0;
    for (int i = 0; i < format_cases; i++) {
        time_t t = random_time(0);
        struct tm g;
        char out[512];
        if (!read_line()) return;
        gmtime_r(&t, &g);
        size_t n = strftime(out, sizeof out, format_all, &g);
        for (char *c = out; *c; c++)
            if (*c == '\n') *c = '~';
        size_t len = strlen(line);
        if (len && line[len - 1] == '\n') line[--len] = 0;
        if (n != len || strcmp(out, line) != 0) {
            if (bad++ < 10) {
                kt_fail_begin(__FILE__, __LINE__, "strftime");
                kt_put(" got ");
                kt_put_str(out);
                kt_put(" expected ");
                kt_put_str(line);
                kt_fail_end();
            }
        }
    }
    KT_EQ_INT(bad, 0);
}

KT_MAIN(gmtime_over_the_range, localtime_mktime_timegm_by_zone, strftime_every_conversion)

#endif
