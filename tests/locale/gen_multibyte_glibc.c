/* Checks the UTF-8 digests of multibyte_ref.h against the host's C library
 * (Debian's PowerPC glibc) in its C.UTF-8 locale: the same walk over every
 * two- and three-byte sequence and the four-byte spread as multibyte.c,
 * with glibc's mbrtowc. It prints the three digests in the header's form,
 * which must equal those that gen_multibyte_ref.py wrote:
 *
 *   powerpc-linux-gnu-gcc -O2 -o gen_multibyte_glibc gen_multibyte_glibc.c
 *   localedef --big-endian -i C -f UTF-8 /tmp/loc/C.UTF-8
 *   LOCPATH=/tmp/loc qemu-ppc -L /usr/powerpc-linux-gnu ./gen_multibyte_glibc
 *
 * (the benchmarks' build makes the same locale in build/bench/locale). */
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "utf8_walk.h"

int main(void)
{
    if (!setlocale(LC_ALL, "C.UTF-8")) {
        fputs("no C.UTF-8 locale: set LOCPATH\n", stderr);
        return 1;
    }
    unsigned int two, three, four;
    utf8_walk(&two, &three, &four);
    printf("#define UTF8_TWO_DIGEST 0x%08Xu\n#define UTF8_THREE_DIGEST 0x%08Xu\n"
           "#define UTF8_FOUR_DIGEST 0x%08Xu\n", two, three, four);
    return 0;
}
