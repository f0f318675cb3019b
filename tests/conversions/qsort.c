/* qsort and qsort_r on every element size from 1 to 16 and larger ones, on
 * aligned and odd base addresses, with sorted, reversed, equal, few-valued
 * and random inputs: the result must be in order and hold exactly the
 * elements it was given (stability is not assumed); qsort_r also over
 * random arrays in several orders, and in linear time on sorted input. And
 * bsearch. */
#include <errno.h>
#include <stdlib.h>

#include "kelto_test.h"

#define MAX_N 1000
#define MAX_ES 300

static unsigned char area[MAX_N * MAX_ES + 16];
static unsigned char original[MAX_N * MAX_ES];
static unsigned char ref_a[MAX_N * MAX_ES], ref_b[MAX_N * MAX_ES];
static unsigned char scratch[MAX_N * MAX_ES];

static unsigned long rng_state = 12345;
static unsigned long next_random(void)
{
    rng_state = rng_state * 1103515245u + 12345u;
    return (rng_state >> 8) & 0xFFFFFF;
}

/* The key of an element: its first (up to) 3 bytes, big-endian. The bytes
   after the key are a payload that tells equal keys apart. */
static size_t key_bytes(size_t es) { return es < 3 ? es : 3; }

static unsigned long key_of(const unsigned char *e, size_t es)
{
    unsigned long k = 0;
    for (size_t i = 0; i < key_bytes(es); i++) k = (k << 8) | e[i];
    return k;
}

static unsigned long compares;
static size_t cmp_es;
static int cmp_key(const void *a, const void *b)
{
    compares++;
    unsigned long x = key_of((const unsigned char *)a, cmp_es);
    unsigned long y = key_of((const unsigned char *)b, cmp_es);
    return x < y ? -1 : x > y;
}

static int token;
static int arg_ok;
static int cmp_key_r(const void *a, const void *b, void *arg)
{
    if (arg != &token) arg_ok = 0;
    return cmp_key(a, b);
}

static int mem_compare(const unsigned char *a, const unsigned char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

/* A plain merge sort by all bytes of the elements, for the multiset check. */
static void reference_sort(unsigned char *a, size_t n, size_t es)
{
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid || j < hi) {
                int take_left = j >= hi || (i < mid && mem_compare(a + i * es, a + j * es, es) <= 0);
                const unsigned char *src = a + (take_left ? i++ : j++) * es;
                for (size_t b = 0; b < es; b++) scratch[k * es + b] = src[b];
                k++;
            }
        }
        for (size_t b = 0; b < n * es; b++) a[b] = scratch[b];
    }
}

enum pattern { sorted, reversed, all_equal, few_values, random_keys, organ_pipe, patterns };
static const char *const pattern_names[] = {"sorted",      "reversed",    "all equal",
                                            "few values",  "random",      "organ pipe"};

static void fill(unsigned char *base, size_t n, size_t es, enum pattern p)
{
    for (size_t i = 0; i < n; i++) {
        unsigned long k;
        switch (p) {
        case sorted: k = i * 3; break;
        case reversed: k = (n - i) * 3; break;
        case all_equal: k = 77; break;
        case few_values: k = next_random() % 6; break;
        case organ_pipe: k = i < n / 2 ? i : n - i; break;
        default: k = next_random(); break;
        }
        unsigned char *e = base + i * es;
        size_t kb = key_bytes(es);
        if (kb < 3) k &= (1ul << (8 * kb)) - 1;
        for (size_t b = 0; b < kb; b++) e[b] = (unsigned char)(k >> (8 * (kb - 1 - b)));
        for (size_t b = kb; b < es; b++) e[b] = (unsigned char)(i * 7 + b * 13 + (i >> 8));
    }
}

/* Sorts one array with qsort (use_r 0) or qsort_r (1) and checks it. */
static int sort_and_check(size_t n, size_t es, size_t offset, enum pattern p, int use_r)
{
    unsigned char *base = area + offset;
    fill(base, n, es, p);
    for (size_t b = 0; b < n * es; b++) original[b] = base[b];
    cmp_es = es;
    compares = 0;
    arg_ok = 1;
    if (use_r)
        qsort_r(base, n, es, cmp_key_r, &token);
    else
        qsort(base, n, es, cmp_key);

    int ok = arg_ok;
    for (size_t i = 1; i < n && ok; i++)
        if (key_of(base + (i - 1) * es, es) > key_of(base + i * es, es)) ok = 0;
    if (ok) {
        for (size_t b = 0; b < n * es; b++) {
            ref_a[b] = base[b];
            ref_b[b] = original[b];
        }
        reference_sort(ref_a, n, es);
        reference_sort(ref_b, n, es);
        ok = mem_compare(ref_a, ref_b, n * es) == 0;
    }
    if (!ok) {
        kt_fail_begin(__FILE__, __LINE__, use_r ? "qsort_r" : "qsort");
        kt_put(" n ");
        kt_put_uint(n);
        kt_put(" es ");
        kt_put_uint(es);
        kt_put(" offset ");
        kt_put_uint(offset);
        kt_put(" ");
        kt_put(pattern_names[p]);
        kt_put(arg_ok ? "" : " (wrong argument)");
        kt_fail_end();
    } else {
        kt_state.passed++;
    }
    return ok;
}

static const size_t counts[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 40, 41, 42, 100, 257};
static const size_t big_counts[] = {0, 1, 2, 7, 9, 41, 100};
static const size_t big_sizes[] = {17, 20, 24, 31, 32, 40, 64, 100, 255, 256, 257, 300};

static void sweep(int use_r)
{
    for (size_t es = 1; es <= 16; es++)
        for (size_t offset = 0; offset < 4; offset++)
            for (unsigned ci = 0; ci < KT_COUNT(counts); ci++)
                for (int p = 0; p < patterns; p++)
                    sort_and_check(counts[ci], es, offset, (enum pattern)p, use_r);
    for (unsigned si = 0; si < KT_COUNT(big_sizes); si++)
        for (size_t offset = 0; offset < 2; offset++)
            for (unsigned ci = 0; ci < KT_COUNT(big_counts); ci++)
                for (int p = 0; p < patterns; p++)
                    sort_and_check(big_counts[ci], big_sizes[si], offset, (enum pattern)p, use_r);
    /* Larger arrays. */
    for (int p = 0; p < patterns; p++) {
        sort_and_check(1000, 4, 0, (enum pattern)p, use_r);
        sort_and_check(1000, 3, 1, (enum pattern)p, use_r);
        sort_and_check(1000, 8, 0, (enum pattern)p, use_r);
        sort_and_check(500, 40, 0, (enum pattern)p, use_r);
        sort_and_check(300, 300, 0, (enum pattern)p, use_r);
    }
}

KT_TEST(qsort_every_size) { sweep(0); }
KT_TEST(qsort_r_every_size) { sweep(1); }

static int cmp_int_counted(const void *a, const void *b)
{
    compares++;
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}

static int cmp_int_counted_r(const void *a, const void *b, void *arg)
{
    if (arg != &token) arg_ok = 0;
    return cmp_int_counted(a, b);
}

KT_TEST(qsort_many_equal_keys)
{
    /* 300 values drawn from 0 to 5, in ints. */
    static int v[300];
    int count[6] = {0};
    for (int i = 0; i < 300; i++) {
        v[i] = (int)(next_random() % 6);
        count[v[i]]++;
    }
    qsort(v, 300, sizeof v[0], cmp_int_counted);
    int at = 0;
    for (int k = 0; k < 6; k++)
        for (int j = 0; j < count[k]; j++) KT_EQ_INT(v[at++], k);
}

/* An array already in order costs one partition without exchanges and the
   insertion sort that finishes it: a few comparisons per element. */
KT_TEST(qsort_sorted_input_is_cheap)
{
    static int v[1000];
    for (int i = 0; i < 1000; i++) v[i] = i;
    compares = 0;
    qsort(v, 1000, sizeof v[0], cmp_int_counted);
    KT_CHECK(compares < 3500); /* a recursive sort needs about 11,000 */
    for (int i = 0; i < 1000; i++) KT_EQ_INT(v[i], i);
}

/* Inputs that look ordered to the partition without being so must not
   send a large range to insertion sort: every shape of 16,001 distinct ints
   stays within 2 n log2 n comparisons and comes out as 0 ... n - 1. */
#define SHAPE_N 16001
static int shaped[SHAPE_N];

static void shuffle(int *v, int n)
{
    for (int i = n - 1; i > 0; i--) {
        int j = (int)(next_random() % (unsigned long)(i + 1));
        int t = v[i];
        v[i] = v[j];
        v[j] = t;
    }
}

/* Both halves shuffled, with the median between them; with depth > 1 each
   half is built the same way again. */
static void shuffled_halves(int *v, int n, int first, int depth)
{
    int half = n / 2;
    for (int i = 0; i < n; i++) v[i] = first + i;
    if (depth <= 1) {
        shuffle(v, half);
        shuffle(v + half + 1, n - half - 1);
        return;
    }
    shuffled_halves(v, half, first, depth - 1);
    shuffled_halves(v + half + 1, n - half - 1, first + half + 1, depth - 1);
}

enum shape {
    shape_halves,
    shape_halves_of_halves,
    shape_sorted,
    shape_reversed,
    shape_organ_pipe,
    shape_nearly_sorted,
    shape_random,
    shape_halves_sorted_but_swapped,
};

static void make_shape(int *v, int n, enum shape s)
{
    switch (s) {
    case shape_halves: shuffled_halves(v, n, 0, 1); break;
    case shape_halves_of_halves: shuffled_halves(v, n, 0, 4); break;
    case shape_sorted:
        for (int i = 0; i < n; i++) v[i] = i;
        break;
    case shape_reversed:
        for (int i = 0; i < n; i++) v[i] = n - 1 - i;
        break;
    case shape_organ_pipe: /* even values rising, then odd values falling */
        for (int i = 0, k = 0; i < n; i += 2) v[k++] = i;
        for (int i = (n - 1) | 1, k = (n + 1) / 2; k < n; i -= 2)
            if (i < n) v[k++] = i;
        break;
    case shape_nearly_sorted: /* one element in a hundred moved far */
        for (int i = 0; i < n; i++) v[i] = i;
        for (int k = 0; k < n / 100; k++) {
            int a = (int)(next_random() % (unsigned long)n), b = (int)(next_random() % (unsigned long)n);
            int t = v[a];
            v[a] = v[b];
            v[b] = t;
        }
        break;
    case shape_random:
        for (int i = 0; i < n; i++) v[i] = i;
        shuffle(v, n);
        break;
    case shape_halves_sorted_but_swapped: /* the upper half first */
        for (int i = 0; i < n; i++) v[i] = (i + n / 2) % n;
        break;
    }
}

KT_TEST(qsort_stays_n_log_n)
{
    static const enum shape shapes[] = {
        shape_halves,       shape_halves_of_halves, shape_sorted, shape_reversed,
        shape_organ_pipe,   shape_nearly_sorted,    shape_random, shape_halves_sorted_but_swapped,
    };
    const unsigned long bound = 2ul * SHAPE_N * 14; /* log2(16001) < 14 */
    KT_FOR_CASES(i, shapes) {
        make_shape(shaped, SHAPE_N, shapes[i]);
        compares = 0;
        qsort(shaped, SHAPE_N, sizeof shaped[0], cmp_int_counted);
        KT_CHECK(compares <= bound);
        int in_place = 1;
        for (int k = 0; k < SHAPE_N; k++)
            if (shaped[k] != k) in_place = 0;
        KT_CHECK(in_place);
    }
}

static int calls;
static int count_calls(const void *a, const void *b, void *arg)
{
    (void)a;
    (void)b;
    (void)arg;
    calls++;
    return 0;
}

KT_TEST(qsort_r_trivial_arrays)
{
    int one = 5;
    calls = 0;
    qsort_r(&one, 1, sizeof one, count_calls, &token);
    qsort_r(NULL, 0, sizeof one, count_calls, &token);
    qsort_r(&one, 5, 0, count_calls, &token);
    KT_EQ_INT(calls, 0);
    KT_EQ_INT(one, 5);
}

static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}

static int null_cmp_called;
static int cmp_never(const void *a, const void *b)
{
    (void)a;
    (void)b;
    null_cmp_called = 1;
    return 0;
}

/* Orders qsort_r is given, chosen through its argument, which also counts
   the calls. */
struct order {
    int kind;
    size_t es;
    unsigned long calls;
};

static int cmp_ordered(const void *a, const void *b, void *arg)
{
    struct order *o = (struct order *)arg;
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    o->calls++;
    switch (o->kind) {
    case 0: return mem_compare(x, y, o->es); /* every byte, rising */
    case 1: return mem_compare(y, x, o->es); /* every byte, falling */
    case 2: return (x[0] & 3) - (y[0] & 3);  /* four keys only */
    default: return (int)y[o->es - 1] - (int)x[o->es - 1]; /* the last byte, falling */
    }
}

/* Random arrays of random lengths, element sizes (words, word multiples
   and odd sizes), alignments and value ranges, in each of the orders: each
   must come out in order and hold the elements it was given. */
KT_TEST(qsort_r_random_arrays)
{
    static const size_t sizes[] = {1, 2, 3, 4, 5, 7, 8, 12, 16, 24, 40, 64, 100, 260};
    for (int round = 0; round < 400; round++) {
        struct order o = {round % 4, sizes[next_random() % KT_COUNT(sizes)], 0};
        size_t limit = MAX_N * MAX_ES / o.es < MAX_N ? MAX_N * MAX_ES / o.es : MAX_N;
        size_t n = next_random() % 4 == 0 ? next_random() % 8 : next_random() % (limit + 1);
        size_t offset = next_random() % 4;
        unsigned int range = next_random() % 2 ? 256 : 1 + next_random() % 4;
        unsigned char *base = area + offset;
        for (size_t b = 0; b < n * o.es; b++)
            original[b] = base[b] = (unsigned char)(next_random() % range);
        qsort_r(base, n, o.es, cmp_ordered, &o);
        int ok = 1;
        struct order quiet = o;
        for (size_t i = 1; i < n && ok; i++)
            if (cmp_ordered(base + (i - 1) * o.es, base + i * o.es, &quiet) > 0) ok = 0;
        if (ok) {
            for (size_t b = 0; b < n * o.es; b++) {
                ref_a[b] = base[b];
                ref_b[b] = original[b];
            }
            reference_sort(ref_a, n, o.es);
            reference_sort(ref_b, n, o.es);
            ok = mem_compare(ref_a, ref_b, n * o.es) == 0;
        }
        if (ok) {
            kt_state.passed++;
            continue;
        }
        kt_fail_begin(__FILE__, __LINE__, "qsort_r");
        kt_put(" n ");
        kt_put_uint(n);
        kt_put(" es ");
        kt_put_uint(o.es);
        kt_put(" offset ");
        kt_put_uint(offset);
        kt_put(" order ");
        kt_put_int(o.kind);
        kt_fail_end();
    }
}

/* Smoothsort finishes input already in order in linear time: about two
   comparisons per element, for elements moved by words and by bytes. */
KT_TEST(qsort_r_sorted_input_is_linear)
{
    static int v[100000];
    for (int i = 0; i < 100000; i++) v[i] = i;
    static const size_t counts[] = {1000, 10000, 100000};
    KT_FOR_CASES(i, counts) {
        compares = 0;
        qsort_r(v, counts[i], sizeof v[0], cmp_int_counted_r, &token);
        KT_CHECK(compares <= 3 * counts[i]); /* n log2 n would be 17 times more */
        int in_place = 1;
        for (int k = 0; k < 100000; k++)
            if (v[k] != k) in_place = 0;
        KT_CHECK(in_place);
    }
    /* Three-byte elements on an odd address, rising. */
    unsigned char *base = area + 1;
    for (size_t k = 0; k < 20000; k++) {
        base[3 * k] = (unsigned char)(k >> 16);
        base[3 * k + 1] = (unsigned char)(k >> 8);
        base[3 * k + 2] = (unsigned char)k;
    }
    struct order o = {0, 3, 0};
    qsort_r(base, 20000, 3, cmp_ordered, &o);
    KT_CHECK(o.calls <= 3 * 20000);
    int in_place = 1;
    for (size_t k = 0; k < 20000; k++)
        if (base[3 * k] != (unsigned char)(k >> 16) || base[3 * k + 1] != (unsigned char)(k >> 8) ||
            base[3 * k + 2] != (unsigned char)k)
            in_place = 0;
    KT_CHECK(in_place);
}

KT_TEST(bsearch_finds_and_misses)
{
    static int v[101];
    for (int i = 0; i < 101; i++) v[i] = 2 * i;
    for (size_t n = 1; n <= 101; n++) {
        kt_state.row = (long)n;
        for (int key = -1; key <= 2 * (int)n; key++) {
            int *hit = (int *)bsearch(&key, v, n, sizeof v[0], cmp_int);
            if (key >= 0 && key % 2 == 0 && key < 2 * (int)n)
                KT_EQ_PTR(hit, &v[key / 2]);
            else
                KT_EQ_PTR(hit, NULL);
        }
    }
    kt_state.row = -1;

    /* Several equal elements: one of them. */
    static const int dup[] = {1, 3, 3, 3, 3, 3, 3, 9};
    int three = 3;
    const int *hit = (const int *)bsearch(&three, dup, 8, sizeof dup[0], cmp_int);
    KT_CHECK(hit != NULL && *hit == 3);

    /* 12-byte elements keyed on their first int. */
    static struct {
        int key;
        int a, b;
    } recs[50];
    for (int i = 0; i < 50; i++) {
        recs[i].key = i * 10;
        recs[i].a = i;
        recs[i].b = -i;
    }
    int k = 370;
    KT_EQ_PTR(bsearch(&k, recs, 50, sizeof recs[0], cmp_int), &recs[37]);
}

KT_TEST(bsearch_arguments)
{
    int v[3] = {1, 2, 3}, key = 2;
    /* Nothing to search: null at once, errno untouched. */
    errno = 0;
    KT_EQ_PTR(bsearch(NULL, v, 0, sizeof v[0], cmp_never), NULL);
    KT_EQ_PTR(bsearch(&key, v, 3, 0, cmp_never), NULL);
    KT_EQ_PTR(bsearch(NULL, NULL, 0, 0, NULL), NULL);
    KT_EQ_INT(errno, 0);
    KT_EQ_INT(null_cmp_called, 0);
    /* Null pointers with something to search: EFAULT. */
    KT_EQ_PTR(bsearch(&key, v, 3, sizeof v[0], NULL), NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(bsearch(NULL, v, 3, sizeof v[0], cmp_int), NULL);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(bsearch(&key, NULL, 3, sizeof v[0], cmp_int), NULL);
    KT_EQ_INT(errno, EFAULT);
}

KT_MAIN(qsort_every_size, qsort_r_every_size, qsort_many_equal_keys, qsort_sorted_input_is_cheap,
        qsort_stays_n_log_n, qsort_r_random_arrays, qsort_r_sorted_input_is_linear,
        qsort_r_trivial_arrays, bsearch_finds_and_misses, bsearch_arguments)
