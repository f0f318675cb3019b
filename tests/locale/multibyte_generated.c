/* The multibyte conversions over generated input, per charset ("C",
 * "C-UTF-8", "C-SJIS", "C-EUCJP", "C-JIS"), against invariants that need no
 * table of answers:
 *
 * - bytes decoded whole (mbrtowc over all that is left) and byte by byte
 *   (mbrtowc with one byte per call, one state carried across) give the
 *   same characters and fail at the same character;
 * - the characters decoded, encoded again with wcrtomb (one state, ended by
 *   a NUL) and decoded, are the same characters;
 * - a generated wide character is either refused by wcrtomb (-1, EILSEQ,
 *   nothing written, the state unchanged) or encoded into bytes that decode
 *   back to it; wcstombs and wctob agree with wcrtomb.
 *
 * UTF-8 bytes leave out the six-byte lead bytes 0xFC and 0xFD: a six-byte
 * character cannot be held in the state between calls, so it decodes whole
 * but not byte by byte (mbstate_t keeps four bytes).
 *
 * The seed is printed with every failing case; the variable KT_SEED (a
 * decimal number) replaces the default one. */
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "kelto_test.h"

enum { byte_cases = 10000, wide_cases = 8000, max_bytes = 16, max_chars = 16 };

static const char *const charsets[] = {"C", "C-UTF-8", "C-SJIS", "C-EUCJP", "C-JIS"};

static unsigned long long first_seed(void)
{
    const char *s = getenv("KT_SEED");
    return s ? strtoull(s, NULL, 10) : 38ull;
}

/* A byte likely to matter in the charset. */
static unsigned char some_byte(unsigned long long *seed, int cs)
{
    static const unsigned char utf8[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                         0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFB,
                                         0xFE, 0xFF, 0x90, 0x8F};
    static const unsigned char sjis[] = {0x00, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xA1,
                                         0xDF, 0xE0, 0xEF, 0xF0, 0xFC, 0xFD, 0xFF, 0x40};
    static const unsigned char euc[] = {0x00, 0x41, 0x7F, 0x8E, 0x8F, 0xA0, 0xA1, 0xB0, 0xFE, 0xFF};
    static const unsigned char jis[] = {0x1B, 0x1B, 0x1B, 0x24, 0x28, 0x40, 0x42, 0x4A, 0x21,
                                        0x30, 0x7E, 0x7F, 0x00, 0x20, 0x80, 0xFF, 0x41};
    unsigned int r = kt_random(seed);
    if (r % 4 == 0) {
        unsigned char b = (unsigned char)(r >> 8);
        return cs == 1 && (b == 0xFC || b == 0xFD) ? 0x41 : b;
    }
    r >>= 2;
    switch (cs) {
    case 1: return utf8[r % sizeof utf8];
    case 2: return sjis[r % sizeof sjis];
    case 3: return euc[r % sizeof euc];
    case 4: return jis[r % sizeof jis];
    default: return (unsigned char)r;
    }
}

/* A wide character likely to matter in the charset. */
static wchar_t some_wide(unsigned long long *seed, int cs)
{
    static const unsigned int edges[] = {0,        0x41,     0x7F,       0x80,      0xFF,
                                         0x100,    0x1B,     0x202E,     0x7FF,     0x800,
                                         0xD7FF,   0xD800,   0xDFFF,     0xE000,    0xFFFF,
                                         0x10000,  0x10FFFF, 0x110000,   0x1FFFFF,  0x200000,
                                         0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x2422, 0x3021,
                                         0x7E7E,   0x8140,   0x82A0,     0xEFFC,    0xA1A1,
                                         0xFEFE,   0x81,     0xA1,       0x8E,      0x1008140};
    unsigned int r = kt_random(seed);
    switch (r % 5) {
    case 0: return (wchar_t)edges[(r >> 3) % (sizeof edges / sizeof edges[0])];
    case 1: return (wchar_t)kt_random(seed);
    case 2: return (wchar_t)(kt_random(seed) & 0xFF);
    case 3: return (wchar_t)(kt_random(seed) & 0xFFFF);
    default:
        /* A two-byte code of the charset's own ranges, or near them. */
        if (cs == 4) return (wchar_t)(0x2100 + (kt_random(seed) % 0x5E) * 0x100 + 0x21 + kt_random(seed) % 0x5E);
        if (cs == 1) return (wchar_t)(kt_random(seed) % 0x110000);
        return (wchar_t)((0x80 + kt_random(seed) % 0x80) << 8 | (0x40 + kt_random(seed) % 0xC0));
    }
}

static void report(unsigned long long seed, int cs, int index, const char *what,
                   const void *data, unsigned long size)
{
    kt_fail_begin(__FILE__, __LINE__, what);
    kt_put(" charset ");
    kt_put(charsets[cs]);
    kt_put(" seed ");
    kt_put_uint(seed);
    kt_put(" case ");
    kt_put_int(index);
    kt_put(" input ");
    kt_put_mem(data, size);
    kt_fail_end();
}

/* Decodes n bytes with at most `step` bytes per call (0: all that is left):
   the characters into w, their count in *count; the result is 1 when it
   stopped at an error, 0 at the end of the bytes or at a NUL. */
static int decode_all(const unsigned char *b, size_t n, size_t step, wchar_t *w, int *count,
                      int *initial)
{
    mbstate_t st;
    memset(&st, 0, sizeof st);
    *count = 0;
    size_t at = 0;
    while (at < n) {
        size_t offer = step && step < n - at ? step : n - at;
        wchar_t wc = 0;
        size_t r = mbrtowc(&wc, (const char *)b + at, offer, &st);
        if (r == (size_t)-1) return 1;
        if (r == (size_t)-2) {
            at += offer;
            continue;
        }
        w[(*count)++] = wc;
        if (r == 0) break;
        at += r;
    }
    *initial = mbsinit(&st);
    return 0;
}

KT_TEST(bytes_whole_and_byte_by_byte)
{
    const unsigned long long seed0 = first_seed();
    unsigned long long seed = seed0;
    int failures = 0;
    for (int cs = 0; cs < 5; cs++) {
        KT_CHECK(setlocale(LC_CTYPE, charsets[cs]) != NULL);
        for (int c = 0; c < byte_cases && failures < 10; c++) {
            unsigned char b[max_bytes];
            size_t n = kt_random(&seed) % max_bytes + 1;
            for (size_t k = 0; k < n; k++) b[k] = some_byte(&seed, cs);
            wchar_t whole[max_bytes], single[max_bytes];
            int nw, ns, iw = 1, is = 1;
            int ew = decode_all(b, n, 0, whole, &nw, &iw);
            int es = decode_all(b, n, 1, single, &ns, &is);
            if (ew != es || nw != ns || memcmp(whole, single, sizeof(wchar_t) * (size_t)nw) != 0 ||
                (!ew && iw != is)) {
                report(seed0, cs, c, "whole and byte-by-byte decoding agree", b, n);
                failures++;
                continue;
            }
            /* The characters decoded, encoded and decoded again. */
            char out[max_bytes * 8 + 8];
            size_t len = 0;
            mbstate_t st;
            memset(&st, 0, sizeof st);
            int ok = 1;
            for (int k = 0; k < nw && whole[k] != 0; k++) {
                size_t r = wcrtomb(out + len, whole[k], &st);
                if (r == (size_t)-1) ok = 0;
                else len += r;
            }
            size_t r = wcrtomb(out + len, 0, &st);
            if (r == (size_t)-1) ok = 0;
            else len += r;
            wchar_t again[max_bytes * 8 + 8];
            int na, ia;
            if (!ok || decode_all((const unsigned char *)out, len, 0, again, &na, &ia) ||
                na < 1 || again[na - 1] != 0) {
                report(seed0, cs, c, "the decoded characters encode and decode again", b, n);
                failures++;
                continue;
            }
            int chars = nw && whole[nw - 1] == 0 ? nw - 1 : nw;
            if (na - 1 != chars || memcmp(again, whole, sizeof(wchar_t) * (size_t)chars) != 0) {
                report(seed0, cs, c, "the round trip gives the same characters", b, n);
                failures++;
            }
        }
    }
    KT_EQ_INT(failures, 0);
    setlocale(LC_CTYPE, "C-UTF-8");
}

KT_TEST(wide_characters_encode_or_are_refused)
{
    const unsigned long long seed0 = first_seed() + 1;
    unsigned long long seed = seed0;
    int failures = 0;
    for (int cs = 0; cs < 5; cs++) {
        KT_CHECK(setlocale(LC_CTYPE, charsets[cs]) != NULL);
        unsigned long refused = 0, taken = 0;
        for (int c = 0; c < wide_cases && failures < 10; c++) {
            wchar_t w[max_chars + 1], kept[max_chars + 1];
            int n = (int)(kt_random(&seed) % max_chars) + 1, nk = 0;
            for (int k = 0; k < n; k++) {
                w[k] = some_wide(&seed, cs);
                if (w[k] == 0) w[k] = 'z';
            }
            w[n] = 0;
            char out[max_chars * 8 + 8];
            size_t len = 0;
            mbstate_t st;
            memset(&st, 0, sizeof st);
            int bad = 0;
            for (int k = 0; k < n; k++) {
                char b[8];
                memset(b, 0x5A, sizeof b);
                mbstate_t before = st;
                errno = 0;
                size_t r = wcrtomb(b, w[k], &st);
                if (r == (size_t)-1) {
                    static const char untouched[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
                    if (errno != EILSEQ || memcmp(b, untouched, 8) != 0 ||
                        memcmp(&before, &st, sizeof st) != 0)
                        bad = 1;
                    refused++;
                    continue;
                }
                /* One character from the initial state is what wctob says. */
                if (!mbsinit(&before) || cs == 4) {
                } else if ((r == 1) != (wctob((wint_t)w[k]) == (unsigned char)b[0])) {
                    bad = 1;
                }
                memcpy(out + len, b, r);
                len += r;
                kept[nk++] = w[k];
                taken++;
            }
            size_t r = wcrtomb(out + len, 0, &st);
            if (r == (size_t)-1) bad = 1;
            else len += r;
            kept[nk] = 0;
            wchar_t back[max_chars * 8 + 8];
            int nb, ib;
            if (!bad && (decode_all((const unsigned char *)out, len, 0, back, &nb, &ib) ||
                         nb != nk + 1 || memcmp(back, kept, sizeof(wchar_t) * (size_t)(nk + 1)) != 0))
                bad = 1;
            /* wcstombs: the same bytes, or -1 when a character was refused. */
            char all[max_chars * 8 + 8];
            size_t whole = wcstombs(all, w, sizeof all);
            if (nk < n ? whole != (size_t)-1 : whole != len - 1 || memcmp(all, out, len) != 0)
                bad = 1;
            if (bad) {
                report(seed0, cs, c, "wcrtomb encodes a character or refuses it whole", w,
                       sizeof(wchar_t) * (unsigned long)n);
                failures++;
            }
        }
        /* Both outcomes come up in every charset. */
        KT_CHECK(refused > 100 && taken > 100);
    }
    KT_EQ_INT(failures, 0);
    setlocale(LC_CTYPE, "C-UTF-8");
}

KT_MAIN(bytes_whole_and_byte_by_byte, wide_characters_encode_or_are_refused)
