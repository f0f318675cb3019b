// Names: volumes, assigns, the parent and root syntax, case-insensitive
// lookup, locks and their names, examination, and the name helpers.
#include "platform_test.h"

namespace plat::test {
namespace {

// Checks how DOS names turn into host paths and how locks and examine data turn back into names.
// All tests share one small directory tree on the host, written once before the first of them, so
// what one test changes there the later ones see. Most bodies run inside run_in_process, because
// current directory, locks and IoErr belong to a DOS process; the lambda's 0 tells that it reached
// its end. Failed checks are recorded by the EXPECT macros on the way. The last test needs no
// process, since its helpers only work on strings.
class DosNames : public Platform {
  protected:
    void SetUp() override
    {
        Platform::SetUp();
        static std::once_flag once;
        // The flag is static, so the files are written for the first test of this fixture only. A
        // test that alters one of them has to put it back, or a later test reads the wrong size or
        // content.
        std::call_once(once, [] {
            write_file(system_root() + "/Libs/Foo.library", "lib");
            write_file(system_root() + "/T/sub/File.TXT", "0123456789");
            write_file(system_root() + "/T/one/only1", "1");
            write_file(system_root() + "/T/two/only2", "2");
            write_file(system_root() + "/T/two/both", "2");
            // "both" lies in T/one and in T/two, while only1 and only2 lie in one directory each.
            // The assign test tells from this which directory of a multiple assign was used.
            write_file(system_root() + "/T/one/both", "1");
        });
    }
};

struct ResolveCase {
    const char *name;
    // An empty string differs from nullptr here: it means the root of the tree itself.
    const char *expected; // relative to the system tree; "/..." a host path; nullptr: fails
};

TEST_F(DosNames, NamesResolveThroughVolumesAssignsAndParents)
{
    // After a complete part, one '/' merely ends it and each further '/' goes up a level.
    // "T:sub///Libs" goes to T/sub, up to T, up to the root, then down to Libs;
    // "T:sub//sub/FILE.txt" goes up to T once and enters sub again.
    const ResolveCase cases[] = {
        {"SYS:Libs/Foo.library", "Libs/Foo.library"},
        {"sys:libs/foo.LIBRARY", "Libs/Foo.library"},
        {"LIBS:foo.library", "Libs/Foo.library"},
        {"Libs:", "Libs"},
        {"T:sub/file.txt", "T/sub/File.TXT"},
        {"T:sub//sub/FILE.txt", "T/sub/File.TXT"},
        {"T:sub/", "T/sub"},
        {"T:/", ""},                // parent of SYS:T within its volume
        {"T:sub///Libs", "Libs"},    // two parents
        {":T/sub", "T/sub"},         // root of the current volume
        {"Libs/Foo.library", "Libs/Foo.library"}, // relative to the current directory
        {"", ""},
        {"CURRDIR:libs", "Libs"},
        {"HOST:tmp", "/tmp"},
        {"host:", "/"},
        {"SYS:/", nullptr},          // above the root of the volume
        {"/", nullptr},
        {"NOSUCH:x", nullptr},
        {"PROGDIR:x", nullptr},      // no program runs
        {"T:sub/.", nullptr},
        {"T:nosuchdir/x", nullptr},
        {"T:sub/File.TXT/x", nullptr},
    };
    int32 rc = run_in_process([&]() -> int32 {
        for (const ResolveCase &c : cases) {
            std::string host;
            int32 err = 0;
            bool ok = resolve(c.name, host, true, err);
            if (!c.expected) {
                EXPECT_FALSE(ok) << c.name << " -> " << host;
                // err was set to 0 just before the call, so a nonzero value here was stored by
                // resolve itself: a failure has to come with a reason.
                EXPECT_NE(err, 0) << c.name;
                continue;
            }
            // "/tmp" is compared as it stands, "Libs" becomes root() + "/Libs", and "" becomes
            // root() with no slash after it.
            std::string want = c.expected[0] == '/' ? c.expected
                               : *c.expected        ? root() + "/" + c.expected
                                                    : root();
            EXPECT_TRUE(ok) << c.name << " error " << err;
            EXPECT_EQ(lexically_normal(host), lexically_normal(want)) << c.name;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosNames, NewObjectsKeepTheirCaseAndExistingOnesAreReused)
{
    int32 rc = run_in_process([&]() -> int32 {
        std::string host;
        int32 err = 0;
        // With false as the third argument the last part may be missing. The existing directory is
        // found as "sub" although "SUB" was asked for, but the new name has nothing to match and
        // keeps the case it was typed in.
        EXPECT_TRUE(resolve("t:SUB/NewName.Txt", host, false, err));
        EXPECT_EQ(host, root() + "/T/sub/NewName.Txt");
        BPTR fh = IDOS()->Open(IDOS(), "T:sub/FILE.txt", MODE_NEWFILE);
        EXPECT_NE(fh, 0u);
        IDOS()->Write(IDOS(), fh, "x", 1);
        IDOS()->Close(IDOS(), fh);
        // The existing file was written, no second one made.
        EXPECT_EQ(read_file(root() + "/T/sub/File.TXT"), "x");
        // On a host file system that ignores case, FILE.txt exists as soon as File.TXT does, so
        // existence alone proves nothing. The check fails only when both names exist and are
        // different files; the && also keeps equivalent from being asked about a missing path.
        EXPECT_FALSE(std::filesystem::exists(root() + "/T/sub/FILE.txt") &&
                     !std::filesystem::equivalent(root() + "/T/sub/FILE.txt",
                                                  root() + "/T/sub/File.TXT"));
        // Restores the ten bytes, because the examination test expects this file to have size 10.
        write_file(root() + "/T/sub/File.TXT", "0123456789");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosNames, LocksNameTheirObjectsInTheSystemsSyntax)
{
    int32 rc = run_in_process([&]() -> int32 {
        struct {
            const char *name;
            const char *expected;
        } cases[] = {
            {"libs:foo.library", "SYS:Libs/Foo.library"},
            {"SYS:", "SYS:"},
            {"T:sub", "SYS:T/sub"},
            {"HOST:tmp", "HOST:tmp"},
            {"", "SYS:"}, // the current directory is the root of the tree
        };
        char buf[512];
        for (auto &c : cases) {
            BPTR lock = IDOS()->Lock(IDOS(), c.name, SHARED_LOCK);
            EXPECT_NE(lock, 0u) << c.name;
            if (!lock) continue;
            EXPECT_TRUE(IDOS()->NameFromLock(IDOS(), lock, buf, sizeof buf)) << c.name;
            // The name comes from the object and not from the string that was locked: the assign
            // is replaced by its volume and path, and the case is the one on disk.
            EXPECT_STREQ(buf, c.expected) << c.name;
            IDOS()->UnLock(IDOS(), lock);
        }
        // A buffer that is too small fails with the name cut short.
        BPTR lock = IDOS()->Lock(IDOS(), "T:sub", SHARED_LOCK);
        // "SYS:T/sub" needs 10 bytes with its terminator, so 5 cannot hold it.
        EXPECT_FALSE(IDOS()->NameFromLock(IDOS(), lock, buf, 5));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_LINE_TOO_LONG);
        // Parents.
        BPTR parent = IDOS()->ParentDir(IDOS(), lock);
        IDOS()->NameFromLock(IDOS(), parent, buf, sizeof buf);
        EXPECT_STREQ(buf, "SYS:T");
        // The chain runs from SYS:T/sub to SYS:T to SYS:, and the root has no parent. That last
        // step gives 0 with IoErr 0, which tells "no parent" from a real failure.
        BPTR top = IDOS()->ParentDir(IDOS(), parent);
        BPTR above = IDOS()->ParentDir(IDOS(), top);
        EXPECT_EQ(above, 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), 0);
        BPTR same = IDOS()->Lock(IDOS(), "sys:t/SUB", SHARED_LOCK);
        // The locks are compared by object: two separate locks, taken through different names and
        // in different case, still count as the same.
        EXPECT_EQ(IDOS()->SameLock(IDOS(), lock, same), 0);
        EXPECT_EQ(IDOS()->SameLock(IDOS(), lock, top), 1); // same volume
        BPTR dup = IDOS()->DupLock(IDOS(), lock);
        EXPECT_EQ(IDOS()->SameLock(IDOS(), lock, dup), 0);
        for (BPTR l : {lock, parent, top, same, dup}) IDOS()->UnLock(IDOS(), l);
        EXPECT_EQ(IDOS()->Lock(IDOS(), "T:missing", SHARED_LOCK), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_NOT_FOUND);
        // CurrentDir changes where relative names go.
        BPTR t = IDOS()->Lock(IDOS(), "T:", SHARED_LOCK);
        BPTR old = IDOS()->CurrentDir(IDOS(), t);
        BPTR sub = IDOS()->Lock(IDOS(), "sub/file.txt", SHARED_LOCK);
        EXPECT_NE(sub, 0u);
        IDOS()->NameFromLock(IDOS(), IDOS()->GetCurrentDir(IDOS()), buf, sizeof buf);
        EXPECT_STREQ(buf, "SYS:T");
        // Other processes read it from the process record.
        EXPECT_EQ(reinterpret_cast<Process *>(IExec()->FindTask(IExec(), nullptr))->current_dir, t);
        IDOS()->UnLock(IDOS(), sub);
        // CurrentDir returns the lock it replaces. This call puts the old directory back and gets
        // t in return, so t is released only once it is no longer the current directory.
        IDOS()->UnLock(IDOS(), IDOS()->CurrentDir(IDOS(), old));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosNames, AssignsByLockPathAndSeveralDirectories)
{
    int32 rc = run_in_process([&]() -> int32 {
        char buf[256];
        EXPECT_TRUE(IDOS()->AssignPath(IDOS(), "MYSUB", "SYS:T/sub"));
        BPTR l = IDOS()->Lock(IDOS(), "mysub:file.txt", SHARED_LOCK);
        EXPECT_NE(l, 0u);
        IDOS()->NameFromLock(IDOS(), l, buf, sizeof buf);
        EXPECT_STREQ(buf, "SYS:T/sub/File.TXT"); // locks name the volume, not the assign
        IDOS()->UnLock(IDOS(), l);

        // The assign takes over the lock it is given, so the test does not unlock it. The name is
        // accepted with or without its colon, as the next call shows.
        EXPECT_TRUE(IDOS()->AssignLock(IDOS(), "MULTI:", IDOS()->Lock(IDOS(), "T:one", SHARED_LOCK)));
        EXPECT_TRUE(IDOS()->AssignAdd(IDOS(), "MULTI", IDOS()->Lock(IDOS(), "T:two", SHARED_LOCK)));
        std::string host;
        int32 err;
        // T:one is searched first and has no only2, so the lookup goes on to T:two.
        EXPECT_TRUE(resolve("MULTI:only2", host, true, err));
        EXPECT_EQ(host, root() + "/T/two/only2");
        EXPECT_TRUE(resolve("MULTI:both", host, true, err));
        EXPECT_EQ(host, root() + "/T/one/both"); // the first directory wins
        EXPECT_TRUE(resolve("MULTI:new", host, false, err));
        EXPECT_EQ(host, root() + "/T/one/new"); // new objects go to the first
        // A lock of 0 removes the assign with all its directories, and the name then no longer
        // resolves.
        EXPECT_TRUE(IDOS()->AssignLock(IDOS(), "MULTI", 0));
        EXPECT_FALSE(resolve("MULTI:both", host, true, err));
        // SYS is the name of a volume, and an assign may not take it over.
        EXPECT_FALSE(IDOS()->AssignLock(IDOS(), "SYS", IDOS()->Lock(IDOS(), "T:", SHARED_LOCK)));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosNames, ExaminationTellsTypeSizeAndName)
{
    int32 rc = run_in_process([&]() -> int32 {
        ExamineData *f = IDOS()->ExamineObjectTags(IDOS(), EX_StringNameInput, "t:SUB/file.txt", TAG_DONE);
        EXPECT_NE(f, nullptr);
        // An ASSERT macro cannot be used in a lambda that returns a value, since it expands to a
        // plain return. Leaving with 1 avoids the null pointer and makes the rc check fail too.
        if (!f) return 1;
        EXPECT_EQ(f->type, static_cast<uint32>(FSO_TYPE_FILE));
        EXPECT_EQ(f->file_size, 10);
        EXPECT_STREQ(f->name, "File.TXT");
        struct stat st;
        stat((root() + "/T/sub/File.TXT").c_str(), &st);
        EXPECT_EQ(f->object_id, static_cast<uint64>(st.st_ino));
        // These protection bits are inverted: a set bit denies the access. Zero therefore means
        // that the file may be read and written.
        EXPECT_EQ(f->protection & (FIBF_READ | FIBF_WRITE), 0u);
        IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, f);

        BPTR lock = IDOS()->Lock(IDOS(), "T:sub", SHARED_LOCK);
        ExamineData *d = IDOS()->ExamineObjectTags(IDOS(), EX_FileLockInput, lock, TAG_DONE);
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_EQ(d->type, static_cast<uint32>(FSO_TYPE_DIRECTORY));
            EXPECT_EQ(d->file_size, 0);
            EXPECT_STREQ(d->name, "sub");
            IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, d);
        }
        IDOS()->UnLock(IDOS(), lock);
        BPTR fh = IDOS()->Open(IDOS(), "T:sub/file.txt", MODE_OLDFILE);
        ExamineData *h = IDOS()->ExamineObjectTags(IDOS(), EX_FileHandleInput, fh, TAG_DONE);
        EXPECT_NE(h, nullptr);
        if (h) {
            EXPECT_EQ(h->type, static_cast<uint32>(FSO_TYPE_FILE));
            IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, h);
        }
        IDOS()->Close(IDOS(), fh);
        EXPECT_EQ(IDOS()->ExamineObjectTags(IDOS(), EX_StringNameInput, "PROGDIR:.unix", TAG_DONE),
                  nullptr);
        EXPECT_EQ(IDOS()->ExamineObjectTags(IDOS(), EX_StringNameInput, "T:none", TAG_DONE), nullptr);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_NOT_FOUND);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosNames, FilePartPathPartAndAddPart)
{
    struct {
        const char *path;
        const char *file;
        const char *path_part_rest; // what PathPart points at
    } parts[] = {
        {"SYS:Libs/foo.library", "foo.library", "/foo.library"},
        {"Vol:file", "file", "file"},
        {"file", "file", "file"},
        {"a/b/c", "c", "/c"},
        {"/c", "c", "c"},
        {"a//c", "c", "c"},
        {"dir/", "", "/"},
    };
    for (auto &p : parts) {
        EXPECT_STREQ(IDOS()->FilePart(IDOS(), p.path), p.file) << p.path;
        // PathPart points where the string can be cut to leave the directory. "a/b/c" cut at "/c"
        // leaves "a/b". In "a//c" the last slash means the parent, so it has to stay and the
        // result is "c", leaving "a//".
        EXPECT_STREQ(IDOS()->PathPart(IDOS(), p.path), p.path_part_rest) << p.path;
    }
    struct {
        const char *dir;
        const char *file;
        const char *result;
    } adds[] = {
        {"SYS:", "Libs", "SYS:Libs"},
        {"SYS:Libs", "x.library", "SYS:Libs/x.library"},
        {"dir/", "f", "dir/f"},
        {"", "f", "f"},
        {"dir", "/f", "dir//f"},
        {"dir", "Other:f", "Other:f"},
    };
    for (auto &a : adds) {
        char buf[64];
        std::strcpy(buf, a.dir);
        // A slash is put between the parts unless the directory is empty or ends in ':' or '/'. It
        // is added even before "/f", where the leading slash means the parent, hence "dir//f". A
        // file name with a device replaces the whole buffer.
        EXPECT_TRUE(IDOS()->AddPart(IDOS(), buf, a.file, sizeof buf)) << a.dir << " + " << a.file;
        EXPECT_STREQ(buf, a.result);
    }
    char small[8] = "abcdef";
    // "abcdef/ghij" needs 12 bytes with its terminator and the buffer has 8. The call must fail
    // before it writes anything, so the old text is still whole.
    EXPECT_FALSE(IDOS()->AddPart(IDOS(), small, "ghij", sizeof small));
    EXPECT_STREQ(small, "abcdef");
}

} // namespace
} // namespace plat::test
