/* Waits, in the way its argument names, for Ctrl-C: "sigsuspend" waits in
 * sigsuspend, "putenv" loops calling putenv, which makes the break check,
 * "fgetc" reads a buffered byte again and again with fgetc, which makes
 * it on every call, and "stdin" reads a slow input with fgetc, mostly waiting in the
 * read: a break that comes while it waits is taken by the next call.
 * It says on the debug output when it starts waiting; Ctrl-C must end it
 * with 20 and the system's break text (SIGINT's default action). */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void __sdk_debug_write(const char *text);

int main(int argc, char **argv)
{
    const char *how = argc > 1 ? argv[1] : "";
    FILE *f = NULL;
    if (strcmp(how, "fgetc") == 0) {
        f = fopen("T:status_ctrl_c_fgetc", "w+");
        if (!f || fputs("round and round\n", f) < 0 || fseek(f, 0, SEEK_SET) != 0) return 8;
        if (fgetc(f) != 'r') return 8;
    }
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
    if (strcmp(how, "fgetc") == 0) {
        /* Every byte is served from the buffer: only fgetc's own check
         * can see the break. */
        for (;;)
            if (ungetc('r', f) == EOF || fgetc(f) != 'r') return 8;
    }
    if (strcmp(how, "stdin") == 0) {
        for (;;)
            if (fgetc(stdin) == EOF) return 9; /* the input ended first */
    }
    return 7;
}
