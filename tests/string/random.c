/* The pseudo-random generators against sequences computed from their
 * defining formulas (tools/gen_random_tables.py), arc4random's keystream
 * rules and the absence of modulo bias, and getrandom over "RANDOM:". */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#include "kelto_test.h"
#include "random_expected.h"

/* Checks the seeded generators against tables of expected values, and the unpredictable ones
   against the counts that fair bits would give. CHECK_SEQ serves the table tests: it evaluates
   expr for each entry, keeps the index in kt_state.row so that a mismatch can be placed, and sets
   the row back to -1. The generators hold their state across tests, so the order in KT_MAIN
   matters: the unseeded random() sequence has to be read before srandom or initstate replaces it. */
#define CHECK_SEQ(expr, table)                                                         \
    do {                                                                               \
        for (unsigned long k = 0; k < KT_COUNT(table); k++) {                          \
            kt_state.row = (long)k;                                                    \
            KT_EQ_HEX((unsigned)(expr), (unsigned)(table)[k]);                         \
        }                                                                              \
        kt_state.row = -1;                                                             \
    } while (0)

KT_TEST(rand_follows_its_64_bit_generator)
{
    srand(1);
    CHECK_SEQ(rand(), rand_after_srand_1);
    srand(0);
    CHECK_SEQ(rand(), rand_after_srand_0);
    srand(12345);
    CHECK_SEQ(rand(), rand_after_srand_12345);
}

KT_TEST(rand_r_tempers_the_callers_state)
{
    /* From a state of 0 the multiplier contributes nothing, so after one step the seed holds just
       the increment, 12345. This pins the state update apart from the returned values, which the
       two tables check. */
    unsigned seed = 0;
    rand_r(&seed);
    KT_EQ_UINT(seed, 12345);
    seed = 0;
    CHECK_SEQ(rand_r(&seed), rand_r_from_0);
    seed = 99;
    CHECK_SEQ(rand_r(&seed), rand_r_from_99);
}

/* Runs first: the library's default table is untouched in a fresh system. */
KT_TEST(random_reads_the_default_table)
{
    CHECK_SEQ(random(), random_unseeded);
    srandom(1);
    CHECK_SEQ(random(), random_after_srandom_1);
}

KT_TEST(initstate_picks_the_degree_from_the_size)
{
    static unsigned buf[5][72];
    static const struct {
        size_t size;
        const unsigned *expected;
        unsigned degree;
    } cases[] = {
        {8, random_degree_0_seed_42, 0},   {31, random_degree_0_seed_42, 0},
        {32, random_degree_7_seed_42, 7},  {64, random_degree_15_seed_42, 15},
        {128, random_degree_31_seed_42, 31}, {256, random_degree_63_seed_42, 63},
    };
    KT_EQ_PTR(initstate(1, (char *)buf[0], 7), NULL);
    /* The size of 7 above is refused, so this call returns the state that was in use before the
       test. setstate(first) at the end goes back to it, and later random() calls don't run in
       these buffers. */
    char *first = initstate(42, (char *)buf[0], 8);
    KT_CHECK(first != NULL);
    KT_FOR_CASES(i, cases) {
        unsigned *b = buf[i % 5];
        memset(b, 0, sizeof buf[0]);
        initstate(42, (char *)b, cases[i].size);
        /* The buffer's first word is a header with the degree in its upper half. 31 bytes still
           give degree 0, 32 give 7. */
        KT_EQ_HEX(b[0] >> 16, cases[i].degree);
        if (cases[i].degree) KT_EQ_UINT(b[1] & 1, 1); /* x[0] is odd */
        for (int k = 0; k < 80; k++)
            if ((unsigned)random() != cases[i].expected[k]) {
                KT_EQ_INT(k, -1);
                break;
            }
    }
    /* setstate returns the buffer in use and switches back to another. */
    static unsigned a[33], b[33];
    /* 33 words are 132 bytes, which selects degree 31. After ten values b takes over, and once a
       is back the sequence must go on at index 10, so the position has to survive the switch. */
    initstate(42, (char *)a, sizeof a);
    for (int k = 0; k < 10; k++) random();
    initstate(7, (char *)b, sizeof b);
    KT_EQ_PTR(setstate((char *)a), b);
    for (int k = 10; k < 20; k++) KT_EQ_HEX((unsigned)random(), random_degree_31_seed_42[k]);
    setstate(first);
}

KT_TEST(rand48_steps_the_48_bit_generator)
{
    srand48(0);
    for (unsigned long k = 0; k < KT_COUNT(drand48_after_srand48_0); k++) {
        double d = drand48();
        KT_EQ_DBITS(d, drand48_after_srand48_0[k]);
        KT_CHECK(d >= 0.0 && d < 1.0);
    }
    srand48(0x12345678);
    CHECK_SEQ(lrand48(), lrand48_after_srand48_12345678);
    unsigned short seed[3] = {1, 2, 3};
    unsigned short *saved = seed48(seed);
    KT_CHECK(saved != NULL);
    for (unsigned long k = 0; k < KT_COUNT(mrand48_after_seed48_1_2_3); k++)
        KT_EQ_INT(mrand48(), mrand48_after_seed48_1_2_3[k]);
    /* seed48 hands back the X it replaced. */
    unsigned short again[3] = {9, 9, 9};
    unsigned short before[3] = {0, 0, 0};
    unsigned short probe[3] = {1, 2, 3};
    seed48(probe);
    saved = seed48(again);
    memcpy(before, saved, sizeof before);
    KT_EQ_UINT(before[0], 1);
    KT_EQ_UINT(before[1], 2);
    KT_EQ_UINT(before[2], 3);
    /* The caller's X with the shared a and c. */
    unsigned short x[3] = {0x330E, 0, 0};
    srand48(12345);
    KT_EQ_DBITS(erand48(x), drand48_after_srand48_0[0]);
    /* The low word of the new X depends on low words alone: 0xE66D * 0x330E ends in 0x50F6, and
       adding 0xB gives 0x5101, with no carry out of 16 bits. */
    KT_EQ_UINT(x[0], 0xE66D * 0x330Eu % 0x10000u + 0xB);
    unsigned short param[7] = {1, 2, 3, 5, 0, 0, 7};
    lcong48(param);
    CHECK_SEQ(lrand48(), lrand48_after_lcong48);
    /* srand48 sets X and keeps a = 5 and c = 7 from lcong48, so the usual a = 0x5DEECE66D and c =
       0xB have to be put back by lcong48 below, low word first. */
    srand48(9);
    CHECK_SEQ(lrand48(), lrand48_srand48_keeps_lcong48);
    unsigned short standard[7] = {0, 0, 0, 0xE66D, 0xDEEC, 0x5, 0xB};
    lcong48(standard);
    unsigned short y[3] = {0x330E, 0, 0};
    srand48(0);
    KT_EQ_INT(nrand48(y), lrand48());
    KT_EQ_INT(jrand48(y), mrand48());
}

KT_TEST(arc4random_buf_fills_every_byte)
{
    static unsigned char buf[25600];
    unsigned counts[256] = {0};
    unsigned char guard[8] = {0};
    arc4random_buf(guard + 2, 0);
    KT_EQ_MEM(guard, "\0\0\0\0\0\0\0\0", 8);
    memset(buf, 0, sizeof buf);
    arc4random_buf(buf + 1, sizeof buf - 2);
    KT_EQ_UINT(buf[0], 0);
    KT_EQ_UINT(buf[sizeof buf - 1], 0);
    for (unsigned k = 1; k < sizeof buf - 1; k++) counts[buf[k]]++;
    /* Each value about 100 times (sd 10). */
    for (int v = 0; v < 256; v++) KT_CHECK(counts[v] > 50 && counts[v] < 150);
}

KT_TEST(arc4random_uniform_has_no_modulo_bias)
{
    KT_EQ_UINT(arc4random_uniform(0), 0);
    KT_EQ_UINT(arc4random_uniform(1), 0);
    /* upper = 3 * 2^30: without rejection the values below 2^30 would be
       twice as likely as the others (each has two pre-images). */
    const unsigned upper = 0xC0000000u;
    unsigned low = 0, n = 60000;
    for (unsigned k = 0; k < n; k++) {
        unsigned r = arc4random_uniform(upper);
        KT_CHECK(r < upper);
        /* With a plain modulo the raw values from 3 * 2^30 up would fold onto this range too,
           giving it two of the four quarters. */
        if (r < 0x40000000u) low++;
    }
    /* Unbiased: a third below 2^30 (20000, sd 115); biased: a half (30000). */
    KT_CHECK(low > 19300 && low < 20700);
    unsigned counts[10] = {0};
    for (unsigned k = 0; k < 50000; k++) counts[arc4random_uniform(10)]++;
    for (int d = 0; d < 10; d++) KT_CHECK(counts[d] > 4600 && counts[d] < 5400);
    /* Just above half the range, one raw word in two or so has to be rejected: 0x7FFFFFFF of the
       2^32 values. */
    KT_CHECK(arc4random_uniform(0x80000001u) <= 0x80000000u);
}

KT_TEST(arc4random_keeps_going_after_its_rekeying)
{
    /* 400,000 words use up one key; the generator keys again and goes on
       with a stream whose bits stay balanced. */
    unsigned ones = 0, repeats = 0, prev = arc4random();
    /* The loop is longer than one key lasts, so a rekeying falls inside it wherever the earlier
       tests left the count. */
    for (unsigned k = 0; k < 400100; k++) {
        unsigned r = arc4random();
        if (k >= 399900) ones += __builtin_popcount(r);
        if (r == prev) repeats++;
        prev = r;
    }
    KT_CHECK(repeats < 3);
    KT_CHECK(ones > 2900 && ones < 3500); /* 200 words: 3200 ones, sd 40 */
    unsigned char data[3] = {1, 2, 3};
    arc4random_addrandom(data, 3);
    arc4random_addrandom(data, 0);
    arc4random_addrandom(NULL, -1);
    KT_CHECK(arc4random() != arc4random() || arc4random() != arc4random());
}

/* The lowest free descriptor. */
static int next_fd(void)
{
    int fd = open("NIL:", O_RDONLY);
    close(fd);
    return fd;
}

KT_TEST(getrandom_reads_the_device)
{
    unsigned char a[64], b[64];
    /* One descriptor stays open for the ordinary requests, shared by every
       later call whatever its non-blocking bit. */
    int before = next_fd();
    KT_EQ_INT(getrandom(a, 8, 0), 8);
    int kept = next_fd();
    KT_EQ_INT(kept, before + 1);
    KT_EQ_INT(getrandom(a, 8, GRND_NONBLOCK), 8);
    KT_EQ_INT(next_fd(), kept);
    /* Both buffers start as zeros, so calls that report 64 but write nothing would leave them
       equal and fail the memcmp check. */
    memset(a, 0, sizeof a);
    memset(b, 0, sizeof b);
    KT_EQ_INT(getrandom(a, sizeof a, 0), 64);
    KT_EQ_INT(getrandom(b, sizeof b, GRND_NONBLOCK), 64);
    KT_CHECK(memcmp(a, b, sizeof a) != 0);
    KT_EQ_INT(getrandom(a, 16, GRND_RANDOM), 16);
    KT_EQ_INT(getrandom(a, 0, 0), 0);
}

KT_MAIN(random_reads_the_default_table, rand_follows_its_64_bit_generator,
        rand_r_tempers_the_callers_state, initstate_picks_the_degree_from_the_size,
        rand48_steps_the_48_bit_generator, arc4random_buf_fills_every_byte,
        arc4random_uniform_has_no_modulo_bias, arc4random_keeps_going_after_its_rekeying,
        getrandom_reads_the_device)
