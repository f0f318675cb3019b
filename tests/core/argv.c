/* Command-line arguments: the shell's quoting rules. Run with the command
 * line:  ab "c d" e "*n*e**x*"y" q"r "a"b c"  */
#include <string.h>

#include "kelto_test.h"

static int g_argc;
static char **g_argv;

KT_TEST(words_and_quotes)
{
    /* In the last word the quote after a is followed by a letter, so it
       stays in the word, and the blank after it does not end the word. */
    static const char *const want[] = {"ab", "c d", "e", "\n\x1b*x\"y", "q\"r", "a\"b c"};
    KT_EQ_INT(g_argc, 7);
    KT_FOR_CASES(i, want)
    {
        if ((int)i + 1 < g_argc) KT_EQ_STR(g_argv[i + 1], want[i]);
    }
    KT_CHECK(g_argv[g_argc] == NULL);
}

KT_TEST(program_name_first)
{
    KT_CHECK(g_argv[0] != NULL);
    KT_CHECK(g_argv[0] && strstr(g_argv[0], "test_core_argv") != NULL);
}

static const kt_fn tests[] = {words_and_quotes, program_name_first};

int main(int argc, char **argv)
{
    g_argc = argc;
    g_argv = argv;
    return kt_run(tests, 2, "words_and_quotes, program_name_first");
}
