/* regcomp and regexec against the host C library: the RI_CASES patterns of
 * regex_inputs.h, each with RI_SUBJECTS subjects (50,000 pairs), compared
 * with what gen_regex_reference.c recorded from the host library under the
 * same emulator (regex_reference.inc).
 *
 * Every pattern must compile as it does on the host. Matches are compared
 * on match or no match, on the whole match and on the groups; where the two
 * differ the case is counted, in four classes, and the first few of each
 * are printed. The counts may not grow: each difference was examined when
 * the reference was made, and they fall into these groups:
 *   - the host finds no match where one exists: its matcher misses matches
 *     of patterns with ^ inside a group repeated zero or more times, such
 *     as (^.*){1,2} on "ab" or (^b|a{2}b){0,2}[^a] on "aaba2b";
 *   - a back reference to a group that took no part matches the empty text
 *     here (\(b\)*\1 on "ab" matches at 0) and fails on the host;
 *   - the host reports a shorter or later whole match with back
 *     references: \(.\+\)\{1,2\}\1 on "abaa2" is 0 to 4 here, 2 to 4 there;
 *   - groups where POSIX leaves room or the two choose otherwise: the host
 *     keeps a group of an earlier pass through a repetition (((a)|b)+ on
 *     "ab" gives group 2 0 to 1 there, -1 here), while here a group inside
 *     a repetition ends where the tag preferences put it ((a|aa)*b on
 *     "aaab" gives group 1 1 to 3 here, 2 to 3 there).
 * No case remains where only the host finds a match. */
#include <regex.h>
#include <string.h>

#include "kelto_test.h"
#include "regex_inputs.h"
#include "regex_reference.inc"

static unsigned long printed;

static void put_case(const char *what, unsigned long i, const char *pattern, const char *subject)
{
    if (++printed > 20) return;
    kt_put(what);
    kt_put(" case ");
    kt_put_uint(i);
    kt_put(" ");
    kt_put_str(pattern);
    if (subject != NULL) {
        kt_put(" on ");
        kt_put_str(subject);
    }
    kt_put("\n");
}

static void put_offsets(const char *label, const regmatch_t *m, size_t n)
{
    if (printed > 20) return;
    kt_put(label);
    for (size_t g = 0; g < n; g++) {
        kt_put(" (");
        kt_put_int(m[g].rm_so);
        kt_put(",");
        kt_put_int(m[g].rm_eo);
        kt_put(")");
    }
    kt_put("\n");
}

KT_TEST(against_host)
{
    const char *ref = regex_reference;
    unsigned long pairs = 0, skipped = 0, refused = 0, compile_diff = 0, missed = 0, extra = 0, whole_diff = 0,
                  sub_diff = 0;
    char pattern[RI_PATTERN_MAX], subject[RI_SUBJECT_MAX];
    for (unsigned long i = 0; i < RI_CASES; i++) {
        int cflags = ri_pattern(i, pattern);
        char code = *ref++;
        if (code == 'Z') {
            skipped++;
            continue;
        }
        regex_t re;
        int err = regcomp(&re, pattern, cflags);
        if (err != code - 'A') {
            compile_diff++;
            put_case("compile", i, pattern, NULL);
            if (err == 0) regfree(&re);
            if (code == 'A')
                for (int k = 0; k < RI_SUBJECTS; k++)
                    if (*ref++ == 'm') ref += 2 * (re.re_nsub < RI_MAX_GROUPS ? re.re_nsub + 1 : RI_MAX_GROUPS + 1);
            continue;
        }
        if (err != 0) {
            refused++;
            put_case("refused by both", i, pattern, NULL);
            continue;
        }
        size_t groups = re.re_nsub + 1 <= RI_MAX_GROUPS + 1 ? re.re_nsub + 1 : RI_MAX_GROUPS + 1;
        for (int k = 0; k < RI_SUBJECTS; k++) {
            int eflags = ri_subject(i, k, cflags, subject);
            regmatch_t got[RI_MAX_GROUPS + 1], want[RI_MAX_GROUPS + 1];
            int r = regexec(&re, subject, RI_MAX_GROUPS + 1, got, eflags);
            int want_match = *ref++ == 'm';
            for (size_t g = 0; want_match && g < groups; g++) {
                want[g].rm_so = *ref++ - '0' - 1;
                want[g].rm_eo = *ref++ - '0' - 1;
            }
            pairs++;
            if ((r == 0) != want_match) {
                if (r == 0) extra++;
                else missed++;
                put_case(r == 0 ? "match (host: none)" : "no match (host: one)", i, pattern, subject);
                continue;
            }
            if (!want_match) continue;
            if (got[0].rm_so != want[0].rm_so || got[0].rm_eo != want[0].rm_eo) {
                whole_diff++;
                put_case("whole", i, pattern, subject);
                put_offsets("  got", got, groups);
                put_offsets("  want", want, groups);
                continue;
            }
            for (size_t g = 1; g < groups; g++)
                if (got[g].rm_so != want[g].rm_so || got[g].rm_eo != want[g].rm_eo) {
                    sub_diff++;
                    put_case("sub", i, pattern, subject);
                    put_offsets("  got", got, groups);
                    put_offsets("  want", want, groups);
                    break;
                }
        }
        regfree(&re);
    }
    kt_put("pairs ");
    kt_put_uint(pairs);
    kt_put(" skipped ");
    kt_put_uint(skipped);
    kt_put(" refused ");
    kt_put_uint(refused);
    kt_put(" compile ");
    kt_put_uint(compile_diff);
    kt_put(" missed ");
    kt_put_uint(missed);
    kt_put(" extra ");
    kt_put_uint(extra);
    kt_put(" whole ");
    kt_put_uint(whole_diff);
    kt_put(" sub ");
    kt_put_uint(sub_diff);
    kt_put("\n");
    KT_CHECK(*ref == 0);
    KT_EQ_UINT(pairs + RI_SUBJECTS * (skipped + refused), RI_CASES * RI_SUBJECTS);
    KT_EQ_UINT(compile_diff, 0);
    KT_CHECK(missed == 0);
    KT_CHECK(extra <= 154);
    KT_CHECK(whole_diff <= 22);
    KT_CHECK(sub_diff <= 382);
}

KT_MAIN(against_host)
