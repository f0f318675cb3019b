// System V semaphore sets: semget, semop, semctl, semids and semtimedop.
// A set is its 44-byte status record with an array of semaphores, each with
// a wait list for callers waiting for zero and one for callers waiting for
// the value to grow, and an exec semaphore for the set.
//
// The operations of one semop call are checked together, each against the
// value the operations before it in the call would leave, and applied only
// when all of them can be: a call never leaves part of its work done.
//
// SEM_UNDO adjustments are kept per program, in records of the program's own
// allocator listed in its entry of the resource's process map, and applied
// when the program closes the library.
#include "ipc.h"

#include "../memory/memory_internal.h"

#include <stdarg.h>
#include <string.h>

namespace {

using namespace kelto::ipc;

// The largest number of semaphores in a set (the semaphore number is 16 bits).
constexpr int32 max_semaphores = 65536;

// One program's adjustments for one set. The sequence number tells a set
// from a later one that reuses the id.
struct sem_undo_record {
    sem_undo_record *next;
    int32 set_id;
    int32 sequence;
    int32 adjustment[];
};

ipc_table *table(runtime_resource *r)
{
    return &r->sem_table;
}

MinList *zero_list(struct sem *s)
{
    return static_cast<MinList *>(s->sem_zero_waiters);
}

MinList *value_list(struct sem *s)
{
    return static_cast<MinList *>(s->sem_value_waiters);
}

// The calling program's entry of the process map (under resource_lock).
process_entry *own_entry(runtime_resource *r, runtime_context *ctx)
{
    if (!ctx || !ctx->process_key[0]) return nullptr;
    process_entry key;
    memset(&key, 0, sizeof key);
    memcpy(key.uuid, ctx->process_key, sizeof key.uuid);
    return static_cast<process_entry *>(__hashmap_get(r->process_map, &key));
}

void free_semaphores(semid_ds *set)
{
    if (!set->sem_base) return;
    for (int32 i = 0; i < set->sem_nsems; i++) {
        free_wait_list(zero_list(&set->sem_base[i]));
        free_wait_list(value_list(&set->sem_base[i]));
    }
    shared_free(set->sem_base);
    set->sem_base = nullptr;
}

void wake_set(semid_ds *set)
{
    for (int32 i = 0; i < set->sem_nsems; i++) {
        __ipc_wake_all(zero_list(&set->sem_base[i]));
        __ipc_wake_all(value_list(&set->sem_base[i]));
    }
}

} // namespace

void kelto::ipc::sem_destroy(APTR object, int32)
{
    semid_ds *set = static_cast<semid_ds *>(object);
    if (set->sem_base) wake_set(set);
    free_semaphores(set);
    __delete_semaphore(set->sem_lock);
    shared_free(set);
}

extern "C" APTR __sem_set_create(int32 key, int32 flags)
{
    semid_ds *set = static_cast<semid_ds *>(shared_alloc(sizeof(semid_ds)));
    if (!set) return nullptr;
    set->sem_perm.key = key;
    set->sem_perm.mode = flags & 0x1ff;
    set->sem_lock = __create_semaphore();
    if (!set->sem_lock) {
        shared_free(set);
        return nullptr;
    }
    return set;
}

extern "C" void __sem_set_destroy(APTR set, int32 id)
{
    kelto::ipc::sem_destroy(set, id);
}

extern "C" void __sem_set_discard(APTR set, int32 id)
{
    kelto::ipc::sem_destroy(set, id);
}

// The caller's undo record for a set, made when `create` is set and none
// exists. Called with the set's lock held.
extern "C" APTR __sem_undo_lookup(runtime_resource *r, int32 id, int32 create)
{
    runtime_context *ctx = get_runtime_context();
    semid_ds *set = static_cast<semid_ds *>(__ipc_lookup(table(r), id));
    if (!set) return nullptr;
    IExec->ObtainSemaphore(IExec, &r->resource_lock);
    process_entry *e = own_entry(r, ctx);
    sem_undo_record *rec = nullptr;
    if (e) {
        for (rec = static_cast<sem_undo_record *>(e->undo_list); rec; rec = rec->next)
            if (rec->set_id == id && rec->sequence == set->sem_perm.seq) break;
        if (!rec && create) {
            rec = static_cast<sem_undo_record *>(
                __calloc_r(ctx, 1, sizeof(sem_undo_record) + set->sem_nsems * sizeof(int32)));
            if (rec) {
                rec->set_id = id;
                rec->sequence = set->sem_perm.seq;
                rec->next = static_cast<sem_undo_record *>(e->undo_list);
                e->undo_list = rec;
            }
        }
    }
    IExec->ReleaseSemaphore(IExec, &r->resource_lock);
    return rec;
}

extern "C" void __sem_undo_exit(runtime_context *ctx)
{
    runtime_resource *r = resource();
    if (!r || !ctx) return;
    IExec->ObtainSemaphore(IExec, &r->resource_lock);
    process_entry *e = own_entry(r, ctx);
    sem_undo_record *list = e ? static_cast<sem_undo_record *>(e->undo_list) : nullptr;
    if (e) e->undo_list = nullptr;
    IExec->ReleaseSemaphore(IExec, &r->resource_lock);
    int32 pid = own_pid();
    while (sem_undo_record *rec = list) {
        list = rec->next;
        table_guard guard(table(r));
        semid_ds *set = static_cast<semid_ds *>(__ipc_lookup(table(r), rec->set_id));
        if (set && set->sem_perm.seq == rec->sequence) {
            obtain(set->sem_lock);
            guard.release();
            for (int32 i = 0; i < set->sem_nsems; i++) {
                if (rec->adjustment[i] == 0) continue;
                struct sem *s = &set->sem_base[i];
                int32 v = s->semval + rec->adjustment[i];
                s->semval = v < 0 ? 0 : v; // a value never goes below zero
                s->sempid = pid;
                if (s->semval == 0) __ipc_wake_all(zero_list(s));
                __ipc_wake_all(value_list(s));
            }
            release(set->sem_lock);
        }
        __free_r(ctx, rec);
    }
}

extern "C" int semget(key_t key, int n, int flags)
{
    runtime_resource *r = resource();
    if (!r) return (__set_errno(ENOMEM), -1);
    table_guard guard(table(r));
    int32 id = __ipc_get(table(r), key, flags, __sem_set_create);
    if (id < 0) return (__set_errno(-id), -1);
    semid_ds *set = static_cast<semid_ds *>(__ipc_lookup(table(r), id));
    if (set->sem_base) return id;
    // A new set: a count of 1 to 65536 semaphores.
    if (n <= 0 || n > max_semaphores) {
        __ipc_remove(table(r), id, __sem_set_discard);
        return (__set_errno(EINVAL), -1);
    }
    set->sem_base = static_cast<struct sem *>(shared_alloc(n * sizeof(struct sem)));
    bool made = set->sem_base != nullptr;
    for (int32 i = 0; made && i < n; i++) {
        struct sem *s = &set->sem_base[i];
        s->semval = 1;
        s->sem_zero_waiters = new_wait_list();
        s->sem_value_waiters = new_wait_list();
        set->sem_nsems = i + 1;
        made = s->sem_zero_waiters && s->sem_value_waiters;
    }
    if (!made) {
        __ipc_remove(table(r), id, __sem_set_discard);
        return (__set_errno(ENOMEM), -1);
    }
    return id;
}

extern "C" int semop(int id, struct sembuf *sops, size_t nsops)
{
    if (!sops) return (__set_errno(EFAULT), -1);
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    int32 n = static_cast<int32>(nsops);
    // The semaphore the caller slept on, and whether for zero.
    int32 waited = -1;
    bool waited_zero = false;
    int32 pid = own_pid();
    for (;;) {
        table_guard guard(table(r));
        semid_ds *set = static_cast<semid_ds *>(__ipc_lookup(table(r), id));
        if (!set) return (__set_errno(EIDRM), -1);
        obtain(set->sem_lock);
        guard.release();
        if (waited >= 0 && waited < set->sem_nsems) {
            struct sem *s = &set->sem_base[waited];
            if (waited_zero) s->semzcnt--;
            else s->semncnt--;
        }
        waited = -1;
        if (n <= 0) {
            release(set->sem_lock);
            return n == 0 ? 0 : -1;
        }
        int result = 0;
        bool undo = false;
        for (int32 i = 0; i < n && result == 0; i++) {
            if (sops[i].sem_num >= set->sem_nsems) result = (__set_errno(EFBIG), -1);
            if (sops[i].sem_flg & SEM_UNDO) undo = true;
        }
        sem_undo_record *rec = nullptr;
        if (result == 0 && undo) {
            rec = static_cast<sem_undo_record *>(__sem_undo_lookup(r, id, 1));
            if (!rec) result = (__set_errno(ENOMEM), -1);
        }
        // Each operation against the value left by those before it.
        for (int32 i = 0; i < n && result == 0; i++) {
            const struct sembuf &op = sops[i];
            int32 value = set->sem_base[op.sem_num].semval;
            for (int32 j = 0; j < i; j++)
                if (sops[j].sem_num == op.sem_num) value += sops[j].sem_op;
            bool blocks = (op.sem_op == 0 && value != 0) || (op.sem_op < 0 && value < -op.sem_op);
            if (!blocks) continue;
            if (op.sem_flg & IPC_NOWAIT) {
                result = (__set_errno(EAGAIN), -1);
                break;
            }
            struct sem *s = &set->sem_base[op.sem_num];
            ipc_waiter *w = __ipc_add_waiter(op.sem_op == 0 ? zero_list(s) : value_list(s));
            if (!w) {
                result = (__set_errno(ENOMEM), -1);
                break;
            }
            waited = op.sem_num;
            waited_zero = op.sem_op == 0;
            if (waited_zero) s->semzcnt++;
            else s->semncnt++;
            release(set->sem_lock);
            __ipc_sleep(w);
            result = 1; // start again
            break;
        }
        if (result == 1) continue;
        if (result == 0) {
            for (int32 i = 0; i < n; i++) {
                const struct sembuf &op = sops[i];
                struct sem *s = &set->sem_base[op.sem_num];
                s->semval += op.sem_op;
                s->sempid = pid;
                if (op.sem_flg & SEM_UNDO) rec->adjustment[op.sem_num] -= op.sem_op;
                if (s->semval == 0) __ipc_wake_all(zero_list(s));
                else if (op.sem_op > 0) __ipc_wake_all(value_list(s));
            }
        }
        release(set->sem_lock);
        return result;
    }
}

extern "C" int semtimedop(int, struct sembuf *, size_t, const struct timespec *)
{
    __set_errno(EINVAL);
    return -1;
}

extern "C" int semctl(int id, int semnum, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    uintptr arg = va_arg(ap, uintptr);
    va_end(ap);
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    table_guard guard(table(r));
    semid_ds *set = static_cast<semid_ds *>(__ipc_lookup(table(r), id));
    if (!set) return (__set_errno(EIDRM), -1);
    if (cmd == IPC_RMID) {
        // The set's lock keeps the wait lists still while they are emptied;
        // the table lock held until the set is gone makes the woken callers
        // find EIDRM.
        obtain(set->sem_lock);
        wake_set(set);
        release(set->sem_lock);
        __ipc_remove(table(r), id, __sem_set_destroy);
        return 0;
    }
    bool in_range = semnum >= 0 && semnum < set->sem_nsems;
    int result = 0;
    obtain(set->sem_lock);
    switch (cmd) {
    case IPC_SET:
        break;
    case IPC_STAT:
        if (!arg) result = (__set_errno(EFAULT), -1);
        else memcpy(reinterpret_cast<void *>(arg), set, sizeof(semid_ds));
        break;
    case GETVAL:
    case GETPID:
    case GETNCNT:
    case GETZCNT:
        if (!in_range) {
            result = (__set_errno(EINVAL), -1);
        } else {
            const struct sem *s = &set->sem_base[semnum];
            result = cmd == GETVAL ? s->semval
                   : cmd == GETPID ? s->sempid
                   : cmd == GETNCNT ? s->semncnt
                                    : s->semzcnt;
        }
        break;
    case SETVAL:
    case SETALL: {
        if (cmd == SETVAL && !in_range) {
            result = (__set_errno(EINVAL), -1);
            break;
        }
        if (cmd == SETALL && !arg) {
            result = (__set_errno(EFAULT), -1);
            break;
        }
        sem_undo_record *rec = static_cast<sem_undo_record *>(__sem_undo_lookup(r, id, 0));
        const unsigned short *values = reinterpret_cast<const unsigned short *>(arg);
        for (int32 i = 0; i < set->sem_nsems; i++) {
            if (cmd == SETVAL && i != semnum) continue;
            struct sem *s = &set->sem_base[i];
            s->semval = cmd == SETVAL ? static_cast<int32>(arg) : values[i];
            if (rec) rec->adjustment[i] = 0;
            // Callers waiting for zero or for a larger value look again.
            __ipc_wake_all(zero_list(s));
            __ipc_wake_all(value_list(s));
        }
        break;
    }
    case GETALL:
        if (!arg) {
            result = (__set_errno(EFAULT), -1);
        } else {
            unsigned short *values = reinterpret_cast<unsigned short *>(arg);
            for (int32 i = 0; i < set->sem_nsems; i++)
                values[i] = static_cast<unsigned short>(set->sem_base[i].semval);
        }
        break;
    default:
        result = (__set_errno(EINVAL), -1);
        break;
    }
    release(set->sem_lock);
    return result;
}

extern "C" int semids(int *buf, unsigned int nids, unsigned int *pnids)
{
    return list_ids(&runtime_resource::sem_table, buf, nids, pnids);
}
