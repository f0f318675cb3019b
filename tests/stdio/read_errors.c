/* Input that cannot be read: the runner gives the program a directory as
 * its standard input, so every read fails, which the descriptor layer
 * reports as EFTYPE (the object has the wrong type). */
#include <errno.h>
#include <stdio.h>

#include "kelto_test.h"

KT_TEST(reads_fail_with_the_mapped_error)
{
    char buf[16];
    errno = 0;
    KT_EQ_INT(fgetc(stdin), EOF);
    KT_EQ_INT(errno, EFTYPE);
    KT_EQ_INT(ferror(stdin), 1);
    KT_EQ_INT(feof(stdin), 0);
    clearerr(stdin);
    errno = 0;
    KT_EQ_PTR(fgets(buf, sizeof buf, stdin), NULL);
    KT_EQ_INT(errno, EFTYPE);
    KT_EQ_INT(ferror(stdin), 1);
    errno = 0;
    KT_EQ_UINT(fread(buf, 1, sizeof buf, stdin), 0);
    KT_EQ_INT(errno, EFTYPE);
    KT_EQ_INT(ferror(stdin), 1);
    KT_EQ_INT(feof(stdin), 0);
    clearerr(stdin);
}

KT_MAIN(reads_fail_with_the_mapped_error)
