/* A failed assertion in a program started from the shell. The test expects
 * the assertion at line 20 of this file. */
/* The build's release flags define NDEBUG; the assertion must stay. */
#undef NDEBUG
#include <assert.h>
#include <signal.h>

void __sdk_debug_write(const char *text);

static void on_abort(int sig)
{
    (void)sig;
    __sdk_debug_write("SIGABRT raised\n");
}

int main(int argc, char **argv)
{
    (void)argv;
    signal(SIGABRT, on_abort);
    assert(argc == 42);
    return 0;
}
