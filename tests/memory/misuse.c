/* Misuse that the simple, strict and block kinds must catch: the first argument
 * names the fault. The program is expected to be stopped inside the faulty
 * call with exit status 20; reaching the check after it is a failure. The
 * test wrapper (stopped.sh) checks the status and the report on the debug
 * output. "foreign-realloc-simple" is the one case that must come back:
 * the simple kind answers a realloc of a pointer it does not hold with NULL. */
#include <errno.h>
#include <stdlib.h>

#include "kelto_test.h"

static const char *mode = "";
static char outside[64];

KT_TEST(misuse)
{
    if (kt_streq(mode, "double-free")) {
        char *p = malloc(10);
        KT_CHECK(p != NULL);
        free(p);
        free(p);
    } else if (kt_streq(mode, "double-free-merged")) {
        /* The freed block has joined its free neighbours before the second
         * free comes. */
        char *a = malloc(40), *b = malloc(40), *c = malloc(40);
        KT_CHECK(a && b && c);
        free(a);
        free(c);
        free(b);
        free(b);
    } else if (kt_streq(mode, "realloc-after-free")) {
        char *p = malloc(24);
        KT_CHECK(p != NULL);
        free(p);
        realloc(p, 48);
    } else if (kt_streq(mode, "foreign-free")) {
        free(outside + 16);
    } else if (kt_streq(mode, "interior-free")) {
        char *p = malloc(64);
        KT_CHECK(p != NULL);
        free(p + 16);
    } else if (kt_streq(mode, "foreign-realloc")) {
        realloc(outside + 16, 10);
    } else if (kt_streq(mode, "foreign-realloc-simple")) {
        char *p = malloc(8);
        KT_CHECK(p != NULL);
        errno = 0;
        KT_EQ_PTR(realloc(outside + 16, 10), NULL);
        KT_EQ_PTR(realloc(p + 4, 10), NULL);
        KT_EQ_INT(errno, 0);
        /* The pool is unharmed: the real block still resizes. */
        char *q = realloc(p, 100);
        KT_CHECK(q != NULL);
        free(q);
        return;
    } else {
        kt_note("unknown mode");
    }
    kt_note("the allocator did not stop the program");
    KT_CHECK(0);
}

int main(int argc, char **argv)
{
    if (argc > 1) mode = argv[1];
    static const kt_fn tests[] = {misuse};
    return kt_run(tests, 1, "misuse");
}
