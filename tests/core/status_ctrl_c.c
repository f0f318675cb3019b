/* Waits, in the way its argument names, for Ctrl-C: "sigsuspend" waits in
 * sigsuspend, "putenv" loops calling putenv, which makes the break check.
 * It says on the debug output when it starts waiting; Ctrl-C must end it
 * with 20 and the system's break text (SIGINT's default action). */
#include <signal.h>
#include <stdlib.h>
#include <string.h>

void __sdk_debug_write(const char *text);

int main(int argc, char **argv)
{
    const char *how = argc > 1 ? argv[1] : "";
    __sdk_debug_write("waiting for Ctrl-C\n");
    if (strcmp(how, "sigsuspend") == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigsuspend(&none);
        return 5; /* woken without SIGINT ending the program */
    }
    if (strcmp(how, "putenv") == 0) {
        static char entry[] = "KELTO_LOOP=1";
        for (;;)
            if (putenv(entry) != 0) return 6;
    }
    return 7;
}
