// Semaphores (exclusive, nested, shared, public, embedded), mutexes (plain
// and recursive) and Forbid/Permit across tasks.
#include <chrono>
#include <thread>
#include <vector>

#include "platform_test.h"

namespace plat::test {
namespace {

class ExecSync : public Platform {};

// Runs `n` tasks at once, each doing body(i); returns the sum of their codes.
int32 run_tasks(int n, const std::function<int32(int)> &body)
{
    std::vector<Task *> tasks;
    for (int i = 0; i < n; i++)
        tasks.push_back(spawn_task("worker", 0, false, 0, nullptr,
                                   [body, i](TaskState &) -> int32 { return body(i); }));
    int32 sum = 0;
    for (Task *t : tasks) sum += wait_task_end(task_state(t));
    return sum;
}

TEST_F(ExecSync, ExclusiveSemaphoreSerialisesAndNestsForItsOwner)
{
    SignalSemaphore *sem = static_cast<SignalSemaphore *>(
        IExec()->AllocSysObjectTags(IExec(), ASOT_SEMAPHORE, ASOSEM_Pri, 0, TAG_DONE));
    ASSERT_NE(sem, nullptr);
    volatile int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int32 rc = run_tasks(6, [&](int) -> int32 {
        for (int i = 0; i < 300; i++) {
            IExec()->ObtainSemaphore(IExec(), sem);
            IExec()->ObtainSemaphore(IExec(), sem); // nested by its owner
            if (inside.fetch_add(1) != 0) overlaps++;
            int v = counter;
            if (i % 50 == 0) std::this_thread::yield();
            counter = v + 1;
            inside.fetch_sub(1);
            IExec()->ReleaseSemaphore(IExec(), sem);
            IExec()->ReleaseSemaphore(IExec(), sem);
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(counter, 6 * 300);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(sem->owner, nullptr);
    IExec()->FreeSysObject(IExec(), ASOT_SEMAPHORE, sem);
}

TEST_F(ExecSync, SharedHoldersExcludeOnlyTheExclusiveOne)
{
    SignalSemaphore sem = {};
    IExec()->InitSemaphore(IExec(), &sem); // embedded in caller memory
    std::atomic<int> phase{0};
    int32 rc = run_tasks(3, [&](int i) -> int32 {
        if (i == 0) { // first reader
            IExec()->ObtainSemaphoreShared(IExec(), &sem);
            phase = 1;
            while (phase < 3) std::this_thread::yield();
            IExec()->ReleaseSemaphore(IExec(), &sem);
            return 0;
        }
        if (i == 1) { // second reader joins while the first holds it
            while (phase < 1) std::this_thread::yield();
            if (!IExec()->AttemptSemaphoreShared(IExec(), &sem)) return 10;
            phase = 2;
            while (phase < 3) std::this_thread::yield();
            IExec()->ReleaseSemaphore(IExec(), &sem);
            return 0;
        }
        // The writer cannot get in while readers hold it, and waits for them.
        while (phase < 2) std::this_thread::yield();
        if (IExec()->AttemptSemaphore(IExec(), &sem)) return 100;
        phase = 3;
        IExec()->ObtainSemaphore(IExec(), &sem);
        bool readers_gone = sem.shared_count == 0;
        // While it is held exclusively, readers are kept out.
        IExec()->ReleaseSemaphore(IExec(), &sem);
        return readers_gone ? 0 : 1000;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sem.owner, nullptr);
    EXPECT_EQ(sem.shared_count, 0);

    // Held exclusively, a shared attempt by another task fails.
    IExec()->ObtainSemaphore(IExec(), &sem);
    int32 attempt = run_on_task([&]() -> int32 {
        return static_cast<int32>(IExec()->AttemptSemaphoreShared(IExec(), &sem));
    });
    EXPECT_EQ(attempt, FALSE);
    // Its owner may also take it shared (it nests).
    EXPECT_TRUE(IExec()->AttemptSemaphoreShared(IExec(), &sem));
    IExec()->ReleaseSemaphore(IExec(), &sem);
    IExec()->ReleaseSemaphore(IExec(), &sem);
    EXPECT_EQ(sem.owner, nullptr);
}

// Waits (yielding) until pred() holds or about ten seconds have passed.
template <typename Pred> bool eventually(Pred pred)
{
    for (int i = 0; i < 10000; i++) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

TEST_F(ExecSync, SemaphoreWaitersAreServedInArrivalOrder)
{
    SignalSemaphore sem = {};
    IExec()->InitSemaphore(IExec(), &sem);
    IExec()->ObtainSemaphore(IExec(), &sem);
    constexpr int N = 5;
    std::vector<int> order;
    std::vector<Task *> tasks;
    for (int i = 0; i < N; i++) {
        // Task i queues only after task i-1 has: arrival order is known.
        tasks.push_back(spawn_task("waiter", 0, false, 0, nullptr, [&, i](TaskState &) -> int32 {
            IExec()->ObtainSemaphore(IExec(), &sem);
            order.push_back(i); // under the semaphore
            IExec()->ReleaseSemaphore(IExec(), &sem);
            return 0;
        }));
        ASSERT_TRUE(eventually([&] { return __atomic_load_n(&sem.waiters, __ATOMIC_ACQUIRE) == i + 1; }));
    }
    // The waiters are owed the semaphore: a task that comes later and does
    // not wait cannot take it past them, neither before nor at the release.
    EXPECT_EQ(run_on_task([&]() -> int32 { return IExec()->AttemptSemaphore(IExec(), &sem); }),
              FALSE);
    IExec()->ReleaseSemaphore(IExec(), &sem);
    EXPECT_EQ(run_on_task([&]() -> int32 {
                  // Either still queued ones own it, or all have gone.
                  if (!IExec()->AttemptSemaphore(IExec(), &sem)) return 0;
                  int seen = static_cast<int>(order.size());
                  IExec()->ReleaseSemaphore(IExec(), &sem);
                  return seen == N ? 0 : 1;
              }),
              0);
    for (Task *t : tasks) wait_task_end(task_state(t));
    std::vector<int> expected;
    for (int i = 0; i < N; i++) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(sem.owner, nullptr);
    EXPECT_EQ(sem.waiters, 0);
    EXPECT_EQ(sem.state, 0u);
}

TEST_F(ExecSync, WaitingSharersJoinTogetherWhenTheOwnerLeaves)
{
    SignalSemaphore sem = {};
    IExec()->InitSemaphore(IExec(), &sem);
    IExec()->ObtainSemaphore(IExec(), &sem);
    IExec()->ObtainSemaphore(IExec(), &sem); // nested: two releases free it
    std::atomic<int> inside{0};
    std::vector<Task *> tasks;
    for (int i = 0; i < 3; i++)
        tasks.push_back(spawn_task("reader", 0, false, 0, nullptr, [&](TaskState &) -> int32 {
            IExec()->ObtainSemaphoreShared(IExec(), &sem);
            inside++;
            // All three hold it at once.
            bool together = eventually([&] { return inside.load() == 3; });
            IExec()->ReleaseSemaphore(IExec(), &sem);
            return together ? 0 : 1;
        }));
    ASSERT_TRUE(eventually([&] { return __atomic_load_n(&sem.waiters, __ATOMIC_ACQUIRE) == 3; }));
    IExec()->ReleaseSemaphore(IExec(), &sem);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(inside.load(), 0); // still held once
    // A writer that comes now queues behind the readers' turn.
    Task *writer = spawn_task("writer", 0, false, 0, nullptr, [&](TaskState &) -> int32 {
        IExec()->ObtainSemaphore(IExec(), &sem);
        int32 rc = sem.shared_count == 0 ? 0 : 10;
        IExec()->ReleaseSemaphore(IExec(), &sem);
        return rc;
    });
    ASSERT_TRUE(eventually([&] { return __atomic_load_n(&sem.waiters, __ATOMIC_ACQUIRE) == 4; }));
    IExec()->ReleaseSemaphore(IExec(), &sem);
    int32 rc = 0;
    for (Task *t : tasks) rc += wait_task_end(task_state(t));
    rc += wait_task_end(task_state(writer));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sem.owner, nullptr);
    EXPECT_EQ(sem.shared_count, 0);
    EXPECT_EQ(sem.waiters, 0);
    EXPECT_EQ(sem.state, 0u);
}

TEST_F(ExecSync, SemaphoreReadersAndWritersUnderContention)
{
    SignalSemaphore *sem = static_cast<SignalSemaphore *>(
        IExec()->AllocSysObjectTags(IExec(), ASOT_SEMAPHORE, ASOSEM_Pri, 0, TAG_DONE));
    ASSERT_NE(sem, nullptr);
    std::atomic<int> writers{0}, readers{0}, faults{0};
    volatile int counter = 0;
    int32 rc = run_tasks(8, [&](int t) -> int32 {
        int wrote = 0;
        for (int i = 0; i < 1500; i++) {
            const bool write = t < 4;
            const bool attempt = (i % 5) == 0;
            bool got;
            if (write) {
                got = attempt ? IExec()->AttemptSemaphore(IExec(), sem) != 0
                              : (IExec()->ObtainSemaphore(IExec(), sem), true);
            } else {
                got = attempt ? IExec()->AttemptSemaphoreShared(IExec(), sem) != 0
                              : (IExec()->ObtainSemaphoreShared(IExec(), sem), true);
            }
            if (!got) continue;
            if (write) {
                if (writers.fetch_add(1) != 0 || readers.load() != 0) faults++;
                int v = counter;
                if (i % 97 == 0) std::this_thread::yield();
                counter = v + 1;
                wrote++;
                writers.fetch_sub(1);
            } else {
                readers.fetch_add(1);
                if (writers.load() != 0) faults++;
                if (i % 89 == 0) std::this_thread::yield();
                readers.fetch_sub(1);
            }
            IExec()->ReleaseSemaphore(IExec(), sem);
        }
        return wrote;
    });
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(counter, rc); // every write counted once
    EXPECT_GE(rc, 4 * 1200);
    EXPECT_EQ(sem->owner, nullptr);
    EXPECT_EQ(sem->shared_count, 0);
    EXPECT_EQ(sem->waiters, 0);
    EXPECT_EQ(sem->state, 0u);
    IExec()->FreeSysObject(IExec(), ASOT_SEMAPHORE, sem);
}

TEST_F(ExecSync, PublicSemaphoresAreFoundByName)
{
    SignalSemaphore sem = {};
    sem.node.name = "Test Semaphore";
    IExec()->AddSemaphore(IExec(), &sem);
    int32 rc = run_on_task([&]() -> int32 {
        SignalSemaphore *s = IExec()->FindSemaphore(IExec(), "Test Semaphore");
        if (s != &sem) return 1;
        IExec()->ObtainSemaphore(IExec(), s);
        IExec()->ReleaseSemaphore(IExec(), s);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    IExec()->RemSemaphore(IExec(), &sem);
    EXPECT_EQ(IExec()->FindSemaphore(IExec(), "Test Semaphore"), nullptr);
}

TEST_F(ExecSync, RecursiveMutexNestsAndExcludesOthers)
{
    APTR m = IExec()->AllocSysObjectTags(IExec(), ASOT_MUTEX, ASOMUTEX_Recursive, TRUE, TAG_DONE);
    ASSERT_NE(m, nullptr);
    volatile int counter = 0;
    int32 rc = run_tasks(4, [&](int) -> int32 {
        for (int i = 0; i < 200; i++) {
            IExec()->MutexObtain(IExec(), m);
            IExec()->MutexObtain(IExec(), m);
            int v = counter;
            IExec()->MutexRelease(IExec(), m);
            if (i % 40 == 0) std::this_thread::yield();
            counter = v + 1; // still held once
            IExec()->MutexRelease(IExec(), m);
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(counter, 800);
    // Held here, it cannot be taken by another task.
    IExec()->MutexObtain(IExec(), m);
    EXPECT_EQ(run_on_task([&]() -> int32 { return IExec()->MutexAttempt(IExec(), m); }), FALSE);
    IExec()->MutexRelease(IExec(), m);
    EXPECT_EQ(run_on_task([&]() -> int32 {
                  BOOL got = IExec()->MutexAttempt(IExec(), m);
                  if (got) IExec()->MutexRelease(IExec(), m);
                  return got;
              }),
              TRUE);
    IExec()->FreeSysObject(IExec(), ASOT_MUTEX, m);
}

// Mutexes made after others were freed (whose records the system may use
// again) are of the kind asked for, free, exclusive, and counted as memory
// exactly while they exist.
TEST_F(ExecSync, MutexesMadeAfterFreedOnesAreNewAndCounted)
{
    const MemoryUse before = memory_in_use();
    std::vector<APTR> made;
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 24; i++) {
            const bool recursive = (i + round) % 2 == 0;
            APTR m = IExec()->AllocSysObjectTags(IExec(), ASOT_MUTEX, ASOMUTEX_Recursive,
                                                 recursive ? TRUE : FALSE, TAG_DONE);
            ASSERT_NE(m, nullptr);
            made.push_back(m);
            EXPECT_EQ(memory_in_use().blocks, before.blocks + made.size());
            EXPECT_EQ(IExec()->MutexAttempt(IExec(), m), TRUE);
            // Only a recursive mutex lets its owner in again.
            BOOL again = IExec()->MutexAttempt(IExec(), m);
            EXPECT_EQ(again, recursive ? TRUE : FALSE) << "round " << round << " mutex " << i;
            if (again) IExec()->MutexRelease(IExec(), m);
            EXPECT_EQ(run_on_task([&]() -> int32 { return IExec()->MutexAttempt(IExec(), m); }),
                      FALSE);
            IExec()->MutexRelease(IExec(), m);
        }
        for (APTR m : made) IExec()->FreeSysObject(IExec(), ASOT_MUTEX, m);
        made.clear();
        EXPECT_EQ(memory_in_use().blocks, before.blocks);
        EXPECT_EQ(memory_in_use().bytes, before.bytes);
    }
}

TEST_F(ExecSync, PlainMutexExcludesOtherTasksUnderContention)
{
    APTR m = IExec()->AllocSysObjectTags(IExec(), ASOT_MUTEX, TAG_DONE);
    ASSERT_NE(m, nullptr);
    volatile int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int32 rc = run_tasks(6, [&](int t) -> int32 {
        for (int i = 0; i < 2000; i++) {
            // Every other task also tries its luck without waiting.
            if (t % 2 && (i % 3) == 0) {
                if (!IExec()->MutexAttempt(IExec(), m)) continue;
            } else {
                IExec()->MutexObtain(IExec(), m);
            }
            if (inside.fetch_add(1) != 0) overlaps++;
            int v = counter;
            if (i % 64 == 0) std::this_thread::yield();
            counter = v + 1;
            inside.fetch_sub(1);
            IExec()->MutexRelease(IExec(), m);
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(overlaps, 0);
    EXPECT_GE(counter, 3 * 2000);
    EXPECT_LE(counter, 6 * 2000);
    // Free again: another task takes it at once.
    EXPECT_EQ(run_on_task([&]() -> int32 {
                  BOOL got = IExec()->MutexAttempt(IExec(), m);
                  if (got) IExec()->MutexRelease(IExec(), m);
                  return got;
              }),
              TRUE);
    IExec()->FreeSysObject(IExec(), ASOT_MUTEX, m);
}

TEST_F(ExecSync, MutexWaitBreaksTheForbid)
{
    // A task in Forbid that waits for a held mutex lets its Forbid go, so
    // that the owner can Forbid (and then release the mutex); it has its
    // Forbid back once it holds the mutex.
    APTR m = IExec()->AllocSysObjectTags(IExec(), ASOT_MUTEX, TAG_DONE);
    ASSERT_NE(m, nullptr);
    std::atomic<int> phase{0};
    int32 rc = run_tasks(2, [&](int i) -> int32 {
        if (i == 0) { // the owner
            IExec()->MutexObtain(IExec(), m);
            phase = 1;
            while (phase < 2) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            IExec()->Forbid(IExec()); // only possible while the waiter's Forbid is let go
            IExec()->Permit(IExec());
            IExec()->MutexRelease(IExec(), m);
            return 0;
        }
        while (phase < 1) std::this_thread::yield();
        IExec()->Forbid(IExec());
        phase = 2;
        IExec()->MutexObtain(IExec(), m);
        int nest = IExec()->FindTask(IExec(), nullptr)->tdnest;
        IExec()->Permit(IExec());
        IExec()->MutexRelease(IExec(), m);
        return nest == 1 ? 0 : 100;
    });
    EXPECT_EQ(rc, 0);
    IExec()->FreeSysObject(IExec(), ASOT_MUTEX, m);
}

TEST_F(ExecSync, PlainMutexIsNotTakenTwiceByItsOwner)
{
    APTR m = IExec()->AllocSysObjectTags(IExec(), ASOT_MUTEX, TAG_DONE);
    ASSERT_NE(m, nullptr);
    IExec()->MutexObtain(IExec(), m);
    EXPECT_FALSE(IExec()->MutexAttempt(IExec(), m));
    IExec()->MutexRelease(IExec(), m);
    EXPECT_TRUE(IExec()->MutexAttempt(IExec(), m));
    IExec()->MutexRelease(IExec(), m);
    IExec()->FreeSysObject(IExec(), ASOT_MUTEX, m);
}

TEST_F(ExecSync, PlainMutexObtainedTwiceByItsOwnerEndsTheRun)
{
    // A self-deadlock is reported and ends the system instead of hanging.
    EXPECT_EXIT(
        {
            APTR m = iexec()->AllocSysObjectTags(iexec(), ASOT_MUTEX, TAG_DONE);
            iexec()->MutexObtain(iexec(), m);
            iexec()->MutexObtain(iexec(), m);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(99), "deadlock");
}

TEST_F(ExecSync, ForbidNestsAndExcludesOtherForbiddingTasks)
{
    std::atomic<int> state{0};
    std::atomic<bool> b_in{false};
    std::thread b_thread;
    int32 rc = run_on_task([&]() -> int32 {
        IExec()->Forbid(IExec());
        IExec()->Forbid(IExec());
        Task *me = IExec()->FindTask(IExec(), nullptr);
        if (me->tdnest != 2) return 1;
        b_thread = std::thread([&] {
            run_on_task([&]() -> int32 {
                IExec()->Forbid(IExec()); // waits for the other task's Forbid to end
                b_in = true;
                IExec()->Permit(IExec());
                return 0;
            });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (b_in) return 2;
        IExec()->Permit(IExec());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (b_in) return 3; // still one level
        IExec()->Permit(IExec());
        return 0;
    });
    b_thread.join();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(b_in);
    (void)state;
}

TEST_F(ExecSync, ForbidEndsWithTheTask)
{
    // A task that ends while in Forbid does not leave the system forbidden.
    int32 rc = run_on_task([&]() -> int32 {
        IExec()->Forbid(IExec());
        IExec()->Forbid(IExec());
        return 5;
    });
    EXPECT_EQ(rc, 5);
    rc = run_on_task([&]() -> int32 {
        IExec()->Forbid(IExec());
        IExec()->RemTask(IExec(), nullptr);
        return 0;
    });
    EXPECT_EQ(rc, RETURN_FAIL);
    std::atomic<bool> done{false};
    std::thread t([&] {
        run_on_task([&]() -> int32 {
            IExec()->Forbid(IExec());
            IExec()->Permit(IExec());
            return 0;
        });
        done = true;
    });
    for (int i = 0; i < 2000 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done);
    t.join();
}

TEST_F(ExecSync, WaitBreaksTheForbid)
{
    std::atomic<Task *> waiter{nullptr};
    std::thread t([&] {
        int32 rc = run_on_task([&]() -> int32 {
            IExec()->Forbid(IExec());
            waiter = IExec()->FindTask(IExec(), nullptr);
            IExec()->Wait(IExec(), SIGBREAKF_CTRL_F);
            Task *me = IExec()->FindTask(IExec(), nullptr);
            int nest = me->tdnest; // the Forbid is back after the wait
            IExec()->Permit(IExec());
            return nest;
        });
        EXPECT_EQ(rc, 1);
    });
    while (!waiter) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Another task can Forbid while the first one waits.
    int32 rc = run_on_task([&]() -> int32 {
        IExec()->Forbid(IExec());
        IExec()->Signal(IExec(), waiter.load(), SIGBREAKF_CTRL_F);
        IExec()->Permit(IExec());
        return 0;
    });
    EXPECT_EQ(rc, 0);
    t.join();
}

} // namespace
} // namespace plat::test
