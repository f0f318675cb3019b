/* The memory and string primitives at 8, 64, 1024 and 65536 bytes, with
 * both operands aligned ("_a": 64-byte aligned) and misaligned ("_u": the
 * first operand 1 byte and the second 3 bytes past a boundary). The calls go
 * through the main interface, so on the 4xx and AltiVec processors they
 * reach the variants where those exist; bcmp, index and bcopy/bzero time
 * the generic memcmp, strchr, memmove and memset of the library on every
 * processor (bcopy and bzero are variants on AltiVec).
 *
 * The strings are all 'x' up to their NUL at the given size; strchr and
 * memchr look for a byte that is absent, so they scan the whole size;
 * memcmp, bcmp and strcmp compare equal blocks to the end. */
#include <string.h>
#include <strings.h>

#include "bench.h"

#define LARGEST 65536
static unsigned char area_a[LARGEST + 128] __attribute__((aligned(64)));
static unsigned char area_b[LARGEST + 128] __attribute__((aligned(64)));
static int prepared;

static void prepare(void)
{
    if (prepared) return;
    for (unsigned long i = 0; i < sizeof area_a; i++) {
        area_a[i] = 'x';
        area_b[i] = 'x';
    }
    prepared = 1;
}

/* Sizes and offsets reach the calls through volatile variables, and the
   functions are called through volatile pointers: the compiler can neither
   specialise the calls nor expand them inline (or turn a memmove between
   two distinct arrays into a memcpy), so every call reaches the library. */
static volatile size_t size_knob;
static volatile int offset_a_knob, offset_b_knob;

static void *(*volatile memcpy_fn)(void *, const void *, size_t) = memcpy;
static void *(*volatile memmove_fn)(void *, const void *, size_t) = memmove;
static void (*volatile bcopy_fn)(const void *, void *, size_t) = bcopy;
static void *(*volatile memset_fn)(void *, int, size_t) = memset;
static void (*volatile bzero_fn)(void *, size_t) = bzero;
static int (*volatile memcmp_fn)(const void *, const void *, size_t) = memcmp;
static int (*volatile bcmp_fn)(const void *, const void *, size_t) = bcmp;
static void *(*volatile memchr_fn)(const void *, int, size_t) = memchr;
static size_t (*volatile strlen_fn)(const char *) = strlen;
static int (*volatile strcmp_fn)(const char *, const char *) = strcmp;
static char *(*volatile strcpy_fn)(char *, const char *) = strcpy;
static char *(*volatile strchr_fn)(const char *, int) = strchr;
static char *(*volatile index_fn)(const char *, int) = index;

#define DEFINE_CASE(name, size, off_a, off_b, setup, teardown, ...)                        \
    static void name(uint32_t calls)                                                      \
    {                                                                                     \
        prepare();                                                                        \
        size_knob = (size);                                                               \
        offset_a_knob = (off_a);                                                          \
        offset_b_knob = (off_b);                                                          \
        size_t n = size_knob;                                                             \
        unsigned char *a = area_a + offset_a_knob, *b = area_b + offset_b_knob;           \
        (void)a;                                                                          \
        (void)b;                                                                          \
        setup;                                                                            \
        for (uint32_t i = 0; i < calls; i++) {                                            \
            __VA_ARGS__;                                                                  \
        }                                                                                 \
        teardown;                                                                         \
    }

#define NUL_BOTH (a[n] = 0, b[n] = 0)
#define NUL_A (a[n] = 0)
#define RESTORE (a[n] = 'x', b[n] = 'x')
#define RESTORE_B_ALL                                                                     \
    for (unsigned long k = 0; k < sizeof area_b; k++) area_b[k] = 'x'
#define NOTHING ((void)0)

/* One family: the call at each size, aligned and misaligned. */
#define FAMILY(fn, setup, teardown, ...)                                                   \
    DEFINE_CASE(fn##_8_a, 8, 0, 0, setup, teardown, __VA_ARGS__)                                 \
    DEFINE_CASE(fn##_8_u, 8, 1, 3, setup, teardown, __VA_ARGS__)                                 \
    DEFINE_CASE(fn##_64_a, 64, 0, 0, setup, teardown, __VA_ARGS__)                               \
    DEFINE_CASE(fn##_64_u, 64, 1, 3, setup, teardown, __VA_ARGS__)                               \
    DEFINE_CASE(fn##_1k_a, 1024, 0, 0, setup, teardown, __VA_ARGS__)                             \
    DEFINE_CASE(fn##_1k_u, 1024, 1, 3, setup, teardown, __VA_ARGS__)                             \
    DEFINE_CASE(fn##_64k_a, LARGEST, 0, 0, setup, teardown, __VA_ARGS__)                         \
    DEFINE_CASE(fn##_64k_u, LARGEST, 1, 3, setup, teardown, __VA_ARGS__)

FAMILY(memcpy, NOTHING, NOTHING, memcpy_fn(b, a, n); BENCH_KEEP(b))
FAMILY(memmove, NOTHING, NOTHING, memmove_fn(b, a, n); BENCH_KEEP(b))
FAMILY(bcopy, NOTHING, NOTHING, bcopy_fn(a, b, n); BENCH_KEEP(b))
FAMILY(memset, NOTHING, NOTHING, memset_fn(b, 'x', n); BENCH_KEEP(b))
FAMILY(bzero, NOTHING, RESTORE_B_ALL, bzero_fn(b, n); BENCH_KEEP(b))
FAMILY(memcmp, NOTHING, NOTHING, BENCH_KEEP(memcmp_fn(a, b, n)))
FAMILY(bcmp, NOTHING, NOTHING, BENCH_KEEP(bcmp_fn(a, b, n)))
FAMILY(memchr, NOTHING, NOTHING, BENCH_KEEP(memchr_fn(a, 'q', n)))
FAMILY(strlen, NUL_A, RESTORE, BENCH_KEEP(strlen_fn((char *)a)))
FAMILY(strcmp, NUL_BOTH, RESTORE, BENCH_KEEP(strcmp_fn((char *)a, (char *)b)))
FAMILY(strcpy, NUL_A, RESTORE, strcpy_fn((char *)b, (char *)a); BENCH_KEEP(b))
FAMILY(strchr, NUL_A, RESTORE, BENCH_KEEP(strchr_fn((char *)a, 'q')))
FAMILY(index, NUL_A, RESTORE, BENCH_KEEP(index_fn((char *)a, 'q')))

#define ROWS(fn)                                                                          \
    {#fn "_8_a", fn##_8_a, 1, 0}, {#fn "_8_u", fn##_8_u, 1, 0},                          \
        {#fn "_64_a", fn##_64_a, 1, 0}, {#fn "_64_u", fn##_64_u, 1, 0},                  \
        {#fn "_1k_a", fn##_1k_a, 1, 0}, {#fn "_1k_u", fn##_1k_u, 1, 0},                  \
        {#fn "_64k_a", fn##_64k_a, 1, 0}, {#fn "_64k_u", fn##_64k_u, 1, 0}

static const struct bench_case cases[] = {
    ROWS(memcpy), ROWS(memmove), ROWS(bcopy), ROWS(memset), ROWS(bzero),
    ROWS(memcmp), ROWS(bcmp),    ROWS(memchr), ROWS(strlen), ROWS(strcmp),
    ROWS(strcpy), ROWS(strchr),  ROWS(index),
};
BENCH_MAIN(cases)
