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

/* Two-byte beginnings whose second byte already decides an overlong form,
   a surrogate or a code point above U+10FFFF: decoders differ in whether
   they say so before the character is complete, so the two-byte walk
   leaves them out (see gen_multibyte_ref.py). */
static int decided_by_second(int b0, int b1)
{
    return (b0 == 0xED && b1 >= 0xA0 && b1 <= 0xBF) || (b0 == 0xF4 && b1 >= 0x90 && b1 <= 0xBF) ||
           (b0 == 0xE0 && b1 >= 0x80 && b1 <= 0x9F) || (b0 == 0xF0 && b1 >= 0x80 && b1 <= 0x8F);
}

static unsigned int fnv_word(unsigned int h, unsigned int v)
{
    for (int i = 3; i >= 0; i--) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x01000193u;
    return h;
}

static unsigned int step(unsigned int h, const unsigned char *b, int n)
{
    mbstate_t st;
    memset(&st, 0, sizeof st);
    wchar_t wc = 0;
    int r = (int)mbrtowc(&wc, (const char *)b, n, &st);
    return fnv_word(fnv_word(h, r), r > 0 ? (unsigned)wc : 0);
}

int main(void)
{
    static const unsigned char tail[] = {0x00, 0x7F, 0x80, 0x9F, 0xBF, 0xC0};
    if (!setlocale(LC_ALL, "C.UTF-8")) {
        fputs("no C.UTF-8 locale: set LOCPATH\n", stderr);
        return 1;
    }
    unsigned int two = 0x811C9DC5u, three = 0x811C9DC5u, four = 0x811C9DC5u;
    unsigned char b[4];
    for (int b0 = 0; b0 < 0xF5; b0++)
        for (int b1 = 0; b1 < 256; b1++) {
            if (decided_by_second(b0, b1)) continue;
            b[0] = b0, b[1] = b1;
            two = step(two, b, 2);
        }
    for (int b0 = 0xE0; b0 < 0xF0; b0++)
        for (int b1 = 0; b1 < 256; b1++)
            for (int b2 = 0; b2 < 256; b2++) {
                b[0] = b0, b[1] = b1, b[2] = b2;
                three = step(three, b, 3);
            }
    for (int b0 = 0xF0; b0 < 0xF5; b0++)
        for (int b1 = 0; b1 < 256; b1++) {
            if (b0 == 0xF4 && b1 >= 0x90 && b1 <= 0xBF) continue;
            for (int i2 = 0; i2 < 6; i2++)
                for (int i3 = 0; i3 < 6; i3++) {
                    b[0] = b0, b[1] = b1, b[2] = tail[i2], b[3] = tail[i3];
                    four = step(four, b, 4);
                }
        }
    printf("#define UTF8_TWO_DIGEST 0x%08Xu\n#define UTF8_THREE_DIGEST 0x%08Xu\n"
           "#define UTF8_FOUR_DIGEST 0x%08Xu\n", two, three, four);
    return 0;
}
