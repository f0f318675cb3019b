// Internal declarations of the memory allocators: the pool allocator record
// and its kinds, the pool layer that dispatches to them, and the system
// memory path used by callers without a pool and by the kinds themselves.
#pragma once

#include <stddef.h>

#include "ground/context.h"

// ---------------------------------------------------------------------------
// Public functions of the malloc family. The public headers declare them when
// they are present; until then the declarations below stand in.
#if __has_include(<stdlib.h>)
#include <stdlib.h>
#else
KELTO_EXTERN void *malloc(size_t size);
KELTO_EXTERN void *calloc(size_t count, size_t size);
KELTO_EXTERN void *realloc(void *pointer, size_t size);
KELTO_EXTERN void free(void *pointer);
KELTO_EXTERN void *aligned_alloc(size_t alignment, size_t size);
KELTO_EXTERN int posix_memalign(void **out, size_t alignment, size_t size);
KELTO_EXTERN void *valloc(size_t size);
KELTO_EXTERN void *reallocarray(void *pointer, size_t count, size_t size);
KELTO_EXTERN void exit(int status);
#endif
#if __has_include(<malloc.h>)
#include <malloc.h>
#else
KELTO_EXTERN void *memalign(size_t alignment, size_t size);
#endif
#if __has_include(<string.h>)
#include <string.h>
#else
KELTO_EXTERN void *memcpy(void *dst, const void *src, size_t n);
KELTO_EXTERN void *memset(void *dst, int c, size_t n);
#endif

// Exec mutexes of the runtime context (made by the runtime core).
KELTO_EXTERN APTR __create_mutex(void);
KELTO_EXTERN void __delete_mutex(APTR mutex);

// errno values this subsystem sets.
namespace kelto::memory {
inline constexpr int32 error_no_memory = 12;   // ENOMEM
inline constexpr int32 error_invalid = 22;     // EINVAL
inline constexpr int sysconf_page_size = 8;    // the page-size query of sysconf
inline constexpr uint32 default_page_size = 4096;
inline constexpr uint32 default_alignment = 16;
// The recoverable no-memory alert of exec.
inline constexpr uint32 alert_no_memory = AG_NoMemory | AO_ExecLib;  // 0x00018001
}  // namespace kelto::memory

// ---------------------------------------------------------------------------
// The pool allocator record: one per opener, system memory.
enum pool_kind : int32 {
    POOL_KIND_SIMPLE = 0,
    POOL_KIND_BLOCK = 1,
    POOL_KIND_STRICT = 2,
    POOL_KIND_BLOCK_FAST = 3,
};

typedef void *(*pool_alloc_fn)(void *state, uint32 size, uint32 alignment);
typedef void (*pool_free_fn)(void *state, void *pointer);
typedef void *(*pool_realloc_fn)(void *state, void *pointer, uint32 size, uint32 alignment);
typedef void (*pool_state_fn)(void *state);

struct pool_allocator {
    pool_alloc_fn op_alloc;
    pool_free_fn op_free;
    pool_realloc_fn op_realloc;
    pool_state_fn op_free_all;
    pool_state_fn op_gc;
    pool_state_fn op_cleanup;
    void *private_data;
    int32 kind;
};

// The pool layer. A NULL pool is the path without a pool: every block is
// system memory of its own.
KELTO_EXTERN pool_allocator *__pool_new(int32 kind);
KELTO_EXTERN void *__pool_alloc(pool_allocator *pool, uint32 size, uint32 alignment);
KELTO_EXTERN void *__pool_alloc16(pool_allocator *pool, uint32 size);
KELTO_EXTERN void __pool_free(pool_allocator *pool, void *pointer);
KELTO_EXTERN void *__pool_realloc(pool_allocator *pool, void *pointer, uint32 size);
KELTO_EXTERN void __pool_destroy(pool_allocator *pool);
KELTO_EXTERN uintptr __align_up(uintptr address, uint32 alignment);
// The operation of a kind that has nothing to do.
KELTO_EXTERN void __pool_nop(void *state);
KELTO_EXTERN void __pool_nop_free(void *state, void *pointer);

// The init of each kind: takes its state, fills the six operations.
KELTO_EXTERN bool __simple_pool_init(pool_allocator *pool);
KELTO_EXTERN bool __block_pool_init(pool_allocator *pool);
KELTO_EXTERN bool __strict_pool_init(pool_allocator *pool);
KELTO_EXTERN bool __fast_pool_init(pool_allocator *pool);

// The operations of the kinds.
KELTO_EXTERN void *__simple_alloc(void *state, uint32 size, uint32 alignment);
// __simple_alloc with the exec memory type's extra bits (MEMF_CLEAR for calloc).
KELTO_EXTERN void *__simple_alloc_typed(void *state, uint32 size, uint32 alignment, uint32 type);
KELTO_EXTERN void __simple_free(void *state, void *pointer);
KELTO_EXTERN void *__simple_realloc(void *state, void *pointer, uint32 size, uint32 alignment);
KELTO_EXTERN void __simple_free_all(void *state);
KELTO_EXTERN void __simple_cleanup(void *state);

KELTO_EXTERN void *__block_alloc(void *state, uint32 size, uint32 alignment);
KELTO_EXTERN void __block_free(void *state, void *pointer);
KELTO_EXTERN void *__block_realloc(void *state, void *pointer, uint32 size, uint32 alignment);
KELTO_EXTERN void __block_free_all(void *state);
KELTO_EXTERN void __block_gc(void *state);
KELTO_EXTERN void __block_cleanup(void *state);

KELTO_EXTERN void *__strict_alloc(void *state, uint32 size, uint32 alignment);
KELTO_EXTERN void __strict_free(void *state, void *pointer);
KELTO_EXTERN void *__strict_realloc(void *state, void *pointer, uint32 size, uint32 alignment);
KELTO_EXTERN void __strict_free_all(void *state);
KELTO_EXTERN void __strict_cleanup(void *state);

KELTO_EXTERN void *__fast_alloc(void *state, uint32 size, uint32 alignment);
KELTO_EXTERN void *__fast_realloc(void *state, void *pointer, uint32 size, uint32 alignment);
KELTO_EXTERN void __fast_free_all(void *state);
KELTO_EXTERN void __fast_cleanup(void *state);

// The block_fast kind's records; its allocation inside the newest block is
// written out at the front end (kelto::memory::fast_alloc below).
struct fast_block_header {
    fast_block_header *next;
    uintptr cursor;  // the first byte not yet handed out
};
static_assert(sizeof(fast_block_header) == 8, "block header is 8 bytes");

struct jumbo_record;

struct fast_pool {
    fast_block_header *block_list;
    jumbo_record *jumbo_list;
};

// The front end's context forms and lock helpers.
KELTO_EXTERN void *__malloc_r(runtime_context *ctx, size_t size);
KELTO_EXTERN void *__calloc_r(runtime_context *ctx, size_t count, size_t size);
KELTO_EXTERN void __free_r(runtime_context *ctx, void *pointer);
KELTO_EXTERN void *__memalign_r(runtime_context *ctx, size_t size, size_t alignment);
KELTO_EXTERN void __allocator_lock_obtain(runtime_context *ctx);
KELTO_EXTERN void __allocator_lock_release(runtime_context *ctx);
KELTO_EXTERN void __allocator_constructor(void);
KELTO_EXTERN void __allocator_destructor(void);

namespace kelto::memory {

// System memory: MEMF_SHARED with the given alignment, straight from exec,
// with MEMF_CLEAR as the type's extra bit when it is to be cleared.
// Raises the recoverable no-memory alert and sets ENOMEM when exec has none.
void *system_alloc(uint32 size, uint32 alignment, uint32 type = 0);
inline void system_free(void *block) { IExec->FreeVec(IExec, block); }

// A size computation that does not fit 32 bits yields this (never a valid
// request), so that the kinds refuse it instead of wrapping around.
inline constexpr uint64 size_limit = 0xFFFFFFFFull;

// A realloc that cannot get the memory to move its block: ENOMEM (also
// for a size the kinds refuse before asking exec, which sets nothing), and
// NULL.
__attribute__((cold, visibility("hidden"))) void *realloc_failed();

// Ends the program because a pool was handed a pointer it never gave out
// (or gave out and took back already). Writes one line to the debug output,
// gives up the caller's allocator lock so that the exit path can free and
// destroy the pool, and calls exit(20). Does not return.
[[noreturn]] __attribute__((cold, visibility("hidden"))) void stop_on_foreign_pointer(
    const char *kind, const char *operation, const void *pointer);

// __align_up, written out where it is used.
inline uintptr align_up(uintptr address, uint32 alignment)
{
    if (alignment == 0) return address;
    return (address + alignment - 1) & ~(uintptr)(alignment - 1);
}

// The block_fast kind's layout.
inline constexpr uint32 fast_block_size = 0x200000;  // 2 MiB
inline constexpr uint32 fast_block_header_size = 8;
inline constexpr uint32 fast_allocation_header_size = 8;
inline constexpr uint32 fast_jumbo_limit = 0x1FFFF0;

// The block_fast allocation of a request that fits the rest of the newest
// block: a pointer bump into *out. False when it does not fit (a first
// block, a new block and a jumbo record are __fast_alloc's).
inline bool fast_bump(void *state, uint32 size, uint32 alignment, void **out)
{
    auto *s = static_cast<fast_pool *>(state);
    fast_block_header *head = s->block_list;
    if (__builtin_expect(head == nullptr, 0) || alignment > fast_jumbo_limit) return false;
    // Not jumbo: size + alignment + 8 within the limit, written so that it
    // cannot wrap. Then in 32 bits: the offset of the candidate in its block
    // is below 2 MiB + 24, so with a size that is not jumbo the end offset
    // does not wrap either. One branch for both: the emulator ends a
    // translated block at every branch.
    uintptr block = reinterpret_cast<uintptr>(head);
    uintptr candidate = align_up(head->cursor + fast_allocation_header_size, alignment);
    bool jumbo = size > fast_jumbo_limit - fast_allocation_header_size - alignment;
    bool beyond = candidate - block + size > fast_block_size;
    if (__builtin_expect(jumbo | beyond, 0)) return false;
    reinterpret_cast<uint32 *>(candidate)[-2] = size;
    reinterpret_cast<uint32 *>(candidate)[-1] = 0;
    head->cursor = candidate + size;
    *out = reinterpret_cast<void *>(candidate);
    return true;
}

inline void *fast_alloc(void *state, uint32 size, uint32 alignment)
{
    void *p;
    if (fast_bump(state, size, alignment, &p)) return p;
    return __fast_alloc(state, size, alignment);
}

// Whether a block the pool just handed out holds only zeros, so that calloc
// need not clear it: the block_fast kind takes its blocks cleared and never
// hands out a byte of them twice (a jumbo record is not cleared).
inline bool known_zero(const pool_allocator *pool, const void *block)
{
    return pool->kind == POOL_KIND_BLOCK_FAST && reinterpret_cast<const uint32 *>(block)[-1] == 0;
}

// The kind's allocation, with the two kinds built for speed called directly
// rather than through the record's operation.
inline void *kind_alloc(pool_allocator *pool, uint32 size, uint32 alignment)
{
    if (pool->kind == POOL_KIND_BLOCK) return __block_alloc(pool->private_data, size, alignment);
    if (pool->kind == POOL_KIND_BLOCK_FAST) return fast_alloc(pool->private_data, size, alignment);
    return pool->op_alloc(pool->private_data, size, alignment);
}

// The kind's free of a pointer that is not NULL. The block_fast kind's free
// does nothing, so the front end does not call it at all.
inline void kind_free(pool_allocator *pool, void *pointer)
{
    if (pool->kind == POOL_KIND_BLOCK) return __block_free(pool->private_data, pointer);
    pool->op_free(pool->private_data, pointer);
}

// The allocator's lock of a context that has one (malloc_lock, the mutex,
// is made before the pool and removed after it): a lock word in the
// context, taken by `task` with one swap while it is free, the mutex used
// only to queue the tasks that find it held. It is not taken again by its
// holder.
// While no other task can reach the context, it is taken and given back
// with plain loads and stores (ground/lock_word.h).
inline bool lock_alone(const runtime_context *ctx)
{
    return __atomic_load_n(&ctx->other_tasks, __ATOMIC_RELAXED) == 0;
}

inline void take_lock(runtime_context *ctx, Task *task)
{
    core::lock_word_take(&ctx->malloc_lock_word, ctx->malloc_lock, task, lock_alone(ctx));
}

inline void give_lock(runtime_context *ctx)
{
    core::lock_word_give(&ctx->malloc_lock_word, lock_alone(ctx));
}

// Takes and gives back a context's allocator lock for the lifetime of the
// guard; a context without a lock (the shared one) takes nothing.
class allocator_lock_guard {
public:
    allocator_lock_guard(runtime_context *ctx, Task *task)
        : ctx_(ctx && ctx->malloc_lock ? ctx : nullptr)
    {
        if (ctx_) take_lock(ctx_, task);
    }
    ~allocator_lock_guard()
    {
        if (ctx_) give_lock(ctx_);
    }
    allocator_lock_guard(const allocator_lock_guard &) = delete;
    allocator_lock_guard &operator=(const allocator_lock_guard &) = delete;

private:
    runtime_context *ctx_;
};

}  // namespace kelto::memory
