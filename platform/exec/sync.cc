// Semaphores (exclusive and nested per owner, shared, public by name) and
// mutexes (plain and recursive).
//
// A SignalSemaphore is a fixed record that may sit inside any memory (also
// inside records the library frees with FreeVec), so its whole state lives
// in the record itself; the waiting is done on one of a fixed set of
// condition variables chosen by the record's address.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat {
namespace {

// A task waiting for a semaphore, queued on its bucket in arrival order.
struct SemWaiter {
    SignalSemaphore *sem;
    Task *task;
    bool shared;
    bool granted = false;
    SemWaiter *next = nullptr;
};

struct Bucket {
    std::mutex lock;
    std::condition_variable cv;
    SemWaiter *head = nullptr; // the waiters of every semaphore of this bucket
    SemWaiter *tail = nullptr;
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

// The releaser's look at `waiters`, after it has cleared `owner` and
// passed its fence. It is a swap of the word rather than a plain load: the
// emulator's 440 models take the full fence (sync) for a no-op, so on them
// a plain load may be served before the store to `owner` is seen by other
// processors, and a waiter that counted itself meanwhile would then find
// the mutex still held while the release misses it (the waiter sleeps for
// ever). The swap's store succeeds only on the word as it is once the
// store to `owner` is out, so it reads either no waiter, and then a waiter
// still to come finds `owner` clear, or the waiter.
inline uint32 waiter_count(Mutex *m) { return m->waiters.fetch_or(0, std::memory_order_relaxed); }

__attribute__((noinline)) void wake_waiter(Mutex *m)
{
    std::lock_guard<std::mutex> g(m->lock);
    m->cv.notify_one();
}

// Semaphores ------------------------------------------------------------------
//
// The whole state of a semaphore is its lock word `state`: SEM_HELD while a
// task holds it exclusively, the number of shared holders in SEM_COUNT, and
// SEM_QUEUED while tasks wait for it on its bucket. An uncontended obtain,
// attempt or release is one compare-and-swap of that word; the bucket's
// host lock is taken only to queue a waiter or to hand the semaphore to the
// first one. `owner` and `nest_count` are written by the exclusive holder
// only (or by the releaser that hands the semaphore over, under the bucket
// lock, before the new owner wakes); `owner` is compared by any task, which
// finds its own task there only when it holds the semaphore. `shared_count`
// and `waiters` follow the lock word for those who look.
//
// A waiter is queued in arrival order, and a release that finds waiters
// does not free the semaphore but gives it to the first one (and, when that
// one waits to share it, to every waiting sharer), so a task cannot take it
// past those that wait. A sharer joins other sharers at once, as long as no
// task holds the semaphore exclusively, whether or not others wait.
constexpr uint32 SEM_HELD = 0x80000000u;
constexpr uint32 SEM_QUEUED = 0x40000000u;
constexpr uint32 SEM_COUNT = 0x3fffffffu;

inline std::atomic_ref<uint32> state_word(SignalSemaphore *sem)
{
    return std::atomic_ref<uint32>(sem->state);
}

inline std::atomic_ref<Task *> owner_word(SignalSemaphore *sem)
{
    return std::atomic_ref<Task *>(sem->owner);
}

// As take_free of the mutexes: the acquiring order from a fence after the
// swap succeeded.
inline bool sem_cas(SignalSemaphore *sem, uint32 &expected, uint32 desired)
{
    if (!state_word(sem).compare_exchange_strong(expected, desired, std::memory_order_relaxed,
                                                 std::memory_order_relaxed))
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

inline void take_exclusive(SignalSemaphore *sem, Task *me)
{
    owner_word(sem).store(me, std::memory_order_relaxed);
    sem->nest_count = 1;
}

// One more sharer, unless a task holds the semaphore exclusively.
inline bool try_shared(SignalSemaphore *sem)
{
    uint32 s = state_word(sem).load(std::memory_order_relaxed);
    while (!(s & SEM_HELD)) {
        if (sem_cas(sem, s, s + 1)) {
            std::atomic_ref<int32>(sem->shared_count).fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

void queue_waiter(Bucket &b, SemWaiter *w)
{
    if (b.tail) b.tail->next = w;
    else b.head = w;
    b.tail = w;
    w->sem->waiters++;
}

void unqueue_waiter(Bucket &b, SemWaiter *w, SemWaiter *prev)
{
    if (prev) prev->next = w->next;
    else b.head = w->next;
    if (b.tail == w) b.tail = prev;
    w->sem->waiters--;
}

// The caller could not take the semaphore at once: it takes it now when it
// has come free, or queues itself and sleeps until a release hands it over.
__attribute__((noinline)) void obtain_semaphore_slow(SignalSemaphore *sem, Task *me, bool shared)
{
    Bucket &b = bucket_of(sem);
    std::unique_lock<std::mutex> lk(b.lock);
    std::atomic_ref<uint32> state = state_word(sem);
    uint32 s = state.load(std::memory_order_relaxed);
    for (;;) {
        if (shared ? !(s & SEM_HELD) : s == 0) {
            if (sem_cas(sem, s, shared ? s + 1 : SEM_HELD)) {
                if (shared) std::atomic_ref<int32>(sem->shared_count).fetch_add(1);
                else take_exclusive(sem, me);
                return;
            }
            continue;
        }
        // Held: mark it as waited for, so that its release comes here.
        if ((s & SEM_QUEUED) || state.compare_exchange_weak(s, s | SEM_QUEUED)) break;
    }
    SemWaiter w{sem, me, shared};
    queue_waiter(b, &w);
    blocking_wait(lk, b.cv, [&] { return w.granted; });
    std::atomic_thread_fence(std::memory_order_acquire);
}

// A release found waiters: under the bucket lock it gives the semaphore to
// the first waiter (with every waiting sharer when that one shares), or
// frees it when the waiters are gone.
__attribute__((noinline)) void release_semaphore_slow(SignalSemaphore *sem)
{
    Bucket &b = bucket_of(sem);
    std::lock_guard<std::mutex> g(b.lock);
    std::atomic_ref<uint32> state = state_word(sem);
    uint32 s = state.load(std::memory_order_relaxed);
    // The releaser still counts: SEM_HELD for an exclusive holder (whose
    // owner field is already cleared), one sharer otherwise.
    const bool exclusive = (s & SEM_HELD) != 0;
    if (!exclusive) std::atomic_ref<int32>(sem->shared_count).fetch_sub(1);
    SemWaiter *first = nullptr, *first_prev = nullptr;
    uint32 queued = 0, queued_sharers = 0;
    for (SemWaiter *w = b.head, *prev = nullptr; w; prev = w, w = w->next) {
        if (w->sem != sem) continue;
        if (!first) {
            first = w;
            first_prev = prev;
        }
        queued++;
        if (w->shared) queued_sharers++;
    }
    // Sharers may still join or leave while the word is not held
    // exclusively, so each step swaps on the word as it is now.
    for (;;) {
        uint32 sharers = exclusive ? 0 : (s & SEM_COUNT) - 1;
        if (!first || (!first->shared && sharers > 0)) {
            // Nobody to hand over to yet (other sharers still hold it).
            uint32 next = sharers | (first ? SEM_QUEUED : 0);
            if (state.compare_exchange_weak(s, next, std::memory_order_release)) return;
            continue;
        }
        if (!first->shared) {
            uint32 next = SEM_HELD | (queued > 1 ? SEM_QUEUED : 0);
            if (!state.compare_exchange_weak(s, next, std::memory_order_release)) continue;
            unqueue_waiter(b, first, first_prev);
            owner_word(sem).store(first->task, std::memory_order_relaxed);
            sem->nest_count = 1;
            first->granted = true;
            break;
        }
        // Every waiting sharer joins.
        uint32 next = (sharers + queued_sharers) | (queued > queued_sharers ? SEM_QUEUED : 0);
        if (!state.compare_exchange_weak(s, next, std::memory_order_release)) continue;
        for (SemWaiter *w = b.head, *prev = nullptr; w;) {
            SemWaiter *after = w->next;
            if (w->sem == sem && w->shared) {
                unqueue_waiter(b, w, prev);
                w->granted = true;
            } else {
                prev = w;
            }
            w = after;
        }
        std::atomic_ref<int32>(sem->shared_count).fetch_add(static_cast<int32>(queued_sharers));
        break;
    }
    b.cv.notify_all();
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
    Task *me = calling_state()->task;
    if (owner_word(sem).load(std::memory_order_relaxed) == me) {
        sem->nest_count++;
        return;
    }
    uint32 expected = 0;
    if (sem_cas(sem, expected, SEM_HELD)) {
        take_exclusive(sem, me);
        return;
    }
    obtain_semaphore_slow(sem, me, false);
}

void ObtainSemaphoreShared(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = calling_state()->task;
    if (owner_word(sem).load(std::memory_order_relaxed) == me) { // the exclusive owner nests
        sem->nest_count++;
        return;
    }
    if (try_shared(sem)) return;
    obtain_semaphore_slow(sem, me, true);
}

uint32 AttemptSemaphore(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = calling_state()->task;
    if (owner_word(sem).load(std::memory_order_relaxed) == me) {
        sem->nest_count++;
        return TRUE;
    }
    uint32 expected = 0;
    if (!sem_cas(sem, expected, SEM_HELD)) return FALSE;
    take_exclusive(sem, me);
    return TRUE;
}

uint32 AttemptSemaphoreShared(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = calling_state()->task;
    if (owner_word(sem).load(std::memory_order_relaxed) == me) {
        sem->nest_count++;
        return TRUE;
    }
    return try_shared(sem) ? TRUE : FALSE;
}

void ReleaseSemaphore(ExecIFace *, SignalSemaphore *sem)
{
    Task *me = calling_state()->task;
    if (owner_word(sem).load(std::memory_order_relaxed) == me) {
        if (--sem->nest_count != 0) return;
        owner_word(sem).store(nullptr, std::memory_order_relaxed);
        uint32 expected = SEM_HELD;
        if (state_word(sem).compare_exchange_strong(expected, 0, std::memory_order_release,
                                                    std::memory_order_relaxed))
            return;
        release_semaphore_slow(sem);
        return;
    }
    std::atomic_ref<uint32> state = state_word(sem);
    uint32 s = state.load(std::memory_order_relaxed);
    for (;;) {
        if ((s & SEM_HELD) || (s & SEM_COUNT) == 0) {
            report("ReleaseSemaphore of a semaphore the task does not hold", sem);
            return;
        }
        if ((s & SEM_QUEUED) && (s & SEM_COUNT) == 1) break; // the last reader hands over
        std::atomic_ref<int32>(sem->shared_count).fetch_sub(1, std::memory_order_relaxed);
        if (state.compare_exchange_weak(s, s - 1, std::memory_order_release,
                                        std::memory_order_relaxed))
            return;
        std::atomic_ref<int32>(sem->shared_count).fetch_add(1, std::memory_order_relaxed);
    }
    release_semaphore_slow(sem);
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

// Mutex records freed with FreeSysObject, kept (at most spare_mutex_limit)
// for the next ones made: a program that makes a mutex per open object
// (a descriptor's) makes no host records for it.
constexpr std::size_t spare_mutex_limit = 16;
QuickMutex spare_mutexes_lock;
Mutex *spare_mutexes[spare_mutex_limit];
std::size_t spare_mutex_count = 0;

APTR create_mutex(const TagItem *tags)
{
    const bool recursive = tag_data(tags, ASOMUTEX_Recursive, FALSE) != 0;
    Mutex *m = nullptr;
    {
        std::lock_guard g(spare_mutexes_lock);
        if (spare_mutex_count) m = spare_mutexes[--spare_mutex_count];
    }
    if (m) {
        if (!tracked_revive(m)) {
            std::lock_guard g(spare_mutexes_lock);
            spare_mutexes[spare_mutex_count++] = m;
            return nullptr;
        }
        // A spare record's host lock and condition are idle: nobody held or
        // waited for the mutex when it was freed.
        m->magic = Mutex::MAGIC;
        m->recursive = recursive;
        m->owner.store(nullptr, std::memory_order_relaxed);
        m->count = 0;
        m->waiters.store(0, std::memory_order_relaxed);
        return m;
    }
    void *mem = tracked_alloc(sizeof(Mutex), alignof(Mutex), BlockKind::sysobject, false, 0);
    if (!mem) return nullptr;
    m = new (mem) Mutex;
    m->recursive = recursive;
    return m;
}

void delete_mutex(APTR object)
{
    Mutex *m = static_cast<Mutex *>(object);
    if (!is_mutex(m)) {
        report("FreeSysObject of something that is not a mutex", object);
        return;
    }
    const bool held = m->owner.load() != nullptr;
    if (held) report("FreeSysObject of a mutex that is still held", object);
    m->magic = 0;
    if (!held && m->waiters.load() == 0) {
        std::lock_guard g(spare_mutexes_lock);
        if (spare_mutex_count < spare_mutex_limit) {
            tracked_retire(m);
            spare_mutexes[spare_mutex_count++] = m;
            return;
        }
    }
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
    if (waiter_count(m) != 0) wake_waiter(m);
}

} // namespace exec
} // namespace plat

// The quick mutex's slow paths (internal.h): the taker marks the word as
// waited for and sleeps while it stays so; the giver that finds the mark
// wakes one sleeper, which marks the word again when it takes it (another
// sleeper may remain).
void plat::QuickMutex::lock_held(int seen)
{
    if (seen != 2) seen = __atomic_exchange_n(&state_, 2, __ATOMIC_ACQUIRE);
    while (seen != 0) {
        syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        seen = __atomic_exchange_n(&state_, 2, __ATOMIC_ACQUIRE);
    }
}

void plat::QuickMutex::wake()
{
    syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
