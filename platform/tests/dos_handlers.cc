// Handles and locks as the real system keeps them (objects in use, locks
// that follow Rename, IoErr after success, exclusive new files), the
// handlers other than the file system ("NIL:", "PIPE:", "RANDOM:", "CON:"
// windows and the console task), and the
// device and packet calls.
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>

#include "include/os/intuition.h"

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

// A CON: window is a console of its own: its handler port, its size, its
// bytes in a host file of its own (made at the first output with AUTO, at
// the open without); the console task is what "CONSOLE:" and "*" open on,
// and without one they give a handle that takes and gives nothing.
TEST_F(DosHandlers, ConsoleWindowsAndTheConsoleTask)
{
    const std::string dir = root() + "/windows";
    std::filesystem::create_directories(dir);
    set_window_output(dir, false);
    int32 rc = run_in_process([&]() -> int32 {
        auto files = [&] {
            std::size_t n = 0;
            for (auto &e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
            return n;
        };
        MsgPort *shell_console = IDOS()->GetConsoleTask(IDOS());
        EXPECT_EQ(shell_console, console_handler_port());
        BPTR win = IDOS()->Open(IDOS(), "CON:10/20/300/120/Test window/AUTO/WAIT", MODE_NEWFILE);
        EXPECT_NE(win, 0u);
        if (HasFailure()) return 1;
        EXPECT_EQ(files(), 0u); // AUTO: nothing shown before the first output
        EXPECT_EQ(IDOS()->Write(IDOS(), win, "abc", 3), 3);
        EXPECT_EQ(files(), 1u);
        char c;
        EXPECT_EQ(IDOS()->Read(IDOS(), win, &c, 1), 0); // nobody types into it
        EXPECT_FALSE(IDOS()->WaitForChar(IDOS(), win, 0));
        EXPECT_TRUE(IDOS()->IsInteractive(IDOS(), win));

        MsgPort *port = IDOS()->GetFileHandler(IDOS(), win);
        EXPECT_NE(port, nullptr);
        EXPECT_NE(port, console_handler_port());
        ConsoleData *data = IDOS()->ObtainConsoleDataTags(IDOS(), OCD_ConsolePortInput, port, TAG_DONE);
        EXPECT_NE(data, nullptr);
        if (data) {
            const Window *w = static_cast<const Window *>(data->window);
            EXPECT_EQ(w->left_edge, 10);
            EXPECT_EQ(w->top_edge, 20);
            EXPECT_EQ(w->width, 300);
            EXPECT_EQ(w->height, 120);
            IDOS()->ReleaseConsoleData(IDOS(), data);
        }

        // The window as console task: "CONSOLE:" and "*" open on it.
        EXPECT_EQ(IDOS()->SetConsoleTask(IDOS(), port), shell_console);
        EXPECT_EQ(IDOS()->GetConsoleTask(IDOS()), port);
        BPTR console = IDOS()->Open(IDOS(), "CONSOLE:", MODE_OLDFILE);
        BPTR star = IDOS()->Open(IDOS(), "*", MODE_OLDFILE);
        EXPECT_NE(console, 0u);
        EXPECT_NE(star, 0u);
        EXPECT_EQ(IDOS()->GetFileHandler(IDOS(), console), port);
        EXPECT_EQ(IDOS()->Write(IDOS(), console, "def", 3), 3);
        EXPECT_EQ(IDOS()->Write(IDOS(), star, "g\n", 2), 2);
        IDOS()->Close(IDOS(), console);
        IDOS()->Close(IDOS(), star);

        // No console task: a handle that takes everything and gives nothing.
        IDOS()->SetConsoleTask(IDOS(), nullptr);
        BPTR none = IDOS()->Open(IDOS(), "CONSOLE:", MODE_OLDFILE);
        EXPECT_NE(none, 0u);
        EXPECT_EQ(IDOS()->GetFileHandler(IDOS(), none), nullptr);
        EXPECT_EQ(IDOS()->Write(IDOS(), none, "lost", 4), 4);
        EXPECT_EQ(IDOS()->Read(IDOS(), none, &c, 1), 0);
        IDOS()->Close(IDOS(), none);

        // Without AUTO the window is there at once; without WAIT it goes
        // with its last handle, and opens on it fail from then on.
        BPTR plain = IDOS()->Open(IDOS(), "CON:////Plain", MODE_OLDFILE);
        EXPECT_NE(plain, 0u);
        EXPECT_EQ(files(), 2u);
        MsgPort *plain_port = IDOS()->GetFileHandler(IDOS(), plain);
        IDOS()->Close(IDOS(), plain);
        IDOS()->SetConsoleTask(IDOS(), plain_port);
        EXPECT_EQ(IDOS()->Open(IDOS(), "CONSOLE:", MODE_OLDFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_OBJECT_NOT_FOUND);
        IDOS()->SetConsoleTask(IDOS(), shell_console);

        // A size that is no number is refused; CON: has nothing to lock.
        EXPECT_EQ(IDOS()->Open(IDOS(), "CON:x/0/100/100/Bad", MODE_OLDFILE), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_BAD_STREAM_NAME);
        EXPECT_EQ(IDOS()->Lock(IDOS(), "CON:", SHARED_LOCK), 0u);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_ACTION_NOT_KNOWN);
        IDOS()->Close(IDOS(), win);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // The report names each window's file; the WAIT window's bytes are all there.
    std::string file;
    for (const std::string &line : window_report())
        if (line.find("\"Test window\" (CON:10/20/300/120/Test window/AUTO/WAIT): ") != std::string::npos)
            file = line.substr(line.rfind(": ") + 2);
    EXPECT_EQ(file.compare(0, dir.size(), dir), 0) << file;
    EXPECT_EQ(read_file(file), "abcdefg\n");
    set_window_output("", false);
}

TEST_F(DosHandlers, RelativeSoftLinkTargetsStartAtTheLinksDirectory)
{
    int32 rc = run_in_process([&]() -> int32 {
        EXPECT_NE(IDOS()->CreateDir(IDOS(), "T:rel"), 0u);
        EXPECT_NE(IDOS()->CreateDir(IDOS(), "T:rel/sub"), 0u);
        const char *const files[][2] = {{"T:rel/target", "top"}, {"T:rel/sub/target", "sub"}};
        for (const auto &f : files) {
            BPTR fh = IDOS()->Open(IDOS(), f[0], MODE_NEWFILE);
            IDOS()->Write(IDOS(), fh, f[1], 3);
            IDOS()->Close(IDOS(), fh);
        }
        // A name without a device is taken from the link's directory, a
        // leading '/' from its parent; a name with a device from nothing.
        EXPECT_TRUE(IDOS()->MakeLink(IDOS(), "T:rel/sub/here", const_cast<char *>("target"), 1));
        EXPECT_TRUE(IDOS()->MakeLink(IDOS(), "T:rel/sub/up", const_cast<char *>("/target"), 1));
        EXPECT_TRUE(
            IDOS()->MakeLink(IDOS(), "T:rel/sub/abs", const_cast<char *>("T:rel/target"), 1));
        const char *const reads[][2] = {{"T:rel/sub/here", "sub"}, {"T:rel/sub/up", "top"},
                                        {"T:rel/sub/abs", "top"}};
        for (const auto &r : reads) {
            SCOPED_TRACE(r[0]);
            BPTR fh = IDOS()->Open(IDOS(), r[0], MODE_OLDFILE);
            EXPECT_NE(fh, 0u);
            char text[4] = {};
            if (fh) EXPECT_EQ(IDOS()->Read(IDOS(), fh, text, 3), 3);
            EXPECT_STREQ(text, r[1]);
            IDOS()->Close(IDOS(), fh);
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A host pseudo-terminal: 0 with both ends, -1 when the host has none.
int openpty_pair(int *master, int *slave)
{
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return -1;
    const char *name = ptsname(*master);
    *slave = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    return *slave >= 0 ? 0 : -1;
}

TEST_F(DosHandlers, ConsoleHandlesAnswerForTheirOwnHostDescriptor)
{
    // A standard handle over a pipe is not interactive although its partner
    // descriptor is a terminal, and it examines as the pipe; one that stands
    // for no descriptor of its own is interactive when either one is a
    // terminal.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty_pair(&master, &slave), 0);
    BPTR input = console_handle(fds[0], slave, fds[0]);
    BPTR output = console_handle(fds[0], slave, slave);
    BPTR either = console_handle(fds[0], slave);
    EXPECT_FALSE(IDOS()->IsInteractive(IDOS(), input));
    EXPECT_TRUE(IDOS()->IsInteractive(IDOS(), output));
    EXPECT_TRUE(IDOS()->IsInteractive(IDOS(), either));
    ExamineData *ed = IDOS()->ExamineObjectTags(IDOS(), EX_FileHandleInput, input, TAG_DONE);
    EXPECT_NE(ed, nullptr);
    if (ed) {
        EXPECT_EQ(ed->type & 0xFF, static_cast<uint32>(FSO_TYPE_PIPE));
        IDOS()->FreeDosObject(IDOS(), DOS_EXAMINEDATA, ed);
    }
    EXPECT_EQ(IDOS()->ExamineObjectTags(IDOS(), EX_FileHandleInput, output, TAG_DONE), nullptr);
    EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_ACTION_NOT_KNOWN);
    for (BPTR fh : {input, output, either}) IDOS()->Close(IDOS(), fh);
    close(fds[0]);
    close(fds[1]);
    close(master);
    close(slave);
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
