/* Bad and extreme input for regcomp and regexec: patterns that take
 * exponential time in a backtracking matcher, deep nesting, the largest
 * bounds, patterns of 100,000 characters, long subjects, and the limits of
 * the work stack, the bracket lists and the parallel matcher's working
 * memory. Each must give a result or its error code, never a crash, a
 * stack overflow or a hang. */
#include <regex.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

static char *repeat_text(const char *unit, size_t times, const char *tail)
{
    size_t u = strlen(unit), t = strlen(tail);
    char *s = malloc(u * times + t + 1);
    if (s == NULL) return NULL;
    for (size_t i = 0; i < times; i++) memcpy(s + i * u, unit, u);
    memcpy(s + u * times, tail, t + 1);
    return s;
}

/* Set by the argument "light" (the run under the strict allocator, whose
 * every block costs pages of its own): the long patterns are a tenth as
 * long, and the case that runs the allocator out of memory is left out. */
static int light;

static int compile(regex_t *re, const char *pattern, int cflags)
{
    int err = regcomp(re, pattern, cflags);
    return err;
}

/* Patterns whose backtracking would take exponential time run in time
 * proportional to the subject with the parallel matcher. */
KT_TEST(no_exponential_time)
{
    static const struct {
        const char *pattern;
        int start; /* of the match on 10,000 a and a b, -1 for none */
    } patterns[] = {{"(a|aa)*b", 0}, {"(a*)*b", 0},          {"(a+)+b", 0},  {"((a*)*|b)*c", -1},
                    {"(a?){20}a{20}b", 9960}, {"(.*)*x", -1}, {"(a|a)*b", 0}, {"(a|b|ab)*b", 0}};
    char *text = repeat_text("a", 10000, "");
    char *text_b = repeat_text("a", 10000, "b");
    KT_CHECK(text != NULL && text_b != NULL);
    KT_FOR_CASES(i, patterns)
    {
        regex_t re;
        if (compile(&re, patterns[i].pattern, REG_EXTENDED) != 0) {
            KT_CHECK(0);
            continue;
        }
        regmatch_t m[3];
        KT_EQ_INT(regexec(&re, text, 3, m, 0), REG_NOMATCH);
        int r = regexec(&re, text_b, 3, m, 0);
        KT_EQ_INT(r, patterns[i].start >= 0 ? 0 : REG_NOMATCH);
        if (r == 0) {
            KT_EQ_INT(m[0].rm_so, patterns[i].start);
            KT_EQ_INT(m[0].rm_eo, 10001);
        }
        regfree(&re);
    }
    free(text);
    free(text_b);
}

/* 1,000 nested groups in both syntaxes; 100,000 opening parentheses end
 * with REG_EPAREN, and 400,000 exceed the work stack: REG_ESPACE. */
KT_TEST(deep_nesting)
{
    char *open = repeat_text("(", 1000, "a");
    char *closed = malloc(2100);
    strcpy(closed, open);
    for (int i = 0; i < 1000; i++) strcat(closed, ")");
    regex_t re;
    KT_EQ_INT(compile(&re, closed, REG_EXTENDED), 0);
    KT_EQ_UINT(re.re_nsub, 1000);
    regmatch_t m[1001];
    KT_EQ_INT(regexec(&re, "xay", 1001, m, 0), 0);
    int all = 1;
    for (int g = 0; g <= 1000; g++) all &= m[g].rm_so == 1 && m[g].rm_eo == 2;
    KT_CHECK(all);
    regfree(&re);
    free(open);
    free(closed);

    char *bre = repeat_text("\\(", 1000, "b");
    char *bre_closed = malloc(4100);
    strcpy(bre_closed, bre);
    for (int i = 0; i < 1000; i++) strcat(bre_closed, "\\)");
    KT_EQ_INT(compile(&re, bre_closed, 0), 0);
    KT_EQ_UINT(re.re_nsub, 1000);
    KT_EQ_INT(regexec(&re, "abc", 2, m, 0), 0);
    KT_EQ_INT(m[1].rm_so, 1);
    regfree(&re);
    free(bre);
    free(bre_closed);

    char *unclosed = repeat_text("(", 100000, "");
    KT_EQ_INT(compile(&re, unclosed, REG_EXTENDED), REG_EPAREN);
    free(unclosed);
    char *too_deep = repeat_text("(", 400000, "");
    KT_EQ_INT(compile(&re, too_deep, REG_EXTENDED), REG_ESPACE);
    free(too_deep);
}

KT_TEST(largest_bounds)
{
    regex_t re;
    char *a255 = repeat_text("a", 255, "");
    char *a254 = repeat_text("a", 254, "");
    KT_EQ_INT(compile(&re, "^a{255}$", REG_EXTENDED), 0);
    KT_EQ_INT(regexec(&re, a255, 0, NULL, 0), 0);
    KT_EQ_INT(regexec(&re, a254, 0, NULL, 0), REG_NOMATCH);
    regfree(&re);
    KT_EQ_INT(compile(&re, "^a\\{1,255\\}$", 0), 0);
    KT_EQ_INT(regexec(&re, a254, 0, NULL, 0), 0);
    regfree(&re);
    KT_EQ_INT(compile(&re, "(a{255}){2}", REG_EXTENDED), 0);
    regfree(&re);
    KT_EQ_INT(compile(&re, "a{256}", REG_EXTENDED), REG_BADBR);
    KT_EQ_INT(compile(&re, "a{0,256}", REG_EXTENDED), REG_BADBR);
    KT_EQ_INT(compile(&re, "a\\{256\\}", 0), REG_BADBR);
    KT_EQ_INT(compile(&re, "a{4294967297}", REG_EXTENDED), REG_BADBR);
    free(a255);
    free(a254);
}

/* Patterns of 100,000 characters. */
KT_TEST(long_patterns)
{
    regex_t re;
    regmatch_t m[2];
    /* (A subject in which every offset starts a path through the whole
       pattern, such as 100,000 a for a pattern of 100,000 a, keeps that
       many paths running at once: quadratic time. Here only one runs.) */
    size_t length = light ? 10000 : 100000;
    char *lit = repeat_text("b", length, "");
    lit[0] = 'a';
    KT_EQ_INT(compile(&re, lit, REG_EXTENDED), 0);
    KT_EQ_INT(regexec(&re, lit, 1, m, 0), 0);
    KT_EQ_INT(m[0].rm_eo, (regoff_t)length);
    lit[length - 1] = 'c';
    KT_EQ_INT(regexec(&re, lit, 1, m, 0), REG_NOMATCH);
    regfree(&re);
    free(lit);

    size_t count = light ? 3333 : 33333;
    char *groups = repeat_text("(a)", count, "");
    if (compile(&re, groups, REG_EXTENDED) == 0) {
        KT_EQ_UINT(re.re_nsub, count);
        /* So many states and tags that the parallel matcher's working
           memory cannot be sized: REG_ESPACE, not an overflow. */
        KT_EQ_INT(regexec(&re, "aaa", 2, m, 0), light ? REG_NOMATCH : REG_ESPACE);
        KT_EQ_INT(regexec(&re, "aaa", 0, NULL, 0), REG_NOMATCH);
        regfree(&re);
    } else {
        KT_CHECK(0);
    }
    free(groups);

    /* Alternatives: every level of the alternation holds the first
       positions of all the branches before it, so 3,000 compile and 33,333
       run out of memory. */
    char *alts = repeat_text("ab|", light ? 300 : 3000, "c");
    if (compile(&re, alts, REG_EXTENDED) == 0) {
        KT_EQ_INT(regexec(&re, "xxc", 1, m, 0), 0);
        KT_EQ_INT(m[0].rm_so, 2);
        regfree(&re);
    } else {
        KT_CHECK(0);
    }
    free(alts);
    if (!light) {
        alts = repeat_text("ab|", 33333, "c");
        int err = compile(&re, alts, REG_EXTENDED);
        KT_CHECK(err == 0 || err == REG_ESPACE);
        if (err == 0) regfree(&re);
        free(alts);
    }

    /* A bracket list of more than 32,768 terms is refused as it is read;
       one of 2,000 terms compiles (each term is one branch of an
       alternation, whose position sets grow with the square of the count). */
    char *bracket = repeat_text("a", 100000, "");
    bracket[0] = '[';
    bracket[99999] = ']';
    KT_EQ_INT(compile(&re, bracket, REG_EXTENDED), REG_ESPACE);
    bracket[20000] = 0;
    KT_EQ_INT(compile(&re, bracket, REG_EXTENDED), REG_EBRACK);
    bracket[light ? 200 : 2000] = ']';
    bracket[light ? 201 : 2001] = 0;
    if (compile(&re, bracket, REG_EXTENDED) == 0) regfree(&re);
    else KT_CHECK(0);
    free(bracket);

    /* More than 64 negated classes in one list. */
    char *classes = repeat_text("[:alpha:]", 65, "]");
    char *negated = malloc(strlen(classes) + 3);
    strcpy(negated, "[^");
    strcat(negated, classes);
    KT_EQ_INT(compile(&re, negated, REG_EXTENDED), REG_ESPACE);
    strcpy(negated + 2 + 64 * 9, "]");
    if (compile(&re, negated, REG_EXTENDED) == 0) {
        KT_EQ_INT(regexec(&re, "ab1", 1, m, 0), 0);
        KT_EQ_INT(m[0].rm_so, 2);
        regfree(&re);
    } else {
        KT_CHECK(0);
    }
    free(classes);
    free(negated);

    char *escapes = repeat_text("\\", 100001, "");
    KT_EQ_INT(compile(&re, escapes, REG_EXTENDED), REG_EESCAPE);
    free(escapes);
}

/* Long subjects: a match at the end of 1 MiB, and none. */
KT_TEST(long_subjects)
{
    size_t n = 1u << 20;
    char *text = malloc(n + 1);
    for (size_t i = 0; i < n; i++) text[i] = (char)('a' + i % 7);
    text[n] = 0;
    text[n - 3] = 'x';
    text[n - 2] = 'y';
    text[n - 1] = 'z';
    static const char *const patterns[] = {"xyz", "x[a-z]z$", "(x|y)+z", "[[:alpha:]]{3}$"};
    static const int on_last_two[] = {REG_NOMATCH, REG_NOMATCH, 0, REG_NOMATCH};
    KT_FOR_CASES(i, patterns)
    {
        regex_t re;
        regmatch_t m[2];
        KT_EQ_INT(compile(&re, patterns[i], REG_EXTENDED), 0);
        KT_EQ_INT(regexec(&re, text, 2, m, 0), 0);
        KT_EQ_INT(m[0].rm_so, (regoff_t)(n - 3));
        KT_EQ_INT(m[0].rm_eo, (regoff_t)n);
        KT_EQ_INT(regexec(&re, text + n - 2, 2, m, 0), on_last_two[i]);
        regfree(&re);
    }
    free(text);
}

/* Back references take the backtracking matcher, which explores every way
 * through nested repetitions (its time grows exponentially with them; the
 * subject is kept short) and never loops on empty references. */
KT_TEST(back_references_end)
{
    static const struct {
        const char *pattern;
        int want;
    } cases[] = {
        {"\\(a*\\)\\1b", REG_NOMATCH},
        {"\\(a*\\)*\\1c", REG_NOMATCH},
        {"\\(\\(a*\\)*\\)*\\2\\1c", REG_NOMATCH},
        {"\\(a*\\)\\(\\1\\)*\\2*b", REG_NOMATCH},
        {"\\(a\\)\\1*$", 0},
    };
    char *text = repeat_text("a", 16, "");
    KT_FOR_CASES(i, cases)
    {
        regex_t re;
        regmatch_t m[3];
        KT_EQ_INT(compile(&re, cases[i].pattern, 0), 0);
        KT_EQ_INT(regexec(&re, text, 3, m, 0), cases[i].want);
        regfree(&re);
    }
    free(text);
}

int main(int argc, char **argv)
{
    static const kt_fn fns[] = {no_exponential_time, deep_nesting,  largest_bounds,
                                long_patterns,       long_subjects, back_references_end};
    light = argc > 1 && strcmp(argv[1], "light") == 0;
    return kt_run(fns, sizeof fns / sizeof fns[0],
                  "no_exponential_time, deep_nesting, largest_bounds, long_patterns, "
                  "long_subjects, back_references_end");
}
