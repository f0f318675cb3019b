// exec memory: vectors with type, alignment and fill, memory pools, and the
// accounting that kelto-run's memory check reads. Every block carries a
// header just before it so that FreeVec can check what it is given.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "exec_internal.h"

namespace plat {
namespace {

struct BlockHeader {
    uint32 magic;
    uint32 size;
    void *raw;
    BlockKind kind;
};
static_assert(sizeof(BlockHeader) == 16, "block header size");

constexpr uint32 LIVE = 0x4d454d21u; // "MEM!"
constexpr uint32 DEAD = 0x64656164u; // "dead"
// The simulated total of exec memory (AvailMem is this minus what is in use).
constexpr uint64 DEFAULT_TOTAL = 1024ull * 1024 * 1024;

// The accounting (64-bit counters; this processor has no 64-bit atomics).
std::mutex accounting_lock;
uint64 bytes_in_use = 0;
uint64 blocks_in_use = 0;
uint64 memory_limit = 0; // 0: no limit

// Books a new block; false when the limit does not allow it.
bool book(uint32 size)
{
    std::lock_guard<std::mutex> g(accounting_lock);
    if (memory_limit && bytes_in_use + size > memory_limit) return false;
    bytes_in_use += size;
    blocks_in_use += 1;
    return true;
}

void unbook(uint32 size)
{
    std::lock_guard<std::mutex> g(accounting_lock);
    bytes_in_use -= size;
    blocks_in_use -= 1;
}

BlockHeader *header_of(void *block)
{
    return reinterpret_cast<BlockHeader *>(static_cast<uint8 *>(block) - sizeof(BlockHeader));
}

// A memory pool: the blocks handed out from it, all freed with the pool.
struct Pool {
    static constexpr uint32 MAGIC = 0x504f4f4cu; // "POOL"
    uint32 magic = MAGIC;
    uint32 flags = 0;
    uint32 puddle = 0;
    uint32 threshold = 0;
    std::mutex lock;
    std::unordered_set<void *> blocks;
};

} // namespace

void *tracked_alloc(uint32 size, uint32 alignment, BlockKind kind, bool clear, uint8 fill)
{
    if (alignment < 16) alignment = 16;
    if (alignment & (alignment - 1)) return nullptr;
    const uint64 total = uint64(size) + alignment + sizeof(BlockHeader);
    if (total > 0xFFFFFFFFull) return nullptr;
    if (!book(size)) return nullptr;
    void *raw = std::malloc(static_cast<std::size_t>(total));
    if (!raw) {
        unbook(size);
        return nullptr;
    }
    uintptr user = (reinterpret_cast<uintptr>(raw) + sizeof(BlockHeader) + alignment - 1) &
                   ~uintptr(alignment - 1);
    void *block = reinterpret_cast<void *>(user);
    BlockHeader *h = header_of(block);
    h->magic = LIVE;
    h->size = size;
    h->raw = raw;
    h->kind = kind;
    if (clear) std::memset(block, fill, size);
    return block;
}

bool tracked_free(void *block, BlockKind kind, const char *caller)
{
    if (!block) return true;
    BlockHeader *h = header_of(block);
    if (h->magic != LIVE || h->kind != kind) {
        debug_printf("%s: 0x%08lx is not a block of this kind%s; not freed\n", caller,
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(block)),
                     h->magic == DEAD ? " (freed twice?)" : "");
        return false;
    }
    h->magic = DEAD;
    unbook(h->size);
    std::free(h->raw);
    return true;
}

uint32 tracked_size(void *block)
{
    return header_of(block)->size;
}

MemoryUse memory_in_use()
{
    std::lock_guard<std::mutex> g(accounting_lock);
    return MemoryUse{static_cast<std::size_t>(bytes_in_use),
                     static_cast<std::size_t>(blocks_in_use)};
}

void set_memory_limit(std::size_t bytes)
{
    std::lock_guard<std::mutex> g(accounting_lock);
    memory_limit = bytes;
}

namespace exec {

APTR AllocVecTagList(ExecIFace *, uint32 size, const TagItem *tags)
{
    uint32 type = tag_data(tags, AVT_Type, MEMF_PRIVATE);
    uint32 alignment = tag_data(tags, AVT_Alignment, 16);
    bool clear = (type & MEMF_CLEAR) != 0;
    uint8 fill = 0;
    if (has_tag(tags, AVT_ClearWithValue)) {
        clear = true;
        fill = static_cast<uint8>(tag_data(tags, AVT_ClearWithValue, 0));
    }
    if (alignment == 0) alignment = 16;
    if (alignment & (alignment - 1)) {
        debug_printf("AllocVecTags: alignment %lu is not a power of two\n",
                     static_cast<unsigned long>(alignment));
        return nullptr;
    }
    return tracked_alloc(size, alignment, BlockKind::vec, clear, fill);
}

APTR AllocVecTags(ExecIFace *self, uint32 size, ...)
{
    va_list ap;
    va_start(ap, size);
    TagCollector tags(ap);
    va_end(ap);
    return AllocVecTagList(self, size, tags.list());
}

void FreeVec(ExecIFace *, APTR block)
{
    tracked_free(block, BlockKind::vec, "FreeVec");
}

APTR AllocVec(ExecIFace *, uint32 size, uint32 flags)
{
    return tracked_alloc(size, 16, BlockKind::vec, (flags & MEMF_CLEAR) != 0, 0);
}

void CopyMem(ExecIFace *, const void *src, void *dst, uint32 size)
{
    if (size) std::memmove(dst, src, size);
}

uint32 AvailMem(ExecIFace *, uint32)
{
    std::lock_guard<std::mutex> g(accounting_lock);
    uint64 total = memory_limit ? memory_limit : DEFAULT_TOTAL;
    uint64 used = bytes_in_use;
    return used >= total ? 0 : static_cast<uint32>(total - used);
}

BOOL LockMem(ExecIFace *, APTR, uint32)
{
    return TRUE; // host memory is never paged out from under a task here
}

void UnlockMem(ExecIFace *, APTR, uint32) {}

uint32 TypeOfMem(ExecIFace *, const void *addr)
{
    // One address space: every address is visible to every task.
    return addr ? (MEMF_PUBLIC | MEMF_SHARED) : 0;
}

// Pools -------------------------------------------------------------------

APTR create_pool(const TagItem *tags)
{
    void *mem = tracked_alloc(sizeof(Pool), alignof(Pool), BlockKind::sysobject, false, 0);
    if (!mem) return nullptr;
    Pool *pool = new (mem) Pool;
    pool->flags = tag_data(tags, ASOPOOL_MFlags, MEMF_PRIVATE);
    pool->puddle = tag_data(tags, ASOPOOL_Puddle, 8192);
    pool->threshold = tag_data(tags, ASOPOOL_Threshold, pool->puddle);
    return pool;
}

void delete_pool(APTR object)
{
    Pool *pool = static_cast<Pool *>(object);
    if (pool->magic != Pool::MAGIC) {
        debug_printf("FreeSysObject: 0x%08lx is not a memory pool\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(object)));
        return;
    }
    for (void *b : pool->blocks) tracked_free(b, BlockKind::pooled, "FreeSysObject(pool)");
    pool->blocks.clear();
    pool->magic = 0;
    pool->~Pool();
    tracked_free(object, BlockKind::sysobject, "FreeSysObject(pool)");
}

APTR AllocPooled(ExecIFace *, APTR object, uint32 size)
{
    Pool *pool = static_cast<Pool *>(object);
    if (!pool || pool->magic != Pool::MAGIC) {
        debug_printf("AllocPooled: 0x%08lx is not a memory pool\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(object)));
        return nullptr;
    }
    void *b = tracked_alloc(size, 16, BlockKind::pooled, (pool->flags & MEMF_CLEAR) != 0, 0);
    if (!b) return nullptr;
    std::lock_guard<std::mutex> g(pool->lock);
    pool->blocks.insert(b);
    return b;
}

void FreePooled(ExecIFace *, APTR object, APTR block, uint32)
{
    Pool *pool = static_cast<Pool *>(object);
    if (!block) return;
    if (!pool || pool->magic != Pool::MAGIC) {
        debug_printf("FreePooled: 0x%08lx is not a memory pool\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(object)));
        return;
    }
    {
        std::lock_guard<std::mutex> g(pool->lock);
        if (!pool->blocks.erase(block)) {
            debug_printf("FreePooled: 0x%08lx is not a block of this pool\n",
                         static_cast<unsigned long>(reinterpret_cast<uintptr>(block)));
            return;
        }
    }
    tracked_free(block, BlockKind::pooled, "FreePooled");
}

} // namespace exec
} // namespace plat
