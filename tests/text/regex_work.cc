/* The backtracking matcher's work on subjects where paths meet again: a
 * bracket whose items overlap, or a repetition before a back reference,
 * multiply the paths through the same states, so a matcher that explores
 * each of them takes exponential time. Each state entered at one place of
 * the subject with the same tag values is explored once, so the work (the
 * states entered, which the library records in the program's context for
 * each regexec) grows with a small power of the subject's length; the
 * answers are the POSIX ones. */
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../ground/context.h"
#include "kelto_test.h"

namespace {

struct work_case {
    int cflags;
    const char *pattern;
    const char *tail;  // the subject: `count` a's, then this
    int count;
    int degree;        // of the polynomial in the subject's length that bounds the work
    bool match;        // groups 0 and 1 are (0, length) and empty `back` before the end
    int back;
};

const work_case cases[] = {
    /* Four bracket items for one character: 4^24 paths of a's. */
    {REG_ICASE, "[AA]*\\(\\)\\1", "", 24, 1, true, 0},
    /* Two items for each a, and no x: every attempt fails. */
    {0, "\\(\\)[a[:alpha:]]*x\\1", "", 22, 2, false, 0},
    /* A repetition of a repetition before the reference. */
    {0, "\\([Aa[:graph:]]*\\)*\\1", "b", 14, 2, true, 0},
    {0, "\\(a\\|a\\)*\\1b", "", 16, 3, false, 0},
    /* The reference can only match after an empty last pass. */
    {0, "\\(a*\\)*x\\1", "x", 16, 2, true, 1},
};

// Runs a case on `count` a's: the states the matcher entered, and in
// `got` the offsets of groups 0 and 1 ("r1" for no match).
uint32 run(const work_case &c, int count, char *got, size_t size)
{
    regex_t re;
    if (regcomp(&re, c.pattern, c.cflags) != 0) {
        snprintf(got, size, "compile");
        return 0;
    }
    size_t t = strlen(c.tail);
    char *s = (char *)malloc((size_t)count + t + 1);
    memset(s, 'a', (size_t)count);
    memcpy(s + count, c.tail, t + 1);
    regmatch_t m[2];
    int r = regexec(&re, s, 2, m, 0);
    uint32 steps = get_runtime_context()->regex_steps;
    if (r == 0)
        snprintf(got, size, "%d,%d %d,%d", (int)m[0].rm_so, (int)m[0].rm_eo, (int)m[1].rm_so,
                 (int)m[1].rm_eo);
    else
        snprintf(got, size, "r%d", r);
    free(s);
    regfree(&re);
    return steps;
}

} // namespace

/* Each case's length and twice as many: the answer, a bound of 8 (n + 1)^d
   on the states entered, and a growth by at most 2^d + 1 from n to 2n. */
KT_TEST(polynomial_work)
{
    KT_FOR_CASES(i, cases)
    {
        const work_case &c = cases[i];
        uint32 steps[2];
        for (int k = 0; k < 2; k++) {
            int n = c.count << k;
            char got[64], want[64];
            steps[k] = run(c, n, got, sizeof got);
            int length = n + (int)strlen(c.tail);
            if (c.match) snprintf(want, sizeof want, "0,%d %d,%d", length, length - c.back, length - c.back);
            else snprintf(want, sizeof want, "r%d", REG_NOMATCH);
            KT_EQ_STR(got, want);
            unsigned long long bound = 8;
            for (int d = 0; d < c.degree; d++) bound *= (unsigned long long)(n + 1);
            KT_CHECK(steps[k] > 0 && steps[k] <= bound);
        }
        KT_CHECK(steps[1] <= ((1u << c.degree) + 1) * steps[0]);
    }
}

KT_MAIN(polynomial_work)
