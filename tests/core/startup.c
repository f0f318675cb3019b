/* Program start-up and exit: atexit order and limits, program name. The
 * order of the exit handlers is checked by a destructor, which runs after
 * every handler. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

static int order[40];
static int order_count;
static int handler_failed_errno = -1;

#define HANDLER(n) static void h##n(void) { order[order_count++] = n; }
HANDLER(1)
HANDLER(2)
HANDLER(3)
static void h_many(void)
{
    order[order_count++] = 100;
}
static void h_late(void)
{
    order[order_count++] = 33;
}
static void h_registers_again(void)
{
    /* atexit while the handlers run fails with EACCES */
    errno = 0;
    int r = atexit(h1);
    handler_failed_errno = r == -1 ? errno : 0;
}

static void (*const many[])(void) = {h_many};

KT_TEST(atexit_errors)
{
    errno = 0;
    KT_EQ_INT(atexit(NULL), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(atexit_registers)
{
    /* 1, 2, 3, then enough to use all 32 static nodes and one allocated. */
    KT_EQ_INT(atexit(h1), 0);
    KT_EQ_INT(atexit(h2), 0);
    KT_EQ_INT(atexit(h3), 0);
    KT_EQ_INT(atexit(h_registers_again), 0);
    for (int i = 0; i < 28; i++) KT_EQ_INT(atexit(many[0]), 0);
    KT_EQ_INT(atexit(h_late), 0); /* the 33rd: an allocated node */
}

KT_TEST(program_name)
{
    const char *name = getprogname();
    KT_CHECK(name != NULL);
    KT_CHECK(name && strstr(name, "test_core_startup") != NULL);
    const char *copy = getexecname();
    KT_EQ_STR(copy, name);
    KT_CHECK(copy != name);
    free((void *)copy);
}

/* Runs after main and every atexit handler. */
__attribute__((destructor)) static void check_order(void)
{
    static int done;
    if (done++) return;
    kt_state.test = "exit_order";
    KT_EQ_INT(order_count, 32);
    KT_EQ_INT(order[0], 33);          /* the last registered runs first */
    KT_EQ_INT(handler_failed_errno, EACCES);
    KT_EQ_INT(order[order_count - 1], 1);
    KT_EQ_INT(order[order_count - 2], 2);
    KT_EQ_INT(order[order_count - 3], 3);
    kt_note(kt_state.failed ? "exit_order: failed" : "exit_order: ok");
    if (kt_state.failed) _exit(1);
}

KT_MAIN(atexit_errors, atexit_registers, program_name)
