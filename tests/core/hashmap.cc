// The shared hash map, compiled into the test itself: bucket counts and
// marks, growth and shrinking, replacement, deletion with backward shift,
// iteration and scanning.
#include "../../ground/hashmap.cc"

#include "kelto_test.h"

extern "C" ExecIFace *__sdk_IExec;
// Null until setup() copies __sdk_IExec into it, so each test that makes a map calls setup()
// first.
ExecIFace *IExec;

namespace {

struct item {
    uint32 key;
    uint32 value;
};

// Hashes the four bytes of the key alone, so items with equal keys hash alike whatever their
// values. That lets a probe carry any value.
uint64 item_hash(const void *element, uint64 seed_a, uint64)
{
    const item *it = static_cast<const item *>(element);
    return __hashmap_xxhash64(&it->key, 4, seed_a);
}

// Zero exactly when the keys are equal. The sign is no ordering, since the unsigned difference
// wraps: 0 against 0xFFFFFFFF gives 1.
int32 item_compare(const void *a, const void *b, void *)
{
    return static_cast<int32>(static_cast<const item *>(a)->key - static_cast<const item *>(b)->key);
}

// The caller owns the map and releases it with __hashmap_free.
hashmap *fresh(uint32 capacity)
{
    return __hashmap_new(sizeof(item), capacity, 0, 0, item_hash, item_compare, nullptr, nullptr);
}

void setup()
{
    IExec = __sdk_IExec;
}

} // namespace

KT_TEST(creation_sizes)
{
    setup();
    // Buckets are the capacity rounded up to a power of two, at least 16. The marks are 60% and
    // 10% of that, rounded down: for 17, 32 buckets give 19 (19.2) and 3 (3.2).
    static const struct {
        uint32 capacity, buckets, grow, shrink;
    } rows[] = {{0, 16, 9, 1}, {10, 16, 9, 1}, {16, 16, 9, 1}, {17, 32, 19, 3}, {100, 128, 76, 12}};
    KT_FOR_CASES(i, rows)
    {
        hashmap *m = fresh(rows[i].capacity);
        KT_CHECK(m != nullptr);
        if (!m) continue;
        KT_EQ_UINT(m->bucket_count, rows[i].buckets);
        KT_EQ_UINT(m->grow_mark, rows[i].grow);
        KT_EQ_UINT(m->shrink_mark, rows[i].shrink);
        KT_EQ_UINT(m->bucket_size, 16u);
        __hashmap_free(m);
    }
}

KT_TEST(grow_replace_delete_shrink)
{
    setup();
    hashmap *m = fresh(0);
    for (uint32 k = 0; k < 9; k++) {
        item it = {k, k * 10};
        KT_CHECK(__hashmap_set(m, &it) == nullptr);
    }
    // The mark is compared before an insert: the ninth item found a count of 8, so nothing has
    // doubled yet.
    KT_EQ_UINT(m->bucket_count, 16u);
    item tenth = {9, 90};
    __hashmap_set(m, &tenth); // count 9 = grow mark: doubles first
    KT_EQ_UINT(m->bucket_count, 32u);
    KT_EQ_UINT(__hashmap_count(m), 10u);

    item again = {4, 444};
    item *old = static_cast<item *>(__hashmap_set(m, &again));
    KT_CHECK(old != nullptr);
    if (old) KT_EQ_UINT(old->value, 40u);
    KT_EQ_UINT(__hashmap_count(m), 10u);
    item key = {4, 0};
    item *got = static_cast<item *>(__hashmap_get(m, &key));
    KT_CHECK(got && got->value == 444);

    // delete down: shrinks back to 16 when the count falls to 3 (0.1 of 32)
    for (uint32 k = 0; k < 7; k++) {
        item d = {k, 0};
        KT_CHECK(__hashmap_delete(m, &d) != nullptr);
        // Deletion moves later items back, so every remaining key is looked up after each one; a
        // wrong move would hide a key behind a gap.
        for (uint32 r = k + 1; r < 10; r++) {
            item probe = {r, 0};
            KT_CHECK(__hashmap_get(m, &probe) != nullptr); // chains unbroken
        }
    }
    KT_EQ_UINT(__hashmap_count(m), 3u);
    KT_EQ_UINT(m->bucket_count, 16u);
    item missing = {1000, 0};
    KT_CHECK(__hashmap_delete(m, &missing) == nullptr);
    __hashmap_free(m);
}

KT_TEST(many_keys_iterate_scan)
{
    setup();
    hashmap *m = fresh(0);
    const uint32 n = 2000;
    for (uint32 k = 0; k < n; k++) {
        // The largest key, 1999 * 7919 = 15830081, fits in 32 bits, so no two keys coincide.
        item it = {k * 7919u, k};
        __hashmap_set(m, &it);
    }
    KT_EQ_UINT(__hashmap_count(m), n);
    static uint8 seen[2000];
    uint32 position = 0, visits = 0;
    void *element;
    while (__hashmap_iter(m, &position, &element)) {
        item *it = static_cast<item *>(element);
        if (it->value < n) seen[it->value]++;
        visits++;
    }
    KT_EQ_UINT(visits, n);
    uint32 once = 0;
    // The visit total alone would miss one item seen twice while another was skipped.
    for (uint32 k = 0; k < n; k++) once += seen[k] == 1;
    KT_EQ_UINT(once, n);

    struct counter {
        uint32 calls;
    } c = {0};
    bool all = __hashmap_scan(
        m,
        [](const void *, void *data) {
            counter *cc = static_cast<counter *>(data);
            // False on the fifth call, which ends the scan early and makes it return false.
            return ++cc->calls < 5;
        },
        &c);
    KT_CHECK(!all);
    KT_EQ_UINT(c.calls, 5u);
    __hashmap_free(m);
}

KT_TEST(xxhash64_known_values)
{
    // Published test vectors of XXH64 with seed 0.
    KT_EQ_HEX(__hashmap_xxhash64("", 0, 0), 0xEF46DB3751D8E999ull);
    // These inputs are under 32 bytes, so they exercise only XXH64's short-input path.
    KT_EQ_HEX(__hashmap_xxhash64("a", 1, 0), 0xD24EC4F1A98C6E5Bull);
    KT_EQ_HEX(__hashmap_xxhash64("abc", 3, 0), 0x44BC2CF5AD770999ull);
}

KT_MAIN(creation_sizes, grow_replace_delete_shrink, many_keys_iterate_scan, xxhash64_known_values)
