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

/* Sizes and offsets reach the calls through volatile variables, so the
   compiler neither specialises nor expands the calls. */
static volatile size_t size_knob;
static volatile int offset_a_knob, offset_b_knob;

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

FAMILY(memcpy, NOTHING, NOTHING, memcpy(b, a, n); BENCH_KEEP(b))
FAMILY(memmove, NOTHING, NOTHING, memmove(b, a, n); BENCH_KEEP(b))
FAMILY(bcopy, NOTHING, NOTHING, bcopy(a, b, n); BENCH_KEEP(b))
FAMILY(memset, NOTHING, NOTHING, memset(b, 'x', n); BENCH_KEEP(b))
FAMILY(bzero, NOTHING, RESTORE_B_ALL, bzero(b, n); BENCH_KEEP(b))
FAMILY(memcmp, NOTHING, NOTHING, BENCH_KEEP(memcmp(a, b, n)))
FAMILY(bcmp, NOTHING, NOTHING, BENCH_KEEP(bcmp(a, b, n)))
FAMILY(memchr, NOTHING, NOTHING, BENCH_KEEP(memchr(a, 'q', n)))
FAMILY(strlen, NUL_A, RESTORE, BENCH_KEEP(strlen((char *)a)))
FAMILY(strcmp, NUL_BOTH, RESTORE, BENCH_KEEP(strcmp((char *)a, (char *)b)))
FAMILY(strcpy, NUL_A, RESTORE, strcpy((char *)b, (char *)a); BENCH_KEEP(b))
FAMILY(strchr, NUL_A, RESTORE, BENCH_KEEP(strchr((char *)a, 'q')))
FAMILY(index, NUL_A, RESTORE, BENCH_KEEP(index((char *)a, 'q')))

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
