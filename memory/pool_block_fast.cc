// The block_fast kind: memory is handed out by moving a cursor forward
// through blocks of 2 MiB and is never reused while the program runs; free
// does nothing. Requests too large for a block get a jumbo record of their
// own. Everything goes back to the system when the pool is destroyed.
#include "memory/memory_internal.h"

namespace {

using kelto::memory::align_up;
using kelto::memory::fast_block_header_size;
using kelto::memory::fast_block_size;
using kelto::memory::size_limit;
using kelto::memory::system_alloc;
using kelto::memory::system_free;

constexpr uint32 allocation_header_size = kelto::memory::fast_allocation_header_size;
constexpr uint32 jumbo_limit = kelto::memory::fast_jumbo_limit;
constexpr uint32 jumbo_header_size = 24;

}  // namespace

struct jumbo_record {
    jumbo_record *prev;
    jumbo_record *next;
    uint32 total;
    uint32 reserved[3];
};
static_assert(sizeof(jumbo_record) == 24, "jumbo header is 24 bytes");

namespace {

inline uintptr addr(const void *p) { return reinterpret_cast<uintptr>(p); }

// The two words below a user pointer: the requested size, and the jumbo
// record of a jumbo allocation (0 inside a block).
inline uint32 &stored_size(void *user) { return reinterpret_cast<uint32 *>(user)[-2]; }
inline jumbo_record *&stored_jumbo(void *user)
{
    return reinterpret_cast<jumbo_record **>(user)[-1];
}

fast_block_header *new_fast_block(fast_pool *s)
{
    // Cleared, so that calloc finds its bytes 0 already.
    auto *b = static_cast<fast_block_header *>(system_alloc(fast_block_size, 16, MEMF_CLEAR));
    if (!b) return nullptr;
    b->next = s->block_list;
    b->cursor = addr(b) + fast_block_header_size;
    s->block_list = b;
    return b;
}

}  // namespace

void *__fast_alloc(void *state, uint32 size, uint32 alignment)
{
    auto *s = static_cast<fast_pool *>(state);
    if ((uint64)size + alignment + allocation_header_size > jumbo_limit) {
        uint64 total = (uint64)size + alignment + jumbo_header_size;
        if (total > size_limit) return nullptr;
        auto *r = static_cast<jumbo_record *>(system_alloc((uint32)total, 16));
        if (!r) return nullptr;
        r->total = (uint32)total;
        r->prev = nullptr;
        r->next = s->jumbo_list;
        if (r->next) r->next->prev = r;
        s->jumbo_list = r;
        void *user = reinterpret_cast<void *>(align_up(addr(r) + jumbo_header_size, alignment));
        stored_size(user) = size;
        stored_jumbo(user) = r;
        return user;
    }

    fast_block_header *head = s->block_list;
    if (!head && !(head = new_fast_block(s))) return nullptr;
    uintptr candidate = align_up(head->cursor + allocation_header_size, alignment);
    if ((uint64)candidate + size > (uint64)addr(head) + fast_block_size) {
        // The rest of the old head is never used again.
        if (!(head = new_fast_block(s))) return nullptr;
        candidate =
            align_up(addr(head) + fast_block_header_size + allocation_header_size, alignment);
    }
    void *user = reinterpret_cast<void *>(candidate);
    stored_size(user) = size;
    stored_jumbo(user) = nullptr;
    head->cursor = candidate + size;
    return user;
}

void *__fast_realloc(void *state, void *pointer, uint32 size, uint32 alignment)
{
    auto *s = static_cast<fast_pool *>(state);
    uint32 old_size = stored_size(pointer);
    if (old_size >= size) return pointer;
    void *moved = __fast_alloc(state, size, alignment);
    if (!moved) return kelto::memory::realloc_failed();
    memcpy(moved, pointer, old_size);
    if (jumbo_record *r = stored_jumbo(pointer)) {
        if (r->prev) r->prev->next = r->next;
        else s->jumbo_list = r->next;
        if (r->next) r->next->prev = r->prev;
        system_free(r);
    }
    return moved;
}

void __fast_free_all(void *state)
{
    auto *s = static_cast<fast_pool *>(state);
    if (fast_block_header *head = s->block_list) {
        fast_block_header *older = head->next;
        head->cursor = addr(head) + fast_block_header_size;
        head->next = nullptr;
        while (older) {
            fast_block_header *next = older->next;
            system_free(older);
            older = next;
        }
    }
    jumbo_record *r = s->jumbo_list;
    while (r) {
        jumbo_record *next = r->next;
        system_free(r);
        r = next;
    }
    s->jumbo_list = nullptr;
}

void __fast_cleanup(void *state)
{
    auto *s = static_cast<fast_pool *>(state);
    system_free(s->block_list);
    system_free(s);
}

bool __fast_pool_init(pool_allocator *pool)
{
    auto *s = static_cast<fast_pool *>(__pool_alloc16(nullptr, sizeof(fast_pool)));
    if (!s) return false;
    s->block_list = nullptr;
    s->jumbo_list = nullptr;
    pool->private_data = s;
    pool->op_alloc = __fast_alloc;
    pool->op_free = __pool_nop_free;
    pool->op_realloc = __fast_realloc;
    pool->op_free_all = __fast_free_all;
    pool->op_gc = __pool_nop;
    pool->op_cleanup = __fast_cleanup;
    return true;
}
