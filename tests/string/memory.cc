/* The memory primitives through the main interface: copies, moves, fills,
 * searches and comparisons at every offset 0 to 15 and lengths around the
 * block sizes, overlapping moves both ways, blocks that end at a page end,
 * bytes above 127 and the NULL and zero-length rules. On the processors that
 * install variants (memchr, memcmp on the 4xx; memcmp, bcopy, bzero with
 * AltiVec) the same sweeps run against the variant, with the differences
 * the variants are allowed; bcmp stays the generic memcmp everywhere. */
#include "string_test.h"

// setup stores the installed set here. It heads the KT_MAIN list because expected_memcmp and the
// rules test read this value to pick their expectations.
static variant_set the_set;

/* memcmp's result as the routine in the slot gives it. */
static int expected_memcmp(int ref, unsigned long n)
{
    variant_set s = slot_set(the_set, 653);
    if (s == ppc4xx_set) return sign_of(ref);
    // The AltiVec routine gives a bare sign for more than 16 bytes and the byte difference up to
    // that. For 0x80 against 0x01 the expectation is 127 at n 1 and 1 at n 17, while the 4xx set
    // gives 1 for both.
    if (s == altivec_set && n > 16) return sign_of(ref);
    return ref;
}

// Gives the difference of the first unequal bytes, taken as unsigned. bcmp must return this very
// value, while memcmp's result is first passed through expected_memcmp.
static int ref_memcmp(const unsigned char *a, const unsigned char *b, unsigned long n)
{
    for (unsigned long i = 0; i < n; i++)
        if (a[i] != b[i]) return a[i] - b[i];
    return 0;
}

KT_TEST(copy_every_offset)
{
    for (int od = 0; od < 16 && !too_many_failures(); od++) {
        for (int os = 0; os < 16; os++) {
            for (unsigned long li = 0; li < KT_LENGTHS; li++) {
                unsigned long n = test_lengths[li];
                // Zero lengths are left to pointer_and_zero_length_rules, because memcpy sets
                // errno for them.
                if (n == 0) continue;
                // The 16 bytes in front of the destination give dst[-1] a place inside the area
                // even at offset 0.
                unsigned char *src = area_a + os, *dst = area_b + 16 + od;
                fill(area_a, n + 32, (unsigned)(os + li), 0);
                set_bytes(area_b, 0xA5, n + 64);
                case_label(od, os, (long)n);
                KT_EQ_PTR(memcpy(dst, src, n), dst);
                KT_CHECK(kt_memeq(dst, src, n));
                // The filler on both sides must survive, which catches a copy that stores whole
                // words past either end.
                KT_CHECK(dst[-1] == 0xA5 && dst[n] == 0xA5);
            }
        }
    }
    kt_state.row = -1;
}

KT_TEST(move_apart_and_overlapping)
{
    // The distances lie on and around 4, 8, 16, 32 and 128. A distance below n makes the blocks
    // overlap, and one of n or more keeps them apart.
    static const unsigned long distances[] = {1,  2,  3,  4,  5,  7,   8,   15,  16,
                                             17, 31, 32, 33, 100, 128, 129, 300};
    unsigned char expect[1100];
    for (int off = 0; off < 16 && !too_many_failures(); off++) {
        for (unsigned long di = 0; di < sizeof distances / sizeof distances[0]; di++) {
            for (unsigned long li = 0; li < KT_LENGTHS; li++) {
                unsigned long n = test_lengths[li], d = distances[di];
                if (n == 0) continue;
                for (int way = 0; way < 4; way++) {
                    /* way 0/1: memmove up and down; way 2/3: bcopy up and down. */
                    unsigned char *base = area_a + KT_PAGE;
                    // For odd ways the source lies d bytes above the destination, so the move goes
                    // down. For even ways it goes up.
                    unsigned char *src = base + off + (way & 1 ? d : 0);
                    unsigned char *dst = base + off + (way & 1 ? 0 : d);
                    fill(base - 16, n + d + 64, (unsigned)(d + n), 0);
                    // The expected bytes are saved before the move, since an overlapping move
                    // overwrites part of its own source.
                    for (unsigned long i = 0; i < n; i++) expect[i] = src[i];
                    // The neighbours of the destination can lie inside the source: going up,
                    // dst[-1] is src[d - 1]. So their current values are remembered instead of a
                    // fixed filler.
                    unsigned char before = dst[-1], after = dst[n];
                    case_label(off * 10 + way, (long)d, (long)n);
                    if (way < 2) KT_EQ_PTR(memmove(dst, src, n), dst);
                    else bcopy(src, dst, n);
                    KT_CHECK(kt_memeq(dst, expect, n));
                    KT_CHECK(dst[-1] == before && dst[n] == after);
                }
            }
        }
    }
    kt_state.row = -1;
}

KT_TEST(fill_and_clear_every_offset)
{
    // 0x1FF and -1 must both fill with 0xFF, because memset uses just the low byte of its value.
    static const int values[] = {0, 0x41, 0x80, 0xFF, 0x1FF, -1};
    for (int off = 0; off < 16 && !too_many_failures(); off++) {
        for (unsigned long li = 0; li < KT_LENGTHS; li++) {
            unsigned long n = test_lengths[li];
            unsigned char *p = area_a + 16 + off;
            for (unsigned vi = 0; vi < sizeof values / sizeof values[0]; vi++) {
                set_bytes(area_a, 0x5A, n + 64);
                case_label(off, (long)vi, (long)n);
                KT_EQ_PTR(memset(p, values[vi], n), p);
                unsigned char want = (unsigned char)values[vi];
                int ok = p[-1] == 0x5A && p[n] == 0x5A;
                // The whole range is folded into one flag, so each fill counts as one check
                // however long it is.
                for (unsigned long i = 0; i < n; i++) ok &= p[i] == want;
                KT_CHECK(ok);
            }
            for (int way = 0; way < 2; way++) {
                set_bytes(area_a, 0x5A, n + 64);
                // Labels 10 and 11 keep the clearing calls apart from the value indexes 0 to 5
                // used above.
                case_label(off, 10 + way, (long)n);
                if (way == 0) bzero(p, n);
                else explicit_bzero(p, n);
                int ok = p[-1] == 0x5A && p[n] == 0x5A;
                for (unsigned long i = 0; i < n; i++) ok &= p[i] == 0;
                KT_CHECK(ok);
            }
        }
    }
    kt_state.row = -1;
}

KT_TEST(memchr_and_memrchr_every_offset)
{
    // 0x141 must act like 0x41, because the searches compare the low byte alone.
    static const int searched[] = {0x00, 0x41, 0xC3, 0x141};
    for (int off = 0; off < 16 && !too_many_failures(); off++) {
        for (unsigned long li = 1; li < KT_LENGTHS; li++) {
            unsigned long n = test_lengths[li];
            // Each length is searched once for every position in it, so the work grows with the
            // square of n. The longest lengths are left out.
            if (n > 300) continue;
            unsigned char *s = area_a + 16 + off;
            for (unsigned ci = 0; ci < sizeof searched / sizeof searched[0]; ci++) {
                unsigned char c = (unsigned char)searched[ci];
                /* Background without the byte; the byte just outside the range
                   on both sides must not be found. */
                for (unsigned long i = 0; i < n + 32; i++)
                    area_a[i] = (unsigned char)((pattern_byte(i, 3, 1) == c) ? c ^ 0x10 : pattern_byte(i, 3, 1));
                s[-1] = c;
                s[n] = c;
                case_label(off, (long)ci, (long)n);
                KT_EQ_PTR(memchr(s, searched[ci], n), NULL);
                KT_EQ_PTR(memrchr(s, searched[ci], n), NULL);
                /* The byte at each position, once first and once last. */
                for (unsigned long k = 0; k < n; k++) {
                    unsigned char keep = s[k];
                    s[k] = c;
                    // The result is tested quietly first, and the checks run just on a mismatch.
                    // The label then holds length and position: n 17 and k 5 give 17005.
                    if (memchr(s, searched[ci], n) != s + k || memrchr(s, searched[ci], n) != s + k) {
                        case_label(off, (long)ci, (long)(n * 1000 + k));
                        KT_EQ_PTR(memchr(s, searched[ci], n), s + k);
                        KT_EQ_PTR(memrchr(s, searched[ci], n), s + k);
                    }
                    // The old byte goes back so that the next round again has a single match in
                    // the range.
                    s[k] = keep;
                }
                /* Two occurrences: memchr finds the first, memrchr the last. */
                if (n >= 2) {
                    // For n 10 the two places are 3 and 7. They need no restoring, because the
                    // background is written anew for the next searched byte.
                    unsigned long k1 = n / 3, k2 = n - 1 - n / 5;
                    if (k2 > k1) {
                        s[k1] = c;
                        s[k2] = c;
                        KT_EQ_PTR(memchr(s, searched[ci], n), s + k1);
                        KT_EQ_PTR(memrchr(s, searched[ci], n), s + k2);
                    }
                }
            }
        }
    }
    kt_state.row = -1;
}

KT_TEST(memchr_at_page_end)
{
    /* The block ends at the last byte of a page. */
    for (unsigned long n = 1; n <= 40 && !too_many_failures(); n++) {
        unsigned char *s = area_a + 2 * KT_PAGE - n;
        set_bytes(area_a + KT_PAGE, 0x11, KT_PAGE);
        // The searched byte stands right behind the block, on the next page, so a search that
        // reads too far would find it.
        area_a[2 * KT_PAGE] = 0x77;
        case_label(0, 0, (long)n);
        KT_EQ_PTR(memchr(s, 0x77, n), NULL);
        s[n - 1] = 0x77;
        KT_EQ_PTR(memchr(s, 0x77, n), s + n - 1);
        KT_EQ_PTR(memrchr(s, 0x77, n), s + n - 1);
        // With the byte at both ends memchr must give the first one. For n 1 both ends are the
        // same byte.
        s[0] = 0x77;
        KT_EQ_PTR(memchr(s, 0x77, n), s);
    }
    kt_state.row = -1;
}

KT_TEST(memcmp_every_offset)
{
    for (int oa = 0; oa < 16 && !too_many_failures(); oa++) {
        for (int ob = 0; ob < 16; ob++) {
            for (unsigned long li = 1; li < KT_LENGTHS; li++) {
                unsigned long n = test_lengths[li];
                if (n > 300) continue;
                unsigned char *a = area_a + 16 + oa, *b = area_b + 16 + ob;
                // The same seed gives both blocks the same contents whatever their offsets, so
                // they start out equal.
                fill(a, n, (unsigned)n, 0);
                fill(b, n, (unsigned)n, 0);
                /* Bytes after the range differ: they must not count. */
                a[n] = 1;
                b[n] = 2;
                case_label(oa, ob, (long)n);
                KT_EQ_INT(memcmp(a, b, n), 0);
                KT_EQ_INT(bcmp(a, b, n), 0);
                unsigned long positions[] = {0, 1, n / 2, n - 2, n - 1};
                for (unsigned pi = 0; pi < 5; pi++) {
                    // For n 1 the entry n - 2 wraps to a huge unsigned value, and the next line
                    // skips it. Repeated positions for small n do no harm.
                    unsigned long k = positions[pi];
                    if (k >= n) continue;
                    unsigned char keep = b[k];
                    /* b's byte above and below a's byte, across 127/128. */
                    static const int deltas[] = {1, -1, 0x80, -0x7F};
                    for (int di = 0; di < 4; di++) {
                        // For a byte 0x10 the four deltas give 0x11, 0x0F, 0x90 and 0x91. The last
                        // two have the top bit set, so comparing signed bytes would give the wrong
                        // order.
                        b[k] = (unsigned char)(a[k] + deltas[di]);
                        int ref = ref_memcmp(a, b, n);
                        int got = memcmp(a, b, n);
                        if (got != expected_memcmp(ref, n)) {
                            case_label(oa, ob, (long)(n * 1000 + k));
                            KT_EQ_INT(got, expected_memcmp(ref, n));
                        }
                        // bcmp is held to the exact difference at every length, without the
                        // allowance made for memcmp.
                        if (bcmp(a, b, n) != ref) {
                            case_label(oa, ob, (long)(n * 1000 + k));
                            KT_EQ_INT(bcmp(a, b, n), ref);
                        }
                    }
                    // b must equal a again before the next position, or an earlier difference
                    // would decide the result.
                    b[k] = keep;
                }
            }
        }
    }
    kt_state.row = -1;
}

KT_TEST(memcmp_at_page_end)
{
    /* Both blocks end at the end of a page, then one of them only. */
    for (unsigned long n = 1; n <= 40 && !too_many_failures(); n++) {
        for (int layout = 0; layout < 3; layout++) {
            unsigned char *a = area_a + 2 * KT_PAGE - n;
            // Layout 1 puts b well inside its area at an offset that changes with n, and layout 2
            // ends it three bytes before the page end. The two blocks then differ in alignment as
            // well.
            unsigned char *b = layout == 0 ? area_b + 2 * KT_PAGE - n
                               : layout == 1 ? area_b + 100 + (n & 7)
                                             : area_b + 2 * KT_PAGE - n - 3;
            fill(a, n, 9, 0);
            fill(b, n, 9, 0);
            case_label(layout, 0, (long)n);
            KT_EQ_INT(memcmp(a, b, n), 0);
            for (unsigned long k = 0; k < n; k++) {
                // Flipping the top and bottom bits makes the bytes differ, and makes signed and
                // unsigned order disagree: 0x10 against 0x91 is -129 unsigned, but positive with
                // signed bytes.
                b[k] = (unsigned char)(a[k] ^ 0x81);
                int ref = ref_memcmp(a, b, n);
                if (memcmp(a, b, n) != expected_memcmp(ref, n) || bcmp(a, b, n) != ref) {
                    case_label(layout, (long)k, (long)n);
                    KT_EQ_INT(memcmp(a, b, n), expected_memcmp(ref, n));
                    KT_EQ_INT(bcmp(a, b, n), ref);
                }
                b[k] = a[k];
            }
        }
    }
    kt_state.row = -1;
}

KT_TEST(pointer_and_zero_length_rules)
{
    unsigned char a[16] = {1, 2, 3}, b[16] = {1, 2, 4};
    // The generic routines set EFAULT for calls with nothing to do. These flags say whether a
    // generic routine is in the slot, and so which errno to expect.
    const int memchr_checks = slot_set(the_set, 652) == generic_set;
    const int memcmp_checks = slot_set(the_set, 653) == generic_set;
    const int bcopy_checks = slot_set(the_set, 659) == generic_set;

    /* memcpy and memmove: NULL, zero length, same block. */
    struct {
        int which; /* 0 memcpy, 1 memmove */
        void *dst;
        const void *src;
        unsigned long n;
    } moves[] = {
        {0, b, a, 0}, {0, b, b, 8}, {0, NULL, a, 4}, {0, b, NULL, 4},
        {1, b, a, 0}, {1, a, a, 8}, {1, NULL, a, 4}, {1, b, NULL, 4},
    };
    KT_FOR_CASES(i, moves) {
        unsigned char before[16];
        for (int j = 0; j < 16; j++) before[j] = b[j];
        errno = 0;
        void *r = moves[i].which == 0 ? memcpy(moves[i].dst, moves[i].src, moves[i].n)
                                      : memmove(moves[i].dst, moves[i].src, moves[i].n);
        // In every row the destination comes back, NULL included, with EFAULT set and b unchanged.
        // Zero length and equal pointers count here as well, so a set errno does not mean that
        // bytes were lost.
        KT_EQ_PTR(r, moves[i].dst);
        KT_EQ_INT(errno, EFAULT);
        KT_EQ_MEM(b, before, 16);
    }

    /* bcopy: the generic one sets EFAULT like memmove; the vector one sets
       nothing. Either way nothing moves. */
    errno = 0;
    bcopy(a, b, 0);
    KT_EQ_INT(errno, bcopy_checks ? EFAULT : 0);
    errno = 0;
    bcopy(b, b, 3);
    KT_EQ_INT(errno, bcopy_checks ? EFAULT : 0);
    // b[2] still being 4 shows that neither bcopy call changed the block.
    KT_EQ_INT(b[2], 4);

    errno = 0;
    KT_EQ_PTR(memset(NULL, 0, 4), NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(memset(a, 0x1FF, 2), a);
    KT_EQ_INT(a[0], 0xFF);
    KT_EQ_INT(a[1], 0xFF);
    KT_EQ_INT(a[2], 3);
    // Unlike memcpy, memset takes a zero length without touching errno. The check below covers
    // this call and the one before it.
    KT_EQ_PTR(memset(a, 7, 0), a);
    KT_EQ_INT(errno, 0);
    KT_EQ_INT(a[0], 0xFF);
    errno = 0;
    explicit_bzero(NULL, 4);
    KT_EQ_INT(errno, EFAULT);
    // The fill above overwrote two bytes. They are put back so that a is {1, 2, 3} again for the
    // searches and comparisons below.
    a[0] = 1;
    a[1] = 2;

    /* memchr: NULL or zero length. */
    errno = 0;
    KT_EQ_PTR(memchr(a, 1, 0), NULL);
    KT_EQ_INT(errno, memchr_checks ? EFAULT : 0);
    // A NULL block is passed just to the generic memchr, whose EFAULT result is the rule tested
    // here.
    if (memchr_checks) {
        errno = 0;
        KT_EQ_PTR(memchr(NULL, 1, 4), NULL);
        KT_EQ_INT(errno, EFAULT);
    }
    errno = 0;
    // 0x101 is cut to 0x01, which is the first byte of a. A successful search leaves errno at 0.
    KT_EQ_PTR(memchr(a, 0x101, 3), a);
    KT_EQ_INT(errno, 0);

    /* memrchr checks nothing: zero length gives NULL and leaves errno. */
    errno = 0;
    KT_EQ_PTR(memrchr(a, 1, 0), NULL);
    KT_EQ_INT(errno, 0);

    /* memcmp and bcmp: same block or zero length. */
    errno = 0;
    // Comparing a block with itself gives 0, and the generic routine also sets EFAULT, so errno
    // cannot tell this from a bad pointer.
    KT_EQ_INT(memcmp(a, a, 10), 0);
    KT_EQ_INT(errno, memcmp_checks ? EFAULT : 0);
    errno = 0;
    KT_EQ_INT(memcmp(a, b, 0), 0);
    KT_EQ_INT(errno, memcmp_checks ? EFAULT : 0);
    errno = 0;
    KT_EQ_INT(bcmp(a, a, 10), 0);
    // EFAULT is expected here without a condition, because bcmp does not follow the installed set.
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(bcmp(a, b, 0), 0);
    KT_EQ_INT(errno, EFAULT);
    unsigned char x80 = 0x80, x01 = 0x01;
    // As unsigned bytes, 0x80 - 0x01 is 127. Signed bytes would give -129.
    KT_EQ_INT(bcmp(&x80, &x01, 1), 127);
    KT_EQ_INT(memcmp(&x80, &x01, 1), expected_memcmp(127, 1));
    KT_EQ_INT(bcmp(a, b, 3), -1);
    b[2] = 9;
    // The result is the difference itself, 3 - 9, and not a mere sign or flag.
    KT_EQ_INT(bcmp(a, b, 3), -6);
}

KT_TEST(memccpy_and_mempcpy)
{
    for (int od = 0; od < 16 && !too_many_failures(); od++) {
        for (int os = 0; os < 16; os++) {
            for (unsigned long li = 1; li < KT_LENGTHS; li++) {
                unsigned long n = test_lengths[li];
                if (n > 300) continue;
                unsigned char *src = area_a + 16 + os, *dst = area_b + 16 + od;
                fill(area_a, n + 40, (unsigned)n, 1);
                set_bytes(area_b, 0xEE, n + 40);
                case_label(od, os, (long)n);
                KT_EQ_PTR(mempcpy(dst, src, n), dst + n);
                KT_CHECK(kt_memeq(dst, src, n) && dst[n] == 0xEE && dst[-1] == 0xEE);
                /* memccpy stops after the byte; without it, copies all n. */
                unsigned long k = n / 2;
                unsigned char stop = src[k];
                // The chosen byte may also occur before k, so the expected stop is its first
                // occurrence. The search ends at k at the latest.
                unsigned long first = 0;
                while (src[first] != stop) first++;
                set_bytes(area_b, 0xEE, n + 40);
                // The pointer returned is one past the copied stop byte in the destination, and
                // the byte there must still be filler.
                KT_EQ_PTR(memccpy(dst, src, stop, n), dst + first + 1);
                KT_CHECK(kt_memeq(dst, src, first + 1) && dst[first + 1] == 0xEE);
                set_bytes(area_b, 0xEE, n + 40);
                // This needs a source without zero bytes. memccpy then copies all n bytes and
                // returns NULL, as no stop byte was met.
                unsigned char absent = 0;
                KT_EQ_PTR(memccpy(dst, src, absent, n), NULL);
                KT_CHECK(kt_memeq(dst, src, n) && dst[n] == 0xEE);
            }
        }
    }
    kt_state.row = -1;
    /* mempcpy copies front to back, also over itself one word on. */
    unsigned char w[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The first word is copied over the second, and that new second word over the third, so 1 2 3
    // 4 repeats. memmove would put 5 6 7 8 in the third.
    unsigned char want[12] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    KT_EQ_PTR(mempcpy(w + 4, w, 8), w + 12);
    KT_EQ_MEM(w, want, 12);
    unsigned char v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // At a distance of one byte the first value spreads through all six written places, and v[7]
    // stays 8.
    unsigned char vwant[8] = {1, 1, 1, 1, 1, 1, 1, 8};
    mempcpy(v + 1, v, 6);
    KT_EQ_MEM(v, vwant, 8);
}

static const void *naive_memmem(const unsigned char *h, unsigned long hlen,
                                const unsigned char *nd, unsigned long nlen)
{
    if (nlen == 0) return h;
    // Adding nlen to i avoids hlen - nlen, which would wrap when the needle is longer than the
    // text. In that case the loop does not run and NULL is returned.
    for (unsigned long i = 0; i + nlen <= hlen; i++) {
        unsigned long j = 0;
        while (j < nlen && h[i + j] == nd[j]) j++;
        if (j == nlen) return h + i;
    }
    return NULL;
}

KT_TEST(memmem_cases)
{
    static const struct {
        const char *h, *nd;
        // Offsets are counted from 0 and name the first match: "abd" in "xxabcabd" starts at 5,
        // after the false start at 2.
        long want; /* offset in h, -1 for none */
    } cases[] = {
        {"abc", "", 0},
        {"abc", "abcd", -1},
        {"xxabcabd", "abd", 5},
        {"xxabcab", "abca", 2},
        {"xxabcab", "abcb", -1},
        {"aaaaab", "ab", 4},
        {"ab", "b", 1},
        {"abababababc", "ababc", 6},
        {"aaaaaaaaaab", "aaaab", 6},
        {"zzzzbcdezzzabcde", "abcde", 11},
        {"zbcdez", "abcde", -1},
        {"xyxyxyxyxzxyxyxyxyxy", "xyxyxyxyxy", 10},
        {"abcdefgh", "fgh", 5},
        {"gcagagagcagagag", "gcagagag", 0},
        {"banana bandana", "andan", 8},
        {"\x80\x81\x82\xff\xfe\x80\x81\x82\xff\xff", "\x80\x81\x82\xff\xff", 5},
    };
    KT_FOR_CASES(i, cases) {
        const char *h = cases[i].h, *nd = cases[i].nd;
        const void *want = cases[i].want < 0 ? NULL : h + cases[i].want;
        KT_EQ_PTR(memmem(h, strlen(h), nd, strlen(nd)), want);
    }
    /* Small alphabets make periodic needles: compare with a plain search. */
    unsigned char h[200], nd[24];
    // A fixed seed makes every run build the same 3000 cases, so a failing round can be repeated.
    unsigned seed = 12345;
    for (int round = 0; round < 3000 && !too_many_failures(); round++) {
        seed = seed * 1103515245u + 12345u;
        // Two to four letters. The lengths drawn next stay below 200 and 24, so h and nd are not
        // overrun.
        unsigned alphabet = 2 + (seed >> 28) % 3;
        unsigned long hlen = (seed >> 8) % 200, nlen = 1 + (seed >> 20) % 23;
        for (unsigned long i = 0; i < hlen; i++) {
            seed = seed * 1103515245u + 12345u;
            h[i] = (unsigned char)(0x61 + (seed >> 24) % alphabet);
        }
        for (unsigned long i = 0; i < nlen; i++) {
            seed = seed * 1103515245u + 12345u;
            nd[i] = (unsigned char)(0x61 + (seed >> 24) % alphabet);
        }
        /* Often plant the needle, sometimes a near miss. */
        if (hlen > nlen && (round & 1)) {
            unsigned long at = (seed >> 3) % (hlen - nlen + 1);
            for (unsigned long i = 0; i < nlen; i++) h[at + i] = nd[i];
            // Rounds whose two low bits are both set get a needle with one wrong byte in the
            // middle. naive_memmem still decides the answer, since the needle may also occur
            // elsewhere.
            if (round & 2) h[at + nlen / 2] ^= 1;
        }
        kt_state.row = round;
        KT_EQ_PTR(memmem(h, hlen, nd, nlen), naive_memmem(h, hlen, nd, nlen));
    }
    kt_state.row = -1;
    /* A needle of one repeated byte reaches the two-way step, whose period
       test compares zero bytes: errno is then EFAULT whatever is found. */
    errno = 0;
    KT_EQ_PTR(memmem("xaaaaaay", 8, "aaaaa", 5), (const char *)"xaaaaaay" + 1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(case_insensitive_comparison)
{
    static const struct {
        const char *a, *b;
        // A zero here selects strcasecmp, so strncasecmp with a count of 0 is checked separately
        // at the end.
        unsigned long n; /* 0: strcasecmp only */
        int sign;
    } cases[] = {
        {"abc", "ABC", 0, 0},         {"abc", "abd", 0, -1},
        {"_", "a", 0, 1},             {"_", "Z", 0, 1},
        {"\xe4", "\xc4", 0, 1},       {"hello", "HELLO world", 0, -1},
        {"", "", 0, 0},               {"a", "", 0, 1},
        {"abc", "ABD", 2, 0},         {"abc", "ABD", 3, -1},
        {"ABC", "abc", 100, 0},       {"aBc\x80", "AbC\x81", 4, -1},
        {"[", "{", 0, -1},
    };
    KT_FOR_CASES(i, cases) {
        int r = cases[i].n == 0 ? strcasecmp(cases[i].a, cases[i].b)
                                : strncasecmp(cases[i].a, cases[i].b, cases[i].n);
        // Letters fold to upper case: '_' (0x5F) sorts after "a" because it meets 'A' (0x41).
        // Folding to lower case would turn that order round.
        KT_EQ_INT(sign_of(r), cases[i].sign);
    }
    /* The result is the difference of the folded bytes. */
    KT_EQ_INT(strcasecmp("_", "a"), '_' - 'A');
    // Bytes above 127 are not folded, so these two differ by 32.
    KT_EQ_INT(strcasecmp("\xe4", "\xc4"), 0xE4 - 0xC4);
    errno = 0;
    // A NULL string gives 0 with EFAULT, so 0 alone does not prove that two strings are equal.
    KT_EQ_INT(strcasecmp(NULL, "a"), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(strncasecmp("a", NULL, 3), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    const char *same = "x";
    // Equal pointers and a zero count return 0 and leave errno alone, unlike the generic memcmp.
    KT_EQ_INT(strcasecmp(same, same), 0);
    KT_EQ_INT(strncasecmp("a", "b", 0), 0);
    KT_EQ_INT(errno, 0);
}

KT_TEST(find_first_set)
{
    static const struct {
        long long v;
        // Positions count from 1, and 0 means no bit is set: 0x18 has bit 3 as its lowest, which
        // gives 4.
        int ffs_low, ffsll;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {0x80000000LL, 32, 32},
        {0x18, 4, 4},
        {0x100000000LL, 0, 33},
        {(long long)0x8000000000000000ULL, 0, 64},
        {0x300000001LL, 1, 1},
        {-1, 1, 1},
    };
    KT_FOR_CASES(i, cases) {
        // The cast keeps the low 32 bits, so 0x100000000 gives 0 here but 33 from ffsll.
        KT_EQ_INT(ffs((int)cases[i].v), cases[i].ffs_low);
        // ffsl shares the column of ffs, which holds where long has 32 bits.
        KT_EQ_INT(ffsl((long)cases[i].v), cases[i].ffs_low);
        KT_EQ_INT(ffsll(cases[i].v), cases[i].ffsll);
    }
}

static void setup(void)
{
    the_set = installed_set();
    // The note names the set in the test output, which shows which expectations applied to the
    // run.
    kt_note(set_name(the_set));
}

KT_MAIN(setup, copy_every_offset, move_apart_and_overlapping, fill_and_clear_every_offset,
        memchr_and_memrchr_every_offset, memchr_at_page_end, memcmp_every_offset,
        memcmp_at_page_end, pointer_and_zero_length_rules, memccpy_and_mempcpy, memmem_cases,
        case_insensitive_comparison, find_first_set)
