/* A long random mix of allocations under one allocator kind (the run's
 * KELTO_MEMORY_ALLOCATOR): malloc, calloc, memalign, aligned_alloc,
 * posix_memalign, realloc chains that grow and shrink, and frees in random,
 * oldest-first and newest-first order. Every live block carries a pattern
 * of its own; a block that loses bytes, or two live blocks that share
 * memory, show up as a pattern that no longer matches. Sizes cross the
 * kinds' limits (the block_fast block, the block kind's block), and the
 * blocks still live at the end are left for the allocator's destructor:
 * the run's memory check at close fails on anything it does not return.
 * Under the block kind the chunks of its block are walked as well. */
#include <errno.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

#define SLOTS 384
#define ROUNDS 5000

struct slot {
    unsigned char *p;
    uint32_t size;
    uint32_t seed;
    uint32_t alignment; /* what the block was asked to honour; 0 after realloc */
};

static struct slot slots[SLOTS];
static uint32_t order[SLOTS]; /* birth number of each slot, for the order of frees */
static uint32_t births;
static uint32_t rng;
static int errors;

static uint32_t next_random(void)
{
    rng = rng * 1664525u + 1013904223u;
    return rng >> 8;
}

/* The first fault of a run is reported with its slot and two values;
   later ones are only counted (one fault tends to cause many). */
static void note(const char *what, uint32_t slot, uint32_t a, uint32_t b)
{
    if (errors++ == 0) {
        kt_fail_begin(__FILE__, __LINE__, what);
        kt_put(" slot ");
        kt_put_uint(slot);
        kt_put(" ");
        kt_put_hex(a);
        kt_put(" ");
        kt_put_hex(b);
        kt_fail_end();
    }
}

static unsigned char pattern(uint32_t seed, uint32_t i)
{
    return (unsigned char)(((seed + i) * 2654435761u) >> 24);
}

/* The bytes a block of this size carries a pattern in: all of a small
   block; the first and last 4 KiB and every 509th byte between of a large
   one, which bounds the time the big blocks take. */
static uint32_t next_position(uint32_t size, uint32_t i)
{
    if (size <= 8192 || i < 4096 || i + 4096 >= size) return i + 1;
    uint32_t next = i + 509;
    return next + 4096 < size ? next : size - 4096;
}

static void fill(unsigned char *p, uint32_t size, uint32_t seed)
{
    for (uint32_t i = 0; i < size; i = next_position(size, i)) p[i] = pattern(seed, i);
}

/* Checks the pattern of a block filled for `size`, below `limit`. */
static int holds(const unsigned char *p, uint32_t size, uint32_t limit, uint32_t seed)
{
    for (uint32_t i = 0; i < size && i < limit; i = next_position(size, i))
        if (p[i] != pattern(seed, i)) return 0;
    return 1;
}

static uint32_t random_size(void)
{
    uint32_t r = next_random() % 1000;
    if (r < 600) return next_random() % 65;
    if (r < 850) return 65 + next_random() % 960;
    if (r < 970) return 1025 + next_random() % 19000;
    if (r < 997) return 20001 + next_random() % 280000;
    /* Around the block_fast kind's 2 MiB block and beyond it. */
    return 0x1FFF00 + next_random() % 0x100000;
}

static void check_slot(uint32_t s, const char *when)
{
    struct slot *b = &slots[s];
    if (!holds(b->p, b->size, b->size, b->seed)) note(when, s, (uint32_t)(uintptr_t)b->p, b->size);
}

static void take(uint32_t s, unsigned char *p, uint32_t size, uint32_t alignment)
{
    if (!p) {
        note("allocation failed", s, size, alignment);
        return;
    }
    uint32_t need = alignment < 16 ? 16 : alignment;
    if ((uintptr_t)p & (need - 1)) note("misaligned", s, (uint32_t)(uintptr_t)p, need);
    slots[s].p = p;
    slots[s].size = size;
    slots[s].seed = next_random();
    slots[s].alignment = alignment;
    order[s] = ++births;
    fill(p, size, slots[s].seed);
}

static void new_block(uint32_t s)
{
    uint32_t size = random_size();
    uint32_t how = next_random() % 10;
    if (how < 6) {
        take(s, malloc(size), size, 16);
    } else if (how < 8) {
        /* calloc as count x size; its bytes must all read 0. */
        uint32_t count = 1 + next_random() % 8;
        uint32_t each = size / count;
        unsigned char *p = calloc(count, each);
        if (p)
            for (uint32_t i = 0; i < count * each; i = next_position(count * each, i))
                if (p[i] != 0) {
                    note("calloc byte not 0", s, i, count * each);
                    break;
                }
        take(s, p, count * each, 16);
    } else {
        uint32_t alignment = 1u << (4 + next_random() % 9); /* 16 to 4096 */
        uint32_t way = next_random() % 3;
        if (way == 0) {
            take(s, memalign(alignment, size), size, alignment);
        } else if (way == 1) {
            take(s, aligned_alloc(alignment, size), size, alignment);
        } else {
            void *p = NULL;
            int rc = posix_memalign(&p, alignment, size);
            if (rc != 0) note("posix_memalign", s, (uint32_t)rc, size);
            take(s, rc == 0 ? p : NULL, size, alignment);
        }
    }
}

/* realloc to a new size, grown or shrunk: the common prefix stays. */
static void resize(uint32_t s, uint32_t size)
{
    struct slot *b = &slots[s];
    check_slot(s, "before realloc");
    unsigned char *q = realloc(b->p, size);
    if (!q) {
        note("realloc failed", s, b->size, size);
        return;
    }
    if ((uintptr_t)q & 15) note("realloc misaligned", s, (uint32_t)(uintptr_t)q, 16);
    if (!holds(q, b->size, size, b->seed)) note("realloc lost bytes", s, b->size, size);
    b->p = q;
    b->size = size;
    b->seed = next_random();
    b->alignment = 16;
    fill(q, size, b->seed);
}

static void release(uint32_t s)
{
    check_slot(s, "before free");
    free(slots[s].p);
    slots[s].p = NULL;
}

/* The live slot to free: any, the oldest or the newest. */
enum policy { ANY, OLDEST, NEWEST };
static uint32_t victim(enum policy policy)
{
    uint32_t best = SLOTS;
    uint32_t s = next_random() % SLOTS;
    for (uint32_t tries = 0; tries < SLOTS; tries++, s = (s + 1) % SLOTS) {
        if (!slots[s].p) continue;
        if (policy == ANY) return s;
        if (best == SLOTS || (policy == OLDEST ? order[s] < order[best] : order[s] > order[best]))
            best = s;
    }
    return best;
}

static int block_kind; /* the run's kind is the block kind (argument "block") */

static uint32_t word_at(uintptr_t address) { return *(const uint32_t *)address; }

/* The block kind's own layout: chunks back to back over the 8 MiB block,
   each header's first word the length of the chunk before it, its second
   the last (bit 31) and used (bit 30) bits and the length. Walks the whole
   block of a small live block: the lengths, multiples of 16, must add up
   to the block's 0x7FFFF0 bytes and end at the one chunk marked last, each
   chunk must record the length of the one before it, and no two free
   chunks may lie side by side (a free joins its free neighbours). */
static void check_block_chunks(const char *when)
{
    uint32_t s = 0;
    while (s < SLOTS && !(slots[s].p && slots[s].size < 0x10000)) s++;
    if (s == SLOTS) return;
    uintptr_t c = word_at((uintptr_t)slots[s].p - 4);
    for (uint32_t steps = 0; word_at(c) != 0; steps++) {
        if (steps > 0x80000) {
            note("no first chunk", s, (uint32_t)c, 0);
            return;
        }
        c -= word_at(c);
    }
    uint32_t total = 0, before = 0;
    int before_free = 0;
    for (;;) {
        uint32_t bits = word_at(c + 4), len = bits & 0x1FFFFFFFu;
        int is_free = !(bits & 0x40000000u);
        if (word_at(c) != before) note(when, s, (uint32_t)c, word_at(c));
        if (len == 0 || (len & 15) || total + len > 0x7FFFF0u) {
            note("chunk length", s, (uint32_t)c, bits);
            return;
        }
        if (is_free && before_free) note("free neighbours", s, (uint32_t)c, bits);
        total += len;
        if (bits & 0x80000000u) break;
        before = len;
        before_free = is_free;
        c += len;
    }
    if (total != 0x7FFFF0u) note("block lengths", s, total, 0x7FFFF0u);
}

static void check_all(const char *when)
{
    for (uint32_t s = 0; s < SLOTS; s++)
        if (slots[s].p) check_slot(s, when);
    if (block_kind) check_block_chunks(when);
}

static void run(uint32_t seed, enum policy policy)
{
    rng = seed;
    errors = 0;
    births = 0;
    memset(slots, 0, sizeof slots);
    /* One block beyond the block kind's 8 MiB block, live through the run. */
    uint32_t big = 0x800000 + 0x1234;
    take(0, malloc(big), big, 16);

    for (uint32_t round = 0; round < ROUNDS; round++) {
        uint32_t op = next_random() % 16;
        uint32_t s = next_random() % SLOTS;
        if (op < 7) {
            if (slots[s].p) release(s);
            new_block(s);
        } else if (op < 10) {
            if (!slots[s].p) continue;
            uint32_t size = slots[s].size;
            uint32_t r = next_random() % 4;
            if (r == 0) size = size / 2 + 1;        /* shrink */
            else if (r == 1) size = random_size();  /* anything */
            else size += 1 + next_random() % 300;   /* grow */
            resize(s, size);
        } else if (op < 11) {
            /* A realloc chain: one block grown step by step, as a buffer
               that collects input is, then shrunk back once. */
            if (!slots[s].p) {
                uint32_t n = 1 + next_random() % 40;
                take(s, realloc(NULL, n), n, 16);
            }
            if (!slots[s].p) continue;
            for (int k = 0; k < 12; k++) resize(s, slots[s].size + 16 + next_random() % 200);
            resize(s, slots[s].size / 3 + 1);
        } else {
            uint32_t v = victim(policy);
            if (v < SLOTS) release(v);
        }
        if (round % 250 == 249) check_all("periodic check");
    }
    check_all("final check");
    /* Half of what is live goes now, oldest or newest first as the run
       freed; the rest is left for the destructor at close. */
    for (uint32_t k = 0; k < SLOTS / 2; k++) {
        uint32_t v = victim(policy);
        if (v < SLOTS) release(v);
    }
    check_all("after the frees");
}

#define REPORT() KT_EQ_INT(errors, 0)

KT_TEST(random_order_of_frees)
{
    run(1, ANY);
    REPORT();
}

KT_TEST(oldest_freed_first)
{
    run(2, OLDEST);
    REPORT();
}

KT_TEST(newest_freed_first)
{
    run(3, NEWEST);
    REPORT();
}

int main(int argc, char **argv)
{
    block_kind = argc > 1 && kt_streq(argv[1], "block");
    static const kt_fn tests[] = {random_order_of_frees, oldest_freed_first, newest_freed_first};
    return kt_run(tests, KT_COUNT(tests),
                  "random_order_of_frees, oldest_freed_first, newest_freed_first");
}
