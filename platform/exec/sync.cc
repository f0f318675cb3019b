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

// A mutex is free when `owner` is null. Taking a free one is a single
// compare-and-swap of `owner`, giving it back a store and a look at
// `waiters`, so an uncontended mutex never touches the host's locks. Only a task that finds
// it held goes through `lock` and `cv`: it counts itself in `waiters` and
// sleeps on `cv` (letting its Forbid go meanwhile); a release that sees a
// waiter wakes one under `lock`. `count` is the owner's nesting and is only
// touched by the owner.
struct Mutex {
    static constexpr uint32 MAGIC = 0x4d555458u; // "MUTX"
    uint32 magic = MAGIC;
    bool recursive = false;
    std::atomic<Task *> owner{nullptr};
    uint32 count = 0;
    std::atomic<uint32> waiters{0};
    std::mutex lock;
    std::condition_variable cv;
};

// Misuses of a mutex, reported out of line so that the fast paths need no
// access to the messages.
enum class Misuse { obtain, attempt, release, not_held };

__attribute__((noinline, cold)) void report_misuse(Misuse what, APTR object)
{
    static const char *const messages[] = {
        "MutexObtain of something that is not a mutex",
        "MutexAttempt of something that is not a mutex",
        "MutexRelease of something that is not a mutex",
        "MutexRelease of a mutex the task does not hold",
    };
    report(messages[static_cast<int>(what)], object);
}

inline bool is_mutex(const Mutex *m) { return m && m->magic == Mutex::MAGIC; }

// The owner obtains its non-recursive mutex again: it would wait for itself
// for ever, a caller error that must not hang silently.
__attribute__((noinline, cold)) void self_deadlock(APTR object)
{
    report("MutexObtain: the owner obtains its non-recursive mutex again (deadlock)", object);
    exec::Alert(&exec_iface, AT_DeadEnd | 0x0d);
}

// Takes a free mutex: 0 -> me in `owner`; on failure `expected` is the
// owner. The acquiring order comes from a fence after a successful swap
// rather than from the swap itself, since the instruction that orders an
// acquiring swap on its own (isync) is a costly one under the emulator.
inline bool take_free(Mutex *m, Task *&expected, Task *me)
{
    if (!m->owner.compare_exchange_strong(expected, me, std::memory_order_relaxed,
                                          std::memory_order_relaxed))
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

// The mutex is held by another task: wait until it is free and take it.
// The waiter counts itself in `waiters` under `lock` and then tries; the
// releaser clears `owner` and then looks at `waiters`, each pair with a
// sequentially consistent fence between. So a release either sees this
// waiter and wakes it (under `lock`, so not before it sleeps), or comes
// before the attempt and lets it succeed.
__attribute__((noinline)) void obtain_contended(Mutex *m, Task *me)
{
    std::unique_lock<std::mutex> lk(m->lock);
    m->waiters.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    blocking_wait(lk, m->cv, [&] {
        Task *expected = nullptr;
        return take_free(m, expected, me);
    });
    m->waiters.fetch_sub(1);
    m->count = 1;
}

__attribute__((noinline)) void wake_waiter(Mutex *m)
{
    std::lock_guard<std::mutex> g(m->lock);
    m->cv.notify_one();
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
    Mutex *m = static_cast<Mutex *>(object);
    if (!is_mutex(m)) {
        report("FreeSysObject of something that is not a mutex", object);
        return;
    }
    if (m->owner.load()) report("FreeSysObject of a mutex that is still held", object);
    m->magic = 0;
    m->~Mutex();
    tracked_free(object, BlockKind::sysobject, "FreeSysObject(mutex)");
}

void MutexObtain(ExecIFace *, APTR object)
{
    Mutex *m = static_cast<Mutex *>(object);
    if (__builtin_expect(!is_mutex(m), 0)) {
        report_misuse(Misuse::obtain, object);
        return;
    }
    Task *me = calling_state()->task;
    Task *expected = nullptr;
    if (take_free(m, expected, me)) {
        m->count = 1;
        return;
    }
    if (expected == me) {
        if (!m->recursive) {
            self_deadlock(object);
            return;
        }
        m->count++;
        return;
    }
    obtain_contended(m, me);
}

BOOL MutexAttempt(ExecIFace *, APTR object)
{
    Mutex *m = static_cast<Mutex *>(object);
    if (__builtin_expect(!is_mutex(m), 0)) {
        report_misuse(Misuse::attempt, object);
        return FALSE;
    }
    Task *me = calling_state()->task;
    Task *expected = nullptr;
    if (take_free(m, expected, me)) {
        m->count = 1;
        return TRUE;
    }
    if (expected != me || !m->recursive) return FALSE;
    m->count++;
    return TRUE;
}

void MutexRelease(ExecIFace *, APTR object)
{
    Mutex *m = static_cast<Mutex *>(object);
    if (__builtin_expect(!is_mutex(m), 0)) {
        report_misuse(Misuse::release, object);
        return;
    }
    Task *me = calling_state()->task;
    if (__builtin_expect(m->owner.load(std::memory_order_relaxed) != me, 0)) {
        report_misuse(Misuse::not_held, object);
        return;
    }
    if (--m->count != 0) return;
    m->owner.store(nullptr, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m->waiters.load(std::memory_order_relaxed) != 0) wake_waiter(m);
}

} // namespace exec
} // namespace plat
