// Files and named objects: open modes, reading and writing, positions and
// sizes, NIL:, directory scans, delete and rename, formatted output and
// the error texts.
#include "platform_test.h"

namespace plat::test {
namespace {

// Drives the DOS calls from inside an emulated process and checks the results twice over: through
// the calls' own return values and IoErr, and through the host's files below root(). Each test
// passes a lambda to run_in_process, whose result must be 0, so the body has to run to its end.
// Inside it, T: is the host directory root() + "/T", which lets a test prepare files on one side
// and look at them from the other. IoErr is read straight after the call it belongs to, because a
// later call may replace it. Locks, handles and scan contexts are given back before the process
// ends.
class DosFiles : public Platform {};

// Follows one file through the open modes. The same bytes are written, read back under a name in
// another case and finally emptied, so the sizes expected later depend on the writes made earlier.
TEST_F(DosFiles, OpenModesReadAndWrite)
{
    int32 rc = run_in_process([&]() -> int32 {
        // The missing directory and the missing file give different errors. While T:files does not
        // exist the error is about the directory; after the CreateDir below, the same Open fails
        // on the object itself.
        EXPECT_EQ(IDOS()->Open(IDOS(), "T:files/none", MODE_OLDFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_DIR_NOT_FOUND);
        // CreateDir returns a lock on the new directory, so it is handed straight to UnLock;
        // otherwise the lock would stay held.
        IDOS()->UnLock(IDOS(), IDOS()->CreateDir(IDOS(), "T:files"));
        EXPECT_EQ(IDOS()->Open(IDOS(), "T:files/none", MODE_OLDFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_NOT_FOUND);

        BPTR fh = IDOS()->Open(IDOS(), "T:files/data", MODE_NEWFILE);
        EXPECT_NE(fh, 0u);
        EXPECT_EQ(IDOS()->Write(IDOS(), fh, "hello world", 11), 11);
        // FPuts returns 0 for success, not a count. Its two bytes follow the 11 from Write, which
        // gives the 13 expected of GetFileSize below.
        EXPECT_EQ(IDOS()->FPuts(IDOS(), fh, "!\n"), 0);
        EXPECT_FALSE(IDOS()->IsInteractive(IDOS(), fh));
        EXPECT_TRUE(IDOS()->Close(IDOS(), fh));

        // Both the device name and the path are matched without regard to case, so this is the
        // file written above. MODE_OLDFILE starts at position 0.
        fh = IDOS()->Open(IDOS(), "t:FILES/DATA", MODE_OLDFILE);
        char buf[64] = {};
        EXPECT_EQ(IDOS()->Read(IDOS(), fh, buf, 5), 5);
        EXPECT_STREQ(buf, "hello");
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), fh), 5);
        EXPECT_EQ(IDOS()->GetFileSize(IDOS(), fh), 13);
        // Asking for more than is left gives a short count, not an error: 13 - 5 = 8. Only the
        // read after that returns 0.
        EXPECT_EQ(IDOS()->Read(IDOS(), fh, buf, 64), 8);
        EXPECT_EQ(IDOS()->Read(IDOS(), fh, buf, 64), 0); // end of file
        IDOS()->Close(IDOS(), fh);

        // READWRITE keeps the contents; NEWFILE empties the file.
        fh = IDOS()->Open(IDOS(), "T:files/data", MODE_READWRITE);
        EXPECT_EQ(IDOS()->GetFileSize(IDOS(), fh), 13);
        IDOS()->Close(IDOS(), fh);
        // MODE_READWRITE also creates a file that is missing, where MODE_OLDFILE failed above for
        // T:files/none.
        fh = IDOS()->Open(IDOS(), "T:files/made", MODE_READWRITE);
        EXPECT_NE(fh, 0u);
        IDOS()->Close(IDOS(), fh);
        fh = IDOS()->Open(IDOS(), "T:files/data", MODE_NEWFILE);
        EXPECT_EQ(IDOS()->GetFileSize(IDOS(), fh), 0);
        IDOS()->Close(IDOS(), fh);

        // A directory can't be opened as a file, and the error says so instead of claiming that
        // nothing is there.
        EXPECT_EQ(IDOS()->Open(IDOS(), "T:files", MODE_OLDFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_WRONG_TYPE);
        // A value that was never handed out as a handle must give -1, which keeps it apart from
        // the 0 of end of file.
        EXPECT_EQ(IDOS()->Read(IDOS(), 0x12345678, buf, 1), -1);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// An entry of the current directory opened by its name alone gives what its
// full name gives: the object in the host's case or another, the errors of
// what is missing, a directory or no name, a link followed (and one into a
// tree that must stay as it is copied first), a write-protected file opened
// for reading only.
TEST_F(DosFiles, EntriesOfTheCurrentDirectoryOpenAsTheirFullNames)
{
    int32 rc = run_in_process([&]() -> int32 {
        const std::string dir = root() + "/T/current";
        // The kept tree lies beside root(), not in it, so it can only be reached through the link.
        // The process id in its name keeps test runs going on at the same time apart.
        const std::string kept = root() + "/../kept-" + std::to_string(getpid());
        std::filesystem::create_directories(dir + "/sub");
        std::filesystem::create_directories(kept);
        write_file(dir + "/data", "data bytes");
        write_file(dir + "/ro", "read only");
        chmod((dir + "/ro").c_str(), 0444);
        write_file(kept + "/shared", "shared bytes");
        // The shared file is written before its tree is protected, so the text compared at the end
        // is the one from before the protection.
        protect_host_tree(kept);
        EXPECT_EQ(symlink((dir + "/data").c_str(), (dir + "/to-data").c_str()), 0);
        EXPECT_EQ(symlink((kept + "/shared").c_str(), (dir + "/to-shared").c_str()), 0);
        BPTR cur = IDOS()->Lock(IDOS(), "T:current", SHARED_LOCK);
        EXPECT_NE(cur, 0u);
        // CurrentDir returns the previous lock. It is put back at the end before cur is unlocked,
        // so the process is not left with a released lock as its current directory.
        BPTR old = IDOS()->CurrentDir(IDOS(), cur);
        struct Case {
            const char *name;
            int32 error;      // 0: opens
            const char *text; // what it reads
        };
        // The order and the repeats matter. "data", "DATA" and "to-data" reach one file and each
        // is opened twice, so with one "+" added per open the sixth open reads "data bytes+++++".
        // That is why the checks below take the expected text as a beginning and a least length,
        // not as the whole contents.
        const Case cases[] = {
            {"data", 0, "data bytes"},
            {"DATA", 0, "data bytes"},
            {"to-data", 0, "data bytes"},
            {"to-shared", 0, "shared bytes"},
            {"ro", 0, "read only"},
            {"none", ERROR_OBJECT_NOT_FOUND, nullptr},
            {"sub", ERROR_OBJECT_WRONG_TYPE, nullptr},
            {".", ERROR_INVALID_COMPONENT_NAME, nullptr},
            {"..", ERROR_INVALID_COMPONENT_NAME, nullptr},
        };
        for (const Case &c : cases) {
            // The bare name goes through the current directory and the second one through T:, and
            // both must give the same result.
            for (const std::string &name : {std::string(c.name), "T:current/" + std::string(c.name)}) {
                BPTR fh = IDOS()->Open(IDOS(), name.c_str(), MODE_OLDFILE);
                if (c.error) {
                    EXPECT_EQ(fh, 0u) << name;
                    EXPECT_EQ(IDOS()->IoErr(IDOS()), c.error) << name;
                    continue;
                }
                EXPECT_NE(fh, 0u) << name;
                // EXPECT_NE records a failure but goes on, so the loop itself has to skip the
                // reads and writes on a null handle.
                if (!fh) continue;
                // Its bytes, and the writes of the cases before.
                char buf[64] = {};
                // At most 63 bytes are read, which leaves the last byte of the zeroed buffer as
                // the terminator. This is also more than the files hold, so the position ends up
                // at the end and the "+" below is appended rather than written over the text.
                EXPECT_GE(IDOS()->Read(IDOS(), fh, buf, sizeof buf - 1),
                          static_cast<int32>(std::strlen(c.text))) << name;
                EXPECT_EQ(std::string(buf).substr(0, std::strlen(c.text)), c.text) << name;
                // The write-protected file is open for reading only; the
                // others take a write.
                const bool ro = std::strcmp(c.name, "ro") == 0;
                EXPECT_EQ(IDOS()->Write(IDOS(), fh, "+", 1), ro ? -1 : 1) << name;
                EXPECT_TRUE(IDOS()->Close(IDOS(), fh));
            }
        }
        // The file behind the link into the kept tree was not written.
        EXPECT_EQ(read_file(kept + "/shared"), "shared bytes");
        IDOS()->CurrentDir(IDOS(), old);
        IDOS()->UnLock(IDOS(), cur);
        chmod((dir + "/ro").c_str(), 0644);
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(kept);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Checks the arithmetic of the three offset modes, the limits at both ends, and what a change of
// size does to the position. The file is 10 bytes long at first, and each step starts from the
// position the one before it left.
TEST_F(DosFiles, PositionsStayWithinTheFileAndSizesChange)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "T:positions", MODE_NEWFILE);
        IDOS()->Write(IDOS(), fh, "0123456789", 10);
        EXPECT_TRUE(IDOS()->ChangeFilePosition(IDOS(), fh, 2, OFFSET_BEGINNING));
        // OFFSET_CURRENT counts from where the last call stopped: 2 + 3 = 5. OFFSET_END counts
        // from the size, so -1 below gives 10 - 1 = 9.
        EXPECT_TRUE(IDOS()->ChangeFilePosition(IDOS(), fh, 3, OFFSET_CURRENT));
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), fh), 5);
        EXPECT_TRUE(IDOS()->ChangeFilePosition(IDOS(), fh, -1, OFFSET_END));
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), fh), 9);
        // Not beyond either end.
        EXPECT_FALSE(IDOS()->ChangeFilePosition(IDOS(), fh, 11, OFFSET_BEGINNING));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_SEEK_ERROR);
        // 10 - 11 would be -1, before the start. After both refused moves the position is still 9,
        // so a failed call changes nothing.
        EXPECT_FALSE(IDOS()->ChangeFilePosition(IDOS(), fh, -11, OFFSET_END));
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), fh), 9);
        // Growing and shrinking.
        EXPECT_TRUE(IDOS()->ChangeFileSize(IDOS(), fh, 20, OFFSET_BEGINNING));
        EXPECT_EQ(IDOS()->GetFileSize(IDOS(), fh), 20);
        // The position is put at 15 so that the shrinking cuts the file off below it. With
        // OFFSET_END the new size is 20 - 16 = 4, and the position is pulled back from 15 to 4,
        // the new end.
        EXPECT_TRUE(IDOS()->ChangeFilePosition(IDOS(), fh, 15, OFFSET_BEGINNING));
        EXPECT_TRUE(IDOS()->ChangeFileSize(IDOS(), fh, -16, OFFSET_END));
        EXPECT_EQ(IDOS()->GetFileSize(IDOS(), fh), 4);
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), fh), 4);
        // A duplicate starts where the original is and then moves on its own.
        BPTR dup = IDOS()->DupFileHandle(IDOS(), fh);
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), dup), 4);
        EXPECT_TRUE(IDOS()->ChangeFilePosition(IDOS(), dup, 1, OFFSET_BEGINNING));
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), fh), 4);
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), dup), 1);
        char two[2] = {};
        // The duplicate is at 1, so it reads the second digit, '1'. The bytes before the cut at 4
        // have survived the growing and shrinking.
        EXPECT_EQ(IDOS()->Read(IDOS(), dup, two, 1), 1);
        EXPECT_EQ(two[0], '1');
        char name[128];
        EXPECT_TRUE(IDOS()->NameFromFH(IDOS(), dup, name, sizeof name));
        // The name is given from the volume, not by the T: that opened it, which shows T: leading
        // to SYS:T. A duplicate knows its name as the original does.
        EXPECT_STREQ(name, "SYS:T/positions");
        IDOS()->Close(IDOS(), dup);
        IDOS()->Close(IDOS(), fh);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// NIL: reports full success for output and end of file for input. A caller that checks counts
// therefore sees no error even though nothing is kept.
TEST_F(DosFiles, NilSwallowsWritesAndReadsNothing)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR nil = IDOS()->Open(IDOS(), "nil:", MODE_NEWFILE);
        EXPECT_NE(nil, 0u);
        EXPECT_EQ(IDOS()->Write(IDOS(), nil, "gone", 4), 4);
        char c;
        EXPECT_EQ(IDOS()->Read(IDOS(), nil, &c, 1), 0);
        // Formatted output still returns the number of characters it produced, here the five
        // digits of 12345.
        EXPECT_EQ(IDOS()->FPrintf(IDOS(), nil, "%ld", 12345L), 5);
        // NIL: can be opened but has no object that could be locked, so Lock gives 0.
        EXPECT_EQ(IDOS()->Lock(IDOS(), "NIL:", SHARED_LOCK), 0u);
        IDOS()->Close(IDOS(), nil);
        // Whatever follows the device's colon goes to the handler too.
        nil = IDOS()->Open(IDOS(), "Nil:any/name", MODE_OLDFILE);
        EXPECT_NE(nil, 0u);
        EXPECT_EQ(IDOS()->Read(IDOS(), nil, &c, 1), 0);
        IDOS()->Close(IDOS(), nil);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Covers text made from a format, both with arguments in the call and from an array, then the
// texts and the storing of error codes.
TEST_F(DosFiles, FormattedOutputAndErrorTexts)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "T:formatted", MODE_NEWFILE);
        // The return value counts the characters written, not the arguments: "[prog] " is 7,
        // "f.c:12: " is 8, "failed " is 7 and the quoted x with its full stop and newline is 5,
        // together 27.
        EXPECT_EQ(IDOS()->FPrintf(IDOS(), fh, "[%s] %s:%ld: failed \"%s\".\n", "prog", "f.c", 12L, "x"),
                  27);
        // VFPrintf takes its arguments as a row of 32-bit words, with a string passed as its
        // address in one word. The address must therefore fit into 32 bits.
        const uint32 words[] = {static_cast<uint32>(reinterpret_cast<uintptr>("w")), 7};
        EXPECT_EQ(IDOS()->VFPrintf(IDOS(), fh, "%s%ld\n", const_cast<uint32 *>(words)), 3);
        IDOS()->Close(IDOS(), fh);
        // The host file is read only after Close, so that output still held in a buffer has been
        // written by then.
        EXPECT_EQ(read_file(root() + "/T/formatted"), "[prog] f.c:12: failed \"x\".\nw7\n");

        char buf[80];
        // With a null header the text stands alone, without the colon and space that follow "open"
        // below. The result is the length without the terminator.
        EXPECT_EQ(IDOS()->Fault(IDOS(), ERROR_BREAK, nullptr, buf, 80), 8);
        EXPECT_STREQ(buf, "***Break");
        IDOS()->Fault(IDOS(), ERROR_OBJECT_NOT_FOUND, "open", buf, 80);
        EXPECT_STREQ(buf, "open: object not found");
        // The buffer size includes the terminator: 8 bytes hold the 7 characters "open: o" and a
        // zero, and the result is the length after cutting.
        EXPECT_EQ(IDOS()->Fault(IDOS(), ERROR_OBJECT_NOT_FOUND, "open", buf, 8), 7);
        EXPECT_STREQ(buf, "open: o");
        // An unknown code still gives a text, with the number in it, so the code is not lost to
        // the user.
        IDOS()->Fault(IDOS(), 9999, nullptr, buf, 80);
        EXPECT_NE(std::string(buf).find("9999"), std::string::npos);
        IDOS()->SetIoErr(IDOS(), 42);
        // SetIoErr returns the value it replaces, which lets a caller save an error and put it
        // back later.
        EXPECT_EQ(IDOS()->SetIoErr(IDOS(), 7), 42);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), 7);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// The steps build on each other: the directory is filled, listed, rearranged by renames and then
// emptied from the inside out. A change to one name has to be carried through to the delete list
// at the end.
TEST_F(DosFiles, DirectoriesAreScannedDeletedAndRenamed)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR d = IDOS()->CreateDir(IDOS(), "T:scan");
        EXPECT_NE(d, 0u);
        IDOS()->UnLock(IDOS(), d);
        // Since case does not count, "SCAN" is the directory that is already there and no second
        // one may appear beside it.
        EXPECT_EQ(IDOS()->CreateDir(IDOS(), "T:SCAN"), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_EXISTS);
        // The files are made out of order and in mixed case, so the sorted "A b c dir/ " below
        // can't come from the order of creation or from comparing plain bytes, in which "b" would
        // still follow "A" but creation put it first.
        for (const char *n : {"b", "A", "c"}) {
            BPTR fh = IDOS()->Open(IDOS(), (std::string("T:scan/") + n).c_str(), MODE_NEWFILE);
            IDOS()->Close(IDOS(), fh);
        }
        IDOS()->UnLock(IDOS(), IDOS()->CreateDir(IDOS(), "T:scan/dir"));
        APTR ctx = IDOS()->ObtainDirContextTags(IDOS(), EX_StringNameInput, "T:scan", TAG_DONE);
        EXPECT_NE(ctx, nullptr);
        std::string seen;
        while (ExamineData *e = IDOS()->ExamineDir(IDOS(), ctx)) {
            seen += e->name;
            seen += e->type == FSO_TYPE_DIRECTORY ? "/ " : " ";
        }
        // ExamineDir returns null both at the end and on failure, and only IoErr tells them apart.
        // It is asked before the context is released, so that call can't change the answer.
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_NO_MORE_ENTRIES);
        IDOS()->ReleaseDirContext(IDOS(), ctx);
        EXPECT_EQ(seen, "A b c dir/ ");

        EXPECT_FALSE(IDOS()->Delete(IDOS(), "T:scan"));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_DIRECTORY_NOT_EMPTY);
        // Rename does not replace another object at the target name. T:scan/b stays, as the next
        // rename needs it.
        EXPECT_FALSE(IDOS()->Rename(IDOS(), "T:scan/b", "T:scan/c"));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_EXISTS);
        EXPECT_TRUE(IDOS()->Rename(IDOS(), "T:scan/b", "T:scan/dir/moved"));
        EXPECT_TRUE(std::filesystem::exists(root() + "/T/scan/dir/moved"));
        EXPECT_TRUE(IDOS()->Rename(IDOS(), "T:scan/a", "T:scan/BigA")); // another case of the same
        EXPECT_TRUE(std::filesystem::exists(root() + "/T/scan/BigA"));
        // The target name already matches an object, but it is the one being renamed, so this must
        // not fail with ERROR_OBJECT_EXISTS. The host then shows the new spelling.
        EXPECT_TRUE(IDOS()->Rename(IDOS(), "T:scan/biga", "T:scan/BIGA")); // only the case changes
        EXPECT_TRUE(std::filesystem::exists(root() + "/T/scan/BIGA"));
        // A directory has to be empty before it can go, so "moved" comes before "dir" and
        // everything inside comes before "T:scan".
        for (const char *n : {"T:scan/BIGA", "T:scan/c", "T:scan/dir/moved", "T:scan/dir", "T:scan"})
            EXPECT_TRUE(IDOS()->Delete(IDOS(), n)) << n;
        EXPECT_FALSE(IDOS()->Delete(IDOS(), "T:scan"));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_NOT_FOUND);
        // The root of a volume can't be deleted.
        EXPECT_FALSE(IDOS()->Delete(IDOS(), "SYS:"));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A scan hands out one record that it fills again: every entry must come
// with its own name and size, whatever the length of the names before it,
// in the order of the names without regard to case (also where names share
// a long beginning), and an entry deleted during the scan is passed over.
TEST_F(DosFiles, ScansFillEachRecordAfresh)
{
    int32 rc = run_in_process([&]() -> int32 {
        IDOS()->UnLock(IDOS(), IDOS()->CreateDir(IDOS(), "T:many"));
        const std::string long_name(200, 'z');
        // Sizes are given out in this order from 1 to 6, so each size names its file: entry-10 is
        // 1, Entry-2 is 2, entry-1 is 3. A size left over from another record would show in the
        // result.
        const char *const names[] = {"entry-10", "Entry-2", "entry-1", "entry-100b", "gone", "q"};
        auto make = [&](const std::string &n, int32 size) {
            BPTR fh = IDOS()->Open(IDOS(), ("T:many/" + n).c_str(), MODE_NEWFILE);
            std::string data(static_cast<std::size_t>(size), 'x');
            EXPECT_EQ(IDOS()->Write(IDOS(), fh, data.data(), size), size);
            IDOS()->Close(IDOS(), fh);
        };
        int32 size = 1;
        for (const char *n : names) make(n, size++);
        make(long_name, 50);
        APTR ctx = IDOS()->ObtainDirContextTags(IDOS(), EX_StringNameInput, "T:many", TAG_DONE);
        EXPECT_NE(ctx, nullptr);
        // The delete falls between obtaining the context and the first ExamineDir, so the scan may
        // already know the name and must still leave it out.
        EXPECT_TRUE(IDOS()->Delete(IDOS(), "T:many/gone"));
        std::string seen;
        while (ExamineData *e = IDOS()->ExamineDir(IDOS(), ctx)) {
            EXPECT_EQ(e->name_size, std::strlen(e->name) + 1);
            EXPECT_STREQ(e->comment, "");
            // The 200-character name is shortened to "long" to keep the expected text readable.
            // Being all 'z', it sorts after "q".
            seen += (std::strlen(e->name) == 200 ? std::string("long") : std::string(e->name)) + "=" +
                    std::to_string(e->file_size) + " ";
        }
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_NO_MORE_ENTRIES);
        IDOS()->ReleaseDirContext(IDOS(), ctx);
        // Names are compared character by character, not by the value of their numbers: entry-100b
        // comes before Entry-2 because '1' is less than '2', and a name comes before a longer one
        // that begins with it.
        EXPECT_EQ(seen, "entry-1=3 entry-10=1 entry-100b=4 Entry-2=2 q=6 long=50 ");

        // A file is no directory to scan; a missing name before a parent
        // step is missing even where the rest would name something.
        EXPECT_EQ(IDOS()->ObtainDirContextTags(IDOS(), EX_StringNameInput, "T:many/q", TAG_DONE), nullptr);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_WRONG_TYPE);
        // The empty part between two slashes is a step to the parent. Cancelling "none" against it
        // as mere text would give T:many/q, which exists, so the lock must fail on the missing
        // name first.
        EXPECT_EQ(IDOS()->Lock(IDOS(), "T:many/none//q", SHARED_LOCK), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_DIR_NOT_FOUND);
        BPTR l = IDOS()->Lock(IDOS(), "T:many/q//many/ENTRY-2", SHARED_LOCK);
        EXPECT_EQ(l, 0u); // q is a file: no parent step after it
        l = IDOS()->Lock(IDOS(), "T:MANY/entry-1", SHARED_LOCK);
        EXPECT_NE(l, 0u);
        char buf[64];
        EXPECT_TRUE(IDOS()->NameFromLock(IDOS(), l, buf, sizeof buf));
        // The name comes back as the host spells it, "many", not as the "MANY" used for the lock.
        EXPECT_STREQ(buf, "SYS:T/many/entry-1");
        IDOS()->UnLock(IDOS(), l);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Looks at how links to a file, to nothing and to a directory appear in a scan. The last leads
// back to the scanned directory itself, which does no harm as a scan lists one level only.
TEST_F(DosFiles, ScanMarksWhatItReachedThroughALink)
{
    int32 rc = run_in_process([&]() -> int32 {
        const std::string dir = root() + "/T/linked";
        write_file(dir + "/file", "12345");
        EXPECT_EQ(symlink((dir + "/file").c_str(), (dir + "/to-file").c_str()), 0);
        EXPECT_EQ(symlink((dir + "/none").c_str(), (dir + "/to-none").c_str()), 0);
        EXPECT_EQ(symlink(dir.c_str(), (dir + "/to-dir").c_str()), 0);
        APTR ctx = IDOS()->ObtainDirContextTags(IDOS(), EX_StringNameInput, "T:linked", TAG_DONE);
        EXPECT_NE(ctx, nullptr);
        std::string seen;
        while (ExamineData *e = IDOS()->ExamineDir(IDOS(), ctx))
            seen += std::string(e->name) + "=" + std::to_string(e->type) + "/" +
                    std::to_string(e->file_size) + " ";
        IDOS()->ReleaseDirContext(IDOS(), ctx);
        // The target's record for a link that leads somewhere, the link itself
        // for one that leads nowhere.
        EXPECT_EQ(seen, "file=1/5 to-dir=258/0 to-file=257/5 to-none=0/" +
                            std::to_string(dir.size() + 5) + " ");
        std::filesystem::remove_all(dir);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A scan asked only for names, types and object ids gives each entry the
// type and id a full scan gives (a link its target's, marked), leaves the
// size unknown, and still passes over an entry deleted during the scan.
TEST_F(DosFiles, ScanOfNamesTypesAndIdsAgreesWithAFullScan)
{
    int32 rc = run_in_process([&]() -> int32 {
        const std::string dir = root() + "/T/fields";
        write_file(dir + "/file", "12345");
        write_file(dir + "/gone", "x");
        std::filesystem::create_directory(dir + "/sub");
        // The FIFO is neither file nor directory, so it checks that the short scan tells such an
        // object apart too; it is expected as type 3.
        EXPECT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
        EXPECT_EQ(symlink((dir + "/file").c_str(), (dir + "/to-file").c_str()), 0);
        EXPECT_EQ(symlink((dir + "/none").c_str(), (dir + "/to-none").c_str()), 0);
        // Runs one scan and returns its entries as "name=type/id " in scan order, so two scans
        // agree exactly when their strings are equal. With delete_gone set, the file goes after
        // the context is obtained but before the first entry is read.
        auto scan = [&](uint32 fields, bool delete_gone) {
            APTR ctx = IDOS()->ObtainDirContextTags(IDOS(), EX_StringNameInput, "T:fields",
                                                    EX_DataFields, fields, TAG_DONE);
            EXPECT_NE(ctx, nullptr);
            if (delete_gone) EXPECT_TRUE(IDOS()->Delete(IDOS(), "T:fields/gone"));
            std::string seen;
            while (ExamineData *e = IDOS()->ExamineDir(IDOS(), ctx)) {
                seen += std::string(e->name) + "=" + std::to_string(e->type) + "/" +
                        std::to_string(e->object_id) + " ";
                if (std::string(e->name) == "file" && !delete_gone)
                    EXPECT_EQ(e->file_size, fields == EXF_ALL ? 5 : -1);
            }
            EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_NO_MORE_ENTRIES);
            IDOS()->ReleaseDirContext(IDOS(), ctx);
            return seen;
        };
        const uint32 listed = EXF_NAME | EXF_TYPE | EXF_OBJECTID;
        const std::string full = scan(EXF_ALL, false);
        EXPECT_NE(full.find("fifo=3/"), std::string::npos);
        EXPECT_NE(full.find("to-file=257/"), std::string::npos);
        EXPECT_EQ(scan(listed, false), full);
        // The delete is lasting, so this scan comes after the comparison with "full", which still
        // lists "gone". The result is then compared with a new full scan, not with the old string.
        const std::string after = scan(listed, true);
        EXPECT_EQ(after.find("gone="), std::string::npos);
        EXPECT_EQ(after, scan(EXF_ALL, false));
        std::filesystem::remove_all(dir);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A duplicate is a lock on the same object, whatever is at its name by
// then; the device process of a name without a device holds the current
// directory.
TEST_F(DosFiles, DuplicatesHoldTheSameObject)
{
    int32 rc = run_in_process([&]() -> int32 {
        const std::string path = root() + "/T/dup-me";
        write_file(path, "first");
        struct stat before, after;
        EXPECT_EQ(stat(path.c_str(), &before), 0);
        BPTR first = IDOS()->Lock(IDOS(), "T:dup-me", SHARED_LOCK);
        EXPECT_NE(first, 0u);
        // Removing and rewriting the file on the host puts another object at the locked name. The
        // other file is created in between to use up the freed inode number, so that "second" is
        // likely to get a different one.
        std::filesystem::remove(path);
        write_file(root() + "/T/dup-me-other", "takes the old inode, as a rule");
        write_file(path, "second");
        EXPECT_EQ(stat(path.c_str(), &after), 0);
        BPTR copy = IDOS()->DupLock(IDOS(), first);
        BPTR now = IDOS()->Lock(IDOS(), "T:dup-me", SHARED_LOCK);
        EXPECT_EQ(IDOS()->SameLock(IDOS(), first, copy), LOCK_SAME);
        // The host may still give the new file the old inode number. The two could then not be
        // told apart by it, so the check is made only when the numbers differ.
        if (after.st_ino != before.st_ino) EXPECT_NE(IDOS()->SameLock(IDOS(), copy, now), LOCK_SAME);
        EXPECT_EQ(IDOS()->GetLockHandler(IDOS(), copy), IDOS()->GetLockHandler(IDOS(), now));
        EXPECT_EQ(IDOS()->DupLock(IDOS(), 0x12345678), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_INVALID_LOCK);

        BPTR dir = IDOS()->Lock(IDOS(), "T:", SHARED_LOCK);
        BPTR old = IDOS()->CurrentDir(IDOS(), dir);
        // "dup-me" has no device part, so the result must describe the current directory: its
        // lock, its handler's port and no assign flag.
        DevProc *dp = IDOS()->GetDeviceProc(IDOS(), "dup-me", nullptr);
        EXPECT_NE(dp, nullptr);
        EXPECT_EQ(IDOS()->SameLock(IDOS(), dp->lock, dir), LOCK_SAME);
        EXPECT_EQ(dp->port, IDOS()->GetLockHandler(IDOS(), dir));
        EXPECT_EQ(dp->flags & DVPF_ASSIGN, 0u);
        IDOS()->FreeDeviceProc(IDOS(), dp);
        // The old current directory is put back before the loop below unlocks dir, which is in use
        // as the current directory until then.
        IDOS()->CurrentDir(IDOS(), old);
        for (BPTR l : {first, copy, now, dir}) IDOS()->UnLock(IDOS(), l);
        std::filesystem::remove(root() + "/T/dup-me");
        std::filesystem::remove(root() + "/T/dup-me-other");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Sets protection and date through DOS, then reads them back both from the host's mode bits and
// from ExamineObjectTags, so a mistake made the same way in both directions of the protection
// mapping would still show.
TEST_F(DosFiles, ProtectionAndDatesReachTheHost)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "T:protected", MODE_NEWFILE);
        IDOS()->Close(IDOS(), fh);
        // The owner's bits deny when set, while the group's bits allow. Denying write and delete
        // leaves the owner read and execute (5), FIBF_GRP_READ gives the group read (4) and others
        // get nothing, hence 0540 below.
        EXPECT_TRUE(IDOS()->SetProtection(IDOS(), "T:protected", FIBF_WRITE | FIBF_DELETE | FIBF_GRP_READ));
        struct stat st;
        stat((root() + "/T/protected").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0540u);
        ExamineData *e = IDOS()->ExamineObjectTags(IDOS(), EX_StringNameInput, "T:protected", TAG_DONE);
        EXPECT_TRUE(e && (e->protection & FIBF_WRITE) && (e->protection & FIBF_GRP_READ) &&
                    !(e->protection & FIBF_READ));
        IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, e);
        // Days count from the start of 1978, then come minutes of the day and ticks of 1/50
        // second: 600 is 10:00 and 100 ticks are 2 seconds. All three must come back unchanged
        // from the host's file time.
        DateStamp ds = {365 * 20, 600, 100};
        EXPECT_TRUE(IDOS()->SetDate(IDOS(), "T:protected", &ds));
        e = IDOS()->ExamineObjectTags(IDOS(), EX_StringNameInput, "T:protected", TAG_DONE);
        EXPECT_TRUE(e && e->date.days == ds.days && e->date.minute == ds.minute &&
                    e->date.tick == ds.tick);
        IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, e);
        DateStamp now;
        IDOS()->DateStampNow(IDOS(), &now);
        EXPECT_GT(now.days, 365 * 40); // after 2018
        // Comments are not kept, and the call says so with an error instead of claiming success.
        EXPECT_FALSE(IDOS()->SetComment(IDOS(), "T:protected", "a comment"));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_NOT_IMPLEMENTED);
        chmod((root() + "/T/protected").c_str(), 0644);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
} // namespace plat::test
