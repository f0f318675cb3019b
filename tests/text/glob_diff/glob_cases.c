/* Prints what glob gives for a list of patterns, one line each: the
 * pattern, the result's name and the paths. Built twice: as a program of
 * the system and against the host's C library, so that the two outputs
 * over one fixture tree can be compared (glob_diff.sh). */
#include <glob.h>
#include <stdio.h>
#ifdef KELTO_PROGRAM
#include <kelto/library.h>
#endif

static const struct {
    const char *pattern;
    int flags;
} cases[] = {
    {"*", 0},
    {"*.c", 0},
    {"?.c", 0},
    {"[ab].c", 0},
    {"[!a].c", 0},
    {"[a-b]*", 0},
    {"[]x]*", 0},
    {"dir1/*", 0},
    {"*/*.c", 0},
    {"d*/x.c", 0},
    {"d*/*", 0},
    {".*", 0},
    {".h*", 0},
    {"*hidden*", 0},
    {"nomatch*", 0},
    {"a.c", 0},
    {"missing", 0},
    {"missing", GLOB_NOCHECK},
    {"missing*", GLOB_NOCHECK},
    {"missing", GLOB_NOMAGIC},
    {"missing*", GLOB_NOMAGIC},
    {"*", GLOB_MARK},
    {"dir*", GLOB_MARK},
    {"lnk", GLOB_MARK},
    {"lnk/*", 0},
    {"dang*", 0},
    {"a\\*b", 0},
    {"a\\\\b", 0},
    {"\\a.c", 0},
    {"a\\*b", GLOB_NOESCAPE},
    {"{a,b}.c", GLOB_BRACE},
    {"{a,dir1/x}.c", GLOB_BRACE},
    {"{b,a}.c", GLOB_BRACE},
    {"d{ir1,ir2}/*", GLOB_BRACE},
    {"{a,{b,c}}.c", GLOB_BRACE},
    {"{", GLOB_BRACE},
    {"*.[ch]", 0},
    {"[", 0},
    {"[abc", 0},
    {"*[", 0},
    {"\351*", 0},
    {"*\351", 0},
    {"[\340-\377]*", 0},
    {"sp*", 0},
    {"*.c", GLOB_NOSORT | GLOB_ERR},
    {"dir2/*", GLOB_ERR},
    {"a.c/*", 0},
};

static const char *result_name(int r)
{
    switch (r) {
    case 0: return "ok";
    case GLOB_NOSPACE: return "nospace";
    case GLOB_ABORTED: return "aborted";
    case GLOB_NOMATCH: return "nomatch";
    default: return "other";
    }
}

int main(void)
{
#ifdef KELTO_PROGRAM
    enable_unix_paths();
#endif
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        glob_t g;
        int r = glob(cases[i].pattern, cases[i].flags, 0, &g);
        printf("%u %s ->", i, result_name(r));
        if (r == 0 || r == GLOB_NOSPACE) {
            if (cases[i].flags & GLOB_NOSORT) {
                /* The order is the directory's: compare the count only. */
                printf(" %d paths", (int)g.gl_pathc);
            } else {
                for (int k = 0; k < (int)g.gl_pathc; k++) printf(" [%s]", g.gl_pathv[k]);
            }
            globfree(&g);
        }
        printf("\n");
    }
    return 0;
}
