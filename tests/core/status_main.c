/* Ends in the way its first argument names, so that the shell sees the
 * status: "return N", "exit N" (from a nested call), "_exit N", "abort",
 * "sigint" (SIGINT with its default action), "sleep_alarm" (a sleep cut
 * short by the default action of SIGALRM, which ends the program with 10). */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int number(const char *s)
{
    return s ? atoi(s) : 0;
}

static __attribute__((noinline)) void inner(int status)
{
    exit(status);
}

static __attribute__((noinline)) void nested(int status)
{
    inner(status);
}

int main(int argc, char **argv)
{
    const char *how = argc > 1 ? argv[1] : "return";
    int status = number(argc > 2 ? argv[2] : "0");
    if (strcmp(how, "exit") == 0) nested(status);
    if (strcmp(how, "_exit") == 0) _exit(status);
    if (strcmp(how, "abort") == 0) abort();
    if (strcmp(how, "sigint") == 0) raise(SIGINT);
    if (strcmp(how, "sleep_alarm") == 0) {
        alarm(1);
        sleep(5);
    }
    return status;
}
