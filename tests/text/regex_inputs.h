/* The seeded generator of the regular-expression differential test, shared
 * by the test (regex_differential.c) and by the host-side program that
 * records the host C library's results (gen_regex_reference.c).
 *
 * Each case is a pattern with its compile flags and RI_SUBJECTS subjects.
 * Patterns are built from a small random syntax tree and written in
 * extended or basic syntax: literals over a, b and c, '.', bracket
 * expressions with ranges, classes and negation, groups (nested),
 * alternation, the repetition operators and bounds, anchors at the ends of
 * branches and, in basic syntax, back references to closed groups (outside
 * groups and not repeated: the host library can loop on others). Subjects
 * are short texts over the same letters, with capitals under REG_ICASE and
 * newlines under REG_NEWLINE.
 *
 * Only constructs that both libraries read the same way are generated: no
 * word assertions or shorthand escapes (each library has its own), no
 * repetition directly after an anchor or of an empty group.
 *
 * The arithmetic is that of a 32-bit unsigned long, as on both PowerPC
 * builds that use it. */
#ifndef REGEX_INPUTS_H
#define REGEX_INPUTS_H

#include <regex.h>

#define RI_CASES 10000
#define RI_SUBJECTS 5
#define RI_MAX_GROUPS 9
#define RI_PATTERN_MAX 200
#define RI_SUBJECT_MAX 24

struct ri_gen {
    unsigned long state;
    char *out;
    int len;
    int ere;
    int groups;       /* groups opened so far */
    unsigned closed;  /* bit n: group n is closed */
    int depth;
};

static unsigned long ri_next(struct ri_gen *g)
{
    unsigned long x = g->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    x &= 0xFFFFFFFFul;
    g->state = x;
    return x;
}

static int ri_below(struct ri_gen *g, int n) { return (int)(ri_next(g) % (unsigned long)n); }

static void ri_put(struct ri_gen *g, const char *s)
{
    while (*s && g->len < RI_PATTERN_MAX - 1) g->out[g->len++] = *s++;
    g->out[g->len] = 0;
}

static void ri_branch(struct ri_gen *g, int budget);

/* One atom with its repetition. */
static void ri_atom(struct ri_gen *g, int budget)
{
    static const char *const brackets[] = {"[ab]", "[^a]", "[a-b]", "[[:alpha:]]", "[^[:lower:]c]",
                                           "[b-c]", "[]a]", "[^]b]", "[a-]", "[[:digit:]a]"};
    int k = ri_below(g, 20);
    int can_repeat = 1;
    if (k < 9) {
        char s[2] = {(char)('a' + ri_below(g, 3)), 0};
        ri_put(g, s);
    } else if (k < 11) {
        ri_put(g, ".");
    } else if (k < 13) {
        ri_put(g, brackets[ri_below(g, 10)]);
    } else if (k < 17 && budget > 1 && g->groups < RI_MAX_GROUPS && g->depth < 4) {
        int n = ++g->groups;
        g->depth++;
        ri_put(g, g->ere ? "(" : "\\(");
        ri_branch(g, budget - 1);
        while (ri_below(g, 3) == 0) {
            ri_put(g, g->ere ? "|" : "\\|");
            ri_branch(g, budget - 1);
        }
        ri_put(g, g->ere ? ")" : "\\)");
        g->depth--;
        g->closed |= 1u << n;
    } else if (k < 18 && !g->ere && g->closed != 0 && g->depth == 0) {
        int n = 1 + ri_below(g, 9);
        while (!(g->closed & (1u << n))) n = n % 9 + 1;
        char s[3] = {'\\', (char)('0' + n), 0};
        ri_put(g, s);
        can_repeat = 0;
    } else {
        char s[2] = {(char)('a' + ri_below(g, 2)), 0};
        ri_put(g, s);
    }
    if (!can_repeat) return;
    int r = ri_below(g, 20);
    static const char *const ere_ops[] = {"*", "+", "?", "{2}", "{1,2}", "{0,1}", "{2,}", "{0,2}"};
    static const char *const bre_ops[] = {"*", "\\+", "\\?", "\\{2\\}", "\\{1,2\\}", "\\{0,1\\}",
                                          "\\{2,\\}", "\\{0,2\\}"};
    if (r < 8) ri_put(g, g->ere ? ere_ops[r] : bre_ops[r]);
}

/* A branch: optional anchors around one to four atoms. */
static void ri_branch(struct ri_gen *g, int budget)
{
    if (ri_below(g, 6) == 0) ri_put(g, "^");
    int atoms = 1 + ri_below(g, 3);
    for (int i = 0; i < atoms; i++) ri_atom(g, budget);
    if (ri_below(g, 6) == 0) ri_put(g, "$");
}

/* Writes case `index`'s pattern into `pattern` and returns its flags. */
static int ri_pattern(unsigned long index, char *pattern)
{
    struct ri_gen g = {0};
    g.state = 0x9E3779B9ul ^ (index * 2654435761ul + 1);
    g.state &= 0xFFFFFFFFul;
    if (g.state == 0) g.state = 1;
    for (int i = 0; i < 4; i++) ri_next(&g);
    g.out = pattern;
    g.len = 0;
    pattern[0] = 0;
    int flags = ri_below(&g, 2) ? REG_EXTENDED : 0;
    g.ere = flags & REG_EXTENDED;
    if (ri_below(&g, 6) == 0) flags |= REG_ICASE;
    if (ri_below(&g, 6) == 0) flags |= REG_NEWLINE;
    ri_branch(&g, 3);
    while (ri_below(&g, 4) == 0) {
        ri_put(&g, g.ere ? "|" : "\\|");
        g.closed = 0; /* a back reference names a group of its own branch */
        ri_branch(&g, 3);
    }
    return flags;
}

/* Writes subject `k` of case `index` and returns its execution flags. */
static int ri_subject(unsigned long index, int k, int cflags, char *subject)
{
    struct ri_gen g = {0};
    g.state = (0x85EBCA6Bul ^ (index * 40503ul + (unsigned long)k * 977ul + 7)) & 0xFFFFFFFFul;
    if (g.state == 0) g.state = 1;
    for (int i = 0; i < 4; i++) ri_next(&g);
    int n = ri_below(&g, RI_SUBJECT_MAX - 4);
    for (int i = 0; i < n; i++) {
        int r = ri_below(&g, 16);
        char c = (char)('a' + r % 3);
        if ((cflags & REG_ICASE) && r >= 12) c = (char)('A' + r % 3);
        else if ((cflags & REG_NEWLINE) && r == 15) c = '\n';
        else if (r == 14) c = (char)('1' + ri_below(&g, 2));
        subject[i] = c;
    }
    subject[n] = 0;
    int e = ri_below(&g, 8);
    return e == 0 ? REG_NOTBOL : e == 1 ? REG_NOTEOL : 0;
}

#endif
