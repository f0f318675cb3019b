// Semaphores (exclusive and nested per owner, shared, public by name) and
// mutexes (plain and recursive).
//
// A SignalSemaphore is a fixed record that may sit inside any memory (also
// inside records the library frees with FreeVec), so its whole state lives
// in the record itself; the waiting is done on one of a fixed set of
// condition variables chosen by the record's address.
#include <cstring>
#include <new>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat {
namespace {

struct Bucket {
    std::mutex lock;
    std::condition_variable cv;
};
constexpr unsigned BUCKETS = 64;
Bucket buckets[BUCKETS];

Bucket &bucket_of(const void *p)
{
    return buckets[(reinterpret_cast<uintptr>(p) >> 4) % BUCKETS];
}

std::mutex public_lock;
std::vector<SignalSemaphore *> public_semaphores; // by priority, then age

void report(const char *what, const void *object)
{
    debug_printf("%s: 0x%08lx (task \"%s\")\n", what,
                 static_cast<unsigned long>(reinterpret_cast<uintptr>(object)),
                 current_state()->name.c_str());
}

struct Mutex {
    static constexpr uint32 MAGIC = 0x4d555458u; // "MUTX"
    uint32 magic = MAGIC;
    bool recursive = false;
    Task *owner = nullptr;
    uint32 count = 0;
    std::mutex lock;
    std::condition_variable cv;
};

Mutex *as_mutex(APTR object, const char *caller)
{
    Mutex *m = static_cast<Mutex *>(object);
    if (!m || m->magic != Mutex::MAGIC) {
        report(caller, object);
        return nullptr;
    }
    return m;
}

} // namespace

namespace exec {

void InitSemaphore(ExecIFace *, SignalSemaphore *sem)
{
    const char *name = sem->node.name;
    int8 pri = sem->node.pri;
    std::memset(sem, 0, sizeof *sem);
    sem->node.type = NT_SEMAPHORE;
    sem->node.name = name;
    sem->node.pri = pri;
}

void ObtainSemaphore(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = current_task();
    Bucket &b = bucket_of(sem);
    std::unique_lock<std::mutex> lk(b.lock);
    if (sem->owner == me) {
        sem->nest_count++;
        return;
    }
    sem->waiters++;
    blocking_wait(lk, b.cv, [&] { return !sem->owner && sem->shared_count == 0; });
    sem->waiters--;
    sem->owner = me;
    sem->nest_count = 1;
}

void ObtainSemaphoreShared(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = current_task();
    Bucket &b = bucket_of(sem);
    std::unique_lock<std::mutex> lk(b.lock);
    if (sem->owner == me) { // the exclusive owner nests
        sem->nest_count++;
        return;
    }
    blocking_wait(lk, b.cv, [&] { return !sem->owner; });
    sem->shared_count++;
}

uint32 AttemptSemaphore(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = current_task();
    Bucket &b = bucket_of(sem);
    std::lock_guard<std::mutex> g(b.lock);
    if (sem->owner == me) {
        sem->nest_count++;
        return TRUE;
    }
    if (sem->owner || sem->shared_count) return FALSE;
    sem->owner = me;
    sem->nest_count = 1;
    return TRUE;
}

uint32 AttemptSemaphoreShared(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = current_task();
    Bucket &b = bucket_of(sem);
    std::lock_guard<std::mutex> g(b.lock);
    if (sem->owner == me) {
        sem->nest_count++;
        return TRUE;
    }
    if (sem->owner) return FALSE;
    sem->shared_count++;
    return TRUE;
}

void ReleaseSemaphore(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = current_task();
    Bucket &b = bucket_of(sem);
    std::lock_guard<std::mutex> g(b.lock);
    if (sem->owner == me) {
        if (--sem->nest_count == 0) {
            sem->owner = nullptr;
            b.cv.notify_all();
        }
    } else if (!sem->owner && sem->shared_count > 0) {
        if (--sem->shared_count == 0) b.cv.notify_all();
    } else {
        report("ReleaseSemaphore of a semaphore the task does not hold", sem);
    }
}

void AddSemaphore(ExecIFace *self, SignalSemaphore *sem)
{
    InitSemaphore(self, sem);
    std::lock_guard<std::mutex> g(public_lock);
    auto it = public_semaphores.begin();
    while (it != public_semaphores.end() && (*it)->node.pri >= sem->node.pri) ++it;
    public_semaphores.insert(it, sem);
}

void RemSemaphore(ExecIFace *, SignalSemaphore *sem)
{
    std::lock_guard<std::mutex> g(public_lock);
    for (auto it = public_semaphores.begin(); it != public_semaphores.end(); ++it) {
        if (*it == sem) {
            public_semaphores.erase(it);
            return;
        }
    }
}

SignalSemaphore *FindSemaphore(ExecIFace *, const char *name)
{
    if (!name) return nullptr;
    std::lock_guard<std::mutex> g(public_lock);
    for (SignalSemaphore *s : public_semaphores)
        if (s->node.name && std::strcmp(s->node.name, name) == 0) return s;
    return nullptr;
}

// Mutexes ----------------------------------------------------------------------

APTR create_mutex(const TagItem *tags)
{
    void *mem = tracked_alloc(sizeof(Mutex), alignof(Mutex), BlockKind::sysobject, false, 0);
    if (!mem) return nullptr;
    Mutex *m = new (mem) Mutex;
    m->recursive = tag_data(tags, ASOMUTEX_Recursive, FALSE) != 0;
    return m;
}

void delete_mutex(APTR object)
{
    Mutex *m = as_mutex(object, "FreeSysObject of something that is not a mutex");
    if (!m) return;
    if (m->owner) report("FreeSysObject of a mutex that is still held", object);
    m->magic = 0;
    m->~Mutex();
    tracked_free(object, BlockKind::sysobject, "FreeSysObject(mutex)");
}

void MutexObtain(ExecIFace *, APTR object)
{
    Mutex *m = as_mutex(object, "MutexObtain of something that is not a mutex");
    if (!m) return;
    Task *me = current_task();
    std::unique_lock<std::mutex> lk(m->lock);
    if (m->owner == me) {
        if (m->recursive) {
            m->count++;
            return;
        }
        lk.unlock();
        // The owner would wait for itself for ever: a caller error that
        // must not hang silently.
        report("MutexObtain: the owner obtains its non-recursive mutex again (deadlock)", object);
        exec::Alert(&exec_iface, AT_DeadEnd | 0x0d);
        return;
    }
    blocking_wait(lk, m->cv, [&] { return m->owner == nullptr; });
    m->owner = me;
    m->count = 1;
}

BOOL MutexAttempt(ExecIFace *, APTR object)
{
    Mutex *m = as_mutex(object, "MutexAttempt of something that is not a mutex");
    if (!m) return FALSE;
    Task *me = current_task();
    std::lock_guard<std::mutex> g(m->lock);
    if (m->owner == me) {
        if (!m->recursive) return FALSE;
        m->count++;
        return TRUE;
    }
    if (m->owner) return FALSE;
    m->owner = me;
    m->count = 1;
    return TRUE;
}

void MutexRelease(ExecIFace *, APTR object)
{
    Mutex *m = as_mutex(object, "MutexRelease of something that is not a mutex");
    if (!m) return;
    Task *me = current_task();
    std::lock_guard<std::mutex> g(m->lock);
    if (m->owner != me) {
        report("MutexRelease of a mutex the task does not hold", object);
        return;
    }
    if (--m->count == 0) {
        m->owner = nullptr;
        m->cv.notify_one();
    }
}

} // namespace exec
} // namespace plat
