// exec: the kernel of the operating system. Memory, lists, tasks and signals,
// semaphores and mutexes, message ports, libraries, devices, resources and
// interfaces.
#pragma once
#include "types.h"

struct Library;
struct Interface;
struct ExecIFace;
struct Task;
struct MsgPort;
struct IORequest;

// ---------------------------------------------------------------------------
// Interfaces. Every interface starts with this 64-byte header; its methods
// follow at byte 64, each a code pointer taking the interface first. Methods
// 0 to 3 are Obtain, Release, Expunge and Clone.
struct InterfaceData {
    Node node;          // type NT_INTERFACE, name = interface name
    Library *lib_base;  // the library the interface belongs to
    uint32 ref_count;   // changed by Obtain/Release
    uint32 version;     // interface version
    uint32 flags;       // IFLF_*
    uint32 method_count;
    APTR environment;   // free for the library's own use
    uint32 reserved[6];
};
static_assert(sizeof(InterfaceData) == 64, "interface header is 64 bytes");

#define IFLF_NONE 0u
#define IFLF_PROTECTED 1u // vector not writable (never set by this platform)

struct Interface {
    InterfaceData data;
    uint32 (*Obtain)(Interface *self);
    uint32 (*Release)(Interface *self);
    void (*Expunge)(Interface *self);
    Interface *(*Clone)(Interface *self);
};

// Byte offset of method n (counted from Obtain) in any interface.
#define INTERFACE_METHOD_OFFSET(n) (64u + 4u * (uint32)(n))

// Interface description tags (creation of a library's interfaces).
#define MIT_Name (TAG_USER + 9)        // interface name
#define MIT_VectorTable (TAG_USER + 1) // code pointers, ended by (APTR)-1
#define MIT_Version (TAG_USER + 6)
#define MIT_Flags (TAG_USER + 4)
#define MIT_DataSize (TAG_USER + 2)    // extra bytes before the vector (unused)

// ---------------------------------------------------------------------------
// Libraries. A library node is this header followed by the library's own
// data (the creation tag CLT_DataSize).
struct Library {
    Node node;      // type NT_LIBRARY / NT_DEVICE / NT_RESOURCE
    uint8 flags;    // LIBF_*
    uint8 abi;
    uint16 neg_size;
    uint16 pos_size;
    uint16 version;
    uint16 revision;
    uint16 pad;
    const char *id_string;
    uint32 sum;
    uint16 open_count;
    uint16 pad2;
    APTR platform_private; // the platform's bookkeeping (interfaces, file)
};

#define LIBF_SUMMING 1u
#define LIBF_CHANGED 2u
#define LIBF_SUMUSED 4u
#define LIBF_DELEXP 8u

// Resident tag: found by the loader in a library file.
#define RTC_MATCHWORD 0x4AFCu
#define RTF_AUTOINIT 0x80u
#define RTF_NATIVE 0x20u
struct Resident {
    uint16 match_word;         // RTC_MATCHWORD
    uint16 pad;
    const Resident *match_tag; // points to this record
    APTR end_skip;
    uint8 flags;               // RTF_*
    uint8 version;
    uint8 type;                // NT_LIBRARY
    int8 pri;
    const char *name;
    const char *id_string;
    APTR init;                 // with RTF_AUTOINIT: the creation tag list
};

// Creation tags of an auto-initialising library.
#define CLT_DataSize (TAG_USER + 10)   // bytes after the library header
#define CLT_Interfaces (TAG_USER + 9)  // NULL-ended list of interface tag lists
#define CLT_InitFunc (TAG_USER + 3)    // Library *(*)(Library *, BPTR seglist, ExecIFace *)
#define CLT_Vector68K (TAG_USER + 1)   // not supported

// The name under which the loader finds the resident tag of a library file.
#define RESIDENT_SYMBOL "__resident"

// Library manager methods (the "__library" interface): Open at method 4,
// Close at 5, Expunge at 6 (methods 2 and 3 unused).
struct LibraryManagerInterface {
    InterfaceData data;
    uint32 (*Obtain)(LibraryManagerInterface *self);
    uint32 (*Release)(LibraryManagerInterface *self);
    void (*Expunge_unused)(LibraryManagerInterface *self);
    APTR (*Clone_unused)(LibraryManagerInterface *self);
    Library *(*Open)(LibraryManagerInterface *self, uint32 version);
    BPTR (*Close)(LibraryManagerInterface *self);
    BPTR (*LibExpunge)(LibraryManagerInterface *self);
    APTR (*GetInterface_unused)(LibraryManagerInterface *self);
};

// ---------------------------------------------------------------------------
// Memory.
#define MEMF_ANY 0u
#define MEMF_PUBLIC 1u
#define MEMF_CLEAR 0x10000u
#define MEMF_PRIVATE 0x800u
#define MEMF_SHARED 0x1000u
#define MEMF_VIRTUAL 0x8u     // AvailMem: the same as any memory here
#define MEMF_TOTAL 0x80000u   // AvailMem: the total instead of what is free

#define AVT_Type (TAG_USER + 1)           // MEMF_SHARED, MEMF_PRIVATE
#define AVT_ClearWithValue (TAG_USER + 2) // fill the block with this byte
#define AVT_Lock (TAG_USER + 3)           // lock the block in memory (accepted)
#define AVT_Alignment (TAG_USER + 4)      // power of two
#define AVT_Contiguous (TAG_USER + 5)     // accepted, no meaning here

// Alerts. A recoverable alert is reported and returns; a dead-end alert
// ends the system (the simulation: the kelto-run process).
#define AT_DeadEnd 0x80000000u
#define AG_NoMemory 0x00010000u
#define AO_ExecLib 0x00008001u

// ---------------------------------------------------------------------------
// Tasks and processes. Each task is one host thread.
struct Task {
    Node node;       // type NT_TASK or NT_PROCESS; pri is the priority
    uint8 flags;
    uint8 state;     // TS_*
    int8 idnest;
    int8 tdnest;     // Forbid nesting of this task
    uint32 sig_alloc;
    uint32 sig_wait;
    uint32 sig_recvd;
    uint32 sig_except;
    APTR user_data;  // free for the task's own use
    APTR platform_private;
    APTR sp_lower;   // the lowest address of the task's stack
    APTR sp_upper;   // the address just above it
};

// Task.state
#define TS_INVALID 0
#define TS_RUN 2       // running or ready to run
#define TS_WAIT 4      // in Wait (or another exec wait)
#define TS_REMOVED 6   // ended
#define TS_SUSPENDED 8 // SuspendTask until RestartTask

// The process record extends the task. Only the fields below belong to the
// interface; the rest of the process is the platform's.
struct Process {
    Task task;
    MsgPort *msg_port;         // the process's own message port
    APTR library_context;      // one word for the C library's per-process record
    APTR window_ptr;           // requester window, see SetProcWindow
    uint32 reserved[5];
    BPTR current_dir;          // the current directory's lock (0: SYS:), read-only to others
};

// CreateTaskTags: the word passed to the entry, void (*)(APTR argument).
#define CTT_Argument (TAG_USER + 1)

#define SIGB_ABORT 0
#define SIGB_CHILD 1
#define SIGB_SINGLE 4 // waits for a lock: the C library's stream lock sleeps on it
#define SIGB_INTUITION 5
#define SIGB_DOS 8
#define SIGBREAKB_CTRL_C 12
#define SIGBREAKB_CTRL_D 13
#define SIGBREAKB_CTRL_E 14
#define SIGBREAKB_CTRL_F 15
#define SIGBREAKF_CTRL_C (1u << 12)
#define SIGBREAKF_CTRL_D (1u << 13)
#define SIGBREAKF_CTRL_E (1u << 14)
#define SIGBREAKF_CTRL_F (1u << 15)
#define SIGF_ABORT (1u << 0)
#define SIGF_CHILD (1u << 1) // a child process (NP_Child, NP_NotifyTask) has ended
#define SIGF_SINGLE (1u << 4)
#define SIGF_DOS (1u << 8)

// ---------------------------------------------------------------------------
// Messages and ports.
struct Message {
    Node node;
    MsgPort *reply_port;
    uint16 length;
    uint16 reserved;
};
static_assert(sizeof(Message) == 24, "message layout");

#define PA_SIGNAL 0
#define PA_SOFTINT 1
#define PA_IGNORE 2
struct MsgPort {
    Node node;
    uint8 flags;   // PA_*
    uint8 sig_bit;
    uint16 pad;
    Task *sig_task;
    List msg_list;
};

// ---------------------------------------------------------------------------
// Devices and I/O requests.
struct Device {
    Library lib;
};
struct Unit {
    MsgPort port;
    uint8 flags;
    uint8 pad;
    uint16 open_count;
};

struct IORequest {
    Message message; // message.reserved: the unit number, set by OpenDevice
    Device *device;
    uint16 command;
    uint8 flags;
    int8 error;
};
static_assert(sizeof(IORequest) == 32, "I/O request layout");

#define CMD_INVALID 0
#define CMD_RESET 1
#define CMD_READ 2
#define CMD_WRITE 3
#define CMD_UPDATE 4
#define CMD_CLEAR 5
#define CMD_STOP 6
#define CMD_START 7
#define CMD_FLUSH 8
#define CMD_NONSTD 9
#define IOF_QUICK 1u
#define IOERR_OPENFAIL (-1)
#define IOERR_ABORTED (-2)
#define IOERR_NOCMD (-3)
#define IOERR_BADLENGTH (-4)

// ---------------------------------------------------------------------------
// Semaphores. A semaphore is owned by one task (nested obtains count) or
// shared by several readers.
struct SignalSemaphore {
    Node node;           // name, for public semaphores
    int32 nest_count;
    Task *owner;
    int32 shared_count;
    int32 waiters;
    uint32 state;        // the platform's lock word
    uint32 reserved[5];
};

// ---------------------------------------------------------------------------
// System objects (AllocSysObjectTags / FreeSysObject).
enum : uint32 {
    ASOT_IOREQUEST = 0,
    ASOT_HOOK = 1,
    ASOT_INTERRUPT = 2,
    ASOT_LIST = 3,
    ASOT_DMAENTRY = 4,
    ASOT_NODE = 5,
    ASOT_PORT = 6,
    ASOT_MESSAGE = 7,
    ASOT_SEMAPHORE = 8,
    ASOT_TAGLIST = 9,
    ASOT_MEMPOOL = 10,
    ASOT_ITEMPOOL = 11,
    ASOT_RMAP = 12,
    ASOT_MUTEX = 13,
};

// ASOT_IOREQUEST
#define ASOIOR_Size (TAG_USER + 10)
#define ASOIOR_ReplyPort (TAG_USER + 11)
#define ASOIOR_Duplicate (TAG_USER + 12)
// ASOT_HOOK
#define ASOHOOK_Size (TAG_USER + 10)
#define ASOHOOK_Entry (TAG_USER + 11)
#define ASOHOOK_Subentry (TAG_USER + 12)
#define ASOHOOK_Data (TAG_USER + 13)
// ASOT_LIST
#define ASOLIST_Size (TAG_USER + 10)
#define ASOLIST_Type (TAG_USER + 11)
#define ASOLIST_Min (TAG_USER + 12)
// ASOT_NODE / ASOT_MESSAGE
#define ASONODE_Size (TAG_USER + 10)
#define ASONODE_Name (TAG_USER + 11)
#define ASONODE_Pri (TAG_USER + 12)
#define ASONODE_Type (TAG_USER + 13)
#define ASOMSG_Size (TAG_USER + 10)
#define ASOMSG_ReplyPort (TAG_USER + 11)
#define ASOMSG_Length (TAG_USER + 12)
#define ASOMSG_Name (TAG_USER + 13)
// ASOT_PORT
#define ASOPORT_Size (TAG_USER + 10)
#define ASOPORT_AllocSig (TAG_USER + 11) // allocate a signal (default TRUE)
#define ASOPORT_Action (TAG_USER + 12)   // PA_*
#define ASOPORT_Pri (TAG_USER + 13)
#define ASOPORT_Name (TAG_USER + 14)
#define ASOPORT_Signal (TAG_USER + 15)   // signal bit to use
#define ASOPORT_Target (TAG_USER + 16)   // task to signal (default: caller)
#define ASOPORT_Public (TAG_USER + 17)
// ASOT_SEMAPHORE
#define ASOSEM_Size (TAG_USER + 10)
#define ASOSEM_Name (TAG_USER + 11)
#define ASOSEM_Pri (TAG_USER + 12)
#define ASOSEM_Public (TAG_USER + 13)
// ASOT_MEMPOOL
#define ASOPOOL_MFlags (TAG_USER + 10)
#define ASOPOOL_Puddle (TAG_USER + 11)
#define ASOPOOL_Threshold (TAG_USER + 12)
#define ASOPOOL_Protected (TAG_USER + 13)
// ASOT_MUTEX
#define ASOMUTEX_Recursive (TAG_USER + 10)

// ---------------------------------------------------------------------------
// Processor facts (GetCPUInfoTags).
#define GCIT_NumberOfCPUs (TAG_USER + 1)
#define GCIT_Family (TAG_USER + 2)       // CPUFAMILY_*
#define GCIT_Model (TAG_USER + 3)
#define GCIT_ModelString (TAG_USER + 4)
#define GCIT_Version (TAG_USER + 5)
#define GCIT_VersionString (TAG_USER + 6)
#define GCIT_FrontsideSpeed (TAG_USER + 7)
#define GCIT_ProcessorSpeed (TAG_USER + 8)
#define GCIT_L1CacheSize (TAG_USER + 9)
#define GCIT_L2CacheSize (TAG_USER + 10)
#define GCIT_L3CacheSize (TAG_USER + 11)
#define GCIT_VectorUnit (TAG_USER + 12)  // VECTORTYPE_*
#define GCIT_Extensions (TAG_USER + 13)
#define GCIT_CacheLineSize (TAG_USER + 14)
#define GCIT_CPUPageSize (TAG_USER + 15)
#define GCIT_ExecPageSize (TAG_USER + 16)
#define GCIT_TimeBaseSpeed (TAG_USER + 17)

#define CPUFAMILY_UNKNOWN 0u
#define CPUFAMILY_60X 1u
#define CPUFAMILY_7X0 2u
#define CPUFAMILY_74XX 3u
#define CPUFAMILY_4XX 4u
#define VECTORTYPE_NONE 0u
#define VECTORTYPE_ALTIVEC 1u

// ---------------------------------------------------------------------------
// exec base: the first thing a program or library is handed.
struct ExecBase {
    Library lib;
    ExecIFace *main_interface;
    uint32 reserved[7];
};

// The exec interface. Methods are grouped as on the real system only in
// spirit: the order is this platform's, but every library of the system is
// compiled against this one declaration, so it is the ABI here.
struct ExecIFace {
    InterfaceData data;
    uint32 (*Obtain)(ExecIFace *self);
    uint32 (*Release)(ExecIFace *self);
    void (*Expunge)(ExecIFace *self);
    Interface *(*Clone)(ExecIFace *self);

    // Memory. AllocVecTags(size, tags...) — see AVT_*; FreeVec(NULL) is ignored.
    APTR (*AllocVecTags)(ExecIFace *self, uint32 size, ...);
    APTR (*AllocVecTagList)(ExecIFace *self, uint32 size, const TagItem *tags);
    void (*FreeVec)(ExecIFace *self, APTR block);
    APTR (*AllocVec)(ExecIFace *self, uint32 size, uint32 flags);
    void (*CopyMem)(ExecIFace *self, const void *src, void *dst, uint32 size);
    void (*CopyMemQuick)(ExecIFace *self, const void *src, void *dst, uint32 size);
    APTR (*AllocPooled)(ExecIFace *self, APTR pool, uint32 size);
    void (*FreePooled)(ExecIFace *self, APTR pool, APTR block, uint32 size);
    uint32 (*AvailMem)(ExecIFace *self, uint32 flags); // free exec memory in bytes
    BOOL (*LockMem)(ExecIFace *self, APTR addr, uint32 size);
    void (*UnlockMem)(ExecIFace *self, APTR addr, uint32 size);
    uint32 (*TypeOfMem)(ExecIFace *self, const void *addr);

    // System objects.
    APTR (*AllocSysObjectTags)(ExecIFace *self, uint32 type, ...);
    APTR (*AllocSysObject)(ExecIFace *self, uint32 type, const TagItem *tags);
    void (*FreeSysObject)(ExecIFace *self, uint32 type, APTR object);

    // Lists.
    void (*NewList)(ExecIFace *self, List *list);
    void (*AddHead)(ExecIFace *self, List *list, Node *node);
    void (*AddTail)(ExecIFace *self, List *list, Node *node);
    Node *(*RemHead)(ExecIFace *self, List *list);
    Node *(*RemTail)(ExecIFace *self, List *list);
    void (*Remove)(ExecIFace *self, Node *node);
    void (*Insert)(ExecIFace *self, List *list, Node *node, Node *pred);
    void (*Enqueue)(ExecIFace *self, List *list, Node *node);
    Node *(*FindName)(ExecIFace *self, List *list, const char *name);

    // Tasks and signals.
    Task *(*FindTask)(ExecIFace *self, const char *name); // NULL: the calling task
    int8 (*SetTaskPri)(ExecIFace *self, Task *task, int32 pri); // returns the old one
    int8 (*AllocSignal)(ExecIFace *self, int32 signal_num); // -1 any; returns -1 on failure
    void (*FreeSignal)(ExecIFace *self, int32 signal_num);
    uint32 (*SetSignal)(ExecIFace *self, uint32 new_signals, uint32 mask);
    uint32 (*Wait)(ExecIFace *self, uint32 signal_set);
    void (*Signal)(ExecIFace *self, Task *task, uint32 signals);
    void (*Forbid)(ExecIFace *self);
    void (*Permit)(ExecIFace *self);
    void (*RemTask)(ExecIFace *self, Task *task); // NULL or self: ends the caller
    void (*SuspendTask)(ExecIFace *self, Task *task, uint32 flags);
    void (*RestartTask)(ExecIFace *self, Task *task, uint32 flags);
    // Creates a task running entry(arg) on a new host thread.
    Task *(*CreateTaskTags)(ExecIFace *self, const char *name, int32 pri, APTR entry,
                            uint32 stack_size, ...);

    // Semaphores.
    void (*InitSemaphore)(ExecIFace *self, SignalSemaphore *sem);
    void (*ObtainSemaphore)(ExecIFace *self, SignalSemaphore *sem);
    void (*ObtainSemaphoreShared)(ExecIFace *self, SignalSemaphore *sem);
    uint32 (*AttemptSemaphore)(ExecIFace *self, SignalSemaphore *sem);
    uint32 (*AttemptSemaphoreShared)(ExecIFace *self, SignalSemaphore *sem);
    void (*ReleaseSemaphore)(ExecIFace *self, SignalSemaphore *sem);
    void (*AddSemaphore)(ExecIFace *self, SignalSemaphore *sem); // make public by name
    void (*RemSemaphore)(ExecIFace *self, SignalSemaphore *sem);
    SignalSemaphore *(*FindSemaphore)(ExecIFace *self, const char *name);

    // Mutexes (ASOT_MUTEX objects).
    void (*MutexObtain)(ExecIFace *self, APTR mutex);
    BOOL (*MutexAttempt)(ExecIFace *self, APTR mutex);
    void (*MutexRelease)(ExecIFace *self, APTR mutex);

    // Messages.
    void (*PutMsg)(ExecIFace *self, MsgPort *port, Message *msg);
    Message *(*GetMsg)(ExecIFace *self, MsgPort *port);
    void (*ReplyMsg)(ExecIFace *self, Message *msg);
    Message *(*WaitPort)(ExecIFace *self, MsgPort *port);
    void (*AddPort)(ExecIFace *self, MsgPort *port);
    void (*RemPort)(ExecIFace *self, MsgPort *port);
    MsgPort *(*FindPort)(ExecIFace *self, const char *name);

    // Libraries and interfaces.
    Library *(*OpenLibrary)(ExecIFace *self, const char *name, uint32 version);
    APTR (*CloseLibrary)(ExecIFace *self, Library *lib);
    Interface *(*GetInterface)(ExecIFace *self, Library *lib, const char *name,
                               uint32 version, const TagItem *tags);
    void (*DropInterface)(ExecIFace *self, Interface *iface);
    void (*AddLibrary)(ExecIFace *self, Library *lib);
    uint32 (*RemLibrary)(ExecIFace *self, Library *lib); // tries an expunge
    void (*DeleteLibrary)(ExecIFace *self, Library *lib);
    Library *(*FindLibrary)(ExecIFace *self, const char *name); // no open

    // Resources.
    void (*AddResource)(ExecIFace *self, APTR resource); // a Library-headed record
    void (*RemResource)(ExecIFace *self, APTR resource);
    APTR (*OpenResource)(ExecIFace *self, const char *name);

    // Devices and I/O.
    int32 (*OpenDevice)(ExecIFace *self, const char *name, uint32 unit, IORequest *req,
                        uint32 flags);
    void (*CloseDevice)(ExecIFace *self, IORequest *req);
    int32 (*DoIO)(ExecIFace *self, IORequest *req);
    void (*SendIO)(ExecIFace *self, IORequest *req);
    IORequest *(*CheckIO)(ExecIFace *self, IORequest *req); // NULL while in progress
    int32 (*WaitIO)(ExecIFace *self, IORequest *req);
    int32 (*AbortIO)(ExecIFace *self, IORequest *req);

    // Processor, debugging, alerts.
    void (*GetCPUInfoTags)(ExecIFace *self, ...); // GCIT_* tag, uint32 * destination, ...
    void (*DebugPrintF)(ExecIFace *self, const char *format, ...);
    void (*Alert)(ExecIFace *self, uint32 alert_number);
    void (*CacheClearU)(ExecIFace *self);
};

// The exec "debug" interface (GetInterface(exec base, "debug", 1)).
struct DebugSymbol {
    uint32 struct_size;
    uint32 type;
    uint32 offset;       // offset of the address into its section
    const char *name;    // word 3: symbol name, NULL when unknown
    APTR address;        // word 4: the symbol's start
    const char *source_name; // file the symbol belongs to
    uint32 reserved[2];
};

struct DebugIFace {
    InterfaceData data;
    uint32 (*Obtain)(DebugIFace *self);
    uint32 (*Release)(DebugIFace *self);
    void (*Expunge)(DebugIFace *self);
    Interface *(*Clone)(DebugIFace *self);
    DebugSymbol *(*ObtainDebugSymbol)(DebugIFace *self, APTR address, const TagItem *tags);
    void (*ReleaseDebugSymbol)(DebugIFace *self, DebugSymbol *symbol);
};
