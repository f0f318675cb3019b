/* The character classes of the C locale, checked for EOF and every byte:
 * each class function returns its masked class bits (isdigit('7') is 4),
 * bytes 128 to 255 belong to no class, and case mapping leaves everything
 * but the ASCII letters alone. */
#include <ctype.h>
#include <stdio.h>

#include "kelto_test.h"

/* The class bits of one value, from the class definitions. */
static int bits_of(int c)
{
    int b = 0;
    /* EOF (-1) and the bytes from 128 up have no class bits, so each class function must return 0
       for them. */
    if (c < 0 || c > 127) return 0;
    if (c >= 'A' && c <= 'Z') b |= 0x01;
    if (c >= 'a' && c <= 'z') b |= 0x02;
    if (c >= '0' && c <= '9') b |= 0x04;
    if ((c >= 9 && c <= 13) || c == ' ') b |= 0x08;
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
        (c >= 123 && c <= 126))
        b |= 0x10;
    /* Bits can overlap: a tab gets 0x08 here and 0x20, and 'a' gets 0x02 and 0x40. */
    if (c < 32 || c == 127) b |= 0x20;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) b |= 0x40;
    /* The space has a bit of its own, which sets isprint (0x97) apart from isgraph (0x17). */
    if (c == ' ') b |= 0x80;
    return b;
}

KT_TEST(classes_of_every_value)
{
    /* Each mask joins the bits its function accepts: isxdigit is 0x44, digits 0x04 plus hex
       letters 0x40, so '5' gives 4 and 'a' gives 0x40. */
    static const struct {
        int (*fn)(int);
        int mask;
    } classes[] = {
        {isalnum, 0x07}, {isalpha, 0x03}, {iscntrl, 0x20}, {isdigit, 0x04},
        {isgraph, 0x17}, {islower, 0x02}, {isprint, 0x97}, {ispunct, 0x10},
        {isspace, 0x08}, {isupper, 0x01}, {isxdigit, 0x44},
    };
    KT_FOR_CASES(i, classes) {
        int wrong = 0;
        for (int c = -1; c < 256; c++) {
            int want = bits_of(c) & classes[i].mask;
            if (classes[i].fn(c) != want) {
                /* The first three mismatches are shown in detail. The check against -1000 fails by
                   design, since c starts at -1, and so prints the value. */
                if (wrong++ < 3) {
                    KT_EQ_INT(c, -1000); /* names the value */
                    KT_EQ_INT(classes[i].fn(c), want);
                }
            }
        }
        KT_EQ_INT(wrong, 0);
    }
}

KT_TEST(examples)
{
    KT_EQ_INT(isdigit('7'), 4);
    KT_EQ_INT(isxdigit('a'), 0x40);
    KT_EQ_INT(isxdigit('F'), 0x40);
    KT_EQ_INT(isxdigit('G'), 0);
    KT_EQ_INT(isxdigit('5'), 4);
    KT_EQ_INT(isupper('A'), 1);
    KT_EQ_INT(islower('a'), 2);
    KT_EQ_INT(isalpha('a'), 2);
    KT_CHECK(isspace(9) != 0);
    /* isblank returns plain 1 and not a class bit, so it is left out of the mask table. */
    KT_EQ_INT(isblank(9), 1);
    KT_EQ_INT(isblank(' '), 1);
    KT_EQ_INT(isblank('\n'), 0);
    KT_EQ_INT(isprint(9), 0);
    KT_CHECK(isprint(32) != 0);
    KT_EQ_INT(isgraph(32), 0);
    KT_EQ_INT(ispunct('_'), 0x10);
    KT_EQ_INT(isalnum(EOF), 0);
}

KT_TEST(ascii_and_case_mapping)
{
    int wrong = 0;
    for (int c = -1; c < 256; c++) {
        /* Outside the ASCII letters the expected mapping is the value itself, EOF included. */
        int lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        int upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
        int ascii = (c >= 0 && c <= 127) ? 1 : 0;
        if (tolower(c) != lower || toupper(c) != upper || isascii(c) != ascii ||
            toascii(c) != (c & 0x7F) || isblank(c) != (c == ' ' || c == '\t')) {
            if (wrong++ < 3) {
                KT_EQ_INT(c, -1000);
                KT_EQ_INT(tolower(c), lower);
                KT_EQ_INT(toupper(c), upper);
                KT_EQ_INT(isascii(c), ascii);
            }
        }
    }
    KT_EQ_INT(wrong, 0);
    KT_EQ_INT(tolower('['), '[');
    KT_EQ_INT(toupper(0xE4), 0xE4);
    KT_EQ_INT(tolower(EOF), EOF);
    KT_EQ_INT(isascii(128), 0);
    KT_EQ_INT(isascii(-1), 0);
    /* toascii drops the top bit: 0xC1 & 0x7F is 0x41. */
    KT_EQ_INT(toascii(0xC1), 0x41);
}

KT_MAIN(classes_of_every_value, examples, ascii_and_case_mapping)
