/* glob's own rules where they differ from other C libraries, and the flags
 * the differential test (glob_diff/) cannot show: brace alternatives that
 * match nothing, '^' in a set, reserved slots, appending, the size limit,
 * tilde expansion, replacement directory functions and the error callback. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"

static void make_file(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    if (fd >= 0) close(fd);
}

static void fixture(void)
{
    static int made;
    if (made) return;
    made = 1;
    KT_EQ_INT(mkdir("T:g", 0755), 0);
    make_file("T:g/a.c");
    make_file("T:g/b.c");
    make_file("T:g/^x");
    KT_EQ_INT(mkdir("T:g/sub", 0755), 0);
    make_file("T:g/sub/s.c");
}

KT_TEST(braces_always_succeed_and_expand_in_order)
{
    fixture();
    glob_t g;
    KT_EQ_INT(glob("T:g/{x,y}.c", GLOB_BRACE, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 0);
    globfree(&g);
    KT_EQ_INT(glob("T:g/{b,a}.c", GLOB_BRACE, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 2);
    if (g.gl_pathc == 2) {
        KT_EQ_STR(g.gl_pathv[0], "T:g/b.c");
        KT_EQ_STR(g.gl_pathv[1], "T:g/a.c");
    }
    globfree(&g);
    KT_EQ_INT(glob("{}", GLOB_BRACE | GLOB_NOCHECK, NULL, &g), 0);
    KT_EQ_STR(g.gl_pathc == 1 ? g.gl_pathv[0] : "", "{}");
    globfree(&g);
    /* Without GLOB_BRACE the braces are ordinary. */
    KT_EQ_INT(glob("T:g/{a,b}.c", 0, NULL, &g), GLOB_NOMATCH);
}

KT_TEST(a_caret_does_not_negate)
{
    fixture();
    glob_t g;
    KT_EQ_INT(glob("T:g/[^a]*", 0, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 2); /* ^x and a.c */
    if (g.gl_pathc == 2) {
        KT_EQ_STR(g.gl_pathv[0], "T:g/^x");
        KT_EQ_STR(g.gl_pathv[1], "T:g/a.c");
    }
    KT_EQ_UINT(g.gl_flags & GLOB_MAGCHAR, GLOB_MAGCHAR);
    KT_EQ_INT(g.gl_matchc, 2);
    globfree(&g);
}

KT_TEST(reserved_slots_and_appending)
{
    fixture();
    glob_t g;
    g.gl_offs = 2;
    KT_EQ_INT(glob("T:g/*.c", GLOB_DOOFFS, NULL, &g), 0);
    KT_EQ_PTR(g.gl_pathv[0], NULL);
    KT_EQ_PTR(g.gl_pathv[1], NULL);
    KT_EQ_STR(g.gl_pathv[2], "T:g/a.c");
    KT_EQ_STR(g.gl_pathv[3], "T:g/b.c");
    KT_EQ_PTR(g.gl_pathv[4], NULL);
    KT_EQ_INT(glob("T:g/sub/*", GLOB_DOOFFS | GLOB_APPEND, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 3);
    KT_EQ_INT(g.gl_matchc, 1);
    KT_EQ_STR(g.gl_pathv[4], "T:g/sub/s.c");
    KT_EQ_PTR(g.gl_pathv[5], NULL);
    KT_EQ_INT(glob("T:g/none", GLOB_DOOFFS | GLOB_APPEND | GLOB_NOCHECK, NULL, &g), 0);
    KT_EQ_STR(g.gl_pathv[5], "T:g/none");
    KT_EQ_INT(g.gl_matchc, 0);
    globfree(&g);
    KT_EQ_PTR(g.gl_pathv, NULL);
    KT_EQ_INT(g.gl_pathc, 0);
    globfree(&g);
}

KT_TEST(the_limit_stops_at_4096_bytes)
{
    KT_EQ_INT(mkdir("T:many", 0755), 0);
    char name[64];
    for (int i = 0; i < 200; i++) {
        strcpy(name, "T:many/file-with-a-long-name-");
        name[29] = (char)('a' + i / 26 % 26);
        name[30] = (char)('a' + i % 26);
        name[31] = 0;
        make_file(name);
    }
    glob_t g;
    errno = 5;
    KT_EQ_INT(glob("T:many/*", GLOB_LIMIT, NULL, &g), GLOB_NOSPACE);
    KT_EQ_INT(errno, 0);
    /* Every path kept is 32 bytes with its NUL and a slot of 4: the vector
       and strings stop at the first count that reaches 4096. */
    KT_CHECK(g.gl_pathc > 50 && g.gl_pathc < 200);
    KT_CHECK((g.gl_pathc + 2) * 4 + g.gl_pathc * 32 >= 4096);
    KT_CHECK((g.gl_pathc + 1) * 4 + (g.gl_pathc - 1) * 32 < 4096);
    globfree(&g);
    KT_EQ_INT(glob("T:many/*", 0, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 200);
    globfree(&g);
}

/* The limit counts the whole result of a brace expansion: eighteen groups
   of two alternatives would give 262,144 paths, but the call stops with
   GLOB_NOSPACE once 4096 bytes are reached, after as many look-ups as paths
   kept. Out of the alternatives' errors, the first ends the call. */
static unsigned long lstat_calls;
static int counting_stat(const char *name, struct stat *st)
{
    (void)name;
    lstat_calls++;
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG;
    return 0;
}

KT_TEST(the_limit_bounds_brace_expansions)
{
    char pattern[18 * 5 + 1];
    for (int i = 0; i < 18; i++) memcpy(pattern + 5 * i, "{a,b}", 5);
    pattern[18 * 5] = 0;
    glob_t g;
    memset(&g, 0, sizeof g);
    g.gl_lstat = counting_stat;
    g.gl_stat = counting_stat;
    lstat_calls = 0;
    errno = 5;
    KT_EQ_INT(glob(pattern, GLOB_BRACE | GLOB_LIMIT | GLOB_ALTDIRFUNC, NULL, &g), GLOB_NOSPACE);
    KT_EQ_INT(errno, 0);
    /* 19 bytes and a slot of 4 per path. */
    KT_CHECK(g.gl_pathc > 100 && g.gl_pathc < 200);
    KT_CHECK((g.gl_pathc + 2) * 4 + g.gl_pathc * 19 >= 4096);
    KT_EQ_UINT(lstat_calls, g.gl_pathc);
    if (g.gl_pathc > 1) {
        KT_EQ_STR(g.gl_pathv[0], "aaaaaaaaaaaaaaaaaa");
        KT_EQ_STR(g.gl_pathv[1], "aaaaaaaaaaaaaaaaab");
    }
    globfree(&g);
    /* The same with GLOB_NOCHECK, where every alternative is a path. */
    KT_EQ_INT(glob(pattern, GLOB_BRACE | GLOB_LIMIT | GLOB_NOCHECK, NULL, &g), GLOB_NOSPACE);
    KT_CHECK(g.gl_pathc > 100 && g.gl_pathc < 200);
    globfree(&g);
    /* Few alternatives stay under the limit. */
    KT_EQ_INT(glob("{a,b}{c,d}", GLOB_BRACE | GLOB_LIMIT | GLOB_NOCHECK, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 4);
    globfree(&g);
    /* A directory error of the first alternative under GLOB_ERR ends the
       call; one that finds nothing does not. */
    fixture();
    KT_EQ_INT(glob("T:g/{a.c/*,b.c}", GLOB_BRACE | GLOB_ERR, NULL, &g), GLOB_ABORTED);
    KT_EQ_INT(g.gl_pathc, 0);
    globfree(&g);
    KT_EQ_INT(glob("T:g/{x,b}.c", GLOB_BRACE | GLOB_ERR, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 1);
    globfree(&g);
}

KT_TEST(tilde_takes_home)
{
    fixture();
    KT_EQ_INT(setenv("HOME", "T:g", 1), 0);
    glob_t g;
    KT_EQ_INT(glob("~/*.c", GLOB_TILDE, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 2);
    if (g.gl_pathc) KT_EQ_STR(g.gl_pathv[0], "T:g/a.c");
    globfree(&g);
    KT_EQ_INT(glob("~/*.c", 0, NULL, &g), GLOB_NOMATCH);
    /* A user the system does not know leaves the pattern as it is. */
    KT_EQ_INT(glob("~nobody-here/x", GLOB_TILDE | GLOB_NOCHECK, NULL, &g), 0);
    KT_EQ_STR(g.gl_pathv[0], "~nobody-here/x");
    globfree(&g);
}

static int opened, read_count, closed;
static void *fake_open(const char *name)
{
    opened++;
    return strcmp(name, ".") == 0 ? (void *)&opened : NULL;
}
static struct dirent *fake_read(void *d)
{
    static struct dirent e;
    static const char *const names[] = {"one", "two", ".dot", "three"};
    (void)d;
    if (read_count >= 4) return NULL;
    memset(&e, 0, sizeof e);
    strcpy(e.d_name, names[read_count++]);
    return &e;
}
static void fake_close(void *d)
{
    (void)d;
    closed++;
}
static int fake_stat(const char *name, struct stat *st)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG;
    return name[0] ? 0 : -1;
}

KT_TEST(replacement_directory_functions)
{
    glob_t g;
    memset(&g, 0, sizeof g);
    g.gl_opendir = fake_open;
    g.gl_readdir = fake_read;
    g.gl_closedir = fake_close;
    g.gl_lstat = fake_stat;
    g.gl_stat = fake_stat;
    KT_EQ_INT(glob("t*", GLOB_ALTDIRFUNC, NULL, &g), 0);
    KT_EQ_INT(opened, 1);
    KT_EQ_INT(closed, 1);
    KT_EQ_INT(g.gl_pathc, 2);
    if (g.gl_pathc == 2) {
        KT_EQ_STR(g.gl_pathv[0], "three");
        KT_EQ_STR(g.gl_pathv[1], "two");
    }
    globfree(&g);
}

static int errors_seen, last_errno;
static char last_path[64];
static int note_error(const char *path, int e)
{
    errors_seen++;
    last_errno = e;
    strncpy(last_path, path, sizeof last_path - 1);
    return 0;
}
static int stop_on_error(const char *path, int e)
{
    (void)path;
    (void)e;
    return 1;
}

KT_TEST(unopenable_directories_reach_the_callback)
{
    fixture();
    glob_t g;
    KT_EQ_INT(glob("T:g/a.c/*", 0, note_error, &g), GLOB_NOMATCH);
    KT_EQ_INT(errors_seen, 1);
    KT_EQ_INT(last_errno, ENOTDIR);
    KT_EQ_STR(last_path, "T:g/a.c/");
    KT_EQ_INT(glob("T:g/a.c/*", 0, stop_on_error, &g), GLOB_ABORTED);
    KT_EQ_INT(glob("T:g/a.c/*", GLOB_ERR, NULL, &g), GLOB_ABORTED);
    globfree(&g);
    /* A segment without wildcards that is missing in some directories is
       no error, even with GLOB_ERR. */
    KT_EQ_INT(glob("T:g/*/s.c", GLOB_ERR, NULL, &g), 0);
    KT_EQ_INT(g.gl_pathc, 1);
    globfree(&g);
}

KT_TEST(bad_patterns_are_literal)
{
    fixture();
    glob_t g;
    KT_EQ_INT(glob("T:g/[abc", 0, NULL, &g), GLOB_NOMATCH);
    KT_EQ_INT(glob("T:g/[abc", GLOB_NOMAGIC, NULL, &g), 0);
    KT_EQ_STR(g.gl_pathv[0], "T:g/[abc");
    globfree(&g);
    KT_EQ_INT(glob("T:g/a.c\\", GLOB_NOCHECK, NULL, &g), 0);
    KT_EQ_STR(g.gl_pathv[0], "T:g/a.c\\");
    globfree(&g);
    KT_EQ_INT(glob("", 0, NULL, &g), GLOB_NOMATCH);
    KT_EQ_INT(glob("", GLOB_NOCHECK, NULL, &g), 0);
    KT_EQ_STR(g.gl_pathv[0], "");
    globfree(&g);
    static char huge[3000];
    memset(huge, '*', sizeof huge - 1);
    KT_EQ_INT(glob(huge, 0, NULL, &g), 0); /* cut to 1024 units: one star */
    globfree(&g);
    memset(huge, 'x', sizeof huge - 1);
    KT_EQ_INT(glob(huge, 0, NULL, &g), GLOB_NOMATCH);
    KT_EQ_INT(glob("T:g/*", 0, NULL, NULL), GLOB_ABORTED);
}

KT_MAIN(braces_always_succeed_and_expand_in_order, a_caret_does_not_negate,
        reserved_slots_and_appending, the_limit_stops_at_4096_bytes,
        the_limit_bounds_brace_expansions, tilde_takes_home,
        replacement_directory_functions, unopenable_directories_reach_the_callback,
        bad_patterns_are_literal)
