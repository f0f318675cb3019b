// The work of glob's matcher, counted in units compared: many stars against
// a long name stay within the name's length times the segment's, whatever
// the answer. The matcher is compiled into the test from the library's own
// source; the same cases also run through glob itself.
#include <dirent.h>
#include <glob.h>
#include <string.h>
#include <sys/stat.h>

#include "../../text/glob_match.h"
#include "kelto_test.h"

using namespace kelto::text::glob_units;

namespace {

struct counter {
    unsigned long *steps;
    void operator()() const { ++*steps; }
};

// The segment "*a" repeated `groups` times, then "*" and `last`.
unsigned long stars(unit *out, int groups, unsigned char last)
{
    unsigned long n = 0;
    for (int i = 0; i < groups; i++) {
        out[n++] = m_all;
        out[n++] = 'a';
    }
    out[n++] = m_all;
    out[n++] = last;
    out[n] = eos;
    return n;
}

// The bound the matcher keeps: one pass over the name for each unit.
unsigned long bound(unsigned long name, unsigned long units)
{
    return (name + 2) * (units + 2);
}

KT_TEST(many_stars_take_polynomial_work)
{
    unsigned char name[61];
    memset(name, 'a', 60);
    name[60] = 0;
    static const struct {
        int groups;
        unsigned char last;
        bool match;
    } cases[] = {{7, 'b', false}, {8, 'b', false}, {20, 'b', false}, {7, 'a', true}, {29, 'a', true},
                 {60, 'a', false}, {2, 'b', false}};
    KT_FOR_CASES(i, cases) {
        unit pat[128];
        unsigned long n = stars(pat, cases[i].groups, cases[i].last);
        unsigned long steps = 0;
        KT_EQ_INT(match_segment(name, pat, pat + n, counter{&steps}), cases[i].match);
        KT_CHECK(steps <= bound(60, n));
    }
    // Sets and single bytes between the stars.
    unit mixed[] = {m_all, m_set, 'a', m_range, 'c', m_end, m_all, m_one, m_all, 'a', m_all,
                    m_set, m_not, 'a', m_end, m_all, 'a', m_all, 'x', eos};
    unsigned long n = sizeof mixed / sizeof mixed[0] - 1;
    unsigned long steps = 0;
    KT_EQ_INT(match_segment(name, mixed, mixed + n, counter{&steps}), false);
    KT_CHECK(steps <= bound(60, n));
}

KT_TEST(random_segments_stay_within_the_bound)
{
    unsigned long long seed = 0x61C0FFEEull;
    const unsigned long long first = seed;
    unsigned long worst = 0;
    for (int c = 0; c < 3000; c++) {
        unit pat[40];
        unsigned long n = 0, len = 1 + kt_random(&seed) % 30;
        while (n < len) {
            unsigned int r = kt_random(&seed) % 8;
            if (r < 3) pat[n++] = m_all;
            else if (r == 3) pat[n++] = m_one;
            else pat[n++] = static_cast<unit>('a' + kt_random(&seed) % 2);
        }
        pat[n] = eos;
        unsigned char name[80];
        unsigned long nl = kt_random(&seed) % 79;
        for (unsigned long k = 0; k < nl; k++) name[k] = static_cast<unsigned char>('a' + (kt_random(&seed) % 8 == 0));
        name[nl] = 0;
        unsigned long steps = 0;
        match_segment(name, pat, pat + n, counter{&steps});
        if (steps > bound(nl, n)) {
            kt_fail_begin(__FILE__, __LINE__, "steps within (name + 2) * (units + 2)");
            kt_put(" seed ");
            kt_put_hex(first);
            kt_put(" case ");
            kt_put_int(c);
            kt_fail_end();
            return;
        }
        if (steps * 100 / bound(nl, n) > worst) worst = steps * 100 / bound(nl, n);
    }
    KT_CHECK(worst <= 100);
}

// glob itself over one directory holding the name of 60 a's.
const char *entries[2];
int entry_at;
struct dirent entry;

void *one_open(const char *) { return &entry_at; }
struct dirent *one_read(void *)
{
    if (!entries[entry_at]) return nullptr;
    strcpy(entry.d_name, entries[entry_at++]);
    return &entry;
}
void one_close(void *) { entry_at = 0; }
int one_stat(const char *, struct stat *st)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG;
    return 0;
}

KT_TEST(glob_with_many_stars)
{
    static char name[61];
    memset(name, 'a', 60);
    entries[0] = name;
    glob_t g;
    memset(&g, 0, sizeof g);
    g.gl_opendir = one_open;
    g.gl_readdir = one_read;
    g.gl_closedir = one_close;
    g.gl_lstat = one_stat;
    g.gl_stat = one_stat;
    KT_EQ_INT(glob("*a*a*a*a*a*a*a*b", GLOB_ALTDIRFUNC, nullptr, &g), GLOB_NOMATCH);
    KT_EQ_INT(glob("*a*a*a*a*a*a*a*a*b", GLOB_ALTDIRFUNC, nullptr, &g), GLOB_NOMATCH);
    KT_EQ_INT(glob("*a*a*a*a*a*a*a*a*a?", GLOB_ALTDIRFUNC, nullptr, &g), 0);
    KT_EQ_INT(g.gl_pathc, 1);
    globfree(&g);
}

} // namespace

KT_MAIN(many_stars_take_polynomial_work, random_segments_stay_within_the_bound, glob_with_many_stars)
