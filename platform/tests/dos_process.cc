// Processes and programs: ids and parents, exit and start-up hooks, child
// exits, the process scan, LoadSeg with separate data per load, RunCommand's
// argument string, program name and PROGDIR:, the shell's command line and
// SystemTags.
#include "platform_test.h"

namespace plat::test {
namespace {

// The record the test program reports into (see support/test_program.cc).
struct ProgramReport {
    // Stays the first member: the address of the whole record is what AddResource receives, so the
    // library node must lie at its start.
    Library header;
    char args[256];
    int32 length;
    char arg_str[256];
    char program_name[256];
    char progdir[256];
    // Counts runs over all loads of the program, unlike the program's return value, which counts
    // within one load.
    int32 runs;
    // Set to non-zero by a test to make the program return while it is still in Forbid.
    int32 end_early;
    // Null unless a test sets it. The hook it points to lives on that test's stack.
    Hook *callback;
};

// Publishes a fresh record before each test and withdraws it afterwards, so what a test reads in
// report was written by programs it ran itself.
class DosProcess : public Platform {
  protected:
    void SetUp() override
    {
        Platform::SetUp();
        // The plain members have no initialisers of their own, so this gives the counters, the
        // flag and the callback pointer their zero start.
        report = {};
        report.header.node.type = NT_RESOURCE;
        report.header.node.name = "testprog.resource";
        IExec()->AddResource(IExec(), &report);
    }
    // The resource list points into this fixture object, so the entry has to leave before the
    // object is destroyed.
    void TearDown() override { IExec()->RemResource(IExec(), &report); }
    ProgramReport report;
};

TEST_F(DosProcess, ProcessIdsAreUniqueAndKnowTheirParent)
{
    struct Child {
        // A static function of a local class can be passed as a bare address but captures nothing.
        // Its results therefore go through the NP_EntryData pointer, and it reaches the libraries
        // through idos() and iexec().
        static int32 entry(APTR data)
        {
            uint32 *out = static_cast<uint32 *>(data);
            out[0] = idos()->GetPID(idos(), nullptr, GPID_PROCESS);
            out[1] = idos()->GetPID(idos(), nullptr, GPID_PARENT);
            Task *me = iexec()->FindTask(iexec(), nullptr);
            out[2] = me->node.type;
            return 17;
        }
    };
    int32 rc = run_in_process([&]() -> int32 {
        uint32 self = IDOS()->GetPID(IDOS(), nullptr, GPID_PROCESS);
        EXPECT_GT(self, 0u);
        // One row per child: its own id, its parent's id and its node type. The rows lie on the
        // parent's stack and stay valid because the parent waits for each child before it returns.
        uint32 seen[3][3] = {};
        uint32 pids[3];
        for (int i = 0; i < 3; i++) {
            Process *p = IDOS()->CreateNewProcTags(IDOS(), NP_Entry, &Child::entry, NP_EntryData,
                                                   seen[i], NP_Child, TRUE, NP_Priority, -1,
                                                   TAG_DONE);
            EXPECT_NE(p, nullptr);
            // The id is taken here because the second loop works from ids alone; a child may have
            // ended by then, and its Process pointer is no longer to be used.
            pids[i] = IDOS()->GetPID(IDOS(), p, GPID_PROCESS);
        }
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(IDOS()->WaitForChildExit(IDOS(), pids[i]), 17);
            int32 code = 0;
            // The exit code can still be asked for after WaitForChildExit has returned it.
            EXPECT_TRUE(IDOS()->CheckForChildExit(IDOS(), pids[i], &code));
            EXPECT_EQ(code, 17);
            EXPECT_EQ(seen[i][0], pids[i]);
            EXPECT_EQ(seen[i][1], self);
            EXPECT_EQ(seen[i][2], static_cast<uint32>(NT_PROCESS));
            // With j below i each pair is compared once: 1 with 0, then 2 with 0 and 2 with 1.
            for (int j = 0; j < i; j++) EXPECT_NE(pids[i], pids[j]);
        }
        // An id that no child has gives false, and the pointer for the code may be null.
        EXPECT_FALSE(IDOS()->CheckForChildExit(IDOS(), 999999, nullptr));
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // A plain task has no process id.
    EXPECT_EQ(run_on_task([&]() -> int32 {
                  return static_cast<int32>(IDOS()->GetPID(IDOS(), nullptr, GPID_PROCESS));
              }),
              0);
}

// These are globals because the hook, the entry and the exit function are plain functions without
// captures, and atomic because the child process writes them while the test's own thread reads
// them.
std::atomic<int32> exit_code_seen{0};
std::atomic<int32> exit_data_seen{0};
std::atomic<Process *> hook_process{nullptr};
std::atomic<bool> entry_saw_hook{false};

TEST_F(DosProcess, StartupAndExitHooksRunOnTheNewProcess)
{
    struct Child {
        static uint32 startup(Hook *, APTR object, APTR)
        {
            // Runs on the new process itself.
            Process *p = static_cast<Process *>(object);
            // Stores the pointer only when the hook really runs on the new process. Were it called
            // on the creator, hook_process would stay null and entry_saw_hook would end up false.
            if (iexec()->FindTask(iexec(), nullptr) == &p->task) hook_process = p;
            return 0;
        }
        static int32 entry(APTR)
        {
            // Read first thing in the entry, so a true value proves that the start-up hook came
            // before it.
            entry_saw_hook = hook_process.load() != nullptr;
            // Wait for a break so that CheckForChildExit sees it running.
            iexec()->Wait(iexec(), SIGBREAKF_CTRL_C);
            return 33;
        }
        // Receives the entry's return value and the NP_ExitData number, here 33 and 1234.
        static void on_exit(int32 rc, int32 data)
        {
            exit_code_seen = rc;
            exit_data_seen = data;
        }
    };
    int32 rc = run_in_process([&]() -> int32 {
        Hook hook = {};
        hook.entry = &Child::startup;
        // The hook is on this process's stack, which is sound only because the lambda waits for
        // the child before it returns.
        Process *p = IDOS()->CreateNewProcTags(
            IDOS(), NP_Entry, &Child::entry, NP_StartupHook, &hook, NP_ExitCode, &Child::on_exit,
            NP_ExitData, 1234, NP_Name, "hooked child", NP_Child, TRUE, TAG_DONE);
        EXPECT_NE(p, nullptr);
        uint32 pid = IDOS()->GetPID(IDOS(), p, GPID_PROCESS);
        int32 code = 0;
        // Cannot race with the child's end: the child stays in Wait until the signal below is
        // sent.
        EXPECT_FALSE(IDOS()->CheckForChildExit(IDOS(), pid, &code));
        // ProcessScan finds it by a key the hook compares.
        struct Scan {
            // The key is the process id itself carried in a pointer, not an address to follow. A
            // non-zero result picks the process and ends the scan.
            static uint32 by_pid(Hook *, APTR key, APTR process)
            {
                return idos()->GetPID(idos(), static_cast<Process *>(process), GPID_PROCESS) ==
                       static_cast<uint32>(reinterpret_cast<uintptr>(key));
            }
        };
        Hook scan = {};
        scan.entry = &Scan::by_pid;
        // Task switching stays off from the scan to the Signal, so the process found cannot end in
        // between and leave found pointing at nothing.
        IExec()->Forbid(IExec());
        Process *found = IDOS()->ProcessScan(IDOS(), &scan, reinterpret_cast<APTR>(static_cast<uintptr>(pid)), 0);
        IExec()->Signal(IExec(), &found->task, SIGBREAKF_CTRL_C);
        IExec()->Permit(IExec());
        EXPECT_EQ(found, p);
        EXPECT_EQ(IDOS()->WaitForChildExit(IDOS(), pid), 33);
        // After the exit the same key finds no process.
        EXPECT_EQ(IDOS()->ProcessScan(IDOS(), &scan, reinterpret_cast<APTR>(static_cast<uintptr>(pid)), 0),
                  nullptr);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(entry_saw_hook);
    EXPECT_EQ(exit_code_seen, 33);
    EXPECT_EQ(exit_data_seen, 1234);
}

TEST_F(DosProcess, TwoLoadsOfAProgramHaveSeparateData)
{
    int32 rc = run_in_process([&]() -> int32 {
        // A bare name is not looked for in C: (the shell does that).
        EXPECT_EQ(IDOS()->LoadSeg(IDOS(), "testprog"), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_NOT_FOUND);
        BPTR one = IDOS()->LoadSeg(IDOS(), "C:testprog");
        BPTR two = IDOS()->LoadSeg(IDOS(), "C:testprog");
        EXPECT_NE(one, 0u);
        EXPECT_NE(two, 0u);
        EXPECT_NE(one, two);
        // The return value is a counter in the program's own data. Load one gives 1, load two also
        // gives 1, and load one again gives 2, while the shared record reaches 3. An empty command
        // line is a lone newline, hence the length of 1.
        EXPECT_EQ(IDOS()->RunCommand(IDOS(), one, 4096, "\n", 1), 1);
        EXPECT_EQ(IDOS()->RunCommand(IDOS(), two, 4096, "\n", 1), 1); // its own counter
        EXPECT_EQ(IDOS()->RunCommand(IDOS(), one, 4096, "\n", 1), 2);
        EXPECT_EQ(report.runs, 3);
        // The first load maps the file itself, the second a private copy,
        // gone after UnLoadSeg; the file stays, and once nothing has it
        // mapped a load maps it itself again.
        const Segment *first = segment_from_bptr(one);
        const Segment *second = segment_from_bptr(two);
        EXPECT_FALSE(first->private_copy);
        EXPECT_TRUE(second->private_copy);
        // Both paths are copied into strings because the Segment records may not be read after
        // UnLoadSeg, and the checks on the files come after it.
        const std::string file = first->host_path;
        const std::string copy = second->host_path;
        EXPECT_NE(file, copy);
        EXPECT_TRUE(std::filesystem::exists(copy));
        APTR handle = nullptr;
        // The result is the number of tags answered, and the handle is the address of the segment
        // record itself.
        EXPECT_EQ(IDOS()->GetSegListInfoTags(IDOS(), one, GSLI_ElfHandle, &handle, TAG_DONE), 1);
        EXPECT_EQ(handle, segment_from_bptr(one));
        IDOS()->UnLoadSeg(IDOS(), one);
        IDOS()->UnLoadSeg(IDOS(), two);
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_TRUE(std::filesystem::exists(file));
        BPTR again = IDOS()->LoadSeg(IDOS(), "C:testprog");
        EXPECT_NE(again, 0u);
        // Leaves before the segment is looked at, since the next line would go through a null
        // BPTR.
        if (!again) return 1;
        EXPECT_FALSE(segment_from_bptr(again)->private_copy);
        EXPECT_EQ(IDOS()->RunCommand(IDOS(), again, 4096, "\n", 1), 1); // data of its own
        IDOS()->UnLoadSeg(IDOS(), again);
        // Cleared so that the check after the call can tell that a zero segment list writes
        // nothing.
        handle = nullptr;
        EXPECT_EQ(IDOS()->GetSegListInfoTags(IDOS(), 0, GSLI_ElfHandle, &handle, TAG_DONE), 0);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(IDOS()->LoadSeg(IDOS(), "no-such-program"), 0u);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosProcess, RunCommandSetsArgumentsNameAndProgramDirectory)
{
    int32 rc = run_in_process([&]() -> int32 {
        char before[64];
        // The buffer is looked at only when the call succeeded, so it is never read unset. Both a
        // failure and an empty name count as having no program name.
        EXPECT_FALSE(IDOS()->GetProgramName(IDOS(), before, sizeof before) && before[0]);
        BPTR seg = IDOS()->LoadSeg(IDOS(), "C:testprog");
        const char args[] = "alpha \"beta gamma\"\n";
        // The length leaves out the terminating NUL but includes the newline: 19 characters of a
        // 20-byte array. The quotes reach the program unchanged, as splitting the line is left to
        // it.
        EXPECT_EQ(IDOS()->RunCommand(IDOS(), seg, 4096, args, sizeof args - 1), 1);
        EXPECT_STREQ(report.args, args);
        EXPECT_EQ(report.length, static_cast<int32>(sizeof args - 1));
        EXPECT_STREQ(report.arg_str, args);
        EXPECT_STREQ(report.program_name, "C:testprog"); // the name as loaded
        // The directory is given on its volume, not under the C: name used to load the program.
        EXPECT_STREQ(report.progdir, "SYS:C");
        // Afterwards the process is as it was.
        EXPECT_EQ(IDOS()->GetArgStr(IDOS()), nullptr);
        EXPECT_EQ(IDOS()->GetProgramDir(IDOS()), 0u);
        EXPECT_EQ(IDOS()->GetProcSegList(IDOS(), nullptr, GPSLF_CLI | GPSLF_SEG), 0u);
        // A program that returns in Forbid does not leave the system forbidden.
        report.end_early = 1;
        // The counter goes on to 2 because this is the same load run a second time.
        EXPECT_EQ(IDOS()->RunCommand(IDOS(), seg, 4096, "\n", 1), 2);
        // A nesting count of zero shows that the program's Forbid was undone when it returned.
        EXPECT_EQ(IExec()->FindTask(IExec(), nullptr)->tdnest, 0);
        IDOS()->UnLoadSeg(IDOS(), seg);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosProcess, APlatformCanEndAProgramEarly)
{
    struct Ender {
        // No return statement follows, so end_program must not come back to its caller.
        static uint32 run(Hook *, APTR, APTR) { end_program(55); }
    };
    Hook hook = {};
    hook.entry = &Ender::run;
    report.callback = &hook;
    int32 rc = run_in_process([&]() -> int32 {
        BPTR seg = IDOS()->LoadSeg(IDOS(), "C:testprog");
        // The program's own result would be 1, its run counter; the 55 has to come out of
        // RunCommand in its place.
        int32 r = IDOS()->RunCommand(IDOS(), seg, 0, "x\n", 2);
        // The process is back as it was before the program.
        EXPECT_EQ(IDOS()->GetArgStr(IDOS()), nullptr);
        EXPECT_EQ(IDOS()->GetProcSegList(IDOS(), nullptr, GPSLF_CLI | GPSLF_SEG), 0u);
        IDOS()->UnLoadSeg(IDOS(), seg);
        return r;
    });
    EXPECT_EQ(rc, 55);
    // The program did start and reach the record, so the 55 was not a failed launch.
    EXPECT_EQ(report.runs, 1);
    // Without a program, the task itself ends with the status.
    EXPECT_EQ(run_in_process([]() -> int32 {
                  end_program(56);
              }),
              56);
}

TEST_F(DosProcess, TheShellPassesTheRestOfTheLine)
{
    // Blanks before the command and between it and its arguments are dropped, the rest is kept as
    // typed, and a newline is added. "testprog   one  two " therefore passes "one  two \n", with
    // the double blank and the trailing one intact.
    struct {
        const char *line;
        const char *args;
        // The command word as typed, without its quotes; the place where it was found is not
        // added.
        const char *name;
    } cases[] = {
        {"testprog", "\n", "testprog"},
        {"testprog   one  two ", "one  two \n", "testprog"},
        {"  C:testprog\tx", "x\n", "C:testprog"},
        {"\"testprog\" \"quoted arg\"", "\"quoted arg\"\n", "testprog"},
    };
    for (auto &c : cases) {
        int32 rc = run_in_process([&]() -> int32 { return shell_execute(c.line); });
        EXPECT_EQ(rc, 1) << c.line; // a fresh load each time
        EXPECT_STREQ(report.args, c.args) << c.line;
        EXPECT_STREQ(report.program_name, c.name) << c.line;
    }
    // A host path works as the command word too.
    int32 rc = run_in_process([&]() -> int32 { return shell_execute(std::string(PLATFORM_TEST_PROGRAM) + " host"); });
    EXPECT_EQ(rc, 1);
    EXPECT_STREQ(report.args, "host\n");
    EXPECT_EQ(run_in_process([&]() -> int32 { return shell_execute("no-such-command arg"); }),
              RETURN_ERROR);
}

TEST_F(DosProcess, SystemTagsRunsCommandsAndWaitsUnlessAsynchronous)
{
    int32 rc = run_in_process([&]() -> int32 {
        // A synchronous call returns the program's own result, here 1 for the first run of a fresh
        // load.
        EXPECT_EQ(IDOS()->SystemTags(IDOS(), "testprog from system", TAG_DONE), 1);
        EXPECT_STREQ(report.args, "from system\n");
        EXPECT_EQ(IDOS()->SystemTags(IDOS(), "no-such-command", SYS_Output,
                                     IDOS()->Open(IDOS(), "NIL:", MODE_NEWFILE), TAG_DONE),
                  RETURN_ERROR);
        Hook hook = {};
        struct Start {
            // The hook's data field holds the address of the caller's variable, since the tag list
            // has no other way to hand the id back.
            static uint32 run(Hook *h, APTR process, APTR)
            {
                *static_cast<uint32 *>(h->data) =
                    idos()->GetPID(idos(), static_cast<Process *>(process), GPID_PROCESS);
                return 0;
            }
        };
        uint32 child_pid = 0;
        hook.entry = &Start::run;
        hook.data = &child_pid;
        // For an asynchronous command 0 means only that it was started; its result comes later
        // from WaitForChildExit.
        EXPECT_EQ(IDOS()->SystemTags(IDOS(), "testprog async", SYS_Asynch, TRUE,
                                     SYS_Input, IDOS()->Open(IDOS(), "NIL:", MODE_OLDFILE),
                                     SYS_Output, IDOS()->Open(IDOS(), "NIL:", MODE_NEWFILE),
                                     NP_StartupHook, &hook, TAG_DONE),
                  0);
        for (int i = 0; i < 2000 && !child_pid; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(child_pid, 0u);
        // Besides giving the result, the wait ensures that the arguments have been recorded and
        // that the child is done with the hook on this stack.
        EXPECT_EQ(IDOS()->WaitForChildExit(IDOS(), child_pid), 1);
        EXPECT_STREQ(report.args, "async\n");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// The tags as the C library's popen and spawn pass them, by number: the
// child's start and exit code run on the child, the stack size is not taken
// for anything else, IoErr gives the child's id, and the caller hears of the
// end with the child signal.
struct Seen {
    // Static members because the tags take bare functions, with no pointer to an object. The
    // atomics are written on the child and read on the parent.
    static inline std::atomic<uint32> start_pid{0}, start_parent{0}, start_data{0};
    // Starts at a value that differs from the expected 1, so an exit function that never ran is
    // noticed.
    static inline std::atomic<int32> exit_rc{-1};
    static inline std::atomic<bool> exit_before_end{false};
    static inline char name[64];
    static void start(int32 data)
    {
        start_pid = idos()->GetPID(idos(), nullptr, GPID_PROCESS);
        start_parent = idos()->GetPID(idos(), nullptr, GPID_PARENT);
        start_data = static_cast<uint32>(data);
        const char *n = iexec()->FindTask(iexec(), nullptr)->node.name;
        // A task without a name gives an empty string, and a long one is cut to 63 characters.
        std::snprintf(name, sizeof name, "%s", n ? n : "");
    }
    static void exit(int32 rc)
    {
        exit_rc = rc;
        int32 code = 0;
        // True while the system does not yet report this process as ended, which shows that the
        // exit function runs before the end is made known.
        exit_before_end = !idos()->CheckForChildExit(
            idos(), idos()->GetPID(idos(), nullptr, GPID_PROCESS), &code);
    }
};

TEST_F(DosProcess, SystemTagsTakesTheLibrarysRawProcessTags)
{
    int32 rc = run_in_process([&]() -> int32 {
        const uint32 self = IDOS()->GetPID(IDOS(), nullptr, GPID_PROCESS);
        // Clears a child signal left from earlier, so that the Wait further down can be satisfied
        // only by the child started here.
        IExec()->SetSignal(IExec(), 0, SIGF_CHILD);
        BPTR in = IDOS()->Open(IDOS(), "NIL:", MODE_OLDFILE);
        BPTR out = IDOS()->Open(IDOS(), "NIL:", MODE_NEWFILE);
        BPTR err = IDOS()->Open(IDOS(), "NIL:", MODE_OLDFILE);
        EXPECT_EQ(IDOS()->SystemTags(IDOS(), "testprog raw", SYS_Input, in, SYS_Output, out,
                                     SYS_Error, err, 0x800003F1u, 1, SYS_Asynch, 1,
                                     SYS_UserShell, 1, 0x800003F3u, 0x1FA000, NP_Name,
                                     "testprog raw", 0x80000408u, &Seen::start, 0x80000409u, 77,
                                     0x80000400u, &Seen::exit, 0x80000403u, 1, 0x80000405u,
                                     IExec()->FindTask(IExec(), nullptr), TAG_DONE),
                  0);
        // Has to be read straight after SystemTags, because a later DOS call may replace the
        // value.
        const uint32 child = static_cast<uint32>(IDOS()->IoErr(IDOS()));
        EXPECT_NE(child, 0u);
        EXPECT_NE(child, self);
        EXPECT_EQ(IDOS()->WaitForChildExit(IDOS(), child), 1);
        // The signal stays pending until it is taken, so it can be collected after
        // WaitForChildExit has already returned.
        EXPECT_EQ(IExec()->Wait(IExec(), SIGF_CHILD), SIGF_CHILD);
        // The id seen by the start function equals the one from IoErr, so the function ran on the
        // child and not on the caller.
        EXPECT_EQ(Seen::start_pid.load(), child);
        EXPECT_EQ(Seen::start_parent.load(), self);
        // The number given beside the start function in the tags arrives as its argument.
        EXPECT_EQ(Seen::start_data.load(), 77u);
        EXPECT_STREQ(Seen::name, "testprog raw");
        EXPECT_EQ(Seen::exit_rc.load(), 1);
        EXPECT_TRUE(Seen::exit_before_end.load());
        EXPECT_STREQ(report.args, "raw\n");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
} // namespace plat::test
