/* Wide strings: copying, comparing, searching and tokenising, the block
 * functions, and the number parsers against the narrow ones on the same
 * texts. */
#include <errno.h>
#include <inttypes.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "kelto_test.h"

/* A wide copy of an ASCII or UTF-8 text. */
static const wchar_t *wide(const char *s)
{
    /* Four buffers are used in turn, so a result lasts until the fourth call after it: the fifth
       call writes over the first text. A text needs fewer than 256 characters, or mbstowcs leaves
       no terminator. Non-ASCII text also needs LC_CTYPE to be a UTF-8 locale. */
    static wchar_t buf[4][256];
    static int next;
    wchar_t *w = buf[next++ & 3];
    mbstowcs(w, s, 256);
    return w;
}

/* The buffer is filled with 0x5A before the bounded copies, so an element written beyond the
   bound, or one left unwritten, shows up. */
KT_TEST(copy_and_concatenate)
{
    wchar_t d[16];
    wmemset(d, 0x5A, 16);
    KT_EQ_PTR(wcscpy(d, L"abc"), d);
    KT_CHECK(wmemcmp(d, L"abc", 4) == 0);
    /* wcpcpy returns the address of the terminator it wrote, here after two elements, where wcscpy
       returns the start. */
    KT_EQ_PTR(wcpcpy(d, L"xy"), d + 2);
    wmemset(d, 0x5A, 16);
    KT_EQ_PTR(wcsncpy(d, L"ab", 5), d);
    /* The source is shorter than 5, so elements 2 to 4 are filled with zeros and element 5 keeps
       its old value. */
    KT_CHECK(d[2] == 0 && d[4] == 0 && d[5] == 0x5A);
    wmemset(d, 0x5A, 16);
    /* The source fills all three places, so no terminator is written and the result points just
       past the last element copied. With room to spare, as in the next wcpncpy call, it points to
       the first zero. */
    KT_EQ_PTR(wcpncpy(d, L"abcdef", 3), d + 3);
    KT_EQ_INT(d[3], 0x5A);
    KT_EQ_PTR(wcpncpy(d, L"ab", 4), d + 2);
    wcscpy(d, L"ab");
    KT_EQ_PTR(wcscat(d, L"cd"), d);
    KT_CHECK(wcscmp(d, L"abcd") == 0);
    /* The count limits the elements taken from the source; the terminator comes on top, so this
       writes three elements. */
    KT_EQ_PTR(wcsncat(d, L"efgh", 2), d);
    KT_CHECK(wcscmp(d, L"abcdef") == 0);
    KT_EQ_INT(wcslen(d), 6);
    KT_EQ_INT(wcsnlen(d, 3), 3);
    KT_EQ_INT(wcsnlen(d, 10), 6);
    wchar_t *dup = wcsdup(L"h\x4E9Cllo");
    KT_CHECK(dup && wcscmp(dup, L"h\x4E9Cllo") == 0);
    free(dup);
    wmemset(d, 7, 4);
    /* Source and target share two elements, which wmemmove allows and wmemcpy does not. */
    KT_EQ_PTR(wmemmove(d + 1, d, 3), d + 1);
    KT_EQ_PTR(wmemcpy(d, L"wxyz", 4), d);
    KT_CHECK(wmemcmp(d, L"wxyz", 4) == 0);
}

/* The C standard promises only the sign of a comparison. These values are stricter: a smaller
   first string gives -1, a greater one the difference of the elements, so "ab" against "a" gives
   'b' - 0. Callers should still test the sign only. */
KT_TEST(compare)
{
    KT_EQ_INT(wcscmp(L"ab", L"a"), 'b');
    KT_EQ_INT(wcscmp(L"a", L"ab"), -1);
    KT_EQ_INT(wcscmp(L"ab", L"ab"), 0);
    /* A null pointer on either side gives -1, so the result is no ordering in that case. */
    KT_EQ_INT(wcscmp(NULL, L"a"), -1);
    KT_EQ_INT(wcscmp(L"a", NULL), -1);
    static const wchar_t neg[] = {(wchar_t)-5, 0};
    KT_EQ_INT(wcscmp(neg, L"a"), -1); /* signed elements */
    KT_EQ_INT(wcsncmp(L"abc", L"abd", 2), 0);
    KT_EQ_INT(wcsncmp(L"abc", L"abd", 3), -1);
    KT_EQ_INT(wcsncmp(L"abc", L"abd", 0), 0);
    KT_EQ_INT(wcsncasecmp(L"ABC", L"abd", 2), 0);
    /* Folding decides this one: 'a' is below 'b', while the plain codes 97 and 66 would give a
       positive result. */
    KT_EQ_INT(wcscasecmp(L"a", L"B"), -1);
    KT_EQ_INT(wcscasecmp(L"\xC9t\xC9", L"\xE9T\xE9"), 0);
    /* The element left over is compared after folding to lower case; folding to upper case would
       give 'B'. */
    KT_EQ_INT(wcscasecmp(L"ab", L"A"), 'b');
    KT_EQ_INT(wcscoll(L"b", L"a"), 1);
    KT_EQ_INT(wmemcmp(L"ab", L"ac", 2), -1);
    KT_EQ_INT(wmemcmp(L"ab", L"ac", 1), 0);
    wchar_t d[8];
    wmemset(d, 0x5A, 8);
    /* The result is the full length, 5, while at most 3 elements are written, the terminator
       included. A result not below the size therefore means the text was cut. */
    KT_EQ_INT(wcsxfrm(d, L"hello", 3), 5);
    KT_CHECK(d[0] == 'h' && d[1] == 'e' && d[2] == 0 && d[3] == 0x5A);
    KT_EQ_INT(wcsxfrm(d, L"hi", 8), 2);
    KT_CHECK(wcscmp(d, L"hi") == 0);
    /* With size 0 nothing is written, so a null target is allowed and the call just measures. */
    KT_EQ_INT(wcsxfrm(NULL, L"hi", 0), 2);
}

/* The first 'a' of the text is followed by 'X', so a search for "ab" has to give up there and go
   on to index 2. Looking for 0 finds the terminator at index 4, since it counts as part of the
   string. */
KT_TEST(search)
{
    const wchar_t *s = L"aXab";
    KT_EQ_PTR(wcsstr(s, L"ab"), s + 2);
    KT_EQ_PTR(wcsstr(s, L""), s);
    KT_EQ_PTR(wcsstr(s, L"abc"), NULL);
    KT_EQ_PTR(wcsstr(NULL, L"a"), NULL);
    KT_EQ_PTR(wcschr(s, 'a'), s);
    KT_EQ_PTR(wcschr(s, 0), s + 4);
    KT_EQ_PTR(wcschr(s, 'q'), NULL);
    KT_EQ_PTR(wcsrchr(s, 'a'), s + 2);
    KT_EQ_PTR(wcsrchr(s, 0), s + 4);
    KT_EQ_PTR(wcsrchr(s, 'q'), NULL);
    KT_EQ_PTR(wcspbrk(s, L"bX"), s + 1);
    KT_EQ_PTR(wcspbrk(L"", L"a"), NULL);
    KT_EQ_INT(wcsspn(s, L"aX"), 3);
    KT_EQ_INT(wcscspn(s, L""), 4);
    KT_EQ_INT(wcscspn(s, L"b"), 3);
    KT_EQ_INT(wcscspn(s, L"bX"), 1);
    KT_EQ_PTR(wmemchr(s, 'b', 4), s + 3);
    KT_EQ_PTR(wmemchr(s, 'b', 3), NULL);
    KT_EQ_PTR(wmemchr(NULL, 'b', 3), NULL);
    /* An array and not a pointer to a literal, because wcstok writes terminators into the text. */
    wchar_t t[] = L"  one, two,,three ";
    /* The first call gets its text as an argument and must not read save, so save starts as an
       unusable pointer. Runs of delimiters count as one, so ",," gives no empty token. At the end
       save becomes null, and a further call still answers null. */
    wchar_t *save = (wchar_t *)1;
    KT_CHECK(wcscmp(wcstok(t, L" ,", &save), L"one") == 0);
    KT_CHECK(wcscmp(wcstok(NULL, L" ,", &save), L"two") == 0);
    KT_CHECK(wcscmp(wcstok(NULL, L" ,", &save), L"three") == 0);
    KT_EQ_PTR(wcstok(NULL, L" ,", &save), NULL);
    KT_EQ_PTR(save, NULL);
    KT_EQ_PTR(wcstok(NULL, L" ,", &save), NULL);
}

/* The integer parsers agree with the narrow ones where their rules are the
   same: value, end and errno. */
struct int_case {
    const char *text;
    /* Passed on as it is; 0 lets the prefix of the text choose between 8, 10 and 16. */
    int base;
};
/* The long numbers lie at the limits of the 32-bit and 64-bit types: 4294967295 fits unsigned long
   but overflows long. In base 35 the 'z' of "1z", worth 35, is no digit, while "zz" in base 36 is
   35 * 36 + 35 = 1295. */
static const struct int_case int_cases[] = {
    {"0", 10},         {"42", 10},       {"  -0x1F", 16},     {"  -0x1F", 0},   {"0x1F", 0},
    {"0X1f", 16},      {"017", 0},       {"08", 0},           {"0x", 0},        {"0xg", 16},
    {"0x1F", 10},      {"\t\n +7z", 10}, {"+-1", 10},         {"-", 10},        {"", 10},
    {"zz", 36},        {"101", 2},       {"777", 8},          {"2147483647", 10},
    {"-2147483648", 10}, {"7fffffff", 16}, {"-80000000", 16}, {"4294967295", 10},
    {"-1", 10},        {"9223372036854775807", 10}, {"-9223372036854775808", 10},
    {"18446744073709551615", 10}, {"ffffffffffffffff", 16}, {"1z", 35},
};

/* One narrow parser and its wide form on the same text: the same value
   and errno, and the same end where no overflow moved the narrow one's. */
#define AGAINST_NARROW(type, narrow, wide_fn, t, w, base)                              \
    do {                                                                               \
        char *ne;                                                                      \
        wchar_t *we;                                                                   \
        errno = 0;                                                                     \
        type want = narrow(t, &ne, base);                                              \
        int ea = errno;                                                                \
        errno = 0;                                                                     \
        KT_EQ_UINT((unsigned long long)wide_fn(w, &we, base), (unsigned long long)want); \
        KT_EQ_INT(errno, ea);                                                          \
        if (ea == 0) KT_EQ_INT(we - w, ne - t);                                        \
    } while (0)

/* The texts are ASCII, so each byte becomes one wide element and the end offsets of both parsers
   can be compared directly. wcstoumax is held against strtoull. */
KT_TEST(integers_against_narrow)
{
    KT_FOR_CASES(i, int_cases) {
        const char *t = int_cases[i].text;
        int base = int_cases[i].base;
        const wchar_t *w = wide(t);
        AGAINST_NARROW(long, strtol, wcstol, t, w, base);
        AGAINST_NARROW(unsigned long, strtoul, wcstoul, t, w, base);
        AGAINST_NARROW(long long, strtoll, wcstoll, t, w, base);
        AGAINST_NARROW(unsigned long long, strtoull, wcstoull, t, w, base);
        AGAINST_NARROW(long long, strtoimax, wcstoimax, t, w, base);
        AGAINST_NARROW(unsigned long long, strtoull, wcstoumax, t, w, base);
    }
}

KT_TEST(integer_rules)
{
    wchar_t *end;
    const wchar_t *s = L"  -0x1A";
    KT_EQ_INT(wcstol(s, &end, 0), -26);
    /* Two spaces, the sign, the prefix and two digits make 7 elements. */
    KT_EQ_PTR(end, s + 7);
    s = L"0x";
    KT_EQ_INT(wcstol(s, &end, 16), 0);
    /* A prefix without a digit after it is no number, not even the 0, so the end goes back to the
       start. */
    KT_EQ_PTR(end, s);
    /* Overflow: the limit, ERANGE, and the end after all the digits. */
    s = L"99999999999z";
    errno = 0;
    KT_EQ_INT(wcstol(s, &end, 10), 0x7FFFFFFF);
    KT_EQ_INT(errno, ERANGE);
    KT_EQ_PTR(end, s + 11);
    errno = 0;
    /* The limit is written as a subtraction because 2147483648 itself does not fit a 32-bit long. */
    KT_EQ_INT(wcstol(L"-2147483649", &end, 10), (long)-0x7FFFFFFF - 1);
    KT_EQ_INT(errno, ERANGE);
    errno = 0;
    KT_EQ_UINT(wcstoul(L"4294967296", &end, 10), 0xFFFFFFFFul);
    KT_EQ_INT(errno, ERANGE);
    errno = 0;
    KT_EQ_UINT(wcstoull(L"18446744073709551616", &end, 10), 0xFFFFFFFFFFFFFFFFull);
    KT_EQ_INT(errno, ERANGE);
    errno = 0;
    KT_EQ_INT(wcstoll(L"-9223372036854775809", &end, 10), INT64_MIN);
    KT_EQ_INT(errno, ERANGE);
    /* The unsigned parsers negate without a range error. */
    errno = 0;
    /* The value is negated modulo 2^32, so -1 becomes 4294967295. */
    KT_EQ_UINT(wcstoul(L"-1", &end, 10), 0xFFFFFFFFul);
    KT_EQ_INT(errno, 0);
    /* wcstoull checks its base; the others take no digit. */
    end = (wchar_t *)1;
    errno = 0;
    /* end holds a marker value, which shows that a refused base leaves it unwritten. wcstoul with
       base 1 instead sets end to the start and reports no number. */
    KT_EQ_UINT(wcstoull(L"1", &end, 1), 0);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_PTR(end, (wchar_t *)1);
    errno = 0;
    KT_EQ_UINT(wcstoull(L"1", &end, -3), 0);
    KT_EQ_INT(errno, EINVAL);
    s = L"1";
    KT_EQ_UINT(wcstoul(s, &end, 1), 0);
    KT_EQ_PTR(end, s);
    /* Bases beyond 36 and negative ones are refused in every width. */
    static const int bad_bases[] = {37, 40, -1, -16};
    /* "zz" would be all digits in base 36, so the 0 comes from the base check and not from the
       text. Base 1 is not in the list because only wcstoull is expected to refuse it. */
    KT_FOR_CASES(i, bad_bases) {
        end = (wchar_t *)1;
        errno = 0;
        KT_EQ_INT(wcstol(L"zz", &end, bad_bases[i]), 0);
        KT_EQ_INT(errno, EINVAL);
        KT_EQ_PTR(end, (wchar_t *)1);
        errno = 0;
        KT_EQ_UINT(wcstoul(L"zz", &end, bad_bases[i]), 0);
        KT_EQ_INT(errno, EINVAL);
        errno = 0;
        KT_EQ_INT(wcstoll(L"zz", &end, bad_bases[i]), 0);
        KT_EQ_INT(errno, EINVAL);
        errno = 0;
        KT_EQ_UINT(wcstoumax(L"zz", &end, bad_bases[i]), 0);
        KT_EQ_INT(errno, EINVAL);
        /* None of the four calls may have touched the marker set at the top of the loop. */
        KT_EQ_PTR(end, (wchar_t *)1);
    }
    /* Wide white space: the ideographic space under C-UTF-8. */
    s = L"\x3000\x2003" L"12";
    /* The literal is split because a hex escape takes every hex digit that follows, and "12" would
       have become part of it. Two spaces and two digits put the end at 4. */
    KT_EQ_INT(wcstol(s, &end, 10), 12);
    KT_EQ_PTR(end, s + 4);
    /* A full-width digit is no digit. */
    s = L"\xFF11";
    KT_EQ_INT(wcstol(s, &end, 10), 0);
    KT_EQ_PTR(end, s);
}

/* The list covers exponents and prefixes with no digits after them, subnormal values, the largest
   double and one beyond it, and more digits than a double can hold. "1,5" ends at the comma while
   the radix character is a point. */
static const char *const float_texts[] = {
    "0", "1.5", "  -2.25e3x", "1e300", "1e-320", "0x1.8p1", "inf", "-Infinity", "nan", "nan(12)",
    ".5", "5.", "1e", "1e+", "+.e1", "3.14159265358979323846264338327950288", "4.9e-324",
    "1.7976931348623157e308", "1.8e308", "2.2250738585072011e-308", "  \t123456789012345678901",
    "0x", "x", "", "-0", "1,5",
};

/* Results are compared as bits through a union, since == would take -0 for 0 and would never match
   a NaN. */
KT_TEST(floating_against_narrow)
{
    KT_FOR_CASES(i, float_texts) {
        const char *t = float_texts[i];
        const wchar_t *w = wide(t);
        char *ne;
        wchar_t *we;
        errno = 0;
        double a = strtod(t, &ne);
        int ea = errno;
        errno = 0;
        double b = wcstod(w, &we);
        union { double d; unsigned long long u; } ua = {a}, ub = {b};
        KT_EQ_HEX(ub.u, ua.u);
        KT_EQ_INT(errno, ea);
        /* Without a number the ends are not compared: the wide parser may stop after the white
           space, as floating_rules shows. */
        if (ne != t) KT_EQ_INT(we - w, ne - t);
        errno = 0;
        float fa = strtof(t, &ne);
        ea = errno;
        errno = 0;
        float fb = wcstof(w, &we);
        union { float f; unsigned int u; } va = {fa}, vb = {fb};
        KT_EQ_HEX(vb.u, va.u);
        /* fa != fa holds only for a NaN, and errno is not compared for one. */
        if (!(fa != fa)) KT_EQ_INT(errno, ea);
        /* b != b lets a NaN pass, since it equals nothing, itself included. */
        KT_EQ_HEX(wcstold(w, &we) == b || b != b, 1);
    }
}

KT_TEST(floating_rules)
{
    wchar_t *end;
    const wchar_t *s = L"  x";
    /* No number gives 0, but the end lies after the two spaces, unlike the integer parsers, which
       go back to the start. */
    KT_EQ_DBITS(wcstod(s, &end), 0);
    KT_EQ_PTR(end, s + 2);
    errno = 0;
    /* Too large for a float: infinity and ERANGE. The value too small for one becomes 0 and leaves
       errno alone. */
    KT_EQ_FBITS(wcstof(L"1e300", &end), 0x7F800000u);
    KT_EQ_INT(errno, ERANGE);
    errno = 0;
    KT_EQ_FBITS(wcstof(L"1e-300", &end), 0);
    KT_EQ_INT(errno, 0);
    /* An element after the number that no multibyte text holds does not
       matter; nor does one above 255 under C, which the single-byte
       encoder would cut to its low byte (0x131 to '1'). */
    static const wchar_t bad[] = {' ', '1', 0xD800, 0};
    end = NULL;
    KT_EQ_DBITS(wcstod(bad, &end), 0x3FF0000000000000ull);
    KT_EQ_PTR(end, bad + 2);
    static const wchar_t cut[] = {'1', 0x131, 0};
    KT_CHECK(setlocale(LC_CTYPE, "C") != NULL);
    /* If 0x131 were cut to '1', the text would read as 11 and the end would be one element later. */
    KT_EQ_DBITS(wcstod(cut, &end), 0x3FF0000000000000ull);
    KT_EQ_PTR(end, cut + 1);
    setlocale(LC_CTYPE, "C-UTF-8");
    /* Non-ASCII text after the number. */
    s = L"2.5\x20AC";
    KT_EQ_DBITS(wcstod(s, &end), 0x4004000000000000ull);
    KT_EQ_PTR(end, s + 3);
    /* The radix character of LC_NUMERIC. */
    KT_CHECK(setlocale(LC_NUMERIC, "de_DE") != NULL);
    s = L"2,5x";
    KT_EQ_DBITS(wcstod(s, &end), 0x4004000000000000ull);
    KT_EQ_PTR(end, s + 3);
    setlocale(LC_NUMERIC, "C");
    /* The same text under "C" stops at the comma: 2.0 with the end at 1, where the German locale
       gave 2.5 and 3. */
    KT_EQ_DBITS(wcstod(s, &end), 0x4000000000000000ull);
    KT_EQ_PTR(end, s + 1);
    /* Setting LC_NUMERIC to "C" left the categories with different names; this makes them all
       alike again. */
    setlocale(LC_ALL, "C-UTF-8");
}

KT_MAIN(copy_and_concatenate, compare, search, integers_against_narrow, integer_rules,
        floating_against_narrow, floating_rules)
