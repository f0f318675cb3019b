// The strict kind, for finding faults: every block is its own piece of
// system memory with a header, fill patterns and guard bytes, so that reads
// of uninitialised or freed memory and overruns show up as recognisable byte
// values. A pointer the pool does not hold stops the program, and realloc
// always moves the block.
#include "memory/memory_internal.h"

namespace {

using kelto::memory::size_limit;
using kelto::memory::system_alloc;
using kelto::memory::system_free;

constexpr uint8 fill_new = 0xA1;    // data bytes of a new block
constexpr uint8 fill_guard = 0x9E;  // eight bytes below and above the data
constexpr uint8 fill_freed = 0x1A;  // the whole allocation just before it goes back
constexpr uint32 guard_size = 8;
constexpr uint32 block_overhead = 36;
constexpr uint32 data_offset = 28;

}  // namespace

struct strict_block {
    strict_block *prev;  // newer neighbour, NULL at the head
    strict_block *next;  // older neighbour
    uint32 length;       // requested size
    uint8 *data;         // the user pointer
    uint32 total;        // length of the system allocation
};

struct strict_pool {
    strict_block *blocks;
};

namespace {

strict_block *find_block(const strict_pool *s, const void *pointer)
{
    for (strict_block *b = s->blocks; b; b = b->next)
        if (b->data == pointer) return b;
    return nullptr;
}

void release(strict_pool *s, strict_block *b)
{
    if (b->next) b->next->prev = b->prev;
    if (b->prev) b->prev->next = b->next;
    else s->blocks = b->next;
    memset(b, fill_freed, b->total);
    system_free(b);
}

}  // namespace

void *__strict_alloc(void *state, uint32 size, uint32 alignment)
{
    auto *s = static_cast<strict_pool *>(state);
    uint64 total = (uint64)size + alignment + block_overhead;
    if (total > size_limit) return nullptr;
    auto *b = static_cast<strict_block *>(system_alloc((uint32)total, 16));
    if (!b) return nullptr;
    b->length = size;
    b->total = (uint32)total;
    b->data = reinterpret_cast<uint8 *>(
        kelto::memory::align_up(reinterpret_cast<uintptr>(b) + data_offset, alignment));
    memset(b->data, fill_new, size);
    memset(b->data - guard_size, fill_guard, guard_size);
    memset(b->data + size, fill_guard, guard_size);
    b->prev = nullptr;
    b->next = s->blocks;
    if (b->next) b->next->prev = b;
    s->blocks = b;
    return b->data;
}

void __strict_free(void *state, void *pointer)
{
    auto *s = static_cast<strict_pool *>(state);
    strict_block *b = find_block(s, pointer);
    if (!b) kelto::memory::stop_on_foreign_pointer("strict", "free", pointer);
    release(s, b);
}

void *__strict_realloc(void *state, void *pointer, uint32 size, uint32 alignment)
{
    auto *s = static_cast<strict_pool *>(state);
    strict_block *old = find_block(s, pointer);
    if (!old) kelto::memory::stop_on_foreign_pointer("strict", "realloc", pointer);
    void *data = __strict_alloc(state, size, alignment);
    if (!data) return kelto::memory::realloc_failed();
    memcpy(data, pointer, old->length < size ? old->length : size);
    release(s, find_block(s, pointer));
    return data;
}

void __strict_free_all(void *state)
{
    auto *s = static_cast<strict_pool *>(state);
    while (s->blocks) release(s, s->blocks);
}

void __strict_cleanup(void *state) { system_free(state); }

bool __strict_pool_init(pool_allocator *pool)
{
    auto *s = static_cast<strict_pool *>(__pool_alloc16(nullptr, sizeof(strict_pool)));
    if (!s) return false;
    s->blocks = nullptr;
    pool->private_data = s;
    pool->op_alloc = __strict_alloc;
    pool->op_free = __strict_free;
    pool->op_realloc = __strict_realloc;
    pool->op_free_all = __strict_free_all;
    pool->op_gc = __pool_nop;
    pool->op_cleanup = __strict_cleanup;
    return true;
}
