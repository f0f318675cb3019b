/* Regular expressions: regcomp of typical patterns (one compile and free
 * per operation), and regexec over 1 MiB of text (ns per text byte) of a
 * literal, a class-heavy pattern and an alternation of ten words, none of
 * which occurs, so the whole text is scanned; and a back-reference pattern
 * over 4 KiB. The text is lower-case words and spaces. */
#include <regex.h>
#include <stdlib.h>
#include <string.h>

#include "bench.h"

#define TEXT_SIZE (1u << 20)
static char *text;

static void prepare(void)
{
    if (text != NULL) return;
    text = malloc(TEXT_SIZE + 1);
    unsigned x = 12345;
    for (unsigned i = 0; i < TEXT_SIZE; i++) {
        x = x * 1103515245u + 12345u;
        unsigned r = (x >> 16) % 32;
        text[i] = r < 5 ? ' ' : (char)('a' + r % 20); /* no letter past 't' */
    }
    text[TEXT_SIZE] = 0;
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

static void scan(const char *pattern, int cflags, size_t nmatch, uint32_t calls)
{
    prepare();
    regex_t re;
    if (regcomp(&re, pattern, cflags) != 0) return;
    regmatch_t m[2];
    for (uint32_t i = 0; i < calls; i++) {
        int r = regexec(&re, text, nmatch, m, 0);
        BENCH_KEEP(r);
    }
    regfree(&re);
}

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

static const struct bench_case cases[] = {
    {"regcomp_typical", compile_typical, 1, 0},
    {"regcomp_bre_backref", compile_bre_backref, 1, 0},
    {"regexec_literal_1M_per_byte", exec_literal, TEXT_SIZE, 0},
    {"regexec_literal_nmatch1_1M_per_byte", exec_literal_sub, TEXT_SIZE, 0},
    {"regexec_classes_1M_per_byte", exec_classes, TEXT_SIZE, 0},
    {"regexec_ten_words_1M_per_byte", exec_words, TEXT_SIZE, 0},
    {"regexec_backref_4K_per_byte", exec_backref, 4096, 0},
};
BENCH_MAIN(cases)
