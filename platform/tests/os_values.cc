// The numbers the C library passes to the system by value: every tag, object
// type, packet action, mode and constant it uses with a fixed number must
// mean that on the platform, and the platform's own tags must stay clear of
// the raw numbers the library passes without a name.
#include <set>
#include <vector>

#include "include/os/bsdsocket.h"
#include "include/os/intuition.h"
#include "include/os/locale.h"
#include "include/os/timer.h"
#include "include/os/timezone.h"
#include "platform_test.h"

namespace plat::test {
namespace {

struct Value {
    const char *name;
    int64 header; // what the platform's header says
    int64 wanted; // the number the library passes
};

#define V(name, wanted) {#name, static_cast<int64>(name), static_cast<int64>(wanted)}

const Value values[] = {
    // Files and handles.
    V(MODE_OLDFILE, 1005), V(MODE_NEWFILE, 1006), V(MODE_READWRITE, 1004),
    V(OFFSET_BEGINNING, -1), V(OFFSET_CURRENT, 0), V(OFFSET_END, 1),
    V(SBM_BLOCKING, 1), V(SBM_NON_BLOCKING, 2),
    // Packets, the DOS list, device processes, requesters, disks.
    V(ACTION_LOCATE_OBJECT, 8), V(ACTION_DISK_INFO, 25), V(ACTION_FLUSH, 27),
    V(ACTION_IS_FILESYSTEM, 1027),
    V(LDF_DEVICES | LDF_READ, 5), V(LDF_VOLUMES | LDF_READ, 9),
    V(DVPF_ASSIGN, 2), V(REPORT_LOCK, 2), V(FSO_TYPE_DIRECTORY, 2),
    V(ID_WRITE_PROTECTED, 80), V(ID_VALIDATING, 81), V(ID_VALIDATED, 82),
    // DOS objects and examination.
    V(DOS_EXAMINEDATA, 11),
    V(EX_FileHandleInput, 0x80001966u), V(EX_FileLockInput, 0x80001967u),
    V(EX_DataFields, 0x8000196Eu), V(EX_FilterHook, 0x80001971u), V(EXF_ALL, 0x1FFFF),
    V(FSO_TYPE_SOFTLINK, 0), V(FSO_TYPE_FILE, 1), V(FSO_TYPE_PIPE, 3), V(FSO_TYPE_SOCKET, 4),
    V(OI_StringNameInput, 0x80001839u), V(OI_OwnerInfo, 0x80001842u),
    V(GDI_StringNameInput, 0x800001F5u), V(GDI_LockInput, 0x800001F6u),
    V(GDI_MsgPortInput, 0x800001F8u), V(GDI_InfoData, 0x800001FFu),
    V(GDI_VerifyAccess, 0x800001FEu), V(DC_ConsoleLineMaxQuery, 0x8000138Cu),
    V(OCD_ConsolePortInput, 0x8000025Au),
    // Protection bits: the owner bits deny, the group and other bits allow.
    V(FIBF_DELETE, 0x1), V(FIBF_EXECUTE, 0x2), V(FIBF_WRITE, 0x4), V(FIBF_READ, 0x8),
    V(FIBF_GRP_DELETE, 0x100), V(FIBF_GRP_EXECUTE, 0x200), V(FIBF_GRP_WRITE, 0x400),
    V(FIBF_GRP_READ, 0x800), V(FIBF_OTR_DELETE, 0x1000), V(FIBF_OTR_EXECUTE, 0x2000),
    V(FIBF_OTR_WRITE, 0x4000), V(FIBF_OTR_READ, 0x8000),
    // Process creation: the tags popen and spawn pass by number.
    V(NP_CloseError, 0x800003F1u), V(NP_StackSize, 0x800003F3u), V(NP_ExitCode, 0x80000400u),
    V(NP_Child, 0x80000403u), V(NP_NotifyTask, 0x80000405u), V(NP_EntryCode, 0x80000408u),
    V(NP_EntryData, 0x80000409u), V(GPID_PROCESS, 1), V(GPID_PARENT, 2),
    // The command search: the buffering attributes of a script's handle, and
    // the LoadSeg failures that send it to the script test.
    V(FHA_BufferMode, 0x80001773u), V(FHA_BufferSize, 0x80001771u),
    V(ERROR_OBJECT_NOT_FOUND, 205), V(ERROR_OBJECT_WRONG_TYPE, 212), V(ERROR_BAD_HUNK, 235),
    // exec: system objects, signals, tasks, memory, processor facts.
    V(ASOT_SEMAPHORE, 8), V(ASOT_MUTEX, 13), V(ASOMUTEX_Recursive, TAG_USER + 10),
    V(ASOSEM_Pri, TAG_USER + 12), V(NT_PROCESS, 13), V(TS_SUSPENDED, 8),
    V(SIGBREAKF_CTRL_C, 0x1000), V(SIGBREAKF_CTRL_D, 0x2000), V(SIGBREAKF_CTRL_E, 0x4000),
    V(SIGBREAKF_CTRL_F, 0x8000), V(SIGF_CHILD, 2), V(MEMF_TOTAL | MEMF_VIRTUAL, 0x80008),
    V(GCIT_ExecPageSize, TAG_USER + 16), V(GCIT_NumberOfCPUs, TAG_USER + 1),
    // timer.device, timezone, diskfont, intuition.
    V(UNIT_VBLANK, 1), V(TR_ADDREQUEST, 9), V(TR_SETSYSTIME, 11),
    V(TZA_UTCOffset, TAG_USER + 2), V(TZA_DaylightSaving, TAG_USER + 3),
    V(DFCS_NUMBER, 0x8B000000u), V(DFCS_NAME, 0x8B000003u),
    V(WA_Width, 0x80000066u), V(WA_Height, 0x80000067u),
    // bsdsocket's SocketBaseTagList.
    V(SBTM_SETVAL(SBTC_ERRNOLONGPTR), 0x80000031u), V(SBTM_SETVAL(SBTC_BREAKMASK), 0x80000003u),
    V(SBTM_SETVAL(SBTC_LOGTAGPTR), 0x80000017u), V(SBTM_SETVAL(SBTC_HERRNOLONGPTR), 0x80000033u),
    V(SBTM_SETVAL(SBTC_CAN_SHARE_LIBRARY_BASES), 0x80000067u),
    V(SBTM_SETVAL(SBTC_ERROR_HOOK), 0x80000089u),
    // IoErr codes the library maps or acts on.
    V(ERROR_NO_FREE_STORE, 103), V(ERROR_TASK_TABLE_FULL, 105), V(ERROR_BAD_TEMPLATE, 114),
    V(ERROR_BAD_NUMBER, 115), V(ERROR_REQUIRED_ARG_MISSING, 116), V(ERROR_KEY_NEEDS_ARG, 117),
    V(ERROR_TOO_MANY_ARGS, 118), V(ERROR_UNMATCHED_QUOTES, 119), V(ERROR_LINE_TOO_LONG, 120),
    V(ERROR_FILE_NOT_OBJECT, 121), V(ERROR_OBJECT_IN_USE, 202), V(ERROR_OBJECT_EXISTS, 203),
    V(ERROR_DIR_NOT_FOUND, 204), V(ERROR_OBJECT_NOT_FOUND, 205), V(ERROR_BAD_STREAM_NAME, 206),
    V(ERROR_OBJECT_TOO_LARGE, 207), V(ERROR_ACTION_NOT_KNOWN, 209),
    V(ERROR_INVALID_COMPONENT_NAME, 210), V(ERROR_INVALID_LOCK, 211),
    V(ERROR_OBJECT_WRONG_TYPE, 212), V(ERROR_DISK_NOT_VALIDATED, 213),
    V(ERROR_DISK_WRITE_PROTECTED, 214), V(ERROR_RENAME_ACROSS_DEVICES, 215),
    V(ERROR_DIRECTORY_NOT_EMPTY, 216), V(ERROR_TOO_MANY_LEVELS, 217),
    V(ERROR_DEVICE_NOT_MOUNTED, 218), V(ERROR_SEEK_ERROR, 219), V(ERROR_COMMENT_TOO_BIG, 220),
    V(ERROR_DISK_FULL, 221), V(ERROR_DELETE_PROTECTED, 222), V(ERROR_WRITE_PROTECTED, 223),
    V(ERROR_READ_PROTECTED, 224), V(ERROR_NOT_A_DOS_DISK, 225), V(ERROR_NO_DISK, 226),
    V(ERROR_NO_MORE_ENTRIES, 232), V(ERROR_IS_SOFT_LINK, 233), V(ERROR_BAD_HUNK, 235),
    V(ERROR_NOT_IMPLEMENTED, 236), V(ERROR_LOCK_COLLISION, 241), V(ERROR_BREAK, 304),
    V(ERROR_NOT_EXECUTABLE, 305),
};

#undef V

TEST(OsValues, EveryNumberTheLibraryPassesMeansThatHere)
{
    for (const Value &v : values)
        EXPECT_EQ(v.header, v.wanted) << v.name << " is 0x" << std::hex << v.header
                                      << ", the library passes 0x" << v.wanted;
}

// The tags one call takes must differ from each other; SystemTags takes the
// process-creation tags beside its own.
TEST(OsValues, TagsOfOneCallAreDistinct)
{
    const std::vector<std::pair<const char *, std::vector<uint32>>> families = {
        {"process creation and SystemTags",
         {NP_Seglist, NP_FreeSeglist, NP_Entry, NP_Input, NP_Output, NP_CloseInput,
          NP_CloseOutput, NP_Error, NP_CloseError, NP_CurrentDir, NP_StackSize, NP_Name,
          NP_Priority, NP_ProgramDir, NP_CopyVars, NP_Arguments, NP_StartupHook, NP_ExitCode,
          NP_ExitData, NP_Child, NP_NotifyTask, NP_EntryCode, NP_EntryData, SYS_Input,
          SYS_Output, SYS_Asynch, SYS_UserShell, SYS_Error}},
        {"examination and directory scans",
         {EX_StringNameInput, EX_FileHandleInput, EX_FileLockInput, EX_DataFields,
          EX_FilterHook}},
        {"SetOwnerInfoTags", {OI_StringNameInput, OI_OwnerInfo}},
        {"the disk-information query",
         {GDI_StringNameInput, GDI_LockInput, GDI_MsgPortInput, 0x800001FEu, GDI_InfoData}},
    };
    for (const auto &f : families) {
        std::set<uint32> seen;
        for (uint32 tag : f.second)
            EXPECT_TRUE(seen.insert(tag).second)
                << f.first << ": 0x" << std::hex << tag << " stands for two things";
    }
}

// What a process made with the library's raw tags is given: the stack size
// is a minimum of the host thread, never its name.
TEST_F(Platform, RawStackSizeTagIsNotTheName)
{
    struct Child {
        static int32 entry(APTR out)
        {
            const char *n = iexec()->FindTask(iexec(), nullptr)->node.name;
            std::snprintf(static_cast<char *>(out), 64, "%s", n ? n : "(none)");
            pthread_attr_t attr;
            std::size_t size = 0;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &size);
                pthread_attr_destroy(&attr);
            }
            return size >= 0x1FA000 * 8 ? 1 : 0;
        }
    };
    char name[64] = {};
    int32 rc = run_in_process([&]() -> int32 {
        Process *p = IDOS()->CreateNewProcTags(IDOS(), NP_Entry, &Child::entry, NP_EntryData,
                                               name, 0x800003F3u, 0x1FA000 * 8, NP_Child, TRUE,
                                               TAG_DONE);
        if (!p) return -1;
        return IDOS()->WaitForChildExit(IDOS(), IDOS()->GetPID(IDOS(), p, GPID_PROCESS));
    });
    EXPECT_EQ(rc, 1) << "the stack size tag did not reach the host thread";
    EXPECT_STREQ(name, "New Process");
}

} // namespace
} // namespace plat::test
