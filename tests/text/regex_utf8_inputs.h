/* UTF-8 patterns and subjects for the regular expressions under a UTF-8
 * locale, shared by regex_utf8.c and gen_regex_utf8_reference.c (which
 * records the host C library's results for them in regex_utf8_reference.inc).
 * The strings are UTF-8: \xc3\xa9 is e-acute, \xc3\x89 its capital,
 * \xe2\x82\xac the euro sign, \xe6\x97\xa5\xe6\x9c\xac two CJK ideographs. */
#define RU_E 1 /* REG_EXTENDED */
#define RU_I 2 /* REG_ICASE */
#define RU_N 4 /* REG_NEWLINE */

struct ru_case {
    int cflags;
    const char *pattern;
    const char *subject;
    /* The result where the host library has none to compare with: its
       C.UTF-8 locale gives ranges of non-ASCII characters no order
       (REG_ECOLLATE), while ranges here compare code points. */
    const char *own;
};

static const struct ru_case ru_cases[] = {
    /* One character for '.', whatever its byte length. */
    {RU_E, ".", "\xc3\xa9", NULL},
    {RU_E, "^.$", "\xc3\xa9", NULL},
    {RU_E, "^.{3}$", "a\xc3\xa9\xe2\x82\xac", NULL},
    {RU_E, "a.c", "a\xe2\x82\xac" "c", NULL},
    {RU_E, "^..$", "\xe2\x82\xac", NULL},
    {0, "^.\\{2\\}$", "\xf0\x9f\x98\x80\xc3\xa9", NULL},
    /* Repetition of a whole multibyte character; offsets stay bytes. */
    {RU_E, "\xc3\xa9{2}", "x\xc3\xa9\xc3\xa9y", NULL},
    {RU_E, "\xc3\xa9+", "\xc3\xa9\xc3\xa9\xc3\xa9", NULL},
    {RU_E, "\xc3\xa9*", "\xc3\xa9\xc3\xa9" "a", NULL},
    {RU_E, "b", "\xc3\xa9\xc3\xa9" "b", NULL},
    {RU_E, "(\xc3\xa9|\xc3\xbc)+", "x\xc3\xbc\xc3\xa9z", NULL},
    {RU_E, "\xe6\x97\xa5\xe6\x9c\xac", "\xe4\xbb\x8a\xe6\x97\xa5\xe6\x9c\xac", NULL},
    {RU_E, "\xe2\x82\xac$", "a\xe2\x82\xac", NULL},
    {RU_E, "\xc3\xa9", "aaaaaaaaaaaaaaaaaaaa\xc3\xa9", NULL},
    {RU_E, "\xc3\xa9", "\xc3\xa8\xc3\xa8\xc3\xa8\xc3\xa9", NULL},
    {RU_E, "x\xc3\xa9", "\xc3\xa9x\xc3\xa8x\xc3\xa9", NULL},
    /* Brackets and ranges of multibyte characters. */
    {RU_E, "[\xc3\xa9]", "x\xc3\xa9y", NULL},
    {RU_E, "[\xc3\xa0-\xc3\xbf]+", "a\xc3\xa9\xc3\xa8z", "m 1,5"},
    {RU_E, "[a\xe2\x82\xac]{2}", "x\xe2\x82\xac" "a", NULL},
    {RU_E, "[^a]", "\xc3\xa9", NULL},
    {RU_E, "[^\xc3\xa9]", "\xc3\xa9" "a", NULL},
    {RU_E, "x[^\xe2\x82\xac]y", "x\xe2\x82\xacy xay x\xc3\xa9y", NULL},
    {RU_E, "[^a-z]", "abc\xc3\xa9", NULL},
    {RU_E, "[\xe4\xb8\x80-\xe9\xbe\xa5]+", "ab\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" "c", "m 2,11"},
    {RU_E, "[\xc3\xa9-\xc3\xa0]", "a", "c11"},
    {RU_E, "[a-\xe2\x82\xac]+", "z\xc3\xa9\xe2\x82\xac\xe2\x82\xad", "m 0,6"},
    /* Classes of non-ASCII characters. */
    {RU_E, "[[:alpha:]]+", "1\xc3\xa9\xc3\xb1\xc3\xbc" "2", NULL},
    {RU_E, "[[:upper:]]", "a\xc3\x89", NULL},
    {RU_E, "[[:lower:]]+", "\xc3\x89\xc3\xa9\xc3\xa8" "A", NULL},
    {RU_E, "[^[:alpha:]]", "\xc3\xa9" "a1", NULL},
    {RU_E, "[[:alnum:]]+", "-\xce\xb1\xce\xb2\xce\xb3" "9-", NULL},
    {RU_E, "[[:alpha:]]", "\xe2\x82\xac" "a", NULL},
    {RU_E, "[[:space:]]", "a\xc3\xa9 b", NULL},
    /* Word boundaries look at the characters on both sides. */
    {RU_E, "\\<\xc3\xbc", "a\xc3\xbc \xc3\xbc", NULL},
    {RU_E, "\xc3\xa9\\>", "\xc3\xa9\xc3\xa9 a", NULL},
    {RU_E, "\\b.", "\xc3\xa9\xc3\xa9 a", NULL},
    /* REG_ICASE on non-ASCII letters. */
    {RU_E | RU_I, "\xc3\xa9", "\xc3\x89", NULL},
    {RU_E | RU_I, "\xc3\x89+", "x\xc3\xa9\xc3\x89", NULL},
    {RU_E | RU_I, "[\xc3\xa9]", "\xc3\x89", NULL},
    {RU_E | RU_I, "[\xc3\xa0-\xc3\xa5]", "\xc3\x84", "m 0,2"},
    {RU_E | RU_I, "\xc3\x84\xc3\x96\xc3\x9c", "\xc3\xa4\xc3\xb6\xc3\xbc", NULL},
    {RU_E | RU_I, "\xcf\x83", "\xce\xa3", NULL},
    {RU_E | RU_I, "[\xce\xb1-\xcf\x89]+", "\xce\x91\xce\x92\xce\x93", "m 0,6"},
    {RU_E | RU_I, "[[:lower:]]+", "\xc3\x89\xc3\xa9", NULL},
    {RU_E | RU_I, "[^\xc3\xa9]", "\xc3\x89" "a", NULL},
    /* Back references compare characters; with REG_ICASE without case. */
    {0, "\\(..\\)\\1", "\xc3\xa9" "a\xc3\xa9" "a", NULL},
    {0, "\\(\xc3\xa9\\)\\1", "\xc3\xa9\xc3\xa9", NULL},
    {RU_I, "\\(\xc3\xa4\\)\\1", "\xc3\xa4\xc3\x84", NULL},
    {RU_I, "\\(.\\)\\1", "x\xc3\xa9\xc3\x89", NULL},
    {RU_I, "\\(ab\\)x\\1", "ABxab", NULL},
    {0, "\\(ab\\)x\\1", "ABxab", NULL},
    {0, "\\(.\\)\\1\\>", "\xc3\xa9\xc3\xa9\xc3\xa9 ", NULL},
    /* Lines with multibyte characters before the newline. */
    {RU_E | RU_N, "^\xc3\xa9", "a\n\xc3\xa9", NULL},
    {RU_E | RU_N, ".$", "\xc3\xa9\nb", NULL},
};

#define RU_CASES (sizeof ru_cases / sizeof ru_cases[0])
#define RU_MAX_GROUPS 3
