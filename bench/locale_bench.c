/* Multibyte and wide characters: mbrtowc and wcrtomb over 1 MiB of UTF-8
 * text (half ASCII, half Japanese: three bytes a character), iconv of the
 * same text to UTF-16 and to Shift-JIS, and wcslen and wcscmp of
 * 1,000-element strings. One operation is the whole text (or string).
 * swprintf and swscanf of a line of mixed conversions: one operation is
 * one call. gettext: one look-up in a German catalog of 1,000 messages
 * (made by msgfmt at build time), the messages taken in turn.
 *
 * The host's C library needs a UTF-8 locale: bench/run points LOCPATH at
 * the C.UTF-8 locale that the build makes for it. Its iconv has no
 * modules in Debian's PowerPC cross packages (only its built-in UTF-8, UCS-2
 * and UCS-4), so the Shift-JIS case runs on the kelto build only. */
#include <iconv.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "bench.h"

#define TEXT_BYTES (1u << 20)

static char text[TEXT_BYTES + 8];
static size_t text_length;
static wchar_t wide_text[TEXT_BYTES];
static size_t wide_length;
static char out_buffer[TEXT_BYTES * 2 + 16];
static wchar_t string_a[1001], string_b[1001];

static void prepare(void)
{
    if (text_length) return;
#ifdef BENCH_GLIBC
    if (!setlocale(LC_ALL, "C.UTF-8")) {
        bench_write("bench: no C.UTF-8 locale (LOCPATH)\n");
        exit(1);
    }
#endif
    /* Hiragana U+3041..U+3093 and kanji of JIS level 1 between words. */
    static const char *const words[] = {"the ", "data ", "of ", "42 ", "conversion, "};
    uint32_t seed = 1;
    size_t n = 0;
    while (n + 16 < TEXT_BYTES) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) & 1) {
            const char *w = words[(seed >> 20) % 5];
            size_t l = strlen(w);
            memcpy(text + n, w, l);
            n += l;
        } else {
            for (int k = 0; k < 3; k++) {
                seed = seed * 1103515245u + 12345u;
                unsigned c = (seed >> 24) & 1 ? 0x3041 + (seed >> 8) % 0x53
                                              : 0x4E00 + ((seed >> 8) % 8) * 0x100 + 0x9C;
                text[n++] = (char)(0xE0 | c >> 12);
                text[n++] = (char)(0x80 | (c >> 6 & 0x3F));
                text[n++] = (char)(0x80 | (c & 0x3F));
            }
        }
    }
    text_length = n;
    const char *src = text;
    mbstate_t st;
    memset(&st, 0, sizeof st);
    wide_length = mbsrtowcs(wide_text, &src, TEXT_BYTES, &st);
    for (int i = 0; i < 1000; i++) string_a[i] = string_b[i] = 0x3041 + i % 80;
}

static void mbrtowc_text(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) {
        mbstate_t st;
        memset(&st, 0, sizeof st);
        const char *p = text, *end = text + text_length;
        wchar_t wc, sum = 0;
        while (p < end) {
            size_t r = mbrtowc(&wc, p, (size_t)(end - p), &st);
            if (r == 0 || r > 4) break;
            p += r;
            sum += wc;
        }
        BENCH_KEEP(sum);
    }
}

static void wcrtomb_text(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) {
        mbstate_t st;
        memset(&st, 0, sizeof st);
        char *o = out_buffer;
        for (size_t k = 0; k < wide_length; k++) o += wcrtomb(o, wide_text[k], &st);
        BENCH_KEEP(o);
    }
}

static void convert(const char *to, uint32_t calls)
{
    prepare();
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == (iconv_t)-1) {
        bench_write("bench: iconv_open failed\n");
        exit(1);
    }
    for (uint32_t i = 0; i < calls; i++) {
        char *in = text, *out = out_buffer;
        size_t il = text_length, ol = sizeof out_buffer;
        BENCH_KEEP(iconv(cd, &in, &il, &out, &ol));
        BENCH_KEEP(out);
    }
    iconv_close(cd);
}

#ifdef BENCH_GLIBC
/* The host's iconv has UTF-16 in a module that the cross packages lack; its
   built-in UCS-2LE writes the same bytes for this text, which is all BMP. */
static void iconv_utf16(uint32_t calls) { convert("UCS-2LE", calls); }
#else
static void iconv_utf16(uint32_t calls) { convert("UTF-16LE", calls); }
#endif
#ifndef BENCH_GLIBC
static void iconv_sjis(uint32_t calls) { convert("SHIFT_JIS", calls); }
#endif

static size_t (*volatile wcslen_fn)(const wchar_t *) = wcslen;
static int (*volatile wcscmp_fn)(const wchar_t *, const wchar_t *) = wcscmp;

static void wcslen_1000(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) BENCH_KEEP(wcslen_fn(string_a));
}

static void wcscmp_1000(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) BENCH_KEEP(wcscmp_fn(string_a, string_b));
}

static void swprintf_mixed(uint32_t calls)
{
    prepare();
    static wchar_t line[128];
    for (uint32_t i = 0; i < calls; i++) {
        BENCH_KEEP(swprintf(line, 128, L"%d items of %ls at %8.2f, %s %x", (int)i,
                            L"\x3042\x3044\x3046", 1234.5678 + i, "plain", i));
        BENCH_KEEP(line);
    }
}

static void swscanf_mixed(uint32_t calls)
{
    prepare();
    int n = 0;
    double d = 0;
    wchar_t word[32];
    unsigned x = 0;
    for (uint32_t i = 0; i < calls; i++) {
        BENCH_KEEP(swscanf(L"4711 items \x3042\x3044\x3046 1234.5678 ff", L"%d items %ls %lf %x",
                           &n, word, &d, &x));
        BENCH_KEEP(word);
    }
}

static char message_ids[1000][16];

static void gettext_lookup(uint32_t calls)
{
    static int ready;
    if (!ready) {
        prepare();
        setenv("LANG", "de", 1);
        setenv("LANGUAGE", "de", 1);
        bindtextdomain("bench", BENCH_CATALOG_DIR);
        textdomain("bench");
        for (int i = 0; i < 1000; i++) snprintf(message_ids[i], sizeof message_ids[i], "message %d", i);
        if (strcmp(gettext("message 7"), "Meldung 7") != 0) {
            bench_write("bench: the catalog " BENCH_CATALOG_DIR " gives no translation\n");
            exit(1);
        }
        ready = 1;
    }
    for (uint32_t i = 0; i < calls; i++) BENCH_KEEP(gettext(message_ids[i % 1000]));
}

static const struct bench_case cases[] = {
    {"mbrtowc_1MiB_utf8", mbrtowc_text, 1, 0},
    {"wcrtomb_1MiB_utf8", wcrtomb_text, 1, 0},
    {"iconv_utf8_utf16_1MiB", iconv_utf16, 1, 0},
#ifndef BENCH_GLIBC
    {"iconv_utf8_sjis_1MiB", iconv_sjis, 1, 0},
#endif
    {"wcslen_1000", wcslen_1000, 1, 0},
    {"wcscmp_1000", wcscmp_1000, 1, 0},
    {"swprintf_mixed", swprintf_mixed, 1, 0},
    {"swscanf_mixed", swscanf_mixed, 1, 0},
    {"gettext_1000_messages", gettext_lookup, 1, 0},
};
BENCH_MAIN(cases)
