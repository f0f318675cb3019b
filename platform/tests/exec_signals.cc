// Tasks and signals: Wait/Signal across tasks without lost wake-ups,
// SetSignal, AllocSignal, FindTask, priorities and RemTask of oneself.
#include "platform_test.h"

namespace plat::test {
namespace {

// Runs lambdas as tasks through run_on_task and compares the int32 each returns, where a separate
// nonzero code marks each failed check, so a failing EXPECT_EQ on the test thread tells which step
// went wrong. Tasks and helper threads meet through atomics captured by reference, so the threads
// are joined before those locals are read for the last time or go out of scope. The last test
// starts its task with CreateTaskTags instead and waits for its end with wait_task_end.
class ExecSignals : public Platform {};

TEST_F(ExecSignals, PingPongLosesNoWakeUp)
{
    // Two tasks hand a token back and forth; each side signals the other
    // right after it was woken, so a lost wake-up would hang the exchange.
    constexpr int rounds = 3000;
    // Each task publishes its own pointer here before the exchange starts. Pong first uses ping
    // after a signal from it, by which time the pointer is set.
    std::atomic<Task *> ping{nullptr}, pong{nullptr};
    std::atomic<int> ping_seen{0}, pong_seen{0};
    std::atomic<bool> ready{false};
    int32 pong_rc = 0;
    std::thread pong_waiter([&] {
        pong_rc = run_on_task([&]() -> int32 {
            pong = IExec()->FindTask(IExec(), nullptr);
            int8 bit = IExec()->AllocSignal(IExec(), -1);
            if (bit < 0) return -1;
            while (!ready) std::this_thread::yield();
            for (int i = 0; i < rounds; i++) {
                // Ping waits on its own bit 20; pong on the bit it allocated,
                // which ping learns from the task's allocation mask.
                uint32 got = IExec()->Wait(IExec(), 1u << bit);
                if (got != (1u << bit)) return -2;
                pong_seen++;
                IExec()->Signal(IExec(), ping.load(), 1u << 20);
            }
            return 0;
        }, "pong");
    });
    int32 ping_rc = run_on_task([&]() -> int32 {
        ping = IExec()->FindTask(IExec(), nullptr);
        // Asking for bit 20 by number lets pong signal a constant mask, with nothing to pass
        // across.
        if (IExec()->AllocSignal(IExec(), 20) != 20) return -1;
        while (!pong) std::this_thread::yield();
        // Pong publishes its pointer before it allocates, so the mask can still be empty here.
        // Bits 16 to 31 are the user bits; pong holds just one, so the result is a single-bit
        // mask.
        uint32 pong_bit = 0;
        while (!pong_bit) pong_bit = pong.load()->sig_alloc & 0xFFFF0000u;
        ready = true;
        // A signal bit does not count arrivals. Strict alternation keeps at most one signal
        // outstanding in each direction, so two rounds never merge into one.
        for (int i = 0; i < rounds; i++) {
            IExec()->Signal(IExec(), pong.load(), pong_bit);
            if (IExec()->Wait(IExec(), 1u << 20) != (1u << 20)) return -2;
            ping_seen++;
        }
        return 0;
    }, "ping");
    // pong_rc is a plain int32; the join is what makes reading it below well defined.
    pong_waiter.join();
    EXPECT_EQ(ping_rc, 0);
    EXPECT_EQ(pong_rc, 0);
    EXPECT_EQ(ping_seen, rounds);
    EXPECT_EQ(pong_seen, rounds);
}

TEST_F(ExecSignals, SignalsThatArriveBeforeWaitAreKept)
{
    int32 rc = run_on_task([&]() -> int32 {
        Task *me = IExec()->FindTask(IExec(), nullptr);
        // Many senders at once, each with its own bit.
        std::vector<std::thread> senders;
        for (int b = 16; b < 24; b++)
            senders.emplace_back([me, b] { iexec()->Signal(iexec(), me, 1u << b); });
        // After the joins all eight bits, 16 to 23 or 0x00FF0000, are pending before the first
        // Wait.
        for (auto &t : senders) t.join();
        uint32 got = 0;
        while (got != 0x00FF0000u) got |= IExec()->Wait(IExec(), 0x00FF0000u);
        // Wait took them: nothing is left.
        return static_cast<int32>(IExec()->SetSignal(IExec(), 0, 0) & 0x00FF0000u);
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(ExecSignals, SetSignalAndCheckSignal)
{
    int32 rc = run_on_task([&]() -> int32 {
        // Clears all 32 bits, so that the next call must report an old value of 0.
        IExec()->SetSignal(IExec(), 0, 0xFFFFFFFFu);
        uint32 old = IExec()->SetSignal(IExec(), SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_E,
                                        SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_E);
        if (old != 0) return 1;
        // CheckSignal returns the arrived signals of the mask and clears them.
        if (IDOS()->CheckSignal(IDOS(), SIGBREAKF_CTRL_C) != SIGBREAKF_CTRL_C) return 2;
        if (IDOS()->CheckSignal(IDOS(), SIGBREAKF_CTRL_C) != 0) return 3;
        // A signal nobody checks stays pending.
        if (IExec()->SetSignal(IExec(), 0, 0) != SIGBREAKF_CTRL_E) return 4;
        // SetSignal returns the set as it was before the change, so the bit being cleared still
        // shows in old.
        old = IExec()->SetSignal(IExec(), 0, SIGBREAKF_CTRL_E);
        if (old != SIGBREAKF_CTRL_E || IExec()->SetSignal(IExec(), 0, 0) != 0) return 5;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(ExecSignals, AllocSignalHandsOutOnlyUserBits)
{
    int32 rc = run_on_task([&]() -> int32 {
        std::vector<int8> bits;
        for (;;) {
            int8 b = IExec()->AllocSignal(IExec(), -1);
            if (b < 0) break;
            bits.push_back(b);
        }
        // The offset keeps the count apart from the codes below: 15 bits would return 115.
        if (bits.size() != 16) return 100 + static_cast<int32>(bits.size());
        for (int8 b : bits)
            if (b < 16) return 1; // never a system bit such as 4 or 12
        if (IExec()->AllocSignal(IExec(), 4) != -1) return 2;
        // The loop above used up the user bits, so 20 is refused until FreeSignal gives it back.
        if (IExec()->AllocSignal(IExec(), 20) != -1) return 3; // taken
        IExec()->FreeSignal(IExec(), 20);
        if (IExec()->AllocSignal(IExec(), 20) != 20) return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(ExecSignals, FindTaskPrioritiesAndRemTaskOfItself)
{
    // Keeps the named task alive while the test thread looks it up and changes its priority; found
    // must not be dereferenced once go is set.
    std::atomic<bool> go{false};
    std::atomic<bool> after_remtask{false};
    std::thread waiter([&] {
        int32 rc = run_on_task([&]() -> int32 {
            Task *me = IExec()->FindTask(IExec(), nullptr);
            if (me->node.type != NT_TASK) return 1;
            while (!go) std::this_thread::yield();
            IExec()->RemTask(IExec(), nullptr);
            after_remtask = true; // never reached
            return 0;
        }, "named test task");
        // RemTask ends the task before the lambda can return its 0, so run_on_task reports
        // RETURN_FAIL.
        EXPECT_EQ(rc, RETURN_FAIL);
    });
    Task *found = nullptr;
    // The task starts on another thread and may not be listed yet; this polls for about a second
    // at least before giving up.
    for (int i = 0; i < 1000 && !found; i++) {
        found = IExec()->FindTask(IExec(), "named test task");
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(found, nullptr);
    // SetTaskPri returns the previous priority: 0 from the start, then the -7 set here.
    EXPECT_EQ(IExec()->SetTaskPri(IExec(), found, -7), 0);
    EXPECT_EQ(IExec()->SetTaskPri(IExec(), found, 3), -7);
    EXPECT_EQ(found->node.pri, 3);
    go = true;
    waiter.join();
    EXPECT_FALSE(after_remtask);
    EXPECT_EQ(IExec()->FindTask(IExec(), "named test task"), nullptr);
}

TEST_F(ExecSignals, CreateTaskTagsPassesItsArgument)
{
    // Static because run is a plain function and cannot capture a local; the reset below covers a
    // repeated run in the same process.
    static std::atomic<uint32> seen{0};
    seen = 0;
    struct Entry {
        static void run(APTR arg) { seen = static_cast<uint32>(reinterpret_cast<uintptr>(arg)); }
    };
    Task *t = IExec()->CreateTaskTags(IExec(), "argument task", 0,
                                      reinterpret_cast<APTR>(&Entry::run), 0, CTT_Argument,
                                      0xCAFE, TAG_DONE);
    ASSERT_NE(t, nullptr);
    // The task runs on its own, so seen is only meaningful after it has ended.
    wait_task_end(task_state(t));
    EXPECT_EQ(seen, 0xCAFEu);
}

} // namespace
} // namespace plat::test
