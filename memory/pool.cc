// The pool layer: creation of a pool of a given kind, the dispatching
// functions the malloc family calls, and the path without a pool, where
// every block is system memory of its own.
#include "memory/memory_internal.h"

namespace kelto::memory {

void *system_alloc(uint32 size, uint32 alignment, uint32 type)
{
    void *block = IExec->AllocVecTags(IExec, size, AVT_Type, MEMF_SHARED | type, AVT_Alignment,
                                      alignment, TAG_DONE);
    if (!block) {
        IExec->Alert(IExec, alert_no_memory);
        __set_errno(error_no_memory);
    }
    return block;
}

void *realloc_failed()
{
    __set_errno(error_no_memory);
    return nullptr;
}

void stop_on_foreign_pointer(const char *kind, const char *operation, const void *pointer)
{
    IExec->DebugPrintF(IExec,
                       "kelto.library: %s allocator: %s of 0x%08lx, a pointer this pool does not "
                       "hold; the program ends\n",
                       kind, operation, (unsigned long)(uintptr)pointer);
    // The front end holds the caller's allocator lock around every call into
    // the pool, and the exit path frees memory and destroys the pool under
    // that same, non-recursive lock: give it up first.
    __allocator_lock_release(get_runtime_context());
    exit(20);
    // exit does not come back once the program runs; should it ever, the
    // task still must not return into the pool.
    for (;;) IExec->RemTask(IExec, nullptr);
}

}  // namespace kelto::memory

using namespace kelto::memory;

uintptr __align_up(uintptr address, uint32 alignment) { return align_up(address, alignment); }

void __pool_nop(void *) {}

void __pool_nop_free(void *, void *) {}

pool_allocator *__pool_new(int32 kind)
{
    auto *pool = static_cast<pool_allocator *>(__pool_alloc16(nullptr, sizeof(pool_allocator)));
    if (!pool) return nullptr;
    pool->kind = kind;
    bool ok;
    switch (kind) {
    case POOL_KIND_SIMPLE: ok = __simple_pool_init(pool); break;
    case POOL_KIND_BLOCK: ok = __block_pool_init(pool); break;
    case POOL_KIND_STRICT: ok = __strict_pool_init(pool); break;
    case POOL_KIND_BLOCK_FAST: ok = __fast_pool_init(pool); break;
    default: ok = false; break;  // the library creates only the four kinds
    }
    if (!ok) {
        __pool_free(nullptr, pool);
        return nullptr;
    }
    return pool;
}

void *__pool_alloc(pool_allocator *pool, uint32 size, uint32 alignment)
{
    if (pool) {
        if (size == 0) return nullptr;
        return kind_alloc(pool, size, alignment);
    }
    return system_alloc(size, alignment);
}

void *__pool_alloc16(pool_allocator *pool, uint32 size)
{
    return __pool_alloc(pool, size, default_alignment);
}

void __pool_free(pool_allocator *pool, void *pointer)
{
    if (pool) {
        if (pointer) kind_free(pool, pointer);
        return;
    }
    system_free(pointer);
}

void *__pool_realloc(pool_allocator *pool, void *pointer, uint32 size)
{
    // System memory has no resize, and the length of a block is not
    // recorded on this path.
    if (!pool) return nullptr;
    if (!pointer) return __pool_alloc(pool, size, default_alignment);
    if (size == 0) {
        pool->op_free(pool->private_data, pointer);
        return nullptr;
    }
    return pool->op_realloc(pool->private_data, pointer, size, default_alignment);
}

void __pool_destroy(pool_allocator *pool)
{
    if (!pool) return;
    pool->op_free_all(pool->private_data);
    pool->op_cleanup(pool->private_data);
    __pool_free(nullptr, pool);
}
