// dos.library: files, locks, names, processes, the shell, shell variables,
// patterns and errors. Version 52, interface "main" version 1.
#pragma once
#include "exec.h"

// Open modes.
#define MODE_OLDFILE 1005   // existing file, read and write
#define MODE_NEWFILE 1006   // create or truncate, exclusive
#define MODE_READWRITE 1004 // existing or new file, shared
// Lock modes.
#define SHARED_LOCK (-2)
#define ACCESS_READ (-2)
#define EXCLUSIVE_LOCK (-1)
#define ACCESS_WRITE (-1)

// The public head of a lock: a lock value points at this record. fl_Key
// identifies the locked object on its volume (the same for every lock on the
// same object, different between objects).
struct FileLock {
    BPTR fl_Link;
    int32 fl_Key;
    int32 fl_Access; // SHARED_LOCK or EXCLUSIVE_LOCK
    APTR fl_Port;
    BPTR fl_Volume;
};
// Seek modes.
#define OFFSET_BEGINNING (-1)
#define OFFSET_CURRENT 0
#define OFFSET_END 1

// Protection bits. The low four (delete, execute, write, read) deny when set;
// the group and other bits allow when set.
#define FIBF_DELETE 0x01u
#define FIBF_EXECUTE 0x02u
#define FIBF_WRITE 0x04u
#define FIBF_READ 0x08u
#define FIBF_ARCHIVE 0x10u
#define FIBF_PURE 0x20u
#define FIBF_SCRIPT 0x40u
#define FIBF_GRP_DELETE 0x100u
#define FIBF_GRP_EXECUTE 0x200u
#define FIBF_GRP_WRITE 0x400u
#define FIBF_GRP_READ 0x800u
#define FIBF_OTR_DELETE 0x1000u
#define FIBF_OTR_EXECUTE 0x2000u
#define FIBF_OTR_WRITE 0x4000u
#define FIBF_OTR_READ 0x8000u

// Secondary error codes (IoErr).
#define ERROR_NO_FREE_STORE 103
#define ERROR_TASK_TABLE_FULL 105
#define ERROR_BAD_TEMPLATE 114
#define ERROR_BAD_NUMBER 115
#define ERROR_REQUIRED_ARG_MISSING 116
#define ERROR_KEY_NEEDS_ARG 117
#define ERROR_TOO_MANY_ARGS 118
#define ERROR_UNMATCHED_QUOTES 119
#define ERROR_LINE_TOO_LONG 120
#define ERROR_FILE_NOT_OBJECT 121
#define ERROR_INVALID_RESIDENT_LIBRARY 122
#define ERROR_NO_DEFAULT_DIR 201
#define ERROR_OBJECT_IN_USE 202
#define ERROR_OBJECT_EXISTS 203
#define ERROR_DIR_NOT_FOUND 204
#define ERROR_OBJECT_NOT_FOUND 205
#define ERROR_BAD_STREAM_NAME 206
#define ERROR_OBJECT_TOO_LARGE 207
#define ERROR_ACTION_NOT_KNOWN 209
#define ERROR_INVALID_COMPONENT_NAME 210
#define ERROR_INVALID_LOCK 211
#define ERROR_OBJECT_WRONG_TYPE 212
#define ERROR_DISK_NOT_VALIDATED 213
#define ERROR_DISK_WRITE_PROTECTED 214
#define ERROR_RENAME_ACROSS_DEVICES 215
#define ERROR_DIRECTORY_NOT_EMPTY 216
#define ERROR_TOO_MANY_LEVELS 217
#define ERROR_DEVICE_NOT_MOUNTED 218
#define ERROR_SEEK_ERROR 219
#define ERROR_COMMENT_TOO_BIG 220
#define ERROR_DISK_FULL 221
#define ERROR_DELETE_PROTECTED 222
#define ERROR_WRITE_PROTECTED 223
#define ERROR_READ_PROTECTED 224
#define ERROR_NOT_A_DOS_DISK 225
#define ERROR_NO_DISK 226
#define ERROR_NO_MORE_ENTRIES 232
#define ERROR_IS_SOFT_LINK 233
#define ERROR_OBJECT_LINKED 234
#define ERROR_BAD_HUNK 235
#define ERROR_NOT_IMPLEMENTED 236
#define ERROR_RECORD_NOT_LOCKED 240
#define ERROR_LOCK_COLLISION 241
#define ERROR_LOCK_TIMEOUT 242
#define ERROR_UNLOCK_ERROR 243
#define ERROR_BUFFER_OVERFLOW 303
#define ERROR_BREAK 304
#define ERROR_NOT_EXECUTABLE 305

// Return codes of commands.
#define RETURN_OK 0
#define RETURN_WARN 5
#define RETURN_ERROR 10
#define RETURN_FAIL 20

// ---------------------------------------------------------------------------
// Examination of objects: ExamineObjectTags returns an ExamineData record
// that FreeDosObject(DOS_EXAMINEDATA, ...) releases.
#define EX_StringNameInput 0x80001965u // examine by name
#define EX_FileHandleInput 0x80001966u // examine an open file
#define EX_FileLockInput 0x80001967u   // examine a lock; ObtainDirContextTags: the directory
#define EX_DataFields 0x8000196Eu      // ObtainDirContextTags: the fields wanted (EXF_*)
#define EX_FilterHook 0x80001971u      // ObtainDirContextTags: 0, every entry (no other value)
// The fields of ExamineData that a directory scan fills (EX_DataFields; the
// default is EXF_ALL). A scan asked for no more than the name, the type and
// the object id takes them from the host's listing of the directory and
// leaves the other fields unknown (file_size -1, the rest 0 or "").
#define EXF_TYPE 0x0001u
#define EXF_SIZE 0x0002u
#define EXF_DATE 0x0004u
#define EXF_REFCOUNT 0x0008u
#define EXF_OBJECTID 0x0010u
#define EXF_NAME 0x0020u
#define EXF_COMMENT 0x0040u
#define EXF_LINK 0x0080u
#define EXF_PROTECTION 0x0100u
#define EXF_OWNER 0x0200u
#define EXF_ALL 0x1FFFFu

// SetOwnerInfoTags
#define OI_StringNameInput 0x80001839u // the object by name
#define OI_OwnerInfo 0x80001842u       // (uid << 16) | gid, each at most 0xFFFF

// ExamineData.type
#define FSO_TYPE_MASK 0xFFu
#define FSO_TYPE_SOFTLINK 0
#define FSO_TYPE_FILE 1
#define FSO_TYPE_DIRECTORY 2
#define FSO_TYPE_PIPE 3
#define FSO_TYPE_SOCKET 4
#define FSO_TYPE_VOLUME 5 // a volume in a root listing
// Above the type: the object was reached through a soft link (the record
// describes the link's target).
#define FSO_TYPE_LINKED 0x100u

struct ExamineData {
    MinNode node;
    uint32 struct_size;
    uint32 type;         // FSO_TYPE_*
    int64 file_size;     // -1 when unknown, 0 for directories
    DateStamp date;
    uint32 ref_count;
    uint64 object_id;    // unique per object on its volume
    char *name;          // file part
    uint32 name_size;
    char *comment;
    char *link;          // target of a link, else ""
    uint32 protection;   // FIBF_*
    uint32 owner_uid;
    uint32 owner_gid;
    uint32 reserved[4];
};

// ---------------------------------------------------------------------------
// DOS objects (AllocDosObjectTags / FreeDosObject).
#define DOS_FILEHANDLE 0
#define DOS_EXALLCONTROL 1
#define DOS_FIB 2
#define DOS_STDPKT 3
#define DOS_CLI 4
#define DOS_RDARGS 5
#define DOS_ANCHORPATH 6
#define DOS_INFODATA 7
#define DOS_EXAMINEDATA 11

#define ADO_Strlen (TAG_USER + 2006) // ANCHORPATH: size of the full-name buffer
#define ADO_Mask (TAG_USER + 2008)   // ANCHORPATH: signals that break a match

// Anchor of a pattern match (MatchFirst/MatchNext/MatchEnd). The platform
// keeps its scan state behind match_state; the caller reads full_name and,
// after a match, info.
struct AnchorPath {
    APTR match_state;       // the platform's own
    uint32 break_bits;      // signals that stop the match (ERROR_BREAK)
    uint32 found_break;     // the break signals that were seen
    uint32 flags;
    uint32 strlen;          // size of full_name
    ExamineData *info;      // the current match
    char full_name[4];      // strlen bytes: the full name of the match
};

// ---------------------------------------------------------------------------
// Shell variables.
#define GVF_GLOBAL_ONLY 0x100u
#define GVF_LOCAL_ONLY 0x200u
#define GVF_BINARY_VAR 0x400u
#define GVF_DONT_NULL_TERM 0x800u
#define GVF_SAVE_VAR 0x1000u
#define GVF_SCAN_TOPLEVEL 0x4000u // ScanVars: accepted; sub-directory variables are still reported
#define LV_VAR 0
#define LV_ALIAS 1

// A local shell variable.
struct LocalVar {
    Node node;      // name; type LV_VAR or LV_ALIAS
    uint16 flags;
    uint16 pad;
    char *value;
    uint32 len;
};

// The message ScanVars hands its hook for each variable.
struct ScanVarsMsg {
    uint32 struct_size;
    uint32 flags;
    const char *dir_name; // "ENV:" for globals (sub-directories longer), "" for locals
    const char *name;
    const char *value;
    uint32 value_length;
};

// ---------------------------------------------------------------------------
// Process creation, segment lists and programs.
// The values fixed by the programs that start processes are 0x800003F1
// (NP_CloseError), 0x800003F3 (NP_StackSize), 0x80000400 (NP_ExitCode),
// 0x80000403 (NP_Child), 0x80000405 (NP_NotifyTask), 0x80000408
// (NP_EntryCode) and 0x80000409 (NP_EntryData); the rest are this
// platform's own and stay clear of them.
#define NP_Seglist (TAG_USER + 1001)    // a program to run
#define NP_FreeSeglist (TAG_USER + 1002)
#define NP_Entry (TAG_USER + 1003)      // int32 (*)(APTR entry_data) on the new process; the exit code
#define NP_Input (TAG_USER + 1004)
#define NP_Output (TAG_USER + 1005)
#define NP_CloseInput (TAG_USER + 1006)
#define NP_CloseOutput (TAG_USER + 1007)
#define NP_Error (TAG_USER + 1008)
#define NP_CloseError (TAG_USER + 1009) // 0x800003F1
#define NP_CurrentDir (TAG_USER + 1010)
#define NP_StackSize (TAG_USER + 1011)  // 0x800003F3: bytes of stack (a minimum here)
#define NP_Name (TAG_USER + 1012)
#define NP_Priority (TAG_USER + 1013)
#define NP_ProgramDir (TAG_USER + 1014)
#define NP_CopyVars (TAG_USER + 1015)   // copy the caller's local variables (default TRUE)
#define NP_Arguments (TAG_USER + 1016)
#define NP_StartupHook (TAG_USER + 1017) // hook (hook, new process, NULL) run on it before its entry
#define NP_ExitCode (TAG_USER + 1024)   // 0x80000400: void (*)(int32 rc, int32 data) on the new process at its end
#define NP_ExitData (TAG_USER + 1025)
#define NP_Child (TAG_USER + 1027)      // 0x80000403: record as a child of the caller
#define NP_NotifyTask (TAG_USER + 1029) // 0x80000405: a task signalled with SIGF_CHILD at the end
#define NP_EntryCode (TAG_USER + 1032)  // 0x80000408: void (*)(int32 entry_data) on the new process before its entry
#define NP_EntryData (TAG_USER + 1033)  // 0x80000409: the word passed to NP_Entry and NP_EntryCode

// SystemTags
#define SYS_Input (TAG_USER + 1101)
#define SYS_Output (TAG_USER + 1102)
#define SYS_Asynch (TAG_USER + 1103)
#define SYS_UserShell (TAG_USER + 1104)
#define SYS_Error (TAG_USER + 1105)

// GetPID
#define GPID_PROCESS 1
#define GPID_PARENT 2

// GetProcSegList flags
#define GPSLF_CLI 0x04u
#define GPSLF_SEG 0x10u

// GetSegListInfoTags
#define GSLI_ElfHandle (TAG_USER + 4004) // APTR *: the program's ELF handle

// ---------------------------------------------------------------------------
// The dos interface.
struct DevProc;
struct ResidentSegment;
struct DosList;
struct InfoData;

// What ObtainConsoleDataTags tells of a console: its window (NULL when it
// has none) and its mode word (0 cooked, 1 raw), which SetMode takes back.
struct ConsoleData {
    APTR window;   // struct Window (intuition.h)
    uint32 mode;
    uint32 reserved[2];
};

struct DosIFace {
    InterfaceData data;
    uint32 (*Obtain)(DosIFace *self);
    uint32 (*Release)(DosIFace *self);
    void (*Expunge)(DosIFace *self);
    Interface *(*Clone)(DosIFace *self);

    // Files.
    BPTR (*Open)(DosIFace *self, const char *name, int32 mode);
    BOOL (*Close)(DosIFace *self, BPTR file);
    int32 (*Read)(DosIFace *self, BPTR file, APTR buffer, int32 length);
    int32 (*Write)(DosIFace *self, BPTR file, const void *buffer, int32 length);
    int32 (*FPuts)(DosIFace *self, BPTR file, const char *text);
    int32 (*FPrintf)(DosIFace *self, BPTR file, const char *format, ...);
    int32 (*VFPrintf)(DosIFace *self, BPTR file, const char *format, const APTR args);
    int32 (*Printf)(DosIFace *self, const char *format, ...);
    int32 (*PutStr)(DosIFace *self, const char *text);
    int32 (*FFlush)(DosIFace *self, BPTR file);
    int64 (*ChangeFilePosition)(DosIFace *self, BPTR file, int64 position, int32 mode); // 0 fail
    int64 (*GetFilePosition)(DosIFace *self, BPTR file); // -1 on failure
    int64 (*GetFileSize)(DosIFace *self, BPTR file);     // -1 on failure
    BOOL (*ChangeFileSize)(DosIFace *self, BPTR file, int64 size, int32 mode);
    BOOL (*IsInteractive)(DosIFace *self, BPTR file);
    BOOL (*SetMode)(DosIFace *self, BPTR file, int32 mode); // 0 cooked, 1 raw
    BOOL (*WaitForChar)(DosIFace *self, BPTR file, int32 microseconds);
    BPTR (*DupFileHandle)(DosIFace *self, BPTR file);
    BPTR (*DupLockFromFH)(DosIFace *self, BPTR file);
    BPTR (*ParentOfFH)(DosIFace *self, BPTR file);
    BPTR (*OpenFromLock)(DosIFace *self, BPTR lock);

    // Standard handles of the calling process.
    BPTR (*Input)(DosIFace *self);
    BPTR (*Output)(DosIFace *self);
    BPTR (*ErrorOutput)(DosIFace *self);
    BPTR (*SelectInput)(DosIFace *self, BPTR file);  // returns the previous one
    BPTR (*SelectOutput)(DosIFace *self, BPTR file);
    BPTR (*SelectErrorOutput)(DosIFace *self, BPTR file);

    // Locks and objects.
    BPTR (*Lock)(DosIFace *self, const char *name, int32 mode);
    void (*UnLock)(DosIFace *self, BPTR lock);
    BPTR (*DupLock)(DosIFace *self, BPTR lock);
    BPTR (*ParentDir)(DosIFace *self, BPTR lock);
    BOOL (*SameLock)(DosIFace *self, BPTR a, BPTR b); // LOCK_SAME 0, else non-zero
    BOOL (*NameFromLock)(DosIFace *self, BPTR lock, char *buffer, int32 length);
    BOOL (*NameFromFH)(DosIFace *self, BPTR file, char *buffer, int32 length);
    BPTR (*CurrentDir)(DosIFace *self, BPTR lock);   // returns the previous one
    BPTR (*GetCurrentDir)(DosIFace *self);           // the lock, still owned by the process
    ExamineData *(*ExamineObjectTags)(DosIFace *self, ...);
    BPTR (*CreateDir)(DosIFace *self, const char *name);
    BOOL (*Delete)(DosIFace *self, const char *name);
    BOOL (*Rename)(DosIFace *self, const char *old_name, const char *new_name);
    BOOL (*SetProtection)(DosIFace *self, const char *name, uint32 protection);
    BOOL (*SetDate)(DosIFace *self, const char *name, const DateStamp *date);
    BOOL (*SetComment)(DosIFace *self, const char *name, const char *comment);
    BOOL (*SetOwnerInfoTags)(DosIFace *self, ...);
    BOOL (*MakeLink)(DosIFace *self, const char *name, APTR dest, int32 soft);
    int32 (*ReadLink)(DosIFace *self, const char *name, char *buffer, uint32 size); // length or -1

    // Directory scans: a context over a lock or name; ExamineDir returns the
    // next entry or NULL (IoErr ERROR_NO_MORE_ENTRIES at the end).
    APTR (*ObtainDirContextTags)(DosIFace *self, ...);
    ExamineData *(*ExamineDir)(DosIFace *self, APTR context);
    void (*ReleaseDirContext)(DosIFace *self, APTR context);

    // Names.
    char *(*FilePart)(DosIFace *self, const char *path);
    char *(*PathPart)(DosIFace *self, const char *path);
    BOOL (*AddPart)(DosIFace *self, char *dir, const char *file, uint32 size);
    BOOL (*AssignLock)(DosIFace *self, const char *name, BPTR lock);
    BOOL (*AssignPath)(DosIFace *self, const char *name, const char *path);
    BOOL (*AssignAdd)(DosIFace *self, const char *name, BPTR lock);

    // DOS objects.
    APTR (*AllocDosObjectTags)(DosIFace *self, uint32 type, ...);
    void (*FreeDosObject)(DosIFace *self, uint32 type, APTR object);

    // Errors.
    int32 (*IoErr)(DosIFace *self);
    int32 (*SetIoErr)(DosIFace *self, int32 code); // returns the previous one
    int32 (*Fault)(DosIFace *self, int32 code, const char *header, char *buffer, int32 length);
    BOOL (*PrintFault)(DosIFace *self, int32 code, const char *header);

    // Breaks and time.
    uint32 (*CheckSignal)(DosIFace *self, uint32 mask); // arrived signals of mask, cleared
    void (*Delay)(DosIFace *self, uint32 ticks);
    DateStamp *(*DateStampNow)(DosIFace *self, DateStamp *date);

    // Shell variables.
    int32 (*GetVar)(DosIFace *self, const char *name, char *buffer, int32 size, uint32 flags);
    BOOL (*SetVar)(DosIFace *self, const char *name, const char *buffer, int32 size,
                   uint32 flags);
    BOOL (*DeleteVar)(DosIFace *self, const char *name, uint32 flags);
    LocalVar *(*FindVar)(DosIFace *self, const char *name, uint32 type);
    int32 (*ScanVars)(DosIFace *self, Hook *hook, uint32 flags, APTR user_data);

    // Patterns.
    int32 (*ParsePattern)(DosIFace *self, const char *pattern, char *buffer, int32 size);
    int32 (*ParsePatternNoCase)(DosIFace *self, const char *pattern, char *buffer, int32 size);
    BOOL (*MatchPattern)(DosIFace *self, const char *parsed, const char *name);
    BOOL (*MatchPatternNoCase)(DosIFace *self, const char *parsed, const char *name);
    int32 (*MatchFirst)(DosIFace *self, const char *pattern, AnchorPath *anchor);
    int32 (*MatchNext)(DosIFace *self, AnchorPath *anchor);
    void (*MatchEnd)(DosIFace *self, AnchorPath *anchor);

    // Processes and programs.
    uint32 (*GetPID)(DosIFace *self, Process *process, int32 which); // GPID_*
    Process *(*CreateNewProcTags)(DosIFace *self, ...);
    int32 (*SystemTags)(DosIFace *self, const char *command, ...);
    int32 (*RunCommand)(DosIFace *self, BPTR seglist, uint32 stack_size, const char *args,
                        int32 args_length);
    BPTR (*LoadSeg)(DosIFace *self, const char *name);
    void (*UnLoadSeg)(DosIFace *self, BPTR seglist);
    BPTR (*GetProcSegList)(DosIFace *self, Process *process, uint32 flags);
    int32 (*GetSegListInfoTags)(DosIFace *self, BPTR seglist, ...); // number of tags answered
    char *(*GetArgStr)(DosIFace *self);
    BOOL (*GetProgramName)(DosIFace *self, char *buffer, int32 length);
    BPTR (*GetProgramDir)(DosIFace *self);
    APTR (*SetProcWindow)(DosIFace *self, APTR window); // returns the previous one
    // Calls hook(hook, (APTR)key, process) for each process under the scan
    // lock until the hook returns non-zero; returns that process or NULL.
    Process *(*ProcessScan)(DosIFace *self, Hook *hook, APTR key, uint32 flags);
    // Whether the child process with this id has ended; its code in *rc.
    BOOL (*CheckForChildExit)(DosIFace *self, uint32 pid, int32 *rc);
    int32 (*WaitForChildExit)(DosIFace *self, uint32 pid);

    // Blocking mode of a handle's reads and writes (SBM_*); the previous
    // mode, or 0 with IoErr set.
    int32 (*SetBlockingMode)(DosIFace *self, BPTR file, int32 mode);
    // The message port of the handler that serves a file handle or a lock:
    // what the handle's and the lock's own structures carry. NULL for a
    // "NIL:" handle and for anything that is no handle or lock.
    MsgPort *(*GetFileHandler)(DosIFace *self, BPTR file);
    MsgPort *(*GetLockHandler)(DosIFace *self, BPTR lock);

    // Handler modes, devices and packets.
    // Changes the access mode of a handle (CHANGE_FH) or lock (CHANGE_LOCK):
    // SHARED_LOCK lets others open the object, EXCLUSIVE_LOCK keeps them away.
    BOOL (*ChangeMode)(DosIFace *self, int32 type, BPTR object, int32 mode);
    // Whether the device part of a name (up to its ':', or the current
    // directory's for "") is served by a file system.
    BOOL (*IsFileSystem)(DosIFace *self, const char *name);
    // The handler, lock and flags of a name's device; with `previous`, the
    // next directory of a multi-directory assign. FreeDeviceProc leaves IoErr.
    DevProc *(*GetDeviceProc)(DosIFace *self, const char *name, DevProc *previous);
    void (*FreeDeviceProc)(DosIFace *self, DevProc *dp);
    // A packet to a handler: ACTION_LOCATE_OBJECT (lock, BSTR name, mode:
    // a lock, or 0 with ERROR_IS_SOFT_LINK at a soft link), ACTION_DISK_INFO
    // (InfoData *), ACTION_FLUSH, ACTION_IS_FILESYSTEM. The packet's result;
    // IoErr holds its second result.
    int32 (*DoPkt)(DosIFace *self, MsgPort *port, int32 action, int32 arg1, int32 arg2,
                   int32 arg3, int32 arg4, int32 arg5);
    // Reports an error to the user; nonzero: do not retry (there is no user).
    BOOL (*ErrorReport)(DosIFace *self, int32 code, int32 type, uint32 arg, MsgPort *device);
    // The volume name of a lock's object, with its ':' (mode 0).
    BOOL (*DevNameFromLock)(DosIFace *self, BPTR lock, char *buffer, int32 length, int32 mode);
    // The text of the soft link `name` (taken from `lock`'s directory) on
    // `port`'s handler: its length, or -1 with IoErr.
    int32 (*ReadSoftLink)(DosIFace *self, MsgPort *port, BPTR lock, const char *name,
                          char *buffer, uint32 size);

    // The DOS list of devices, volumes and assigns (LDF_*). LockDosList
    // returns a handle to pass to NextDosEntry (NULL on failure); the
    // entries stay valid until UnLockDosList.
    DosList *(*LockDosList)(DosIFace *self, uint32 flags);
    void (*UnLockDosList)(DosIFace *self, uint32 flags);
    DosList *(*NextDosEntry)(DosIFace *self, DosList *entry, uint32 flags);
    // What the file system tells about the volume of a lock (0: the
    // current directory).
    BOOL (*Info)(DosIFace *self, BPTR lock, InfoData *info);
    // Volume information by tags (GDI_*): one input (a name, a lock or a
    // handler port) and GDI_InfoData. The number of tags used, 0 with IoErr.
    int32 (*GetDiskInfoTags)(DosIFace *self, ...);
    // Settings of dos (DC_*, each with a uint32 * destination); the number
    // of tags answered.
    int32 (*DosControlTags)(DosIFace *self, ...);
    // The next byte of a file, or -1 at its end or on an error (IoErr 0 at
    // the end).
    int32 (*FGetC)(DosIFace *self, BPTR file);
    // Sets an attribute of a handle: FHA_* below. Unknown attributes fail
    // with ERROR_NOT_IMPLEMENTED.
    BOOL (*SetFileHandleAttr)(DosIFace *self, BPTR file, uint32 attribute, uint32 value);
    // The resident list: AddSegment enters a loaded program under a name
    // (type 0: a user command with use count 0; CMD_SYSTEM, CMD_INTERNAL or
    // CMD_DISABLED: a system entry with that count) and keeps the segment
    // list. FindSegment gives the entry of a name (without regard to case)
    // after `start` (NULL: from the first) in the user list, or with
    // `system` in the system list; NULL when there is none. The caller
    // changes use counts under Forbid.
    BOOL (*AddSegment)(DosIFace *self, const char *name, BPTR seglist, int32 type);
    ResidentSegment *(*FindSegment)(DosIFace *self, const char *name,
                                    const ResidentSegment *start, BOOL system);

    // Consoles.
    // The console handler's port of the calling process (the handler of its
    // standard input, or of its output when the input is no console), NULL
    // when it has none.
    MsgPort *(*GetConsolePort)(DosIFace *self);
    // The data of the process's console named by OCD_ConsolePortInput, or
    // NULL (IoErr) when the port is no console's; ReleaseConsoleData frees it.
    ConsoleData *(*ObtainConsoleDataTags)(DosIFace *self, ...);
    void (*ReleaseConsoleData)(DosIFace *self, ConsoleData *data);
    // The console task of the calling process: the handler port that
    // "CONSOLE:" and "*" open on (NULL: none; such an open then gives a
    // handle that takes and gives nothing). SetConsoleTask returns the
    // previous one.
    MsgPort *(*SetConsoleTask)(DosIFace *self, MsgPort *port);
    MsgPort *(*GetConsoleTask)(DosIFace *self);
};

// An entry of the resident list.
struct ResidentSegment {
    ResidentSegment *next;
    int32 use_count; // >= 0: users; CMD_* for system entries
    BPTR seglist;
    char name[64];
};
#define CMD_SYSTEM (-1)
#define CMD_INTERNAL (-2)
#define CMD_DISABLED (-999)

// SetFileHandleAttr: the buffering of a handle. Handles are not buffered
// here, so both are accepted and have no effect.
#define FHA_BufferMode 0x80001773u // 0: no buffering of its own
#define FHA_BufferSize 0x80001771u // bytes of buffer

// LockDosList / NextDosEntry flags besides LDF_READ, LDF_DEVICES and
// LDF_VOLUMES (below).
#define LDF_WRITE 0x2u
#define LDF_ASSIGNS 0x10u

// DosList.type
#define DLT_DEVICE 0
#define DLT_DIRECTORY 1
#define DLT_VOLUME 2

// An entry of the DOS list.
struct DosList {
    DosList *next;
    int32 type;      // DLT_*
    MsgPort *task;   // the handler; 0 for a device without one ("NIL")
    BPTR lock;       // assigns: the directory
    BPTR name;       // BCPL string: a length byte, then the characters (no ':')
};

// GetDiskInfoTags: one of GDI_StringNameInput (a name on the volume),
// GDI_LockInput (a lock on it) or GDI_MsgPortInput (its handler), and
// GDI_InfoData (below).
#define GDI_VerifyAccess 0x800001FEu // accepted; the handler is always asked

// DosControlTags
#define DC_ConsoleLineMaxQuery 0x8000138Cu // uint32 *: the longest console input line

// ChangeMode
#define CHANGE_LOCK 0
#define CHANGE_FH 1

// SameLock
#define LOCK_SAME 0
#define LOCK_SAME_VOLUME 1
#define LOCK_DIFFERENT (-1)

// Packet actions.
#define ACTION_LOCATE_OBJECT 8
#define ACTION_DISK_INFO 25
#define ACTION_FLUSH 27
#define ACTION_IS_FILESYSTEM 1027
#define DOSTRUE (-1)
#define DOSFALSE 0

// ErrorReport
#define REPORT_LOCK 2

// DevProc.flags
#define DVPF_ASSIGN 2

// InfoData.disk_state
#define ID_WRITE_PROTECTED 80
#define ID_VALIDATING 81
#define ID_VALIDATED 82

// The device process of a name (GetDeviceProc).
struct DevProc {
    MsgPort *port;    // the handler
    BPTR lock;        // the directory names are taken from (0: the root)
    uint32 flags;     // DVPF_*
    APTR dev_node;    // the platform's own
};

// What a file system tells about its volume (ACTION_DISK_INFO).
struct InfoData {
    int32 num_soft_errors;
    int32 unit_number;
    int32 disk_state;     // ID_*
    int32 num_blocks;
    int32 num_blocks_used;
    int32 bytes_per_block;
    uint32 disk_type;     // four characters, "DOS\0" and the like
    BPTR volume_node;
    int32 in_use;
};

// SetBlockingMode
#define SBM_BLOCKING 1
#define SBM_NON_BLOCKING 2

// ---------------------------------------------------------------------------
// Numbers the library passes to calls that are not built yet, fixed here so
// that the calls are built with them.

// LockDosList / NextDosEntry
#define LDF_READ 1u
#define LDF_DEVICES 4u
#define LDF_VOLUMES 8u

// The disk-information query by tags: the object by path, lock or handler
// port, and the InfoData to fill; 0x800001FE is passed as 1.
#define GDI_StringNameInput 0x800001F5u
#define GDI_LockInput 0x800001F6u
#define GDI_MsgPortInput 0x800001F8u
#define GDI_InfoData 0x800001FFu

// ObtainConsoleDataTags: the console's handler port.
#define OCD_ConsolePortInput 0x8000025Au

