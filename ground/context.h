// The per-process record of all run-time state, and the helpers that find it
// and set errno in it. Each subsystem owns its fields; the order below is the
// record's own and must not change (fields may only be added at the end).
#pragma once

#include "os.h"
#include "context_layout.h"
#include "lock_word.h"

struct pool_allocator;
struct fd_record;
struct __sFILE;

// One node of the atexit list.
struct atexit_node {
    MinNode node;
    void (*handler)(void);
};

// A sigaction record as the context keeps it.
struct context_sigaction {
    APTR handler;
    uint32 mask;
    int32 flags;
};

// The public headers make some variable names macros over their accessor
// slots; the record's fields of those names must not see them.
#pragma push_macro("environ")
#pragma push_macro("errno")
#pragma push_macro("signgam")
#undef environ
#undef errno
#undef signgam

struct runtime_context {
    ElfIFace *ielf;
    Library *locale_base;
    Interface *ilocale;
    Library *diskfont_base;
    Interface *idiskfont;
    Library *timezone_base;
    Interface *itimezone;
    Library *socket_base;
    Interface *isocket;
    Library *usergroup_base;
    Interface *iusergroup;
    alignas(8) uint8 exit_anchor[472];  // jmp_buf, generic layout
    int32 exit_status;
    uint32 start_time[2];               // seconds, microseconds
    uint8 rusage[72];                   // struct rusage
    APTR mb_states;                     // 80 bytes, shared memory
    char *tz_names[2];
    int32 tz_daylight;
    int32 tz_offset;
    int32 tz_names_owned;
    APTR timezone_lock;                 // exec semaphore
    uint32 break_signal_mask;
    int16 unix_paths;
    uint32 pipe2_counter;
    APTR pipe_counter_lock;
    int16 allocator_kind;               // 0 simple, 1 block, 2 strict, 3 block_fast
    APTR elf_handle;
    int32 dl_error;
    Process *owner_process;
    APTR default_locale;
    APTR category_locale[13];
    char category_name[13][256];
    APTR locale_lock;
    int32 last_category;
    const char *ctype_charset;
    int32 mb_cur_max;
    uint32 tempnam_counter;
    MinList open_dirs;
    APTR dirent_lock;
    APTR random_lock;
    int32 random_n;
    int32 random_i;
    int32 random_j;
    uint32 *random_state;
    uint64 rand_seed;
    uint32 itimer[4];
    uint32 itimer_start[2];
    APTR itimer_process;
    int32 errno_value;
    int32 h_errno_value;
    const char *path_separator;
    const char *default_path;
    int16 break_checks_enabled;
    __sFILE **streams;
    int32 stream_count;
    fd_record **descriptors;
    int32 descriptor_count;
    char *program_name;
    int16 program_name_owned;
    char unix_cwd[1024];
    APTR wildcard_anchor;
    uint32 blocked_signals;
    uint32 signals_in_progress;
    APTR io_table_lock;                 // recursive mutex
    pool_allocator *allocator;
    APTR env_pool;
    MinList unlink_queue;
    SignalSemaphore unlink_lock;        // embedded
    MsgPort *timer_port;
    APTR timer_lock;
    TimeRequest *timer_request;
    Library *timer_base;
    TimerIFace *timer_iface;
    BPTR original_cwd;
    int16 cwd_changed;
    int16 cwd_unlock_previous;
    APTR environ_lock;                  // recursive mutex
    APTR resolver_conf;                 // 104 bytes, shared memory
    char **argv;
    int32 argc;
    const char *lock_registry_name;
    APTR wb_startup;
    APTR termcap_entry;
    uint32 buffer_alignment;
    uint32 wb_console[6];
    int16 environ_owned;
    int16 environ_grown;
    int16 socket_features[2];
    int16 deferred_unlink;
    char **environ;
    int16 wildcard_expansion;
    APTR signal_handlers[32];
    uint32 float_inf;
    uint32 float_nan;
    int32 signgam;
    int16 local_ids;
    uint32 local_uid_gid[4];
    atexit_node atexit_nodes[32];
    MinList atexit_list;
    int32 atexit_nodes_used;
    int16 exit_in_progress;
    uint8 arc4_ij[2];
    uint8 arc4_sbox[256];
    int32 arc4_ready;
    int32 arc4_count;
    int32 arc4_seeded;
    uint8 arc4_seed[128];
    APTR malloc_lock;                   // mutex, not recursive
    uint32 pipe_counter;
    APTR gettext_lock;
    APTR catalogs;
    char text_domain[256];
    APTR domain_bindings;
    int32 random_device_fd[2];
    int16 termcap_ospeed;
    int32 termcap_baud;
    char termcap_pc;
    char *termcap_up;
    char *termcap_bc;
    int32 syslog_options;
    int32 syslog_mask;
    int32 syslog_facility;
    char syslog_path[36];
    APTR syslog_file;
    int32 opener_pid;
    char process_key[37];
    uint32 wb_console2[2];
    char tgoto_buffer[52];
    alignas(8) uint8 resolver_state[512];
    char ttyname_buffer[12];
    context_sigaction sigaction_records[32];
    int32 spawn_counter;
    int32 sigwait_signal;
    uint32 pending_signals;
    int32 tz_parsed;
    DebugIFace *idebug;
    int32 saved_task_priority;
    runtime_context *previous_context;
    int16 termination_written;
    int32 assert_depth;
    APTR crypt_state;                   // crypt's result and setkey's key, made on first use
    APTR net_state;                     // the network calls' result buffers, made on first use
    // The stack pointer of raise for each signal whose handler runs, so a
    // jump out of the handler can end its in-progress state.
    uint32 signal_frames[32];
    char tmpnam_buffer[10];             // tmpnam's result without a caller buffer
    APTR time_results;                  // gmtime/localtime/asctime results and the login name, made on first use
    // The allocator's lock: taken with one swap of this word while it is
    // free, malloc_lock (the mutex) queues the tasks that find it held.
    kelto::core::lock_word malloc_lock_word;
    // The tasks other than the owner that can reach the record: the
    // processes the library puts it on (the interval timer's). Raised
    // before such a task runs (__context_add_task) and never lowered, as a
    // task that has had the record may still be on its way out. While it
    // is 0 the owner takes and gives back the record's locks (the
    // allocator's and the streams') with plain loads and stores.
    uint32 other_tasks;
    char *locale_composite;             // setlocale's LC_ALL answer when the categories differ
    // The states that the backtracking matcher entered in the program's
    // last regexec that used it: a measure of its work that tests bound.
    uint32 regex_steps;
};

#pragma pop_macro("signgam")
#pragma pop_macro("errno")
#pragma pop_macro("environ")

// The record is allocated with this size (the fields above fit inside it).
#define RUNTIME_CONTEXT_SIZE 8080u
static_assert(sizeof(runtime_context) <= RUNTIME_CONTEXT_SIZE, "context fits its 8,080 bytes");
static_assert(__builtin_offsetof(runtime_context, other_tasks) == RUNTIME_CONTEXT_OTHER_TASKS_OFFSET,
              "ground/context_layout.h gives the count's place");

// The calling task's record: its own when it is a process that opened the
// library, else the system-wide shared fallback record, else NULL.
KELTO_EXTERN runtime_context *get_runtime_context(void);

// The record of a task when it is a process that opened the library, else
// NULL (the caller then falls back on the shared record).
inline runtime_context *__own_context_of(Task *task)
{
    if (task->node.type != NT_PROCESS) return nullptr;
    return static_cast<runtime_context *>(reinterpret_cast<Process *>(task)->library_context);
}

namespace kelto::core {

inline bool lock_words_alone(Task *task)
{
    runtime_context *ctx = __own_context_of(task);
    return ctx && __atomic_load_n(&ctx->other_tasks, __ATOMIC_RELAXED) == 0;
}

} // namespace kelto::core

// Counts one more task that can reach the record; called by the task that
// will start it, before it runs.
KELTO_EXTERN void __context_add_task(runtime_context *ctx);

// get_runtime_context with its common case, a process with a record of its
// own, written out at the caller: one exec call and two loads.
inline runtime_context *__current_context(void)
{
    if (runtime_context *ctx = __own_context_of(IExec->FindTask(IExec, nullptr))) return ctx;
    return get_runtime_context();
}

// errno of the caller's record, or of a given record.
KELTO_EXTERN void __set_errno(int32 value);
KELTO_EXTERN void __set_errno_r(runtime_context *ctx, int32 value);
