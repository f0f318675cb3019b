// Internal declarations of the ground floor, on which every folder of the
// library stands: the shared hash map, the system-wide resource and its
// process registry, the per-process record and its helpers, errno, and the
// record of the few calls the ground makes into the roof. The ground
// includes only the operating system's headers and its own.
#pragma once

#include "context.h"
#include "upcalls.h"

namespace kelto::ground {

// Small string loops of the ground's own (it calls no other folder).
inline uint32 text_length(const char *s)
{
    uint32 n = 0;
    while (s[n]) n++;
    return n;
}

inline int32 text_compare(const char *a, const char *b)
{
    const uint8 *p = reinterpret_cast<const uint8 *>(a);
    const uint8 *q = reinterpret_cast<const uint8 *>(b);
    while (*p && *p == *q) p++, q++;
    return static_cast<int32>(*p) - static_cast<int32>(*q);
}

inline void copy_bytes(void *to, const void *from, uint32 n)
{
    uint8 *d = static_cast<uint8 *>(to);
    const uint8 *s = static_cast<const uint8 *>(from);
    for (uint32 i = 0; i < n; i++) d[i] = s[i];
}

} // namespace kelto::ground

// ---------------------------------------------------------------------------
// Shared hash map (open addressing, Robin Hood probing, shared memory).
typedef uint64 (*hashmap_hash_fn)(const void *element, uint64 seed_a, uint64 seed_b);
typedef int32 (*hashmap_compare_fn)(const void *a, const void *b, void *user_data);
typedef void (*hashmap_free_fn)(void *element);

struct hashmap {
    uint32 element_size;
    uint32 min_buckets;
    uint64 seed_a;
    uint64 seed_b;
    hashmap_hash_fn hash_fn;
    hashmap_compare_fn compare_fn;
    hashmap_free_fn free_fn;
    void *user_data;
    uint32 bucket_size;
    uint32 bucket_count;
    uint32 count;
    uint32 mask;
    uint32 grow_mark;
    uint32 shrink_mark;
    uint8 grow_shift;
    uint8 *buckets;
    uint8 *spare_bucket;
    uint8 *entry_bucket;
};

KELTO_EXTERN hashmap *__hashmap_new(uint32 element_size, uint32 capacity, uint64 seed_a,
                                    uint64 seed_b, hashmap_hash_fn hash,
                                    hashmap_compare_fn compare, hashmap_free_fn free_element,
                                    void *user_data);
KELTO_EXTERN void __hashmap_free(hashmap *map);
KELTO_EXTERN void *__hashmap_set(hashmap *map, const void *item);
KELTO_EXTERN void *__hashmap_get(hashmap *map, const void *key);
KELTO_EXTERN void *__hashmap_delete(hashmap *map, const void *key);
KELTO_EXTERN uint32 __hashmap_count(hashmap *map);
KELTO_EXTERN bool __hashmap_scan(hashmap *map, bool (*callback)(const void *element, void *data),
                                 void *data);
KELTO_EXTERN uint32 __hashmap_find(hashmap *map, uint32 (*fn)(const void *element, const void *key),
                                   const void *key);
KELTO_EXTERN bool __hashmap_iter(hashmap *map, uint32 *position, void **element);
KELTO_EXTERN uint64 __hashmap_xxhash64(const void *data, uint32 length, uint64 seed);
KELTO_EXTERN void *__hashmap_set_with_hash(hashmap *map, const void *item, uint64 hash);
KELTO_EXTERN void *__hashmap_delete_with_hash(hashmap *map, const void *key, uint64 hash);
KELTO_EXTERN bool __hashmap_resize(hashmap *map, uint32 new_count);

// ---------------------------------------------------------------------------
// The system-wide resource "kelto.resource".

// One System V IPC id table (its entries belong to the IPC functions).
struct ipc_table {
    int32 used_slots;    // slots ever handed out (only grows)
    int32 capacity;      // slots in entries
    int32 next_sequence; // sequence number of the next object
    int32 live_count;    // objects present
    APTR *entries;       // object pointers, NULL for an empty slot
    APTR table_lock;     // exec semaphore
};

struct runtime_resource {
    Library header;
    uint32 resource_size;
    SignalSemaphore resource_lock;
    hashmap *process_map;
    hashmap *socket_path_map;
    runtime_context *shared_context;
    ipc_table shm_table;
    uint32 shm_bytes_used;
    uint32 shm_byte_limit;
    ipc_table msg_table;
    ipc_table sem_table;
    uint32 vector_unit;
    uint32 cpu_family;
};
#define RUNTIME_RESOURCE_SIZE 204u
static_assert(sizeof(runtime_resource) == RUNTIME_RESOURCE_SIZE, "the resource record is 204 bytes");

#define RESOURCE_NAME "kelto.resource"

// One Unix-domain name of the socket_path_map: the loopback port that
// stands for the path and the descriptor record of the socket bound to it.
struct socket_path_entry {
    uint32 port;
    APTR descriptor;
    char path[1024];
};
static_assert(sizeof(socket_path_entry) == 1032, "socket path entry is 1,032 bytes");

struct process_entry {
    int32 pid;
    int32 parent_pid;
    char uuid[37];
    APTR undo_list;
    hashmap *child_map;
    uint32 reserved;
};

#define CHILD_RUNNING 0x10000000u
struct child_entry {
    int32 pid;
    int32 group_id;
    uint32 status;
    APTR user_data;
};

KELTO_EXTERN runtime_resource *__resource_create(ExecIFace *iexec);
KELTO_EXTERN void __resource_destroy(runtime_resource *resource);
KELTO_EXTERN const char *__register_opener(int32 pid, int32 parent_pid, char *uuid_out);
KELTO_EXTERN void __unregister_opener(int32 pid);
KELTO_EXTERN void __generate_uuid(char *buffer);
KELTO_EXTERN void __child_start_hook(int32 group_id);
KELTO_EXTERN void __child_exit_hook(int32 exit_code);
KELTO_EXTERN int32 __child_pid_of(APTR key);
KELTO_EXTERN child_entry *__child_set_data(int32 pid, APTR data);
// Records a child the caller has just started (unless its start hook did).
KELTO_EXTERN void __child_register(int32 pid);
// Up to `max` process ids of the caller's children; -1 when the caller has
// no entry in the process map.
KELTO_EXTERN int32 __child_pids(int32 *pids, int32 max);
// The status word of a child of the caller (removing its entry when
// `remove` is set); 0 when it is no child of the caller.
KELTO_EXTERN int32 __child_take(int32 pid, uint32 *status, int32 remove);
KELTO_EXTERN void __ipc_table_init(ipc_table *table);
KELTO_EXTERN void __ipc_table_free(ipc_table *table);

// ---------------------------------------------------------------------------
// Context helpers.
KELTO_EXTERN void __init_context(runtime_context *ctx);
KELTO_EXTERN void __free_context(runtime_context *ctx);
KELTO_EXTERN APTR __create_semaphore(void);
KELTO_EXTERN void __delete_semaphore(APTR semaphore);
KELTO_EXTERN APTR __create_mutex(void);
KELTO_EXTERN APTR __create_recursive_mutex(void);
KELTO_EXTERN void __delete_mutex(APTR mutex);
KELTO_EXTERN APTR __set_requester_window(APTR window);
KELTO_EXTERN void __check_break(runtime_context *ctx);
// The record of the tasks that have none of their own (see get_runtime_context).
KELTO_EXTERN runtime_context *__shared_runtime_context(void);
KELTO_EXTERN int32 __get_errno(void);
KELTO_EXTERN int32 *__errno_r(runtime_context *ctx);
KELTO_EXTERN int32 *__h_errno_r(runtime_context *ctx);

namespace kelto::core {

// Holds an exec semaphore (a lock of the context, which may be NULL) for one
// scope.
class semaphore_guard {
  public:
    explicit semaphore_guard(APTR semaphore) : sem_(static_cast<SignalSemaphore *>(semaphore))
    {
        if (sem_) IExec->ObtainSemaphore(IExec, sem_);
    }
    ~semaphore_guard()
    {
        if (sem_) IExec->ReleaseSemaphore(IExec, sem_);
    }
    semaphore_guard(const semaphore_guard &) = delete;
    semaphore_guard &operator=(const semaphore_guard &) = delete;

  private:
    SignalSemaphore *sem_;
};

// The calling task, and its record: the hot calls look the task up once
// and use it for both the record and the break check.
inline Task *calling_task()
{
    return IExec->FindTask(IExec, nullptr);
}

inline runtime_context *context_of(Task *task)
{
    if (runtime_context *ctx = __own_context_of(task)) return ctx;
    return __shared_runtime_context();
}

// Whether a break signal of the record has arrived for the task: one load
// of the task's received signals, which the break check then takes.
inline bool break_pending(const runtime_context *ctx, const Task *task)
{
    if (!ctx || !ctx->break_checks_enabled) return false;
    return __builtin_expect(
        (__atomic_load_n(&task->sig_recvd, __ATOMIC_RELAXED) & ctx->break_signal_mask) != 0, 0);
}

// The break check of a read for the calling task `task`.
inline void check_break(runtime_context *ctx, const Task *task)
{
    if (break_pending(ctx, task)) __check_break(ctx);
}

// Fields the library keeps past the record's specified ones (see context.h).
struct context_extension {
    int32 anchor;                      // the roof's anchor_state: which use exit_anchor has now
    int16 open_failed;                 // a constructor ended the program: main must not run
    // Command-line state of the start-up.
    uint8 *quoted_bits;       // one bit per argv index, kept while argv is built
    uint32 quoted_bits_size;  // bytes
    char *command_copy;       // the copied command line (exec memory)
    char **first_argv;        // the first argument array (exec memory)
    char *argv0_record;       // the Unix form of argv[0] (exec memory)
};

context_extension *extension(runtime_context *ctx);

runtime_resource *find_resource();

// __init_context with its result: false when it failed (the record is then freed).
bool init_context(runtime_context *ctx);

} // namespace kelto::core
