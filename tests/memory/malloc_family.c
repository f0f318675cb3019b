/* The malloc family under one allocator kind. The kind comes from the shell
 * variable KELTO_MEMORY_ALLOCATOR; the first argument names the kind the
 * variable should have selected (simple, block, strict or block_fast), and
 * the first test checks that the blocks carry that kind's layout.
 *
 * Some blocks are left allocated on purpose at the end: closing the library
 * must give every byte back to exec, which kelto-run's memory check sees. */
#include <errno.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>

#include "kelto_test.h"

enum kind { KIND_SIMPLE, KIND_BLOCK, KIND_STRICT, KIND_BLOCK_FAST, KIND_UNKNOWN };
static enum kind expected = KIND_UNKNOWN;

static int aligned(const void *p, uintptr_t alignment)
{
    return ((uintptr_t)p & (alignment - 1)) == 0;
}

static uint32_t word_at(const void *p, long offset)
{
    return *(const uint32_t *)((const unsigned char *)p + offset);
}

/* A byte pattern that depends on the seed and the position. */
static unsigned char pattern(uint32_t seed, uint32_t i)
{
    return (unsigned char)(seed + i * 131u + (i >> 8));
}

/* Writes the pattern into a block: every byte of small blocks, and for
 * large ones the first and last 256 bytes and one byte per 4 KiB. */
static void fill(unsigned char *p, uint32_t n, uint32_t seed)
{
    if (n <= 8192) {
        for (uint32_t i = 0; i < n; i++) p[i] = pattern(seed, i);
        return;
    }
    for (uint32_t i = 0; i < 256; i++) p[i] = pattern(seed, i);
    for (uint32_t i = 256; i < n - 256; i += 4096) p[i] = pattern(seed, i);
    for (uint32_t i = n - 256; i < n; i++) p[i] = pattern(seed, i);
}

/* Checks the bytes that fill(p, filled, seed) wrote below keep. */
static int holds_prefix(const unsigned char *p, uint32_t keep, uint32_t filled, uint32_t seed)
{
    if (filled <= 8192) {
        for (uint32_t i = 0; i < filled && i < keep; i++)
            if (p[i] != pattern(seed, i)) return 0;
        return 1;
    }
    for (uint32_t i = 0; i < 256 && i < keep; i++)
        if (p[i] != pattern(seed, i)) return 0;
    for (uint32_t i = 256; i < filled - 256 && i < keep; i += 4096)
        if (p[i] != pattern(seed, i)) return 0;
    for (uint32_t i = filled - 256; i < filled && i < keep; i++)
        if (p[i] != pattern(seed, i)) return 0;
    return 1;
}

static int holds(const unsigned char *p, uint32_t n, uint32_t seed)
{
    return holds_prefix(p, n, n, seed);
}

/* What the kind's own bookkeeping looks like next to a malloc(1) block. */
static int looks_strict(const unsigned char *p)
{
    if (p[0] != 0xA1) return 0;
    for (int i = 1; i <= 8; i++)
        if (p[-i] != 0x9E || p[i] != 0x9E) return 0;
    return 1;
}
static int looks_block(const unsigned char *p)
{
    /* The chunk header sits 32 bytes below the pointer, recorded in the word
       below it; its second word has the used bit and len 48 or 64. */
    uint32_t bits = word_at(p, -28) & 0x7FFFFFFFu;
    /* A chunk is taken whole when cutting would leave less than 24 bytes. */
    return word_at(p, -4) == (uint32_t)(uintptr_t)(p - 32) &&
           (bits == 0x40000030u || bits == 0x40000040u);
}
static int looks_fast(const unsigned char *p, const unsigned char *q)
{
    return q - p == 16 && word_at(p, -8) == 1 && word_at(p, -4) == 0;
}

KT_TEST(selected_kind)
{
    KT_CHECK(expected != KIND_UNKNOWN);
    unsigned char *p = malloc(1), *q = malloc(1);
    KT_CHECK(p && q);
    if (!p || !q) return;
    int strict = looks_strict(p), block = looks_block(p), fast = looks_fast(p, q);
    KT_EQ_INT(strict, expected == KIND_STRICT);
    KT_EQ_INT(block, expected == KIND_BLOCK);
    KT_EQ_INT(fast, expected == KIND_BLOCK_FAST);
    free(q);
    free(p);
}

KT_TEST(zero_bytes_are_four)
{
    unsigned char *a = malloc(0), *b = malloc(0);
    KT_CHECK(a && b && a != b);
    KT_CHECK(aligned(a, 16) && aligned(b, 16));
    for (int i = 0; i < 4; i++) a[i] = 0x11, b[i] = 0x22;
    for (int i = 0; i < 4; i++) KT_EQ_HEX(a[i], 0x11);
    /* calloc(0, n) zeroes its 0 bytes and hands out the 4-byte block. */
    unsigned char *c = calloc(0, 5);
    KT_CHECK(c && aligned(c, 16));
    for (int i = 0; i < 4; i++) c[i] = 0x33;
    for (int i = 0; i < 4; i++) KT_EQ_HEX(c[i], 0x33);
    free(a);
    free(b);
    free(c);
    free(NULL);
}

/* Sizes around the boundaries of the kinds: small chunks, the 16-bit calloc
   test, the 2 MiB block of block_fast, the 8 MiB block of block, jumbo. */
static const uint32_t sizes[] = {
    1,        3,        4,        5,        12,       13,       16,       28,
    29,       44,       45,       100,      4095,     4096,     4097,     0xFFFF,
    0x10000,  0x1FFFD8, 0x1FFFD9, 0x200000, 0x7FFFCC, 0x7FFFCD, 0x800000, 0x900000,
};

KT_TEST(size_table_blocks_are_aligned_and_independent)
{
    unsigned char *blocks[KT_COUNT(sizes)];
    KT_FOR_CASES(i, sizes)
    {
        blocks[i] = malloc(sizes[i]);
        KT_CHECK(blocks[i] != NULL);
        if (!blocks[i]) return;
        KT_CHECK(aligned(blocks[i], 16));
        fill(blocks[i], sizes[i], (uint32_t)i * 7u + 1u);
    }
    KT_FOR_CASES(i, sizes) KT_CHECK(holds(blocks[i], sizes[i], (uint32_t)i * 7u + 1u));
    /* Free every other one, allocate again over the holes, check the rest. */
    for (unsigned long i = 0; i < KT_COUNT(sizes); i += 2) free(blocks[i]);
    for (unsigned long i = 0; i < KT_COUNT(sizes); i += 2) {
        blocks[i] = malloc(sizes[i]);
        KT_CHECK(blocks[i] && aligned(blocks[i], 16));
        if (blocks[i]) fill(blocks[i], sizes[i], (uint32_t)i + 99u);
    }
    KT_FOR_CASES(i, sizes)
    {
        uint32_t seed = (i % 2 == 0) ? (uint32_t)i + 99u : (uint32_t)i * 7u + 1u;
        if (blocks[i]) KT_CHECK(holds(blocks[i], sizes[i], seed));
    }
    KT_FOR_CASES(i, sizes) free(blocks[i]);
}

KT_TEST(calloc_zeroes_and_refuses_overflow)
{
    static const uint32_t counts[][2] = {
        {1, 1}, {3, 7}, {100, 10}, {1, 4096}, {16, 0x1000}, {1, 0x1FFFD9}, {3, 0x300000},
    };
    KT_FOR_CASES(i, counts)
    {
        uint32_t n = counts[i][0] * counts[i][1];
        /* Dirty memory first so that reused space is not zero by chance. */
        unsigned char *d = malloc(n);
        KT_CHECK(d != NULL);
        if (d) {
            for (uint32_t k = 0; k < n; k += (n > 8192 ? 61 : 1)) d[k] = 0xEE;
            free(d);
        }
        unsigned char *p = calloc(counts[i][0], counts[i][1]);
        KT_CHECK(p != NULL && aligned(p, 16));
        if (!p) continue;
        int zero = 1;
        for (uint32_t k = 0; k < n; k++) zero &= p[k] == 0;
        KT_CHECK(zero);
        free(p);
    }

    static const uint32_t overflow[][2] = {
        {0x10000, 0x10000}, {0xFFFFFFFFu, 2}, {2, 0x80000000u}, {0x20000, 0x8000},
    };
    KT_FOR_CASES(i, overflow)
    {
        errno = 0;
        KT_EQ_PTR(calloc(overflow[i][0], overflow[i][1]), NULL);
        KT_EQ_INT(errno, ENOMEM);
    }
}

KT_TEST(requests_beyond_memory_fail_with_enomem)
{
    /* Sizes whose bookkeeping overflows 32 bits, and sizes exec cannot give. */
    static const uint32_t huge[] = {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFC0u, 0xF0000000u};
    KT_FOR_CASES(i, huge)
    {
        errno = 0;
        KT_EQ_PTR(malloc(huge[i]), NULL);
        KT_EQ_INT(errno, ENOMEM);
    }
    /* calloc does not test operands below 0x10000 and asks for 0xFFFE0001. */
    errno = 0;
    KT_EQ_PTR(calloc(0xFFFF, 0xFFFF), NULL);
    KT_EQ_INT(errno, ENOMEM);
    /* The pool is still usable after the failures. */
    unsigned char *p = malloc(40);
    KT_CHECK(p != NULL);
    if (p) {
        fill(p, 40, 5);
        KT_CHECK(holds(p, 40, 5));
    }
    free(p);
}

/* realloc to such sizes fails the same way and leaves the block as it was,
 * from a small block and from a jumbo one. */
KT_TEST(realloc_beyond_memory_fails_with_enomem)
{
    static const uint32_t huge[] = {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFE0u, 0xFFFFFFD0u,
                                    0xFFFFFFC0u, 0xF0000000u};
    static const uint32_t from[] = {40, 0x300000};
    KT_FOR_CASES(i, huge)
    {
        for (int k = 0; k < 2; k++) {
            unsigned char *p = malloc(from[k]);
            KT_CHECK(p != NULL);
            if (!p) continue;
            fill(p, 40, 7);
            errno = 0;
            KT_EQ_PTR(realloc(p, huge[i]), NULL);
            KT_EQ_INT(errno, ENOMEM);
            KT_CHECK(holds(p, 40, 7));
            free(p);
        }
    }
}

static const uint32_t alignments[] = {32, 64, 128, 256, 1024, 4096, 8192, 65536};

KT_TEST(aligned_allocators_honour_the_power_of_two)
{
    KT_FOR_CASES(i, alignments)
    {
        uint32_t a = alignments[i];
        unsigned char *m = memalign(a, 3 + i * 100);
        unsigned char *aa = aligned_alloc(a, 5);
        void *pm = (void *)1;
        int rc = posix_memalign(&pm, a, 70000);
        KT_CHECK(m && aligned(m, a));
        KT_CHECK(aa && aligned(aa, a));
        KT_EQ_INT(rc, 0);
        KT_CHECK(pm && aligned(pm, a));
        if (m) fill(m, 3 + i * 100, 1);
        if (aa) fill(aa, 5, 2);
        if (m) KT_CHECK(holds(m, 3 + i * 100, 1));
        free(m);
        free(aa);
        if (rc == 0) free(pm);
    }
    /* Alignments of 16 and less give the family's 16. */
    static const uint32_t small[] = {1, 2, 4, 8, 16};
    KT_FOR_CASES(i, small)
    {
        void *m = memalign(small[i], 20);
        void *aa = aligned_alloc(small[i], 20);
        KT_CHECK(m && aligned(m, 16));
        KT_CHECK(aa && aligned(aa, 16));
        free(m);
        free(aa);
    }
    void *z = aligned_alloc(0, 10);
    KT_CHECK(z && aligned(z, 16));
    free(z);
    void *p4 = NULL;
    KT_EQ_INT(posix_memalign(&p4, 4, 8), 0);
    KT_CHECK(p4 && aligned(p4, 16));
    free(p4);
    unsigned char *v = valloc(10);
    KT_CHECK(v && aligned(v, 4096));
    unsigned char *vb = valloc(0x900000);
    KT_CHECK(vb && aligned(vb, 4096));
    if (vb) {
        fill(vb, 0x900000, 3);
        KT_CHECK(holds(vb, 0x900000, 3));
    }
    free(v);
    free(vb);
}

KT_TEST(bad_alignments_are_refused)
{
    static const uint32_t not_powers[] = {0, 3, 12, 24, 48, 0x80000001u};
    KT_FOR_CASES(i, not_powers)
    {
        errno = 0;
        KT_EQ_PTR(memalign(not_powers[i], 8), NULL);
        KT_EQ_INT(errno, EINVAL);
    }
    static const uint32_t bad_aligned_alloc[] = {3, 12, 24, 48};
    KT_FOR_CASES(i, bad_aligned_alloc)
    {
        errno = 0;
        KT_EQ_PTR(aligned_alloc(bad_aligned_alloc[i], 48), NULL);
        KT_EQ_INT(errno, EINVAL);
    }
    errno = 0;
    KT_EQ_PTR(aligned_alloc(32, 0xFFFFFFF0u), NULL);
    KT_EQ_INT(errno, ENOMEM);

    /* Below 4: EINVAL returned, neither the out pointer nor errno touched. */
    static const uint32_t tiny[] = {0, 1, 2, 3};
    KT_FOR_CASES(i, tiny)
    {
        void *p = (void *)0x1234;
        errno = 0;
        KT_EQ_INT(posix_memalign(&p, tiny[i], 8), EINVAL);
        KT_EQ_PTR(p, (void *)0x1234);
        KT_EQ_INT(errno, 0);
    }
    /* A non-power of two from 4 up: EINVAL returned and left in errno. */
    void *p = (void *)0x1234;
    errno = 0;
    KT_EQ_INT(posix_memalign(&p, 12, 8), EINVAL);
    KT_EQ_PTR(p, (void *)0x1234);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(posix_memalign(&p, 64, 0xFFFFFFF0u), ENOMEM);
    KT_EQ_PTR(p, (void *)0x1234);
    KT_EQ_INT(errno, ENOMEM);
}

/* realloc from one size to another keeps the common prefix. */
static const uint32_t resizes[][2] = {
    {10, 20},         {20, 10},       {1, 4096},          {4096, 1},        {100, 160},
    {160, 100},       {48, 49},       {1000, 0x1FFFD8},   {0x1FFFD8, 0x1FFFE0},
    {50, 0x7FFFCD},   {0x7FFFCD, 0x900000}, {0x900000, 0x7FFFCD}, {0x900000, 12},
    {12, 0x900000},   {0x10000, 0x30000},
};

KT_TEST(realloc_keeps_contents)
{
    KT_FOR_CASES(i, resizes)
    {
        uint32_t from = resizes[i][0], to = resizes[i][1];
        unsigned char *p = malloc(from);
        KT_CHECK(p != NULL);
        if (!p) continue;
        fill(p, from, (uint32_t)i);
        unsigned char *q = realloc(p, to);
        KT_CHECK(q != NULL && aligned(q, 16));
        if (!q) {
            free(p);
            continue;
        }
        KT_CHECK(holds_prefix(q, to, from, (uint32_t)i));
        fill(q, to, (uint32_t)i + 1);
        KT_CHECK(holds(q, to, (uint32_t)i + 1));
        if (expected == KIND_STRICT) KT_CHECK(q != p);
        free(q);
    }
}

KT_TEST(realloc_growth_chain)
{
    /* One block grown step by step through every boundary, then shrunk. */
    unsigned char *p = NULL;
    uint32_t n = 0;
    for (uint32_t size = 8; size <= 0xA00000; size = size * 3 / 2 + 8) {
        unsigned char *q = realloc(p, size);
        KT_CHECK(q != NULL && aligned(q, 16));
        if (!q) break;
        if (p) KT_CHECK(holds_prefix(q, size, n, 77));
        p = q;
        n = size;
        fill(p, n, 77);
    }
    for (uint32_t size = n / 3; size > 4; size /= 3) {
        unsigned char *q = realloc(p, size);
        KT_CHECK(q != NULL && aligned(q, 16));
        if (!q) break;
        KT_CHECK(holds_prefix(q, size, n, 77));
        p = q;
        n = size;
        fill(p, n, 77);
    }
    free(p);
}

KT_TEST(realloc_null_and_zero)
{
    unsigned char *p = realloc(NULL, 24);
    KT_CHECK(p != NULL && aligned(p, 16));
    if (!p) return;
    for (int i = 0; i < 24; i++) p[i] = (unsigned char)(0x40 + i);
    /* Size 0 is served as 4: a 4-byte block holding the first 4 bytes. */
    unsigned char *q = realloc(p, 0);
    KT_CHECK(q != NULL && aligned(q, 16));
    if (!q) return;
    for (int i = 0; i < 4; i++) KT_EQ_HEX(q[i], 0x40 + i);
    q[3] = 0x77;
    KT_EQ_HEX(q[3], 0x77);
    free(q);

    unsigned char *r = malloc(16);
    KT_CHECK(r != NULL);
    if (!r) return;
    for (int i = 0; i < 16; i++) r[i] = (unsigned char)i;
    errno = 0;
    KT_EQ_PTR(reallocarray(r, 0x10000, 0x10000), NULL);
    KT_EQ_INT(errno, ENOMEM);
    for (int i = 0; i < 16; i++) KT_EQ_HEX(r[i], i);
    unsigned char *s = reallocarray(r, 8, 8);
    KT_CHECK(s != NULL);
    if (s) {
        for (int i = 0; i < 16; i++) KT_EQ_HEX(s[i], i);
        free(s);
    } else {
        free(r);
    }
}

/* --- what each kind promises beyond the common rules ---------------------- */

KT_TEST(block_kind_joins_neighbours_and_grows_in_place)
{
    if (expected != KIND_BLOCK) return;
    /* Runs before the other tests: the free ring then holds only the small
       chunks the library's start-up freed, so these are too large for it
       and are cut from the fresh tail one after another. */
    enum { SIZE = 0x20000, LEN = 0x20030 };
    unsigned char *g0 = malloc(SIZE), *a = malloc(SIZE), *b = malloc(SIZE), *c = malloc(SIZE),
                  *g1 = malloc(SIZE);
    KT_CHECK(g0 && a && b && c && g1);
    if (!g0 || !a || !b || !c || !g1) return;
    uintptr_t ca = word_at(a, -4), cb = word_at(b, -4), cc = word_at(c, -4), cg = word_at(g1, -4);
    KT_EQ_HEX(ca, (uintptr_t)a - 32);
    KT_EQ_HEX(cb, ca + LEN);
    KT_EQ_HEX(cc, cb + LEN);
    KT_EQ_HEX(cg, cc + LEN);
    KT_EQ_HEX(word_at((void *)cb, 0), LEN); /* prev_len */
    KT_EQ_HEX(word_at((void *)cb, 4) & 0x1FFFFFFFu, LEN);
    free(a);
    free(c);
    free(b);
    /* One free chunk of the three lengths; the next chunk records it. */
    KT_EQ_HEX(word_at((void *)ca, 4) & 0x5FFFFFFFu, 3 * LEN);
    KT_EQ_HEX(word_at((void *)cg, 0), 3 * LEN);

    /* Growing into a free neighbour keeps the pointer. */
    unsigned char *x = malloc(SIZE), *y = malloc(SIZE), *z = malloc(SIZE);
    KT_CHECK(x && y && z);
    if (!x || !y || !z) return;
    fill(x, SIZE, 9);
    free(y);
    unsigned char *x2 = realloc(x, SIZE + 1000);
    KT_EQ_PTR(x2, x);
    KT_CHECK(holds(x2, SIZE, 9));
    /* A size whose end, raised to 16, is the end of the chunk: same pointer. */
    uintptr_t cx = word_at(x2, -4);
    uint32_t usable = (uint32_t)(cx + (word_at((void *)cx, 4) & 0x1FFFFFFFu) - (uintptr_t)x2);
    KT_EQ_PTR(realloc(x2, usable), x2);
    KT_EQ_PTR(realloc(x2, usable - 15), x2);
    free(x2);
    free(z);

    /* The largest request that fits a block takes one whole chunk; one byte
       more is a jumbo chunk. */
    unsigned char *whole = malloc(0x7FFFCC), *jumbo = malloc(0x7FFFCD);
    KT_CHECK(whole && jumbo);
    if (whole) KT_EQ_HEX(word_at((void *)(uintptr_t)word_at(whole, -4), 4) & 0x7FFFFFFFu, 0x407FFFF0u);
    if (jumbo) KT_EQ_HEX(word_at((void *)(uintptr_t)word_at(jumbo, -4), 4), 0xE0000000u);
    free(whole);
    free(jumbo);
    free(g0);
    free(g1);
}

KT_TEST(block_fast_kind_never_reuses)
{
    if (expected != KIND_BLOCK_FAST) return;
    unsigned char *a = malloc(1), *b = malloc(1);
    KT_CHECK(a && b);
    if (!a || !b) return;
    KT_EQ_INT(b - a, 16);
    free(a);
    unsigned char *c = malloc(1);
    KT_CHECK(c != a);
    KT_EQ_INT(c - b, 16);
    /* Shrinking keeps the pointer; growing moves with the bytes. */
    unsigned char *d = malloc(64);
    KT_CHECK(d != NULL);
    if (!d) return;
    fill(d, 64, 4);
    KT_EQ_PTR(realloc(d, 10), d);
    KT_EQ_PTR(realloc(d, 64), d);
    unsigned char *e = realloc(d, 65);
    KT_CHECK(e && e != d);
    if (e) KT_CHECK(holds(e, 64, 4));
    /* The largest request that fits a block, and the first jumbo one. */
    unsigned char *f = malloc(0x1FFFD8), *j = malloc(0x1FFFD9);
    KT_CHECK(f && j);
    if (f) KT_EQ_HEX(word_at(f, -4), 0);
    if (j) KT_CHECK(word_at(j, -4) != 0);
    free(b);
    free(c);
    free(e);
    free(f);
    free(j);
}

KT_TEST(simple_kind_tables_and_alignment)
{
    if (expected != KIND_SIMPLE) return;
    /* More live blocks than the first table holds. */
    enum { COUNT = 8300 };
    static unsigned char *blocks[COUNT];
    for (int i = 0; i < COUNT; i++) {
        blocks[i] = malloc(12);
        KT_CHECK(blocks[i] && aligned(blocks[i], 16));
        if (!blocks[i]) return;
        fill(blocks[i], 12, (uint32_t)i);
    }
    int intact = 1;
    for (int i = 0; i < COUNT; i++) intact &= holds(blocks[i], 12, (uint32_t)i);
    KT_CHECK(intact);
    /* Free from the oldest: every free moves the newest entry around. */
    for (int i = 0; i < COUNT; i += 2) free(blocks[i]);
    intact = 1;
    for (int i = 1; i < COUNT; i += 2) intact &= holds(blocks[i], 12, (uint32_t)i);
    KT_CHECK(intact);
    for (int i = 1; i < COUNT; i += 2) free(blocks[i]);

    unsigned char *p = malloc(100);
    KT_CHECK(p != NULL);
    KT_EQ_PTR(realloc(p, 50), p);
    KT_EQ_PTR(realloc(p, 100), p);
    free(p);
    /* realloc keeps the larger alignment of the block. */
    unsigned char *m = memalign(4096, 10);
    KT_CHECK(m && aligned(m, 4096));
    unsigned char *m2 = realloc(m, 50000);
    KT_CHECK(m2 && aligned(m2, 4096));
    free(m2);
}

KT_TEST(strict_kind_patterns)
{
    if (expected != KIND_STRICT) return;
    unsigned char *p = malloc(5);
    KT_CHECK(p && aligned(p, 16));
    if (!p) return;
    for (int i = 0; i < 5; i++) KT_EQ_HEX(p[i], 0xA1);
    for (int i = 1; i <= 8; i++) KT_EQ_HEX(p[-i], 0x9E);
    for (int i = 5; i < 13; i++) KT_EQ_HEX(p[i], 0x9E);
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 4, p[4] = 5;
    /* Growing moves, keeps the old bytes and fills the rest with 0xA1. */
    unsigned char *q = realloc(p, 40);
    KT_CHECK(q && q != p && aligned(q, 16));
    if (!q) return;
    for (int i = 0; i < 5; i++) KT_EQ_HEX(q[i], i + 1);
    for (int i = 5; i < 40; i++) KT_EQ_HEX(q[i], 0xA1);
    for (int i = 40; i < 48; i++) KT_EQ_HEX(q[i], 0x9E);
    /* Shrinking moves too and keeps the first bytes. */
    unsigned char *r = realloc(q, 3);
    KT_CHECK(r && r != q && aligned(r, 16));
    if (!r) return;
    for (int i = 0; i < 3; i++) KT_EQ_HEX(r[i], i + 1);
    for (int i = 3; i < 11; i++) KT_EQ_HEX(r[i], 0x9E);
    unsigned char *m = memalign(256, 7);
    KT_CHECK(m && aligned(m, 256));
    if (m) {
        for (int i = 1; i <= 8; i++) KT_EQ_HEX(m[-i], 0x9E);
        for (int i = 7; i < 15; i++) KT_EQ_HEX(m[i], 0x9E);
    }
    free(m);
    free(r);
}

KT_TEST(blocks_left_for_close)
{
    /* Never freed: the allocator's destructor must give them back. */
    static const uint32_t leave[] = {1, 100, 5000, 0x1FFFD9, 0x900000};
    KT_FOR_CASES(i, leave)
    {
        unsigned char *p = malloc(leave[i]);
        KT_CHECK(p != NULL);
        if (p) fill(p, leave[i], 3);
    }
    unsigned char *m = memalign(4096, 300);
    KT_CHECK(m != NULL);
}

int main(int argc, char **argv)
{
    static const char *names[] = {"simple", "block", "strict", "block_fast"};
    if (argc > 1)
        for (int k = 0; k < 4; k++)
            if (kt_streq(argv[1], names[k])) expected = (enum kind)k;
    static const kt_fn tests[] = {
        selected_kind,
        block_kind_joins_neighbours_and_grows_in_place,
        block_fast_kind_never_reuses,
        simple_kind_tables_and_alignment,
        strict_kind_patterns,
        zero_bytes_are_four,
        size_table_blocks_are_aligned_and_independent,
        calloc_zeroes_and_refuses_overflow,
        requests_beyond_memory_fail_with_enomem,
        realloc_beyond_memory_fails_with_enomem,
        aligned_allocators_honour_the_power_of_two,
        bad_alignments_are_refused,
        realloc_keeps_contents,
        realloc_growth_chain,
        realloc_null_and_zero,
        blocks_left_for_close,
    };
    return kt_run(tests, KT_COUNT(tests),
                  "selected_kind, block_kind_joins_neighbours_and_grows_in_place, "
                  "block_fast_kind_never_reuses, simple_kind_tables_and_alignment, "
                  "strict_kind_patterns, zero_bytes_are_four, "
                  "size_table_blocks_are_aligned_and_independent, "
                  "calloc_zeroes_and_refuses_overflow, requests_beyond_memory_fail_with_enomem, "
                  "realloc_beyond_memory_fails_with_enomem, "
                  "aligned_allocators_honour_the_power_of_two, bad_alignments_are_refused, "
                  "realloc_keeps_contents, realloc_growth_chain, realloc_null_and_zero, "
                  "blocks_left_for_close");
}
