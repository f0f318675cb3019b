// The block kind, the default strategy behind malloc. System memory comes in
// blocks of 8 MiB that are carved into chunks. Every chunk starts with a
// 16-byte header holding its own length and the length of the chunk before
// it, so that a freed chunk joins its free neighbours in constant time.
//
// Free chunks sit on one of two lists: the fresh list, the untouched tail of
// the newest block from which new chunks are cut in order, and the free
// ring, a circular list of reusable chunks. An allocation never searches: it
// looks at the ring's entry and at the fresh head only. A request too large
// for a block gets a jumbo chunk with a system allocation of its own.
#include "memory/memory_internal.h"

namespace {

using kelto::memory::size_limit;
using kelto::memory::system_alloc;
using kelto::memory::system_free;

constexpr uint32 block_size = 0x800000;            // 8 MiB
constexpr uint32 block_header_size = 16;
constexpr uint32 chunk_header_size = 16;
constexpr uint32 first_chunk_len = block_size - block_header_size;  // 0x7FFFF0
constexpr uint32 smallest_listed = 24;             // room for the header and two links
constexpr uint32 split_margin = 24;
constexpr uint32 jumbo_overhead = 36;              // block header, chunk header, back pointer

constexpr uint32 flag_last = 0x80000000u;
constexpr uint32 flag_used = 0x40000000u;
constexpr uint32 flag_jumbo = 0x20000000u;
constexpr uint32 len_mask = 0x1FFFFFFFu;

}  // namespace

// At the start of every block, ordinary or jumbo.
struct block_header {
    block_header *prev;
    block_header *next;
    // The reserved words; a jumbo block keeps the length of its system
    // allocation in the first, since its chunk header records len 0.
    uint32 jumbo_total;
    uint32 reserved;
};
static_assert(sizeof(block_header) == 16, "block header is 16 bytes");

struct chunk_header {
    uint32 prev_len;
    uint32 bits;  // last, used, jumbo, len
    uint32 reserved[2];
    // Only in a free chunk of at least 24 bytes that is on a list.
    chunk_header *link_prev;
    chunk_header *link_next;
};
static_assert(__builtin_offsetof(chunk_header, link_prev) == 16, "links start the data area");

struct block_pool {
    block_header *block_list;
    chunk_header *fresh_list;
    chunk_header *free_ring;
};

namespace {

inline uint32 len_of(const chunk_header *c) { return c->bits & len_mask; }
inline bool is_last(const chunk_header *c) { return c->bits & flag_last; }
inline bool is_used(const chunk_header *c) { return c->bits & flag_used; }
inline bool is_jumbo(const chunk_header *c) { return c->bits & flag_jumbo; }
inline void set_len(chunk_header *c, uint32 len) { c->bits = (c->bits & ~len_mask) | len; }
inline void set_last(chunk_header *c, bool last)
{
    c->bits = last ? (c->bits | flag_last) : (c->bits & ~flag_last);
}

inline chunk_header *at(uintptr address) { return reinterpret_cast<chunk_header *>(address); }
inline uintptr addr(const void *p) { return reinterpret_cast<uintptr>(p); }

// The paths of alloc and free below choose between chunks and bits without
// branches where that is plain arithmetic: the emulator ends a translated
// block at every branch, and these are the hottest lines of malloc and free.
// a when cond holds, else b.
inline chunk_header *pick(bool cond, chunk_header *a, chunk_header *b)
{
    uintptr m = -(uintptr)cond;
    return at((addr(a) & m) | (addr(b) & ~m));
}
// c gets the last bit of from.
inline void take_last(chunk_header *c, const chunk_header *from)
{
    c->bits = (c->bits & ~flag_last) | (from->bits & flag_last);
}
inline chunk_header *next_chunk(chunk_header *c) { return at(addr(c) + len_of(c)); }
inline chunk_header *first_chunk(block_header *b) { return at(addr(b) + block_header_size); }

// The chunk of a user pointer is recorded in the word just below it.
inline chunk_header *chunk_of(void *pointer)
{
    return reinterpret_cast<chunk_header **>(pointer)[-1];
}

// The length a request needs: size + alignment + 20, raised to a multiple of
// 16. Sizes that do not fit 32 bits come out above any block.
inline uint64 needed_length(uint32 size, uint32 alignment)
{
    return ((uint64)size + alignment + 35) & ~(uint64)15;
}

void push_block(block_pool *s, block_header *b)
{
    b->prev = nullptr;
    b->next = s->block_list;
    if (s->block_list) s->block_list->prev = b;
    s->block_list = b;
}

void unlink_block(block_pool *s, block_header *b)
{
    if (b->prev) b->prev->next = b->next;
    else s->block_list = b->next;
    if (b->next) b->next->prev = b->prev;
}

// Resets a block to one free chunk and pushes it at the head of the fresh list.
void push_fresh_whole(block_pool *s, block_header *b)
{
    chunk_header *c = first_chunk(b);
    c->prev_len = 0;
    c->bits = flag_last | first_chunk_len;
    c->link_prev = nullptr;
    c->link_next = s->fresh_list;
    if (s->fresh_list) s->fresh_list->link_prev = c;
    s->fresh_list = c;
}

bool new_block(block_pool *s)
{
    auto *b = static_cast<block_header *>(system_alloc(block_size, 16));
    if (!b) return false;
    b->jumbo_total = 0;
    b->reserved = 0;
    push_block(s, b);
    push_fresh_whole(s, b);
    return true;
}

void pop_fresh(block_pool *s)
{
    chunk_header *head = s->fresh_list;
    s->fresh_list = head->link_next;
    if (s->fresh_list) s->fresh_list->link_prev = nullptr;
}

void file_on_ring(block_pool *s, chunk_header *c)
{
    if (len_of(c) < smallest_listed) return;
    chunk_header *entry = s->free_ring;
    if (!entry) {
        c->link_prev = c->link_next = c;
        s->free_ring = c;
        return;
    }
    chunk_header *before = entry->link_prev;
    c->link_prev = before;
    c->link_next = entry;
    before->link_next = c;
    entry->link_prev = c;
    s->free_ring = pick(len_of(c) > len_of(entry), c, entry);
}

void unlink_from_ring(block_pool *s, chunk_header *c)
{
    if (c->link_next == c) {
        s->free_ring = nullptr;
        return;
    }
    c->link_prev->link_next = c->link_next;
    c->link_next->link_prev = c->link_prev;
    s->free_ring = pick(s->free_ring == c, c->link_next, s->free_ring);
}

// Moves the ring's entry by one step: a smaller chunk after the entry passes
// behind it, so that a large chunk tends to stay at the entry.
__attribute__((always_inline)) inline void rotate_ring(block_pool *s)
{
    chunk_header *e = s->free_ring;
    if (!e) return;
    chunk_header *n = e->link_next;
    if (len_of(n) < len_of(e)) {
        // P, E, N, X becomes P, N, E, X. In a ring of two that is the same ring.
        if (n->link_next == e) return;
        chunk_header *p = e->link_prev;
        chunk_header *x = n->link_next;
        p->link_next = n;
        n->link_prev = p;
        n->link_next = e;
        e->link_prev = n;
        e->link_next = x;
        x->link_prev = e;
    } else {
        s->free_ring = n;
    }
}

// Cuts free chunk f to length len when the rest is worth listing; the rest
// takes f's place on its list. Otherwise f is taken off its list whole.
__attribute__((always_inline)) inline void split(block_pool *s, chunk_header *f, uint32 len)
{
    uint32 f_len = len_of(f);
    bool on_fresh = (s->fresh_list == f);
    if (f_len >= len + split_margin) {
        chunk_header *r = at(addr(f) + len);
        bool was_last = is_last(f);
        r->bits = (f->bits & flag_last) | (f_len - len);
        r->prev_len = len;
        f->bits = (f->bits & (flag_used | flag_jumbo)) | len;
        if (on_fresh) {
            r->link_prev = nullptr;
            r->link_next = f->link_next;
            if (r->link_next) r->link_next->link_prev = r;
            s->fresh_list = r;
        } else if (f->link_next == f) {
            r->link_prev = r->link_next = r;
            s->free_ring = r;
        } else {
            r->link_prev = f->link_prev;
            r->link_next = f->link_next;
            r->link_prev->link_next = r;
            r->link_next->link_prev = r;
            s->free_ring = pick(s->free_ring == f, r, s->free_ring);
        }
        if (!was_last) next_chunk(r)->prev_len = len_of(r);
    } else if (on_fresh) {
        pop_fresh(s);
    } else if (f_len >= smallest_listed) {
        unlink_from_ring(s, f);
    }
}

// Joins free chunk f with its free neighbours and files the result.
void merge(block_pool *s, chunk_header *f)
{
    chunk_header *right_partner = nullptr;
    chunk_header *left_partner = nullptr;
    if (!is_last(f)) {
        chunk_header *r = next_chunk(f);
        if (!is_used(r)) {
            uint32 r_len = len_of(r);
            set_len(f, len_of(f) + r_len);
            take_last(f, r);
            right_partner = pick(r_len >= smallest_listed, r, nullptr);
        }
    }
    if (f->prev_len != 0) {
        chunk_header *l = at(addr(f) - f->prev_len);
        if (!is_used(l)) {
            uint32 l_len = len_of(l);
            set_len(l, l_len + len_of(f));
            take_last(l, f);
            f = l;
            left_partner = pick(l_len >= smallest_listed, l, nullptr);
        }
    }
    if (!is_last(f)) next_chunk(f)->prev_len = len_of(f);

    if (right_partner && right_partner == s->fresh_list) {
        if (left_partner) unlink_from_ring(s, left_partner);
        f->link_prev = nullptr;
        f->link_next = right_partner->link_next;
        if (f->link_next) f->link_next->link_prev = f;
        s->fresh_list = f;
    } else {
        if (right_partner) unlink_from_ring(s, right_partner);
        if (!left_partner) file_on_ring(s, f);
    }
}

void *jumbo_alloc(block_pool *s, uint32 size, uint32 alignment)
{
    uint64 total = (uint64)size + alignment + jumbo_overhead;
    if (total > size_limit) return nullptr;
    auto *b = static_cast<block_header *>(system_alloc((uint32)total, 16));
    if (!b) return nullptr;
    b->jumbo_total = (uint32)total;
    b->reserved = 0;
    chunk_header *c = first_chunk(b);
    c->prev_len = 0;
    c->bits = flag_last | flag_used | flag_jumbo;
    push_block(s, b);
    auto user = kelto::memory::align_up(addr(b) + jumbo_overhead, alignment);
    reinterpret_cast<chunk_header **>(user)[-1] = c;
    return reinterpret_cast<void *>(user);
}

inline block_header *block_of_jumbo(chunk_header *c)
{
    return reinterpret_cast<block_header *>(addr(c) - block_header_size);
}

void jumbo_release(block_pool *s, chunk_header *c)
{
    block_header *b = block_of_jumbo(c);
    unlink_block(s, b);
    system_free(b);
}

}  // namespace

namespace {

// Hands out free chunk c for a request of the needed length: cut, rotate,
// mark, and the user pointer with the chunk's address below it.
inline void *hand_out(block_pool *s, chunk_header *c, uint32 need, uint32 alignment)
{
    split(s, c, need);
    rotate_ring(s);
    c->bits |= flag_used;
    auto user = kelto::memory::align_up(addr(c) + chunk_header_size + 4, alignment);
    reinterpret_cast<chunk_header **>(user)[-1] = c;
    return reinterpret_cast<void *>(user);
}

// Every request: jumbo chunks, a fresh head too short moved to the ring,
// a new block.
__attribute__((noinline)) void *alloc_any(block_pool *s, uint32 size, uint32 alignment)
{
    uint64 need = needed_length(size, alignment);
    if (need > first_chunk_len) return jumbo_alloc(s, size, alignment);

    chunk_header *c;
    if (s->free_ring && len_of(s->free_ring) >= need) {
        c = s->free_ring;
    } else {
        if (s->fresh_list && len_of(s->fresh_list) < need) {
            chunk_header *small = s->fresh_list;
            pop_fresh(s);
            file_on_ring(s, small);
        }
        if (!s->fresh_list && !new_block(s)) return nullptr;
        c = s->fresh_list;
    }
    return hand_out(s, c, (uint32)need, alignment);
}

}  // namespace

// The common request, served by the ring's entry or the fresh head as they
// are, runs here without a stack frame; alloc_any does the rest. A size
// and alignment below 2 MiB each keep need within 32 bits and below the
// jumbo limit.
void *__block_alloc(void *state, uint32 size, uint32 alignment)
{
    auto *s = static_cast<block_pool *>(state);
    if (__builtin_expect((size | alignment) < 0x200000, 1)) {
        uint32 need = (uint32)needed_length(size, alignment);
        chunk_header *c = s->free_ring;
        if (c && len_of(c) >= need) return hand_out(s, c, need, alignment);
        c = s->fresh_list;
        if (c && len_of(c) >= need) return hand_out(s, c, need, alignment);
    }
    return alloc_any(s, size, alignment);
}

namespace {

// The reports of a block handed back that is not in use. They never
// return, but are not declared so: the callers reach them by a plain jump,
// and their fast paths keep running without a stack frame.
__attribute__((noipa, cold)) void stop_on_free_of_unused(void *pointer)
{
    kelto::memory::stop_on_foreign_pointer("block", "free", pointer);
}

__attribute__((noipa, cold)) void *stop_on_realloc_of_unused(void *pointer)
{
    kelto::memory::stop_on_foreign_pointer("block", "realloc", pointer);
}

}  // namespace

void __block_free(void *state, void *pointer)
{
    auto *s = static_cast<block_pool *>(state);
    chunk_header *c = chunk_of(pointer);
    // A chunk that is not in use was freed before: freeing it again would
    // file it twice and later hand out two live blocks over one memory.
    if (!is_used(c)) return stop_on_free_of_unused(pointer);
    c->bits &= ~flag_used;
    if (is_jumbo(c)) {
        jumbo_release(s, c);
        return;
    }
    merge(s, c);
    rotate_ring(s);
}

void *__block_realloc(void *state, void *pointer, uint32 size, uint32 alignment)
{
    auto *s = static_cast<block_pool *>(state);
    chunk_header *c = chunk_of(pointer);
    if (!is_used(c)) return stop_on_realloc_of_unused(pointer);
    uintptr p = addr(pointer);

    if (is_jumbo(c)) {
        block_header *b = block_of_jumbo(c);
        uint32 usable = (uint32)(addr(b) + b->jumbo_total - p);
        if (size <= usable) return pointer;
        void *moved = jumbo_alloc(s, size, alignment);
        if (!moved) return kelto::memory::realloc_failed();
        memcpy(moved, pointer, usable);
        unlink_block(s, b);
        system_free(b);
        return moved;
    }

    uint64 e = ((uint64)p + size + 15) & ~(uint64)15;
    uintptr t = addr(c) + len_of(c);
    if (e == t) return pointer;

    if (e < t) {
        // Shrink: the tail becomes a free chunk of its own.
        bool was_last = is_last(c);
        set_len(c, (uint32)(e - addr(c)));
        set_last(c, false);
        chunk_header *rest = at((uintptr)e);
        rest->bits = (was_last ? flag_last : 0) | (uint32)(t - e);
        rest->prev_len = len_of(c);
        if (!was_last) next_chunk(rest)->prev_len = len_of(rest);
        merge(s, rest);
        rotate_ring(s);
        return pointer;
    }

    if (!is_last(c)) {
        chunk_header *r = at(t);
        if (!is_used(r) && e < (uint64)t + len_of(r)) {
            // Grow into the free neighbour.
            uint32 d = (uint32)(e - t);
            uint32 piece = d <= 15 ? 32 : ((d + 4 + 15) & ~15u);
            split(s, r, piece);
            set_len(c, len_of(c) + len_of(r));
            set_last(c, is_last(r));
            if (!is_last(c)) next_chunk(c)->prev_len = len_of(c);
            rotate_ring(s);
            return pointer;
        }
    }

    void *moved = __block_alloc(state, size, alignment);
    if (!moved) return kelto::memory::realloc_failed();
    memcpy(moved, pointer, t - p);
    __block_free(state, pointer);
    return moved;
}

void __block_free_all(void *state)
{
    auto *s = static_cast<block_pool *>(state);
    s->fresh_list = nullptr;
    s->free_ring = nullptr;
    block_header *b = s->block_list;
    while (b) {
        block_header *next = b->next;
        if (is_jumbo(first_chunk(b))) {
            unlink_block(s, b);
            system_free(b);
        } else {
            push_fresh_whole(s, b);
        }
        b = next;
    }
}

void __block_gc(void *state)
{
    auto *s = static_cast<block_pool *>(state);
    block_header *b = s->block_list;
    s->block_list = nullptr;
    while (b) {
        block_header *next = b->next;
        chunk_header *c = first_chunk(b);
        if (is_last(c) && !is_used(c) && !is_jumbo(c)) {
            // The whole block is free: take its chunk off whichever list
            // holds it and give the block back.
            if (s->fresh_list == c) {
                s->fresh_list = c->link_next;
                if (s->fresh_list) s->fresh_list->link_prev = nullptr;
            } else if (c->link_next == c) {
                if (s->free_ring == c) s->free_ring = nullptr;
            } else {
                if (c->link_prev) c->link_prev->link_next = c->link_next;
                if (c->link_next) c->link_next->link_prev = c->link_prev;
                if (s->free_ring == c) s->free_ring = c->link_next;
            }
            system_free(b);
        } else {
            push_block(s, b);
        }
        b = next;
    }
}

void __block_cleanup(void *state)
{
    __block_gc(state);
    system_free(state);
}

bool __block_pool_init(pool_allocator *pool)
{
    auto *s = static_cast<block_pool *>(__pool_alloc16(nullptr, sizeof(block_pool)));
    if (!s) return false;
    s->block_list = nullptr;
    s->fresh_list = nullptr;
    s->free_ring = nullptr;
    pool->private_data = s;
    pool->op_alloc = __block_alloc;
    pool->op_free = __block_free;
    pool->op_realloc = __block_realloc;
    pool->op_free_all = __block_free_all;
    pool->op_gc = __block_gc;
    pool->op_cleanup = __block_cleanup;
    return true;
}
