/* Wide characters on the standard streams (host files) in the C-UTF-8
 * locale: orientation, decoding with its failures (a broken sequence, a
 * sequence cut by the end of input), pushing back, lines, wide scanf on a
 * stream, and encoded output through fputwc, fputws and fwprintf compared
 * byte for byte with the expected file. */
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <wchar.h>

#include "kelto_test.h"

#define CONVERSION_ERROR 0x1000u /* the stream's conversion-error flag */

KT_TEST(orientation)
{
    KT_EQ_INT(fwide(stdin, 0), 0);
    KT_EQ_INT(fwide(stdout, 0), 0);
    KT_EQ_INT(fwide(stderr, -1), -1);
    KT_EQ_INT(fwide(stderr, 1), -1); /* decided once */
    KT_EQ_INT(fwide(stderr, 0), -1);
}

KT_TEST(decoding)
{
    /* The input starts: C3 A9, C3 41, then "B". */
    KT_EQ_INT((int)fgetwc(stdin), 0xE9);
    KT_EQ_INT(fwide(stdin, 0), 1);
    KT_EQ_INT(fwide(stdin, -1), 1);
    errno = 0;
    KT_EQ_INT((int)fgetwc(stdin), (int)WEOF);
    KT_EQ_INT(errno, EILSEQ);
    KT_CHECK(stdin->flags2 & CONVERSION_ERROR);
    KT_CHECK(!feof(stdin));
    KT_EQ_INT((int)getwc(stdin), 'A'); /* the byte that broke the sequence */
    clearerr(stdin);
    KT_CHECK(!(stdin->flags2 & CONVERSION_ERROR));
    /* Pushed back: a two-byte and a three-byte character, read again. */
    KT_EQ_INT((int)ungetwc(L'ü', stdin), 0xFC);
    KT_EQ_INT((int)getwchar(), 0xFC);
    KT_EQ_INT((int)ungetwc(0x20AC, stdin), 0x20AC);
    KT_EQ_INT((int)fgetwc(stdin), 0x20AC);
    KT_EQ_INT((int)ungetwc(WEOF, stdin), (int)WEOF);
    KT_EQ_INT((int)fgetwc(stdin), 'B');
    KT_EQ_INT((int)fgetwc(stdin), '\n');
}

KT_TEST(lines)
{
    /* "line one\n", "zwei \xE2\x82\xAC und mehr\n" */
    wchar_t ws[64];
    KT_EQ_PTR(fgetws(ws, 64, stdin), ws);
    KT_CHECK(wcscmp(ws, L"line one\n") == 0);
    KT_EQ_PTR(fgetws(ws, 7, stdin), ws); /* six characters and the terminator */
    KT_CHECK(wcscmp(ws, L"zwei \x20AC") == 0);
    KT_EQ_PTR(fgetws(ws, 1, stdin), ws);
    KT_EQ_INT((int)ws[0], 0);
    KT_EQ_PTR(fgetws(ws, 64, stdin), ws);
    KT_CHECK(wcscmp(ws, L" und mehr\n") == 0);
    errno = 0;
    KT_EQ_PTR(fgetws(ws, 0, stdin), NULL);
    KT_EQ_INT(errno, EINVAL);
}

KT_TEST(formatted_input)
{
    /* "12 abc \xC3\xB1x 3.5 \xCE\xB1\xCE\xB2;rest\n" */
    int n = 0, consumed = 0;
    wchar_t word[16], c1 = 0, greek[8];
    char c2 = 0;
    double d = 0;
    KT_EQ_INT(fwscanf(stdin, L"%d %ls %lc%c %lf %l[^;]%n", &n, word, &c1, &c2, &d, greek,
                      &consumed),
              6);
    KT_EQ_INT(n, 12);
    KT_CHECK(wcscmp(word, L"abc") == 0);
    KT_EQ_INT((int)c1, 0xF1);
    KT_EQ_INT(c2, 'x');
    KT_CHECK(d == 3.5);
    KT_CHECK(wcscmp(greek, L"\x3B1\x3B2") == 0);
    KT_EQ_INT(consumed, 16); /* characters, not bytes */
    KT_EQ_INT((int)fgetwc(stdin), ';'); /* the character that ended the set */
    char narrow[16];
    KT_EQ_INT(wscanf(L"%s", narrow), 1);
    KT_EQ_STR(narrow, "rest");
    /* A literal that does not match keeps its character. */
    KT_EQ_INT(fwscanf(stdin, L" x%d", &n), 0);
    KT_EQ_INT((int)fgetwc(stdin), 'y');
}

KT_TEST(cut_by_the_end)
{
    /* The input ends with "z" and a lone C3. */
    KT_EQ_INT((int)fgetwc(stdin), '\n');
    KT_EQ_INT((int)fgetwc(stdin), 'z');
    errno = 0;
    KT_EQ_INT((int)fgetwc(stdin), (int)WEOF);
    KT_EQ_INT(errno, EILSEQ);
    KT_CHECK(stdin->flags2 & CONVERSION_ERROR);
    clearerr(stdin);
    errno = 0;
    KT_EQ_INT((int)fgetwc(stdin), (int)WEOF); /* a clean end */
    KT_EQ_INT(errno, 0);
    KT_CHECK(!(stdin->flags2 & CONVERSION_ERROR));
    wchar_t ws[4];
    KT_EQ_PTR(fgetws(ws, 4, stdin), NULL);
    int n;
    KT_EQ_INT(wscanf(L"%d", &n), -1);
}

KT_TEST(output)
{
    KT_EQ_INT((int)fputwc(L'é', stdout), 0xE9);
    KT_EQ_INT(fwide(stdout, 0), 1);
    KT_EQ_INT((int)putwc(L'\n', stdout), '\n');
    KT_EQ_INT((int)putwchar(0x20AC), 0x20AC);
    KT_CHECK(fputws(L" wide \xFCn\xEF" L"code\n", stdout) >= 0);
    KT_EQ_INT(fputws(L"", stdout), 0);
    errno = 0;
    KT_EQ_INT(fputws(NULL, stdout), -1);
    KT_EQ_INT(errno, EFAULT);
    /* Values that are no character: nothing written. */
    static const wchar_t bad[] = {(wchar_t)-5, (wchar_t)0x80000000};
    for (unsigned i = 0; i < KT_COUNT(bad); i++) {
        errno = 0;
        KT_EQ_INT((int)fputwc(bad[i], stdout), (int)WEOF);
        KT_EQ_INT(errno, EILSEQ);
        KT_CHECK(stdout->flags2 & CONVERSION_ERROR);
        clearerr(stdout);
    }
    KT_EQ_INT(fwprintf(stdout, L"%5.2f|%-3ls|%3c|%5lc|%s|%d\n", 3.14159, L"x", 'y', 0xE4,
                       "\xC3\xA9t\xC3\xA9", 42),
              27);
    KT_EQ_INT(wprintf(L"%ls %S %C %.1ls%%\n", L"\x3B1\x3B2\x3B3", L"\x3B4", 0x3B5, L"\x3B6\x3B7"),
              11);
    errno = 0;
    KT_EQ_INT(fwprintf(stdout, L"%s", "\xC3("), -1); /* not UTF-8 */
    KT_EQ_INT(errno, EILSEQ);
    errno = 0;
    KT_EQ_INT(wprintf(L"%lc", (wint_t)-5), -1); /* cannot be encoded */
    KT_EQ_INT(errno, EILSEQ);
    clearerr(stdout);
    KT_EQ_INT(wprintf(L"end\n"), 4);
}

static void run(void)
{
    KT_CHECK(setlocale(LC_ALL, "C-UTF-8") != NULL);
}

KT_MAIN(run, orientation, decoding, lines, formatted_input, cut_by_the_end, output)
