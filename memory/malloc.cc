// The malloc family: the functions programs and the rest of the library
// allocate with. Each opener has its own pool of the kind chosen at open and
// its own lock around it; a caller whose context has no pool (the shared
// context, on which no constructor runs) takes system memory for each block.
//
// Blocks are 16-byte aligned unless a larger power of two is asked for, and
// a request of 0 bytes is served as one of 4.
#include <unistd.h>

#include "ground/ground.h"
#include "memory/memory_internal.h"

using kelto::memory::allocator_lock_guard;
using kelto::memory::default_alignment;
using kelto::memory::error_invalid;
using kelto::memory::error_no_memory;

namespace {

inline bool is_power_of_two(size_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

using kelto::core::calling_task;
using kelto::memory::give_lock;
using kelto::memory::take_lock;

void __allocator_lock_obtain(runtime_context *ctx)
{
    if (ctx && ctx->malloc_lock) take_lock(ctx, calling_task());
}

void __allocator_lock_release(runtime_context *ctx)
{
    if (ctx && ctx->malloc_lock &&
        kelto::core::lock_word_holder(&ctx->malloc_lock_word) == calling_task())
        give_lock(ctx);
}

namespace {

using kelto::memory::kind_alloc;
using kelto::memory::kind_free;
using kelto::memory::system_alloc;
using kelto::memory::system_free;

// One allocation for any context, NULL included: size 0 becomes 4, the pool
// (or system memory, for a context without one) is called under the
// context's lock when it has one, and a failure sets ENOMEM in that context.
// `cleared` is calloc's: where each block is system memory of its own (no
// pool, or the simple kind) exec hands it out cleared, which it can do from
// fresh pages; elsewhere it is ignored and calloc clears.
__attribute__((noinline)) void *allocate_any(runtime_context *ctx, size_t size, uint32 alignment,
                                             bool cleared = false)
{
    if (size == 0) size = 4;
    uint32 type = cleared ? MEMF_CLEAR : 0;
    if (!ctx) return system_alloc(size, alignment, type);
    bool lock = ctx->malloc_lock != nullptr;
    if (lock) take_lock(ctx, calling_task());
    pool_allocator *pool = ctx->allocator;
    void *p;
    if (!pool) p = system_alloc(size, alignment, type);
    else if (cleared && pool->kind == POOL_KIND_SIMPLE)
        p = __simple_alloc_typed(pool->private_data, size, alignment, type);
    else p = kind_alloc(pool, size, alignment);
    if (!p) ctx->errno_value = error_no_memory;
    if (lock) give_lock(ctx);
    return p;
}

// allocate_any for a context that is not NULL, with the common case, a
// context with its pool, written out at the caller with as few branches as
// it takes (the emulator ends a translated block at each). A context with
// a pool always has its lock: the allocator's constructor makes the lock
// before the pool, and its destructor removes the pool before the lock.
// `task` is the caller.
inline void *allocate(runtime_context *ctx, Task *task, size_t size, uint32 alignment)
{
    pool_allocator *pool = ctx->allocator;
    if (__builtin_expect(pool == nullptr, 0)) return allocate_any(ctx, size, alignment);
    size += (size_t)(size == 0) << 2;
    take_lock(ctx, task);
    void *p;
    int32 kind = pool->kind;
    void *state = pool->private_data;
    if (__builtin_expect(kind == POOL_KIND_BLOCK, 1)) {
        p = __block_alloc(state, size, alignment);
    } else if (kind == POOL_KIND_BLOCK_FAST) {
        if (__builtin_expect(kelto::memory::fast_bump(state, size, alignment, &p), 1))
            goto done;  // the bump does not fail: straight to the release
        p = __fast_alloc(state, size, alignment);
    } else {
        p = pool->op_alloc(state, size, alignment);
    }
    if (__builtin_expect(p == nullptr, 0)) ctx->errno_value = error_no_memory;
done:
    give_lock(ctx);
    return p;
}

// One free of a pointer that is not NULL, for any context, under the
// context's lock when it has one.
__attribute__((noinline)) void release_any(runtime_context *ctx, void *pointer)
{
    if (!ctx) return system_free(pointer);
    bool lock = ctx->malloc_lock != nullptr;
    if (lock) take_lock(ctx, calling_task());
    if (pool_allocator *pool = ctx->allocator) kind_free(pool, pointer);
    else system_free(pointer);
    if (lock) give_lock(ctx);
}

// release_any for a context that is not NULL, the common case (a context
// with its pool, and so its lock) written out.
// The block_fast kind's free does nothing and needs no lock.
// `task` is the caller.
inline void release(runtime_context *ctx, Task *task, void *pointer)
{
    pool_allocator *pool = ctx->allocator;
    if (__builtin_expect(pool == nullptr, 0)) return release_any(ctx, pointer);
    int32 kind = pool->kind;
    if (kind == POOL_KIND_BLOCK_FAST) return;
    take_lock(ctx, task);
    if (__builtin_expect(kind == POOL_KIND_BLOCK, 1)) __block_free(pool->private_data, pointer);
    else pool->op_free(pool->private_data, pointer);
    give_lock(ctx);
}

}  // namespace

void *__memalign_r(runtime_context *ctx, size_t size, size_t alignment)
{
    if (!ctx) return allocate_any(ctx, size, alignment);
    return allocate(ctx, calling_task(), size, alignment);
}

void *__malloc_r(runtime_context *ctx, size_t size)
{
    if (!ctx) return allocate_any(ctx, size, default_alignment);
    return allocate(ctx, calling_task(), size, default_alignment);
}

extern "C" void *malloc(size_t size)
{
    Task *task = calling_task();
    runtime_context *ctx = __own_context_of(task);
    if (__builtin_expect(ctx == nullptr, 0))
        return allocate_any(get_runtime_context(), size, default_alignment);
    return allocate(ctx, task, size, default_alignment);
}

void *__calloc_r(runtime_context *ctx, size_t count, size_t size)
{
    size_t total = 0;
    if (count != 0) {
        total = count * size;
        // Only operands of 16 bits or more can overflow 32 bits.
        if (((count | size) & 0xFFFF0000u) && total / count != size) {
            __set_errno(error_no_memory);
            return nullptr;
        }
    }
    pool_allocator *pool = ctx ? ctx->allocator : nullptr;
    // Blocks of system memory of their own come cleared from exec.
    if (!pool || pool->kind == POOL_KIND_SIMPLE)
        return allocate_any(ctx, total, default_alignment, true);
    void *p = __malloc_r(ctx, total);
    if (p && !kelto::memory::known_zero(pool, p)) memset(p, 0, total);
    return p;
}

extern "C" void *calloc(size_t count, size_t size)
{
    return __calloc_r(__current_context(), count, size);
}

void __free_r(runtime_context *ctx, void *pointer)
{
    if (!pointer) return;
    if (!ctx) return release_any(ctx, pointer);
    release(ctx, calling_task(), pointer);
}

extern "C" void free(void *pointer)
{
    if (!pointer) return;
    Task *task = calling_task();
    runtime_context *ctx = __own_context_of(task);
    if (__builtin_expect(ctx == nullptr, 0)) return release_any(get_runtime_context(), pointer);
    release(ctx, task, pointer);
}

extern "C" void *realloc(void *pointer, size_t size)
{
    Task *task = calling_task();
    runtime_context *ctx = __own_context_of(task);
    if (!ctx) ctx = get_runtime_context();
    if (size == 0) size = 4;
    allocator_lock_guard lock(ctx, task);
    pool_allocator *pool = ctx ? ctx->allocator : nullptr;
    // The default kind's resize, called directly (what __pool_realloc does
    // for a block and a size that are not 0).
    if (pool && pointer && pool->kind == POOL_KIND_BLOCK)
        return __block_realloc(pool->private_data, pointer, size, default_alignment);
    return __pool_realloc(pool, pointer, size);
}

extern "C" void *reallocarray(void *pointer, size_t count, size_t size)
{
    uint64 total = (uint64)count * size;
    if (size != 0 && total > 0xFFFFFFFFull) {
        __set_errno(error_no_memory);
        return nullptr;
    }
    return realloc(pointer, (size_t)total);
}

extern "C" void *memalign(size_t alignment, size_t size)
{
    if (!is_power_of_two(alignment)) {
        __set_errno(error_invalid);
        return nullptr;
    }
    // Every block of the family is at least 16-byte aligned; a smaller
    // power of two is served by the default alignment, which satisfies it.
    if (alignment < default_alignment) alignment = default_alignment;
    return __memalign_r(__current_context(), size, alignment);
}

extern "C" void *aligned_alloc(size_t alignment, size_t size)
{
    if (alignment != 0 && !is_power_of_two(alignment)) {
        __set_errno(error_invalid);
        return nullptr;
    }
    if (size > 0xFFFFFFFFu - alignment) {
        __set_errno(error_no_memory);
        return nullptr;
    }
    if (alignment <= default_alignment) return malloc(size);
    return memalign(alignment, size);
}

extern "C" int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < 4) return error_invalid;
    void *p = aligned_alloc(alignment, size);
    if (!p) {
        runtime_context *ctx = __current_context();
        return ctx ? ctx->errno_value : error_no_memory;
    }
    *out = p;
    return 0;
}

extern "C" void *valloc(size_t size)
{
    long page = sysconf(kelto::memory::sysconf_page_size);
    if (page < 0) page = kelto::memory::default_page_size;
    return memalign((size_t)page, size);
}

void __allocator_constructor(void)
{
    runtime_context *ctx = get_runtime_context();
    ctx->malloc_lock_word = kelto::core::lock_word{};
    ctx->malloc_lock = __create_mutex();
    if (!ctx->malloc_lock) {
        exit(20);
        return;
    }
    ctx->allocator = __pool_new(ctx->allocator_kind);
    if (!ctx->allocator) {
        __delete_mutex(ctx->malloc_lock);
        ctx->malloc_lock = nullptr;
        exit(20);
    }
}

void __allocator_destructor(void)
{
    runtime_context *ctx = get_runtime_context();
    APTR lock = ctx->malloc_lock;
    if (lock) take_lock(ctx, calling_task());
    if (ctx->allocator) {
        __pool_destroy(ctx->allocator);
        ctx->allocator = nullptr;
    }
    if (lock) {
        give_lock(ctx);
        __delete_mutex(lock);
        ctx->malloc_lock = nullptr;
    }
}
