/* basename and dirname: the slash rules, ':' as an ordinary character, the
 * 1023-character cut, and one result buffer per function. */
#include <libgen.h>
#include <string.h>

#include "kelto_test.h"

KT_TEST(components)
{
    static const struct {
        const char *path, *base, *dir;
    } cases[] = {
        {"", ".", "."},
        {"/usr/lib", "lib", "/usr"},
        {"/usr/lib/", "lib", "/usr"},
        {"/usr/lib//", "lib", "/usr"},
        {"/", "/", "/"},
        {"///", "/", "/"},
        {"lib", "lib", "."},
        {"usr/", "usr", "."},
        {"/usr", "usr", "/"},
        {"a//b", "b", "a"},
        {"//a", "a", "/"},
        {"a/b/c", "c", "a/b"},
        {"work:dir/file", "file", "work:dir"},
        {"work:", "work:", "."},
        {".", ".", "."},
        {"..//x//", "x", ".."},
    };
    KT_FOR_CASES(i, cases) {
        char copy[64];
        strcpy(copy, cases[i].path);
        KT_EQ_STR(basename(copy), cases[i].base);
        KT_EQ_STR(dirname(copy), cases[i].dir);
        KT_EQ_STR(copy, cases[i].path); /* the argument is left alone */
    }
    KT_EQ_STR(basename(NULL), ".");
    KT_EQ_STR(dirname(NULL), ".");
}

KT_TEST(long_results_and_buffers)
{
    static char path[2100];
    path[0] = '/';
    for (int i = 1; i < 2001; i++) path[i] = (char)('a' + i % 26);
    path[2001] = 0;
    char *b = basename(path);
    KT_EQ_UINT(strlen(b), 1023);
    KT_CHECK(strncmp(b, path + 1, 1023) == 0);
    /* A directory part of 2000 characters is cut as well. */
    path[2001] = '/';
    path[2002] = 'f';
    path[2003] = 0;
    char *d = dirname(path);
    KT_EQ_UINT(strlen(d), 1023);
    KT_CHECK(strncmp(d, path, 1023) == 0);

    /* Each function has its own buffer, reused by its next call. */
    char p1[] = "/x/first", p2[] = "/y/second";
    char *b1 = basename(p1);
    char *d1 = dirname(p1);
    KT_EQ_STR(b1, "first");
    KT_EQ_STR(d1, "/x");
    char *b2 = basename(p2);
    KT_EQ_PTR(b2, b1);
    KT_EQ_STR(b1, "second");
    KT_EQ_STR(d1, "/x");
    KT_EQ_STR(dirname(p2), "/y");
    KT_EQ_STR(b2, "second");
}

KT_MAIN(components, long_results_and_buffers)
