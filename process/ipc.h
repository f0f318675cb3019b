// Internal declarations of System V IPC: the three id tables of the
// system-wide resource, the waiting protocol, and the records of message
// queues, semaphore sets and shared-memory segments. Everything an object
// holds lives in exec shared memory, so that it outlives its creator.
#pragma once

#include "process_internal.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>

static_assert(sizeof(struct ipc_perm) == 20, "the permission header is 20 bytes");
static_assert(sizeof(struct msqid_ds) == 72, "a queue record is 72 bytes");
static_assert(sizeof(struct semid_ds) == 44, "a set record is 44 bytes");
static_assert(sizeof(struct sem) == 20, "a semaphore is 20 bytes");
static_assert(sizeof(struct shmid_ds) == 48, "a segment record is 48 bytes");
static_assert(sizeof(struct sembuf) == 6, "a semaphore operation is 6 bytes");

// One waiting task on an object's wait list: the waker sets `woken` and
// then sends the task its signal, so a wake-up that comes before the task
// waits is kept as the pending signal, never lost.
struct ipc_waiter {
    MinNode node;
    Task *task;
    uint32 signal_mask; // the task's signal allocated for this wait
    volatile int32 woken;
};

typedef APTR (*ipc_create_fn)(int32 key, int32 flags);
typedef void (*ipc_destroy_fn)(APTR object, int32 id);
typedef int32 (*ipc_match_fn)(APTR object, uint32 word);

KELTO_EXTERN void __ipc_table_lock(ipc_table *table);
KELTO_EXTERN void __ipc_table_unlock(ipc_table *table);
KELTO_EXTERN int32 __ipc_get(ipc_table *table, int32 key, int32 flags, ipc_create_fn create);
KELTO_EXTERN APTR __ipc_lookup(ipc_table *table, int32 id);
KELTO_EXTERN APTR __ipc_find(ipc_table *table, ipc_match_fn pred, uint32 word, int32 *index);
KELTO_EXTERN void __ipc_remove(ipc_table *table, int32 id, ipc_destroy_fn destroy);
KELTO_EXTERN int32 __ipc_ids(ipc_table *table, int *ids, uint32 nids, uint32 *count);
KELTO_EXTERN ipc_waiter *__ipc_add_waiter(MinList *list);
KELTO_EXTERN void __ipc_sleep(ipc_waiter *waiter);
KELTO_EXTERN void __ipc_wake_all(MinList *list);


namespace kelto::ipc {

// The resource as every call finds it anew; NULL when it is not there.
runtime_resource *resource();

// Exec shared memory, cleared; NULL when there is none.
APTR shared_alloc(uint32 size);
void shared_free(APTR block);

// A new empty wait list in shared memory, and its release.
MinList *new_wait_list();
void free_wait_list(MinList *list);

// The calling process's id.
int32 own_pid();

// Holds a table's lock for a scope.
class table_guard {
  public:
    explicit table_guard(ipc_table *t) : t_(t) { __ipc_table_lock(t_); }
    ~table_guard()
    {
        if (t_) __ipc_table_unlock(t_);
    }
    // Lets the lock go before the end of the scope.
    void release()
    {
        if (t_) __ipc_table_unlock(t_);
        t_ = nullptr;
    }
    table_guard(const table_guard &) = delete;
    table_guard &operator=(const table_guard &) = delete;

  private:
    ipc_table *t_;
};

inline void obtain(APTR semaphore)
{
    IExec->ObtainSemaphore(IExec, static_cast<SignalSemaphore *>(semaphore));
}

inline void release(APTR semaphore)
{
    IExec->ReleaseSemaphore(IExec, static_cast<SignalSemaphore *>(semaphore));
}

// msgids, semids and shmids: the ids of one kind's table.
int list_ids(ipc_table runtime_resource::*table, int *ids, unsigned int nids,
             unsigned int *count);

// The destroy functions of the three kinds, for the release at expunge.
void msg_destroy(APTR queue, int32 id);
void sem_destroy(APTR set, int32 id);
void shm_destroy(APTR segment, int32 id);

} // namespace kelto::ipc
