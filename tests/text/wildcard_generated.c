/* fnmatch and glob over generated patterns and names, against a reference
 * matcher written here from POSIX's rules (a table of sub-results over
 * pattern and name positions, so it has no backtracking of its own to get
 * wrong). Patterns are built from literals, '?', runs of '*', sets, negated
 * sets and ranges; names from a few bytes, periods and slashes, so that
 * leading periods, FNM_PATHNAME and FNM_PERIOD all come up. glob sees each
 * name as the one entry of a directory given by its replacement functions.
 *
 * The seed is printed with every failing case; the variable KT_SEED (a
 * decimal number) replaces the default one. */
#include <dirent.h>
#include <fnmatch.h>
#include <glob.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "kelto_test.h"

enum { max_pattern = 40, max_name = 24, fn_cases = 60000, glob_cases = 10000 };

static unsigned long long first_seed(void)
{
    const char *s = getenv("KT_SEED");
    return s ? strtoull(s, NULL, 10) : 20261229ull;
}

/* The reference: does pattern p match name n under FNM_PATHNAME and
   FNM_PERIOD (the only flags used)? memo[i][j]: 0 unknown, 1 no, 2 yes. */
static const char *ref_p, *ref_n;
static int ref_flags;
static size_t ref_plen, ref_nlen;
static unsigned char memo[max_pattern + 1][max_name + 1];

static int leading(size_t j)
{
    if (!(ref_flags & FNM_PERIOD) || j >= ref_nlen || ref_n[j] != '.') return 0;
    return j == 0 || ((ref_flags & FNM_PATHNAME) && ref_n[j - 1] == '/');
}

/* Can a wildcard ('?', '*', a set) take the byte at j? */
static int wild_takes(size_t j)
{
    if (j >= ref_nlen) return 0;
    if ((ref_flags & FNM_PATHNAME) && ref_n[j] == '/') return 0;
    return !leading(j);
}

/* The set at p[i] ('['): its end (past ']') in *end, and whether byte c is in it. */
static int in_set(size_t i, unsigned char c, size_t *end)
{
    i++;
    int negated = 0;
    if (ref_p[i] == '!') negated = 1, i++;
    int found = 0;
    while (ref_p[i] != ']') {
        unsigned char lo = (unsigned char)ref_p[i++];
        if (ref_p[i] == '-' && ref_p[i + 1] != ']') {
            unsigned char hi = (unsigned char)ref_p[i + 1];
            i += 2;
            if (lo <= c && c <= hi) found = 1;
        } else if (lo == c) {
            found = 1;
        }
    }
    *end = i + 1;
    return found != negated;
}

static int ref_match(size_t i, size_t j)
{
    if (memo[i][j]) return memo[i][j] == 2;
    int r;
    if (i == ref_plen) {
        r = j == ref_nlen;
    } else if (ref_p[i] == '*') {
        r = !leading(j) && (ref_match(i + 1, j) || (wild_takes(j) && ref_match(i, j + 1)));
    } else if (ref_p[i] == '?') {
        r = wild_takes(j) && ref_match(i + 1, j + 1);
    } else if (ref_p[i] == '[') {
        size_t end;
        int member = j < ref_nlen && in_set(i, (unsigned char)ref_n[j], &end);
        r = wild_takes(j) && member && ref_match(end, j + 1);
    } else {
        r = j < ref_nlen && ref_n[j] == ref_p[i] && ref_match(i + 1, j + 1);
    }
    memo[i][j] = (unsigned char)(r ? 2 : 1);
    return r;
}

static int reference(const char *p, const char *n, int flags)
{
    ref_p = p, ref_n = n, ref_flags = flags;
    ref_plen = strlen(p), ref_nlen = strlen(n);
    memset(memo, 0, sizeof memo);
    return ref_match(0, 0);
}

static const char *const pieces[] = {"a", "b", ".", "?", "*", "**", "[ab]", "[!a]", "[a-b]",
                                     "[.]", "[!.]", "[.-a]", "a", "b", "*"};

/* A pattern and a name made together: the name instantiates each piece of
   the pattern (a wildcard by a byte it may or may not take, a star by a few
   bytes), then sometimes has one byte changed, so that matches, near misses,
   leading periods and slashes in every position all come up. */
static void make_case(unsigned long long *seed, char *p, char *n, int with_slash, int at_least_one)
{
    static const char bytes[] = "ab./";
    const int alphabet = with_slash ? 4 : 3;
    size_t pl = 0, nl = 0;
    unsigned int count = kt_random(seed) % 8 + (unsigned)at_least_one;
    for (unsigned int k = 0; k < count; k++) {
        const char *piece = with_slash && kt_random(seed) % 5 == 0
                                ? "/"
                                : pieces[kt_random(seed) % (sizeof pieces / sizeof pieces[0])];
        size_t len = strlen(piece);
        if (pl + len >= max_pattern || nl + 3 >= max_name) break;
        memcpy(p + pl, piece, len);
        pl += len;
        if (piece[0] == '*') {
            for (unsigned int m = kt_random(seed) % 4; m > 0; m--)
                n[nl++] = bytes[kt_random(seed) % alphabet];
        } else if (piece[0] == '?' || piece[0] == '[') {
            n[nl++] = bytes[kt_random(seed) % alphabet];
        } else {
            n[nl++] = piece[0];
        }
    }
    if (nl > 0 && kt_random(seed) % 3 == 0) n[kt_random(seed) % nl] = bytes[kt_random(seed) % alphabet];
    if (at_least_one && nl == 0) n[nl++] = 'a';
    p[pl] = 0;
    n[nl] = 0;
}

static void report(unsigned long long seed, int index, const char *what, const char *p,
                   const char *n, int flags, int got, int want)
{
    kt_fail_begin(__FILE__, __LINE__, what);
    kt_put(" seed ");
    kt_put_uint(seed);
    kt_put(" case ");
    kt_put_int(index);
    kt_put(" pattern ");
    kt_put_str(p);
    kt_put(" name ");
    kt_put_str(n);
    kt_put(" flags ");
    kt_put_int(flags);
    kt_put(" got ");
    kt_put_int(got);
    kt_put(" want ");
    kt_put_int(want);
    kt_fail_end();
}

KT_TEST(fnmatch_against_the_reference)
{
    static const int flag_sets[] = {0, FNM_PERIOD, FNM_PATHNAME, FNM_PATHNAME | FNM_PERIOD};
    const unsigned long long seed0 = first_seed();
    unsigned long long seed = seed0;
    int failures = 0, matches = 0;
    for (int c = 0; c < fn_cases && failures < 10; c++) {
        char p[max_pattern + 1], n[max_name + 1];
        int slashes = c % 2;
        make_case(&seed, p, n, slashes, 0);
        if (c < 12) { kt_note(p); kt_note(n); }
        for (unsigned k = 0; k < 4; k++) {
            int want = reference(p, n, flag_sets[k]) ? 0 : FNM_NOMATCH;
            int got = fnmatch(p, n, flag_sets[k]);
            matches += want == 0;
            if (got != want) {
                report(seed0, c, "fnmatch agrees with the reference", p, n, flag_sets[k], got, want);
                failures++;
            }
        }
    }
    KT_EQ_INT(failures, 0);
    /* The generator reaches both answers often. */
    KT_CHECK(matches > fn_cases / 2);
}

/* One directory whose one entry is the current name. */
static const char *dir_entry;
static int dir_read_done;
static struct dirent dir_ent;

static void *gen_open(const char *path)
{
    (void)path;
    dir_read_done = 0;
    return &dir_read_done;
}
static struct dirent *gen_read(void *d)
{
    (void)d;
    if (dir_read_done) return NULL;
    dir_read_done = 1;
    strcpy(dir_ent.d_name, dir_entry);
    return &dir_ent;
}
static void gen_close(void *d) { (void)d; }
static int gen_stat(const char *path, struct stat *st)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG;
    return strcmp(path, dir_entry) == 0 ? 0 : -1;
}

KT_TEST(glob_against_the_reference)
{
    const unsigned long long seed0 = first_seed() + 1;
    unsigned long long seed = seed0;
    int failures = 0, matches = 0;
    for (int c = 0; c < glob_cases && failures < 10; c++) {
        char p[max_pattern + 1], n[max_name + 1];
        make_case(&seed, p, n, 0, 1);
        if (!p[0]) continue;
        /* A name starting with '.' is seen only by a segment starting with
           a literal '.': the rule of FNM_PERIOD at the string's start. */
        int want = reference(p, n, FNM_PERIOD);
        glob_t g;
        memset(&g, 0, sizeof g);
        g.gl_opendir = gen_open;
        g.gl_readdir = gen_read;
        g.gl_closedir = gen_close;
        g.gl_lstat = gen_stat;
        g.gl_stat = gen_stat;
        dir_entry = n;
        int r = glob(p, GLOB_ALTDIRFUNC, NULL, &g);
        int got = r == 0 && g.gl_pathc == 1 && strcmp(g.gl_pathv[0], n) == 0;
        if (r != 0 && r != GLOB_NOMATCH) got = -1;
        matches += want;
        if (got != want) {
            report(seed0, c, "glob agrees with the reference", p, n, 0, got, want);
            failures++;
        }
        globfree(&g);
    }
    KT_EQ_INT(failures, 0);
    KT_CHECK(matches > glob_cases / 5);
}

KT_MAIN(fnmatch_against_the_reference, glob_against_the_reference)
