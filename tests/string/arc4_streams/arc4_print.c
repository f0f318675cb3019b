/* Prints the first eight words of arc4random, for arc4_streams.sh, which
 * runs it twice and wants two different streams. */
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    for (int i = 0; i < 8; i++) printf("%08x", (unsigned)arc4random());
    printf("\n");
    return 0;
}
