/* Wide characters through files: what fputwc, fputws and fwprintf write
 * is read back byte for byte and as wide text, the shift state of the JIS
 * charset carries from one character to the next on the same stream, and
 * a character pushed back on an unbuffered stream is read again. */
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "kelto_test.h"

static size_t file_bytes(const char *name, char *buf, size_t size)
{
    FILE *f = fopen(name, "rb");
    if (!f) return 0;
    size_t n = fread(buf, 1, size, f);
    fclose(f);
    return n;
}

KT_TEST(utf8_round_trip)
{
    KT_CHECK(setlocale(LC_ALL, "C-UTF-8") != NULL);
    FILE *f = fopen("T:wide_utf8", "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    KT_EQ_INT((int)fputwc(0xE9, f), 0xE9);
    KT_CHECK(fputws(L"\x65E5\x672C\n", f) >= 0);
    KT_EQ_INT(fwprintf(f, L"%ls=%d %s\n", L"\x3B1", 12, "\xC3\xBC"), 7);
    KT_EQ_INT(fclose(f), 0);
    static const char want[] = "\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\n\xCE\xB1=12 \xC3\xBC\n";
    char got[64];
    KT_EQ_INT((int)file_bytes("T:wide_utf8", got, sizeof got), (int)sizeof want - 1);
    KT_EQ_MEM(got, want, sizeof want - 1);

    f = fopen("T:wide_utf8", "r");
    KT_CHECK(f != NULL);
    if (!f) return;
    wchar_t line[16];
    KT_EQ_PTR(fgetws(line, 16, f), line);
    KT_CHECK(wcscmp(line, L"\xE9\x65E5\x672C\n") == 0);
    wchar_t name[4];
    int n = 0;
    wchar_t u = 0;
    KT_EQ_INT(fwscanf(f, L"%l[^=]=%d %lc", name, &n, &u), 3);
    KT_CHECK(name[0] == 0x3B1 && name[1] == 0);
    KT_EQ_INT(n, 12);
    KT_EQ_INT((int)u, 0xFC);
    KT_EQ_INT((int)fgetwc(f), '\n');
    KT_EQ_INT((int)fgetwc(f), (int)WEOF);
    KT_CHECK(feof(f));
    fclose(f);
    remove("T:wide_utf8");
}

KT_TEST(shift_state)
{
    KT_CHECK(setlocale(LC_CTYPE, "C-JIS") != NULL);
    FILE *f = fopen("T:wide_jis", "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    /* Two kanji written one at a time: one shift into JIS X 0208 (whose
       codes the wide characters of this charset are). */
    KT_EQ_INT((int)fputwc(0x467C, f), 0x467C);
    KT_EQ_INT((int)fputwc(0x4B5C, f), 0x4B5C);
    KT_EQ_INT((int)fputwc('a', f), 'a');
    KT_CHECK(fputws(L"\x467C" L"b", f) >= 0);
    KT_EQ_INT(fclose(f), 0);
    static const char want[] = "\x1B$B\x46\x7C\x4B\x5C\x1B(Ba\x1B$B\x46\x7C\x1B(Bb";
    char got[64];
    KT_EQ_INT((int)file_bytes("T:wide_jis", got, sizeof got), (int)sizeof want - 1);
    KT_EQ_MEM(got, want, sizeof want - 1);
    f = fopen("T:wide_jis", "r");
    KT_CHECK(f != NULL);
    if (!f) return;
    static const unsigned expect[] = {0x467C, 0x4B5C, 'a', 0x467C, 'b'};
    for (unsigned i = 0; i < KT_COUNT(expect); i++) KT_EQ_UINT((unsigned)fgetwc(f), expect[i]);
    KT_EQ_INT((int)fgetwc(f), (int)WEOF);
    fclose(f);
    remove("T:wide_jis");
    KT_CHECK(setlocale(LC_CTYPE, "C-UTF-8") != NULL);
}

KT_TEST(push_back)
{
    FILE *f = fopen("T:wide_back", "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    fputs("\xE2\x82\xAC" "x", f);
    fclose(f);
    static const int modes[] = {_IOFBF, _IOLBF, _IONBF};
    KT_FOR_CASES(i, modes) {
        f = fopen("T:wide_back", "r");
        KT_CHECK(f != NULL);
        if (!f) return;
        KT_EQ_INT(setvbuf(f, NULL, modes[i], 0), 0);
        KT_EQ_INT((int)fgetwc(f), 0x20AC);
        KT_EQ_INT((int)ungetwc(0x20AC, f), 0x20AC);
        KT_EQ_INT((int)fgetwc(f), 0x20AC);
        KT_EQ_INT((int)fgetwc(f), 'x');
        fclose(f);
    }
    remove("T:wide_back");
}

KT_MAIN(utf8_round_trip, shift_state, push_back)
