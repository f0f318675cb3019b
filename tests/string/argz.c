/* argz and envz vectors: building, walking, editing, replacing and
 * flattening, with the empty and single-entry cases, and a failed growth
 * that leaves the vector as it was. */
#include <argz.h>
#include <envz.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

/* Checks a vector against the expected bytes. */
#define KT_EQ_VECTOR(argz, len, want)                                                  \
    do {                                                                               \
        KT_EQ_UINT(len, sizeof(want) - 1);                                             \
        if ((len) == sizeof(want) - 1 && (len) != 0) KT_EQ_MEM(argz, want, len);       \
    } while (0)

KT_TEST(create_and_walk)
{
    /* Both outputs start with junk values so the checks can tell that argz_create stores NULL and
       0 for an empty list, rather than leaving them alone. */
    char *argz = (char *)1;
    size_t len = 99;
    char *const empty[] = {NULL};
    KT_EQ_INT(argz_create(empty, &argz, &len), 0);
    KT_EQ_PTR(argz, NULL);
    KT_EQ_UINT(len, 0);

    /* The vector takes 4 + 1 + 6 = 11 bytes, because an empty string still costs its NUL and
       counts as an entry. */
    char *const argv[] = {(char *)"one", (char *)"", (char *)"three", NULL};
    KT_EQ_INT(argz_create(argv, &argz, &len), 0);
    KT_EQ_VECTOR(argz, len, "one\0\0three\0");
    KT_EQ_UINT(argz_count(argz, len), 3);
    /* argz_extract writes a closing NULL after the entries, so the array needs one slot more than
       argz_count gives: 3 + 1. */
    char *out[4];
    argz_extract(argz, len, out);
    KT_EQ_STR(out[0], "one");
    KT_EQ_STR(out[1], "");
    KT_EQ_STR(out[2], "three");
    KT_EQ_PTR(out[3], NULL);
    char *e = argz_next(argz, len, NULL);
    KT_EQ_PTR(e, argz);
    e = argz_next(argz, len, e);
    /* "one" and its NUL fill offsets 0 to 3, so the empty entry starts at offset 4. The walk must
       stop there and not skip it. */
    KT_EQ_PTR(e, argz + 4);
    e = argz_next(argz, len, e);
    KT_EQ_STR(e, "three");
    KT_EQ_PTR(argz_next(argz, len, e), NULL);
    KT_EQ_PTR(argz_next(argz, 0, NULL), NULL);
    free(argz);

    KT_EQ_UINT(argz_count("a\0b\0", 4), 2);
    KT_EQ_UINT(argz_count("a\0b\0", 0), 0);
    /* The junk pointers show that a zero-length vector still gets its closing NULL in slot 0. */
    char *one[2] = {(char *)1, (char *)1};
    argz_extract("", 0, one);
    KT_EQ_PTR(one[0], NULL);
    const char *solo = "";
    /* One byte, a lone NUL, is a vector with one empty entry. That differs from length 0, which
       has no entries. */
    argz_extract(solo, 1, one);
    KT_EQ_PTR(one[0], solo);
    KT_EQ_PTR(one[1], NULL);
}

KT_TEST(create_from_separated_text)
{
    char *argz;
    size_t len;
    KT_EQ_INT(argz_create_sep("a:b::c", ':', &argz, &len), 0);
    /* The two adjacent colons give an empty entry: 2 + 2 + 1 + 2 = 7 bytes. */
    KT_EQ_VECTOR(argz, len, "a\0b\0\0c\0");
    KT_EQ_UINT(argz_count(argz, len), 4);
    argz_stringify(argz, len, ',');
    KT_EQ_STR(argz, "a,b,,c");
    free(argz);
    KT_EQ_INT(argz_create_sep("", ':', &argz, &len), 0);
    /* Empty text makes one empty entry of length 1, unlike argz_create with an empty list, which
       gives NULL and length 0. */
    KT_EQ_VECTOR(argz, len, "\0");
    free(argz);
    KT_EQ_INT(argz_create_sep(NULL, ':', &argz, &len), ENOMEM);
    KT_EQ_UINT(len, 0);

    /* NULs stand at offsets 1 and 3 of the 4 bytes. The one at 1 becomes a comma, while the last
       byte of the range stays as the terminator. */
    char text[] = "a\0b\0";
    argz_stringify(text, 4, ',');
    KT_EQ_MEM(text, "a,b\0", 4);
    char single[] = "x";
    argz_stringify(single, 1, ',');
    KT_EQ_STR(single, "x");
}

KT_TEST(add_append_insert_delete)
{
    char *argz = NULL;
    size_t len = 0;
    KT_EQ_INT(argz_add(&argz, &len, "ab"), 0);
    /* Adding NULL succeeds and changes nothing, as the vector check after the append shows. */
    KT_EQ_INT(argz_add(&argz, &len, NULL), 0);
    /* argz_append takes raw bytes with their count, so these 5 bytes add two entries at once. */
    KT_EQ_INT(argz_append(&argz, &len, "cd\0e\0", 5), 0);
    KT_EQ_VECTOR(argz, len, "ab\0cd\0e\0");
    KT_EQ_INT(argz_add_sep(&argz, &len, "f,g", ','), 0);
    KT_EQ_VECTOR(argz, len, "ab\0cd\0e\0f\0g\0");

    /* Insert before an entry, also from the middle of one. */
    KT_EQ_INT(argz_insert(&argz, &len, argz + 4, "X"), 0);
    /* Offset 4 is the 'd' of "cd", whose entry starts at 3. The new entry goes in at 3, so "cd" is
       not split. */
    KT_EQ_VECTOR(argz, len, "ab\0X\0cd\0e\0f\0g\0");
    KT_EQ_INT(argz_insert(&argz, &len, argz, "Y"), 0);
    KT_EQ_VECTOR(argz, len, "Y\0ab\0X\0cd\0e\0f\0g\0");
    /* One past the end and one before the start are both refused with EINVAL, and the vector stays
       as it was. A NULL position, used next, means append. */
    KT_EQ_INT(argz_insert(&argz, &len, argz + len, "Z"), EINVAL);
    KT_EQ_INT(argz_insert(&argz, &len, argz - 1, "Z"), EINVAL);
    KT_EQ_INT(argz_insert(&argz, &len, NULL, "Z"), 0);
    KT_EQ_VECTOR(argz, len, "Y\0ab\0X\0cd\0e\0f\0g\0Z\0");

    /* Delete the first, a middle and the last entry. */
    KT_EQ_INT(argz_delete(&argz, &len, argz), 0);
    KT_EQ_VECTOR(argz, len, "ab\0X\0cd\0e\0f\0g\0Z\0");
    /* Positions are worked out from argz again for each call, since an edit can change both the
       pointer and the offsets. Here "X" starts at 3, after "ab" and its NUL. */
    KT_EQ_INT(argz_delete(&argz, &len, argz + 3), 0);
    KT_EQ_VECTOR(argz, len, "ab\0cd\0e\0f\0g\0Z\0");
    /* The last entry is "Z" plus its NUL, so it starts two bytes before the end. */
    KT_EQ_INT(argz_delete(&argz, &len, argz + len - 2), 0);
    KT_EQ_VECTOR(argz, len, "ab\0cd\0e\0f\0g\0");
    /* Deleting NULL does nothing: the length stays 3 + 3 + 2 + 2 + 2 = 12. */
    KT_EQ_INT(argz_delete(&argz, &len, NULL), 0);
    KT_EQ_UINT(len, 12);
    free(argz);

    /* Deleting the only entry frees the buffer. */
    argz = NULL;
    len = 0;
    KT_EQ_INT(argz_add(&argz, &len, "only"), 0);
    KT_EQ_INT(argz_delete(&argz, &len, argz), 0);
    KT_EQ_PTR(argz, NULL);
    KT_EQ_UINT(len, 0);
}

KT_TEST(failed_growth_keeps_the_vector)
{
    char *argz = NULL;
    size_t len = 0;
    KT_EQ_INT(argz_add(&argz, &len, "keep"), 0);
    /* Keeping the old pointer lets the checks show that a failed append neither moves the block
       nor alters its 5 bytes. */
    char *before = argz;
    /* More than any allocator gives, and a length that would wrap. */
    KT_EQ_INT(argz_append(&argz, &len, "x", 0xFFFFFF00u), ENOMEM);
    KT_EQ_PTR(argz, before);
    KT_EQ_VECTOR(argz, len, "keep\0");
    /* With a 32-bit size_t, 5 + 0xFFFFFFFF wraps to 4. An unchecked sum would look like a small
       request and pass. */
    KT_EQ_INT(argz_append(&argz, &len, "x", 0xFFFFFFFFu), ENOMEM);
    KT_EQ_PTR(argz, before);
    KT_EQ_VECTOR(argz, len, "keep\0");
    free(argz);
}

KT_TEST(replace)
{
    char *argz;
    size_t len;
    /* The count is set by each call and not added to: 99 becomes 2, and a later call that finds
       nothing stores 0. */
    unsigned count = 99;
    KT_EQ_INT(argz_create_sep("ab:cab", ':', &argz, &len), 0);
    KT_EQ_INT(argz_replace(&argz, &len, "ab", "xyz", &count), 0);
    KT_EQ_UINT(count, 2);
    /* Both the whole entry "ab" and the "ab" inside "cab" are replaced, so the vector grows from 7
       to 9 bytes. */
    KT_EQ_VECTOR(argz, len, "xyz\0cxyz\0");
    KT_EQ_INT(argz_replace(&argz, &len, "q", "r", &count), 0);
    KT_EQ_UINT(count, 0);
    KT_EQ_VECTOR(argz, len, "xyz\0cxyz\0");
    /* Shrinking, and overlapping candidates counted from the left. */
    KT_EQ_INT(argz_replace(&argz, &len, "xyz", "", &count), 0);
    KT_EQ_UINT(count, 2);
    /* An entry whose text vanishes stays as an empty entry, so the vector still has two entries in
       3 bytes. */
    KT_EQ_VECTOR(argz, len, "\0c\0");
    free(argz);
    KT_EQ_INT(argz_create_sep("aaaa", ':', &argz, &len), 0);
    KT_EQ_INT(argz_replace(&argz, &len, "aa", "b", &count), 0);
    /* Matches are taken at offsets 0 and 2. The one at 1 overlaps the first and is not counted. */
    KT_EQ_UINT(count, 2);
    KT_EQ_VECTOR(argz, len, "bb\0");
    /* An empty text is found nowhere. */
    KT_EQ_INT(argz_replace(&argz, &len, "", "z", &count), 0);
    KT_EQ_UINT(count, 0);
    KT_EQ_VECTOR(argz, len, "bb\0");
    free(argz);
}

KT_TEST(envz_lookup)
{
    /* "XFOO=1" and its NUL take 7 bytes, so the FOO entry starts at offset 7. The FOO inside XFOO
       must not match, because a name is compared from the start of its entry. */
    static const char v1[] = "XFOO=1\0FOO=2\0";
    KT_EQ_STR(envz_get(v1, sizeof v1 - 1, "FOO"), "2");
    KT_EQ_PTR(envz_entry(v1, sizeof v1 - 1, "FOO"), v1 + 7);
    static const char v2[] = "A=FOO\0";
    KT_EQ_PTR(envz_get(v2, sizeof v2 - 1, "FOO"), NULL);
    /* A name without '=' is found by envz_entry, but envz_get gives NULL for it, just as for a
       missing name. */
    static const char v3[] = "FOO\0";
    KT_EQ_PTR(envz_get(v3, sizeof v3 - 1, "FOO"), NULL);
    KT_EQ_PTR(envz_entry(v3, sizeof v3 - 1, "FOO"), v3);
    KT_EQ_PTR(envz_entry(v3, 0, "FOO"), NULL);
    /* The whole name must match: neither the longer FOOBAR nor the shorter FO answers to FOO. */
    static const char v4[] = "FOOBAR=1\0FO=2\0";
    KT_EQ_PTR(envz_entry(v4, sizeof v4 - 1, "FOO"), NULL);
    KT_EQ_STR(envz_get(v4, sizeof v4 - 1, "FO"), "2");
}

KT_TEST(envz_editing)
{
    char *env;
    size_t len;
    KT_EQ_INT(argz_create_sep("FOO=1,BAR=2", ',', &env, &len), 0);
    KT_EQ_INT(envz_add(&env, &len, "FOO", "3"), 0);
    /* envz_add drops the old entry and appends the new one, so FOO moves behind BAR. */
    KT_EQ_VECTOR(env, len, "BAR=2\0FOO=3\0");
    KT_EQ_INT(envz_add(&env, &len, "BARE", NULL), 0);
    KT_EQ_VECTOR(env, len, "BAR=2\0FOO=3\0BARE\0");
    envz_remove(&env, &len, "FOO");
    KT_EQ_VECTOR(env, len, "BAR=2\0BARE\0");
    envz_remove(&env, &len, "NONE");
    KT_EQ_VECTOR(env, len, "BAR=2\0BARE\0");
    free(env);

    /* Two bare names in a row check that the entry after a deleted one is still examined. */
    KT_EQ_INT(argz_create_sep("A,B,X=1", ',', &env, &len), 0);
    envz_strip(&env, &len);
    KT_EQ_VECTOR(env, len, "X=1\0");
    free(env);

    /* Merging: without override an existing name keeps its value. */
    static const char other[] = "FOO=2\0NEW=5\0ONLY\0";
    KT_EQ_INT(argz_create_sep("FOO=1", ',', &env, &len), 0);
    KT_EQ_INT(envz_merge(&env, &len, other, sizeof other - 1, 0), 0);
    KT_EQ_VECTOR(env, len, "FOO=1\0NEW=5\0ONLY\0");
    free(env);
    KT_EQ_INT(argz_create_sep("FOO=1,ONLY=x", ',', &env, &len), 0);
    KT_EQ_INT(envz_merge(&env, &len, other, sizeof other - 1, 1), 0);
    /* Overridden names are removed and appended again, so the result follows the order of other.
       The bare ONLY replaces "ONLY=x", and its value goes with it. */
    KT_EQ_VECTOR(env, len, "FOO=2\0NEW=5\0ONLY\0");
    free(env);
}

KT_MAIN(create_and_walk, create_from_separated_text, add_append_insert_delete,
        failed_growth_keeps_the_vector, replace, envz_lookup, envz_editing)
