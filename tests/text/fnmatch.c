/* fnmatch over a table of patterns, strings and flags: every flag, sets and
 * ranges, escapes, and patterns that end inside a set. */
#include <fnmatch.h>

#include "kelto_test.h"

/* Each row gives fnmatch's arguments and the result it must return, 0 for a match and 1 for none.
   One test walks the whole table and the other adds an unknown flag bit and patterns with many
   stars. The rows are independent, so a new one can go anywhere; rows that differ only in their
   flags show what a flag changes. */
struct fn_case {
    const char *pattern;
    const char *string;
    int flags;
    int result;
};

/* A '/' is matched only by a '/' in the pattern: "a?b" and "a[/]b" both refuse "a/b". */
#define P FNM_PATHNAME
/* The period is leading at the start of the string, and after a '/' only together with P: "a/[.]x"
   matches "a/.x" under D but not under P | D. */
#define D FNM_PERIOD
/* The backslash becomes an ordinary character. "[\\]]" is then a set holding a backslash, followed
   by a literal ']', so "]" alone no longer matches. */
#define E FNM_NOESCAPE
/* The pattern may stop where the string has a '/': "a" matches "a/b" but not "ab". */
#define L FNM_LEADING_DIR
#define C FNM_CASEFOLD
/* The string may be a leading part of the pattern that ends at a segment: "a/b/c" takes "a/b",
   while "a/b" refuses "a/" and "". */
#define X FNM_PREFIX_DIRS

/* A ']' right after '[' or '[!' closes the set here: "[]" matches nothing and "[!]" matches one
   character of any kind. A set that is never closed matches nothing, not even its own text, as "["
   against "[" shows. */
static const struct fn_case cases[] = {
    {"", "", 0, 0},
    {"", "a", 0, 1},
    {"abc", "abc", 0, 0},
    {"abc", "abd", 0, 1},
    {"abc", "ab", 0, 1},
    {"ab", "abc", 0, 1},
    {"a?c", "abc", 0, 0},
    {"a?c", "ac", 0, 1},
    {"?", "", 0, 1},
    {"*", "", 0, 0},
    {"*", "anything", 0, 0},
    {"a*", "a", 0, 0},
    {"a*c", "abbbc", 0, 0},
    {"a*c", "abbbd", 0, 1},
    {"a**c", "ac", 0, 0},
    {"*a*b*c*", "xxaxxbxxcxx", 0, 0},
    {"*a*b*c*", "xxaxxcxxbxx", 0, 1},
    {"a*b*c", "abcbc", 0, 0},
    {"*ab*cd", "abxabcd", 0, 0},
    {"*ab*cd", "abxabcdx", 0, 1},
    {"*x*yz", "xyxyzy", 0, 1},
    {"*x*yz", "xyxyz", 0, 0},
    {"a*/b", "ax/y/b", P, 1},
    {"a*/*b", "ax/yb", P, 0},
    {"*/*b", "x/yby/b", P, 1},
    {"*.c", "main.c", 0, 0},
    {"*.c", ".x.c", D, 1},
    {"*.c", ".x.c", 0, 0},
    {".*", ".x", D, 0},
    {"?x", ".x", D, 1},
    /* A leading period is matched by a literal '.' only, not by a set. */
    {"[.]x", ".x", D, 1},
    {"[!a]x", ".x", D, 1},
    {"[.]x", ".x", 0, 0},
    {"a/[.]x", "a/.x", P | D, 1},
    {"a/[.]x", "a/.x", D, 0},
    {"a/[!a]*", "a/.x", P | D, 1},
    {"a[.]x", "a.x", D, 0},
    {".[.]", "..", D, 0},
    /* Also after a '*' has taken part of an earlier segment. */
    {"*a/?x", "ba/.x", P | D, 1},
    {"*a/[.]x", "ba/.x", P | D, 1},
    {"*a/*", "ba/.x", P | D, 1},
    {"*a/.x", "ba/.x", P | D, 0},
    {"*a/?x", "ba/.x", P, 0},
    {"a/*", "a/b", P, 0},
    {"a/*", "a/b/c", P, 1},
    {"a/*", "a/b/c", P | L, 0},
    {"a*", "a/b", P, 1},
    {"a*", "a/b", 0, 0},
    {"a?b", "a/b", P, 1},
    {"a?b", "a/b", 0, 0},
    {"a[/]b", "a/b", P, 1},
    {"a[/]b", "a/b", 0, 0},
    {"*/b", "a/b", P, 0},
    {"*/b", "x/y/b", P, 1},
    {"*/*/b", "x/y/b", P, 0},
    {"a/*", "a/.b", P | D, 1},
    {"a/.*", "a/.b", P | D, 0},
    {"a/*", "a/.b", P, 0},
    {"*", "a/b", P | L, 0},
    {"a", "a/b", L, 0},
    {"a", "ab", L, 1},
    {"[abc]", "b", 0, 0},
    {"[abc]", "d", 0, 1},
    {"[!abc]", "d", 0, 0},
    {"[^abc]", "a", 0, 1},
    {"[a-c]", "b", 0, 0},
    {"[a-c]", "d", 0, 1},
    {"[c-a]", "b", 0, 1},
    {"[a-]", "-", 0, 0},
    {"[-a]", "-", 0, 0},
    {"[]a]", "a", 0, 1},
    {"[]a]", "a]", 0, 1},
    {"[]a]", "]a]", 0, 1},
    {"[!]", "x", 0, 0},
    {"[!]x", "yx", 0, 0},
    {"[]", "]", 0, 1},
    {"[", "[", 0, 1},
    {"[a", "a", 0, 1},
    {"[a-", "a", 0, 1},
    {"[a-\\", "a", 0, 1},
    {"[\\", "\\", 0, 1},
    {"[\\]]", "]", 0, 0},
    {"[\\]]", "]", E, 1},
    {"[a\\-z]", "-", 0, 0},
    {"[a-\\z]", "m", 0, 0},
    {"\\*", "*", 0, 0},
    {"\\*", "x", 0, 1},
    {"\\*", "\\x", E, 0},
    {"\\*", "\\", E, 0},
    {"\\", "\\", 0, 0},
    {"a\\", "a\\", 0, 0},
    {"\\a", "a", 0, 0},
    {"ABC", "abc", C, 0},
    {"abc", "ABC", C, 0},
    {"ABC", "abc", 0, 1},
    {"[A-C]", "b", C, 0},
    {"[a-c]", "B", C, 0},
    {"[A-C]", "b", 0, 1},
    {"a/b/c", "a/b", X, 0},
    {"a/b", "a/", X, 1},
    {"/x", "/", X, 0},
    {"a/b/c", "a/b", 0, 1},
    {"a/b", "a", X, 0},
    {"a/b", "", X, 1},
    {"\xe0-\xff", "\xe0-\xff", 0, 0},
    {"[\xe0-\xff]", "\xe9", 0, 0},
    {"[\xe0-\xff]", "\x7f", 0, 1},
    {"?", "\xff", 0, 0},
    {"*\xe9", "caf\xe9", 0, 0},
};

KT_TEST(fnmatch_table)
{
    KT_FOR_CASES(i, cases) {
        KT_EQ_INT(fnmatch(cases[i].pattern, cases[i].string, cases[i].flags), cases[i].result);
    }
}

/* No clock is read; a matcher that tried every split between the stars would show as a run that
   takes far too long. */
KT_TEST(unknown_flags_are_ignored_and_many_stars_stay_fast)
{
    KT_EQ_INT(fnmatch("a*", "abc", 0x4000), 0);
    /* A pattern that fails after many stars: the collapsed runs keep the
       recursion to one level per group. */
    KT_EQ_INT(fnmatch("*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0), 1);
    /* A run of stars means the same as one: together they take the y's and leave the final x. */
    KT_EQ_INT(fnmatch("****************************x", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyx", 0), 0);
}

KT_MAIN(fnmatch_table, unknown_flags_are_ignored_and_many_stars_stay_fast)
