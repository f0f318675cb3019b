/* Multibyte conversion: the UTF-8, Shift-JIS, EUC-JP and JIS decoders and
 * encoders, the restartable and ISO C families with their states, the
 * string conversions and their buffer limits, and UTF-16/UTF-32. */
#include <errno.h>
#include <stdio.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <wchar.h>

#include "kelto_test.h"
#include "multibyte_ref.h"
#include "utf8_walk.h"

#include <wctype.h>

/* One mbrtowc call on the bytes as a whole, from the initial state. */
struct utf8_case {
    const char *bytes;
    int n;
    long result;
    unsigned int value;
};

static const struct utf8_case utf8_cases[] = {
    {"\x41", 1, 1, 0x41},
    {"", 1, 0, 0},
    {"\xC3\xA9", 2, 2, 0xE9},
    {"\xDF\xBF", 2, 2, 0x7FF},
    {"\xE0\xA0\x80", 3, 3, 0x800},
    {"\xEF\xBF\xBF", 3, 3, 0xFFFF},
    {"\xF0\x90\x80\x80", 4, 4, 0x10000},
    {"\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
    /* Beyond U+10FFFF the five- and six-byte forms are this system's own. */
    {"\xF4\x90\x80\x80", 4, 4, 0x110000},
    {"\xF7\xBF\xBF\xBF", 4, 4, 0x1FFFFF},
    {"\xF8\x88\x80\x80\x80", 5, 5, 0x200000},
    {"\xFB\xBF\xBF\xBF\xBF", 5, 5, 0x3FFFFFF},
    {"\xFC\x84\x80\x80\x80\x80", 6, 6, 0x4000000},
    {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 6, 0x7FFFFFFF},
    /* Overlong forms. */
    {"\xC0\x80", 2, -1, 0},
    {"\xC1\xBF", 2, -1, 0},
    {"\xE0\x9F\xBF", 3, -1, 0},
    {"\xF0\x8F\xBF\xBF", 4, -1, 0},
    {"\xF8\x87\xBF\xBF\xBF", 5, -1, 0},
    {"\xFC\x83\xBF\xBF\xBF\xBF", 6, -1, 0},
    /* Surrogates. */
    {"\xED\xA0\x80", 3, -1, 0},
    {"\xED\xBF\xBF", 3, -1, 0},
    {"\xED\x9F\xBF", 3, 3, 0xD7FF},
    /* Bad first and following bytes. */
    {"\x80", 1, -1, 0},
    {"\xBF", 1, -1, 0},
    {"\xFE", 1, -1, 0},
    {"\xFF", 1, -1, 0},
    {"\xC3\x41", 2, -1, 0},
    {"\xE2\x82\xC0", 3, -1, 0},
    {"\xFD\xBF\xBF\xBF\xBF\x7F", 6, -1, 0},
    /* Truncated. */
    {"\xC3", 1, -2, 0},
    {"\xE2\x82", 2, -2, 0},
    {"\xF0\x9F\x98", 3, -2, 0},
    /* A six-byte character with five bytes at hand does not fit the state. */
    {"\xFD\xBF\xBF\xBF\xBF", 5, -1, 0},
};

KT_TEST(utf8_decoding)
{
    KT_FOR_CASES(i, utf8_cases) {
        mbstate_t st;
        memset(&st, 0, sizeof st);
        wchar_t wc = 0x5A5A;
        errno = 0;
        long r = (long)mbrtowc(&wc, utf8_cases[i].bytes, utf8_cases[i].n, &st);
        KT_EQ_INT(r, utf8_cases[i].result);
        if (r >= 0) KT_EQ_HEX(wc, utf8_cases[i].value);
        KT_EQ_INT(errno, r == -1 ? EILSEQ : 0);
        if (r != -2) KT_CHECK(mbsinit(&st));
    }
}

/* Every two- and three-byte sequence and a spread of four-byte ones,
   against a strict decoder's results (see gen_multibyte_ref.py). */
KT_TEST(utf8_exhaustive)
{
    unsigned int two, three, four;
    utf8_walk(&two, &three, &four);
    KT_EQ_HEX(two, UTF8_TWO_DIGEST);
    KT_EQ_HEX(three, UTF8_THREE_DIGEST);
    KT_EQ_HEX(four, UTF8_FOUR_DIGEST);
}

/* Every code point encodes and decodes back; the lengths are the
   boundaries of the forms. */
KT_TEST(utf8_round_trip)
{
    unsigned long bad = 0, surrogates = 0;
    static const unsigned int bounds[] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF};
    char buf[8];
    for (unsigned int c = 1; c <= 0x10FFFF + 0x1000; c++) {
        mbstate_t st;
        memset(&st, 0, sizeof st);
        size_t n = wcrtomb(buf, (wchar_t)c, &st);
        if (c >= 0xD800 && c <= 0xDFFF) {
            surrogates += n == (size_t)-1;
            continue;
        }
        wchar_t wc = 0;
        int want = c <= 0x7F ? 1 : c <= 0x7FF ? 2 : c <= 0xFFFF ? 3 : 4;
        if (n != (size_t)want || mbrtowc(&wc, buf, n, &st) != n || wc != (wchar_t)c) bad++;
    }
    KT_EQ_INT(bad, 0);
    KT_EQ_INT(surrogates, 0x800);
    for (int i = 0; i < 5; i++) {
        KT_EQ_INT(wcrtomb(buf, (wchar_t)bounds[i], NULL), i + 1);
        KT_EQ_INT(wcrtomb(buf, (wchar_t)bounds[i] + 1, NULL), i + 2);
    }
    KT_EQ_INT(wcrtomb(buf, 0x7FFFFFFF, NULL), 6);
    KT_EQ_MEM(buf, "\xFD\xBF\xBF\xBF\xBF\xBF", 6);
    errno = 0;
    KT_EQ_INT((long)wcrtomb(buf, (wchar_t)0xD800, NULL), -1);
    KT_EQ_INT(errno, EILSEQ);
    /* A negative wide value is no character. */
    errno = 0;
    memset(buf, 0x55, sizeof buf);
    KT_EQ_INT((long)wcrtomb(buf, (wchar_t)-1, NULL), -1);
    KT_EQ_INT(errno, EILSEQ);
    KT_EQ_INT((long)wcrtomb(buf, (wchar_t)0x80000000u, NULL), -1);
    KT_EQ_INT((unsigned char)buf[0], 0x55);
    KT_EQ_INT(wctomb(buf, (wchar_t)-5), -1);
}

/* A character split over calls continues in the state. */
KT_TEST(utf8_across_calls)
{
    static const char *const texts[] = {"\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3\xA9"};
    static const unsigned int values[] = {0x20AC, 0x1F600, 0xE9};
    KT_FOR_CASES(i, texts) {
        mbstate_t st;
        memset(&st, 0, sizeof st);
        const char *p = texts[i];
        size_t len = strlen(p);
        wchar_t wc = 0;
        for (size_t k = 0; k + 1 < len; k++) {
            KT_EQ_INT((long)mbrtowc(&wc, p + k, 1, &st), -2);
            KT_CHECK(!mbsinit(&st));
        }
        KT_EQ_INT(mbrtowc(&wc, p + len - 1, 1, &st), 1);
        KT_EQ_HEX(wc, values[i]);
        KT_CHECK(mbsinit(&st));
    }
    /* Two bytes saved, then the rest in one call: only this call's bytes
       count. */
    mbstate_t st;
    memset(&st, 0, sizeof st);
    wchar_t wc;
    KT_EQ_INT((long)mbrtowc(&wc, "\xF0\x9F", 2, &st), -2);
    KT_EQ_INT(mbrtowc(&wc, "\x98\x80Z", 3, &st), 2);
    KT_EQ_HEX(wc, 0x1F600);
    /* A bad continuation after saved bytes: EILSEQ and the state reset. */
    KT_EQ_INT((long)mbrtowc(&wc, "\xE2", 1, &st), -2);
    errno = 0;
    KT_EQ_INT((long)mbrtowc(&wc, "A", 1, &st), -1);
    KT_EQ_INT(errno, EILSEQ);
    KT_CHECK(mbsinit(&st));
    /* The program's own state of mbrtowc, and s NULL. */
    KT_EQ_INT((long)mbrtowc(&wc, "\xC3", 1, NULL), -2);
    KT_EQ_INT(mbrtowc(&wc, "\xA9", 1, NULL), 1);
    KT_EQ_HEX(wc, 0xE9);
    KT_EQ_INT(mbrtowc(NULL, NULL, 0, NULL), 0);
    KT_EQ_INT(mbrlen("\xE2\x82\xAC", 3, NULL), 3);
    KT_EQ_INT((long)mbrlen("\xE2\x82", 2, NULL), -2);
    KT_EQ_INT(mbrlen("\xAC", 1, NULL), 1);
    KT_CHECK(mbsinit(NULL));
}

KT_TEST(iso_c_family)
{
    wchar_t wc = 0;
    KT_EQ_INT(mbtowc(&wc, "\xC3\xA9", 2), 2);
    KT_EQ_HEX(wc, 0xE9);
    KT_EQ_INT(mbtowc(&wc, "\xC3", 1), -1); /* incomplete is an error here */
    KT_EQ_INT(mbtowc(&wc, "\xA9", 1), -1); /* and left nothing behind */
    KT_EQ_INT(mbtowc(NULL, NULL, 0), 0);
    KT_EQ_INT(mblen("\xE2\x82\xAC", 3), 3);
    KT_EQ_INT(mblen("", 1), 0);
    char buf[8];
    KT_EQ_INT(wctomb(buf, 0x20AC), 3);
    KT_EQ_MEM(buf, "\xE2\x82\xAC", 3);
    KT_EQ_INT(wctomb(NULL, 0x41), 0);
    KT_EQ_INT(btowc(0), 0);
    KT_EQ_INT(btowc(EOF), WEOF);
    KT_EQ_INT(btowc('A'), 'A');
    KT_EQ_INT(btowc(0xC3), WEOF);
    KT_EQ_INT(mbtowc(&wc, "\xA9", 1), -1); /* btowc kept no lead byte */
    KT_EQ_INT(wctob(0x41), 0x41);
    KT_EQ_INT(wctob(0xE9), EOF);
    KT_EQ_INT(wctob(WEOF), EOF);
    mbstate_t st;
    memset(&st, 0, sizeof st);
    KT_EQ_INT(_mbtowc_r(&wc, "\xE2\x82", 2, &st), -2);
    KT_EQ_INT(_mbtowc_r(&wc, "\xAC", 1, &st), 1);
    KT_EQ_HEX(wc, 0x20AC);
    KT_EQ_INT(_wctomb_r(buf, 0xE9, &st), 2);
    /* The same ends under "C": EOF and WEOF map to each other, every byte
       to its own value. */
    KT_CHECK(setlocale(LC_CTYPE, "C") != NULL);
    KT_EQ_INT(btowc(EOF), WEOF);
    KT_EQ_INT(wctob(WEOF), EOF);
    KT_EQ_INT(btowc(0xE9), 0xE9);
    KT_EQ_INT(wctob(0xE9), 0xE9);
    KT_EQ_INT(btowc(0), 0);
    KT_CHECK(setlocale(LC_CTYPE, "C-UTF-8") != NULL);
}

/* mbstowcs and wcstombs decode and encode multibyte text under C-UTF-8,
   and never write past their buffers or part of a character. */
KT_TEST(string_conversions)
{
    wchar_t w[8];
    KT_EQ_INT(mbstowcs(w, "a\xC3\xA9", 8), 2);
    KT_EQ_HEX(w[1], 0xE9);
    KT_EQ_INT(w[2], 0);
    KT_EQ_INT(mbstowcs(NULL, "a\xC3\xA9\xE2\x82\xAC", 0), 3);
    KT_EQ_INT((long)mbstowcs(w, "a\xC3", 8), -1);
    KT_EQ_INT((long)mbstowcs(w, "a\xFF", 8), -1);
    wmemset(w, 0x5A, 8);
    KT_EQ_INT(mbstowcs(w, "abc", 2), 2);
    KT_EQ_INT(w[2], 0x5A);
    KT_EQ_INT(mbstowcs(w, "abc", 0), 0);

    static const wchar_t text[] = {'a', 0xE9, 0x20AC, 0};
    char b[16];
    KT_EQ_INT(wcstombs(NULL, text, 0), 6);
    memset(b, 0x55, sizeof b);
    KT_EQ_INT(wcstombs(b, text, 16), 6);
    KT_EQ_STR(b, "a\xC3\xA9\xE2\x82\xAC");
    /* Room for 'a', the two bytes of U+00E9 and one byte: the euro sign is
       not begun. */
    memset(b, 0x55, sizeof b);
    KT_EQ_INT(wcstombs(b, text, 4), 3);
    KT_EQ_MEM(b, "a\xC3\xA9\x55", 4);
    memset(b, 0x55, sizeof b);
    KT_EQ_INT(wcstombs(b, text, 6), 6); /* full: no terminator written */
    KT_EQ_INT((unsigned char)b[6], 0x55);
    static const wchar_t bad[] = {'a', 0xD800, 0};
    KT_EQ_INT((long)wcstombs(b, bad, 16), -1);
    KT_EQ_INT((long)wcstombs(NULL, bad, 0), -1);
}

KT_TEST(restartable_strings)
{
    wchar_t w[8];
    const char *src = "a\xC3\xA9";
    KT_EQ_INT(mbsrtowcs(w, &src, 8, NULL), 2);
    KT_EQ_PTR(src, NULL);
    KT_EQ_HEX(w[1], 0xE9);
    src = "ab";
    KT_EQ_INT(mbsrtowcs(w, &src, 1, NULL), 1);
    KT_EQ_STR(src, "b");
    const char *bad = "a\xF4\x90\x80\x80";
    src = bad;
    errno = 0;
    KT_EQ_INT((long)mbsrtowcs(w, &src, 8, NULL), -1);
    KT_EQ_INT(errno, EILSEQ);
    KT_EQ_PTR(src, bad + 1);
    src = "\xF4\x8F\xBF\xBF";
    KT_EQ_INT(mbsrtowcs(w, &src, 8, NULL), 1);
    KT_EQ_HEX(w[0], 0x10FFFF);
    src = "xyz\xE2\x82\xAC";
    KT_EQ_INT(mbsrtowcs(NULL, &src, 0, NULL), 4);
    KT_CHECK(src != NULL);

    /* mbsnrtowcs reads at most nms bytes and leaves a cut character. */
    const char *euro = "a\xE2\x82\xAC" "b";
    src = euro;
    mbstate_t st;
    memset(&st, 0, sizeof st);
    wmemset(w, 0x5A, 8);
    KT_EQ_INT(mbsnrtowcs(w, &src, 3, 8, &st), 1);
    KT_EQ_PTR(src, euro + 1);
    KT_EQ_INT(w[1], 0x5A);
    KT_EQ_INT(mbsnrtowcs(w, &src, 4, 8, &st), 2);
    KT_EQ_PTR(src, euro + 5);
    KT_EQ_HEX(w[0], 0x20AC);
    KT_EQ_INT(mbsnrtowcs(w, &src, 9, 8, &st), 0);
    KT_EQ_PTR(src, NULL);
    /* Counting without a destination is not capped. */
    static char longtext[1001];
    memset(longtext, 'q', 1000);
    src = longtext;
    KT_EQ_INT(mbsnrtowcs(NULL, &src, 2000, 0, NULL), 1000);
    KT_EQ_INT(mbsrtowcs(NULL, &src, 0, NULL), 1000);

    /* wcsrtombs / wcsnrtombs stop before a character that does not fit. */
    static const wchar_t text[] = {'a', 0xE9, 0x20AC, 0};
    const wchar_t *ws = text;
    char b[16];
    memset(b, 0x55, sizeof b);
    KT_EQ_INT(wcsrtombs(b, &ws, 5, NULL), 3);
    KT_EQ_PTR(ws, text + 2);
    KT_EQ_INT((unsigned char)b[3], 0x55);
    KT_EQ_INT(wcsrtombs(b, &ws, 16, NULL), 3);
    KT_EQ_PTR(ws, NULL);
    KT_EQ_STR(b, "\xE2\x82\xAC");
    ws = text;
    KT_EQ_INT(wcsnrtombs(NULL, &ws, 2, 0, NULL), 3);
    KT_EQ_PTR(ws, text);
    KT_EQ_INT(wcsrtombs(NULL, &ws, 0, NULL), 6);
    static const wchar_t bad_w[] = {'a', 0xDC00, 0};
    ws = bad_w;
    errno = 0;
    KT_EQ_INT((long)wcsrtombs(b, &ws, 16, NULL), -1);
    KT_EQ_INT(errno, EILSEQ);
    KT_EQ_PTR(ws, bad_w + 1);
}

KT_TEST(utf16_and_utf32)
{
    mbstate_t st;
    memset(&st, 0, sizeof st);
    char16_t u = 0;
    KT_EQ_INT(mbrtoc16(&u, "\xF0\x9F\x98\x80", 4, &st), 4);
    KT_EQ_HEX(u, 0xD83D);
    KT_EQ_INT((long)mbrtoc16(&u, "", 1, &st), -3);
    KT_EQ_HEX(u, 0xDE00);
    KT_CHECK(mbsinit(&st));
    /* A partial UTF-8 character is no pending surrogate. */
    KT_EQ_INT((long)mbrtoc16(&u, "\xE2\x82", 2, &st), -2);
    KT_EQ_INT(mbrtoc16(&u, "\xAC", 1, &st), 1);
    KT_EQ_HEX(u, 0x20AC);
    /* Beyond U+10FFFF there is no UTF-16 form. */
    errno = 0;
    KT_EQ_INT((long)mbrtoc16(&u, "\xF4\x90\x80\x80", 4, &st), -1);
    KT_EQ_INT(errno, EILSEQ);

    char b[8];
    memset(&st, 0, sizeof st);
    KT_EQ_INT(c16rtomb(b, 0xD83D, &st), 0);
    KT_EQ_INT(c16rtomb(b, 0xDE00, &st), 4);
    KT_EQ_MEM(b, "\xF0\x9F\x98\x80", 4);
    errno = 0;
    KT_EQ_INT((long)c16rtomb(b, 0xDE00, &st), -1);
    KT_EQ_INT(errno, EILSEQ);
    KT_EQ_INT(c16rtomb(b, 0xD83D, &st), 0);
    KT_EQ_INT((long)c16rtomb(b, 0x41, &st), -1); /* high then no low */
    KT_EQ_INT(c16rtomb(b, 0x41, &st), 1);

    char32_t c = 0;
    KT_EQ_INT(mbrtoc32(&c, "\xF0\x9F\x98\x80", 4, NULL), 4);
    KT_EQ_HEX(c, 0x1F600);
    KT_EQ_INT(c32rtomb(b, 0x1F600, NULL), 4);
    KT_EQ_MEM(b, "\xF0\x9F\x98\x80", 4);
    KT_EQ_INT(mbrtoc32(NULL, NULL, 0, NULL), 0);
}

/* Shift-JIS and EUC-JP: the codes of every lead and trail byte pair, and
   their Unicode values against the codecs (see gen_multibyte_ref.py). */
KT_TEST(japanese_double_byte)
{
    KT_EQ_STR(setlocale(LC_CTYPE, "C-SJIS"), "C-SJIS");
    unsigned int sjis = 0x811C9DC5u, euc = 0x811C9DC5u;
    unsigned long wrong = 0;
    char b[4];
    for (int lead = 0; lead < 256; lead++) {
        for (int trail = 0x40; trail <= 0xFC; trail++) {
            int is_lead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
            if (!is_lead || trail == 0x7F) continue;
            b[0] = (char)lead, b[1] = (char)trail;
            wchar_t wc = 0;
            if (mbrtowc(&wc, b, 2, NULL) != 2 || wc != (lead << 8 | trail)) wrong++;
            char o[8];
            if (wcrtomb(o, wc, NULL) != 2 || memcmp(o, b, 2) != 0) wrong++;
            sjis = fnv_word(sjis, (unsigned)towlower(wc));
        }
    }
    KT_EQ_INT(wrong, 0);
    KT_EQ_HEX(sjis, SJIS_UNICODE_DIGEST);
    wchar_t wc;
    KT_EQ_INT(mbrtowc(&wc, "\x82\xA0", 2, NULL), 2);
    KT_EQ_HEX(wc, 0x82A0);
    KT_EQ_INT(mbrtowc(&wc, "\xA1", 1, NULL), 1);
    KT_EQ_HEX(wc, 0xA1);
    KT_EQ_INT((long)mbrtowc(&wc, "\x82", 1, NULL), -2);
    KT_EQ_INT(mbrtowc(&wc, "\xA0", 1, NULL), 1);
    KT_EQ_HEX(wc, 0x82A0);
    KT_EQ_INT((long)mbrtowc(&wc, "\x82\x7F", 2, NULL), -1);
    KT_EQ_INT((long)wcrtomb(b, 0x8220, NULL), -1);
    KT_EQ_INT((long)wcrtomb(b, 0xA0A1, NULL), -1);
    KT_EQ_INT(wcrtomb(b, 0x41, NULL), 1);

    KT_EQ_STR(setlocale(LC_CTYPE, "C-EUCJP"), "C-EUCJP");
    for (int lead = 0xA1; lead <= 0xFE; lead++)
        for (int trail = 0xA1; trail <= 0xFE; trail++) {
            b[0] = (char)lead, b[1] = (char)trail;
            wchar_t w2 = 0;
            if (mbrtowc(&w2, b, 2, NULL) != 2 || w2 != (lead << 8 | trail)) wrong++;
            euc = fnv_word(euc, (unsigned)towlower(w2));
        }
    KT_EQ_INT(wrong, 0);
    KT_EQ_HEX(euc, EUCJP_UNICODE_DIGEST);
    KT_EQ_INT(mbrtowc(&wc, "\x8E", 1, NULL), 1); /* a single byte here */
    KT_EQ_INT((long)mbrtowc(&wc, "\xB0\xA0", 2, NULL), -1);
    KT_EQ_HEX(towupper(0xB0A1), 0x4E9C);
    KT_EQ_HEX(towupper(0xA9A1), WEOF);
    setlocale(LC_CTYPE, "C-UTF-8");
}

KT_TEST(jis_shift_states)
{
    KT_EQ_STR(setlocale(LC_CTYPE, "C-JIS"), "C-JIS");
    mbstate_t st;
    memset(&st, 0, sizeof st);
    char b[32];
    KT_EQ_INT(wcrtomb(b, 0x2422, &st), 5);
    KT_EQ_INT(wcrtomb(b + 5, 0x41, &st), 4);
    KT_EQ_MEM(b, "\x1B\x24\x42\x24\x22\x1B\x28\x42\x41", 9);
    KT_EQ_INT((long)wcrtomb(b, 0x2480, &st), -1);
    memset(&st, 0, sizeof st);
    wchar_t wc = 0;
    KT_EQ_INT(mbrtowc(&wc, b, 9, &st), 5);
    KT_EQ_HEX(wc, 0x2422);
    KT_EQ_INT(mbrtowc(&wc, b + 5, 4, &st), 4);
    KT_EQ_HEX(wc, 0x41);
    /* Byte by byte across calls. */
    memset(&st, 0, sizeof st);
    static const char seq[] = "\x1B\x24\x40\x30\x21\x30\x22";
    int got = 0;
    for (int i = 0; i < 7; i++) {
        size_t r = mbrtowc(&wc, seq + i, 1, &st);
        if (r == 1) {
            KT_EQ_HEX(wc, got == 0 ? 0x3021 : 0x3022);
            got++;
        } else {
            KT_EQ_INT((long)r, -2);
        }
    }
    KT_EQ_INT(got, 2);
    /* The NUL byte in the middle of a two-byte code is an error. */
    errno = 0;
    KT_EQ_INT((long)mbrtowc(&wc, "\x30", 1, &st), -2);
    KT_EQ_INT((long)mbrtowc(&wc, "", 1, &st), -1);
    KT_EQ_INT(errno, EILSEQ);
    /* An ESC that starts no escape sequence is an encoding error, whether
       the text comes whole or byte by byte; the escapes work in either
       shift state. */
    static const struct {
        const char *bytes;
        int n;
    } stray[] = {{"\x1B" "AB", 3}, {"\x1B$A", 3}, {"\x1B(A", 3}, {"\x1B\x1B", 2},
                 {"\x1B$B\x30\x21\x1B$A", 8}, {"\x1B$B\x1B" "A", 5}};
    KT_FOR_CASES(i, stray) {
        memset(&st, 0, sizeof st);
        const char *p = stray[i].bytes;
        size_t r = 0;
        int left = stray[i].n;
        while (left > 0 && (r = mbrtowc(&wc, p, (size_t)left, &st)) != (size_t)-1 && r != (size_t)-2)
            p += r, left -= (int)r;
        KT_EQ_INT((long)r, -1);
        memset(&st, 0, sizeof st);
        for (int k = 0; k < stray[i].n && (r = mbrtowc(&wc, stray[i].bytes + k, 1, &st)) != (size_t)-1; k++) {}
        KT_EQ_INT((long)r, -1);
        KT_EQ_INT(errno, EILSEQ);
    }
    wchar_t w3[4];
    KT_EQ_INT((long)mbstowcs(w3, "\x1B" "ab", 4), -1);
    /* ESC ( B in ASCII and ESC $ B in JIS are redundant switches. */
    KT_EQ_INT(mbstowcs(w3, "\x1B(Ba\x1B$B\x30\x21\x1B$B\x30\x22\x1B(B", 4), 3);
    KT_EQ_HEX(w3[0], 'a');
    KT_EQ_HEX(w3[1], 0x3021);
    KT_EQ_HEX(w3[2], 0x3022);
    /* The same text byte by byte gives the same characters: the state
       reached inside an escape carries over between calls. */
    static const char mixed[] = "x\x1B$B\x30\x21\x1B(Jy\x1B(Bz";
    wchar_t whole[8], single[8];
    int nw = 0, ns = 0;
    memset(&st, 0, sizeof st);
    for (size_t at = 0, r; at < sizeof mixed - 1 && nw < 8; at += r) {
        r = mbrtowc(&whole[nw], mixed + at, sizeof mixed - 1 - at, &st);
        if (r == (size_t)-1 || r == (size_t)-2) break;
        nw++;
    }
    memset(&st, 0, sizeof st);
    for (size_t at = 0; at < sizeof mixed - 1 && ns < 8; at++) {
        size_t r = mbrtowc(&single[ns], mixed + at, 1, &st);
        if (r == 1) ns++;
        else KT_EQ_INT((long)r, -2);
    }
    KT_EQ_INT(nw, 4);
    KT_EQ_INT(ns, 4);
    KT_EQ_MEM(whole, single, sizeof(wchar_t) * 4);
    KT_EQ_HEX(whole[1], 0x3021);
    KT_EQ_HEX(whole[2], 'y');
    /* mbsnrtowcs cut inside an escape keeps the shift state it began in. */
    memset(&st, 0, sizeof st);
    const char *src = mixed;
    KT_EQ_INT(mbsnrtowcs(w3, &src, 5, 4, &st), 1);
    KT_EQ_PTR(src, mixed + 1);
    KT_EQ_INT(mbsnrtowcs(w3, &src, 6, 4, &st), 1);
    KT_EQ_HEX(w3[0], 0x3021);
    KT_EQ_PTR(src, mixed + 6);
    KT_EQ_INT(mbsnrtowcs(w3, &src, 3, 4, &st), 0);
    KT_EQ_INT(mbsnrtowcs(w3, &src, 4, 4, &st), 1);
    KT_EQ_HEX(w3[0], 'y');
    /* State dependence: mbtowc with NULL says so and resets. */
    KT_EQ_INT(mbtowc(NULL, NULL, 0), 1);
    static const wchar_t text[] = {0x3021, 'a', 0};
    KT_EQ_INT(wcstombs(b, text, 32), 9);
    KT_EQ_MEM(b, "\x1B\x24\x42\x30\x21\x1B\x28\x42" "a", 10);
    wchar_t w[4];
    KT_EQ_INT(mbstowcs(w, "\x1B\x24\x42\x30\x21\x1B\x28\x42" "a", 4), 2);
    KT_EQ_HEX(w[0], 0x3021);
    KT_EQ_HEX(w[1], 'a');
    setlocale(LC_CTYPE, "C-UTF-8");
}

/* Under the C locale every byte is a character of its own. */
KT_TEST(single_byte)
{
    KT_EQ_STR(setlocale(LC_CTYPE, "C"), "C");
    wchar_t wc;
    for (int c = 1; c < 256; c++) {
        char b = (char)c;
        if (mbrtowc(&wc, &b, 1, NULL) != 1 || wc != c) KT_EQ_INT(c, -1);
    }
    char b[4];
    KT_EQ_INT(wcrtomb(b, 0xE9, NULL), 1);
    KT_EQ_INT((unsigned char)b[0], 0xE9);
    /* A wide character above 255 is no byte: refused, not cut. */
    KT_EQ_INT(wctob(0x141), EOF);
    KT_EQ_INT(wctob(0xFF), 0xFF);
    KT_EQ_INT(btowc(0xE9), 0xE9);
    const char *src = "\xE9\xFF";
    wchar_t w[4];
    KT_EQ_INT(mbsrtowcs(w, &src, 4, NULL), 2);
    KT_EQ_HEX(w[1], 0xFF);
    setlocale(LC_CTYPE, "C-UTF-8");
}

/* A wide character the charset cannot hold is refused with nothing
   written: under "C" U+202E is no '.', U+0100 no NUL; the Japanese charsets
   hold 16-bit codes and no lone lead byte. */
KT_TEST(unheld_characters_are_refused)
{
    static const wchar_t path[] = {0x202E, 0x202E, 0x202F, 'e', 't', 'c', 0x202F, 'p',
                                   'a',    's',    's',    'w', 'd', 0};
    static const struct {
        const char *locale;
        unsigned int wc;
    } refused[] = {
        {"C", 0x100},      {"C", 0x202E},     {"C", 0x10041},    {"C", 0x7FFFFFFF},
        {"C-SJIS", 0x110000}, {"C-SJIS", 0x10000}, {"C-SJIS", 0x1008140}, {"C-SJIS", 0x81},
        {"C-SJIS", 0xEF},  {"C-EUCJP", 0x110000}, {"C-EUCJP", 0x1B0A1}, {"C-EUCJP", 0xA1},
        {"C-EUCJP", 0xFE}, {"C-JIS", 0x110000}, {"C-JIS", 0x12422}, {"C-JIS", 0x1B},
    };
    KT_FOR_CASES(i, refused) {
        KT_CHECK(setlocale(LC_CTYPE, refused[i].locale) != NULL);
        char b[8];
        memset(b, 0x5A, sizeof b);
        mbstate_t st;
        memset(&st, 0, sizeof st);
        KT_FAILS(wcrtomb(b, (wchar_t)refused[i].wc, &st), -1, EILSEQ);
        KT_EQ_INT(wctomb(b, (wchar_t)refused[i].wc), -1);
        KT_EQ_INT(wctob(refused[i].wc), EOF);
        wchar_t text[] = {'a', (wchar_t)refused[i].wc, 'b', 0};
        KT_EQ_INT((long)wcstombs(b, text, sizeof b), -1);
        KT_EQ_INT((long)wcstombs(NULL, text, 0), -1);
        const wchar_t *src = text;
        KT_FAILS(wcsrtombs(b, &src, sizeof b, &st), -1, EILSEQ);
        KT_EQ_INT((unsigned char)b[1], 0x5A);
        KT_EQ_INT((unsigned char)b[2], 0x5A);
    }
    KT_EQ_STR(setlocale(LC_CTYPE, "C"), "C");
    char out[32];
    memset(out, 0, sizeof out);
    KT_EQ_INT((long)wcstombs(out, path, sizeof out), -1);
    KT_CHECK(strstr(out, "etc") == NULL || out[0] != '.');
    KT_EQ_INT((long)wcstombs(NULL, path, 0), -1);
    /* What the charsets hold still converts. */
    KT_EQ_INT(wcrtomb(out, 0xFF, NULL), 1);
    KT_EQ_INT((unsigned char)out[0], 0xFF);
    setlocale(LC_CTYPE, "C-SJIS");
    KT_EQ_INT(wcrtomb(out, 0xA0, NULL), 1);
    KT_EQ_INT(wcrtomb(out, 0xF0, NULL), 1);
    setlocale(LC_CTYPE, "C-EUCJP");
    KT_EQ_INT(wcrtomb(out, 0x8E, NULL), 1);
    KT_EQ_INT(wcrtomb(out, 0xA1A1, NULL), 2);
    setlocale(LC_CTYPE, "C-UTF-8");
}

KT_MAIN(utf8_decoding, utf8_exhaustive, utf8_round_trip, utf8_across_calls, iso_c_family,
        string_conversions, restartable_strings, utf16_and_utf32, japanese_double_byte,
        jis_shift_states, single_byte, unheld_characters_are_refused)
