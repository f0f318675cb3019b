// The simple kind: every block is its own piece of system memory with the
// requested alignment, recorded in three parallel tables so that the whole
// pool can be released at the end and a pointer the pool never handed out is
// caught. free and realloc search from the newest entry down.
#include "memory/memory_internal.h"

namespace {

using kelto::memory::system_alloc;
using kelto::memory::system_free;

constexpr uint32 initial_capacity = 8192;

}  // namespace

struct simple_pool {
    uint32 capacity;
    uint32 count;
    void **pointers;
    uint32 *sizes;
    int32 *alignments;
};

namespace {

// Position of the newest entry holding the pointer, or -1.
int32 find_entry(const simple_pool *s, const void *pointer)
{
    for (uint32 i = s->count; i-- > 0;)
        if (s->pointers[i] == pointer) return (int32)i;
    return -1;
}

// Doubles the three tables. The new tables are all taken before any old one
// is given back, so that a shortage leaves the pool exactly as it was.
bool grow_tables(simple_pool *s)
{
    uint32 capacity = s->capacity * 2;
    if (capacity <= s->capacity || capacity > 0x3FFFFFFFu) return false;
    void *tables[3];
    for (int t = 0; t < 3; t++) {
        tables[t] = system_alloc(capacity * 4, 16);
        if (!tables[t]) {
            while (t-- > 0) system_free(tables[t]);
            return false;
        }
    }
    uint32 used = s->count * 4;
    memcpy(tables[0], s->pointers, used);
    system_free(s->pointers);
    s->pointers = static_cast<void **>(tables[0]);
    memcpy(tables[1], s->sizes, used);
    system_free(s->sizes);
    s->sizes = static_cast<uint32 *>(tables[1]);
    memcpy(tables[2], s->alignments, used);
    system_free(s->alignments);
    s->alignments = static_cast<int32 *>(tables[2]);
    s->capacity = capacity;
    return true;
}

}  // namespace

void *__simple_alloc(void *state, uint32 size, uint32 alignment)
{
    return __simple_alloc_typed(state, size, alignment, 0);
}

void *__simple_alloc_typed(void *state, uint32 size, uint32 alignment, uint32 type)
{
    auto *s = static_cast<simple_pool *>(state);
    if (s->count == s->capacity && !grow_tables(s)) return nullptr;
    void *block = system_alloc(size, alignment, type);
    if (!block) return nullptr;
    s->pointers[s->count] = block;
    s->sizes[s->count] = size;
    s->alignments[s->count] = (int32)alignment;
    s->count++;
    return block;
}

void __simple_free(void *state, void *pointer)
{
    auto *s = static_cast<simple_pool *>(state);
    int32 i = find_entry(s, pointer);
    if (i < 0) kelto::memory::stop_on_foreign_pointer("simple", "free", pointer);
    uint32 last = s->count - 1;
    if ((uint32)i != last) {
        s->pointers[i] = s->pointers[last];
        s->sizes[i] = s->sizes[last];
        s->alignments[i] = s->alignments[last];
    }
    system_free(pointer);
    s->count = last;
}

void *__simple_realloc(void *state, void *pointer, uint32 size, uint32 alignment)
{
    auto *s = static_cast<simple_pool *>(state);
    int32 i = find_entry(s, pointer);
    if (i < 0) return nullptr;
    if (s->sizes[i] >= size) return pointer;
    int32 align = s->alignments[i] > (int32)alignment ? s->alignments[i] : (int32)alignment;
    s->alignments[i] = align;
    void *block = __pool_alloc(nullptr, size, (uint32)align);
    if (!block) return nullptr;
    memcpy(block, pointer, s->sizes[i]);
    system_free(pointer);
    s->pointers[i] = block;
    s->sizes[i] = size;
    return block;
}

void __simple_free_all(void *state)
{
    auto *s = static_cast<simple_pool *>(state);
    for (uint32 i = 0; i < s->count; i++) system_free(s->pointers[i]);
    s->count = 0;
}

void __simple_cleanup(void *state)
{
    auto *s = static_cast<simple_pool *>(state);
    system_free(s->pointers);
    system_free(s->sizes);
    system_free(s->alignments);
    system_free(s);
}

bool __simple_pool_init(pool_allocator *pool)
{
    auto *s = static_cast<simple_pool *>(__pool_alloc16(nullptr, sizeof(simple_pool)));
    if (!s) return false;
    s->capacity = initial_capacity;
    s->count = 0;
    s->pointers = static_cast<void **>(__pool_alloc16(nullptr, initial_capacity * 4));
    s->sizes = static_cast<uint32 *>(__pool_alloc16(nullptr, initial_capacity * 4));
    s->alignments = static_cast<int32 *>(__pool_alloc16(nullptr, initial_capacity * 4));
    if (!s->pointers || !s->sizes || !s->alignments) {
        __simple_cleanup(s);
        return false;
    }
    pool->private_data = s;
    pool->op_alloc = __simple_alloc;
    pool->op_free = __simple_free;
    pool->op_realloc = __simple_realloc;
    pool->op_free_all = __simple_free_all;
    pool->op_gc = __pool_nop;
    pool->op_cleanup = __simple_cleanup;
    return true;
}
