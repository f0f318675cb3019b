/* Start-up: a whole run of a trivial program, which prints one line and
 * ends. bench/run times the runs from outside (bench/startup.whole): the
 * kelto build under kelto-run (a fresh system tree, the boot, the loader,
 * the library's open and close, the end of the run) against the same source
 * as a plain executable of the host's C library (its dynamic loader and
 * start-up), both under the same emulator. */
#include <stdio.h>

int main(void)
{
    puts("Hello, world!");
    return 0;
}
