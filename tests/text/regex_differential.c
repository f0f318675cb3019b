/* regcomp and regexec against the host C library: the RI_CASES patterns of
 * regex_inputs.h, each with RI_SUBJECTS subjects (50,000 pairs), compared
 * with what gen_regex_reference.c recorded from the host library under the
 * same emulator (regex_reference.inc). */
#include <regex.h>
#include <string.h>

#include "kelto_test.h"
#include "regex_inputs.h"
#include "regex_reference.inc"

static void put_case(const char *what, unsigned long i, const char *pattern, const char *subject)
{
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
    unsigned long pairs = 0, skipped = 0, compile_diff = 0, match_diff = 0, whole_diff = 0,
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
        if (err != 0) continue;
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
                match_diff++;
                put_case(r == 0 ? "match (host: none)" : "match (host: one)", i, pattern, subject);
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
    kt_put(" compile ");
    kt_put_uint(compile_diff);
    kt_put(" match ");
    kt_put_uint(match_diff);
    kt_put(" whole ");
    kt_put_uint(whole_diff);
    kt_put(" sub ");
    kt_put_uint(sub_diff);
    kt_put("\n");
    KT_CHECK(*ref == 0);
}

KT_MAIN(against_host)
