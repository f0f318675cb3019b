// System V shared memory: shmget, shmat, shmdt, shmctl and shmids. All
// programs share one address space, so a segment is a block of exec shared
// memory and attaching gives its address. Every call holds the table lock
// from start to end; all segments together stay below the resource's budget.
#include "ipc.h"

#include <string.h>

namespace {

using namespace kelto::ipc;

constexpr uint32 clear_on_attach = 0x200;
constexpr uint32 removed_mode = 0x400;
constexpr uint32 remove_pending = 1;

ipc_table *table(runtime_resource *r)
{
    return &r->shm_table;
}

int32 match_address(APTR object, uint32 address)
{
    return reinterpret_cast<uint32>(static_cast<shmid_ds *>(object)->shm_addr) == address;
}

// Frees a segment's memory and record and returns its bytes to the budget.
void free_segment(runtime_resource *r, shmid_ds *seg)
{
    if (seg->shm_addr) r->shm_bytes_used -= static_cast<uint32>(seg->shm_segsz);
    shared_free(seg->shm_addr);
    shared_free(seg);
}

} // namespace

void kelto::ipc::shm_destroy(APTR object, int32)
{
    shmid_ds *seg = static_cast<shmid_ds *>(object);
    shared_free(seg->shm_addr);
    shared_free(seg);
}

extern "C" APTR __shm_segment_create(int32 key, int32 flags)
{
    shmid_ds *seg = static_cast<shmid_ds *>(shared_alloc(sizeof(shmid_ds)));
    if (!seg) return nullptr;
    seg->shm_perm.key = key;
    seg->shm_perm.mode = (flags & 0x1ff) | clear_on_attach;
    return seg;
}

extern "C" void __shm_discard(APTR segment, int32)
{
    if (runtime_resource *r = resource()) free_segment(r, static_cast<shmid_ds *>(segment));
}

extern "C" void __shm_destroy_on_remove(APTR segment, int32 id)
{
    __shm_discard(segment, id);
}

extern "C" void __shm_destroy_on_detach(APTR segment, int32 id)
{
    __shm_discard(segment, id);
}

extern "C" int32 __shm_match_address(APTR segment, uint32 address)
{
    return match_address(segment, address);
}

extern "C" int shmget(key_t key, size_t size, int flags)
{
    runtime_resource *r = resource();
    if (!r) return (__set_errno(ENOMEM), -1);
    table_guard guard(table(r));
    // The sum must stay below the limit (this test comes before the key).
    if (size >= r->shm_byte_limit - r->shm_bytes_used) return (__set_errno(ENOMEM), -1);
    int32 id = __ipc_get(table(r), key, flags, __shm_segment_create);
    if (id < 0) return (__set_errno(-id), -1);
    shmid_ds *seg = static_cast<shmid_ds *>(__ipc_lookup(table(r), id));
    if (seg->shm_addr) return id;
    // A new segment has a size; 0 only finds an existing one.
    if (size == 0) {
        __ipc_remove(table(r), id, __shm_discard);
        return (__set_errno(EINVAL), -1);
    }
    seg->shm_addr = shared_alloc(static_cast<uint32>(size));
    if (!seg->shm_addr) {
        __ipc_remove(table(r), id, __shm_discard);
        return (__set_errno(ENOMEM), -1);
    }
    r->shm_bytes_used += static_cast<uint32>(size);
    seg->shm_segsz = static_cast<int>(size);
    return id;
}

extern "C" void *shmat(int id, const void *addr, int)
{
    void *const failed = reinterpret_cast<void *>(-1);
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), failed);
    table_guard guard(table(r));
    shmid_ds *seg = static_cast<shmid_ds *>(__ipc_lookup(table(r), id));
    if (!seg) return (__set_errno(EIDRM), failed);
    if (addr && addr != seg->shm_addr) return (__set_errno(EINVAL), failed);
    seg->shm_nattch++;
    if (seg->shm_perm.mode & clear_on_attach) {
        memset(seg->shm_addr, 0, static_cast<size_t>(seg->shm_segsz));
        seg->shm_perm.mode &= ~clear_on_attach;
    }
    return seg->shm_addr;
}

extern "C" int shmdt(const void *addr)
{
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    table_guard guard(table(r));
    int32 id = -1;
    shmid_ds *seg = static_cast<shmid_ds *>(
        __ipc_find(table(r), __shm_match_address, reinterpret_cast<uint32>(addr), &id));
    if (!seg || !addr) return (__set_errno(EIDRM), -1);
    // A segment nobody has attached any more cannot be detached again.
    if (seg->shm_nattch == 0) return (__set_errno(EINVAL), -1);
    seg->shm_nattch--;
    if (seg->shm_nattch == 0 && (seg->shm_flags & remove_pending))
        __ipc_remove(table(r), id, __shm_destroy_on_detach);
    return 0;
}

extern "C" int shmctl(int id, int cmd, struct shmid_ds *buf)
{
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    table_guard guard(table(r));
    shmid_ds *seg = static_cast<shmid_ds *>(__ipc_lookup(table(r), id));
    if (!seg) return (__set_errno(EIDRM), -1);
    switch (cmd) {
    case IPC_RMID:
        seg->shm_flags |= remove_pending;
        seg->shm_perm.mode |= removed_mode;
        if (seg->shm_nattch == 0) __ipc_remove(table(r), id, __shm_destroy_on_remove);
        return 0;
    case IPC_SET:
        return 0;
    case IPC_STAT:
        if (!buf) return (__set_errno(EFAULT), -1);
        memcpy(buf, seg, sizeof *buf);
        return 0;
    case SHM_LOCK:
        if (!IExec->LockMem(IExec, seg->shm_addr, static_cast<uint32>(seg->shm_segsz)))
            return (__set_errno(EACCES), -1);
        return 0;
    case SHM_UNLOCK:
        IExec->UnlockMem(IExec, seg->shm_addr, static_cast<uint32>(seg->shm_segsz));
        return 0;
    default:
        return (__set_errno(EINVAL), -1);
    }
}

extern "C" int shmids(int *buf, unsigned int nids, unsigned int *pnids)
{
    return list_ids(&runtime_resource::shm_table, buf, nids, pnids);
}
