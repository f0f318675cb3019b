/* Run without a "RANDOM:" device: getrandom reports ENOSYS and arc4random
 * is keyed from the time of day and the process id instead. */
#include <errno.h>
#include <stdlib.h>
#include <sys/random.h>

#include "kelto_test.h"

KT_TEST(getrandom_without_the_device_is_enosys)
{
    unsigned char b[8];
    errno = 0;
    KT_EQ_INT(getrandom(b, sizeof b, 0), -1);
    KT_EQ_INT(errno, ENOSYS);
    errno = 0;
    KT_EQ_INT(getrandom(b, sizeof b, GRND_RANDOM | GRND_NONBLOCK), -1);
    KT_EQ_INT(errno, ENOSYS);
}

KT_TEST(arc4random_without_the_device_still_works)
{
    unsigned counts[4] = {0};
    for (int k = 0; k < 4000; k++) counts[arc4random_uniform(4)]++;
    for (int d = 0; d < 4; d++) KT_CHECK(counts[d] > 850 && counts[d] < 1150);
}

KT_MAIN(getrandom_without_the_device_is_enosys, arc4random_without_the_device_still_works)
