// The C library's frame as the system sees it: kelto.library loaded from
// LIBS:, opened by processes and plain tasks, closed and expunged.
#include <atomic>
#include <filesystem>
#include <future>

#include "platform_test.h"

namespace plat::test {
namespace {

// Slots of the main interface used here.
constexpr uint32 slot_get_runtime_context = 5;
// Position in the interface's method table, counted from the first method. A wrong number would
// call another function without any compile error.
constexpr uint32 slot_errno = 138;

// Reads entry n of the method table that starts at INTERFACE_METHOD_OFFSET(0) and returns it as F.
// The index is scaled by the pointer size, so slot 138 lies 138 pointers past the first method.
// Neither n nor the signature is checked; the caller must get both right.
template <typename F> F slot(Interface *iface, uint32 n)
{
    return reinterpret_cast<F *>(reinterpret_cast<uint8 *>(iface) + INTERFACE_METHOD_OFFSET(0))[n];
}

class KeltoFrame : public Platform {
  protected:
    void SetUp() override
    {
        Platform::SetUp();
        // Copied only when absent, since copy_file by default fails on an existing destination.
        std::string dest = root() + "/Libs/kelto.library";
        if (!std::filesystem::exists(dest))
            std::filesystem::copy_file(KELTO_LIBRARY_FILE, dest);
    }

    // These helpers are static so that lambdas without a captured fixture can call them. The
    // result is null when the version is refused.
    static Library *open(uint32 version)
    {
        return IExec()->OpenLibrary(IExec(), "kelto.library", version);
    }
    static void close(Library *lib) { IExec()->CloseLibrary(IExec(), lib); }
    // Each interface obtained here is given back with drop before its library is closed.
    static Interface *main_interface(Library *lib)
    {
        return IExec()->GetInterface(IExec(), lib, "main", 1, nullptr);
    }
    static void drop(Interface *iface) { IExec()->DropInterface(IExec(), iface); }
};

TEST_F(KeltoFrame, VersionsAboveTwoAreRefused)
{
    int32 rc = run_in_process([] {
        Library *v2 = open(2);
        if (!v2) return 1;
        // Baseline with one Open of this process in it; the refused Open of version 3 must leave
        // it unchanged.
        uint16 count = v2->open_count;
        if (open(3)) return 2;
        if (v2->open_count != count) return 3;
        // Each further Open of the same process stacks a context that the
        // matching Close takes off again.
        Library *v0 = open(0);
        Library *v1 = open(1);
        if (!v0 || !v1) return 4;
        if (v2->open_count != count + 2) return 5;
        // Closed in reverse order of opening, so each Close meets the context its own Open
        // stacked.
        close(v1);
        close(v0);
        if (v2->open_count != count) return 6;
        close(v2);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(KeltoFrame, EachProcessHasItsOwnContextAndErrno)
{
    // The promises fix the order: a writes 11, b opens and writes 22, then a reads again. With a
    // shared errno a would find 22.
    std::promise<void> a_set, b_set;
    std::shared_future<void> a_ready = a_set.get_future().share();
    std::shared_future<void> b_ready = b_set.get_future().share();
    // Addresses are kept as integers because they are compared after both processes have ended.
    // Both contexts exist at the same time, since a stays open until b_set, so different addresses
    // really mean different contexts.
    std::atomic<uintptr_t> ctx_a{0}, ctx_b{0}, shared_1{0}, shared_2{0};

    std::thread a([&] {
        int32 rc = run_in_process([&] {
            Library *lib = open(2);
            if (!lib) return 1;
            Interface *iface = main_interface(lib);
            auto get_ctx = slot<void *(*)(void)>(iface, slot_get_runtime_context);
            auto errno_of = slot<int32 *(*)(void)>(iface, slot_errno);
            Process *self = current_process();
            ctx_a = reinterpret_cast<uintptr_t>(get_ctx());
            int32 r = 0;
            // The context the library hands out must be the one recorded in the process itself.
            if (get_ctx() != self->library_context) r = 2;
            *errno_of() = 11;
            a_set.set_value();
            b_ready.wait(); // b has set its errno
            if (*errno_of() != 11) r = 3;
            drop(iface);
            close(lib);
            return r;
        }, "frame a");
        EXPECT_EQ(rc, 0);
    });
    std::thread b([&] {
        int32 rc = run_in_process([&] {
            a_ready.wait();
            Library *lib = open(2);
            if (!lib) return 1;
            Interface *iface = main_interface(lib);
            auto get_ctx = slot<void *(*)(void)>(iface, slot_get_runtime_context);
            auto errno_of = slot<int32 *(*)(void)>(iface, slot_errno);
            ctx_b = reinterpret_cast<uintptr_t>(get_ctx());
            *errno_of() = 22;
            // Plain tasks have no context of their own: they share one.
            run_on_task([&] {
                shared_1 = reinterpret_cast<uintptr_t>(get_ctx());
                return 0;
            });
            run_on_task([&] {
                shared_2 = reinterpret_cast<uintptr_t>(get_ctx());
                return 0;
            });
            b_set.set_value();
            // Checked after the two plain tasks have run, so their use of the shared context must
            // not have disturbed b's errno.
            int32 r = *errno_of() == 22 ? 0 : 2;
            drop(iface);
            close(lib);
            return r;
        }, "frame b");
        EXPECT_EQ(rc, 0);
    });
    a.join();
    b.join();
    EXPECT_NE(ctx_a.load(), 0u);
    EXPECT_NE(ctx_b.load(), 0u);
    EXPECT_NE(ctx_a.load(), ctx_b.load());
    EXPECT_NE(shared_1.load(), 0u);
    EXPECT_EQ(shared_1.load(), shared_2.load());
    EXPECT_NE(shared_1.load(), ctx_a.load());
    EXPECT_NE(shared_1.load(), ctx_b.load());
}

TEST_F(KeltoFrame, OpeningPriorityComesBackAtClose)
{
    int32 rc = run_in_process([] {
        Task *self = IExec()->FindTask(IExec(), nullptr);
        // Priority 3 is in force when the library is opened, so it is the one Close must restore;
        // the 10 set while it is open is dropped.
        IExec()->SetTaskPri(IExec(), self, 3);
        Library *lib = open(2);
        if (!lib) return 1;
        IExec()->SetTaskPri(IExec(), self, 10);
        close(lib);
        return self->node.pri == 3 ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(KeltoFrame, DelayedExpungeCompletesOnTheLastClose)
{
    // Steps run in this order: a opens, b opens, the test asks for the expunge, a closes, b looks
    // and closes. That makes b's Close the last one.
    std::promise<void> opened_a, opened_b, expunge_asked, a_closed;
    std::shared_future<void> ask = expunge_asked.get_future().share();
    std::shared_future<void> a_done = a_closed.get_future().share();
    std::atomic<Library *> base{nullptr};
    std::atomic<bool> still_there_after_a{false};

    std::thread a([&] {
        run_in_process([&] {
            Library *lib = open(2);
            // Published before opened_a fires, so the test thread finds the pointer set after its
            // wait.
            base = lib;
            opened_a.set_value();
            ask.wait();
            close(lib);
            return 0;
        }, "expunge a");
        // Set after run_in_process returns, so a's process has ended, not just closed the library,
        // when b looks.
        a_closed.set_value();
    });
    opened_a.get_future().wait();
    std::thread b([&] {
        run_in_process([&] {
            Library *lib = open(2);
            opened_b.set_value();
            a_done.wait();
            // b is the only opener left here, and its Open must still hold back the expunge that
            // is already marked.
            still_there_after_a = IExec()->FindLibrary(IExec(), "kelto.library") != nullptr &&
                                  IExec()->OpenResource(IExec(), "kelto.resource") != nullptr;
            close(lib);
            return 0;
        }, "expunge b");
    });
    // Both opens must be in place before RemLibrary; with none, the expunge would not have to
    // wait.
    opened_b.get_future().wait();
    ASSERT_NE(base.load(), nullptr);
    // Expunge while two programs have it open only marks it.
    IExec()->RemLibrary(IExec(), base.load());
    // Reading the base is valid here because a and b still hold the library open. After the joins
    // only lookups by name are used.
    EXPECT_TRUE(base.load()->flags & LIBF_DELEXP);
    EXPECT_NE(IExec()->FindLibrary(IExec(), "kelto.library"), nullptr);
    expunge_asked.set_value();
    a.join();
    b.join();
    EXPECT_TRUE(still_there_after_a.load());
    // The last Close completed the expunge: library and resource are gone.
    EXPECT_EQ(IExec()->FindLibrary(IExec(), "kelto.library"), nullptr);
    EXPECT_EQ(IExec()->OpenResource(IExec(), "kelto.resource"), nullptr);
}

} // namespace
} // namespace plat::test
