// A dos call that waits in the host (a console Read, WaitForChar) lets the
// caller's Forbid go while it waits, as every exec wait does: another task
// can open a library (which takes Forbid) meanwhile.
#include <chrono>

#include "platform_test.h"

namespace plat::test {
namespace {

using namespace std::chrono_literals;

template <typename Pred>
bool wait_for(Pred pred, std::chrono::milliseconds bound)
{
    auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct HostWaitCase {
    const char *call;
    int32 (*wait)(BPTR fh);
    int32 result; // once a byte has arrived
};

const HostWaitCase host_wait_cases[] = {
    {"Read", [](BPTR fh) -> int32 { char c; return idos()->Read(idos(), fh, &c, 1); }, 1},
    {"WaitForChar",
     [](BPTR fh) -> int32 { return idos()->WaitForChar(idos(), fh, 20 * 1000 * 1000); }, TRUE},
};

TEST_F(Platform, ForbidIsLetGoWhileADosCallWaitsInTheHost)
{
    for (const HostWaitCase &c : host_wait_cases) {
        SCOPED_TRACE(c.call);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        BPTR fh = console_handle(fds[0], -1);
        std::atomic<bool> waiting{false}, opened{false};
        std::atomic<int32> got{-2};
        Task *waiter = spawn_task("forbid holder", 0, false, 0, nullptr, [&](TaskState &) -> int32 {
            IExec()->Forbid(IExec());
            waiting = true;
            got = c.wait(fh);
            IExec()->Permit(IExec());
            return 0;
        });
        ASSERT_NE(waiter, nullptr);
        ASSERT_TRUE(wait_for([&] { return waiting.load(); }, 5000ms));
        std::this_thread::sleep_for(50ms); // into the host's wait
        Task *opener = spawn_task("opener", 0, false, 0, nullptr, [&](TaskState &) -> int32 {
            Library *lib = IExec()->OpenLibrary(IExec(), "utility.library", 0);
            opened = lib != nullptr;
            IExec()->CloseLibrary(IExec(), lib);
            return 0;
        });
        ASSERT_NE(opener, nullptr);
        EXPECT_TRUE(wait_for([&] { return opened.load(); }, 5000ms))
            << "OpenLibrary waited for the Forbid of a task blocked in " << c.call;
        EXPECT_EQ(got.load(), -2) << c.call << " returned before any input";
        ASSERT_EQ(write(fds[1], "x", 1), 1);
        wait_task_end(task_state(waiter));
        wait_task_end(task_state(opener));
        EXPECT_EQ(got.load(), c.result);
        EXPECT_TRUE(opened.load());
        IDOS()->Close(IDOS(), fh);
        close(fds[0]);
        close(fds[1]);
    }
}

} // namespace
} // namespace plat::test
