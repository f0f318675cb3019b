// Temporary names and files, and the stdio calls that act on files by
// name: tmpnam, tempnam, tmpfile, remove, rename and ctermid.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "stdio_internal.h"

namespace {

using namespace kelto;

// The tmpnam counter: one for every program of the system (the library's
// data is shared by all of them), 18 bits, wrapping.
constinit uint32 tmpnam_counter = 0;
constexpr uint32 tmpnam_range = 1u << 18;

using files::fail;

int32 fail_ioerr(runtime_context *ctx, int32 code)
{
    return fail(ctx, __ioerr_to_errno(code));
}

// "tmp" and the counter's six octal digits, lowest digit first.
void tmpnam_text(char *out, uint32 value)
{
    out[0] = 't';
    out[1] = 'm';
    out[2] = 'p';
    for (int32 i = 0; i < 6; i++) {
        out[3 + i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    out[9] = '\0';
}

// Names the next free tmpnam name into out: true, or false with errno.
bool next_free_name(runtime_context *ctx, char *out)
{
    // Every one of the counter's names taken would otherwise loop forever.
    for (uint32 tries = 0; tries < tmpnam_range; tries++) {
        __check_break(ctx);
        uint32 value = tmpnam_counter;
        tmpnam_counter = (value + 1) % tmpnam_range;
        tmpnam_text(out, value);
        APTR window = __set_requester_window(reinterpret_cast<APTR>(-1));
        BPTR lock = IDOS->Lock(IDOS, out, SHARED_LOCK);
        int32 code = lock ? 0 : IDOS->IoErr(IDOS);
        __set_requester_window(window);
        if (lock) {
            IDOS->UnLock(IDOS, lock);
            continue;
        }
        if (code == ERROR_OBJECT_NOT_FOUND) return true;
        fail_ioerr(ctx, code);
        return false;
    }
    fail(ctx, EEXIST);
    return false;
}

// The random part of tempnam's names.
uint32 random_value(runtime_context *)
{
    return static_cast<uint32>(rand());
}

} // namespace

extern "C" char *tmpnam(char *buffer)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!buffer) buffer = ctx->tmpnam_buffer;
    return next_free_name(ctx, buffer) ? buffer : nullptr;
}

extern "C" char *tempnam(const char *directory, const char *prefix)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!prefix) prefix = "";
    if (!directory) {
        directory = getenv("TMPDIR");
        if (!directory) directory = "T:";
    }
    uint32 directory_length = static_cast<uint32>(strlen(directory));
    uint32 length = directory_length + static_cast<uint32>(strlen(prefix)) + 19;
    if (length > 1023) {
        fail(ctx, ENAMETOOLONG);
        return nullptr;
    }
    char *name = static_cast<char *>(__malloc_r(ctx, length));
    if (!name) return nullptr;

    char random_part[7];
    snprintf(random_part, sizeof random_part, "%lX",
             static_cast<unsigned long>(random_value(ctx)));

    const char *format;
    bool with_directory = true;
    if (ctx->unix_paths) {
        format = "%s/%s%s.%x";
    } else if (strcmp(directory, "T:") != 0) {
        char last = directory_length ? directory[directory_length - 1] : '\0';
        format = directory_length && last != ':' && last != '/' ? "%s/%s%s.%x" : "%s%s%s.%x";
    } else {
        format = "T:%s%s.%x";
        with_directory = false;
    }
    for (;;) {
        __check_break(ctx);
        unsigned counter = ctx->tempnam_counter++;
        if (with_directory) snprintf(name, length, format, directory, prefix, random_part, counter);
        else snprintf(name, length, format, prefix, random_part, counter);
        int fd = open(name, O_RDONLY);
        if (fd < 0) break;
        close(fd);
    }
    if (ctx->errno_value == ENOSYS) {
        __free_r(ctx, name);
        return nullptr;
    }
    return name;
}

extern "C" FILE *tmpfile(void)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    char *name = static_cast<char *>(__malloc_r(ctx, L_tmpnam));
    if (!name) return nullptr;
    BPTR directory = IDOS->Lock(IDOS, "", SHARED_LOCK);
    if (!directory) {
        fail_ioerr(ctx, IDOS->IoErr(IDOS));
        __free_r(ctx, name);
        return nullptr;
    }
    // The file is made exclusively: a name that another program took
    // between the test and the creation is not truncated but skipped.
    FILE *stream = nullptr;
    for (int32 tries = 0; tries < 100 && !stream; tries++) {
        if (!next_free_name(ctx, name)) break;
        stream = fopen(name, "w+x");
        if (!stream && ctx->errno_value != EEXIST) break;
    }
    if (!stream) {
        IDOS->UnLock(IDOS, directory);
        __free_r(ctx, name);
        return nullptr;
    }
    stream->temp_name = name;
    stream->temp_dir_lock = static_cast<uint32>(directory);
    stream->flags |= stream_flag::delete_on_close;
    return stream;
}

extern "C" FILE *tmpfile64(void) __attribute__((alias("tmpfile")));

extern "C" int remove(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!name) return fail(ctx, EFAULT);
    if (ctx->unix_paths) {
        // A directory is removed as rmdir removes it.
        if (unlink(name) == 0) return 0;
        if (__get_errno() != EISDIR) return -1;
        return rmdir(name);
    }
    if (IDOS->Delete(IDOS, name)) return 0;
    return fail(ctx, __ioerr_to_errno_access(IDOS->IoErr(IDOS)));
}

namespace {

// A name locked and examined: kind 0 when there is no such object (IoErr
// tells why), 1 for a file, 2 for a directory. The lock goes at the end of
// the scope.
struct rename_object {
    BPTR lock = 0;
    int32 kind = 0;
    int32 code = 0; // IoErr of a failed lock
    explicit rename_object(const char *name)
    {
        lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
        if (!lock) {
            code = IDOS->IoErr(IDOS);
            return;
        }
        ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
        kind = data && (data->type & 0xFF) == FSO_TYPE_DIRECTORY ? 2 : 1;
        if (data) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    }
    ~rename_object()
    {
        if (lock) IDOS->UnLock(IDOS, lock);
    }
    void release()
    {
        if (lock) IDOS->UnLock(IDOS, lock);
        lock = 0;
    }
    rename_object(const rename_object &) = delete;
    rename_object &operator=(const rename_object &) = delete;
};

// Replaces the existing object `target` with `source` (both AmigaDOS
// names; unix_target is the target's Unix name). The target is first moved
// aside to a free name in its directory, so that every step can be undone:
// a failed rename leaves both names as they were. The target's old object
// goes last; a file that is still open goes when its last descriptor is
// closed. 0, or -1 with errno.
int32 replace_target(runtime_context *ctx, const char *source, const char *target,
                     const char *unix_target)
{
    uint32 target_length = static_cast<uint32>(strlen(target));
    uint32 unix_length = static_cast<uint32>(strlen(unix_target));
    uint32 leaf = static_cast<uint32>(IDOS->FilePart(IDOS, target) - target);
    const char *unix_slash = strrchr(unix_target, '/');
    uint32 unix_leaf = unix_slash ? static_cast<uint32>(unix_slash - unix_target) + 1 : 0;
    constexpr uint32 aside_room = 24;
    char *aside = static_cast<char *>(__malloc_r(ctx, target_length + unix_length + 2 * aside_room));
    if (!aside) return fail(ctx, ENOMEM);
    char *unix_aside = aside + target_length + aside_room;
    int32 result = -1;
    bool moved = false, refused = false;
    for (uint32 tries = 0; tries < 100 && !moved && !refused; tries++) {
        char part[aside_room];
        snprintf(part, sizeof part, ".rename.%08lx",
                 static_cast<unsigned long>(random_value(ctx) + tries));
        memcpy(aside, target, leaf);
        strcpy(aside + leaf, part);
        rename_object taken(aside);
        if (taken.kind != 0) continue; // the name is in use
        if (IDOS->Rename(IDOS, target, aside)) {
            moved = true;
            memcpy(unix_aside, unix_target, unix_leaf);
            strcpy(unix_aside + unix_leaf, part);
        } else {
            fail(ctx, __ioerr_to_errno_access(IDOS->IoErr(IDOS)));
            refused = true;
        }
    }
    if (!moved) {
        if (!refused) fail(ctx, EEXIST); // no free name beside the target
        __free_r(ctx, aside);
        return -1;
    }
    if (!IDOS->Rename(IDOS, source, target)) {
        int32 code = IDOS->IoErr(IDOS);
        IDOS->Rename(IDOS, aside, target);
        fail(ctx, __ioerr_to_errno_access(code));
    } else if (IDOS->Delete(IDOS, aside)) {
        result = 0;
    } else {
        int32 code = IDOS->IoErr(IDOS);
        if (code == ERROR_OBJECT_IN_USE && unlink(unix_aside) == 0) {
            result = 0;
        } else {
            // A directory that is not empty stays: everything goes back.
            IDOS->Rename(IDOS, target, source);
            IDOS->Rename(IDOS, aside, target);
            fail(ctx, code == ERROR_DIRECTORY_NOT_EMPTY ? ENOTEMPTY : __ioerr_to_errno(code));
        }
    }
    __free_r(ctx, aside);
    return result;
}

} // namespace

extern "C" int rename(const char *old_name, const char *new_name)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!old_name || !new_name) return fail(ctx, EFAULT);
    const char *unix_new = new_name;
    path_work_record old_work, new_work;
    if (ctx->unix_paths) {
        if (!*old_name || !*new_name) return fail(ctx, ENOENT);
        if (unix_path_to_amiga(&old_name, &old_work) != 0) return -1;
        if (unix_path_to_amiga(&new_name, &new_work) != 0) return -1;
        if (old_work.is_root || new_work.is_root) return fail(ctx, EACCES);
    }
    if (strcmp(old_name, new_name) == 0) return 0;
    if (IDOS->Rename(IDOS, old_name, new_name)) return 0;
    int32 code = IDOS->IoErr(IDOS);
    if (!ctx->unix_paths || code != ERROR_OBJECT_EXISTS) return fail_ioerr(ctx, code);

    // POSIX replaces an existing target; the system's Rename refuses. The
    // move must be possible before the target is touched: the source is
    // there, both are on one volume, and the kinds agree.
    rename_object source(old_name);
    if (source.kind == 0) return fail(ctx, __ioerr_to_errno_access(source.code));
    rename_object target(new_name);
    if (target.kind == 0) return fail_ioerr(ctx, ERROR_OBJECT_EXISTS);
    int32 same = IDOS->SameLock(IDOS, source.lock, target.lock);
    if (same == LOCK_SAME) return 0; // two names of one object
    if (same != LOCK_SAME_VOLUME) return fail(ctx, EXDEV);
    if (source.kind == 2 && target.kind == 1) return fail(ctx, ENOTDIR);
    if (source.kind == 1 && target.kind == 2) return fail(ctx, EISDIR);
    source.release();
    target.release();
    return replace_target(ctx, old_name, new_name, unix_new);
}

extern "C" char *ctermid(char *buffer)
{
    static const char console[] = "CONSOLE:";
    if (!buffer) return const_cast<char *>(console);
    memcpy(buffer, console, sizeof console);
    return buffer;
}
