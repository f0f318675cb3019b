// Internal declarations of the files subsystem: the descriptor record and
// its table, the action messages every descriptor hook answers, the
// AmigaDOS file hook and the IoErr-to-errno table.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <kelto/library.h>

#include "../ground/ground.h"
#include "../ground/lock_word.h"

struct fd_record;
struct fd_action_message;
struct __sFILE;

// The function that serves a descriptor's actions: a byte count, a new
// position or 0, or -1 with the errno value in the message's error field.
typedef int64 (*fd_action_hook)(runtime_context *ctx, fd_record *record,
                                fd_action_message *message);

// The lock of a descriptor (shared by a record and its duplicates) and the
// I/O table lock: taken with one swap of the lock word while it is free,
// the exec mutex beside it used only to queue the tasks that find it held.
// The holder may take it again; `depth` counts its holds (written by the
// holder only).
struct fd_lock {
    kelto::core::lock_word word;
    uint32 depth;
    APTR mutex;          // recursive exec mutex
    fd_lock *next_spare; // in the list of spare locks
};

// One slot of the descriptor table. Records are allocated when the table
// grows, pinned in memory and never moved while the table lives; a free
// record is all zero.
struct fd_record {
    uint32 version;          // 1 once initialised
    fd_action_hook action_hook;
    uint32 flags;            // fd_flag bits
    int32 handle;            // file handle, directory lock or socket number
    fd_lock *lock;           // the record's lock, shared with the aliases
    int64 position;          // cached position of a file-system handle
    void (*close_callback)(runtime_context *ctx, fd_record *record);
    fd_record *alias_of;     // primary record of a duplicate
    fd_record *alias_next;   // next duplicate of the same primary record
    APTR attachment;         // the open name, or the terminal settings
    // A short open name is kept here rather than in memory of its own.
    char short_name[48];
};

// Descriptor flags. The values are fixed: the stream layer and several
// other parts of the library test them.
namespace fd_flag {
constexpr uint32 readable = 0x1;
constexpr uint32 writable = 0x2;
constexpr uint32 append = 0x4;
constexpr uint32 keep_open = 0x8;
constexpr uint32 nonblocking = 0x10;
constexpr uint32 socket = 0x20;
constexpr uint32 record_locks = 0x40;
constexpr uint32 in_use = 0x80;
constexpr uint32 write_opened = 0x100;
constexpr uint32 filesystem = 0x200;
constexpr uint32 async = 0x400;
constexpr uint32 interactive = 0x800;
constexpr uint32 borrowed = 0x1000;
constexpr uint32 termios = 0x2000;
constexpr uint32 select_skip = 0x4000;
constexpr uint32 directory = 0x8000;
constexpr uint32 path_only = 0x10000;
constexpr uint32 line_mode = 0x20000;
constexpr uint32 line_done = 0x40000;
constexpr uint32 pipe = 0x80000;
// The cached position of a file-system handle lies beyond the end of the
// file (a seek or a truncation left it there): a read there finds the end
// of the file, and the next write first fills the gap with zeros.
constexpr uint32 past_end = 0x100000;
constexpr uint32 little_endian = 0x400000;
} // namespace fd_flag

// Flag words of the standard descriptors.
constexpr uint32 fd_flags_stdin = 0x1889;  // borrowed, interactive, in use, keep open, readable
constexpr uint32 fd_flags_stdout = 0x188A; // the same with writable for readable

// The message a caller builds on its stack for one action.
struct fd_action_message {
    int32 action;
    APTR data;           // read: destination; write: source
    int32 size;          // read/write: byte count
    uint32 reserved;     // zero
    int64 offset;        // seek
    int32 whence;        // seek: 0 SEEK_SET, 1 SEEK_CUR, 2 SEEK_END
    int32 argument;      // set blocking: 1 blocking; set async: 1 on
    APTR stat_record;    // stat: in the caller's 112-byte buffer, out the record
    uint32 handler_port; // stat: out, the handler word of the handle
    int32 error;         // out: the errno value that goes with -1
    int32 close_mode;    // close: -1 asks for cooked mode before closing
};
static_assert(sizeof(fd_action_message) == 48, "the action message is 48 bytes");

namespace fd_action {
constexpr int32 read = 0;
constexpr int32 write = 1;
constexpr int32 seek = 2;
constexpr int32 close = 3;
constexpr int32 set_blocking = 4;
constexpr int32 set_async = 5;
constexpr int32 stat = 6;
} // namespace fd_action

// The size of the caller's stat buffer (an ExamineData fits inside it).
constexpr uint32 stat_buffer_size = 112;
// Kind words written into the Type field of the records the stat actions
// make for objects that cannot be examined.
constexpr uint32 stat_mark_nil = 20060920;
constexpr uint32 stat_mark_console = 20050402;
constexpr uint32 stat_mark_socket = 31082002;
// The Type word the "PIPE:" handler gives a pipe end it examines.
constexpr int32 pipe_end_type = -5;

// Deferred removal (filled by unlink while the file is still open): the
// record is followed in the same block by the name it points to.
struct unlink_entry {
    MinNode node;
    BPTR dir_lock;     // the directory that was current at the unlink; owned
    char *file_name;   // the AmigaDOS name as unlink received it
};

// An open file that unlink removed in Unix path mode moves to a hidden name
// that begins with this, beside its old name; whichever program closes it
// last deletes it.
constexpr char unlinked_name_prefix[] = ".kelto-deleted-";

// ---------------------------------------------------------------------------
// The I/O table lock (guards the descriptor table and the stream table).
KELTO_EXTERN void __io_tables_lock(runtime_context *ctx);
KELTO_EXTERN void __io_tables_unlock(runtime_context *ctx);
KELTO_EXTERN int32 __io_tables_lock_create(runtime_context *ctx);
KELTO_EXTERN void __io_tables_lock_delete(runtime_context *ctx);

// The record lock.
KELTO_EXTERN void __fd_record_lock(fd_record *record);
KELTO_EXTERN void __fd_record_unlock(fd_record *record);
// A lock for a new descriptor: a spare one of a closed descriptor, else a
// new one; NULL when none can be made. The caller holds the table lock, as
// it does when it gives one back to the spares.
KELTO_EXTERN fd_lock *__fd_lock_create(runtime_context *ctx);
KELTO_EXTERN void __fd_lock_delete(runtime_context *ctx, fd_lock *lock);

// The table.
KELTO_EXTERN void __init_fd(fd_record *record, fd_action_hook hook, int32 handle, uint32 flags,
                            fd_lock *lock);
KELTO_EXTERN int32 __find_vacant_fd(runtime_context *ctx);
KELTO_EXTERN int32 __fd_table_grow(runtime_context *ctx, int32 n);
KELTO_EXTERN fd_record *__fd_lookup(runtime_context *ctx, int32 fd);
KELTO_EXTERN fd_record *__fd_lookup_unresolved(runtime_context *ctx, int32 fd);
KELTO_EXTERN void __duplicate_descriptor(fd_record *dst, fd_record *src);
KELTO_EXTERN void __unlink_descriptor_alias(runtime_context *ctx, fd_record *record);
KELTO_EXTERN int32 __get_fd_handle(fd_record *record);
KELTO_EXTERN int get_fd_dos_handle(int fd, uint32 *handle);

// The hooks.
KELTO_EXTERN int64 __stream_action_forward(runtime_context *ctx, __sFILE *stream,
                                           fd_action_message *message);
KELTO_EXTERN int64 __dos_file_action_handler(runtime_context *ctx, fd_record *record,
                                             fd_action_message *message);
KELTO_EXTERN int32 __zero_extend_file(runtime_context *ctx, fd_record *record, int64 count);
// Sets the position of a file-system record to `target` (not negative): the
// handle moves there, or, when the target lies beyond the end of the file,
// the record keeps it as its position and is marked past_end. 0, or -1 with
// IoErr set.
KELTO_EXTERN int32 __fd_set_position(fd_record *record, int64 target);

// IoErr to errno.
KELTO_EXTERN int32 __ioerr_to_errno(int32 code);
KELTO_EXTERN int32 __ioerr_to_errno_access(int32 code);

// The allocator of the memory subsystem.
KELTO_EXTERN void *__malloc_r(runtime_context *ctx, size_t size);
KELTO_EXTERN void __free_r(runtime_context *ctx, void *pointer);

// Path translation.
KELTO_EXTERN uint32 __collapse_parent_steps(char *name, uint32 length);
KELTO_EXTERN void __restore_untranslated_path(const char **name, path_work_record *work);
KELTO_EXTERN int32 __record_unix_cwd(runtime_context *ctx, const char *name);

// Opening, transfers and status.
KELTO_EXTERN int32 __fd_open(runtime_context *ctx, const char *path, int32 flags, int32 mode);
KELTO_EXTERN int32 __fd_read(runtime_context *ctx, int32 fd, void *buffer, int32 n);
KELTO_EXTERN int32 __fd_write(runtime_context *ctx, int32 fd, const void *buffer, int32 n);
KELTO_EXTERN void __examine_to_stat(uint32 device, const ExamineData *data, struct stat *st);
KELTO_EXTERN BPTR __lock_no_follow(const char *name, int32 mode, int32 *link_length, char *buffer,
                                   uint32 size);
KELTO_EXTERN int32 __record_lock(runtime_context *ctx, int32 cmd, struct flock *lock,
                                 fd_record *record, int32 *error);
KELTO_EXTERN void __record_lock_close_callback(runtime_context *ctx, fd_record *record);
KELTO_EXTERN void __random_temp_letters(char *buffer);
KELTO_EXTERN int32 __fsync_fd(fd_record *record, int32 full);

namespace kelto::files {

// Takes a lock for the calling task `task`, which may hold it already.
inline void take_lock(fd_lock *lock, Task *task)
{
    if (core::lock_word_holder(&lock->word) == task) {
        lock->depth++;
        return;
    }
    core::lock_word_take(&lock->word, lock->mutex, task);
    lock->depth = 1;
}

// Gives one hold of a lock back (the caller holds it).
inline void give_lock(fd_lock *lock)
{
    if (--lock->depth == 0) core::lock_word_give(&lock->word);
}

// The I/O table lock of a context (NULL before the constructor made it and
// after the destructor took it down).
inline fd_lock *table_lock(runtime_context *ctx)
{
    return ctx ? static_cast<fd_lock *>(ctx->io_table_lock) : nullptr;
}

// The record in slot fd when fd names an in-use slot, else NULL; the caller
// holds the table lock.
inline fd_record *in_use_slot(runtime_context *ctx, int32 fd)
{
    if (!ctx || fd < 0 || fd >= ctx->descriptor_count || !ctx->descriptors) return nullptr;
    fd_record *record = ctx->descriptors[fd];
    if (!record || !(record->flags & fd_flag::in_use)) return nullptr;
    return record;
}

// __fd_lookup for the calling task `task`.
inline fd_record *lookup(runtime_context *ctx, Task *task, int32 fd)
{
    fd_lock *lock = table_lock(ctx);
    if (lock) take_lock(lock, task);
    fd_record *record = in_use_slot(ctx, fd);
    if (record && record->alias_of) record = record->alias_of;
    if (lock) give_lock(lock);
    return record;
}

// Holds the I/O table lock for one scope.
// Holds the I/O table lock for one scope; the second form names the
// calling task.
class table_guard {
  public:
    explicit table_guard(runtime_context *ctx) : table_guard(ctx, core::calling_task()) {}
    table_guard(runtime_context *ctx, Task *task) : lock_(table_lock(ctx))
    {
        if (lock_) take_lock(lock_, task);
    }
    ~table_guard()
    {
        if (lock_) give_lock(lock_);
    }
    table_guard(const table_guard &) = delete;
    table_guard &operator=(const table_guard &) = delete;

  private:
    fd_lock *lock_;
};

// Holds a descriptor record's lock for one scope (nothing for a NULL record
// or one without a lock); the second form names the calling task.
class record_guard {
  public:
    explicit record_guard(fd_record *record) : record_guard(record, core::calling_task()) {}
    record_guard(fd_record *record, Task *task) : lock_(record ? record->lock : nullptr)
    {
        if (lock_) take_lock(lock_, task);
    }
    ~record_guard()
    {
        if (lock_) give_lock(lock_);
    }
    record_guard(const record_guard &) = delete;
    record_guard &operator=(const record_guard &) = delete;

  private:
    fd_lock *lock_;
};

// The table lock and the lock of the record of descriptor fd (aliases
// resolved) for one scope, in the order of the lock rules; record() is NULL
// when fd names no open descriptor.
class descriptor_guard {
  public:
    descriptor_guard(runtime_context *ctx, int32 fd) : table_(ctx), record_(__fd_lookup(ctx, fd))
    {
        __fd_record_lock(record_);
    }
    ~descriptor_guard() { __fd_record_unlock(record_); }
    descriptor_guard(const descriptor_guard &) = delete;
    descriptor_guard &operator=(const descriptor_guard &) = delete;
    fd_record *record() const { return record_; }

  private:
    table_guard table_;
    fd_record *record_;
};

// The calling task's context, after the break check.
inline runtime_context *checked_context()
{
    Task *task = core::calling_task();
    runtime_context *ctx = core::context_of(task);
    core::check_break(ctx, task);
    return ctx;
}

// -1 with errno set: to `error`, or to the mapping of the calling process's
// IoErr (the _access form maps 212 to ENOTDIR).
inline int32 fail(runtime_context *ctx, int32 error)
{
    __set_errno_r(ctx, error);
    return -1;
}
inline int32 fail_ioerr(runtime_context *ctx)
{
    return fail(ctx, __ioerr_to_errno(IDOS->IoErr(IDOS)));
}
inline int32 fail_ioerr_access(runtime_context *ctx)
{
    return fail(ctx, __ioerr_to_errno_access(IDOS->IoErr(IDOS)));
}

// The calls that change a descriptor's file refuse sockets (EINVAL) and the
// shell's own descriptors (EBADF): 0, or -1 with errno.
inline int32 check_own_file(runtime_context *ctx, const fd_record *record)
{
    if (record->flags & fd_flag::socket) return fail(ctx, EINVAL);
    if (record->flags & fd_flag::borrowed) return fail(ctx, EBADF);
    return 0;
}

// Whether a descriptor is a terminal: an interactive handle that is no pipe
// end; the shell's own descriptors are whatever the handle behind them is
// (a console, or a file or pipe the shell redirected them to).
inline bool is_terminal(const fd_record *record)
{
    const uint32 flags = record->flags;
    if (!(flags & fd_flag::interactive) || (flags & (fd_flag::pipe | fd_flag::socket)))
        return false;
    if (!(flags & fd_flag::borrowed)) return true;
    return record->handle && IDOS->IsInteractive(IDOS, static_cast<BPTR>(record->handle));
}

// A directory made the current one for one scope.
class current_dir_guard {
  public:
    explicit current_dir_guard(BPTR lock) : previous_(IDOS->CurrentDir(IDOS, lock)) {}
    ~current_dir_guard() { IDOS->CurrentDir(IDOS, previous_); }
    current_dir_guard(const current_dir_guard &) = delete;
    current_dir_guard &operator=(const current_dir_guard &) = delete;

  private:
    BPTR previous_;
};

// Locks a name (the failure mapped with the _access form) and tells
// whether it is a directory: 0 with the lock, or -1 with errno.
inline int32 lock_directory(runtime_context *ctx, const char *name, BPTR *lock, bool *directory)
{
    *lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
    if (!*lock) return fail_ioerr_access(ctx);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, *lock, TAG_DONE);
    if (!data) {
        fail_ioerr(ctx);
        IDOS->UnLock(IDOS, *lock);
        return -1;
    }
    *directory = (data->type & 0xFF) == FSO_TYPE_DIRECTORY;
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    return 0;
}

// The body of __fd_open; translate false takes the name as an AmigaDOS name
// whatever the path mode (openat's joined names). `mode` gives the
// permissions of a file the open creates.
int32 open_descriptor(runtime_context *ctx, const char *path, int32 flags, bool translate,
                      mode_t mode);
// The same for the calling task `task`.
int32 open_descriptor(runtime_context *ctx, Task *task, const char *path, int32 flags,
                      bool translate, mode_t mode);

// The protection bits of a new object created with the permission bits
// `mode`, less those of the process's file-creation mask.
uint32 creation_protection(runtime_context *ctx, mode_t mode);

// A Unix name that ends in '/' names a directory. For such a name (in Unix
// path mode, `unix_name` as the program wrote it and `name` translated): 0
// when the object is a directory, ENOTDIR when it is another kind of object,
// ENOENT when there is none. 0 for every other name.
int32 trailing_slash_error(runtime_context *ctx, const char *unix_name, const char *name);

// The rule of every call that takes a name: in Unix path mode an empty name
// fails with ENOENT (unless refuse_empty is false) and the name is
// translated into `work`, whose is_root then marks the Unix root. Outside
// Unix mode the name stays and is_root is 0. 0, or -1 with errno.
int32 translate_name(runtime_context *ctx, const char **name, path_work_record *work,
                     bool refuse_empty = true);

// Gives back the memory of a record's open name (none when the name is
// kept in the record itself or the record has none).
void release_name(runtime_context *ctx, fd_record *record);

// The close of a descriptor as close() does it: the alias itself is looked
// up and sent the close action. 0, or -1 with errno.
int32 close_descriptor(runtime_context *ctx, int32 fd);
int32 close_descriptor(runtime_context *ctx, Task *task, int32 fd);

// Sends one message to a record's hook; EBADF for a record without one.
inline int64 send_action(runtime_context *ctx, fd_record *record, fd_action_message *message)
{
    if (!record->action_hook) {
        message->error = EBADF;
        return -1;
    }
    return record->action_hook(ctx, record, message);
}

// The start of a call that takes a name and changes its object: the break
// check, a NULL name (EFAULT), the translation, the Unix root (EACCES). 0
// with *name ready, or -1 with errno.
inline int32 take_name(runtime_context *ctx, const char **name, path_work_record *work)
{
    __check_break(ctx);
    if (!*name) return fail(ctx, EFAULT);
    if (translate_name(ctx, name, work) != 0) return -1;
    if (work->is_root) return fail(ctx, EACCES);
    return 0;
}

// The status the directory scan took of the entry that readdir gave last,
// with the device number of the directory's volume: false when that entry
// came from no scan ("." and "..", the volumes of the Unix root). The record
// stays the stream's until its next readdir.
bool scanned_entry(struct __kelto_dir *dir, const ExamineData **data, uint32 *device);

// opendir of a stream whose scan examines each entry, so that scanned_entry
// has its status (readdir's own streams take only what the directory's
// listing gives).
struct __kelto_dir *open_stream_with_status(const char *name);

} // namespace kelto::files

// Frees the advisory-lock registry (the library is expunged).
KELTO_EXTERN void __lock_registry_release(void);

// The library constructors and destructors of the files subsystem.
KELTO_EXTERN void __dirent_init(void);
KELTO_EXTERN void __dirent_exit(void);
KELTO_EXTERN void __unlink_queue_init(void);
KELTO_EXTERN void __unlink_queue_flush(void);
KELTO_EXTERN void __restore_first_cwd(void);
