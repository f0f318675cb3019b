/* Regular expressions: regcomp of typical patterns (one compile and free
 * per operation), and regexec over 1 MiB of text (ns per text byte) of a
 * literal, a class-heavy pattern and an alternation of ten words, none of
 * which occurs, so the whole text is scanned; and a back-reference pattern
 * over 4 KiB, and three back-reference patterns on short subjects whose
 * paths meet again (overlapping bracket items, a repetition of a
 * repetition). The text is lower-case words and spaces. All of these run in
 * the C locale (the library starts in "C-UTF-8"); the _utf8 cases scan a
 * text with two-byte letters under a UTF-8 locale on both sides. */
#include <locale.h>
#include <regex.h>
#include <stdlib.h>
#include <string.h>

#include "bench.h"

#define TEXT_SIZE (1u << 20)
static char *text;

static char *utf8_text;

/* The locale of a case: the C locale, or UTF-8 (the host's C.UTF-8 through
   LOCPATH, the library's "C-UTF-8"). */
static void use_locale(int utf8)
{
#ifdef BENCH_GLIBC
    const char *name = utf8 ? "C.UTF-8" : "C";
#else
    const char *name = utf8 ? "C-UTF-8" : "C";
#endif
    if (!setlocale(LC_ALL, name)) {
        bench_write("bench: no UTF-8 locale (LOCPATH)\n");
        exit(1);
    }
}

static void prepare(void)
{
    use_locale(0);
    if (text != NULL) return;
    text = malloc(TEXT_SIZE + 1);
    unsigned x = 12345;
    for (unsigned i = 0; i < TEXT_SIZE; i++) {
        x = x * 1103515245u + 12345u;
        unsigned r = (x >> 16) % 32;
        text[i] = r < 5 ? ' ' : (char)('a' + r % 20); /* no letter past 't' */
    }
    text[TEXT_SIZE] = 0;
    /* The same words with every third letter as a two-byte one. */
    utf8_text = malloc(TEXT_SIZE + 1);
    size_t n = 0;
    for (unsigned i = 0; n + 2 < TEXT_SIZE; i++) {
        char c = text[i];
        if (c != ' ' && i % 3 == 0) {
            utf8_text[n++] = (char)0xc3;
            utf8_text[n++] = (char)(0xa0 + (c - 'a'));
        } else {
            utf8_text[n++] = c;
        }
    }
    utf8_text[n] = 0;
}

static const char *const typical[] = {
    "^[a-z0-9._-]+@[a-z0-9.-]+\\.(com|org|net)$",
    "([0-9]{1,3}\\.){3}[0-9]{1,3}",
    "^(GET|POST|PUT) /[^ ]* HTTP/1\\.[01]$",
    "[[:space:]]*([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*=[[:space:]]*(.*)",
};

static void compile_typical(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) {
        regex_t re;
        int err = regcomp(&re, typical[i % 4], REG_EXTENDED);
        BENCH_KEEP(err);
        if (err == 0) regfree(&re);
    }
}

static void compile_bre_backref(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) {
        regex_t re;
        int err = regcomp(&re, "^\\(a*\\)b\\{1,3\\}\\1$", 0);
        BENCH_KEEP(err);
        if (err == 0) regfree(&re);
    }
}

static void scan_in(int utf8, const char *pattern, int cflags, size_t nmatch, uint32_t calls)
{
    prepare();
    use_locale(utf8);
    regex_t re;
    if (regcomp(&re, pattern, cflags) != 0) return;
    regmatch_t m[2];
    for (uint32_t i = 0; i < calls; i++) {
        int r = regexec(&re, utf8 ? utf8_text : text, nmatch, m, 0);
        BENCH_KEEP(r);
    }
    regfree(&re);
}

static void scan(const char *pattern, int cflags, size_t nmatch, uint32_t calls)
{
    scan_in(0, pattern, cflags, nmatch, calls);
}

static void exec_literal_utf8(uint32_t calls) { scan_in(1, "n\xc3\xa4" "edle", REG_EXTENDED, 1, calls); }
static void exec_classes_utf8(uint32_t calls)
{
    scan_in(1, "[[:alpha:]][[:upper:]]", REG_EXTENDED, 0, calls);
}
static void exec_dot_utf8(uint32_t calls) { scan_in(1, "q.{3}z", REG_EXTENDED, 0, calls); }

static void exec_literal(uint32_t calls) { scan("needle", REG_EXTENDED, 0, calls); }
static void exec_literal_sub(uint32_t calls) { scan("needle", REG_EXTENDED, 1, calls); }
static void exec_classes(uint32_t calls)
{
    scan("[[:digit:]]+[[:punct:]][[:upper:]]", REG_EXTENDED, 0, calls);
}
static void exec_words(uint32_t calls)
{
    scan("(zebra|yak|walrus|vole|urchin|quail|xerus|wombat|zander|yeti)", REG_EXTENDED, 1, calls);
}

static void exec_backref(uint32_t calls)
{
    prepare();
    regex_t re;
    if (regcomp(&re, "\\([u-z][a-t]\\)\\1", 0) != 0) return;
    char saved = text[4096];
    text[4096] = 0;
    for (uint32_t i = 0; i < calls; i++) {
        regmatch_t m[2];
        int r = regexec(&re, text, 2, m, 0);
        BENCH_KEEP(r);
    }
    text[4096] = saved;
    regfree(&re);
}

/* Back-reference patterns whose paths meet again on short subjects: a
   bracket whose items overlap, and a repetition of a repetition before
   the reference (one regexec per operation). */
static void exec_meeting_paths(const char *pattern, int cflags, const char *subject,
                               uint32_t calls)
{
    use_locale(0);
    regex_t re;
    if (regcomp(&re, pattern, cflags) != 0) return;
    for (uint32_t i = 0; i < calls; i++) {
        regmatch_t m[2];
        int r = regexec(&re, subject, 2, m, 0);
        BENCH_KEEP(r);
    }
    regfree(&re);
}

static void exec_overlap_icase(uint32_t calls)
{
    exec_meeting_paths("[AA]*\\(\\)\\1", REG_ICASE, "aaaaaaaaaaaaaaaaaaaaaaaa", calls);
}
static void exec_overlap_class(uint32_t calls)
{
    exec_meeting_paths("\\(\\)[a[:alpha:]]*x\\1", 0, "aaaaaaaaaaaaaaaaaaaaaa", calls);
}
static void exec_nested_star(uint32_t calls)
{
    exec_meeting_paths("\\([Aa[:graph:]]*\\)*\\1", 0, "aaaaaaaaaaaaaab", calls);
}

static const struct bench_case cases[] = {
    {"regcomp_typical", compile_typical, 1, 0},
    {"regcomp_bre_backref", compile_bre_backref, 1, 0},
    {"regexec_literal_1M_per_byte", exec_literal, TEXT_SIZE, 0},
    {"regexec_literal_nmatch1_1M_per_byte", exec_literal_sub, TEXT_SIZE, 0},
    {"regexec_classes_1M_per_byte", exec_classes, TEXT_SIZE, 0},
    {"regexec_ten_words_1M_per_byte", exec_words, TEXT_SIZE, 0},
    {"regexec_backref_4K_per_byte", exec_backref, 4096, 0},
    {"regexec_backref_overlap_icase_24", exec_overlap_icase, 1, 0},
    {"regexec_backref_overlap_class_22", exec_overlap_class, 1, 0},
    {"regexec_backref_nested_star_15", exec_nested_star, 1, 0},
    {"regexec_literal_utf8_1M_per_byte", exec_literal_utf8, TEXT_SIZE, 0},
    {"regexec_classes_utf8_1M_per_byte", exec_classes_utf8, TEXT_SIZE, 0},
    {"regexec_dot_utf8_1M_per_byte", exec_dot_utf8, TEXT_SIZE, 0},
};
BENCH_MAIN(cases)
