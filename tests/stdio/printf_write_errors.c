/* printf onto a full disk (standard output on /dev/full): the call that
 * cannot write its text out returns -1 with the descriptor layer's error,
 * and marks the stream; dprintf reports the failed write the same way. */
#include <errno.h>
#include <stdio.h>

#include "kelto_test.h"

KT_TEST(full_disk)
{
    errno = 0;
    KT_EQ_INT(printf("hello %d\n", 1), -1);
    KT_EQ_INT(errno, ENOSPC);
    KT_CHECK(ferror(stdout));
    clearerr(stdout);
    errno = 0;
    KT_EQ_INT(printf("%100000d", 2), -1); /* fails while the buffer fills */
    KT_EQ_INT(errno, ENOSPC);
    clearerr(stdout);
    errno = 0;
    KT_EQ_INT(dprintf(1, "%s\n", "text"), -1);
    KT_EQ_INT(errno, ENOSPC);
}

KT_MAIN(full_disk)
