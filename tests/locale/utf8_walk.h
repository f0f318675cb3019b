/* The walk behind the UTF-8 digests of multibyte_ref.h, shared by the test
 * (multibyte.c, against this library) and gen_multibyte_glibc.c (against
 * Debian's PowerPC glibc): mbrtowc from the initial state on every two-byte
 * and three-byte sequence and on a spread of four-byte ones, each result
 * and value folded into an FNV-1a digest (see gen_multibyte_ref.py). The
 * includer provides <string.h> and <wchar.h>. */
#ifndef UTF8_WALK_H
#define UTF8_WALK_H

static unsigned int fnv_word(unsigned int h, unsigned int v)
{
    for (int i = 3; i >= 0; i--) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x01000193u;
    return h;
}

/* Two-byte beginnings whose second byte already decides an overlong form,
   a surrogate or a code point above U+10FFFF: decoders differ in whether
   they say so before the character is complete, so the two-byte walk
   leaves them out. */
static int decided_by_second(int b0, int b1)
{
    return (b0 == 0xED && b1 >= 0xA0 && b1 <= 0xBF) || (b0 == 0xF4 && b1 >= 0x90 && b1 <= 0xBF) ||
           (b0 == 0xE0 && b1 >= 0x80 && b1 <= 0x9F) || (b0 == 0xF0 && b1 >= 0x80 && b1 <= 0x8F);
}

static unsigned int utf8_step(unsigned int h, const unsigned char *b, int n)
{
    mbstate_t st;
    memset(&st, 0, sizeof st);
    wchar_t wc = 0;
    int r = (int)mbrtowc(&wc, (const char *)b, n, &st);
    return fnv_word(fnv_word(h, r), r > 0 ? (unsigned)wc : 0);
}

static void utf8_walk(unsigned int *two, unsigned int *three, unsigned int *four)
{
    static const unsigned char tail[] = {0x00, 0x7F, 0x80, 0x9F, 0xBF, 0xC0};
    unsigned char b[4];
    *two = *three = *four = 0x811C9DC5u;
    for (int b0 = 0; b0 < 0xF5; b0++)
        for (int b1 = 0; b1 < 256; b1++) {
            if (decided_by_second(b0, b1)) continue;
            b[0] = b0, b[1] = b1;
            *two = utf8_step(*two, b, 2);
        }
    for (int b0 = 0xE0; b0 < 0xF0; b0++)
        for (int b1 = 0; b1 < 256; b1++)
            for (int b2 = 0; b2 < 256; b2++) {
                b[0] = b0, b[1] = b1, b[2] = b2;
                *three = utf8_step(*three, b, 3);
            }
    for (int b0 = 0xF0; b0 < 0xF5; b0++)
        for (int b1 = 0; b1 < 256; b1++) {
            if (b0 == 0xF4 && b1 >= 0x90 && b1 <= 0xBF) continue;
            for (int i2 = 0; i2 < 6; i2++)
                for (int i3 = 0; i3 < 6; i3++) {
                    b[0] = b0, b[1] = b1, b[2] = tail[i2], b[3] = tail[i3];
                    *four = utf8_step(*four, b, 4);
                }
        }
}

#endif
