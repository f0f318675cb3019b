/* Calendar time: gmtime_r, localtime_r and mktime of values spread over
 * the range of time_t, and strftime of "%Y-%m-%d %H:%M:%S". Each call
 * converts 16 values; both builds run in their default zone (UTC). */
#include <string.h>
#include <time.h>

#include "bench.h"

static time_t values[16];
static struct tm records[16];

static void setup(void)
{
    if (values[1]) return;
    unsigned int x = 12345;
    for (int i = 0; i < 16; i++) {
        x = x * 1103515245u + 12345u;
        values[i] = (time_t)(x & 0x7fffffff);
        gmtime_r(&values[i], &records[i]);
    }
}

static void bench_gmtime(uint32_t calls)
{
    setup();
    struct tm t;
    for (uint32_t i = 0; i < calls; i++)
        for (int k = 0; k < 16; k++) BENCH_KEEP(gmtime_r(&values[k], &t)->tm_mday);
}

static void bench_localtime(uint32_t calls)
{
    setup();
    struct tm t;
    for (uint32_t i = 0; i < calls; i++)
        for (int k = 0; k < 16; k++) BENCH_KEEP(localtime_r(&values[k], &t)->tm_mday);
}

static void bench_mktime(uint32_t calls)
{
    setup();
    for (uint32_t i = 0; i < calls; i++)
        for (int k = 0; k < 16; k++) {
            struct tm t = records[k];
            t.tm_isdst = 0;
            BENCH_KEEP(mktime(&t));
        }
}

static void bench_strftime(uint32_t calls)
{
    setup();
    char buf[64];
    for (uint32_t i = 0; i < calls; i++)
        for (int k = 0; k < 16; k++) {
            BENCH_KEEP(strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &records[k]));
            BENCH_KEEP(buf);
        }
}

static const struct bench_case cases[] = {
    {"gmtime_r", bench_gmtime, 16, 0},
    {"localtime_r", bench_localtime, 16, 0},
    {"mktime", bench_mktime, 16, 0},
    {"strftime_ymd_hms", bench_strftime, 16, 0},
};
BENCH_MAIN(cases)
