/* swprintf and swscanf: bounds and terminators, the character and string
 * conversions with widths and precisions counted in wide characters,
 * narrow text decoded in C-UTF-8, numbers, positions, allocated targets,
 * scansets beyond ASCII and the failures of both. */
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "kelto_test.h"

#define WEQ(got, want) KT_CHECK(wcscmp((got), (want)) == 0)

KT_TEST(bounds)
{
    wchar_t buf[8];
    KT_EQ_INT(swprintf(buf, 8, L"%d", 42), 2);
    WEQ(buf, L"42");
    KT_EQ_INT(swprintf(buf, 3, L"abc"), -1);
    WEQ(buf, L"ab");
    KT_EQ_INT(swprintf(buf, 4, L"abc"), 3);
    WEQ(buf, L"abc");
    KT_EQ_INT(swprintf(buf, 1, L"%s", ""), 0);
    KT_EQ_INT(swprintf(buf, 0, L"x"), -1);
    errno = 0;
    KT_EQ_INT(swprintf(NULL, 4, L"x"), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(swprintf(buf, 8, L"%y"), -1);
    KT_EQ_INT(errno, EINVAL);
}

struct pcase {
    const wchar_t *fmt;
    int kind; /* 0 int, 1 double, 2 narrow string, 3 wide string, 4 int as character */
    long long i;
    double d;
    const void *p;
    const wchar_t *want;
};

static const struct pcase print_cases[] = {
    {L"%5.2f", 1, 0, 3.14159, 0, L" 3.14"},
    {L"%-3ls|", 3, 0, 0, L"x", L"x  |"},
    {L"%3c", 4, 'y', 0, 0, L"  y"},
    {L"%5lc", 4, 0xE9, 0, 0, L"    \xE9"},
    {L"%-4lc|", 4, 0x3B1, 0, 0, L"\x3B1   |"},
    {L"%s", 2, 0, 0, "\xC3\xA9", L"\xE9"},
    {L"%.2s|", 2, 0, 0, "\xC3\xA9\xE2\x82\xAC\x61", L"\xE9\x20AC|"},
    {L"%4s|", 2, 0, 0, "\xE2\x82\xAC", L"   \x20AC|"},
    {L"%.0s|", 2, 0, 0, "abc", L"|"},
    {L"%5.2ls|", 3, 0, 0, L"\x3B1\x3B2\x3B3", L"   \x3B1\x3B2|"},
    {L"%ls", 3, 0, 0, 0, L"(null)"},
    {L"%s", 2, 0, 0, 0, L"(null)"},
    {L"%+08.3d|", 0, 42, 0, 0, L"    +042|"},
    {L"%+08d", 0, 42, 0, 0, L"+0000042"},
    {L"%#x", 0, 255, 0, 0, L"0xff"},
    {L"%llx", 0, 0x123456789ALL, 0, 0, L"123456789a"},
    {L"%e", 1, 0, 1e100, 0, L"1.000000e+100"},
    {L"%a", 1, 0, 1.0, 0, L"0x1p+0"},
    {L"%G", 1, 0, 1e-10, 0, L"1E-10"},
    {L"%b", 0, 5, 0, 0, L"101"},
    {L"\x3B1%d\x3B2%%", 0, 7, 0, 0, L"\x3B1" L"7\x3B2%"},
};

KT_TEST(conversions)
{
    KT_FOR_CASES(i, print_cases) {
        const struct pcase *c = &print_cases[i];
        wchar_t buf[64];
        int r;
        switch (c->kind) {
        case 0: r = swprintf(buf, 64, c->fmt, c->i); break;
        case 1: r = swprintf(buf, 64, c->fmt, c->d); break;
        case 4: r = swprintf(buf, 64, c->fmt, (int)c->i); break;
        default: r = swprintf(buf, 64, c->fmt, c->p); break;
        }
        if (c->kind == 0 && wcschr(c->fmt, L'l') == NULL) r = swprintf(buf, 64, c->fmt, (int)c->i);
        KT_EQ_INT(r, (int)wcslen(c->want));
        WEQ(buf, c->want);
    }
}

KT_TEST(print_special)
{
    wchar_t buf[32];
    int n = -1;
    long long big = -1;
    KT_EQ_INT(swprintf(buf, 32, L"ab%ncd%lln", &n, &big), 4);
    KT_EQ_INT(n, 2);
    KT_CHECK(big == 4);
    n = -1;
    KT_EQ_INT(swprintf(buf, 32, L"ab%Ln", &n), 2);
    KT_EQ_INT(n, -1); /* %Ln stores nothing */
    KT_EQ_INT(swprintf(buf, 32, L"%2$s %1$d", 7, "x"), 3);
    WEQ(buf, L"x 7");
    /* A null character through %lc counts and is stored. */
    KT_EQ_INT(swprintf(buf, 32, L"a%lcb", 0), 3);
    KT_EQ_INT((int)buf[1], 0);
    KT_EQ_INT((int)buf[2], 'b');
    errno = 0;
    KT_EQ_INT(swprintf(buf, 32, L"%s", "\xE2\x82"), -1); /* cut sequence */
    KT_EQ_INT(errno, EILSEQ);
    errno = 0;
    KT_EQ_INT(swprintf(buf, 32, L"%c", 0xC3), -1); /* no character alone */
    KT_EQ_INT(errno, EILSEQ);
}

KT_TEST(scan)
{
    int n = 0, m = 0;
    wchar_t ws[16];
    char s[16];
    KT_EQ_INT(swscanf(L"12 abc", L"%d %ls", &n, ws), 2);
    KT_EQ_INT(n, 12);
    WEQ(ws, L"abc");
    KT_EQ_INT(swscanf(L"abc", L"%d", &n), 0);
    KT_EQ_INT(swscanf(L"", L"%d", &n), -1);
    KT_EQ_INT(swscanf(L"   ", L"%d", &n), -1);
    /* %3lc: three characters, no terminator, the fourth left. */
    wmemset(ws, L'#', 16);
    KT_EQ_INT(swscanf(L"abcd", L"%3lc%n", ws, &n), 1);
    KT_CHECK(ws[0] == 'a' && ws[1] == 'b' && ws[2] == 'c' && ws[3] == '#');
    KT_EQ_INT(n, 3);
    /* Non-ASCII text intact, white space of Unicode between fields. */
    KT_EQ_INT(swscanf(L"\x3B1\x3B2\x3000\xE9t\xE9", L"%ls %s", ws, s), 2);
    WEQ(ws, L"\x3B1\x3B2");
    KT_EQ_STR(s, "\xC3\xA9t\xC3\xA9"); /* encoded in UTF-8 */
    /* A scanset with a range beyond ASCII, inverted sets, ']' first. */
    KT_EQ_INT(swscanf(L"\x3B1\x3B3\x3B2z", L"%l[\x3B1-\x3C9]", ws), 1);
    WEQ(ws, L"\x3B1\x3B3\x3B2");
    KT_EQ_INT(swscanf(L"]a]b-", L"%l[]ab]%lc", ws, &ws[8]), 2);
    WEQ(ws, L"]a]b");
    char t[16];
    KT_EQ_INT(swscanf(L"key=v\xE4lue", L"%[^=]=%s", s, t), 2); /* narrow targets */
    KT_EQ_STR(s, "key");
    KT_EQ_STR(t, "v\xC3\xA4lue");
    KT_EQ_INT(swscanf(L"x", L"%[abc", s), -1); /* no closing bracket */
    /* Numbers and positions. */
    double d = 0;
    long long ll = 0;
    KT_EQ_INT(swscanf(L"-1.5e3 0x1F 077", L"%lf %lli %o", &d, &ll, &m), 3);
    KT_CHECK(d == -1500.0);
    KT_CHECK(ll == 31);
    KT_EQ_INT(m, 63);
    KT_EQ_INT(swscanf(L"5 6", L"%2$d %1$d", &n, &m), 2);
    KT_EQ_INT(n, 6);
    KT_EQ_INT(m, 5);
    /* Literals, suppression, %% */
    KT_EQ_INT(swscanf(L"\xE9=1 %", L"\xE9=%*d %%"), 0);
    KT_EQ_INT(swscanf(L"a=1", L"b=%d", &n), 0);
    errno = 0;
    KT_EQ_INT(swscanf(NULL, L"%d", &n), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(swscanf(L"1", L"%y", &n), -1); /* unknown conversion */
    /* A value that is no character ends the input. */
    static const wchar_t no_character[] = {(wchar_t)-5, 0};
    KT_EQ_INT(swscanf(no_character, L"%s", s), -1);
}

KT_TEST(allocated)
{
    char *s = NULL;
    wchar_t *ws = NULL, *c = NULL;
    KT_EQ_INT(swscanf(L"hello \x3B1\x3B2 xy", L"%ms %mls %2mlc", &s, &ws, &c), 3);
    KT_EQ_STR(s, "hello");
    WEQ(ws, L"\x3B1\x3B2");
    KT_CHECK(c[0] == 'x' && c[1] == 'y');
    free(s);
    free(ws);
    free(c);
    /* Longer than the first block: grown. */
    static wchar_t longtext[200];
    for (int i = 0; i < 199; i++) longtext[i] = (wchar_t)(0x3B1 + i % 20);
    KT_EQ_INT(swscanf(longtext, L"%mls", &ws), 1);
    KT_EQ_INT((int)wcslen(ws), 199);
    KT_CHECK(wmemcmp(ws, longtext, 199) == 0);
    free(ws);
    KT_EQ_INT(swscanf(longtext, L"%ms", &s), 1);
    KT_EQ_INT((int)strlen(s), 199 * 2);
    free(s);
    s = NULL;
    KT_EQ_INT(swscanf(L"", L"%ms", &s), -1);
    KT_EQ_PTR(s, NULL);
}

static void utf8(void)
{
    KT_CHECK(setlocale(LC_ALL, "C-UTF-8") != NULL);
}

KT_MAIN(utf8, bounds, conversions, print_special, scan, allocated)
