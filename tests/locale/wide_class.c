/* Wide character classes and case mappings: the C-locale rules, the
 * Unicode 3.2 rules under C-UTF-8 (the whole table against the Unicode
 * source), the Japanese charsets, the descriptors and the column widths. */
#include <errno.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include "kelto_test.h"
#include "wide_class_ref.h"

/* Folds the four bytes of v into h, highest byte first, so the digest does not depend on the
   machine's byte order. FNV-1a mixes each byte in with the exclusive or before it multiplies;
   swapping these steps or reversing the bytes would change every digest. */
static unsigned int fnv_word(unsigned int h, unsigned int v)
{
    for (int i = 3; i >= 0; i--) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x01000193u;
    return h;
}

/* Folds three words for each code point into one digest and compares it with the reference from
   wide_class_ref.h. A mismatch shows only that something in the table differs; unicode_cases
   checks single characters by name. No locale is set here, so the test relies on the one in force
   at the start. */
KT_TEST(unicode_table)
{
    /* Each pair is a start and an exclusive end. The first range takes in the surrogates, and the
       last runs past U+10FFFF to try two values that are no code points, 0x110000 and 0x110001. */
    static const unsigned int ranges[][2] = {
        {0, 0x40000}, {0xE0000, 0xE1000}, {0xF0000, 0xF0100}, {0x10FFF0, 0x110002}};
    unsigned int h = 0x811C9DC5u;
    for (int r = 0; r < 4; r++)
        for (unsigned int c = ranges[r][0]; c < ranges[r][1]; c++) {
            /* The class functions may return any nonzero value, so each is reduced to 0 or 1
               before it is shifted to its bit. For 'a' only the alpha and print bits are set,
               which gives 3. */
            unsigned int bits = (iswalpha(c) != 0) | (iswprint(c) != 0) << 1 |
                                (iswpunct(c) != 0) << 2 | (iswspace(c) != 0) << 3 |
                                (iswcntrl(c) != 0) << 4 | (iswblank(c) != 0) << 5;
            h = fnv_word(h, bits);
            h = fnv_word(h, towlower(c));
            h = fnv_word(h, towupper(c));
        }
    KT_EQ_HEX(h, WIDE_CLASS_DIGEST);
}

/* Decimal digits outside ASCII, such as U+0661, count as alphabetic while '5' does not. The
   no-break spaces U+00A0 and U+2007 are not white space, though U+3000 is. */
KT_TEST(unicode_cases)
{
    static const unsigned int alpha[] = {0x41, 0xE9, 0x4E9C, 0xD7A3, 0x0661, 0x0345, 0x2A6D6};
    static const unsigned int not_alpha[] = {'5', 0x0E2F, 0x0E46, 0x20AC, 0xD800, 0x110000};
    KT_FOR_CASES(i, alpha) KT_CHECK(iswalpha(alpha[i]));
    KT_FOR_CASES(i, not_alpha) KT_CHECK(!iswalpha(not_alpha[i]));
    KT_CHECK(iswpunct(0x00A0));
    KT_CHECK(iswpunct(0x20AC));
    KT_CHECK(iswprint(0xE000));
    KT_CHECK(!iswprint(0x0378));
    KT_CHECK(!iswprint(0x2028));
    KT_CHECK(!iswspace(0x00A0));
    KT_CHECK(iswspace(0x3000));
    KT_CHECK(!iswspace(0x2007));
    KT_CHECK(iswblank(0x1680));
    KT_CHECK(!iswblank(0x2028));
    KT_CHECK(iswcntrl(0x2029));
    KT_CHECK(iswgraph(0x4E9C));
    KT_CHECK(!iswgraph(0x3000));
    KT_CHECK(!iswalpha(WEOF));
    KT_CHECK(!iswprint(WEOF));
    KT_EQ_HEX(towlower(0x00C0), 0x00E0);
    KT_EQ_HEX(towlower(0x00D7), 0x00D7);
    KT_EQ_HEX(towlower(0x01F1), 0x01F3);
    KT_EQ_HEX(towlower(0x0251), 0x0251);
    /* The micro sign and the long s are lower-case letters already, yet towlower still maps them,
       to U+03BC and 's', as case folding does. */
    KT_EQ_HEX(towlower(0x00B5), 0x03BC);
    KT_EQ_HEX(towlower(0x017F), 's');
    KT_EQ_HEX(towlower(0x0130), 0x0130);
    KT_EQ_HEX(towupper(0x03AD), 0x0388);
    KT_EQ_HEX(towupper(0x00F7), 0x00F7);
    KT_EQ_HEX(towupper(0x00FF), 0x0178);
    KT_EQ_HEX(towupper(0x1F80), 0x1F88);
    KT_EQ_HEX(towupper(0x03F2), 0x03A3);
    KT_EQ_HEX(towupper(0x0345), 0x0345);
    KT_EQ_HEX(towupper(WEOF), WEOF);
    KT_CHECK(iswupper(0x0130) == 0); /* unmapped here */
    KT_CHECK(iswlower(0xE9));
    KT_CHECK(iswupper(0xC9));
    KT_CHECK(!iswlower(0x4E9C));
}

/* Under "C" only ASCII has classes and case: 0xE9 is neither alphabetic nor mapped, and its width
   is -1 because it does not print. */
KT_TEST(c_locale)
{
    KT_EQ_STR(setlocale(LC_CTYPE, "C"), "C");
    KT_EQ_INT(iswprint('\n'), 0);
    KT_EQ_INT(iswpunct('A'), 0);
    KT_EQ_INT(iswpunct('5'), 0);
    KT_CHECK(iswpunct('!'));
    KT_EQ_INT(iswalpha(0xE9), 0);
    KT_EQ_INT(iswprint(0x4E9C), 0);
    KT_EQ_HEX(towupper(0xE9), 0xE9);
    KT_EQ_HEX(towupper('q'), 'Q');
    KT_EQ_HEX(towlower('Q'), 'q');
    KT_CHECK(iswspace('\t'));
    KT_CHECK(iswblank('\t'));
    KT_CHECK(!iswblank('\n'));
    KT_CHECK(iswalpha('z'));
    KT_CHECK(!iswalpha(WEOF));
    KT_EQ_INT(wcwidth(0xE9), -1);
    /* The descriptors and widths tests expect Unicode answers for 0xE9 and 0x4E9C, so the locale
       must go back. */
    setlocale(LC_CTYPE, "C-UTF-8");
}

/* Wide characters hold the charset's own code here, but the case mappings answer in Unicode:
   0x889F under C-SJIS comes back as 0x4E9C. Kanji have no case, so towupper shows the bare
   conversion. */
KT_TEST(japanese)
{
    KT_EQ_STR(setlocale(LC_CTYPE, "C-JIS"), "C-JIS");
    KT_CHECK(iswalpha(0x41));
    KT_CHECK(iswalpha(0x3021));
    KT_CHECK(iswspace(0x20));
    KT_CHECK(iswspace(0x2121)); /* the ideographic space */
    KT_CHECK(!iswalpha(0x2F21)); /* an empty row */
    KT_EQ_HEX(towlower(0x2341), 0xFF41); /* full-width A, as Unicode */
    KT_EQ_STR(setlocale(LC_CTYPE, "C-SJIS"), "C-SJIS");
    KT_CHECK(iswalpha(0x889F));
    KT_EQ_HEX(towupper(0x889F), 0x4E9C);
    KT_EQ_STR(setlocale(LC_CTYPE, "C-EUCJP"), "C-EUCJP");
    KT_EQ_HEX(towupper(0xB1A1), 0x9662);
    KT_EQ_HEX(towupper(0xD0A1), 0x5F0C);
    KT_EQ_HEX(towupper(0xF4A6), 0x7199);
    KT_EQ_HEX(towupper(0xA4A2), 0x3042);
    /* Less 0x8080 this is JIS 0x4F54, a cell without a character, so the result is WEOF and not
       the argument. */
    KT_EQ_HEX(towupper(0xCFD4), WEOF);
    setlocale(LC_CTYPE, "C-UTF-8");
}

/* A descriptor is the name's place in this alphabetical list plus one, which leaves 0 for unknown
   names and makes 13 the first number out of range. names and tests must keep the same order. */
KT_TEST(descriptors)
{
    static const char *const names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                        "lower", "print", "punct", "space", "upper", "xdigit"};
    static const unsigned int sample[] = {'a', 'Z', '5', ' ', '\t', '!', 0x7F, 0xE9, 0x3000, 'f'};
    int (*const tests[])(wint_t) = {iswalnum, iswalpha, iswblank, iswcntrl, iswdigit, iswgraph,
                                    iswlower, iswprint, iswpunct, iswspace, iswupper, iswxdigit};
    KT_FOR_CASES(i, names) {
        wctype_t d = wctype(names[i]);
        KT_EQ_INT(d, (int)i + 1);
        for (unsigned k = 0; k < KT_COUNT(sample); k++)
            KT_EQ_INT(iswctype(sample[k], d) != 0, tests[i](sample[k]) != 0);
    }
    errno = 0;
    KT_EQ_INT(wctype("Alpha"), 0);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(iswctype('a', 0), 0);
    KT_EQ_INT(iswctype('a', 13), 0);
    KT_EQ_INT(wctrans("tolower"), 1);
    KT_EQ_INT(wctrans("toupper"), 2);
    errno = 0;
    KT_EQ_INT(wctrans("totitle"), 0);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_HEX(towctrans('a', 2), 'A');
    KT_EQ_HEX(towctrans(0xC9, 1), 0xE9);
    errno = 0;
    /* An unknown mapping number returns the character unchanged, so only errno tells the failure. */
    KT_EQ_HEX(towctrans('a', 3), 'a');
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(iswdigit(0x0661), 0);
    KT_CHECK(iswxdigit('F') && iswxdigit('f') && !iswxdigit('g') && !iswxdigit('G'));
    KT_CHECK(iswalnum(0x0661));
}

/* Every printing character tried here is one column wide, the kanji and the combining accent
   included. wcswidth stops at the count or the terminator, and one character without a width makes
   the whole result -1. */
KT_TEST(widths)
{
    KT_EQ_INT(wcwidth(0), 0);
    KT_EQ_INT(wcwidth(0x0301), 1);
    KT_EQ_INT(wcwidth(0xD800), -1);
    KT_EQ_INT(wcwidth('\n'), 0);
    KT_EQ_INT(wcwidth(0x4E9C), 1);
    KT_EQ_INT(wcswidth(L"ab", 5), 2);
    KT_EQ_INT(wcswidth(L"abc", 2), 2);
    KT_EQ_INT(wcswidth(NULL, 3), 0);
    KT_EQ_INT(wcswidth(L"ab", 0), 0);
    static const wchar_t bad[] = {'a', 0x0378, 0};
    KT_EQ_INT(wcswidth(bad, 3), -1);
    /* The count ends before the unassigned U+0378, so it is not looked at. */
    KT_EQ_INT(wcswidth(bad, 1), 1);
}

KT_MAIN(unicode_table, unicode_cases, c_locale, japanese, descriptors, widths)
