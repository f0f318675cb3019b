// Basic types of the operating system's programming interface.
//
// These headers are shared by the platform (hosted C++ on the build host's
// PowerPC run-time) and by the library (freestanding, no libc). They use only
// compiler builtins: no libc types, and no long double anywhere, since the
// two worlds disagree on its width.
#pragma once

typedef __UINT8_TYPE__ uint8;
typedef __INT8_TYPE__ int8;
typedef __UINT16_TYPE__ uint16;
typedef __INT16_TYPE__ int16;
typedef __UINT32_TYPE__ uint32;
typedef __INT32_TYPE__ int32;
typedef __UINT64_TYPE__ uint64;
typedef __INT64_TYPE__ int64;
typedef __UINTPTR_TYPE__ uintptr;
typedef void *APTR;
typedef const char *CONST_STRPTR;
typedef char *STRPTR;
typedef int32 BOOL;

// A file handle or lock of dos.library: an opaque 32-bit value, 0 for none.
typedef uint32 BPTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#ifdef __cplusplus
#define OS_EXTERN_C extern "C"
#else
#define OS_EXTERN_C
#endif

static_assert(sizeof(void *) == 4, "the system is 32-bit");

// ---------------------------------------------------------------------------
// Tag lists: (tag, value) pairs ended by TAG_DONE. Tags from TAG_USER up are
// the callee's own; the values below TAG_USER steer the list itself.
struct TagItem {
    uint32 tag;
    uint32 data;
};

#define TAG_DONE 0u
#define TAG_END 0u
#define TAG_IGNORE 1u
#define TAG_MORE 2u // data points to the next list
#define TAG_SKIP 3u // skip this and the next data entries
#define TAG_USER 0x80000000u

// ---------------------------------------------------------------------------
// Lists. A list is a header with a head and a tail sentinel that overlap, so
// that an empty list has head->succ == NULL in the tail node (classic
// doubly linked list with sentinel). Node priority is a signed byte.
struct MinNode {
    MinNode *succ;
    MinNode *pred;
};

struct Node {
    Node *succ;
    Node *pred;
    uint8 type;
    int8 pri;
    uint16 pad;
    const char *name;
};
static_assert(sizeof(Node) == 16, "node layout");

// Full list: head, tail (always NULL) and tail_pred. The first two words form
// the head sentinel's links, words 1 and 2 the tail sentinel's.
struct List {
    Node *head;
    Node *tail;
    Node *tail_pred;
    uint8 type;
    uint8 pad[3];
};

// Minimal list: three pointers.
struct MinList {
    MinNode *head;
    MinNode *tail;
    MinNode *tail_pred;
};
static_assert(sizeof(MinList) == 12, "minimal list is three pointers");

// Node types.
enum : uint8 {
    NT_UNKNOWN = 0,
    NT_TASK = 1,
    NT_INTERRUPT = 2,
    NT_DEVICE = 3,
    NT_MSGPORT = 4,
    NT_MESSAGE = 5,
    NT_FREEMSG = 6,
    NT_REPLYMSG = 7,
    NT_RESOURCE = 8,
    NT_LIBRARY = 9,
    NT_MEMORY = 10,
    NT_SOFTINT = 11,
    NT_FONT = 12,
    NT_PROCESS = 13,
    NT_SEMAPHORE = 14,
    NT_INTERFACE = 15,
};

// ---------------------------------------------------------------------------
// Hooks: a call-back with (hook, object, message). CallHookPkt of utility and
// the platform's own callers invoke entry.
struct Hook;
typedef uint32 (*HookEntry)(Hook *hook, APTR object, APTR message);
struct Hook {
    MinNode node;
    HookEntry entry;
    APTR sub_entry;
    APTR data;
};

// Time as seconds and microseconds.
struct TimeVal {
    uint32 seconds;
    uint32 microseconds;
};

// A date stamp of dos.library: days since 1 January 1978, minutes past
// midnight, ticks (1/50 s) past the minute; local time.
struct DateStamp {
    int32 days;
    int32 minute;
    int32 tick;
};
#define TICKS_PER_SECOND 50
