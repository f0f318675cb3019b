/* The environment: the shell's variables imported at start, then changed
 * only by the program. Run with the global variables FOO=bar and
 * GLOBAL_ONLY=g and the local variable LOCAL_ONE=l1. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

KT_TEST(imported)
{
    KT_EQ_STR(getenv("FOO"), "bar");
    KT_EQ_STR(getenv("GLOBAL_ONLY"), "g");
    KT_EQ_STR(getenv("LOCAL_ONE"), "l1");
    KT_CHECK(getenv("NOT_SET_ANYWHERE") == NULL);
    KT_CHECK(getenv("") == NULL);
    /* the key ends at '=' */
    KT_EQ_STR(getenv("FOO=xyz"), "bar");
}

KT_TEST(term_default)
{
    KT_EQ_STR(getenv("TERM"), "amiga-kelto");
}

KT_TEST(set_and_unset)
{
    KT_EQ_INT(setenv("A", "=x", 1), 0);
    KT_EQ_STR(getenv("A"), "x");
    KT_EQ_INT(setenv("A", "zzz", 0), 0);
    KT_EQ_STR(getenv("A"), "x");
    /* a value no longer than the present one reuses the entry */
    char *before = getenv("A");
    KT_EQ_INT(setenv("A", "y", 1), 0);
    KT_EQ_PTR(getenv("A"), before);
    KT_EQ_STR(getenv("A"), "y");
    KT_EQ_INT(setenv("A", "a longer value", 1), 0);
    KT_EQ_STR(getenv("A"), "a longer value");

    static char b2[] = "B=2";
    KT_EQ_INT(putenv(b2), 0);
    KT_EQ_STR(getenv("B"), "2");
    static char bare[] = "C";
    KT_EQ_INT(putenv(bare), 0);
    KT_EQ_STR(getenv("C"), "");

    KT_EQ_INT(unsetenv("A"), 0);
    KT_CHECK(getenv("A") == NULL);
    KT_EQ_INT(unsetenv("A"), 0);
    errno = 0;
    KT_EQ_INT(unsetenv(NULL), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(setenv(NULL, "x", 1), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(many_variables)
{
    /* growing past the first array */
    char name[16];
    for (int i = 0; i < 1100; i++) {
        int n = i, k = 0;
        name[k++] = 'V';
        do name[k++] = (char)('0' + n % 10), n /= 10;
        while (n);
        name[k] = 0;
        if (setenv(name, "v", 1) != 0) {
            KT_CHECK(0);
            return;
        }
    }
    KT_EQ_STR(getenv("V0"), "v");
    KT_EQ_STR(getenv("V9001"), "v"); /* V + digits of 1009 reversed */
    KT_EQ_STR(getenv("FOO"), "bar");
}

KT_MAIN(imported, term_default, set_and_unset, many_variables)
