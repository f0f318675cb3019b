/* abort writes the termination message to standard error and ends the
 * program with status 20 after writing the streams' pending output. */
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    fputs("pending at abort\n", stdout);
    abort();
}
