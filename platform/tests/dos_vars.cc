// Shell variables: local ones per process (copied to children), global
// ones under ENV: and its sub-directories, the GetVar flags, FindVar,
// DeleteVar and ScanVars.
#include "platform_test.h"

namespace plat::test {
namespace {

// Checks variables through their return values: the length of the value on success and -1 when
// there is none. Local values are set inside a process made for the test, while global ones are
// files under ENV: that the fixture writes once and the tests share. The scan test expects an
// exact list of those files, so a test that adds a global variable has to delete it again. A child
// process and a scan hook check inheritance and order.
class DosVars : public Platform {
  protected:
    void SetUp() override
    {
        Platform::SetUp();
        static std::once_flag once;
        // The files are shared by the tests of one run, so they are written only by the first
        // set-up.
        std::call_once(once, [] {
            write_file(system_root() + "/ENV/Shared", "global value");
            write_file(system_root() + "/ENV/Both", "from ENV");
            write_file(system_root() + "/ENV/Lines", "first\nsecond");
            write_file(system_root() + "/ENV/sub/Deep", "deep value");
        });
    }
};

TEST_F(DosVars, GetVarLooksLocalFirstAndHonoursItsFlags)
{
    int32 rc = run_in_process([&]() -> int32 {
        char buf[64];
        // A length of -1 takes the text up to its NUL.
        EXPECT_TRUE(IDOS()->SetVar(IDOS(), "Both", "local one", -1, LV_VAR));
        // Names ignore case. The local "local one" has 9 characters and hides the global value of
        // 8, which GVF_GLOBAL_ONLY then brings out.
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "both", buf, sizeof buf, 0), 9);
        EXPECT_STREQ(buf, "local one");
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Both", buf, sizeof buf, GVF_GLOBAL_ONLY), 8);
        EXPECT_STREQ(buf, "from ENV");
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Shared", buf, sizeof buf, 0), 12);
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Shared", buf, sizeof buf, GVF_LOCAL_ONLY), -1);
        // Case is ignored in the file part as well: the file is named Deep.
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "sub/deep", buf, sizeof buf, 0), 10);
        EXPECT_STREQ(buf, "deep value");
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Missing", buf, sizeof buf, 0), -1);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_NOT_FOUND);
        // A short buffer: the value is cut, still NUL-terminated.
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Shared", buf, 7, 0), 6);
        // Seven bytes hold six characters and the NUL. The call returns the 6 that were stored.
        EXPECT_STREQ(buf, "global");
        EXPECT_EQ(IDOS()->IoErr(IDOS()), 12); // the whole length
        // Text values end at a new line unless asked for binary.
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Lines", buf, sizeof buf, 0), 5);
        // Five characters, the newline and six more make 12; the call without the flag stopped at
        // 5.
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Lines", buf, sizeof buf, GVF_BINARY_VAR), 12);
        // An empty local value exists.
        EXPECT_TRUE(IDOS()->SetVar(IDOS(), "Empty", "", 0, LV_VAR));
        // Zero is the length of an existing empty value; a missing one would give -1.
        EXPECT_EQ(IDOS()->GetVar(IDOS(), "Empty", buf, 8, GVF_LOCAL_ONLY), 0);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosVars, GlobalVariablesAreFilesUnderEnv)
{
    int32 rc = run_in_process([&]() -> int32 {
        EXPECT_TRUE(IDOS()->SetVar(IDOS(), "Written", "abc", 3, GVF_GLOBAL_ONLY));
        EXPECT_EQ(read_file(root() + "/ENV/Written"), "abc");
        // The sub-directory does not have to exist beforehand, and GVF_SAVE_VAR writes a second
        // copy under ENVARC:.
        EXPECT_TRUE(IDOS()->SetVar(IDOS(), "newdir/Inner", "xyz", -1, GVF_GLOBAL_ONLY | GVF_SAVE_VAR));
        EXPECT_EQ(read_file(root() + "/ENV/newdir/Inner"), "xyz");
        EXPECT_EQ(read_file(root() + "/ENVARC/newdir/Inner"), "xyz");
        EXPECT_EQ(IDOS()->FindVar(IDOS(), "Written", LV_VAR), nullptr); // FindVar is local only
        EXPECT_TRUE(IDOS()->DeleteVar(IDOS(), "Written", GVF_GLOBAL_ONLY));
        EXPECT_FALSE(std::filesystem::exists(root() + "/ENV/Written"));
        // Without flags both kinds are open to the call, and it fails as the name is now in
        // neither.
        EXPECT_FALSE(IDOS()->DeleteVar(IDOS(), "Written", 0));
        EXPECT_TRUE(IDOS()->DeleteVar(IDOS(), "newdir/inner", GVF_GLOBAL_ONLY | GVF_SAVE_VAR));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosVars, LocalVariablesAreFoundAndCopiedToChildren)
{
    int32 rc = run_in_process([&]() -> int32 {
        EXPECT_TRUE(IDOS()->SetVar(IDOS(), "Mine", "1", -1, LV_VAR));
        EXPECT_TRUE(IDOS()->SetVar(IDOS(), "MINE", "two", -1, LV_VAR)); // the same variable
        LocalVar *v = IDOS()->FindVar(IDOS(), "mine", LV_VAR);
        EXPECT_NE(v, nullptr);
        if (v) {
            // The second SetVar replaced the value but kept the spelling of the name that created
            // the variable.
            EXPECT_STREQ(v->node.name, "Mine");
            EXPECT_EQ(v->len, 3u);
            // Built from the stored length, so the check does not lean on a terminator after the
            // value.
            EXPECT_EQ(std::string(v->value, v->len), "two");
        }
        // Aliases are kept apart from variables, even under the same name.
        EXPECT_EQ(IDOS()->FindVar(IDOS(), "mine", LV_ALIAS), nullptr);

        struct Child {
            static int32 entry(APTR data)
            {
                char buf[16];
                // Read before the child sets its own value, so this is what was copied when the
                // child was created.
                int32 n = idos()->GetVar(idos(), "Mine", buf, sizeof buf, GVF_LOCAL_ONLY);
                // A change in the child stays in the child.
                idos()->SetVar(idos(), "Mine", "child", -1, LV_VAR);
                *static_cast<int32 *>(data) = n;
                return n == 3 && std::strcmp(buf, "two") == 0 ? 0 : 1;
            }
        };
        // Differs from every length and from the -1 of a failed GetVar, so a child that never
        // wrote is noticed. The variable outlives the child because of the wait below.
        int32 seen = -5;
        Process *p = IDOS()->CreateNewProcTags(IDOS(), NP_Entry, &Child::entry, NP_EntryData, &seen,
                                               NP_Name, "var child", NP_Child, TRUE, TAG_DONE);
        EXPECT_NE(p, nullptr);
        uint32 pid = IDOS()->GetPID(IDOS(), p, GPID_PROCESS);
        EXPECT_EQ(IDOS()->WaitForChildExit(IDOS(), pid), 0);
        EXPECT_EQ(seen, 3);
        char buf[16];
        IDOS()->GetVar(IDOS(), "Mine", buf, sizeof buf, GVF_LOCAL_ONLY);
        EXPECT_STREQ(buf, "two");
        EXPECT_TRUE(IDOS()->DeleteVar(IDOS(), "Mine", GVF_LOCAL_ONLY));
        EXPECT_EQ(IDOS()->FindVar(IDOS(), "Mine", LV_VAR), nullptr);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

struct Seen {
    std::vector<std::string> entries;
    // A negative number lets the scan run to its end.
    int stop_after = -1;
};

// Records one variable as "dir|name=value" and decides whether the scan goes on. With stop_after
// at 3 it returns 0, 0 and then 1 on the third entry.
uint32 scan_hook(Hook *, APTR data, APTR message)
{
    Seen *seen = static_cast<Seen *>(data);
    ScanVarsMsg *m = static_cast<ScanVarsMsg *>(message);
    // The value is taken by its length, which also keeps embedded newlines.
    seen->entries.push_back(std::string(m->dir_name) + "|" + m->name + "=" +
                            std::string(m->value, m->value_length));
    return seen->stop_after >= 0 && static_cast<int>(seen->entries.size()) >= seen->stop_after;
}

TEST_F(DosVars, ScanVarsVisitsLocalsThenGlobalsWithTheirDirectories)
{
    int32 rc = run_in_process([&]() -> int32 {
        IDOS()->SetVar(IDOS(), "LocalA", "a", -1, LV_VAR);
        IDOS()->SetVar(IDOS(), "LocalB", "bb", -1, LV_VAR);
        Hook hook = {};
        hook.entry = scan_hook;
        Seen local_only;
        EXPECT_EQ(IDOS()->ScanVars(IDOS(), &hook, GVF_LOCAL_ONLY | 0x4000, &local_only), 0);
        // Locals come with an empty directory name, so their records begin with the bar.
        EXPECT_EQ(local_only.entries, (std::vector<std::string>{"|LocalA=a", "|LocalB=bb"}));

        Seen all;
        EXPECT_EQ(IDOS()->ScanVars(IDOS(), &hook, 0x4000, &all), 0);
        // Locals come first, then the files directly in ENV: by name, then those of the
        // sub-directory.
        std::vector<std::string> want = {"|LocalA=a",          "|LocalB=bb",
                                         "ENV:|Both=from ENV", "ENV:|Lines=first\nsecond",
                                         "ENV:|Shared=global value", "ENV:sub|Deep=deep value"};
        EXPECT_EQ(all.entries, want);

        Seen global_only;
        EXPECT_EQ(IDOS()->ScanVars(IDOS(), &hook, GVF_GLOBAL_ONLY, &global_only), 0);
        // Skips the two locals at the front of the full list.
        EXPECT_EQ(global_only.entries, std::vector<std::string>(want.begin() + 2, want.end()));

        Seen stopped;
        stopped.stop_after = 3;
        // The hook's non-zero answer becomes the result. The third entry is the first global, so
        // the stop works across the two groups.
        EXPECT_EQ(IDOS()->ScanVars(IDOS(), &hook, 0, &stopped), 1);
        EXPECT_EQ(stopped.entries.size(), 3u);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
} // namespace plat::test
