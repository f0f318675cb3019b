/* The string functions through the main interface. The length, copy, search
 * and comparison sweeps run at every offset 0 to 15 with lengths around the
 * block sizes, with bytes above 127 and strings that end at a page end; on
 * the 4xx (strcmp, strncmp, strcpy, strlen, strchr, strrchr) and AltiVec
 * (strcpy, strchr) processors the slots hold the variants and the same
 * sweeps check them. index, rindex and strcoll (in the C locale) reach the
 * generic strchr, strrchr and strcmp on every processor. */
#include <stdlib.h>

#include "string_test.h"

// Sweeps the string functions over alignments and lengths, then checks fixed examples, NULL
// arguments and errno. A sweep builds its strings in area_a and area_b, surrounds them with bytes
// that would expose a stray read or write, labels the case, and compares the result with a simple
// model or a known position. setup has to run first: it stores the installed set here, and the
// comparison and NULL tests ask slot_set which routine is active, because the variants differ in
// return values and NULL handling. The areas are shared, so each case rebuilds what it uses.
static variant_set the_set;

static int ref_strcmp(const unsigned char *a, const unsigned char *b, unsigned long n)
{
    // Bytes are compared as unsigned, and the limit n lets the same model serve strcmp and
    // strncmp; a limit of 0 gives 0. For "ab" and "abc" with n = 3 the loop stops at index 2 and
    // returns 0 - 99 = -99.
    for (unsigned long i = 0; i < n; i++) {
        if (a[i] != b[i] || a[i] == 0) return a[i] - b[i];
    }
    return 0;
}

/* A string of n non-zero bytes (many above 127) and its NUL, followed by
   non-zero bytes that must not count. */
static void make_string(unsigned char *s, unsigned long n, unsigned seed)
{
    // The fill runs 23 bytes past the NUL, so the area must reach that far, also when the string
    // ends at a page end. Equal n and seed give equal strings, which the comparison tests rely on.
    fill(s, n + 24, seed, 1);
    s[n] = 0;
}

// Block sizes from 24 to 128 come with the length on either side, to catch loops that are off by
// one at the switch from blocks to single bytes. Tests that skip n > 300 lose just the 1000.
static const unsigned long string_lengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                               12, 13, 14, 15, 16, 17, 18, 23, 24, 25, 31, 32,
                                               33, 39, 40, 41, 47, 48, 49, 63, 64, 65, 127, 128,
                                               129, 255, 256, 1000};
#define STRING_LENGTHS (sizeof string_lengths / sizeof string_lengths[0])

KT_TEST(strlen_every_offset)
{
    for (int off = 0; off < 16 && !too_many_failures(); off++) {
        for (unsigned long li = 0; li < STRING_LENGTHS; li++) {
            unsigned long n = string_lengths[li];
            unsigned char *s = area_a + 16 + off;
            make_string(s, n, (unsigned)n);
            case_label(off, 0, (long)n);
            KT_EQ_UINT(strlen((char *)s), n);
            KT_EQ_UINT(strnlen((char *)s, n + 5), n);
            KT_EQ_UINT(strnlen((char *)s, n), n);
            // The guard is needed because n - 1 would wrap to the largest unsigned long for an
            // empty string, and the limit would no longer cut anything.
            if (n > 0) KT_EQ_UINT(strnlen((char *)s, n - 1), n - 1);
        }
    }
    /* The NUL is the last byte of a page. */
    for (unsigned long n = 0; n < 40; n++) {
        // With n = 5 the string starts six bytes before the page boundary, so its NUL is at 2 *
        // KT_PAGE - 1. The 0x31 behind it makes a scan that misses the NUL give too large a
        // length.
        unsigned char *s = area_a + 2 * KT_PAGE - 1 - n;
        make_string(s, n, 5);
        area_a[2 * KT_PAGE - 1] = 0;
        area_a[2 * KT_PAGE] = 0x31;
        case_label(1, 0, (long)n);
        KT_EQ_UINT(strlen((char *)s), n);
    }
    kt_state.row = -1;
}

KT_TEST(strcpy_every_offset)
{
    for (int od = 0; od < 16 && !too_many_failures(); od++) {
        for (int os = 0; os < 16; os++) {
            for (unsigned long li = 0; li < STRING_LENGTHS; li++) {
                unsigned long n = string_lengths[li];
                unsigned char *src = area_a + 16 + os, *dst = area_b + 16 + od;
                make_string(src, n, (unsigned)(n + os));
                // The guard value covers the bytes before and after the copy: the largest offset
                // puts dst[n + 1] at n + 32, inside the n + 64 bytes set here.
                set_bytes(area_b, 0xC7, n + 64);
                case_label(od, os, (long)n);
                KT_EQ_PTR(strcpy((char *)dst, (char *)src), dst);
                KT_CHECK(kt_memeq(dst, src, n + 1) && dst[n + 1] == 0xC7 && dst[-1] == 0xC7);
                // The destination is reset so that stpcpy can't pass on what strcpy left there.
                // Its result points at the copied NUL, hence dst + n.
                set_bytes(area_b, 0xC7, n + 64);
                KT_EQ_PTR(stpcpy((char *)dst, (char *)src), dst + n);
                KT_CHECK(kt_memeq(dst, src, n + 1) && dst[n + 1] == 0xC7);
            }
        }
    }
    /* The source's NUL is the last byte of a page; the destination ends at
       a page end as well. */
    for (unsigned long n = 0; n < 40; n++) {
        unsigned char *src = area_a + 2 * KT_PAGE - 1 - n, *dst = area_b + 2 * KT_PAGE - 1 - n;
        make_string(src, n, 7);
        area_a[2 * KT_PAGE - 1] = 0;
        area_b[2 * KT_PAGE] = 0x99;
        case_label(1, 0, (long)n);
        KT_EQ_PTR(strcpy((char *)dst, (char *)src), dst);
        KT_CHECK(kt_memeq(dst, src, n + 1) && area_b[2 * KT_PAGE] == 0x99);
    }
    /* Copying a string onto itself leaves it as it is. */
    char same[] = "unchanged";
    // The volatile pointer keeps the compiler from seeing that source and destination are the
    // same, so the call isn't folded away or rejected at compile time.
    char *volatile also_same = same;
    KT_EQ_PTR(strcpy(same, also_same), same);
    KT_EQ_STR(same, "unchanged");
    kt_state.row = -1;
}

/* The search routines and their expected results for one case. */
static void check_searches(const unsigned char *s, unsigned long n, int c, long first, long last)
{
    const char *cs = (const char *)s;
    const char *want_first = first < 0 ? NULL : cs + first;
    const char *want_last = last < 0 ? NULL : cs + last;
    // strchrnul differs from strchr just on a miss, where it gives the address of the NUL instead
    // of NULL. A negative first or last stands for a miss.
    const char *want_nul = first < 0 ? cs + n : cs + first;
    // All five results are tested in one condition first. The separate checks run after a
    // mismatch, to show which function failed; otherwise the case ends in a single passing check.
    if (strchr(cs, c) != want_first || index(cs, c) != want_first ||
        strrchr(cs, c) != want_last || rindex(cs, c) != want_last ||
        strchrnul(cs, c) != want_nul) {
        KT_EQ_PTR(strchr(cs, c), want_first);
        KT_EQ_PTR(index(cs, c), want_first);
        KT_EQ_PTR(strrchr(cs, c), want_last);
        KT_EQ_PTR(rindex(cs, c), want_last);
        KT_EQ_PTR(strchrnul(cs, c), want_nul);
    } else {
        KT_CHECK(1);
    }
}

KT_TEST(searches_every_offset)
{
    // The argument is an int but the search uses its low byte: 0x141 must find 0x41, and both
    // 0x1C3 and -61 must find 0xC3. A routine that compares the whole int would miss them.
    static const int searched[] = {0x41, 0xC3, 0xFF, 0x141, 0x1C3, -61 /* 0xC3 */};
    for (int off = 0; off < 16 && !too_many_failures(); off++) {
        for (unsigned long li = 0; li < STRING_LENGTHS; li++) {
            unsigned long n = string_lengths[li];
            if (n > 300) continue;
            unsigned char *s = area_a + 16 + off;
            for (unsigned ci = 0; ci < sizeof searched / sizeof searched[0]; ci++) {
                int c = searched[ci];
                unsigned char cb = (unsigned char)c;
                /* A string without the byte, and the byte right after the NUL. */
                for (unsigned long i = 0; i < n + 24; i++) {
                    unsigned char b = pattern_byte(i, 11, 1);
                    // Accidental hits are moved out of the way: flipping bit 0x20 turns 0x41 into
                    // 0x61 and 0xFF into 0xDF, neither zero nor the byte searched for. The
                    // positions set later are then the only hits.
                    area_a[16 + off + i] = b == cb ? (unsigned char)(b ^ 0x20) : b;
                }
                // The searched byte fills the area in front of the string, so a strrchr that takes
                // in bytes before an unaligned start reports a hit there.
                for (unsigned long i = 0; i < 16 + (unsigned long)off; i++) area_a[i] = cb;
                s[n] = 0;
                s[n + 1] = cb;
                case_label(off, (long)ci, (long)n);
                check_searches(s, n, c, -1, -1);
                /* The terminating NUL, for the byte 0 and 0x100. */
                KT_EQ_PTR(strchr((char *)s, 0), (char *)s + n);
                KT_EQ_PTR(strchr((char *)s, 0x100), (char *)s + n);
                KT_EQ_PTR(strrchr((char *)s, 0), (char *)s + n);
                KT_EQ_PTR(rindex((char *)s, 0x100), (char *)s + n);
                for (unsigned long k = 0; k < n; k++) {
                    unsigned char keep = s[k];
                    s[k] = cb;
                    // n is at most 256 here, so n * 1000 + k names length and position without
                    // overlap, and 999 is free to mark the case with two hits.
                    case_label(off, (long)ci, (long)(n * 1000 + k));
                    check_searches(s, n, c, (long)k, (long)k);
                    s[k] = keep;
                }
                if (n >= 3) {
                    // Two hits separate the first from the last: n = 12 puts them at 3 and 9. They
                    // aren't undone, because the string is built anew for the next byte.
                    unsigned long k1 = n / 4, k2 = n - 1 - n / 6;
                    if (k2 > k1) {
                        s[k1] = cb;
                        s[k2] = cb;
                        case_label(off, (long)ci, (long)(n * 1000 + 999));
                        check_searches(s, n, c, (long)k1, (long)k2);
                    }
                }
            }
        }
    }
    /* A string that ends at the last byte of a page. */
    for (unsigned long n = 0; n < 40; n++) {
        unsigned char *s = area_a + 2 * KT_PAGE - 1 - n;
        make_string(s, n, 13);
        // 0x5A is removed from the string and then placed right behind the NUL, in the next page,
        // so a search that runs on finds it and fails.
        for (unsigned long i = 0; i < n; i++)
            if (s[i] == 0x5A) s[i] = 0x5B;
        area_a[2 * KT_PAGE - 1] = 0;
        area_a[2 * KT_PAGE] = 0x5A;
        case_label(1, 0, (long)n);
        check_searches(s, n, 0x5A, -1, -1);
        if (n > 0) {
            s[n - 1] = 0x5A;
            check_searches(s, n, 0x5A, (long)n - 1, (long)n - 1);
        }
    }
    kt_state.row = -1;
    errno = 0;
    // rindex reaches the generic routine on each processor, so its NULL handling can be checked at
    // once. strrchr goes through slot 638 and is asked only when the generic routine is in it.
    KT_EQ_PTR(rindex(NULL, 'a'), NULL);
    KT_EQ_INT(errno, EFAULT);
    if (slot_set(the_set, 638) == generic_set) {
        errno = 0;
        KT_EQ_PTR(strrchr(NULL, 'a'), NULL);
        KT_EQ_INT(errno, EFAULT);
    }
}

/* strcmp's and strncmp's results as the routines in the slots give them. */
static int expected_strcmp(int ref) { return slot_set(the_set, 631) == ppc4xx_set ? sign_of(ref) : ref; }
// Slot 632 is looked up apart from strcmp's 631, since each slot is judged by what it holds. The
// 4xx routine gives just the sign, so a reference of -99 becomes -1.
static int expected_strncmp(int ref) { return slot_set(the_set, 632) == ppc4xx_set ? sign_of(ref) : ref; }

static void check_compare(const unsigned char *a, const unsigned char *b, unsigned long len)
{
    const char *x = (const char *)a, *y = (const char *)b;
    // The limit of len + 1 takes in the NUL, so a string that ends early still differs from the
    // longer one.
    int ref = ref_strcmp(a, b, len + 1);
    if (strcmp(x, y) != expected_strcmp(ref) || strcoll(x, y) != ref) {
        KT_EQ_INT(strcmp(x, y), expected_strcmp(ref));
        KT_EQ_INT(strcoll(x, y), ref);
    }
    /* strncmp with counts around the first difference. */
    unsigned long k = 0;
    while (k < len && a[k] == b[k] && a[k]) k++;
    // For "abc" and "abd" k is 2: a count of 2 stops before the difference and must give 0, while
    // 3 takes it in and gives -1. The count of 1000 is beyond the longest string, so the NUL has
    // to end the comparison.
    const unsigned long counts[] = {k, k + 1, k + 2, len + 1, 1000};
    for (int i = 0; i < 5; i++) {
        int want = expected_strncmp(ref_strcmp(a, b, counts[i]));
        if (strncmp(x, y, counts[i]) != want) KT_EQ_INT(strncmp(x, y, counts[i]), want);
    }
    KT_CHECK(1);
}

KT_TEST(comparisons_every_offset)
{
    for (int oa = 0; oa < 16 && !too_many_failures(); oa++) {
        for (int ob = 0; ob < 16; ob++) {
            for (unsigned long li = 0; li < STRING_LENGTHS; li++) {
                unsigned long n = string_lengths[li];
                if (n > 300) continue;
                unsigned char *a = area_a + 16 + oa, *b = area_b + 16 + ob;
                make_string(a, n, 21);
                make_string(b, n, 21);
                // The bytes behind the NULs differ on purpose. For equal strings k is n, so the
                // count k + 2 reaches them, and a routine that ignores the NUL would report a
                // difference.
                a[n + 1] = 1;
                b[n + 1] = 2;
                case_label(oa, ob, (long)n);
                check_compare(a, b, n);
                if (n == 0) continue;
                unsigned long positions[] = {0, 1, n / 2, n - 1};
                static const int deltas[] = {1, -1, 0x80, -0x7F};
                for (int pi = 0; pi < 4; pi++) {
                    unsigned long k = positions[pi];
                    // Short strings don't have all four positions: for n = 1, position 1 would be
                    // the NUL itself.
                    if (k >= n) continue;
                    unsigned char keep = b[k];
                    for (int di = 0; di < 4; di++) {
                        // A delta of 0x80 flips the top bit and exposes signed comparison: 0x10
                        // against 0x90 must be negative, though as signed chars it would be
                        // positive. If the sum wraps to 0, the delta is doubled to keep the
                        // length, so 0xFF with delta 1 becomes 1.
                        unsigned char v = (unsigned char)(a[k] + deltas[di]);
                        if (v == 0) v = (unsigned char)(a[k] + 2 * deltas[di]);
                        b[k] = v;
                        case_label(oa, ob, (long)(n * 1000 + k));
                        check_compare(a, b, n);
                    }
                    /* One string ends where the other goes on. */
                    b[k] = 0;
                    check_compare(a, b, n);
                    check_compare(b, a, n);
                    b[k] = keep;
                }
            }
        }
    }
    /* Both strings end at the last byte of a page. */
    for (unsigned long n = 0; n < 40; n++) {
        unsigned char *a = area_a + 2 * KT_PAGE - 1 - n, *b = area_b + 2 * KT_PAGE - 1 - n;
        make_string(a, n, 3);
        make_string(b, n, 3);
        area_a[2 * KT_PAGE - 1] = 0;
        area_b[2 * KT_PAGE - 1] = 0;
        case_label(1, 0, (long)n);
        check_compare(a, b, n);
        if (n > 0) {
            b[n - 1] ^= 0x40;
            check_compare(a, b, n);
        }
    }
    kt_state.row = -1;
    /* The example of the 4xx processor: the slot gives -1, the library's
       own strcmp (reached through strcoll) -99. */
    KT_EQ_INT(strcmp("ab", "abc"), expected_strcmp(-99));
    KT_EQ_INT(strcoll("ab", "abc"), -99);
    KT_EQ_INT(sign_of(strcmp("\x80", "\x01")), 1);
    KT_EQ_INT(strncmp("abc", "abd", 0), 0);
    KT_EQ_INT(strncmp("abc", "abd", 2), 0);
    if (slot_set(the_set, 632) == generic_set) {
        /* The generic strncmp takes the count as signed. */
        KT_EQ_INT(strncmp("abc", "abd", 0x80000000u), 0);
        // A NULL argument gives 0, the same as equal strings, so errno is the only sign of the
        // error and has to be cleared before each call.
        errno = 0;
        KT_EQ_INT(strncmp(NULL, "a", 3), 0);
        KT_EQ_INT(errno, EFAULT);
        errno = 0;
        KT_EQ_INT(strncmp("a", NULL, 3), 0);
        KT_EQ_INT(errno, EFAULT);
    }
    errno = 0;
    KT_EQ_INT(strcoll(NULL, "a"), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(strcoll("a", NULL), 0);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(bounded_copies)
{
    /* strncpy and stpncpy: every offset, counts below, at and above the
       length; the rest of the count is filled with NULs. */
    for (int od = 0; od < 16 && !too_many_failures(); od++) {
        for (int os = 0; os < 16; os += 3) {
            for (unsigned long li = 0; li < STRING_LENGTHS; li++) {
                unsigned long n = string_lengths[li];
                if (n > 300) continue;
                unsigned char *src = area_a + 16 + os, *dst = area_b + 16 + od;
                make_string(src, n, 17);
                // For n = 4 the counts are 0, 2, 4, 5 and 13: nothing, a cut string, all
                // characters without a NUL, exactly one NUL, and nine bytes of padding.
                const unsigned long counts[] = {0, n / 2, n, n + 1, n + 9};
                for (int ci = 0; ci < 5; ci++) {
                    unsigned long m = counts[ci];
                    unsigned long copied = m < n ? m : n;
                    for (int way = 0; way < 2; way++) {
                        set_bytes(area_b, 0x3C, n + 64);
                        case_label(od * 10 + way, os, (long)(n * 100 + ci));
                        char *r = way == 0 ? strncpy((char *)dst, (char *)src, m)
                                           : stpncpy((char *)dst, (char *)src, m);
                        char *want = way == 0 ? (char *)dst : (char *)dst + copied;
                        KT_EQ_PTR(r, want);
                        // dst[m] must keep its guard value. With m <= n this also shows that no
                        // NUL is added, so the result isn't terminated. stpncpy returns the first
                        // padding NUL, or dst + m if there is none.
                        int ok = kt_memeq(dst, src, copied) && dst[m] == 0x3C;
                        for (unsigned long i = copied; i < m; i++) ok &= dst[i] == 0;
                        KT_CHECK(ok);
                    }
                }
            }
        }
    }
    kt_state.row = -1;

    char d[16];
    // stccpy returns the bytes written with the NUL included: "hel" and its NUL make 4, and "hi"
    // makes 3 however large the limit is.
    KT_EQ_UINT(stccpy(d, "hello", 4), 4);
    KT_EQ_STR(d, "hel");
    KT_EQ_UINT(stccpy(d, "hello", 1), 1);
    KT_EQ_STR(d, "");
    KT_EQ_UINT(stccpy(d, "hi", 10), 3);
    KT_EQ_STR(d, "hi");

    static const struct {
        const char *src;
        unsigned long size;
        const char *want;
    } lcases[] = {{"hello", 0, "~~~~~~"}, {"hello", 1, ""},      {"hello", 3, "he"},
                  {"hello", 6, "hello"},  {"hello", 16, "hello"}, {"", 4, ""}};
    KT_FOR_CASES(i, lcases) {
        // Six tildes and a NUL make an untouched buffer readable as a string, which is what size 0
        // must leave. The return value is the full source length in each case, so a result of at
        // least size means the copy was cut.
        for (int j = 0; j < 16; j++) d[j] = '~';
        d[6] = 0;
        KT_EQ_UINT(strlcpy(d, lcases[i].src, lcases[i].size), strlen(lcases[i].src));
        KT_EQ_STR(d, lcases[i].want);
    }
    errno = 0;
    KT_EQ_UINT(strlcpy(d, NULL, 8), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_UINT(strlcpy(d, NULL, 0), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_UINT(strlcpy(NULL, "abc", 4), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    // With size 0 nothing is written, so a NULL destination is accepted and the call just measures
    // the source. A NULL source is an error even then, because its length is needed.
    KT_EQ_UINT(strlcpy(NULL, "abc", 0), 3);
    KT_EQ_INT(errno, 0);
}

KT_TEST(concatenation)
{
    char d[32];
    strcpy(d, "abc");
    KT_EQ_PTR(strcat(d, "def"), d);
    KT_EQ_STR(d, "abcdef");
    KT_EQ_PTR(strncat(d, "ghijk", 2), d);
    KT_EQ_STR(d, "abcdefgh");
    KT_EQ_PTR(strncat(d, "", 5), d);
    KT_EQ_STR(d, "abcdefgh");
    // A count with the top bit set appends nothing, as a negative count would, instead of the
    // whole source.
    KT_EQ_PTR(strncat(d, "xyz", 0x80000000u), d);
    KT_EQ_STR(d, "abcdefgh");
    KT_EQ_PTR(strncat(d, "xyz", 0), d);
    KT_EQ_STR(d, "abcdefgh");
    KT_EQ_PTR(strncat(d, "xy", 100), d);
    KT_EQ_STR(d, "abcdefghxy");
    errno = 0;
    KT_EQ_PTR(strncat(NULL, "a", 1), NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(strncat(d, NULL, 1), d);
    KT_EQ_INT(errno, EFAULT);

    // The result is the smaller of size and the destination's length, plus the source's length.
    // Size 5 gives 3 + 3 = 6 and room for one more character, "abcd"; size 2 with "abcdef" gives 2
    // + 2 = 4 and changes nothing.
    static const struct {
        const char *dst, *src;
        unsigned long size, result;
        const char *want;
    } cases[] = {
        {"abc", "def", 10, 6, "abcdef"}, {"abc", "def", 5, 6, "abcd"},
        {"abc", "def", 4, 6, "abc"},     {"abc", "def", 3, 6, "abc"},
        {"abcdef", "xy", 2, 4, "abcdef"}, {"abc", "def", 0, 3, "abc"},
        {"", "def", 3, 3, "de"},
    };
    KT_FOR_CASES(i, cases) {
        char buf[32];
        strcpy(buf, cases[i].dst);
        KT_EQ_UINT(strlcat(buf, cases[i].src, cases[i].size), cases[i].result);
        KT_EQ_STR(buf, cases[i].want);
    }
    errno = 0;
    KT_EQ_UINT(strlcat(d, NULL, 8), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_UINT(strlcat(NULL, "x", 8), 0);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(spans_and_substrings)
{
    KT_EQ_UINT(strspn("aabbcd", "ab"), 4);
    KT_EQ_UINT(strspn("aab", "ab"), 3);
    KT_EQ_UINT(strspn("", "ab"), 0);
    KT_EQ_UINT(strcspn("hello, world", ", "), 5);
    KT_EQ_UINT(strcspn("hello", ""), 5);
    // The escape ends before the x, which is no hex digit, so the string has two bytes. 0xE4 is
    // negative as a signed char, and a lookup table indexed with it unconverted would be read out
    // of bounds.
    KT_EQ_UINT(strcspn("\xe4x", "x"), 1);
    const char *s = "find the vowel";
    KT_EQ_PTR(strpbrk(s, "aeiou"), s + 1);
    KT_EQ_PTR(strpbrk(s, "xyz"), NULL);
    struct {
        int which; /* 0 strspn, 1 strcspn, 2 strpbrk */
        const char *a, *b;
    } nulls[] = {{0, NULL, "a"}, {0, "a", NULL}, {1, NULL, "a"}, {1, "a", NULL},
                 {2, NULL, "a"}, {2, "a", NULL}};
    KT_FOR_CASES(i, nulls) {
        errno = 0;
        if (nulls[i].which == 0) KT_EQ_UINT(strspn(nulls[i].a, nulls[i].b), 0);
        else if (nulls[i].which == 1) KT_EQ_UINT(strcspn(nulls[i].a, nulls[i].b), 0);
        else KT_EQ_PTR(strpbrk(nulls[i].a, nulls[i].b), NULL);
        KT_EQ_INT(errno, EFAULT);
    }

    // want is an offset into h, with -1 for no match. "aab" in "aaab" needs a restart: the attempt
    // at 0 fails on its third character, and the match begins at 1, inside the part already read.
    static const struct {
        const char *h, *nd;
        long want;
    } finds[] = {{"hello", "", 0},       {"hello", "ll", 2},   {"hello", "lo", 3},
                 {"hello", "low", -1},   {"aaab", "aab", 1},   {"", "a", -1},
                 {"", "", 0},            {"\xe4\xf6\xfc", "\xf6\xfc", 1}};
    KT_FOR_CASES(i, finds) {
        const char *want = finds[i].want < 0 ? NULL : finds[i].h + finds[i].want;
        KT_EQ_PTR(strstr(finds[i].h, finds[i].nd), want);
    }
    errno = 0;
    KT_EQ_PTR(strstr(NULL, "a"), NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(strstr("a", NULL), NULL);
    KT_EQ_INT(errno, EFAULT);

    // Case is folded for ASCII letters alone: 0xE4 and 0xC4 are the two cases of one Latin-1
    // letter and must not match.
    static const struct {
        const char *h, *nd;
        long want;
    } cfinds[] = {{"xabcx", "ABC", 1}, {"xAbCx", "abc", 1}, {"abc", "", 0},
                  {"", "a", -1},       {"aaAB", "aab", 1},  {"\xe4", "\xc4", -1},
                  {"x_y", "_Y", 1}};
    KT_FOR_CASES(i, cfinds) {
        const char *want = cfinds[i].want < 0 ? NULL : cfinds[i].h + cfinds[i].want;
        KT_EQ_PTR(strcasestr(cfinds[i].h, cfinds[i].nd), want);
    }

    // The length limits where a match may begin, not where it ends: "ll" at offset 2 is found with
    // length 3, although its second character lies beyond, and is missed with length 2.
    static const struct {
        const char *h, *nd;
        unsigned long len;
        long want;
    } nfinds[] = {{"hello", "ll", 5, 2},  {"hello", "ll", 3, 2}, {"hello", "ll", 2, -1},
                  {"hello", "", 0, -1},   {"", "", 0, 0},        {"", "a", 5, -1},
                  {"hello", "", 3, 0},    {"hello", "lo", 100, 3}, {"hello", "x", 100, -1}};
    KT_FOR_CASES(i, nfinds) {
        const char *want = nfinds[i].want < 0 ? NULL : nfinds[i].h + nfinds[i].want;
        KT_EQ_PTR(strnstr(nfinds[i].h, nfinds[i].nd, nfinds[i].len), want);
    }
}

KT_TEST(tokens)
{
    // strsep writes NULs into the text, so this is an array and not a literal. It returns an empty
    // field between adjacent delimiters, where strtok below skips the whole run.
    char text[] = "a,b,,c";
    char *p = text;
    KT_EQ_STR(strsep(&p, ","), "a");
    KT_EQ_STR(strsep(&p, ","), "b");
    KT_EQ_STR(strsep(&p, ","), "");
    KT_EQ_STR(strsep(&p, ","), "c");
    KT_EQ_PTR(p, NULL);
    KT_EQ_PTR(strsep(&p, ","), NULL);

    char t1[] = "  one two,,three ";
    KT_EQ_STR(strtok(t1, " ,"), "one");
    KT_EQ_STR(strtok(NULL, " ,"), "two");
    KT_EQ_STR(strtok(NULL, " ,"), "three");
    KT_EQ_PTR(strtok(NULL, " ,"), NULL);
    KT_EQ_PTR(strtok(NULL, " ,"), NULL);
    char t2[] = " ,, ";
    KT_EQ_PTR(strtok(t2, " ,"), NULL);
    char t3[] = "last";
    KT_EQ_STR(strtok(t3, ","), "last");
    KT_EQ_PTR(strtok(NULL, ","), NULL);

    /* strtok_r keeps its place in the caller's pointer. */
    char r1[] = "x=1;y=2", r2[] = "p q";
    // The two strings are split in turns. With one shared position the third call would go on in
    // "p q" instead of returning "y=2".
    char *save1 = NULL, *save2 = NULL;
    KT_EQ_STR(strtok_r(r1, ";", &save1), "x=1");
    KT_EQ_STR(strtok_r(r2, " ", &save2), "p");
    KT_EQ_STR(strtok_r(NULL, ";", &save1), "y=2");
    KT_EQ_STR(strtok_r(NULL, " ", &save2), "q");
    KT_EQ_PTR(strtok_r(NULL, ";", &save1), NULL);
    KT_EQ_PTR(save1, NULL);
    char r3[] = "abc";
    char *save3 = r3;
    errno = 0;
    KT_EQ_PTR(strtok_r(r3, NULL, &save3), NULL);
    // save3 pointed at r3 before the call, so NULL here shows that the failed call cleared the
    // saved position.
    KT_EQ_PTR(save3, NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(strtok_r(r3, ",", NULL), NULL);
    KT_EQ_INT(errno, EFAULT);
    /* strtok with no delimiters forgets its place. */
    char t4[] = "p,q";
    KT_EQ_STR(strtok(t4, ","), "p");
    errno = 0;
    KT_EQ_PTR(strtok(NULL, NULL), NULL);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(strtok(NULL, ","), NULL);
}

KT_TEST(duplicates)
{
    char *d = strdup("copy \xff me");
    KT_CHECK(d != NULL);
    if (d) {
        KT_EQ_STR(d, "copy \xff me");
        free(d);
    }
    errno = 0;
    KT_EQ_PTR(strdup(NULL), NULL);
    KT_EQ_INT(errno, EFAULT);
    d = strndup("abcdef", 3);
    KT_CHECK(d != NULL);
    if (d) {
        KT_EQ_STR(d, "abc");
        free(d);
    }
    d = strndup("ab", 10);
    KT_CHECK(d != NULL);
    if (d) {
        KT_EQ_STR(d, "ab");
        free(d);
    }
    /* A zero-length copy: the memcpy inside leaves EFAULT behind. */
    errno = 0;
    d = strndup("abc", 0);
    KT_CHECK(d != NULL);
    if (d) {
        KT_EQ_STR(d, "");
        free(d);
    }
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(strndup(NULL, 3), NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_UINT(strnlen(NULL, 3), 0);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_UINT(strnlen("abc", 0), 0);
}

KT_TEST(version_order)
{
    /* Each entry sorts before the next one. */
    static const char *const order[] = {"000", "00", "01", "010", "09", "0", "1", "9", "10",
                                        "a1", "a2", "a10", "a10b", "a11", "b"};
    // All pairs are compared in both directions, so the sign must follow the index throughout.
    // Runs with leading zeros sort like fractions, "010" before "09" and both before "0"; other
    // runs sort by value, 9 before 10. Row 304 is i = 3 and j = 4, "010" against "09".
    for (unsigned i = 0; i < sizeof order / sizeof order[0]; i++) {
        for (unsigned j = 0; j < sizeof order / sizeof order[0]; j++) {
            kt_state.row = (long)(i * 100 + j);
            int r = strverscmp(order[i], order[j]);
            KT_EQ_INT(sign_of(r), i < j ? -1 : i > j ? 1 : 0);
        }
    }
    kt_state.row = -1;
    static const struct {
        const char *a, *b;
        int sign;
    } cases[] = {{"file1.txt", "file10.txt", -1}, {"1.2.3", "1.10", -1},
                 {"abc", "abd", -1},              {"x", "x", 0},
                 {"2.01", "2.1", -1},             {"v1.9", "v1.10", -1}};
    KT_FOR_CASES(i, cases) KT_EQ_INT(sign_of(strverscmp(cases[i].a, cases[i].b)), cases[i].sign);
    KT_EQ_INT(strverscmp("abc", "abd"), 'c' - 'd');
}

KT_TEST(transformation)
{
    char d[8] = "~~~~~~~";
    // The result is the length needed without the NUL, as from strlcpy: 6 is not below the size of
    // 4, so the text was cut to "abc".
    KT_EQ_UINT(strxfrm(d, "abcdef", 4), 6);
    KT_EQ_STR(d, "abc");
    for (int i = 0; i < 7; i++) d[i] = '~';
    KT_EQ_UINT(strxfrm(d, "abcdef", 0), 6);
    KT_EQ_INT(d[0], '~');
    KT_EQ_UINT(strxfrm(NULL, "abcdef", 4), 6);
    KT_EQ_UINT(strxfrm(d, "ab", 7), 2);
    KT_EQ_STR(d, "ab");
    errno = 0;
    KT_EQ_UINT(strxfrm(d, NULL, 4), 0);
    KT_EQ_INT(errno, EFAULT);
}

static void setup(void)
{
    // Listed first in KT_MAIN, because expected_strcmp, expected_strncmp and the NULL checks read
    // the_set.
    the_set = installed_set();
    kt_note(set_name(the_set));
}

KT_MAIN(setup, strlen_every_offset, strcpy_every_offset, searches_every_offset,
        comparisons_every_offset, bounded_copies, concatenation, spans_and_substrings, tokens,
        duplicates, version_order, transformation)
