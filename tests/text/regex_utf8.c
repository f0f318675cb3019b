/* The regular expressions under a UTF-8 locale: a multibyte character is one
 * character for '.', brackets, ranges, classes, REG_ICASE and back
 * references, and offsets stay byte offsets. The cases of
 * regex_utf8_inputs.h are compared with the host C library's results under
 * its C.UTF-8 locale (regex_utf8_reference.inc, from
 * gen_regex_utf8_reference.c). Invalid UTF-8 in patterns and subjects gives
 * its error or no match, and the C locale still reads single bytes. */
#include <locale.h>
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"
#include "regex_utf8_inputs.h"
#include "regex_utf8_reference.inc"

/* One result in the format of the reference: "c<code>", "n" or "m" and the
   offsets of groups 0 to re_nsub. */
static void run(const char *pattern, const char *subject, int cflags, char *out, size_t size)
{
    regex_t re;
    int err = regcomp(&re, pattern, cflags);
    if (err != 0) {
        snprintf(out, size, "c%d", err);
        return;
    }
    regmatch_t m[RU_MAX_GROUPS + 1];
    int r = regexec(&re, subject, RU_MAX_GROUPS + 1, m, 0);
    if (r == REG_NOMATCH) {
        snprintf(out, size, "n");
    } else if (r != 0) {
        snprintf(out, size, "e%d", r);
    } else {
        size_t n = snprintf(out, size, "m");
        for (size_t g = 0; g <= re.re_nsub && g <= RU_MAX_GROUPS && n < size; g++)
            n += snprintf(out + n, size - n, " %d,%d", (int)m[g].rm_so, (int)m[g].rm_eo);
    }
    regfree(&re);
}

/* A table of cases whose results this file gives. */
struct own_case {
    int cflags;
    const char *pattern, *subject, *want;
};

static void check_cases(const struct own_case *cases, size_t count)
{
    char got[80];
    for (size_t i = 0; i < count; i++) {
        kt_state.row = (long)i;
        run(cases[i].pattern, cases[i].subject, cases[i].cflags, got, sizeof got);
        KT_EQ_STR(got, cases[i].want);
    }
    kt_state.row = -1;
}

KT_TEST(host_reference)
{
    if (setlocale(LC_ALL, "C-UTF-8") == NULL) {
        KT_CHECK(!"setlocale C-UTF-8");
        return;
    }
    KT_EQ_UINT(sizeof ru_reference / sizeof ru_reference[0], RU_CASES);
    char got[80];
    KT_FOR_CASES(i, ru_cases)
    {
        const struct ru_case *c = &ru_cases[i];
        run(c->pattern, c->subject, c->cflags, got, sizeof got);
        KT_EQ_STR(got, c->own != NULL ? c->own : ru_reference[i]);
    }
    setlocale(LC_ALL, "C");
}

/* Invalid sequences: a pattern character that does not decode is
   REG_BADPAT (REG_ERANGE as a range's end); a subject is read up to its
   first invalid sequence, which ends the search without a match. */
KT_TEST(invalid_utf8)
{
    if (setlocale(LC_ALL, "C-UTF-8") == NULL) {
        KT_CHECK(!"setlocale C-UTF-8");
        return;
    }
    static const struct own_case cases[] = {
        {RU_E, "\xff", "a", "c2"},
        {RU_E, "a\xc3", "a", "c2"},
        {RU_E, "\xc0\xaf", "a", "c2"},
        {RU_E, "\xed\xa0\x80", "a", "c2"},
        {RU_E, "[\xff]", "a", "c2"},
        {RU_E, "[a-\xff]", "a", "c11"},
        {RU_E, "[\xc3", "a", "c2"},
        {0, "\\\xe2\x82", "a", "c2"},
        {RU_E | RU_I, "[\xe2\x82]", "a", "c2"},
        {RU_E, "b", "\xff" "b", "n"},
        {RU_E, "b", "a\xc3" "b", "n"},
        {RU_E, "b", "\xc0\xaf" "b", "n"},
        {RU_E, ".", "\xe2\x82", "n"},
        {RU_E, "x*b", "aaaa\xc3\xc3" "b", "n"},
        {RU_E, "[^a]", "\xed\xa0\x80", "n"},
        {RU_E, ".", "\xe0\x80\xaf", "n"},
        {RU_E, ".", "\xc1\xbf", "n"},
        {RU_E, ".", "\xc3", "n"},
        {RU_E, ".", "\xe2\x82", "n"},
        {RU_E, "^.$", "\xf0\x9f\x98\x80", "m 0,4"},
        {RU_E | RU_I, "\xc3\xa9", "x\xc3\x28\xc3\x89", "n"},
        {0, "\\(.\\)\\1", "\xe2\x82\xe2\x82", "n"},
        {0, "\\(a\\)\\1", "aa", "m 0,2 0,1"},
        /* The matcher reads on after "a" for a longer match and meets the
           invalid byte: that part was read, so no match either. */
        {RU_E, "a", "a\xff", "n"},
        {RU_E, "a", "a\xc3\xa9\xff", "n"},
        {RU_E, "a", "ba", "m 1,2"},
    };
    check_cases(cases, KT_COUNT(cases));
    setlocale(LC_ALL, "C");
}

/* In the C locale every byte is one character, whatever its value. */
KT_TEST(c_locale_bytes)
{
    if (setlocale(LC_ALL, "C") == NULL) {
        KT_CHECK(!"setlocale C");
        return;
    }
    static const struct own_case cases[] = {
        {RU_E, "^.$", "\xc3\xa9", "n"},
        {RU_E, "^..$", "\xc3\xa9", "m 0,2"},
        {RU_E, "\xff", "a\xff", "m 1,2"},
        {RU_E, "[\x80-\xff]+", "a\xc3\xa9z", "m 1,3"},
        {RU_E, "\xc3\xa9{2}", "\xc3\xa9\xa9", "m 0,3"},
        {RU_E | RU_I, "\xc3\xa9", "\xc3\x89", "n"},
        {RU_E, "[[:alpha:]]", "\xc3\xa9" "a", "m 2,3"},
        {RU_I, "\\(ab\\)x\\1", "ABxab", "m 0,5 0,2"},
        {RU_I, "\\(.b\\)\\1", "aBAb", "m 0,4 0,2"},
        {0, "\\(ab\\)x\\1", "ABxab", "n"},
        {RU_I, "\\(\xc3\xa9\\)\\1", "\xc3\xa9\xc3\x89", "n"},
    };
    check_cases(cases, KT_COUNT(cases));
}

/* Shift-JIS: a trail byte below 0x80 belongs to its character and is never
   read as an ASCII one. */
KT_TEST(shift_jis)
{
    if (setlocale(LC_ALL, "C-SJIS") == NULL) {
        KT_CHECK(!"setlocale C-SJIS");
        return;
    }
    static const struct own_case cases[] = {
        {RU_E, "^.$", "\x82\xa0", "m 0,2"},
        {RU_E, "[\x82\xa0]", "a\x82\xa0", "m 1,3"},
        {RU_E, "\\\\", "\x83\x5c", "n"},
        {RU_E, "\x83\x5c", "a\x83\x5c", "m 1,3"},
        {RU_E, "[[:alpha:]]+", "1\x82\xa0\x82\xa2" "2", "m 1,5"},
        {0, "\\(.\\)\\1", "x\x83\x5c\x83\x5c", "m 1,5 1,3"},
        {RU_E, "a", "\x82", "n"},
    };
    check_cases(cases, KT_COUNT(cases));
    setlocale(LC_ALL, "C");
}

/* JIS: escape sequences switch between one-byte characters and two-byte
   ones, whose bytes are those of ASCII characters. The pattern and the
   subject are read with the shift state carried from character to
   character, as mbstowcs reads them, so neither a shift sequence nor half
   of a two-byte character is taken for an operator or a character of its
   own; offsets stay byte offsets (a character's offset is that of the
   shift sequence in front of it). */
#define JIS_IN "\x1b$B"
#define JIS_OUT "\x1b(B"
KT_TEST(jis)
{
    if (setlocale(LC_ALL, "C-JIS") == NULL) {
        KT_CHECK(!"setlocale C-JIS");
        return;
    }
    KT_EQ_UINT(mbstowcs(NULL, JIS_IN "\x30\x21" JIS_OUT "x", 0), 2);
    static const struct own_case cases[] = {
        /* 0x3021, and 0x2821 and 0x2422, whose first bytes are '(' and '$'. */
        {RU_E, JIS_IN "\x30\x21" JIS_OUT, "a" JIS_IN "\x30\x21" JIS_OUT, "m 1,6"},
        {0, JIS_IN "\x30\x21" JIS_OUT, "a" JIS_IN "\x30\x21" JIS_OUT, "m 1,6"},
        {RU_E, JIS_IN "\x28\x21" JIS_OUT, JIS_IN "\x28\x21" JIS_OUT, "m 0,5"},
        {RU_E, JIS_IN "\x24\x22" JIS_OUT, JIS_IN "\x24\x22" JIS_OUT, "m 0,5"},
        {RU_E, "^.x$", JIS_IN "\x30\x21" JIS_OUT "x", "m 0,9"},
        {0, "^.x$", JIS_IN "\x30\x21" JIS_OUT "x", "m 0,9"},
        {RU_E, "^..$", JIS_IN "\x30\x21\x30\x22" JIS_OUT, "m 0,7"},
        {RU_E, "^.$", JIS_IN "\x30\x21\x30\x22" JIS_OUT, "n"},
        {RU_E, "(" JIS_IN "\x30\x22" JIS_OUT ")+", JIS_IN "\x30\x21\x30\x22\x30\x22" JIS_OUT,
         "m 5,9 7,9"},
        {RU_E, "[" JIS_IN "\x30\x22\x30\x21" JIS_OUT "]", "ab" JIS_IN "\x30\x21" JIS_OUT, "m 2,7"},
        {RU_E, "[^" JIS_IN "\x30\x21" JIS_OUT "]", JIS_IN "\x30\x21\x30\x22" JIS_OUT, "m 5,7"},
        /* The bytes of a two-byte character are none of the ASCII ones. */
        {RU_E, "0", JIS_IN "\x30\x21" JIS_OUT, "n"},
        {RU_E, "!", JIS_IN "\x30\x21" JIS_OUT "!", "m 5,9"},
        {RU_E, "\\(", JIS_IN "\x28\x21" JIS_OUT "(", "m 5,9"},
        /* A back reference compares characters: the group's text holds the
           shift sequence, the subject's second copy does not. */
        {0, "\\(.\\)\\1", JIS_IN "\x30\x21\x30\x21" JIS_OUT, "m 0,7 0,5"},
        {0, "\\(.\\)\\1", JIS_IN "\x30\x21\x30\x22" JIS_OUT, "n"},
        {0, "x\\(.\\)\\1", "x" JIS_IN "\x30\x21\x30\x21" JIS_OUT, "m 0,8 1,6"},
        /* A byte from 0x80 on in the one-byte state is that character. */
        {RU_E, "\xe9" JIS_IN "\x30\x21" JIS_OUT "\xe9", "x\xe9" JIS_IN "\x30\x21" JIS_OUT "\xe9",
         "m 1,11"},
        /* An invalid shift sequence ends the pattern's or the subject's
           reading. */
        {RU_E, "a\x1b$B\x30", "a", "c2"},
        {RU_E, "x", JIS_IN "\x30\x21" "x", "n"},
    };
    check_cases(cases, KT_COUNT(cases));
    setlocale(LC_ALL, "C");
}

/* Long subjects: the step over bytes that cannot start a match moves by
   whole characters, so a match after many multibyte characters is found
   at its byte offset, and an invalid sequence among the skipped text still
   ends the search. */
KT_TEST(skip_long_text)
{
    if (setlocale(LC_ALL, "C-UTF-8") == NULL) {
        KT_CHECK(!"setlocale C-UTF-8");
        return;
    }
    static char text[3 * 2000 + 8];
    size_t n = 0;
    for (int i = 0; i < 2000; i++) {
        memcpy(text + n, i % 2 ? "\xe2\x82\xac" : "\xc3\xa9", i % 2 ? 3 : 2);
        n += i % 2 ? 3 : 2;
    }
    memcpy(text + n, "x\xc3\xbc", 4);
    char got[80], want[80];
    snprintf(want, sizeof want, "m %d,%d", (int)n, (int)n + 3);
    run("x\xc3\xbc", text, RU_E, got, sizeof got);
    KT_EQ_STR(got, want);
    run("[x]\xc3\xbc", text, RU_E, got, sizeof got);
    KT_EQ_STR(got, want);
    snprintf(want, sizeof want, "m %d,%d", (int)n - 3, (int)n + 3);
    run("\xe2\x82\xacx\xc3\xbc", text, RU_E, got, sizeof got);
    KT_EQ_STR(got, want);
    run("\\(x\\)\xc3\xbc", text, 0, got, sizeof got);
    snprintf(want, sizeof want, "m %d,%d %d,%d", (int)n, (int)n + 3, (int)n, (int)n + 1);
    KT_EQ_STR(got, want);
    text[1000] = '\xff'; /* inside a multibyte character in the middle */
    run("x\xc3\xbc", text, RU_E, got, sizeof got);
    KT_EQ_STR(got, "n");
    run("\\(x\\)\\1*\xc3\xbc", text, 0, got, sizeof got);
    KT_EQ_STR(got, "n");
    setlocale(LC_ALL, "C");
}

KT_MAIN(host_reference, invalid_utf8, c_locale_bytes, shift_jis, jis, skip_long_text)
