/* Allocation: churn of mixed small sizes, a producer/consumer queue of
 * messages, a buffer grown by realloc, and calloc of large blocks. The
 * kelto build runs once per allocator kind (malloc.runs). */
#include <stdlib.h>
#include <string.h>

#include "bench.h"

static uint32_t rng = 1;
static uint32_t next_random(void)
{
    rng = rng * 1664525u + 1013904223u;
    return rng >> 8;
}

/* Mostly small sizes with a tail of medium ones, as typical C code asks. */
static uint32_t small_size(void)
{
    static const uint16_t sizes[16] = {8, 12, 16, 16, 24, 24, 32, 32, 40, 48, 64, 80, 96, 128, 200, 256};
    uint32_t r = next_random();
    return sizes[r & 15] + ((r >> 4) & 7);
}

#define SLOTS 256
static void *slots[SLOTS];

static void free_slots(void)
{
    for (int i = 0; i < SLOTS; i++) {
        free(slots[i]);
        slots[i] = NULL;
    }
}

/* One operation: free a random slot's block and allocate a new one there. */
static void churn_small(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) {
        uint32_t s = next_random() % SLOTS;
        free(slots[s]);
        char *p = malloc(small_size());
        p[0] = (char)i;
        slots[s] = p;
        BENCH_KEEP(p);
    }
    free_slots();
}

/* A queue of messages: the producer allocates a batch, the consumer frees
   the oldest batch, so blocks die in the order they were born, one batch
   behind. One operation is one message made and one freed. */
#define QUEUE 512
#define BATCH 32
static void *queue[QUEUE];
static void producer_consumer(uint32_t calls)
{
    uint32_t head = 0, tail = 0;
    for (uint32_t i = 0; i < calls; i++) {
        for (int b = 0; b < BATCH; b++) {
            char *m = malloc(16 + (next_random() & 511));
            m[0] = (char)b;
            queue[head++ % QUEUE] = m;
            BENCH_KEEP(m);
        }
        if (head - tail > QUEUE / 2)
            for (int b = 0; b < BATCH; b++) free(queue[tail++ % QUEUE]);
    }
    while (tail != head) free(queue[tail++ % QUEUE]);
}

/* A buffer grown 64 bytes at a time to 16 KiB, written as it grows. One
   operation is one realloc. */
#define GROW_STEP 64
#define GROW_LIMIT 16384
static void realloc_growth(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) {
        char *buf = NULL;
        for (uint32_t n = GROW_STEP; n <= GROW_LIMIT; n += GROW_STEP) {
            buf = realloc(buf, n);
            buf[n - 1] = (char)n;
            BENCH_KEEP(buf);
        }
        free(buf);
    }
}

static void calloc_large(uint32_t calls, uint32_t size)
{
    for (uint32_t i = 0; i < calls; i++) {
        char *p = calloc(1, size);
        p[size / 2] = 1;
        BENCH_KEEP(p);
        free(p);
    }
}
static void calloc_256k(uint32_t calls) { calloc_large(calls, 256 * 1024); }
static void calloc_1m(uint32_t calls) { calloc_large(calls, 1024 * 1024); }

/* The caps bound what an allocator that never reuses memory keeps: each
   case calls its function about five times its final count in all, which
   the caps hold to some 80 MiB per case. */
static const struct bench_case cases[] = {
    {"malloc_free_small", churn_small, 1, 1u << 17},
    {"producer_consumer", producer_consumer, BATCH, 1u << 10},
    {"realloc_growth_16k", realloc_growth, GROW_LIMIT / GROW_STEP, 1u << 2},
    {"calloc_256k", calloc_256k, 1, 1u << 6},
    {"calloc_1m", calloc_1m, 1, 1u << 4},
};

BENCH_MAIN(cases)
