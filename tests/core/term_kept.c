/* A TERM the shell sets is kept; only a missing one gets the default.
 * Run with the global variable TERM=xterm-256color. */
#include <stdlib.h>

#include "kelto_test.h"

KT_TEST(term_from_the_shell)
{
    KT_EQ_STR(getenv("TERM"), "xterm-256color");
}

KT_MAIN(term_from_the_shell)
