/* A program started as the Workbench starts a tool (kelto-run --workbench):
 * no arguments, the start-up message as argv, the tool's name as program
 * name, and a failed assertion shown as a requester, after which the
 * program goes on. The test expects the assertion at line 48. */
#undef NDEBUG
#include <assert.h>
#include <stdlib.h>

#include "kelto_test.h"

struct wb_arg {
    long lock;
    char *name;
};
struct wb_startup {
    void *node[2];
    unsigned char type, pri;
    char *node_name;
    void *reply_port;
    unsigned short length, reserved;
    void *process;
    long segment;
    long num_args;
    void *tool_window;
    struct wb_arg *arg_list;
};

static int main_argc = -1;
static char **main_argv;

KT_TEST(started_from_workbench)
{
    KT_EQ_INT(main_argc, 0);
    const struct wb_startup *wb = (const struct wb_startup *)main_argv;
    KT_CHECK(wb != NULL);
    if (!wb) return;
    KT_EQ_INT(wb->num_args, 1);
    KT_CHECK(wb->reply_port != NULL);
    KT_CHECK(wb->process != NULL);
    KT_CHECK(wb->segment != 0);
    KT_EQ_STR(wb->arg_list[0].name, "test_core_workbench");
    KT_EQ_STR(getprogname(), "test_core_workbench");
}

KT_TEST(assertion_shows_a_requester)
{
    int reached = 0;
    assert(1 == 2);
    reached = 1; /* the requester returns */
    KT_EQ_INT(reached, 1);
}

int main(int argc, char **argv)
{
    static const kt_fn fns[] = {started_from_workbench, assertion_shows_a_requester};
    main_argc = argc;
    main_argv = argv;
    return kt_run(fns, sizeof fns / sizeof fns[0],
                  "started_from_workbench, assertion_shows_a_requester");
}
