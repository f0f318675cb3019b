/* Reading the system clock: gettimeofday and time agree, time stores
 * through its pointer, and the clock is the host's present time. */
#include <stddef.h>
#include <sys/time.h>
#include <time.h>
#undef timezone /* the variable macro; this test names the record */

#include "kelto_test.h"

KT_TEST(time_and_gettimeofday_agree)
{
    struct timeval tv;
    KT_EQ_INT(gettimeofday(&tv, NULL), 0);
    time_t t = 0;
    time_t r = time(&t);
    KT_EQ_INT(r, t);
    KT_CHECK(r >= tv.tv_sec && r <= tv.tv_sec + 2);
    KT_CHECK(tv.tv_usec >= 0 && tv.tv_usec < 1000000);
    /* after 2024-01-01 and before 2038 */
    KT_CHECK(r > 1704067200 && r < 2145916800);
}

KT_TEST(time_zone_record)
{
    struct timeval tv;
    struct timezone tz = {12345, 12345};
    KT_EQ_INT(gettimeofday(&tv, &tz), 0);
    /* the simulated system runs on UTC without daylight saving by default */
    KT_EQ_INT(tz.tz_minuteswest, 0);
    KT_CHECK(tz.tz_dsttime == 0 || tz.tz_dsttime == -1);
}

KT_MAIN(time_and_gettimeofday_agree, time_zone_record)
