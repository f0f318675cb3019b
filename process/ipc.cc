// System V IPC common to the three kinds: the id tables of the resource
// (get-or-create by key, lookup, removal, listing), the waiting protocol by
// which a caller sleeps until another program changes an object, and ftok.
//
// A waiter appends a node naming its task to the object's wait list while it
// holds the object's lock, lets the lock go and suspends itself. A waker
// takes every node off the list and restarts its task, but only once that
// task has really suspended itself, so that a restart can never come before
// the suspension and be lost. The woken callers start their operation again
// from the table lookup.
#include "ipc.h"

#include <kelto/library.h>
#include <string.h>

namespace kelto::ipc {

runtime_resource *resource()
{
    return static_cast<runtime_resource *>(IExec->OpenResource(IExec, RESOURCE_NAME));
}

APTR shared_alloc(uint32 size)
{
    return IExec->AllocVecTags(IExec, size, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0,
                               TAG_DONE);
}

void shared_free(APTR block)
{
    if (block) IExec->FreeVec(IExec, block);
}

MinList *new_wait_list()
{
    MinList *list = static_cast<MinList *>(shared_alloc(sizeof(MinList)));
    if (list) IExec->NewList(IExec, reinterpret_cast<List *>(list));
    return list;
}

void free_wait_list(MinList *list)
{
    shared_free(list);
}

int32 own_pid()
{
    return static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS));
}

} // namespace kelto::ipc

using namespace kelto::ipc;

extern "C" void __ipc_table_lock(ipc_table *table)
{
    obtain(table->table_lock);
}

extern "C" void __ipc_table_unlock(ipc_table *table)
{
    release(table->table_lock);
}

namespace {

// The index of a table's present objects, kept in the block of `entries`
// behind its `capacity` slots, so that a look-up by key or by predicate
// visits the objects there are rather than every slot ever handed out:
// `live` holds the slots of the `live_count` present objects in no order,
// `place` gives each present slot's position in `live`, and `lowest_empty`
// is a slot below which no slot is empty.
struct table_index {
    int32 *live;
    int32 *place;
    int32 *lowest_empty;
};

uint32 block_size(int32 capacity) {
    return static_cast<uint32>(capacity) * (sizeof(APTR) + 2 * sizeof(int32)) + sizeof(int32);
}

table_index index_of(ipc_table *table) {
    int32 *words = reinterpret_cast<int32 *>(table->entries + table->capacity);
    return {words, words + table->capacity, words + 2 * table->capacity};
}

// The first empty slot, or used_slots when none is empty.
int32 first_empty(ipc_table *table) {
    if (!table->entries)
        return table->used_slots;
    int32 *lowest = index_of(table).lowest_empty;
    int32 slot = *lowest;
    while (slot < table->used_slots && table->entries[slot])
        slot++;
    *lowest = slot;
    return slot;
}

// The lowest slot of a present object for which match(object) holds, or -1.
template <typename Match> int32 lowest_match(ipc_table *table, Match match) {
    if (!table->entries)
        return -1;
    const int32 *live = index_of(table).live;
    int32 found = -1;
    for (int32 k = 0; k < table->live_count; k++) {
        int32 slot = live[k];
        if ((found < 0 || slot < found) && match(table->entries[slot]))
            found = slot;
    }
    return found;
}

// Gives the table 32 more slots; false when there is no memory (the table
// stays as it was).
bool grow(ipc_table *table) {
    const int32 capacity = table->capacity + 32;
    APTR *grown = static_cast<APTR *>(shared_alloc(block_size(capacity)));
    if (!grown)
        return false;
    int32 *words = reinterpret_cast<int32 *>(grown + capacity);
    table_index to = {words, words + capacity, words + 2 * capacity};
    if (table->entries) {
        table_index from = index_of(table);
        for (int32 i = 0; i < table->capacity; i++) {
            grown[i] = table->entries[i];
            to.place[i] = from.place[i];
        }
        for (int32 k = 0; k < table->live_count; k++)
            to.live[k] = from.live[k];
        *to.lowest_empty = *from.lowest_empty;
    }
    shared_free(table->entries);
    table->entries = grown;
    table->capacity = capacity;
    return true;
}

} // namespace

extern "C" int32 __ipc_get(ipc_table *table, int32 key, int32 flags, ipc_create_fn create)
{
    int32 slot;
    if (key == IPC_PRIVATE) {
        slot = table->used_slots;
        flags |= IPC_CREAT;
    } else {
        int32 found = lowest_match(table, [key](APTR object) {
            return static_cast<struct ipc_perm *>(object)->key == key;
        });
        if (found >= 0) {
            if ((flags & IPC_CREAT) && (flags & IPC_EXCL))
                return -EEXIST;
            return found;
        }
        if (!(flags & IPC_CREAT)) return -ENOENT;
        slot = first_empty(table);
    }
    // Room first, so that a failed growth leaves no object behind.
    if (slot == table->used_slots && table->used_slots == table->capacity && !grow(table))
        return -ENOMEM;
    APTR object = create(key, flags);
    if (!object) return -EPERM;
    static_cast<struct ipc_perm *>(object)->seq = table->next_sequence++;
    table->entries[slot] = object;
    if (slot == table->used_slots) table->used_slots++;
    table_index index = index_of(table);
    index.live[table->live_count] = slot;
    index.place[slot] = table->live_count;
    table->live_count++;
    return slot;
}

extern "C" APTR __ipc_lookup(ipc_table *table, int32 id)
{
    if (id < 0 || id >= table->used_slots) return nullptr;
    return table->entries[id];
}

extern "C" APTR __ipc_find(ipc_table *table, ipc_match_fn pred, uint32 word, int32 *index)
{
    int32 found =
        lowest_match(table, [pred, word](APTR object) { return pred(object, word) != 0; });
    if (found < 0)
        return nullptr;
    if (index)
        *index = found;
    return table->entries[found];
}

extern "C" void __ipc_remove(ipc_table *table, int32 id, ipc_destroy_fn destroy)
{
    APTR object = __ipc_lookup(table, id);
    if (!object) return;
    table->entries[id] = nullptr;
    table_index index = index_of(table);
    int32 last = index.live[--table->live_count];
    index.live[index.place[id]] = last;
    index.place[last] = index.place[id];
    if (id < *index.lowest_empty)
        *index.lowest_empty = id;
    if (destroy) destroy(object, id);
}

extern "C" int32 __ipc_ids(ipc_table *table, int *ids, uint32 nids, uint32 *count)
{
    if (count) *count = static_cast<uint32>(table->live_count);
    if (nids < static_cast<uint32>(table->live_count) || !ids) return 0;
    uint32 n = 0;
    for (int32 i = 0; i < table->used_slots; i++)
        if (table->entries[i]) ids[n++] = i;
    return 0;
}

int kelto::ipc::list_ids(ipc_table runtime_resource::*table, int *ids, unsigned int nids,
                        unsigned int *count)
{
    runtime_resource *r = resource();
    if (!r) {
        if (count) *count = 0;
        return 0;
    }
    table_guard guard(&(r->*table));
    return __ipc_ids(&(r->*table), ids, nids, count);
}

extern "C" ipc_waiter *__ipc_add_waiter(MinList *list)
{
    ipc_waiter *w = static_cast<ipc_waiter *>(shared_alloc(sizeof(ipc_waiter)));
    if (!w) return nullptr;
    const int8 bit = IExec->AllocSignal(IExec, -1);
    if (bit < 0) {
        shared_free(w);
        return nullptr;
    }
    w->task = IExec->FindTask(IExec, nullptr);
    w->signal_mask = 1u << bit;
    w->woken = 0;
    IExec->SetSignal(IExec, 0, w->signal_mask);
    IExec->AddTail(IExec, reinterpret_cast<List *>(list), reinterpret_cast<Node *>(&w->node));
    return w;
}

// Waits (holding no lock) until a waker has taken the node off its list and
// signalled: the signal is sent after `woken` is set, so the node is the
// waker's to read until the signal arrives, and no stray signal is left
// behind on the task.
extern "C" void __ipc_sleep(ipc_waiter *waiter)
{
    const uint32 mask = waiter->signal_mask;
    do IExec->Wait(IExec, mask);
    while (!__atomic_load_n(&waiter->woken, __ATOMIC_ACQUIRE));
    for (int8 bit = 0; bit < 32; bit++)
        if (mask == 1u << bit) IExec->FreeSignal(IExec, bit);
    shared_free(waiter);
}

extern "C" void __ipc_wake_all(MinList *list)
{
    while (Node *n = IExec->RemHead(IExec, reinterpret_cast<List *>(list))) {
        ipc_waiter *w = reinterpret_cast<ipc_waiter *>(n);
        Task *task = w->task;
        const uint32 mask = w->signal_mask;
        __atomic_store_n(&w->woken, 1, __ATOMIC_RELEASE);
        IExec->Signal(IExec, task, mask);
    }
}

extern "C" void __ipc_release_all(runtime_resource *r)
{
    struct kind {
        ipc_table *table;
        ipc_destroy_fn destroy;
    } kinds[] = {{&r->msg_table, msg_destroy},
                 {&r->sem_table, sem_destroy},
                 {&r->shm_table, shm_destroy}};
    for (const kind &k : kinds) {
        if (!k.table->table_lock) continue;
        for (int32 i = 0; i < k.table->used_slots; i++) __ipc_remove(k.table, i, k.destroy);
        shared_free(k.table->entries);
        k.table->entries = nullptr;
        k.table->used_slots = k.table->capacity = 0;
    }
    r->shm_bytes_used = 0;
}

// ---------------------------------------------------------------------------

extern "C" key_t ftok(const char *path, int id)
{
    runtime_context *ctx = get_runtime_context();
    path_work_record work;
    if (path && ctx && ctx->unix_paths) {
        if (unix_path_to_amiga(&path, &work) != 0) return -1;
        if (work.is_root) {
            __set_errno(EACCES);
            return -1;
        }
    }
    if (!path) {
        __set_errno(EFAULT);
        return -1;
    }
    BPTR lock = IDOS->Lock(IDOS, path, SHARED_LOCK);
    if (!lock) {
        __set_errno(ENOENT);
        return -1;
    }
    int32 key = reinterpret_cast<FileLock *>(lock)->fl_Key;
    IDOS->UnLock(IDOS, lock);
    return static_cast<key_t>(static_cast<uint32>(id) | (static_cast<uint32>(key) << 8));
}
