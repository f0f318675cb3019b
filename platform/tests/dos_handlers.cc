// Handles and locks as the real system keeps them (objects in use, locks
// that follow Rename, IoErr after success, exclusive new files), the
// handlers other than the file system ("NIL:", "PIPE:", "RANDOM:"), and the
// device and packet calls.
#include <cstring>

#include "platform_test.h"

namespace plat::test {
namespace {

class DosHandlers : public Platform {};

TEST_F(DosHandlers, ObjectsInUseStayAndLocksFollowRename)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "T:inuse", MODE_NEWFILE);
        EXPECT_NE(fh, 0u);
        if (HasFailure()) return 1;
        EXPECT_FALSE(IDOS()->Delete(IDOS(), "T:inuse"));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_IN_USE);
        IDOS()->Close(IDOS(), fh);
        BPTR lock = IDOS()->Lock(IDOS(), "T:inuse", SHARED_LOCK);
        EXPECT_FALSE(IDOS()->Delete(IDOS(), "T:inuse"));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_IN_USE);

        // The lock names the object wherever it goes.
        IDOS()->UnLock(IDOS(), IDOS()->CreateDir(IDOS(), "T:moved"));
        EXPECT_TRUE(IDOS()->Rename(IDOS(), "T:inuse", "T:moved/renamed"));
        char name[256];
        EXPECT_TRUE(IDOS()->NameFromLock(IDOS(), lock, name, sizeof name));
        EXPECT_STREQ(name, "SYS:T/moved/renamed");
        ExamineData *ed = IDOS()->ExamineObjectTags(IDOS(), EX_FileLockInput, lock, TAG_DONE);
        EXPECT_NE(ed, nullptr);
        if (HasFailure()) return 1;
        EXPECT_STREQ(ed->name, "renamed");
        IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, ed);
        BPTR again = IDOS()->Lock(IDOS(), "T:moved/renamed", SHARED_LOCK);
        EXPECT_EQ(IDOS()->SameLock(IDOS(), lock, again), LOCK_SAME);
        IDOS()->UnLock(IDOS(), again);
        // A directory's locks follow it too, and so do those of its contents.
        EXPECT_TRUE(IDOS()->Rename(IDOS(), "T:moved", "T:elsewhere"));
        EXPECT_TRUE(IDOS()->NameFromLock(IDOS(), lock, name, sizeof name));
        EXPECT_STREQ(name, "SYS:T/elsewhere/renamed");
        // A short buffer fails with ERROR_LINE_TOO_LONG.
        EXPECT_FALSE(IDOS()->NameFromLock(IDOS(), lock, name, 5));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_LINE_TOO_LONG);
        IDOS()->UnLock(IDOS(), lock);
        EXPECT_TRUE(IDOS()->Delete(IDOS(), "T:elsewhere/renamed"));
        EXPECT_TRUE(IDOS()->Delete(IDOS(), "T:elsewhere"));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosHandlers, NewFilesAreExclusiveUntilShared)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "T:exclusive", MODE_NEWFILE);
        EXPECT_NE(fh, 0u);
        if (HasFailure()) return 1;
        EXPECT_EQ(IDOS()->Open(IDOS(), "T:exclusive", MODE_OLDFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_IN_USE);
        EXPECT_EQ(IDOS()->Lock(IDOS(), "T:exclusive", SHARED_LOCK), 0u);
        EXPECT_TRUE(IDOS()->ChangeMode(IDOS(), CHANGE_FH, fh, SHARED_LOCK));
        BPTR second = IDOS()->Open(IDOS(), "T:exclusive", MODE_OLDFILE);
        EXPECT_NE(second, 0u);
        // A MODE_NEWFILE open of a file others hold is refused, and it does
        // not empty the file.
        EXPECT_EQ(IDOS()->Write(IDOS(), fh, "keep", 4), 4);
        EXPECT_EQ(IDOS()->Open(IDOS(), "T:exclusive", MODE_NEWFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_IN_USE);
        EXPECT_EQ(IDOS()->GetFileSize(IDOS(), second), 4);
        IDOS()->Close(IDOS(), second);
        IDOS()->Close(IDOS(), fh);
        EXPECT_TRUE(IDOS()->Delete(IDOS(), "T:exclusive"));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosHandlers, SuccessLeavesIoErrZeroAndOnlyFilesSeek)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "T:ioerr", MODE_NEWFILE);
        EXPECT_EQ(IDOS()->Write(IDOS(), fh, "0123456789", 10), 10);
        IDOS()->SetIoErr(IDOS(), 219);
        EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), fh), 10);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), 0);
        IDOS()->SetIoErr(IDOS(), 219);
        EXPECT_TRUE(IDOS()->ChangeFileSize(IDOS(), fh, 100, OFFSET_BEGINNING));
        EXPECT_EQ(IDOS()->IoErr(IDOS()), 0);
        EXPECT_EQ(IDOS()->GetFileSize(IDOS(), fh), 100);
        // Not past the end.
        EXPECT_FALSE(IDOS()->ChangeFilePosition(IDOS(), fh, 1, OFFSET_END));
        EXPECT_FALSE(IDOS()->ChangeFilePosition(IDOS(), fh, 101, OFFSET_BEGINNING));
        EXPECT_TRUE(IDOS()->ChangeFilePosition(IDOS(), fh, 100, OFFSET_BEGINNING));
        IDOS()->Close(IDOS(), fh);
        IDOS()->Delete(IDOS(), "T:ioerr");

        const char *const others[] = {"NIL:", "RANDOM:", "PIPE:seeking"};
        for (const char *name : others) {
            SCOPED_TRACE(name);
            BPTR h = IDOS()->Open(IDOS(), name, MODE_NEWFILE);
            EXPECT_NE(h, 0u);
        if (HasFailure()) return 1;
            EXPECT_EQ(IDOS()->GetFilePosition(IDOS(), h), -1);
            EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_ACTION_NOT_KNOWN);
            EXPECT_FALSE(IDOS()->ChangeFilePosition(IDOS(), h, 0, OFFSET_BEGINNING));
            EXPECT_EQ(IDOS()->GetFileSize(IDOS(), h), -1);
            EXPECT_EQ(IDOS()->ParentOfFH(IDOS(), h), 0u);
            EXPECT_EQ(IDOS()->Lock(IDOS(), name, SHARED_LOCK), 0u);
            EXPECT_FALSE(IDOS()->IsFileSystem(IDOS(), name));
            EXPECT_FALSE(IDOS()->IsInteractive(IDOS(), h));
            EXPECT_TRUE(IDOS()->Close(IDOS(), h));
        }
        EXPECT_TRUE(IDOS()->IsFileSystem(IDOS(), "T:"));
        EXPECT_TRUE(IDOS()->IsFileSystem(IDOS(), ""));
        EXPECT_TRUE(IDOS()->IsFileSystem(IDOS(), "SYS:x"));
        EXPECT_FALSE(IDOS()->IsFileSystem(IDOS(), "NOSUCH:"));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosHandlers, PipesCarryDataAndEnd)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR w = IDOS()->Open(IDOS(), "PIPE:p1/16/0", MODE_NEWFILE);
        BPTR r = IDOS()->Open(IDOS(), "pipe:P1", MODE_OLDFILE);
        EXPECT_NE(w, 0u);
        if (HasFailure()) return 1;
        EXPECT_NE(r, 0u);
        if (HasFailure()) return 1;
        EXPECT_FALSE(IDOS()->WaitForChar(IDOS(), r, 1000));
        EXPECT_EQ(IDOS()->Write(IDOS(), w, "abcdef", 6), 6);
        EXPECT_TRUE(IDOS()->WaitForChar(IDOS(), r, 1000));
        ExamineData *ed = IDOS()->ExamineObjectTags(IDOS(), EX_FileHandleInput, r, TAG_DONE);
        EXPECT_NE(ed, nullptr);
        if (HasFailure()) return 1;
        EXPECT_EQ(static_cast<int32>(ed->type), -5);
        EXPECT_EQ(ed->file_size, 6);
        IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, ed);
        char buf[32] = {};
        EXPECT_EQ(IDOS()->Read(IDOS(), r, buf, 4), 4);
        EXPECT_STREQ(buf, "abcd");
        // Non-blocking: an empty pipe fails at once, a full one too.
        EXPECT_EQ(IDOS()->SetBlockingMode(IDOS(), r, SBM_NON_BLOCKING), SBM_BLOCKING);
        EXPECT_EQ(IDOS()->Read(IDOS(), r, buf, 32), 2);
        EXPECT_EQ(IDOS()->Read(IDOS(), r, buf, 32), -1);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), 308);
        IDOS()->SetBlockingMode(IDOS(), w, SBM_NON_BLOCKING);
        EXPECT_EQ(IDOS()->Write(IDOS(), w, "0123456789abcdefXYZ", 19), 16);
        IDOS()->SetBlockingMode(IDOS(), r, SBM_BLOCKING);
        EXPECT_EQ(IDOS()->Read(IDOS(), r, buf, 32), 16);
        // The writer's close is the end of file, which a Read gives at
        // once: WaitForChar says so.
        EXPECT_FALSE(IDOS()->WaitForChar(IDOS(), r, 1000));
        IDOS()->Close(IDOS(), w);
        EXPECT_TRUE(IDOS()->WaitForChar(IDOS(), r, 1000));
        EXPECT_EQ(IDOS()->Read(IDOS(), r, buf, 32), 0);
        IDOS()->Close(IDOS(), r);

        // A writer whose reader has gone gets an error, never a wait.
        w = IDOS()->Open(IDOS(), "PIPE:p2", MODE_NEWFILE);
        r = IDOS()->Open(IDOS(), "PIPE:p2", MODE_OLDFILE);
        IDOS()->Close(IDOS(), r);
        EXPECT_EQ(IDOS()->Write(IDOS(), w, "x", 1), -1);
        EXPECT_NE(IDOS()->IoErr(IDOS()), 0);
        IDOS()->Close(IDOS(), w);
        // "/NOBLOCK" in the name.
        r = IDOS()->Open(IDOS(), "PIPE:p3/32768/0/NOBLOCK", MODE_OLDFILE);
        EXPECT_EQ(IDOS()->Read(IDOS(), r, buf, 1), -1);
        IDOS()->Close(IDOS(), r);
        EXPECT_EQ(IDOS()->Open(IDOS(), "PIPE:bad/12/0/SOMETHING", MODE_NEWFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_BAD_STREAM_NAME);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosHandlers, RandomGivesBytes)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "RANDOM:", MODE_OLDFILE);
        EXPECT_NE(fh, 0u);
        if (HasFailure()) return 1;
        uint8 a[64] = {}, b[64] = {};
        EXPECT_EQ(IDOS()->Read(IDOS(), fh, a, 64), 64);
        EXPECT_EQ(IDOS()->Read(IDOS(), fh, b, 64), 64);
        EXPECT_NE(std::memcmp(a, b, 64), 0);
        EXPECT_TRUE(IDOS()->WaitForChar(IDOS(), fh, 0));
        IDOS()->Close(IDOS(), fh);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosHandlers, LocateStopsAtSoftLinksAndDevicesAnswerPackets)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR fh = IDOS()->Open(IDOS(), "T:target", MODE_NEWFILE);
        IDOS()->Write(IDOS(), fh, "12345", 5);
        IDOS()->Close(IDOS(), fh);
        EXPECT_TRUE(IDOS()->MakeLink(IDOS(), "T:soft", const_cast<char *>("T:target"), 1));

        DevProc *dp = IDOS()->GetDeviceProc(IDOS(), "T:soft", nullptr);
        EXPECT_NE(dp, nullptr);
        if (HasFailure()) return 1;
        EXPECT_NE(dp->port, nullptr);
        EXPECT_NE(dp->lock, 0u);
        alignas(4) uint8 bname[16];
        bname[0] = 6;
        std::memcpy(bname + 1, "T:soft", 6);
        int32 bstr = static_cast<int32>(reinterpret_cast<uintptr>(bname));
        EXPECT_EQ(IDOS()->DoPkt(IDOS(), dp->port, ACTION_LOCATE_OBJECT, static_cast<int32>(dp->lock),
                                bstr, SHARED_LOCK, 0, 0),
                  0);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_IS_SOFT_LINK);
        char text[64];
        EXPECT_EQ(IDOS()->ReadSoftLink(IDOS(), dp->port, dp->lock, "T:soft", text, sizeof text),
                  static_cast<int32>(std::strlen(text)));
        EXPECT_STREQ(text, "SYS:T/target");
        // The plain file locates; Lock follows the link.
        bname[0] = 8;
        std::memcpy(bname + 1, "T:target", 8);
        BPTR lock = static_cast<BPTR>(IDOS()->DoPkt(IDOS(), dp->port, ACTION_LOCATE_OBJECT,
                                                    static_cast<int32>(dp->lock), bstr,
                                                    SHARED_LOCK, 0, 0));
        EXPECT_NE(lock, 0u);
        BPTR followed = IDOS()->Lock(IDOS(), "T:soft", SHARED_LOCK);
        EXPECT_EQ(IDOS()->SameLock(IDOS(), lock, followed), LOCK_SAME);
        IDOS()->UnLock(IDOS(), followed);
        IDOS()->UnLock(IDOS(), lock);
        EXPECT_EQ(IDOS()->DoPkt(IDOS(), dp->port, ACTION_IS_FILESYSTEM, 0, 0, 0, 0, 0), DOSTRUE);
        InfoData info;
        EXPECT_EQ(IDOS()->DoPkt(IDOS(), dp->port, ACTION_DISK_INFO,
                                static_cast<int32>(reinterpret_cast<uintptr>(&info)), 0, 0, 0, 0),
                  DOSTRUE);
        EXPECT_GT(info.bytes_per_block, 0);
        EXPECT_NE(info.volume_node, 0u);
        EXPECT_EQ(IDOS()->DoPkt(IDOS(), dp->port, 12345, 0, 0, 0, 0, 0), DOSFALSE);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_ACTION_NOT_KNOWN);
        IDOS()->SetIoErr(IDOS(), 219);
        IDOS()->FreeDeviceProc(IDOS(), dp);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), 219);

        EXPECT_EQ(IDOS()->GetDeviceProc(IDOS(), "NOSUCH:x", nullptr), nullptr);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_DEVICE_NOT_MOUNTED);
        char volume[32];
        BPTR t = IDOS()->Lock(IDOS(), "T:", SHARED_LOCK);
        EXPECT_TRUE(IDOS()->DevNameFromLock(IDOS(), t, volume, sizeof volume, 0));
        EXPECT_STREQ(volume, "SYS:");
        EXPECT_FALSE(IDOS()->DevNameFromLock(IDOS(), t, volume, 3, 0));
        IDOS()->UnLock(IDOS(), t);
        EXPECT_TRUE(IDOS()->ErrorReport(IDOS(), ERROR_DISK_FULL, REPORT_LOCK, 0, nullptr));
        IDOS()->Delete(IDOS(), "T:soft");
        IDOS()->Delete(IDOS(), "T:target");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
} // namespace plat::test
