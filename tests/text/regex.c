/* regcomp, regexec, regerror and regfree: POSIX matching rules as tables
 * (leftmost-longest matches and submatches, both syntaxes, REG_ICASE,
 * REG_NEWLINE, REG_NOSUB, REG_NOTBOL and REG_NOTEOL, back references and
 * the extensions), every error of a malformed pattern, and the texts of
 * regerror. */
#include <regex.h>
#include <string.h>

#include "kelto_test.h"

#define E REG_EXTENDED
#define I REG_ICASE
#define N REG_NEWLINE

struct match_case {
    int cflags;
    const char *pattern;
    const char *subject;
    int eflags;
    /* The offsets of the groups from 0 as "so,eo so,eo ...", or NULL for
       no match. Groups beyond the ones listed must be -1, -1. */
    const char *want;
};

static const struct match_case match_cases[] = {
    /* Leftmost, then longest, then the subexpression rules. */
    {E, "a|ab", "ab", 0, "0,2"},
    {E, "(a|ab)(c|bcd)(d*)", "abcd", 0, "0,4 0,1 1,4 4,4"},
    {E, "(wee|week)(knights|night)", "weeknights", 0, "0,10 0,3 3,10"},
    {E, "(a*)*", "b", 0, "0,0 0,0"},
    {E, "(a*)+", "b", 0, "0,0 0,0"},
    {E, "(a|b)*c", "abac", 0, "0,4 2,3"},
    {E, "(a*)*b", "aaab", 0, "0,4 0,3"},
    {E, "((a)|b)+", "ab", 0, "0,2 1,2 -1,-1"},
    {E, "(a)|b", "b", 0, "0,1 -1,-1"},
    /* A group in an alternative that was not taken took no part. */
    {E, "b|()", "b", 0, "0,1 -1,-1"},
    {E, "b|()", "a", 0, "0,0 0,0"},
    {E, "()|b", "b", 0, "0,1 -1,-1"},
    {E, "(a()|b)c", "bc", 0, "0,2 0,1 -1,-1"},
    {E, "(a()|b)c", "ac", 0, "0,2 0,1 1,1"},
    {E, "(()|b)c", "bc", 0, "0,2 0,1 -1,-1"},
    {E, "x(()|y)", "x", 0, "0,1 1,1 1,1"},
    {0, ")*[^ab]b\\+\\|\\(\\)\\+$\\|b\\{1\\}", "xa4bbbb*a", 0, "2,7 -1,-1"},
    {E, "x*", "abc", 0, "0,0"},
    {E, "a(b)(c(d))", "xabcdx", 0, "1,5 2,3 3,5 4,5"},
    {E, "(.*)(.*)", "ab", 0, "0,2 0,2 2,2"},
    {E, "a{2,3}", "aaaa", 0, "0,3"},
    {E, "(a{2}){2}", "aaaaa", 0, "0,4 2,4"},
    {E, "a{0}b", "ab", 0, "1,2"},
    {E, "b$", "ab", 0, "1,2"},
    {E, "", "abc", 0, "0,0"},
    {E, "()", "abc", 0, "0,0 0,0"},
    {E, "a||b", "b", 0, "0,1"},
    {E, "(|a)b", "ab", 0, "0,2 0,1"},
    {E, "a)", "a)", 0, "0,2"},
    {E, "[]a]+", "x]a]", 0, "1,4"},
    {E, "[^]a]", "]ab", 0, "2,3"},
    {E, "[a-]+", "x-a-", 0, "1,4"},
    {E, "[a-z--]+", "q-z", 0, "0,3"},
    {E, "[a-z--0]", "/", 0, "0,1"},
    {E, "[[:digit:]x]+", "ab1x2", 0, "2,5"},
    {E, "[^[:alpha:]]", "ab1", 0, "2,3"},
    {E, "[%--]", ",", 0, "0,1"},
    /* A group under a {0} bound took no part. */
    {E, "(a){0}b", "ab", 0, "1,2 -1,-1"},
    {E, "((a)b){0}c", "abc", 0, "2,3 -1,-1 -1,-1"},
    /* An optional part whose empty way holds an assertion can also be
       passed around. */
    {E, "a(c{0,2}$)?d", "ad", 0, "0,2 -1,-1"},
    {E, "(^|)b", "ab", 0, "1,2 1,1"},
    {E, "(^a*)?b", "xb", 0, "1,2 -1,-1"},
    {E, "(^a*)?b", "b", 0, "0,1 0,0"},
    /* Empty branches under different assertions: each branch's holds. */
    {E, "$|^", "ab", 0, "0,0"},
    {E, "$|^", "ab", REG_NOTBOL, "2,2"},
    {E, "x($|^)", "ax", 0, "1,2 2,2"},
    {E, "($|^)x", "ax", 0, NULL},
    {E, "($|^)x", "xa", 0, "0,1 0,0"},
    {E, "a(x|$|^)", "ba", 0, "1,2 2,2"},
    /* Basic syntax. */
    {0, "a\\{2,3\\}", "aaaa", 0, "0,3"},
    {0, "*a", "x*a", 0, "1,3"},
    {0, "^*", "*x", 0, "0,1"},
    {0, "\\(*a\\)", "*a", 0, "0,2 0,2"},
    {0, "a**", "aa", 0, "0,2"},
    {0, "a\\|b", "b", 0, "0,1"},
    {0, "a\\+", "xaa", 0, "1,3"},
    {0, "a\\?b", "b", 0, "0,1"},
    {0, "a|b", "a|b", 0, "0,3"},
    {0, "a+?", "a+?", 0, "0,3"},
    {0, "x$y", "x$y", 0, "0,3"},
    {0, "x^", "x^", 0, "0,2"},
    {0, "\\(a$\\)", "ba", 0, "1,2 1,2"},
    {0, "\\(^a\\)", "ab", 0, "0,1 0,1"},
    {E, "a\\|b", "a|b", 0, "0,3"},
    {E, "(a)\\1", "a1", 0, "0,2 0,1"},
    /* Back references. */
    {0, "\\(a*\\)\\1", "aaaa", 0, "0,4 0,2"},
    {0, "\\(a\\)\\1", "xaab", 0, "1,3 1,2"},
    {0, "\\(a\\)\\1x", "aab", 0, NULL},
    {0, "\\(a*\\)\\(\\1\\)*b", "c", 0, NULL},
    {0, "\\(b\\)*\\1", "ab", 0, "0,0 -1,-1"},
    {0, "\\([ab]\\)\\1", "abba", 0, "1,3 1,2"},
    {0, "\\(a\\|b\\)*\\1", "abb", 0, "0,3 1,2"},
    {0, "\\(.\\)\\1\\|x", "xyy", 0, "0,1 -1,-1"},
    {0, "b\\(.\\)\\1", "abcc", 0, "1,4 2,3"},
    /* An empty back reference does not stop later paths through its
       state: the longest match wins. */
    {0, "a*\\(\\)\\1", "a", 0, "0,1 1,1"},
    {0, "a*\\(\\)\\1", "aaa", 0, "0,3 3,3"},
    {0, "a\\{1,\\}\\(\\)\\1", "1-aaa*", 0, "2,5 5,5"},
    {0, "a*\\(\\)\\1\\1", "aa", 0, "0,2 2,2"},
    {0 | I, "A*\\(\\)\\1", "aA", 0, "0,2 2,2"},
    {0, "b*\\(\\)\\1x", "bbx", 0, "0,3 2,2"},
    /* A back reference to a finished group inside a group still open. */
    {0, "\\(a\\(b\\)\\2\\)c", "abbc", 0, "0,4 0,3 1,2"},
    {0, "a\\(\\([bc]\\)\\2\\)*d", "abbccd", 0, "0,6 3,5 3,4"},
    {0, "\\(x\\(a*\\)\\2y\\)", "xaaaay", 0, "0,6 0,6 1,3"},
    {0, "\\(\\(\\(a\\)\\3\\)\\2\\)", "aaaa", 0, "0,4 0,4 0,2 0,1"},
    {0 | I, "\\(a\\(B\\)\\2\\)c", "AbBC", 0, "0,4 0,3 1,2"},
    /* A null last pass of a repetition before a back reference. */
    {0, "\\(a*\\)*x\\1", "ax", 0, "0,2 1,1"},
    {0, "\\(a*\\)*\\(x\\)\\(\\1\\)", "ax", 0, "0,2 1,1 1,2 2,2"},
    {0, "\\(a*\\)\\+x\\1", "ax", 0, "0,2 1,1"},
    {0, "\\(a*\\)*x\\1", "aaxaa", 0, "0,5 0,2"},
    {0, "\\(a*\\)*x\\1", "x", 0, "0,1 0,0"},
    {0, "\\(a*\\)*x", "ax", 0, "0,2 0,1"},
    /* After a back reference the previous character is the last one it
       matched. */
    {0, "\\(-a\\)\\1\\>", "-a-a ", 0, "0,4 0,2"},
    {0, "\\(a-\\)\\1\\<", "a-a-b", 0, "0,4 0,2"},
    /* REG_ICASE. */
    {E | I, "abc", "xABC", 0, "1,4"},
    {E | I, "[a-c]+", "xBcA", 0, "1,4"},
    {E | I, "[B-C]+", "abc", 0, "1,3"},
    {E | I, "[[:upper:]]", "a", 0, "0,1"},
    {E | I, "[[:lower:]]", "A", 0, "0,1"},
    {E, "[[:upper:]]", "a", 0, NULL},
    {E | I, "[^a]", "Aa", 0, NULL},
    {E | I, "[^[:upper:]]", "aB1", 0, "2,3"},
    {0 | I, "\\(A\\)\\1", "aa", 0, "0,2 0,1"},
    /* REG_NEWLINE. */
    {E | N, "^b", "a\nb", 0, "2,3"},
    {E, "^b", "a\nb", 0, NULL},
    {E | N, "a$", "a\nb", 0, "0,1"},
    {E, "a$", "a\nb", 0, NULL},
    {E | N, "a.b", "a\nb", 0, NULL},
    {E, "a.b", "a\nb", 0, "0,3"},
    {E | N, "a[^x]b", "a\nb", 0, NULL},
    {E, "a[^x]b", "a\nb", 0, "0,3"},
    {E | N, "b$", "ab\n", 0, "1,2"},
    {E | N, "^$", "a\n\nb", 0, "2,2"},
    /* REG_NOTBOL and REG_NOTEOL. */
    {E, "^a", "a", REG_NOTBOL, NULL},
    {E | N, "^a", "b\na", REG_NOTBOL, "2,3"},
    {E, "a$", "a", REG_NOTEOL, NULL},
    {E | N, "a$", "a\nb", REG_NOTEOL, "0,1"},
    {E, "^$", "", REG_NOTBOL, NULL},
    {E, "x*", "", REG_NOTBOL | REG_NOTEOL, "0,0"},
    /* The extensions: escapes, word assertions, hexadecimal codes. */
    {E, "\\x41\\x{42}", "xAB", 0, "1,3"},
    {E, "\\x{000041}", "A", 0, "0,1"},
    {E, "\\w+", "-a_1-", 0, "1,4"},
    {E, "\\W", "ab-", 0, "2,3"},
    {E, "\\d+", "ab12", 0, "2,4"},
    {E, "\\D", "12a", 0, "2,3"},
    {E, "\\s\\S", "a b", 0, "1,3"},
    {E, "\\t\\n\\r\\f\\a\\e", "\t\n\r\f\a\033", 0, "0,6"},
    {E, "\\bfoo\\b", "a foo b", 0, "2,5"},
    {E, "\\bfoo\\b", "afoob", 0, NULL},
    {E, "\\<foo\\>", "a foo", 0, "2,5"},
    {E, "o\\B.", "foo", 0, "1,3"},
    {E, "\\.\\\\", "a.\\", 0, "1,3"},
    {E, "a\\{", "a{", 0, "0,2"},
};

static void parse_want(const char *s, regmatch_t *m, int n)
{
    for (int i = 0; i < n; i++) m[i].rm_so = m[i].rm_eo = -1;
    for (int i = 0; s != NULL && *s != 0 && i < n; i++) {
        int v[2];
        for (int k = 0; k < 2; k++) {
            int sign = 1, x = 0;
            if (*s == '-') {
                sign = -1;
                s++;
            }
            while (*s >= '0' && *s <= '9') x = x * 10 + (*s++ - '0');
            v[k] = sign * x;
            if (*s == ',' || *s == ' ') s++;
        }
        m[i].rm_so = v[0];
        m[i].rm_eo = v[1];
    }
}

KT_TEST(matches)
{
    KT_FOR_CASES(i, match_cases)
    {
        const struct match_case *c = &match_cases[i];
        regex_t re;
        int err = regcomp(&re, c->pattern, c->cflags);
        KT_EQ_INT(err, 0);
        if (err != 0) continue;
        regmatch_t got[8], want[8];
        for (int g = 0; g < 8; g++) got[g].rm_so = got[g].rm_eo = -7;
        int r = regexec(&re, c->subject, 8, got, c->eflags);
        KT_EQ_INT(r, c->want != NULL ? 0 : REG_NOMATCH);
        if (r == 0 && c->want != NULL) {
            parse_want(c->want, want, 8);
            for (int g = 0; g < 8; g++) {
                KT_EQ_INT(got[g].rm_so, want[g].rm_so);
                KT_EQ_INT(got[g].rm_eo, want[g].rm_eo);
            }
        }
        /* The same without offsets asked for: the same answer. */
        KT_EQ_INT(regexec(&re, c->subject, 0, NULL, c->eflags), r);
        regfree(&re);
    }
}

KT_TEST(group_counts)
{
    static const struct {
        int cflags;
        const char *pattern;
        size_t nsub;
    } cases[] = {
        {E, "", 0},
        {E, "a(b)(c(d))", 3},
        {0, "\\(a\\)\\1", 1},
        {0, "(a)", 0},
        {E, "((((a))))", 4},
        {E, "(a){0}(b)", 2},
        {E, "\\(a\\)", 0},
    };
    KT_FOR_CASES(i, cases)
    {
        regex_t re;
        KT_EQ_INT(regcomp(&re, cases[i].pattern, cases[i].cflags), 0);
        KT_EQ_UINT(re.re_nsub, cases[i].nsub);
        regfree(&re);
    }
}

/* Entries beyond the groups get -1; a failed match leaves pmatch alone;
 * with REG_NOSUB pmatch is never written. */
KT_TEST(pmatch_rules)
{
    regex_t re;
    regmatch_t m[5];
    KT_EQ_INT(regcomp(&re, "(b)", E), 0);
    for (int i = 0; i < 5; i++) m[i].rm_so = m[i].rm_eo = 99;
    KT_EQ_INT(regexec(&re, "abc", 5, m, 0), 0);
    KT_EQ_INT(m[0].rm_so, 1);
    KT_EQ_INT(m[1].rm_eo, 2);
    for (int i = 2; i < 5; i++) {
        KT_EQ_INT(m[i].rm_so, -1);
        KT_EQ_INT(m[i].rm_eo, -1);
    }
    for (int i = 0; i < 5; i++) m[i].rm_so = m[i].rm_eo = 99;
    KT_EQ_INT(regexec(&re, "xyz", 5, m, 0), REG_NOMATCH);
    KT_EQ_INT(m[0].rm_so, 99);
    /* nmatch 1: only the whole match. */
    KT_EQ_INT(regexec(&re, "abc", 1, m, 0), 0);
    KT_EQ_INT(m[0].rm_so, 1);
    KT_EQ_INT(m[1].rm_so, 99);
    regfree(&re);

    static const struct {
        int cflags;
        const char *pattern;
    } nosub[] = {{E | REG_NOSUB, "(b)+"}, {REG_NOSUB, "\\(b\\)\\1"}, {E | REG_NOSUB, "x*"}};
    KT_FOR_CASES(i, nosub)
    {
        KT_EQ_INT(regcomp(&re, nosub[i].pattern, nosub[i].cflags), 0);
        for (int k = 0; k < 5; k++) m[k].rm_so = m[k].rm_eo = 99;
        KT_EQ_INT(regexec(&re, "abbc", 5, m, 0), 0);
        for (int k = 0; k < 5; k++) KT_EQ_INT(m[k].rm_so, 99);
        KT_EQ_INT(regexec(&re, "ac", 5, m, 0), nosub[i].pattern[0] == 'x' ? 0 : REG_NOMATCH);
        regfree(&re);
    }
    /* One compiled expression serves several calls. */
    KT_EQ_INT(regcomp(&re, "a+", E), 0);
    KT_EQ_INT(regexec(&re, "baa", 1, m, 0), 0);
    KT_EQ_INT(regexec(&re, "bbb", 1, m, 0), REG_NOMATCH);
    KT_EQ_INT(regexec(&re, "aaab", 1, m, 0), 0);
    KT_EQ_INT(m[0].rm_eo, 3);
    regfree(&re);
    /* regfree of an expression whose automaton pointer is NULL. */
    re.re_automaton = NULL;
    regfree(&re);
    KT_PASS_();
}

KT_TEST(errors)
{
    static const struct {
        int cflags;
        const char *pattern;
        int code;
    } cases[] = {
        {0, "a\\{2,1\\}", REG_BADBR},
        {E, "a{256}", REG_BADBR},
        {E, "a{1,256}", REG_BADBR},
        {E, "a{,3}", REG_BADBR},
        {E, "a{}", REG_BADBR},
        {E, "a{,}", REG_BADBR},
        {E, "a{1", REG_BADBR},
        {E, "a{1,2", REG_BADBR},
        {E, "a{x}", REG_BADBR},
        {0, "a\\{1}", REG_BADBR},
        {0, "a\\{1", REG_BADBR},
        {E, "a{99999999999}", REG_BADBR},
        {E, "*a", REG_BADRPT},
        {E, "a|*b", REG_BADRPT},
        {E, "(+a)", REG_BADRPT},
        {E, "?", REG_BADRPT},
        {E, "{1}", REG_BADRPT},
        {0, "\\{1\\}", REG_BADRPT},
        {0, "\\+a", REG_BADRPT},
        {0, "\\?", REG_BADRPT},
        {E, "[a", REG_EBRACK},
        {E, "[", REG_EBRACK},
        {E, "[^", REG_EBRACK},
        {E, "[]", REG_EBRACK},
        {E, "[[:alpha:]", REG_EBRACK},
        {E, "[z-a]", REG_ERANGE},
        {E, "[a-z-0]", REG_ERANGE},
        {E, "[b-a-]", REG_ERANGE},
        {E, "[[:foo:]]", REG_ECTYPE},
        {E, "[[:alpha]]", REG_ECTYPE},
        {E, "[[:alpha:x]", REG_ECTYPE},
        {E, "[[:abcdefghijklmnop:]]", REG_ECTYPE},
        {E, "[[.a.]]", REG_ECOLLATE},
        {E, "[[=a=]]", REG_ECOLLATE},
        {E, "\\x{41", REG_EBRACE},
        {E, "\\x{1100000}", REG_EBRACE},
        {E, "a\\", REG_EESCAPE},
        {0, "\\", REG_EESCAPE},
        {0, "a\\)", REG_EPAREN},
        {0, "\\(a", REG_EPAREN},
        {0, "\\(\\(a\\)", REG_EPAREN},
        {E, "(a", REG_EPAREN},
        {E, "((a)|b", REG_EPAREN},
        {0, "\\(a\\)\\2", REG_ESUBREG},
        {0, "\\1", REG_ESUBREG},
        {0, "\\(a\\1", REG_EPAREN},
    };
    KT_FOR_CASES(i, cases)
    {
        regex_t re;
        re.re_nsub = 77;
        KT_EQ_INT(regcomp(&re, cases[i].pattern, cases[i].cflags), cases[i].code);
    }
    /* A back reference to a group that exists compiles, in its own group
       or not; re_nsub is kept after a failed compile past the parse. */
    regex_t re;
    KT_EQ_INT(regcomp(&re, "\\(a\\1\\)", 0), 0);
    regfree(&re);
    KT_EQ_INT(regcomp(&re, "\\(a\\)\\(b\\)\\3", 0), REG_ESUBREG);
    KT_EQ_UINT(re.re_nsub, 2);
}

KT_TEST(error_texts)
{
    static const char *const texts[] = {
        "No error",
        "No match",
        "Invalid regexp",
        "Unknown collating element",
        "Unknown character class name",
        "Trailing backslash",
        "Invalid back reference",
        "Missing ']'",
        "Missing ')'",
        "Missing '}'",
        "Invalid contents of {}",
        "Invalid character range",
        "Out of memory",
        "Repetition not preceded by valid expression",
    };
    char buffer[64];
    KT_FOR_CASES(i, texts)
    {
        size_t n = regerror((int)i, NULL, buffer, sizeof buffer);
        KT_EQ_STR(buffer, texts[i]);
        KT_EQ_UINT(n, strlen(texts[i]) + 1);
    }
    static const int unknown[] = {14, 15, -1, 1000, -2147483647 - 1};
    KT_FOR_CASES(i, unknown)
    {
        KT_EQ_UINT(regerror(unknown[i], NULL, buffer, sizeof buffer), 14);
        KT_EQ_STR(buffer, "Unknown error");
    }
    /* A short buffer gets the start of the text and a NUL. */
    memset(buffer, 'x', sizeof buffer);
    KT_EQ_UINT(regerror(REG_BADBR, NULL, buffer, 8), 23);
    KT_EQ_STR(buffer, "Invalid");
    KT_EQ_INT(buffer[8], 'x');
    memset(buffer, 'x', sizeof buffer);
    KT_EQ_UINT(regerror(0, NULL, buffer, 1), 9);
    KT_EQ_INT(buffer[0], 0);
    KT_EQ_INT(buffer[1], 'x');
    KT_EQ_UINT(regerror(REG_NOMATCH, NULL, buffer, 0), 9);
    KT_EQ_INT(buffer[1], 'x');
}

KT_MAIN(matches, group_counts, pmatch_rules, errors, error_texts)
