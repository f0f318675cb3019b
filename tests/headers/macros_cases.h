/* The header macros at run time: the variables reach the program's own
 * record through their accessor slots, the classification macros pick the
 * form of the argument's type, and the stream byte macros serve bytes from
 * and into a stream's buffer as the record layout says. Shared by the C and
 * the C++ program. */
#include <errno.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "kelto_test.h"

KT_TEST(variables_are_the_accessor_slots)
{
    KT_EQ_PTR(&errno, __errno());
    KT_EQ_PTR(&h_errno, __h_errno());
    KT_EQ_PTR(&signgam, __signgam());
    KT_EQ_PTR(&environ, __environ_ptr());

    /* A library call's error lands in errno, and errno writes reach the
       record the library reads. */
    errno = 0;
    KT_EQ_INT(strtol("99999999999", NULL, 10), LONG_MAX);
    KT_EQ_INT(errno, ERANGE);
    errno = EDOM;
    KT_EQ_INT(*__errno(), EDOM);
    errno = 0;

    /* The start locale's MB_CUR_MAX, as a size_t. */
    KT_EQ_UINT(MB_CUR_MAX, 1);
    KT_EQ_UINT(MB_CUR_MAX, (size_t)*__locale_mb_cur_max());
}

/* A quarter of the smallest normal float is subnormal as a float but
   normal as a double, so the answers show which form was called. */
KT_TEST(classification_follows_the_argument_type)
{
    volatile float f_sub = FLT_MIN / 4;
    volatile double d_sub = DBL_MIN / 4;
    volatile long double l_sub = LDBL_MIN / 4;
    volatile float f_zero = -0.0f;
    volatile double d_big = (double)FLT_MAX * 4;

    KT_EQ_INT(fpclassify(f_sub), FP_SUBNORMAL);
    KT_EQ_INT(isnormal(f_sub), 0);
    KT_EQ_INT(fpclassify((double)f_sub), FP_NORMAL);
    KT_EQ_INT(isnormal((double)f_sub), 1);
    KT_EQ_INT(fpclassify(d_sub), FP_SUBNORMAL);
    KT_EQ_INT(fpclassify(l_sub), FP_SUBNORMAL);
    KT_EQ_INT(isnormal(l_sub), 0);
    KT_EQ_INT(fpclassify(f_zero), FP_ZERO);
    KT_EQ_INT(signbit(f_zero), 1);
    KT_EQ_INT(signbit(-d_sub), 1);
    KT_EQ_INT(signbit(l_sub), 0);
    KT_EQ_INT(isinf(d_big), 0);
    KT_EQ_INT(isfinite(d_big), 1);
    KT_EQ_INT(isinf((float)d_big), 1);
    KT_EQ_INT(isinf(HUGE_VAL), 1);
    KT_EQ_INT(isinf(HUGE_VALF), 1);
    KT_EQ_INT(isinf(-INFINITY), 1);
    KT_EQ_INT(isnan(NAN), 1);
    KT_EQ_INT(isnan((long double)NAN), 1);
    KT_EQ_INT(isnan(HUGE_VALL), 0);
    KT_EQ_INT(fpclassify(NAN), FP_NAN);
    KT_EQ_INT(isfinite(7), 1);
}

KT_TEST(getc_unlocked_serves_the_unread_bytes)
{
    unsigned char buf[8] = {'a', 0xC3, '\n'};
    FILE f;
    memset(&f, 0, sizeof f);
    f.flags = 0x28 | _IOFBF; /* in use, readable */
    f.buffer = buf;
    f.buffer_size = sizeof buf;
    f.read_count = 3;
    KT_EQ_INT(getc_unlocked(&f), 'a');
    KT_EQ_INT(getc_unlocked(&f), 0xC3);
    KT_EQ_INT(f.read_position, 2);
    KT_EQ_INT(getc_unlocked(&f), '\n');
    KT_EQ_INT(f.read_position, 3);
    KT_EQ_INT(f.read_count, 3);
}

KT_TEST(putc_unlocked_appends_to_the_pending_output)
{
    unsigned char out[4] = {0};
    FILE f;
    memset(&f, 0, sizeof f);
    f.flags = 0x30 | _IOFBF; /* in use, writable */
    f.buffer = out;
    f.buffer_size = sizeof out;
    KT_EQ_INT(putc_unlocked('x', &f), 'x');
    KT_EQ_INT(putc_unlocked(0x1FF, &f), 0xFF); /* stored as unsigned char */
    KT_EQ_INT(putc_unlocked('\n', &f), '\n');  /* full buffering: no flush */
    KT_EQ_INT(f.write_count, 3);
    KT_EQ_MEM(out, "x\xff\n", 3);
    KT_EQ_INT(f.read_count, 0);
    KT_EQ_INT(f.buffer_size, 4);
}

KT_MAIN(variables_are_the_accessor_slots, classification_follows_the_argument_type,
        getc_unlocked_serves_the_unread_bytes, putc_unlocked_appends_to_the_pending_output)
