/* The first program: prints a greeting on the standard output and ends with
 * status 0 (or 1 when it is given arguments, to show that the status reaches
 * the shell). It goes the real path of every program: the start code, the
 * library's Open, the start-up slot, main, the stream layer, the exit. */
#include <stdio.h>

int main(int argc, char **argv)
{
    (void)argv;
    puts("Hello, world!");
    return argc > 1 ? 1 : 0;
}
