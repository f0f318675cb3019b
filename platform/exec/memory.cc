// exec memory: vectors with type, alignment and fill, memory pools, and the
// accounting that kelto-run's memory check reads. Every block carries a
// header just before it so that FreeVec can check what it is given.
#include <malloc.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "exec_internal.h"

namespace plat {
namespace {

struct BlockHeader {
    TaskState *owner; // the task that allocated it
    uint32 magic;
    uint32 size;
    void *raw;
    BlockKind kind;
};
static_assert(sizeof(BlockHeader) == 20, "block header size");

constexpr uint32 LIVE = 0x4d454d21u; // "MEM!"
constexpr uint32 DEAD = 0x64656164u; // "dead"
// The simulated total of exec memory (AvailMem is this minus what is in use).
constexpr uint64 DEFAULT_TOTAL = 1024ull * 1024 * 1024;

// The accounting. Every live block lies in this 32-bit address space, so
// the bytes in use always fit 32 bits; the counters are atomic so that
// allocating and freeing take no lock. They order nothing else, hence the
// relaxed accesses.
std::atomic<uint32> bytes_in_use{0};
std::atomic<uint32> blocks_in_use{0};
std::atomic<uint32> memory_limit{0}; // 0: no limit

// Books a new block; false when the limit does not allow it.
bool book(uint32 size)
{
    const uint32 limit = memory_limit.load(std::memory_order_relaxed);
    if (!limit) {
        bytes_in_use.fetch_add(size, std::memory_order_relaxed);
    } else {
        uint32 used = bytes_in_use.load(std::memory_order_relaxed);
        do {
            if (uint64(used) + size > limit) return false;
        } while (!bytes_in_use.compare_exchange_weak(used, used + size,
                                                     std::memory_order_relaxed));
    }
    blocks_in_use.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void unbook(uint32 size)
{
    bytes_in_use.fetch_sub(size, std::memory_order_relaxed);
    blocks_in_use.fetch_sub(1, std::memory_order_relaxed);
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

// Large blocks. The host maps each large piece afresh and unmaps it when
// it is freed, so a program that takes and gives back big buffers over and
// over would pay for every page of every buffer being faulted in again. The
// last few large pieces freed are kept (host memory only: the accounting
// counts blocks, not this) and handed out again for a request they fit
// without much waste.
class LargeCache {
  public:
    static constexpr std::size_t THRESHOLD = 128 * 1024; // smaller pieces: the host's own
    static constexpr std::size_t KEPT_BYTES = 16 * 1024 * 1024;
    static constexpr int SLOTS = 8;

    // A kept piece of at least `bytes` and at most a quarter more, or null.
    void *take(std::size_t bytes)
    {
        std::lock_guard<std::mutex> g(lock_);
        int best = -1;
        for (int i = 0; i < count_; i++) {
            const std::size_t c = pieces_[i].capacity;
            if (c >= bytes && c - bytes <= bytes / 4 &&
                (best < 0 || c < pieces_[best].capacity))
                best = i;
        }
        if (best < 0) return nullptr;
        void *raw = pieces_[best].raw;
        kept_ -= pieces_[best].capacity;
        pieces_[best] = pieces_[--count_];
        return raw;
    }

    // Keeps a piece being freed; false when it is not kept (the caller frees it).
    bool keep(void *raw, std::size_t capacity)
    {
        if (capacity > KEPT_BYTES) return false;
        void *evicted[SLOTS];
        int n_evicted = 0;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Room is made by letting the oldest pieces go.
            while (count_ && (count_ == SLOTS || kept_ + capacity > KEPT_BYTES)) {
                evicted[n_evicted++] = pieces_[0].raw;
                kept_ -= pieces_[0].capacity;
                for (int i = 1; i < count_; i++) pieces_[i - 1] = pieces_[i];
                count_--;
            }
            pieces_[count_++] = Piece{raw, capacity};
            kept_ += capacity;
        }
        for (int i = 0; i < n_evicted; i++) std::free(evicted[i]);
        return true;
    }

    // Gives every kept piece back to the host (when the host runs short).
    bool release()
    {
        void *all[SLOTS];
        int n;
        {
            std::lock_guard<std::mutex> g(lock_);
            n = count_;
            for (int i = 0; i < n; i++) all[i] = pieces_[i].raw;
            count_ = 0;
            kept_ = 0;
        }
        for (int i = 0; i < n; i++) std::free(all[i]);
        return n > 0;
    }

  private:
    struct Piece {
        void *raw;
        std::size_t capacity;
    };
    std::mutex lock_;
    Piece pieces_[SLOTS] = {};
    int count_ = 0;
    std::size_t kept_ = 0;
};

constinit LargeCache large_cache;

void *host_alloc(std::size_t bytes)
{
    if (bytes >= LargeCache::THRESHOLD)
        if (void *raw = large_cache.take(bytes)) return raw;
    void *raw = std::malloc(bytes);
    if (!raw && large_cache.release()) raw = std::malloc(bytes);
    return raw;
}

void host_free(void *raw)
{
    const std::size_t capacity = malloc_usable_size(raw);
    if (capacity >= LargeCache::THRESHOLD && large_cache.keep(raw, capacity)) return;
    std::free(raw);
}

} // namespace

void *tracked_alloc(uint32 size, uint32 alignment, BlockKind kind, bool clear, uint8 fill)
{
    if (alignment < 16) alignment = 16;
    if (alignment & (alignment - 1)) return nullptr;
    const uint64 total = uint64(size) + alignment + sizeof(BlockHeader);
    if (total > 0xFFFFFFFFull) return nullptr;
    if (!book(size)) return nullptr;
    // A large block cleared to 0 comes from the host's calloc, which maps
    // fresh pages (zero already) rather than clearing a kept piece. The
    // host's mapping threshold is fixed for that at the first such block:
    // left to itself it rises once a mapped block is freed, and calloc then
    // clears heap memory instead.
    const bool fresh_zero = clear && fill == 0 && total >= LargeCache::THRESHOLD;
    if (fresh_zero) {
        static const bool fixed = mallopt(M_MMAP_THRESHOLD, LargeCache::THRESHOLD) != 0;
        (void)fixed;
    }
    void *raw = fresh_zero ? std::calloc(1, static_cast<std::size_t>(total))
                           : host_alloc(static_cast<std::size_t>(total));
    if (!raw && fresh_zero && large_cache.release()) raw = std::calloc(1, total);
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
    TaskState *owner = calling_state();
    h->owner = owner;
    owner->memory_blocks.fetch_add(1, std::memory_order_relaxed);
    owner->memory_bytes.fetch_add(size, std::memory_order_relaxed);
    if (clear && !fresh_zero) fill_block(block, static_cast<uint8>(fill), size);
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
    h->owner->memory_blocks.fetch_sub(1, std::memory_order_relaxed);
    h->owner->memory_bytes.fetch_sub(h->size, std::memory_order_relaxed);
    host_free(h->raw);
    return true;
}

void tracked_retire(void *block)
{
    BlockHeader *h = header_of(block);
    h->magic = DEAD;
    unbook(h->size);
    h->owner->memory_blocks.fetch_sub(1, std::memory_order_relaxed);
    h->owner->memory_bytes.fetch_sub(h->size, std::memory_order_relaxed);
}

bool tracked_revive(void *block)
{
    BlockHeader *h = header_of(block);
    if (!book(h->size)) return false;
    h->magic = LIVE;
    TaskState *owner = calling_state();
    h->owner = owner;
    owner->memory_blocks.fetch_add(1, std::memory_order_relaxed);
    owner->memory_bytes.fetch_add(h->size, std::memory_order_relaxed);
    return true;
}

uint32 tracked_size(void *block)
{
    return header_of(block)->size;
}

MemoryUse memory_in_use()
{
    return MemoryUse{bytes_in_use.load(std::memory_order_relaxed),
                     blocks_in_use.load(std::memory_order_relaxed)};
}

void set_memory_limit(std::size_t bytes)
{
    memory_limit.store(static_cast<uint32>(bytes), std::memory_order_relaxed);
}

namespace exec {
namespace {

// The options of a vector, from its tags; the first of each tag counts.
struct VecOptions {
    uint32 type = MEMF_PRIVATE;
    uint32 alignment = 16;
    uint8 fill = 0;
    bool seen_type = false, seen_alignment = false, clear_with_value = false;

    void take(uint32 tag, uint32 data)
    {
        switch (tag) {
        case AVT_Type:
            if (!seen_type) type = data;
            seen_type = true;
            break;
        case AVT_Alignment:
            if (!seen_alignment) alignment = data;
            seen_alignment = true;
            break;
        case AVT_ClearWithValue:
            if (!clear_with_value) fill = static_cast<uint8>(data);
            clear_with_value = true;
            break;
        default:
            break;
        }
    }

    APTR allocate(uint32 size) const
    {
        const bool clear = clear_with_value || (type & MEMF_CLEAR) != 0;
        uint32 align = alignment ? alignment : 16;
        if (align & (align - 1)) {
            debug_printf("AllocVecTags: alignment %lu is not a power of two\n",
                         static_cast<unsigned long>(align));
            return nullptr;
        }
        return tracked_alloc(size, align, BlockKind::vec, clear, fill);
    }
};

} // namespace

APTR AllocVecTagList(ExecIFace *, uint32 size, const TagItem *tags)
{
    VecOptions options;
    const TagItem *cursor = tags;
    while (const TagItem *t = next_tag_item(cursor)) options.take(t->tag, t->data);
    return options.allocate(size);
}

APTR AllocVecTags(ExecIFace *self, uint32 size, ...)
{
    // The usual list holds only this call's own tags and ends with TAG_DONE:
    // it is read straight from the arguments, without a copy. A list that
    // steers itself (TAG_MORE, TAG_SKIP, TAG_IGNORE) is copied and read as a
    // tag list.
    VecOptions options;
    va_list ap;
    va_start(ap, size);
    for (;;) {
        const uint32 tag = va_arg(ap, uint32);
        if (tag == TAG_DONE) break;
        if (tag == TAG_MORE || tag == TAG_SKIP || tag == TAG_IGNORE) {
            va_end(ap);
            va_start(ap, size);
            TagCollector tags(ap);
            va_end(ap);
            return AllocVecTagList(self, size, tags.list());
        }
        options.take(tag, va_arg(ap, uint32));
    }
    va_end(ap);
    return options.allocate(size);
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
    if (size) copy_block(dst, src, size);
}

uint32 AvailMem(ExecIFace *, uint32 flags)
{
    const uint32 limit = memory_limit.load(std::memory_order_relaxed);
    uint64 total = limit ? limit : DEFAULT_TOTAL;
    if (flags & MEMF_TOTAL) return static_cast<uint32>(total);
    uint64 used = bytes_in_use.load(std::memory_order_relaxed);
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

void FreePooled(ExecIFace *, APTR object, APTR block, uint32 size)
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
    // The real system finds the block's place in the pool by the size it is
    // given, so a size other than the one allocated is a fault of the caller.
    if (size != tracked_size(block))
        debug_printf("FreePooled: 0x%08lx freed with size %lu, allocated with %lu\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(block)),
                     static_cast<unsigned long>(size),
                     static_cast<unsigned long>(tracked_size(block)));
    tracked_free(block, BlockKind::pooled, "FreePooled");
}

} // namespace exec
} // namespace plat
