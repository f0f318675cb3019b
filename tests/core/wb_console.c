/* The console and directory of a program started as the Workbench starts a
 * tool (kelto-run --workbench), and of the same program started from the
 * shell. The program writes the same lines either way; the run's checks
 * (window_run.sh) compare where they went: a Workbench start's window file,
 * or the shell's console. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kelto_test.h"

static int main_argc = -1;
static const char *tool_name = "test_core_wb_console";

/* The tool's own file is in its icon's directory, never in the directory
   the run was started from. */
KT_TEST(current_directory)
{
    if (main_argc == 0) {
        KT_EQ_INT(access(tool_name, F_OK), 0);
    } else {
        KT_CHECK(access(tool_name, F_OK) != 0);
    }
}

/* Standard output and error, descriptor 2 and the console opened by name
   ("*" is the process's console: the window after a Workbench start). */
KT_TEST(output_reaches_the_console)
{
    KT_EQ_INT(printf("to standard output\n"), 19);
    KT_EQ_INT(fputs("to standard error\n", stderr), 0);
    KT_EQ_INT(fflush(stderr), 0);
    KT_EQ_INT(write(2, "to descriptor 2\n", 16), 16);
    FILE *console = fopen("*", "w");
    KT_CHECK(console != NULL);
    if (!console) return;
    KT_CHECK(fputs("to the console\n", console) >= 0);
    KT_EQ_INT(fclose(console), 0);
    KT_EQ_INT(fputs("standard output again\n", stdout), 0);
    KT_EQ_INT(fflush(stdout), 0);
}

int main(int argc, char **argv)
{
    static const kt_fn fns[] = {current_directory, output_reaches_the_console};
    (void)argv;
    main_argc = argc;
    return kt_run(fns, sizeof fns / sizeof fns[0], "current_directory, output_reaches_the_console");
}
