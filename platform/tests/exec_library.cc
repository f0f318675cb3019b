// Libraries, interfaces and resources: the loader of library files, the
// open/close/expunge protocol with a delayed expunge, version checks,
// resources that outlive a library, and opens from several tasks at once.
#include "platform_test.h"

namespace plat::test {
namespace {

// The record the test library counts its inits in (see support/test_library.cc).
struct TestResource {
    // The header comes first so that the address of the whole record also serves as the address of
    // its node; the same address comes back from OpenResource.
    Library header;
    int32 inits;
    // Set to 1 by a test to make the next init fail. The init is still counted in inits.
    int32 fail_init;
    int32 expunges;
};

class ExecLibrary : public Platform {
  protected:
    void SetUp() override
    {
        Platform::SetUp();
        // Every counter starts at zero here, so the counts a test expects cover its own opens and
        // expunges alone.
        res = {};
        res.header.node.type = NT_RESOURCE;
        res.header.node.name = "testlib.resource";
        IExec()->AddResource(IExec(), &res);
    }
    // The library goes before the resource because its expunge still counts in res. It is looked
    // up by name, as a test may have unloaded it already.
    void TearDown() override
    {
        if (Library *l = IExec()->FindLibrary(IExec(), "testlib.library")) {
            while (l->open_count) IExec()->CloseLibrary(IExec(), l);
            IExec()->RemLibrary(IExec(), l);
        }
        IExec()->RemResource(IExec(), &res);
    }
    // Calls a method by its number: the offset of the slot is added to the interface address, the
    // function pointer is read from it and called with the interface as its one argument. R has to
    // match the method's real return type, since the cast removes any check.
    template <typename R> static R call(Interface *iface, int method)
    {
        auto fn = reinterpret_cast<R (*)(Interface *)>(
            reinterpret_cast<void **>(reinterpret_cast<uint8 *>(iface) +
                                      INTERFACE_METHOD_OFFSET(method))[0]);
        return fn(iface);
    }
    TestResource res;
};

TEST_F(ExecLibrary, LoaderBuildsTheNodeAndTheInterfaces)
{
    // Asks for exactly the version the library has, the highest request that can succeed.
    Library *base = IExec()->OpenLibrary(IExec(), "testlib.library", 3);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(res.inits, 1);
    EXPECT_STREQ(base->node.name, "testlib.library");
    EXPECT_EQ(base->version, 3);
    EXPECT_EQ(base->revision, 7);
    EXPECT_EQ(base->open_count, 1);

    Interface *main = IExec()->GetInterface(IExec(), base, "main", 1, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->data.lib_base, base);
    EXPECT_EQ(main->data.ref_count, 1u);
    EXPECT_EQ(main->data.node.type, NT_INTERFACE);
    EXPECT_EQ(call<int32>(main, 4), 4242);
    // Method 4 returns a number and method 5 the library base. The swap below depends on the two
    // results being different.
    EXPECT_EQ(call<Library *>(main, 5), base);
    // The vector is writable.
    void **vec = reinterpret_cast<void **>(reinterpret_cast<uint8 *>(main) + INTERFACE_METHOD_OFFSET(0));
    void *saved = vec[4];
    vec[4] = vec[5];
    EXPECT_EQ(call<Library *>(main, 4), base);
    // GetInterface hands out this same object again below, so the patched slot is put back first.
    vec[4] = saved;
    EXPECT_EQ(IExec()->GetInterface(IExec(), base, "main", 2, nullptr), nullptr);
    EXPECT_EQ(IExec()->GetInterface(IExec(), base, "nothing", 1, nullptr), nullptr);
    Interface *again = IExec()->GetInterface(IExec(), base, "main", 1, nullptr);
    EXPECT_EQ(again, main);
    // One reference from the first GetInterface and one from the third successful lookup of the
    // same object: the two refused requests in between added none.
    EXPECT_EQ(main->data.ref_count, 2u);
    IExec()->DropInterface(IExec(), again);
    IExec()->DropInterface(IExec(), main);
    // The count can be read after the last drop because dropping to zero does not free the
    // interface while the library is open.
    EXPECT_EQ(main->data.ref_count, 0u);
    IExec()->CloseLibrary(IExec(), base);
}

TEST_F(ExecLibrary, VersionsAreCheckedBeforeAndByOpen)
{
    // The library is not in memory yet, so the version is judged from the file. The single init
    // counted below shows that this refused open never ran the init.
    EXPECT_EQ(IExec()->OpenLibrary(IExec(), "testlib.library", 4), nullptr); // version field 3
    Library *base = IExec()->OpenLibrary(IExec(), "LIBS:testlib.library", 0);
    ASSERT_NE(base, nullptr);
    // Now the library is loaded and the refusal comes from its base. The open count stays at 1, so
    // a refused open leaves nothing to close.
    EXPECT_EQ(IExec()->OpenLibrary(IExec(), "testlib.library", 4), nullptr);
    EXPECT_EQ(base->open_count, 1);
    EXPECT_EQ(res.inits, 1);
    IExec()->CloseLibrary(IExec(), base);
    EXPECT_EQ(IExec()->OpenLibrary(IExec(), "nonexistent.library", 0), nullptr);
}

TEST_F(ExecLibrary, DelayedExpungeUnloadsAtTheLastClose)
{
    // Both minimum versions, 1 and 2, are met by version 3, so the two opens share one base and
    // the count reaches 2.
    Library *a = IExec()->OpenLibrary(IExec(), "testlib.library", 1);
    Library *b = IExec()->OpenLibrary(IExec(), "testlib.library", 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->open_count, 2);
    // Open: the expunge is only noted.
    EXPECT_EQ(IExec()->RemLibrary(IExec(), a), 0u);
    // The flag carries the request over to the last close; until then the library can still be
    // found by name.
    EXPECT_TRUE(a->flags & LIBF_DELEXP);
    EXPECT_EQ(IExec()->FindLibrary(IExec(), "testlib.library"), a);
    EXPECT_EQ(res.expunges, 0);
    // Takes the count from 2 to 1. A null result means that nothing was unloaded.
    EXPECT_EQ(IExec()->CloseLibrary(IExec(), a), nullptr);
    EXPECT_EQ(res.expunges, 0);
    // The last Close completes the expunge; the file goes.
    EXPECT_NE(IExec()->CloseLibrary(IExec(), b), nullptr);
    EXPECT_EQ(res.expunges, 1);
    EXPECT_EQ(IExec()->FindLibrary(IExec(), "testlib.library"), nullptr);

    // A new open loads and initialises the file again; the resource is the same.
    Library *c = IExec()->OpenLibrary(IExec(), "testlib.library", 1);
    ASSERT_NE(c, nullptr);
    // The count goes on from 1 to 2 because the record belongs to the fixture and not to the
    // loaded file.
    EXPECT_EQ(res.inits, 2);
    EXPECT_EQ(c->open_count, 1);
    // The count falls to 0, but no expunge was requested since this load, so the library stays in
    // memory and c can still be passed to RemLibrary.
    IExec()->CloseLibrary(IExec(), c);
    // Not open: an expunge unloads at once.
    EXPECT_NE(IExec()->RemLibrary(IExec(), c), 0u);
    EXPECT_EQ(res.expunges, 2);
    EXPECT_EQ(IExec()->FindLibrary(IExec(), "testlib.library"), nullptr);
}

TEST_F(ExecLibrary, AFailingInitUnloadsTheFile)
{
    // Has to be set before the open, since the init runs inside OpenLibrary.
    res.fail_init = 1;
    EXPECT_EQ(IExec()->OpenLibrary(IExec(), "testlib.library", 1), nullptr);
    EXPECT_EQ(res.inits, 1);
    EXPECT_EQ(IExec()->FindLibrary(IExec(), "testlib.library"), nullptr);
    res.fail_init = 0;
    Library *base = IExec()->OpenLibrary(IExec(), "testlib.library", 1);
    EXPECT_NE(base, nullptr);
    // The second init shows that the file was loaded afresh and that nothing of the failed attempt
    // was kept.
    EXPECT_EQ(res.inits, 2);
    IExec()->CloseLibrary(IExec(), base);
}

TEST_F(ExecLibrary, OpensFromManyTasksShareOneLoad)
{
    constexpr int n = 8;
    std::vector<Task *> tasks;
    std::atomic<Library *> bases[n];
    std::atomic<int> opened{0};
    std::atomic<bool> close{false};
    for (int i = 0; i < n; i++) {
        tasks.push_back(spawn_task("opener", 0, false, 0, nullptr, [&, i](TaskState &) -> int32 {
            Library *l = iexec()->OpenLibrary(iexec(), "testlib.library", 3);
            // The base is stored before the counter goes up, so once opened reaches n every
            // element of bases has been written.
            bases[i] = l;
            opened++;
            while (!close) std::this_thread::yield();
            if (l) iexec()->CloseLibrary(iexec(), l);
            return l ? 0 : 1;
        }));
    }
    while (opened < n) std::this_thread::yield();
    Library *first = bases[0];
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < n; i++) EXPECT_EQ(bases[i].load(), first);
    EXPECT_EQ(res.inits, 1);
    // The openers hold the library until close is set, which makes the count exactly 8 at this
    // point.
    EXPECT_EQ(first->open_count, n);
    close = true;
    int32 failures = 0;
    // A task ends with 1 if its open failed, so the sum is the number of failed opens. The tasks
    // use locals of this test by reference and must all have ended before it returns.
    for (Task *t : tasks) failures += wait_task_end(task_state(t));
    EXPECT_EQ(failures, 0);
    // No expunge was requested, so the base is still in memory after the last close and its count
    // can be read.
    EXPECT_EQ(first->open_count, 0);
}

TEST_F(ExecLibrary, ResourcesAreFoundByNameUntilRemoved)
{
    // The list links this local object itself, so it has to be removed before the test returns.
    Library other = {};
    other.node.name = "other.resource";
    other.node.type = NT_RESOURCE;
    IExec()->AddResource(IExec(), &other);
    EXPECT_EQ(run_on_task([&]() -> int32 {
                  return IExec()->OpenResource(IExec(), "other.resource") == &other ? 0 : 1;
              }),
              0);
    IExec()->RemResource(IExec(), &other);
    EXPECT_EQ(IExec()->OpenResource(IExec(), "other.resource"), nullptr);
    // Removing one resource leaves the other in place.
    EXPECT_EQ(IExec()->OpenResource(IExec(), "testlib.resource"), &res);
}

TEST_F(ExecLibrary, ExecAndDosAreBuiltIn)
{
    Library *exec = IExec()->OpenLibrary(IExec(), "exec.library", 0);
    EXPECT_EQ(exec, &exec_base()->lib);
    EXPECT_EQ(exec_base()->main_interface, IExec());
    EXPECT_EQ(IExec()->data.lib_base, &exec_base()->lib);
    // The built-in library obeys the version check as well: 52 is accepted and 53 is refused.
    Library *dos = IExec()->OpenLibrary(IExec(), "dos.library", 52);
    ASSERT_NE(dos, nullptr);
    EXPECT_EQ(dos->version, 52);
    EXPECT_EQ(IExec()->OpenLibrary(IExec(), "dos.library", 53), nullptr);
    Interface *d = IExec()->GetInterface(IExec(), dos, "main", 1, nullptr);
    // GetInterface returns the generic type, so the cast only lets the two pointers be compared;
    // they have to be the same object.
    EXPECT_EQ(d, reinterpret_cast<Interface *>(IDOS()));
    IExec()->DropInterface(IExec(), d);
    IExec()->CloseLibrary(IExec(), dos);
    Interface *debug = IExec()->GetInterface(IExec(), exec, "debug", 1, nullptr);
    EXPECT_NE(debug, nullptr);
    IExec()->DropInterface(IExec(), debug);
}

} // namespace
} // namespace plat::test
