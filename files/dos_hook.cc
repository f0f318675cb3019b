// The action hook of every descriptor over an AmigaDOS file handle or
// directory lock (the standard descriptors, files, consoles, "NIL:" and
// pipes): read, write, seek, close, blocking mode and stat through
// dos.library, and the zero extension of files that data is written past
// the end of.
#include <errno.h>

#include "files_internal.h"

namespace {

using namespace kelto;

// Seek origins of the action message.
constexpr int32 seek_set = 0;
constexpr int32 seek_cur = 1;

int32 mapped_ioerr()
{
    return __ioerr_to_errno(IDOS->IoErr(IDOS));
}

int64 fail(fd_action_message *message, int32 error)
{
    message->error = error;
    return -1;
}

// ---------------------------------------------------------------------------
// Read, write, seek.

// A record marked past_end whose file has grown up to its position (through
// another handle) moves its handle there and loses the mark: true then;
// false while the position still lies beyond the end.
bool return_to_file(fd_record *record)
{
    BPTR handle = static_cast<BPTR>(record->handle);
    int64 size = IDOS->GetFileSize(IDOS, handle);
    if (size < record->position) return false;
    if (IDOS->ChangeFilePosition(IDOS, handle, record->position, OFFSET_BEGINNING) == 0)
        return false;
    record->flags &= ~fd_flag::past_end;
    return true;
}

int64 read_action(fd_record *record, fd_action_message *message)
{
    if (record->flags & (fd_flag::directory | fd_flag::path_only)) return fail(message, EBADF);
    if (record->flags & fd_flag::line_done) {
        record->flags &= ~fd_flag::line_done;
        return fail(message, EAGAIN);
    }
    if ((record->flags & fd_flag::past_end) && !return_to_file(record)) return 0;
    int32 n = IDOS->Read(IDOS, static_cast<BPTR>(record->handle), message->data, message->size);
    if (n == -1) {
        constexpr uint32 readable_pipe = fd_flag::pipe | fd_flag::readable;
        if ((record->flags & readable_pipe) == readable_pipe) return fail(message, EAGAIN);
        return fail(message, mapped_ioerr());
    }
    record->position += n;
    if ((record->flags & fd_flag::line_mode) && n > 0) {
        uint8 last = static_cast<const uint8 *>(message->data)[n - 1];
        if (last == '\r' || last == '\n') record->flags |= fd_flag::line_done;
    }
    return n;
}

int64 write_action(runtime_context *ctx, fd_record *record, fd_action_message *message)
{
    if (record->flags & (fd_flag::directory | fd_flag::path_only)) return fail(message, EBADF);
    BPTR handle = static_cast<BPTR>(record->handle);
    if ((record->flags & (fd_flag::past_end | fd_flag::append)) == fd_flag::past_end &&
        !return_to_file(record)) {
        // Data written beyond the end: the gap reads as zeros.
        int64 size = IDOS->GetFileSize(IDOS, handle);
        if (size < 0 || __zero_extend_file(ctx, record, record->position - size) != 0)
            return fail(message, mapped_ioerr());
        record->flags &= ~fd_flag::past_end;
    }
    if (record->flags & fd_flag::append) {
        record->flags &= ~fd_flag::past_end;
        if (IDOS->ChangeFilePosition(IDOS, handle, 0, OFFSET_END) == 0)
            return fail(message, mapped_ioerr());
        if (record->flags & fd_flag::filesystem) {
            int64 position = IDOS->GetFilePosition(IDOS, handle);
            if (position == -1) return fail(message, mapped_ioerr());
            record->position = position;
        }
    }
    int32 n = IDOS->Write(IDOS, handle, message->data, message->size);
    if (n == -1) {
        // The "PIPE:" handler refuses a write with "object not found" once
        // the read end has gone: a pipe without readers.
        int32 code = IDOS->IoErr(IDOS);
        if ((record->flags & fd_flag::pipe) && code == ERROR_OBJECT_NOT_FOUND)
            return fail(message, EPIPE);
        return fail(message, __ioerr_to_errno(code));
    }
    record->position += n;
    return n; // a short count goes back unchanged
}

int64 seek_action(runtime_context *ctx, fd_record *record, fd_action_message *message)
{
    if (record->flags & (fd_flag::directory | fd_flag::path_only)) return fail(message, EBADF);
    // A pipe has no position.
    if (record->flags & fd_flag::pipe) return fail(message, ESPIPE);
    message->error = 0;
    BPTR handle = static_cast<BPTR>(record->handle);
    int64 current;
    if (record->flags & fd_flag::filesystem) {
        current = record->position;
    } else {
        // Consoles, "NIL:" and the like cannot tell a position. IoErr is
        // cleared first so that an old code does not count as this call's.
        IDOS->SetIoErr(IDOS, 0);
        current = IDOS->GetFilePosition(IDOS, handle);
        if (current == -1 || IDOS->IoErr(IDOS) != 0) return fail(message, EBADF);
    }

    int64 target;
    if (message->whence == seek_set) {
        target = message->offset;
    } else if (message->whence == seek_cur) {
        target = current + message->offset;
    } else {
        int64 size = IDOS->GetFileSize(IDOS, handle);
        if (size == -1) return current;
        target = size + message->offset;
    }
    // A position before the start is refused and the position stays.
    if (target < 0) return fail(message, EINVAL);
    if (target == current && !(record->flags & fd_flag::past_end)) return target;

    // The handle is moved to the target itself: with a position past the end
    // the handle does not stand where the record says.
    if (IDOS->ChangeFilePosition(IDOS, handle, target, OFFSET_BEGINNING) != 0) {
        int64 position = IDOS->GetFilePosition(IDOS, handle);
        if (position == -1) message->error = mapped_ioerr();
        record->position = position;
        record->flags &= ~fd_flag::past_end;
        return position;
    }
    message->error = mapped_ioerr();
    // In Unix path mode the position may lie beyond the end of a file: the
    // file grows only when data is written there.
    if (!ctx->unix_paths || !(record->flags & fd_flag::filesystem)) return -1;
    if (__fd_set_position(record, target) != 0) {
        message->error = mapped_ioerr();
        return -1;
    }
    message->error = 0;
    return target;
}

// ---------------------------------------------------------------------------
// Blocking mode and stat.

int64 set_blocking_action(fd_record *record, fd_action_message *message)
{
    if ((record->flags & (fd_flag::directory | fd_flag::path_only)) ||
        !(record->flags & fd_flag::interactive))
        return fail(message, EBADF);
    BPTR handle = static_cast<BPTR>(record->handle);
    bool blocking = message->argument == 1;
    if (record->flags & fd_flag::pipe) {
        int32 r = IDOS->SetBlockingMode(IDOS, handle, blocking ? SBM_BLOCKING : SBM_NON_BLOCKING);
        if (r == 0 || r == -1) return fail(message, mapped_ioerr());
    } else if (!IDOS->SetMode(IDOS, handle, blocking ? 0 : -1)) {
        return fail(message, mapped_ioerr());
    }
    return 0;
}

uint32 handler_word(fd_record *record)
{
    BPTR handle = static_cast<BPTR>(record->handle);
    MsgPort *port = (record->flags & fd_flag::directory) ? IDOS->GetLockHandler(IDOS, handle)
                                                         : IDOS->GetFileHandler(IDOS, handle);
    return static_cast<uint32>(reinterpret_cast<uintptr>(port));
}

// A record for an object that cannot be examined: cleared, dated now and
// marked with a kind word in its Type field.
void mark_record(ExamineData *data, uint32 kind)
{
    __builtin_memset(data, 0, stat_buffer_size);
    IDOS->DateStampNow(IDOS, &data->date);
    data->type = kind;
}

int64 stat_action(runtime_context *ctx, fd_record *record, fd_action_message *message)
{
    static_assert(sizeof(ExamineData) <= stat_buffer_size, "an ExamineData fits the stat buffer");
    BPTR handle = static_cast<BPTR>(record->handle);
    uint32 port = handler_word(record);
    if (!port) {
        // "NIL:": the caller's own buffer describes it.
        mark_record(static_cast<ExamineData *>(message->stat_record), stat_mark_nil);
        message->handler_port = 0;
        return 0;
    }
    ExamineData *data = (record->flags & fd_flag::directory)
                            ? IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, handle, TAG_DONE)
                            : IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    if (data) {
        message->stat_record = data; // freed by the caller with FreeDosObject
        message->handler_port = port;
        return 0;
    }
    int32 code = IDOS->IoErr(IDOS);
    if (code != ERROR_ACTION_NOT_KNOWN) return fail(message, __ioerr_to_errno(code));
    if (!IDOS->IsInteractive(IDOS, handle)) return fail(message, ENOSYS);
    auto *console = static_cast<ExamineData *>(__malloc_r(ctx, stat_buffer_size));
    if (!console) return fail(message, ENOMEM);
    mark_record(console, stat_mark_console); // freed by the caller with free
    message->stat_record = console;
    message->handler_port = port;
    return 0;
}

// ---------------------------------------------------------------------------
// Close.

void clear_record(fd_record *record)
{
    __builtin_memset(record, 0, sizeof *record);
}

// Whether a queued removal names the file just closed: the same file name
// (ignoring case), and the name, taken from the directory that was current
// at the unlink, lies in the directory the handle was in.
bool names_closed_file(const unlink_entry *entry, const ExamineData *data, BPTR parent)
{
    if (IUtility->Stricmp(IUtility, IDOS->FilePart(IDOS, entry->file_name), data->name) != 0)
        return false;
    bool same = false;
    BPTR previous = IDOS->CurrentDir(IDOS, entry->dir_lock);
    if (BPTR lock = IDOS->Lock(IDOS, entry->file_name, SHARED_LOCK)) {
        if (BPTR directory = IDOS->ParentDir(IDOS, lock)) {
            same = IDOS->SameLock(IDOS, directory, parent) == 0; // LOCK_SAME
            IDOS->UnLock(IDOS, directory);
        }
        IDOS->UnLock(IDOS, lock);
    }
    IDOS->CurrentDir(IDOS, previous);
    return same;
}

// Deletes the file just closed when unlink queued it while it was open. The
// matching entries are picked out first, while the file still exists; the
// first deletion that succeeds takes them all off the queue, and an entry
// whose deletion failed stays queued. The caller is in Unix path mode and
// has both the examination and the parent lock.
void run_deferred_removals(runtime_context *ctx, const ExamineData *data, BPTR parent)
{
    IExec->ObtainSemaphore(IExec, &ctx->unlink_lock);
    List *queue = reinterpret_cast<List *>(&ctx->unlink_queue);
    List matched;
    IExec->NewList(IExec, &matched);
    for (Node *node = queue->head; node && node->succ;) {
        Node *next = node->succ;
        if (names_closed_file(reinterpret_cast<unlink_entry *>(node), data, parent)) {
            IExec->Remove(IExec, node);
            IExec->AddTail(IExec, &matched, node);
        }
        node = next;
    }
    bool deleted = false;
    while (Node *node = IExec->RemHead(IExec, &matched)) {
        if (!deleted) {
            BPTR previous = IDOS->CurrentDir(IDOS, parent);
            deleted = IDOS->Delete(IDOS, data->name) != 0;
            IDOS->CurrentDir(IDOS, previous);
        }
        if (deleted) {
            auto *entry = reinterpret_cast<unlink_entry *>(node);
            IDOS->UnLock(IDOS, entry->dir_lock);
            __free_r(ctx, entry);
        } else {
            IExec->AddTail(IExec, queue, node);
        }
    }
    IExec->ReleaseSemaphore(IExec, &ctx->unlink_lock);
}

bool is_unlinked_name(const char *name)
{
    return __builtin_strncmp(name, unlinked_name_prefix, sizeof unlinked_name_prefix - 1) == 0;
}

// Whether the file of a handle carries the hidden name of a file that a
// program unlinked while it was open.
bool has_unlinked_name(BPTR handle)
{
    char name[1024];
    return IDOS->NameFromFH(IDOS, handle, name, sizeof name) &&
           is_unlinked_name(IDOS->FilePart(IDOS, name));
}

// Closes a handle the descriptor owns. Whatever Close reports, the slot is
// freed.
int64 close_owned_handle(runtime_context *ctx, fd_record *record, fd_action_message *message)
{
    if (record->close_callback) record->close_callback(ctx, record);
    BPTR handle = static_cast<BPTR>(record->handle);
    // The file's directory and name matter only to removals: those this
    // program queued, and files another program unlinked while they were
    // open here (they carry the hidden name).
    MinList *queue = &ctx->unlink_queue;
    bool queued = queue->head && queue->head->succ;
    bool removals =
        ctx->unix_paths && !(record->flags & fd_flag::pipe) &&
        (queued || ((record->flags & fd_flag::filesystem) && has_unlinked_name(handle)));
    BPTR parent = removals ? IDOS->ParentOfFH(IDOS, handle) : 0;
    ExamineData *data =
        parent ? IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE) : nullptr;
    int64 result = 0;
    if (!IDOS->Close(IDOS, handle)) {
        message->error = mapped_ioerr();
        result = -1;
    }
    record->handle = 0;
    if (data && parent) {
        if (queued) run_deferred_removals(ctx, data, parent);
        if (is_unlinked_name(data->name)) {
            // Unlinked by another program: the last close removes it (while
            // another handle holds it, the deletion fails and waits for that).
            BPTR previous = IDOS->CurrentDir(IDOS, parent);
            IDOS->Delete(IDOS, data->name);
            IDOS->CurrentDir(IDOS, previous);
        }
    }
    // The file's protection bits are left as they are: resetting them at
    // close would discard the settings of files that existed before the open.
    if (data) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    if (parent) IDOS->UnLock(IDOS, parent);
    return result;
}

// Frees the slot. The record lock is held once by this action: that hold
// is given back before the lock goes to the spares (or is kept, when
// aliases still share it). The open name goes with the last record of the
// object (a primary record with duplicates hands it on to the first of
// them).
void free_slot(runtime_context *ctx, fd_record *record, fd_lock *&held, bool owner)
{
    if (owner && record->lock) {
        kelto::files::give_lock(held);
        __fd_lock_delete(ctx, record->lock);
        held = nullptr;
    }
    if (owner && !(record->flags & fd_flag::termios)) kelto::files::release_name(ctx, record);
    clear_record(record);
}

int64 close_action(runtime_context *ctx, fd_record *record, fd_action_message *message,
                   fd_lock *&held)
{
    uint32 flags = record->flags;
    if (flags & (fd_flag::directory | fd_flag::path_only)) {
        if (record->handle) IDOS->UnLock(IDOS, static_cast<BPTR>(record->handle));
        free_slot(ctx, record, held, true);
        return 0;
    }
    if (record->alias_of || record->alias_next) {
        __unlink_descriptor_alias(ctx, record);
        free_slot(ctx, record, held, false);
        return 0;
    }
    if (flags & fd_flag::borrowed) {
        free_slot(ctx, record, held, true);
        return 0;
    }
    if ((flags & fd_flag::interactive) && (flags & fd_flag::nonblocking) &&
        message->close_mode == -1) {
        IDOS->SetMode(IDOS, static_cast<BPTR>(record->handle), 0);
        message->close_mode = 0;
    }
    if ((flags & fd_flag::keep_open) && !(flags & fd_flag::pipe)) {
        free_slot(ctx, record, held, true);
        return 0;
    }
    int64 result = close_owned_handle(ctx, record, message);
    free_slot(ctx, record, held, true);
    return result;
}

} // namespace

extern "C" int64 __dos_file_action_handler(runtime_context *ctx, fd_record *record,
                                           fd_action_message *message)
{
    Task *task = kelto::core::calling_task();
    kelto::core::check_break(ctx, task);
    if (!record) return fail(message, EBADF);
    bool closing = message->action == fd_action::close;
    fd_lock *table = closing ? kelto::files::table_lock(ctx) : nullptr;
    if (table) kelto::files::take_lock(table, task);
    fd_lock *held = record->lock;
    if (held) kelto::files::take_lock(held, task);

    int64 result;
    // A descriptor without a handle fails every action, but its close still
    // frees the record when the record owns no handle to close (a standard
    // descriptor of a process that had none).
    if (record->handle == 0 &&
        !(closing && (record->flags & (fd_flag::path_only | fd_flag::borrowed)))) {
        result = fail(message, EBADF);
    } else {
        switch (message->action) {
        case fd_action::read: result = read_action(record, message); break;
        case fd_action::write: result = write_action(ctx, record, message); break;
        case fd_action::seek: result = seek_action(ctx, record, message); break;
        case fd_action::close: result = close_action(ctx, record, message, held); break;
        case fd_action::set_blocking: result = set_blocking_action(record, message); break;
        case fd_action::stat: result = stat_action(ctx, record, message); break;
        default: result = fail(message, EBADF); break; // set async and unknown codes
        }
    }

    if (held) kelto::files::give_lock(held);
    if (table) kelto::files::give_lock(table);
    return result;
}

extern "C" int32 __fd_set_position(fd_record *record, int64 target)
{
    BPTR handle = static_cast<BPTR>(record->handle);
    int64 size = IDOS->GetFileSize(IDOS, handle);
    if (size < 0) return -1;
    if (target > size) {
        record->position = target;
        record->flags |= fd_flag::past_end;
        return 0;
    }
    if (IDOS->ChangeFilePosition(IDOS, handle, target, OFFSET_BEGINNING) == 0) return -1;
    record->position = target;
    record->flags &= ~fd_flag::past_end;
    return 0;
}

extern "C" int32 __zero_extend_file(runtime_context *ctx, fd_record *record, int64 count)
{
    // The handlers of this system answer no disk-information packet, so the
    // block size is taken as 512 bytes and the chunk as 4096.
    int64 block = 512;
    int64 chunk = 4096;
    if (chunk > count) chunk = count < 0 ? 0 : count;

    uint32 alignment = ctx->buffer_alignment ? ctx->buffer_alignment : 1;
    uint8 *memory =
        static_cast<uint8 *>(__malloc_r(ctx, static_cast<size_t>(chunk) + alignment - 1));
    if (!memory) {
        IDOS->SetIoErr(IDOS, ERROR_NO_FREE_STORE);
        return -1;
    }
    uintptr start = (reinterpret_cast<uintptr>(memory) + alignment - 1) & ~uintptr(alignment - 1);
    uint8 *buffer = reinterpret_cast<uint8 *>(start);
    __builtin_memset(buffer, 0, static_cast<size_t>(chunk));

    BPTR handle = static_cast<BPTR>(record->handle);
    int32 result = 0;
    if (IDOS->ChangeFilePosition(IDOS, handle, 0, OFFSET_END) == 0) {
        result = -1;
    } else {
        int64 end = IDOS->GetFilePosition(IDOS, handle);
        // The first write reaches the next block boundary, the others are
        // whole chunks.
        int64 first = 0;
        if (block < count && end >= 0 && end % block != 0) first = block - end % block;
        int64 remaining = count;
        while (remaining > 0) {
            __check_break(ctx);
            int64 n = remaining < chunk ? remaining : chunk;
            if (first > 0) {
                if (n > first) n = first;
                first = 0;
            }
            if (IDOS->Write(IDOS, handle, buffer, static_cast<int32>(n)) != n) {
                result = -1;
                break;
            }
            remaining -= n;
        }
    }
    __free_r(ctx, memory);
    return result;
}
