// The one translation of AmigaDOS secondary error codes (IoErr) into errno
// values. Every failed dos.library call of the library goes through it.
#include <errno.h>

#include "files_internal.h"

namespace kelto::files {
namespace {

struct ioerr_pair {
    int32 code;
    int32 errno_value;
};

// Searched from the first pair to the last; the first match wins.
constexpr ioerr_pair ioerr_table[] = {
    {ERROR_NO_FREE_STORE, ENOMEM},
    {ERROR_TASK_TABLE_FULL, ENOMEM},
    {ERROR_BAD_TEMPLATE, EINVAL},
    {ERROR_BAD_NUMBER, EINVAL},
    {ERROR_REQUIRED_ARG_MISSING, EINVAL},
    {ERROR_KEY_NEEDS_ARG, EINVAL},
    {ERROR_TOO_MANY_ARGS, EINVAL},
    {ERROR_UNMATCHED_QUOTES, EINVAL},
    {ERROR_LINE_TOO_LONG, ENAMETOOLONG},
    {ERROR_FILE_NOT_OBJECT, ENOEXEC},
    {ERROR_OBJECT_IN_USE, EBUSY},
    {ERROR_OBJECT_EXISTS, EEXIST},
    {ERROR_DIR_NOT_FOUND, ENOENT},
    {ERROR_OBJECT_NOT_FOUND, ENOENT},
    {ERROR_BAD_STREAM_NAME, EINVAL},
    {ERROR_OBJECT_TOO_LARGE, EFBIG},
    {ERROR_ACTION_NOT_KNOWN, ENOSYS},
    {ERROR_INVALID_COMPONENT_NAME, EINVAL},
    {ERROR_INVALID_LOCK, EBADF},
    {ERROR_OBJECT_WRONG_TYPE, EFTYPE},
    {ERROR_DISK_NOT_VALIDATED, EROFS},
    {ERROR_DISK_WRITE_PROTECTED, EROFS},
    {ERROR_RENAME_ACROSS_DEVICES, EXDEV},
    {ERROR_DIRECTORY_NOT_EMPTY, ENOTEMPTY},
    {ERROR_TOO_MANY_LEVELS, ENAMETOOLONG},
    {ERROR_DEVICE_NOT_MOUNTED, ENXIO},
    {ERROR_COMMENT_TOO_BIG, ENAMETOOLONG},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_DELETE_PROTECTED, EACCES},
    {ERROR_WRITE_PROTECTED, EACCES},
    {ERROR_READ_PROTECTED, EACCES},
    {ERROR_NOT_A_DOS_DISK, EFTYPE},
    {ERROR_NO_DISK, EACCES},
    {ERROR_IS_SOFT_LINK, EFTYPE},
    {ERROR_BAD_HUNK, ENOEXEC},
    {ERROR_NOT_IMPLEMENTED, ENOSYS},
    {ERROR_LOCK_COLLISION, EACCES},
    {ERROR_BREAK, EINTR},
    {ERROR_NOT_EXECUTABLE, ENOEXEC},
    {308, EAGAIN}, // the operation would block
};
static_assert(sizeof ioerr_table / sizeof ioerr_table[0] == 40, "forty pairs");

} // namespace
} // namespace kelto::files

extern "C" int32 __ioerr_to_errno(int32 code)
{
    for (const auto &pair : kelto::files::ioerr_table)
        if (pair.code == code) return pair.errno_value;
    return EIO;
}

extern "C" int32 __ioerr_to_errno_access(int32 code)
{
    // A path component that is not a directory.
    if (code == ERROR_OBJECT_WRONG_TYPE) return ENOTDIR;
    return __ioerr_to_errno(code);
}
