// The shared hash map: open addressing with Robin Hood probing, kept in exec
// shared memory so that every program can use the maps of the system-wide
// resource. Elements are fixed-size records copied into the buckets. No lock:
// callers serialise access.
#include "ground.h"

namespace {

// Bucket layout: bytes 0-5 the 48-bit hash (big-endian), bytes 6-7 the
// distance from the home bucket plus one (0 = empty), then the element.
constexpr uint32 bucket_header = 8;
constexpr uint64 hash_mask = 0xFFFFFFFFFFFFull;

uint8 *bucket_at(const hashmap *map, uint32 index, uint8 *buckets = nullptr)
{
    return (buckets ? buckets : map->buckets) + index * map->bucket_size;
}

uint16 distance_of(const uint8 *bucket)
{
    return static_cast<uint16>(bucket[6] << 8 | bucket[7]);
}

void set_distance(uint8 *bucket, uint16 d)
{
    bucket[6] = static_cast<uint8>(d >> 8);
    bucket[7] = static_cast<uint8>(d);
}

uint64 hash_of(const uint8 *bucket)
{
    uint64 h = 0;
    for (int i = 0; i < 6; i++) h = h << 8 | bucket[i];
    return h;
}

// Stores the low 48 bits, last byte first, so that hash_of reads the same value back: 0x0102
// leaves 1 in byte 4 and 2 in byte 5.
void set_hash(uint8 *bucket, uint64 h)
{
    for (int i = 5; i >= 0; i--) {
        bucket[i] = static_cast<uint8>(h);
        h >>= 8;
    }
}

void *element_of(uint8 *bucket)
{
    return bucket + bucket_header;
}

void copy_bytes(void *dst, const void *src, uint32 n)
{
    IExec->CopyMem(IExec, src, dst, n);
}

uint64 hash_item(const hashmap *map, const void *item)
{
    return map->hash_fn(item, map->seed_a, map->seed_b) & hash_mask;
}

// The stored hash is compared first, so compare_fn runs only when all 48 bits agree. Without a
// compare_fn, equal hashes count as equal items.
bool equal(const hashmap *map, const uint8 *bucket, const void *item, uint64 h)
{
    if (hash_of(bucket) != h) return false;
    if (!map->compare_fn) return true;
    return map->compare_fn(bucket + bucket_header, item, map->user_data) == 0;
}

// Sets the limits at 60% and 10% of the buckets, rounded down: 16 buckets give 9 and 1, 32 give 19
// and 3. The wide gap keeps a table that has just been halved well below its new grow mark.
void set_marks(hashmap *map)
{
    map->grow_mark = static_cast<uint32>(map->bucket_count * 6u / 10u);
    map->shrink_mark = static_cast<uint32>(map->bucket_count / 10u);
}

// The clearing matters: a zero distance is what marks a bucket as empty, and a new map's count is
// not set anywhere else.
APTR alloc_shared(uint32 size)
{
    return IExec->AllocVecTags(IExec, size, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0,
                               TAG_DONE);
}

// Robin Hood insertion of the entry in entry_bucket; no comparisons (used
// for re-insertion, where every key is distinct).
void insert_distinct(hashmap *map, uint8 *buckets, uint32 mask)
{
    uint8 *entry = map->entry_bucket;
    uint32 i = static_cast<uint32>(hash_of(entry)) & mask;
    for (;;) {
        uint8 *bucket = bucket_at(map, i, buckets);
        if (distance_of(bucket) == 0) {
            copy_bytes(bucket, entry, map->bucket_size);
            return;
        }
        // The entry farther from its home takes the bucket, and the one pushed out is carried on
        // with its own distance. Both scratch buckets of `map` are overwritten on the way.
        if (distance_of(bucket) < distance_of(entry)) {
            copy_bytes(map->spare_bucket, bucket, map->bucket_size);
            copy_bytes(bucket, entry, map->bucket_size);
            copy_bytes(entry, map->spare_bucket, map->bucket_size);
        }
        i = (i + 1) & mask;
        set_distance(entry, static_cast<uint16>(distance_of(entry) + 1));
    }
}

} // namespace

// `capacity` counts buckets, not elements that fit. It is rounded up to a power of two of at least
// 16, so 0 gives 16 and 20 gives 32. Returns null when either allocation fails.
extern "C" hashmap *__hashmap_new(uint32 element_size, uint32 capacity, uint64 seed_a,
                                  uint64 seed_b, hashmap_hash_fn hash, hashmap_compare_fn compare,
                                  hashmap_free_fn free_element, void *user_data)
{
    uint32 count = 16;
    while (count < capacity) count <<= 1;
    uint32 bucket_size = bucket_header + element_size;
    // Keeps bucket sizes a multiple of four: a 5-byte element makes 13, rounded up to 16, while a
    // 16-byte element stays at 24.
    if (element_size % 4) bucket_size = (bucket_size + 3u) & ~3u;

    // The two scratch buckets follow the record in the same allocation, so freeing the map frees
    // them too.
    hashmap *map = static_cast<hashmap *>(alloc_shared(sizeof(hashmap) + 2 * bucket_size));
    if (!map) return nullptr;
    uint8 *spares = reinterpret_cast<uint8 *>(map + 1);
    map->spare_bucket = spares;
    map->entry_bucket = spares + bucket_size;
    map->element_size = element_size;
    map->seed_a = seed_a;
    map->seed_b = seed_b;
    map->hash_fn = hash;
    map->compare_fn = compare;
    map->free_fn = free_element;
    map->user_data = user_data;
    map->bucket_size = bucket_size;
    map->bucket_count = count;
    map->min_buckets = count;
    map->mask = count - 1;
    map->grow_shift = 1;
    map->buckets = static_cast<uint8 *>(alloc_shared(count * bucket_size));
    if (!map->buckets) {
        IExec->FreeVec(IExec, map);
        return nullptr;
    }
    set_marks(map);
    return map;
}

// Passes each stored element to free_fn, if there is one, before the memory goes. Null is
// accepted.
extern "C" void __hashmap_free(hashmap *map)
{
    if (!map) return;
    if (map->free_fn) {
        for (uint32 i = 0; i < map->bucket_count; i++) {
            uint8 *bucket = bucket_at(map, i);
            if (distance_of(bucket)) map->free_fn(element_of(bucket));
        }
    }
    IExec->FreeVec(IExec, map->buckets);
    IExec->FreeVec(IExec, map);
}

// Builds a second map, re-inserts every entry by its stored hash and takes over the new bucket
// array. On failure the map stays as it was. Pointers into the old buckets are dead afterwards,
// but this map's spare_bucket is not touched, so a delete can still return its element from there
// after shrinking.
extern "C" bool __hashmap_resize(hashmap *map, uint32 new_count)
{
    hashmap *fresh = __hashmap_new(map->element_size, new_count, map->seed_a, map->seed_b,
                                   map->hash_fn, map->compare_fn, map->free_fn, map->user_data);
    if (!fresh) return false;
    for (uint32 i = 0; i < map->bucket_count; i++) {
        uint8 *bucket = bucket_at(map, i);
        if (!distance_of(bucket)) continue;
        copy_bytes(fresh->entry_bucket, bucket, map->bucket_size);
        // The old distance has no meaning in the new table, so each entry starts again from its
        // home bucket.
        set_distance(fresh->entry_bucket, 1);
        insert_distinct(fresh, fresh->buckets, fresh->mask);
    }
    IExec->FreeVec(IExec, map->buckets);
    map->buckets = fresh->buckets;
    map->bucket_count = fresh->bucket_count;
    map->mask = fresh->mask;
    map->grow_mark = fresh->grow_mark;
    map->shrink_mark = fresh->shrink_mark;
    // Frees the record only: its buckets now belong to `map`, and __hashmap_free would release
    // them and the elements as well.
    IExec->FreeVec(IExec, fresh);
    return true;
}

// Returns the replaced element, kept in spare_bucket until a later set or delete overwrites it.
// Null means either a new entry or a table that could not grow; a caller that must tell these
// apart has to look the item up. `h` must agree with hash_fn, or __hashmap_get will miss the
// entry.
extern "C" void *__hashmap_set_with_hash(hashmap *map, const void *item, uint64 h)
{
    h &= hash_mask;
    // Growing before the search keeps empty buckets in the table, and these are what end the probe
    // loops. Replacing an existing item at the mark grows the table too.
    if (map->count == map->grow_mark &&
        !__hashmap_resize(map, map->bucket_count << map->grow_shift))
        return nullptr;
    uint8 *entry = map->entry_bucket;
    set_hash(entry, h);
    set_distance(entry, 1);
    copy_bytes(element_of(entry), item, map->element_size);

    uint32 i = static_cast<uint32>(h) & map->mask;
    bool displaced = false; // once swapped, the entry in hand is a stored one
    for (;;) {
        uint8 *bucket = bucket_at(map, i);
        if (distance_of(bucket) == 0) {
            copy_bytes(bucket, entry, map->bucket_size);
            map->count++;
            return nullptr;
        }
        if (!displaced && equal(map, bucket, item, h)) {
            copy_bytes(element_of(map->spare_bucket), element_of(bucket), map->element_size);
            copy_bytes(element_of(bucket), item, map->element_size);
            return element_of(map->spare_bucket);
        }
        // Reaching an entry nearer its home also proves that the item is not stored further along,
        // so from here the loop only looks for a place for the displaced entry.
        if (distance_of(bucket) < distance_of(entry)) {
            copy_bytes(map->spare_bucket, bucket, map->bucket_size);
            copy_bytes(bucket, entry, map->bucket_size);
            copy_bytes(entry, map->spare_bucket, map->bucket_size);
            displaced = true;
        }
        i = (i + 1) & map->mask;
        set_distance(entry, static_cast<uint16>(distance_of(entry) + 1));
    }
}

extern "C" void *__hashmap_set(hashmap *map, const void *item)
{
    return __hashmap_set_with_hash(map, item, hash_item(map, item));
}

// The result points into the table, so a later set or delete may move or overwrite it. The fields
// that hash_fn and compare_fn read must not be changed through it.
extern "C" void *__hashmap_get(hashmap *map, const void *key)
{
    uint64 h = hash_item(map, key);
    uint32 i = static_cast<uint32>(h) & map->mask;
    for (;;) {
        uint8 *bucket = bucket_at(map, i);
        if (distance_of(bucket) == 0) return nullptr;
        if (equal(map, bucket, key, h)) return element_of(bucket);
        i = (i + 1) & map->mask;
    }
}

// Returns the removed element from spare_bucket, or null when the key is absent. free_fn is not
// called, so whatever the element owns passes to the caller.
extern "C" void *__hashmap_delete_with_hash(hashmap *map, const void *key, uint64 h)
{
    h &= hash_mask;
    uint32 i = static_cast<uint32>(h) & map->mask;
    uint8 *bucket;
    for (;;) {
        bucket = bucket_at(map, i);
        if (distance_of(bucket) == 0) return nullptr;
        if (equal(map, bucket, key, h)) break;
        i = (i + 1) & map->mask;
    }
    copy_bytes(element_of(map->spare_bucket), element_of(bucket), map->element_size);
    // Backward shift keeps every probe chain unbroken.
    for (;;) {
        uint32 next_index = (i + 1) & map->mask;
        uint8 *next = bucket_at(map, next_index);
        // An empty bucket or an entry at its home ends the shift. With distances 1, 2, 2 in
        // buckets 4 to 6 and bucket 7 empty, deleting from 4 moves the other two back with
        // distance 1 and empties 6.
        if (distance_of(next) <= 1) break;
        copy_bytes(bucket, next, map->bucket_size);
        set_distance(bucket, static_cast<uint16>(distance_of(bucket) - 1));
        i = next_index;
        bucket = next;
    }
    set_distance(bucket, 0);
    map->count--;
    // A shrink that fails can be ignored: the larger table still holds every entry.
    if (map->bucket_count > map->min_buckets && map->count <= map->shrink_mark)
        __hashmap_resize(map, map->bucket_count / 2);
    return element_of(map->spare_bucket);
}

extern "C" void *__hashmap_delete(hashmap *map, const void *key)
{
    return __hashmap_delete_with_hash(map, key, hash_item(map, key));
}

extern "C" uint32 __hashmap_count(hashmap *map)
{
    return map->count;
}

// Returns false as soon as the callback does, and true for an empty map. The callback must not set
// or delete, since that moves entries under the loop.
extern "C" bool __hashmap_scan(hashmap *map, bool (*callback)(const void *, void *), void *data)
{
    for (uint32 i = 0; i < map->bucket_count; i++) {
        uint8 *bucket = bucket_at(map, i);
        if (distance_of(bucket) && !callback(element_of(bucket), data)) return false;
    }
    return true;
}

// Returns the first non-zero result of `fn`, so 0 has to mean no match.
extern "C" uint32 __hashmap_find(hashmap *map, uint32 (*fn)(const void *, const void *),
                                 const void *key)
{
    for (uint32 i = 0; i < map->bucket_count; i++) {
        uint8 *bucket = bucket_at(map, i);
        if (!distance_of(bucket)) continue;
        if (uint32 r = fn(element_of(bucket), key)) return r;
    }
    return 0;
}

// The caller starts with *position at 0; it then holds the next bucket to look at. Changing the
// map between calls can move entries across that point, so that they are skipped or seen twice.
extern "C" bool __hashmap_iter(hashmap *map, uint32 *position, void **element)
{
    while (*position < map->bucket_count) {
        uint8 *bucket = bucket_at(map, (*position)++);
        if (distance_of(bucket)) {
            *element = element_of(bucket);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// XXH64 over the bytes, reading words little-endian as the algorithm defines.

namespace {

constexpr uint64 prime1 = 0x9E3779B185EBCA87ull;
constexpr uint64 prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64 prime3 = 0x165667B19E3779F9ull;
constexpr uint64 prime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64 prime5 = 0x27D4EB2F165667C5ull;

// `r` must be from 1 to 63, since a shift by 64 is undefined.
uint64 rotl(uint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

uint64 read64(const uint8 *p)
{
    uint64 v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

uint32 read32(const uint8 *p)
{
    return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 |
           static_cast<uint32>(p[2]) << 16 | static_cast<uint32>(p[3]) << 24;
}

uint64 round64(uint64 acc, uint64 input)
{
    acc += input * prime2;
    acc = rotl(acc, 31);
    return acc * prime1;
}

uint64 merge(uint64 acc, uint64 v)
{
    acc ^= round64(0, v);
    return acc * prime1 + prime4;
}

} // namespace

// Inputs of 32 bytes or more go through four lanes first; the rest is taken in eights, then at
// most one four, then single bytes. A length of 45 is one 32-byte round, one eight, one four and
// one byte.
extern "C" uint64 __hashmap_xxhash64(const void *data, uint32 length, uint64 seed)
{
    const uint8 *p = static_cast<const uint8 *>(data);
    const uint8 *end = p + length;
    uint64 h;
    if (length >= 32) {
        uint64 v1 = seed + prime1 + prime2, v2 = seed + prime2, v3 = seed, v4 = seed - prime1;
        const uint8 *limit = end - 32;
        do {
            v1 = round64(v1, read64(p));
            v2 = round64(v2, read64(p + 8));
            v3 = round64(v3, read64(p + 16));
            v4 = round64(v4, read64(p + 24));
            p += 32;
        } while (p <= limit);
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        h = merge(h, v1);
        h = merge(h, v2);
        h = merge(h, v3);
        h = merge(h, v4);
    } else {
        h = seed + prime5;
    }
    h += length;
    while (p + 8 <= end) {
        h ^= round64(0, read64(p));
        h = rotl(h, 27) * prime1 + prime4;
        p += 8;
    }
    if (p + 4 <= end) {
        h ^= static_cast<uint64>(read32(p)) * prime1;
        h = rotl(h, 23) * prime2 + prime3;
        p += 4;
    }
    while (p < end) {
        h ^= *p * prime5;
        h = rotl(h, 11) * prime1;
        p++;
    }
    // The final mix carries high bits downwards, which matters here because the maps choose the
    // home bucket from the low bits.
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}
